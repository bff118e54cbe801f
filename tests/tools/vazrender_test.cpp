// Runs the real vazrender program on the golden fixture scores.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <string>

#include "imaging/image.h"
#include "imaging/image_file.h"
#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;

using Result = nv::test::CommandResult;

Result RunVazrender(const std::string& args) {
  // Callers quote their own paths, because args goes into the command line as it stands. The 2>&1
  // joins the error stream to the captured output, so r.output holds the messages whichever stream
  // carries them.
  return nv::test::RunCommand(std::string(NV_VAZRENDER) + " " + args + " 2>&1");
}

std::string Golden(const std::string& name) {
  return std::string(NV_SOURCE_DIR) + "/tests/data/render/" + name;
}

class VazrenderTest : public nv::test::ScratchDirTest {
 protected:
  VazrenderTest() : ScratchDirTest("vazrender") {}
};

TEST_F(VazrenderTest, DrawsThePageAsTheGoldenRenderShowsIt) {
  const fs::path out = dir_ / "page.png";
  const Result r = RunVazrender("'" + Golden("grand-staff.vaz") +
                                "' --part 1 --page 1 --scale 100 -o '" + out.string() + "'");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  QImage drawn, golden;
  ASSERT_TRUE(drawn.load(QString::fromStdString(out.string())));
  ASSERT_TRUE(golden.load(QString::fromStdString(Golden("grand-staff.png"))));
  ASSERT_EQ(drawn.size(), golden.size());
  // QImage counts two images of different pixel formats as unequal, so both go to RGB32 first. How
  // a PNG stores its colours then plays no part, only the colours themselves.
  EXPECT_EQ(drawn.convertToFormat(QImage::Format_RGB32),
            golden.convertToFormat(QImage::Format_RGB32));
  // Twice the scale, twice the size (rounded up).
  const Result large =
      RunVazrender("'" + Golden("grand-staff.vaz") + "' --scale 200 -o '" + out.string() + "'");
  ASSERT_EQ(large.exitCode, 0) << large.output;
  ASSERT_TRUE(drawn.load(QString::fromStdString(out.string())));
  // One pixel of slack covers the rounding: a page 100.3 pixels wide gives 101 at scale 100 and
  // 201 at scale 200, not 202.
  EXPECT_NEAR(drawn.width(), 2 * golden.width(), 1);
}

TEST_F(VazrenderTest, AllPagesGoIntoAFolder) {
  // Nothing in the test creates this folder, so the program has to make it before it writes
  // page-001.png.
  const fs::path folder = dir_ / "pages";
  const Result r =
      RunVazrender("'" + Golden("signatures.vaz") + "' --all -o '" + folder.string() + "'");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(fs::exists(folder / "page-001.png"));
}

// Each case runs the program once. Exit code 2 goes with a command line that is wrong in itself, 1
// with a well-formed request that the score or file cannot meet, such as page 7 of a score with
// one page.
TEST_F(VazrenderTest, RefusesWrongArgumentsAndMissingPages) {
  const std::string file = "'" + Golden("signatures.vaz") + "'";
  const std::string out = " -o '" + (dir_ / "x.png").string() + "'";
  const std::string tif = " -o '" + (dir_ / "x.tif").string() + "'";
  struct {
    std::string args;
    int exitCode;
    const char* message;
  } const cases[] = {
      {"", 2, "usage:"},
      {file, 2, "usage:"},  // no output
      {file + " --scale 0" + out, 2, "usage:"},
      {file + " --page x" + out, 2, "usage:"},
      {file + " --page 7" + out, 1, "page 7 is not among the 1 pages of part 1"},
      {file + " --part 3" + out, 1, "part 3 has no pages"},
      {"'" + (dir_ / "missing.vaz").string() + "'" + out, 1, "missing.vaz"},
      // Not a score, and no message of the document's own: the tool says so.
      {"'" + std::string(NV_SOURCE_DIR) + "/README.md'" + out, 1, "README.md cannot be opened"},
      // Recognition pages: only as TIFF, and at a resolution.
      {file + " --dpi 300" + out, 2, "OUT must end in .tif"},
      {file + " --truth t.txt" + out, 2, "OUT must end in .tif"},
      {file + " --dpi 20" + tif, 2, "--dpi takes a whole number from 50 to 1200, not \"20\""},
      {file + " --scale 50" + tif, 2, "a .tif page is drawn at --dpi, not --scale"},
      {file + " --rotate 90" + tif, 2, "--rotate takes degrees from -45 to 45"},
      {file + " --degrade 2" + tif, 2, "--degrade takes a --seed"},
      {file + " --degrade 9 --seed 1" + tif, 2, "--degrade takes a level from 0 to 3"},
      {file + " --degrade 1 --seed -4" + tif, 2, "--seed takes a whole number"},
      {file + " --page 7 --truth '" + (dir_ / "t.txt").string() + "'" + tif, 1,
       "page 7 is not among the 1 pages"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.args);
    const Result r = RunVazrender(test.args);
    EXPECT_EQ(r.exitCode, test.exitCode) << r.output;
    EXPECT_NE(r.output.find(test.message), std::string::npos) << r.output;
  }
  // One look after the loop covers the whole table, since the cases reuse these names: a refused
  // run must not leave a half-made page or truth file behind.
  EXPECT_FALSE(fs::exists(dir_ / "x.png"));
  EXPECT_FALSE(fs::exists(dir_ / "x.tif"));
  EXPECT_FALSE(fs::exists(dir_ / "t.txt"));
}

TEST_F(VazrenderTest, RecognitionPagesAreBilevelG4AtTheResolutionWithTheirTruth) {
  const fs::path tiff = dir_ / "pages.tif", truth = dir_ / "pages.truth";
  const std::string score =
      "'" + std::string(NV_SOURCE_DIR) + "/tests/data/recognition/grand-staff.vaz'";
  // The second round writes to the same two files, so it also needs the program to replace what
  // the first one left.
  for (const double degrees : {0.0, 2.0}) {
    SCOPED_TRACE(degrees);
    const Result r = RunVazrender(score + " --all --dpi 200 --rotate " + std::to_string(degrees) +
                                  " -o '" + tiff.string() + "' --truth '" + truth.string() + "'");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    TTiffFile* file = nv::OpenTiffRead(tiff);
    ASSERT_NE(file, nullptr);
    int compression = 0;
    nv::GetTiffCompression(file, &compression);
    EXPECT_EQ(compression, 4);  // CCITT group 4
    TImage page{};
    ASSERT_EQ(nv::ReadTiffImage(file, &page), 0);
    // A result of 0 says that the file holds no further image, although --all was given: the score
    // has one page.
    EXPECT_EQ(nv::NextTIFFImage(file), 0) << "one page";
    nv::CloseTiff(file);
    EXPECT_EQ(nv::GetImageBitCount(&page), 1);
    EXPECT_EQ(nv::GetImageXDpi(&page), 200);
    // Letter paper at 200 dpi, grown by the turn.
    const int32_t width = nv::GetImageWidth(&page), height = nv::GetImageHeight(&page);
    // Letter paper is 8.5 inches wide: 8.5 * 200 = 1700 pixels, which the unturned page must not
    // pass. A sheet of 1700 by 2200 turned by 2 degrees needs about 1700 * 0.9994 + 2200 * 0.0349
    // = 1776.
    EXPECT_EQ(width > 1700, degrees != 0) << width;
    const std::string firstLines = nv::test::ReadFileText(truth).substr(0, 200);
    // The search text starts with a line break, so the page line has to follow at least one other
    // line. Its width and height must be those of the TIFF just read, turned or not, so that the
    // truth describes the picture as drawn.
    EXPECT_NE(firstLines.find("\npage 1 0 0 0 " + std::to_string(width) + " " +
                              std::to_string(height) + " dpi=200"),
              std::string::npos)
        << firstLines;
    nv::FreeImageDib(&page);
  }
}

}  // namespace
