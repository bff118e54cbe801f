// Staff-line spacing and skew on pages the test draws itself.
#include "imaging/staff_spacing.h"

#include <gtest/gtest.h>

#include <string>

#include "image_test_support.h"
#include "imaging/image_file.h"
#include "imaging/image_handle.h"
#include "imaging/image_ops.h"

namespace nv {
namespace {

// Measures a page drawn with ink as set bits, in the holder's polarity.
double Measure(TImage* page, int32_t* spacing) {
  TImage* raw = page;
  NormalizeBilevelPolarity(&raw, nullptr);
  const double angle = MeasureStaffLineSpacing(&raw, true, spacing, 300);
  Invert(page);  // back to ink as set bits
  return angle;
}

TEST(StaffSpacing, FindsTheSpacingOfALevelPage) {
  for (int32_t drawn : {18, 23, 31}) {
    TImagePtr page = test::DrawMusicPage(drawn);
    int32_t spacing = -1;
    const double angle = Measure(page.get(), &spacing);
    EXPECT_NEAR(spacing, drawn, 0.25) << drawn;
    EXPECT_NEAR(angle, 0, 0.1) << drawn;
  }
}

TEST(StaffSpacing, FindsTheSkewOfATurnedPage) {
  struct Case {
    double inverseMappingAngle;  // clockwise for a positive angle
    double expected;             // staves falling to the right are negative
  };
  for (const Case c : {Case{-1.0, 1.0}, Case{1.0, -1.0}}) {
    TImagePtr page = test::DrawMusicPage(23);
    TImage turned;
    ASSERT_EQ(RotateAnyAngle(1, &turned, page.get(), c.inverseMappingAngle), 0);
    int32_t spacing = -1;
    const double angle = Measure(&turned, &spacing);
    EXPECT_NEAR(angle, c.expected, 0.1) << c.inverseMappingAngle;
    EXPECT_NEAR(spacing, 23, 0.25);
    FreeImageDib(&turned);
  }
}

TEST(StaffSpacing, BlankPageGivesNothing) {
  TImagePtr page(CreateBilevelImage(3508, 2480));
  int32_t spacing = -1;
  EXPECT_EQ(Measure(page.get(), &spacing), 0);
  EXPECT_EQ(spacing, 0);
  EXPECT_EQ(MeasureStaffLineSpacing(nullptr, true, &spacing, 300), 0);
}

// Pages lower than a search window end the search at once: a window of a
// row or two must still move down the page.
TEST(StaffSpacing, TinyPagesEndTheSearch) {
  for (int32_t height = 1; height <= 8; ++height) {
    for (int32_t width : {22, 100, 2480}) {
      SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
      for (bool inked : {false, true}) {
        TImagePtr page(CreateBilevelImage(height, width));
        if (inked)
          for (int32_t row = 0; row < height; row += 2)
            FillImageRect(page.get(), 0, row, width, 1, 1);
        int32_t spacing = -1;
        EXPECT_EQ(Measure(page.get(), &spacing), 0);
        EXPECT_GE(spacing, 0);
      }
    }
  }
}

// The pages of a small two-page scan (22 x 3 pixels each), read as the page
// information reads them.
TEST(StaffSpacing, PagesOfAThreeRowScanEndTheSearch) {
  int code = 0;
  TShellPtr pages(OpenImageFile(
      std::string(NV_TEST_DATA_DIR) + "/../fuzz/corpus/fuzz_tiff_reader/bilevel_g4_two_pages.tif",
      &code));
  ASSERT_TRUE(pages);
  ASSERT_EQ(GetShellCount(pages.get()), 2);
  for (int32_t i = 0; i < 2; ++i) {
    TImage* page = GetShellImage(pages.get(), i);
    int32_t spacing = -1;
    EXPECT_EQ(Measure(page, &spacing), 0);
    EXPECT_EQ(spacing, 0);
  }
}

TEST(StaffSpacing, ThickBarsAreNotLines) {
  TImagePtr page = test::DrawMusicPage(23);
  // A black bar of 80 rows (more than a fifth of an inch) across the strips.
  FillImageRect(page.get(), 0, 1000, 2480, 80, 1);
  int32_t spacing = -1;
  const double angle = Measure(page.get(), &spacing);
  EXPECT_EQ(spacing, 23);
  EXPECT_NEAR(angle, 0, 0.1);
}

TEST(StaffSpacing, StripInkAndNearestStaff) {
  TImagePtr page(CreateBilevelImage(3, 32));
  FillImageRect(page.get(), 0, 0, 32, 3, 1);  // paper set
  FillImageRect(page.get(), 4, 1, 10, 1, 0);  // ink in columns 4 .. 13
  std::vector<int32_t> counts;
  CountStripInk(page.get(), 5, 0, 3, counts);  // bytes 0 and 1: columns 0 .. 15
  EXPECT_EQ(counts, (std::vector<int32_t>{0, 10, 0}));

  const std::vector<TStaffPoint> staves = {{0, 100}, {0, 200}, {0, 300}};
  TStaffPoint point{17, 240};
  EXPECT_EQ(FindNearestStaff(staves, &point), 40);
  EXPECT_EQ(point.y, 200);
  point = {17, 250};  // equally near: the first
  EXPECT_EQ(FindNearestStaff(staves, &point), 50);
  EXPECT_EQ(point.y, 200);
}

}  // namespace
}  // namespace nv
