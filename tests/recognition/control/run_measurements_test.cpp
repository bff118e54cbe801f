// Measurements over the run-length page: column scans, histograms, line
// fits, rectangle growth and longest runs.
#include <gtest/gtest.h>

#include <vector>

#include "recognition/control/recognition_test_support.h"

namespace nv {
namespace {

TShortRect Rect(int l, int t, int r, int b) {
  TShortRect rect;
  rect.Set(l, t, r, b);
  return rect;
}

std::vector<int> Corners(const TShortRect& r) {
  return {r.left, r.top, r.right, r.bottom};
}

TEST(RunMeasurements, LastColumnScansFromTheRight) {
  const int16_t profile[] = {5, 0, 7, 2, 9, 1};
  const TShortRect rect = Rect(10, 0, 16, 20);
  struct Case {
    bool atLeast;
    int limit;
    int expected;
  };
  const Case cases[] = {
      {true, 7, 14},  {true, 9, 14},  {true, 10, 9},  // none reaches 10: left - 1
      {false, 2, 15}, {false, 1, 11}, {false, 0, 9},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.atLeast ? CRunImage::LastColumnAtLeast(c.limit, rect, profile)
                        : CRunImage::LastColumnBelow(c.limit, rect, profile),
              c.expected)
        << c.atLeast << " " << c.limit;
}

TEST(RunMeasurements, FitsCarryTheImplicitPointAtZero) {
  TPageBitmapInfo info;
  const int16_t dpi = 72, sixth = 12, unit = 1;
  const CRunImage image(&info, &dpi, &sixth, &unit);
  float slope = 0, offset = 0, residual = 0;
  // y = 2x + 1 at x = 1..5: the least-squares line through those samples
  // and (0, 0).
  const int16_t line[] = {99, 3, 5, 7, 9, 11};
  ASSERT_EQ(image.FitLine(line, 6, &slope, &offset, &residual), 6);
  EXPECT_NEAR(slope, 15.0 / 7, 1e-5);
  EXPECT_NEAR(offset, 10.0 / 21, 1e-5);
  EXPECT_GT(residual, 0);
  // y = x^2 passes through (0, 0): the fit is exact.
  const int16_t parabola[] = {0, 1, 4, 9, 16, 25, 36, 0, 7};
  float a = 0, b = 0, c = 0;
  ASSERT_EQ(image.FitLineQuadratic(parabola, 9, &a, &b, &c, &residual), 7)
      << "samples up to the first zero";
  EXPECT_NEAR(a, 1, 1e-4);
  EXPECT_NEAR(b, 0, 1e-3);
  EXPECT_NEAR(c, 0, 1e-3);
  EXPECT_NEAR(residual, 0, 1e-4);
  // profile[1] = 0: k = 1, too few points.
  const int16_t early[] = {4, 0, 5, 6};
  EXPECT_EQ(image.FitLine(early, 4, &slope, &offset, &residual), 0);
  EXPECT_EQ(image.FitLineQuadratic(early, 4, &a, &b, &c, &residual), 0);
}

TEST(RunMeasurements, HistogramPeaks) {
  // 30 columns of a 20-row rectangle: ten of height 15, four of height 3.
  std::vector<int16_t> profile(30, 0);
  for (int i = 0; i < 10; ++i) profile[static_cast<size_t>(i)] = 15;
  for (int i = 10; i < 14; ++i) profile[static_cast<size_t>(i)] = 3;
  const TShortRect rect = Rect(0, 0, 30, 20);
  std::vector<int16_t> record(40, 0);
  const int largest = BuildProfileHistogram(rect, profile.data(), record.data());
  EXPECT_EQ(largest, 10);
  EXPECT_EQ(record[8 + 15], 10);
  EXPECT_EQ(record[8 + 3], 4);
  EXPECT_EQ(record[8], 16);
  record[6] = 2;
  record[7] = static_cast<int16_t>(largest);
  EXPECT_EQ(FindHistogramPeak(record.data()), 15);

  record[6] = 3270;  // a reference this large gives the ceiling at once
  EXPECT_EQ(FindHistogramPeak(record.data()), 4087);

  // A largest count below 8 would keep the level where it is.
  std::vector<int16_t> sparse(30, 0);
  sparse[3] = sparse[4] = 12;
  std::vector<int16_t> small(40, 0);
  small[7] = static_cast<int16_t>(BuildProfileHistogram(rect, sparse.data(), small.data()));
  EXPECT_EQ(small[7], 2);
  EXPECT_EQ(FindHistogramPeak(small.data()), 12);

  EXPECT_EQ(BuildProfileHistogram(Rect(0, 0, 30, 2), profile.data(), record.data()), 0)
      << "too low";
}

TEST(RunMeasurements, LevelCounts) {
  const int16_t profile[] = {0, 2, 4, 9};
  int16_t out[5];
  BuildLevelCounts(Rect(10, 0, 14, 5), 10, 99, profile, out);
  EXPECT_EQ(std::vector<int16_t>(out, out + 5), (std::vector<int16_t>{4, 3, 3, 2, 2}));
  BuildLevelCounts(Rect(10, 0, 14, 5), 11, 13, profile, out);
  EXPECT_EQ(std::vector<int16_t>(out, out + 5), (std::vector<int16_t>{2, 2, 2, 1, 1}));
}

class RunMeasurementsOnPage : public ::testing::Test {
 protected:
  // A small page at 300 dpi with shapes drawn by the tests.
  RunMeasurementsOnPage() : page_(test::BlankPage(400, 300)) {}
  const CRunImage& Encode() {
    test::PreparePage(engine_, page_.get());
    return engine_.RunImage();
  }
  void Fill(int l, int t, int r, int b) { FillImageRect(page_.get(), l, t, r - l, b - t, 1); }

  TImagePtr page_;
  CRecogEngine engine_;
};

TEST_F(RunMeasurementsOnPage, GrowRectStopsAtWhiteOrAtTheLimit) {
  Fill(10, 10, 15, 15);      // a blob
  Fill(100, 100, 300, 250);  // a large black area
  const CRunImage& image = Encode();
  TShortRect blob = Rect(11, 11, 12, 12);
  EXPECT_TRUE(image.GrowRect(&blob, 20));
  EXPECT_EQ(Corners(blob), (std::vector<int>{10, 10, 14, 14}))
      << "edges on the blob's last columns and rows";
  TShortRect inside = Rect(150, 150, 151, 151);
  EXPECT_FALSE(image.GrowRect(&inside, 20));
  EXPECT_EQ(inside.Width(), 20);
  EXPECT_EQ(inside.Height(), 20);
}

TEST_F(RunMeasurementsOnPage, RectanglesExtendAlongInk) {
  Fill(50, 40, 200, 44);    // a bar
  Fill(300, 40, 304, 200);  // a stem with a foot
  Fill(300, 200, 330, 203);
  const CRunImage& image = Encode();
  TShortRect bar = Rect(100, 41, 101, 42);
  image.ExtendRectHorizontally(&bar);
  EXPECT_EQ(Corners(bar), (std::vector<int>{50, 41, 199, 42}));
  TShortRect stem = Rect(300, 50, 303, 51);
  image.ExtendRectDown(&stem, 3);
  EXPECT_EQ(stem.bottom, 202) << "down the stem and its foot";
  TShortRect thin = Rect(300, 50, 303, 51);
  image.ExtendRectDown(&thin, 5);
  EXPECT_EQ(thin.bottom, 51)
      << "a black run shorter than the minimum with white beyond ends the growth";
}

TEST_F(RunMeasurementsOnPage, LongestRuns) {
  Fill(20, 30, 120, 31);  // a line with a 3-pixel gap
  Fill(123, 30, 200, 31);
  Fill(20, 60, 150, 61);     // shorter lines elsewhere
  Fill(350, 20, 353, 280);   // a stem reaching far below a rectangle
  Fill(380, 120, 384, 160);  // a stem inside one
  const CRunImage& image = Encode();
  int16_t left[2], right[2];
  ASSERT_TRUE(image.FindLongestRowRun(Rect(0, 0, 300, 100), 0, left, right));
  EXPECT_EQ(std::vector<int>({left[0], left[1], right[0], right[1]}),
            (std::vector<int>{20, 60, 150, 60}));
  ASSERT_TRUE(image.FindLongestRowRun(Rect(0, 25, 300, 40), 5, left, right));
  EXPECT_EQ(std::vector<int>({left[0], left[1], right[0], right[1]}),
            (std::vector<int>{20, 30, 200, 30}))
      << "the gap is bridged";
  int16_t top[2], bottom[2];
  ASSERT_TRUE(image.FindLongestColumnRun(Rect(370, 100, 390, 200), 0, top, bottom));
  EXPECT_EQ(std::vector<int>({top[0], top[1], bottom[0], bottom[1]}),
            (std::vector<int>{380, 120, 380, 160}));
  // A stem starting inside and sticking out below by more than its inside
  // part does not count.
  ASSERT_TRUE(image.FindLongestColumnRun(Rect(340, 10, 360, 60), 0, top, bottom));
  EXPECT_EQ(bottom[1] - top[1], 0);
}

}  // namespace
}  // namespace nv
