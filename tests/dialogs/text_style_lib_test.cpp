/*
 * Checks the library file of text styles, from the bytes of one record to loading and saving. The
 * expected bytes are written out by hand, so an error made alike in writing and reading still
 * shows. A library loads its file when constructed and, if changed, saves it when destroyed, which
 * is why many tests put it in a block of its own and look at the file afterwards.
 */
#include "dialogs/text_style_lib.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/file_io.h"
#include "support/sample_text_style.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using nv::test::SampleTextStyle;

// ---- the library file ----

class TextStyleLibrary : public nv::test::ScratchDirTest {
 protected:
  TextStyleLibrary() : ScratchDirTest("text_style_lib") {}
  void WriteFile(const Bytes& bytes) {
    // A failed ASSERT leaves just this helper, and the test body runs on.
    ASSERT_TRUE(nv::WriteFileAtomically(path_, bytes.data(), bytes.size()));
  }
  Bytes ReadFile() const { return nv::test::ReadFileBytes(path_); }

  // SampleStyle as a library record, written out by hand.
  static Bytes SampleRecord() {
    // Bytes not set below stay zero, which also ends the name and the face name.
    Bytes r(132, 0);
    r[0] = 'A', r[1] = 'b', r[2] = 0xE9;
    const Bytes le = {0xF0, 0xFF, 0xFF, 0xFF};  // height -16 at offset 64
    std::copy(le.begin(), le.end(), r.begin() + 64);
    r[80] = 0xBC, r[81] = 0x02;  // weight 700
    const uint8_t bytes8[] = {1, 0, 0, 1, 2, 3, 4, 5};
    std::copy(std::begin(bytes8), std::end(bytes8), r.begin() + 84);
    const std::string face = "Arial";
    std::copy(face.begin(), face.end(), r.begin() + 92);
    r[126] = 0xFF;                                               // colour 0x00FF0000
    r[128] = 0xFE, r[129] = 0xFF, r[130] = 0xFF, r[131] = 0xFF;  // extra -2
    return r;
  }
  static Bytes LibraryFile(int records) {
    // The version has its low byte last, at index 7, while the numbers in the records are
    // little-endian.
    Bytes file = {'N', 'T', 'S', 'L', 0, 0, 0, 1};
    for (int i = 0; i < records; ++i) {
      const Bytes r = SampleRecord();
      file.insert(file.end(), r.begin(), r.end());
    }
    return file;
  }

  const fs::path path_ = dir_ / "Notevand.tsl";
};

TEST_F(TextStyleLibrary, RecordLayoutMatchesTheFile) {
  const auto record = SampleTextStyle().ToRecord();
  EXPECT_EQ(Bytes(record.begin(), record.end()), SampleRecord());
  EXPECT_EQ(tagETextStyle::FromRecord(SampleRecord().data()), SampleTextStyle());
}

TEST_F(TextStyleLibrary, LoadsWholeRecordsAndReportsATornTail) {
  WriteFile(LibraryFile(2));
  {
    CETextStyleLib lib(path_);
    ASSERT_EQ(lib.GetSize(), 2);  // no standard styles in a library
    EXPECT_EQ(lib[1], SampleTextStyle());
  }
  Bytes torn = LibraryFile(2);
  torn.insert(torn.end(), 20, 0x55);
  WriteFile(torn);
  CETextStyleLib lib(path_);
  EXPECT_EQ(lib.GetSize(), 2);
  // Emptied first, so that the two styles counted below must come from this Load, which returns
  // false because of the 20 stray bytes but keeps the whole records.
  lib.RemoveAll();
  EXPECT_FALSE(lib.Load());
  EXPECT_EQ(lib.GetSize(), 2);
}

TEST_F(TextStyleLibrary, ForeignOrMissingFilesGiveAnEmptyLibrary) {
  struct Case {
    const char* what;
    Bytes file;
  };
  Bytes badVersion = LibraryFile(1);
  badVersion[7] = 2;
  const Case cases[] = {{"magic", Bytes{'N', 'T', 'S', 'X', 0, 0, 0, 1}},
                        {"version", badVersion},
                        {"short header", Bytes{'N', 'T', 'S', 'L', 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(c.file);
    {
      CETextStyleLib lib(path_);
      EXPECT_EQ(lib.GetSize(), 0);
      EXPECT_FALSE(lib.Load());
    }
    EXPECT_EQ(ReadFile(), c.file);  // an unchanged library does not replace the file
  }
  fs::remove(path_);
  {
    CETextStyleLib lib(path_);
    EXPECT_EQ(lib.GetSize(), 0);
  }
  // Opening and ending an unchanged library must not create the file either.
  EXPECT_FALSE(fs::exists(path_));
}

TEST_F(TextStyleLibrary, AChangedLibraryIsSavedWhenItEnds) {
  WriteFile(LibraryFile(1));
  {
    CETextStyleLib lib(path_);
    lib.Add(SampleTextStyle());
  }
  EXPECT_EQ(ReadFile(), LibraryFile(2));
  {
    CETextStyleLib lib(path_);
    lib.RemoveAll();
  }
  EXPECT_EQ(ReadFile(), LibraryFile(0));
}

TEST_F(TextStyleLibrary, SaveCreatesTheFolderAndReportsFailure) {
  const fs::path nested = dir_ / "a" / "b" / "Notevand.tsl";
  {
    CETextStyleLib lib(nested);
    lib.Add(SampleTextStyle());
    // Saved explicitly because the destructor has no way to return a result.
    EXPECT_TRUE(lib.Save());
  }
  Bytes bytes;
  ASSERT_TRUE(nv::ReadWholeFile(nested, bytes));
  EXPECT_EQ(bytes, LibraryFile(1));

  // The temporary stream closes at the end of the statement; with a plain file of that name in
  // place, the folder cannot be created.
  std::ofstream(dir_ / "blocker") << "a file, not a folder";
  CETextStyleLib lib(dir_ / "blocker" / "Notevand.tsl");
  EXPECT_FALSE(lib.Save());
}

}  // namespace
