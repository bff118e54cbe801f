// Pieces of paths written on Windows and here: the folder and the file name
// at the right separator, the extension of the name and not of a folder.
#include "platform/file_names.h"

#include <gtest/gtest.h>

namespace {

TEST(FileNames, ExtractFolderAndFileName) {
  const struct {
    const char* path;
    const char* folder;
    const char* folderWithSeparator;
    const char* name;
  } cases[] = {
      {"C:\\Music\\a.vaz", "C:\\Music", "C:\\Music\\", "a.vaz"},
      {"a.vaz", "", "", "a.vaz"},
      {"\\a.vaz", "", "\\", "a.vaz"},
      {"C:\\Music/sub\\a.vaz", "C:\\Music/sub", "C:\\Music/sub\\", "a.vaz"},
      {"C:\\Music\\sub/a.vaz", "C:\\Music", "C:\\Music\\", "a.vaz"},
      {"/home/u/b.vaz", "", "", "b.vaz"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nv::ExtractFolder(c.path, false), c.folder) << c.path;
    EXPECT_EQ(nv::ExtractFolder(c.path, true), c.folderWithSeparator) << c.path;
    EXPECT_EQ(nv::ExtractFileName(c.path), c.name) << c.path;
  }
}

TEST(FileNames, FolderWithItsSeparatorSplitsAtEitherSeparator) {
  EXPECT_EQ(nv::ExtractFolder("/scores/a.vaz"), "/scores/");
  EXPECT_EQ(nv::ExtractFolder("C:\\scans\\p1.tif"), "C:\\scans\\");
  EXPECT_EQ(nv::ExtractFolder("a.vaz"), "");
  EXPECT_EQ(nv::ExtractFileName("C:\\scans\\p1.tif"), "p1.tif");
  EXPECT_EQ(nv::ExtractFileName("/x/y.bmp"), "y.bmp");
  EXPECT_EQ(nv::ExtractFileName("plain"), "plain");
}

TEST(FileNames, ExtensionOfTheNameOnly) {
  const struct {
    const char* path;
    bool pdf;
    const char* asTiff;
  } cases[] = {
      {"/scans/page.PDF", true, "/scans/page.tif"},
      {"/scans/page.pdf.bmp", false, "/scans/page.pdf.tif"},
      {"/scans.pdf/page", false, "/scans.pdf/page.tif"},  // the dot of a folder is no extension
      {"C:\\a.b\\page", false, "C:\\a.b\\page.tif"},
      {"page", false, "page.tif"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nv::HasPdfExtension(c.path), c.pdf) << c.path;
    EXPECT_EQ(nv::WithExtension(c.path, "tif"), c.asTiff) << c.path;
  }
}

}  // namespace
