// Runs the real pageinfo program on page images written by the imaging layer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "imaging/image_file.h"
#include "imaging/image_ops.h"
#include "imaging/image_test_support.h"
#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;

using Result = nv::test::CommandResult;

// Output: stdout and stderr.
Result RunPageinfo(const std::string& args) {
  // Both streams land in one string, so a test can look for an error text and a report line in the
  // same `output`. `args` goes to the shell as it stands, so callers put single quotes around
  // paths.
  return nv::test::RunCommand(std::string(NV_PAGEINFO) + " " + args + " 2>&1");
}

class PageinfoTest : public nv::test::ScratchDirTest {
 protected:
  PageinfoTest() : ScratchDirTest("pageinfo") {}
};

// The expected size follows from the turn: 2480 x 3508 pixels turned by one degree need 2480 cos
// 1° + 3508 sin 1° = 2541 columns and 3508 cos 1° + 2480 sin 1° = 3551 rows.
TEST_F(PageinfoTest, PrintsThePageAndItsStaffMeasurement) {
  // A 300-dpi A4 page of music turned by one degree, counter-clockwise, as
  // the second page of a Group 4 file.
  nv::TImagePtr level = nv::test::DrawMusicPage(23);
  TImage turned;
  ASSERT_EQ(nv::RotateAnyAngle(1, &turned, level.get(), -1.0), 0);
  // The order matters: `--page` counts from 1, so the turned page has to stand second for `--page
  // 2` to report its size and skew.
  TImage* pages[2] = {level.get(), &turned};
  const fs::path path = dir_ / "music.tif";
  ASSERT_EQ(nv::SaveImages(path, pages, 2, nv::kSaveTiffG4), 0);
  // `turned` is a plain struct on the stack, so its pixels are released by hand, and only after
  // SaveImages has used them; `level` is released by its TImagePtr.
  nv::FreeImageDib(&turned);

  const Result r = RunPageinfo("'" + path.string() + "' --page 2");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // Each text ends with its newline, so a longer value such as "23 px" followed by more words
  // would not match. The order of the lines is not checked.
  for (const char* line :
       {"pages: 2\n", "page: 2\n", "width: 2541\n", "height: 3551\n", "resolution: 300 x 300 dpi\n",
        "type: 0 (bilevel)\n", "compression: 4 (CCITT Group 4)\n", "staff-line spacing: 23 px\n"})
    EXPECT_NE(r.output.find(line), std::string::npos) << line << r.output;
  const size_t skew = r.output.find("skew: ");
  // Stops the test here when the label is missing: npos + 6 would wrap round to 5, and std::stod
  // would read some unrelated text.
  ASSERT_NE(skew, std::string::npos) << r.output;
  EXPECT_NEAR(std::stod(r.output.substr(skew + 6)), 1.0, 0.1) << r.output;
  EXPECT_NE(r.output.find("ink: "), std::string::npos);
}

TEST_F(PageinfoTest, PrintsTheStavesOfThePage) {
  // An A4 page at 300 dpi: a grand staff joined by its barline and brace,
  // then a single staff.
  nv::TImagePtr page(nv::CreateBilevelImage(3508, 2480));
  nv::SetImageXDpi(page.get(), 300);
  nv::SetImageYDpi(page.get(), 300);
  // The bottom of the lower staff, so that the barline and brace starting at y 500 span both
  // staves and make them one system; the staff at 1400 stays apart, giving three staves in two
  // systems.
  const int32_t bottom = nv::test::StaffBottom(700, 20);
  nv::test::DrawStaff(page.get(), 200, 500, 2300, 20);
  nv::test::DrawStaff(page.get(), 200, 700, 2300, 20);
  nv::test::DrawBarline(page.get(), 200, 500, bottom);
  nv::test::DrawBrace(page.get(), 190, 500, bottom);
  nv::test::DrawStaff(page.get(), 300, 1400, 2200, 24);
  TImage* pages[1] = {page.get()};
  const fs::path path = dir_ / "staves.tif";
  ASSERT_EQ(nv::SaveImages(path, pages, 1, nv::kSaveTiffG4), 0);

  const Result r = RunPageinfo("'" + path.string() + "' --staves");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  for (const char* line : {"staves: 3\n", "systems: 2\n", "stave skew: 0\n",
                           "stave 1: system 1, top 501, spacing 20, left 198, right 2300\n",
                           "stave 2: system 1, top 701, spacing 20, left 198, right 2300\n",
                           "stave 3: system 2, top 1401, spacing 24, left 299, right 2200\n"})
    EXPECT_NE(r.output.find(line), std::string::npos) << line << r.output;
  // A barline is drawn on this page, yet `--staves` alone must not list it.
  EXPECT_EQ(r.output.find("barline"), std::string::npos) << r.output;
}

TEST_F(PageinfoTest, PrintsTheBarlinesOfEveryStave) {
  nv::TImagePtr page(nv::CreateBilevelImage(3508, 2480));
  nv::SetImageXDpi(page.get(), 300);
  nv::SetImageYDpi(page.get(), 300);
  const int32_t bottom = nv::test::StaffBottom(500, 20);
  nv::test::DrawStaff(page.get(), 200, 500, 2300, 20);
  for (int x : {900, 1600}) nv::test::DrawBarline(page.get(), x, 500, bottom);
  // This thin line and the thick one 18 pixels to its right close the staff together: four
  // barlines are listed for the stave, but the system line counts three bars, the last one ending
  // in a single "final".
  nv::test::DrawBarline(page.get(), 2270, 500, bottom);
  nv::test::DrawBarline(page.get(), 2288, 500, bottom, 12);
  // A braced grand staff whose barlines cross the gap.
  const int32_t grandBottom = nv::test::StaffBottom(1500, 20);
  for (int32_t top : {1200, 1500}) nv::test::DrawStaff(page.get(), 200, top, 2300, 20);
  // Each line runs through both staves, so staves 2 and 3 list three barlines each. The one at x
  // 200 stands at the left edge and closes no bar, which leaves two bars for the system line.
  for (int x : {200, 1000, 2297}) nv::test::DrawBarline(page.get(), x, 1200, grandBottom);
  nv::test::DrawBrace(page.get(), 192, 1200, grandBottom);
  TImage* pages[1] = {page.get()};
  const fs::path path = dir_ / "barlines.tif";
  ASSERT_EQ(nv::SaveImages(path, pages, 1, nv::kSaveTiffG4), 0);

  const Result r = RunPageinfo("'" + path.string() + "' --barlines");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  for (const char* line : {"staves: 3\n", "stave 1 barlines: 4\n",
                           "  barline x 900, width 3 thin\n", "  barline x 1600, width 3 thin\n",
                           "  barline x 2270, width 3 thin\n", "  barline x 2288, width 12 thick\n",
                           "system line 1: bars 3, barlines single single final\n",
                           "stave 2 barlines: 3\n", "stave 3 barlines: 3\n", "brace: staves 2-3\n",
                           "system line 2: bars 2, barlines single single\n"})
    EXPECT_NE(r.output.find(line), std::string::npos) << line << r.output;
}

TEST_F(PageinfoTest, UnreadableFilesAndMissingPagesExitWithTwo) {
  const fs::path text = dir_ / "notes.txt";
  ASSERT_TRUE(nv::WriteFileAtomically(text, "hello", 5));
  const fs::path bmp = fs::path(NV_TEST_DATA_DIR) / "imaging" / "bilevel_12x5.bmp";
  struct Case {
    std::string args;
    const char* message;
  };
  const Case cases[] = {
      {"'" + text.string() + "'", "neither a TIFF nor a BMP image"},
      {"'" + (dir_ / "missing.tif").string() + "'", "cannot be read"},
      {"'" + bmp.string() + "' --page 2", "has no page 2; it has 1"},
      {"", "usage: pageinfo FILE"},
      {"'" + bmp.string() + "' --page x", "usage: pageinfo FILE"},
  };
  for (const Case& c : cases) {
    const Result r = RunPageinfo(c.args);
    EXPECT_EQ(r.exitCode, 2) << c.args;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
  }
  // The same file without `--page` succeeds, which shows that the refusal of page 2 above came
  // from the page number and not from the BMP.
  const Result bmpInfo = RunPageinfo("'" + bmp.string() + "'");
  EXPECT_EQ(bmpInfo.exitCode, 0);
  EXPECT_NE(bmpInfo.output.find("compression: 1024 (BMP)\n"), std::string::npos) << bmpInfo.output;
}

TEST_F(PageinfoTest, HugeFilesAreRefusedBeforeTheyAreRead) {
  // Sparse files: their size costs no disk, but reading one whole would take
  // seconds and a gigabyte of memory.
  const fs::path junk = dir_ / "junk.tif";
  const fs::path huge = dir_ / "huge.tif";
  std::ofstream(junk).close();
  // The null is streamed as a char of its own because a string literal would end at it. These four
  // bytes are the little-endian TIFF signature; they take this file past the type check to the
  // size limit, while `junk`, all zeros, fails at the type.
  std::ofstream(huge) << "II*" << '\0';
  fs::resize_file(junk, 1'000'000'000);
  fs::resize_file(huge, 1'000'000'000);
  const auto timedRun = [](const fs::path& file, double& seconds) {
    const auto start = std::chrono::steady_clock::now();
    Result r = RunPageinfo("'" + file.string() + "'");
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r;
  };
  // What "at once" means on this machine: a run that refuses a missing file.
  double baseline = 0;
  timedRun(dir_ / "missing.tif", baseline);
  struct {
    fs::path file;
    const char* message;
  } const cases[] = {
      {junk, "neither a TIFF nor a BMP image"},
      {huge, "is larger than the 512 MB allowed"},
  };
  for (const auto& c : cases) {
    double seconds = 0;
    const Result r = timedRun(c.file, seconds);
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    // The bound grows with the machine's own start-up time, and the fixed two seconds absorb
    // jitter: a baseline of 0.1 s allows 2.3 s.
    EXPECT_LT(seconds, 3 * baseline + 2.0) << r.output;
  }
}

}  // namespace
