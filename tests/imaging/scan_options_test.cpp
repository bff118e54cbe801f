// How the scanner client fits what it asks for to what a device offers:
// nearest values, brightness on an option's range, and the crop back to the
// requested frame.
#include "imaging/scan_options.h"

#include <gtest/gtest.h>

namespace nv {
namespace {

TScanConstraint Range(double minimum, double maximum, double quantum) {
  TScanConstraint constraint;
  constraint.kind = TScanConstraint::kRange;
  constraint.minimum = minimum;
  constraint.maximum = maximum;
  constraint.quantum = quantum;
  return constraint;
}

TScanConstraint List(std::vector<double> values) {
  TScanConstraint constraint;
  constraint.kind = TScanConstraint::kList;
  constraint.values = std::move(values);
  return constraint;
}

TEST(ScanOptions, NearestValues) {
  struct Case {
    const char* name;
    TScanConstraint constraint;
    double requested;
    double expected;
  };
  const Case cases[] = {
      {"listed: the nearest", List({75, 150, 300}), 280, 300},
      {"listed: below the first", List({75, 150, 300}), 10, 75},
      {"listed: the first of two equally near", List({100, 200, 300}), 250, 200},
      {"listed in a device's order", List({300, 200, 100}), 250, 300},
      {"range: above", Range(50, 1200, 0), 2400, 1200},
      {"range: below", Range(50, 1200, 0), 10, 50},
      {"range: inside", Range(50, 1200, 0), 333.5, 333.5},
      {"quantised: the nearest step", Range(50, 1200, 25), 283, 275},
      {"quantised: halfway rounds up", Range(50, 1200, 25), 287.5, 300},
      {"quantised: never beyond the last step", Range(0, 100, 30), 99, 90},
      {"no constraint", TScanConstraint{}, 123, 123},
      {"an empty list", List({}), 123, 123},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(NearestScanValue(c.constraint, c.requested), c.expected) << c.name;
}

TEST(ScanOptions, BrightnessOnTheOptionsRange) {
  struct Case {
    TScanConstraint constraint;
    int32_t level;
    double expected;
  };
  const Case cases[] = {
      {Range(-100, 100, 1), -1000, -100}, {Range(-100, 100, 1), 1000, 100},
      {Range(-100, 100, 1), 500, 50},     {Range(-100, 100, 1), 0, 0},
      {Range(0, 255, 1), 0, 128},         {Range(-100, 100, 10), 130, 10},
      {Range(-100, 100, 1), 5000, 100},  // clamped to the scale first
      {TScanConstraint{}, 400, 400},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(ScaleScanLevel(c.constraint, c.level), c.expected)
        << c.level << " on " << c.constraint.minimum;
}

TEST(ScanOptions, CropBackToTheRequestedFrame) {
  struct Case {
    const char* name;
    TScanFrame requested;
    TScanFrame scanned;
    CRect expected;
  };
  // 2700 x 3300 pixels: 9 x 11 inches at 300 dpi.
  const Case cases[] = {
      {"the device widened the right edge",
       {0, 0, 8.5, 11},
       {0, 0, 9, 11},
       CRect(0, 0, 2550, 3300)},
      {"a frame inside", {1, 2, 4, 6}, {0.5, 1, 9.5, 12}, CRect(150, 300, 1050, 1500)},
      {"exactly as asked", {0, 0, 9, 11}, {0, 0, 9, 11}, CRect(0, 0, 2700, 3300)},
      {"beyond the page stays on it", {0, 0, 10, 12}, {0, 0, 9, 11}, CRect(0, 0, 2700, 3300)},
      {"an empty scanned frame", {0, 0, 8.5, 11}, {2, 2, 2, 11}, CRect(0, 0, 2700, 3300)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CropToRequestedFrame(2700, 3300, c.requested, c.scanned), c.expected) << c.name;
}

TEST(ScanOptions, ResolutionAdvice) {
  struct Case {
    int32_t prescanSpacing;
    int32_t proposal;
  };
  for (const Case c : {Case{8, 280}, Case{23, 150}, Case{2, 600}, Case{0, 0}, Case{12, 190}})
    EXPECT_EQ(ProposeScanResolution(c.prescanSpacing), c.proposal) << c.prescanSpacing;

  struct Advice {
    int32_t resolution;
    int32_t spacing;
    int rescans;
    int32_t advice;
  };
  const Advice cases[] = {
      {300, 15, 0, 460},                                        // asked
      {300, 25, 0, 0},                                          // near enough to 23
      {300, 10, 0, 600},                                        // at most 600
      {300, 60, 0, 150},                                        // at least 150
      {300, 15, 2, 0},                                          // none after two rescans
      {300, 15, 1, 460}, {460, 15, 0, 600}, {296, 18, 0, 370},  // in tens of dpi
      {600, 18, 0, 0},  // already at the most: nothing to advise
      {150, 30, 0, 0},  // already at the least
      {300, 0, 0, 0},   // no staff lines found
  };
  for (const Advice& c : cases)
    EXPECT_EQ(RescanAdvice(c.resolution, c.spacing, c.rescans), c.advice)
        << c.resolution << " dpi, " << c.spacing;
}

TEST(ScanOptions, PreviewCropToInches) {
  // A 100-dpi prescan reduced by 2 into 100 x 130 preview pixels: a bed of
  // 2 x 2.6 inches.
  const TScanFrame inside = PreviewRectToFrame(CRect(10, 20, 60, 120), CSize{100, 130}, 2);
  EXPECT_NEAR(inside.left, 0.2, 1e-9);
  EXPECT_NEAR(inside.top, 0.4, 1e-9);
  EXPECT_NEAR(inside.right, 1.2, 1e-9);
  EXPECT_NEAR(inside.bottom, 2.4, 1e-9);
  // An odd width moves the centre by half a pixel: the edges stay on the bed.
  const TScanFrame whole = PreviewRectToFrame(CRect(0, 0, 101, 130), CSize{101, 130}, 2);
  EXPECT_DOUBLE_EQ(whole.left, 0);
  EXPECT_NEAR(whole.right, 2.01, 1e-9);
  EXPECT_NEAR(whole.bottom, 2.6, 1e-9);
}

TEST(ScanDialogRules, ScrollBarSteps) {
  struct Case {
    int32_t value;
    ScanScroll step;
    int32_t resolution;
    int32_t brightness;
  };
  const Case cases[] = {
      {300, ScanScroll::kLineDown, 301, 100},  // brightness clamped at 100
      {300, ScanScroll::kLineUp, 299, 100},
      {310, ScanScroll::kPageUp, 300, 100},  // to the previous multiple of 25
      {300, ScanScroll::kPageUp, 275, 100},
      {310, ScanScroll::kPageDown, 325, 100},
      {300, ScanScroll::kPageDown, 325, 100},
      {150, ScanScroll::kLineUp, 150, 100},  // never below 150
      {590, ScanScroll::kPageDown, 600, 100},
      {-95, ScanScroll::kPageUp, 150, -100},
      {-15, ScanScroll::kPageDown, 150, -5},
      {-15, ScanScroll::kLineUp, 150, -16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScrollScanResolution(c.value, c.step), c.resolution)
        << c.value << " " << static_cast<int>(c.step);
    EXPECT_EQ(ScrollScanBrightness(c.value, c.step), c.brightness)
        << c.value << " " << static_cast<int>(c.step);
  }
}

TEST(ScanDialogRules, CropFrameEdgesAndCursors) {
  EXPECT_EQ(CropEdgeBand(CRect(0, 0, 200, 100)), 8);
  EXPECT_EQ(CropEdgeBand(CRect(0, 0, 200, 31)), 7);  // 28 or less once rounded
  EXPECT_EQ(CropEdgeBand(CRect(0, 0, 200, 32)), 8);
  const CRect frame(50, 40, 250, 240);
  struct Case {
    CPoint point;
    unsigned edges;
    CropCursor cursor;
  };
  const Case cases[] = {
      {{150, 140}, 0, CropCursor::kCross},
      {{10, 140}, 0, CropCursor::kCross},
      {{46, 140}, kCropLeft, CropCursor::kSizeWestEast},
      {{258, 140}, kCropRight, CropCursor::kSizeWestEast},
      {{150, 32}, kCropTop, CropCursor::kSizeNorthSouth},
      {{150, 245}, kCropBottom, CropCursor::kSizeNorthSouth},
      {{52, 42}, kCropLeft | kCropTop, CropCursor::kSizeNorthWestSouthEast},
      {{249, 238}, kCropRight | kCropBottom, CropCursor::kSizeNorthWestSouthEast},
      {{251, 39}, kCropRight | kCropTop, CropCursor::kSizeNorthEastSouthWest},
      {{45, 247}, kCropLeft | kCropBottom, CropCursor::kSizeNorthEastSouthWest},
      {{30, 140}, 0, CropCursor::kCross},  // beyond the band
      {{46, 260}, 0, CropCursor::kCross},  // beyond the frame's ends
  };
  for (const Case& c : cases) {
    const unsigned edges = HitCropEdges(frame, c.point);
    EXPECT_EQ(edges, c.edges) << c.point.x << "," << c.point.y;
    EXPECT_EQ(CropCursorForEdges(edges), c.cursor) << c.point.x << "," << c.point.y;
  }
}

TEST(ScanDialogRules, FlatbedRunPagesAndTheNextPageQuestion) {
  for (const int count : {0, 33, -1}) {
    CFlatbedRun run;
    EXPECT_FALSE(run.Start(count)) << count;
    EXPECT_FALSE(run.IsStarted());
  }
  // Three pages, Multiple off: asked after pages 1 and 2, complete after 3,
  // though every later Scan shows the count the user typed first.
  CFlatbedRun three;
  std::vector<bool> asked;
  for (int scan = 0; scan < 3; ++scan) {
    ASSERT_TRUE(three.Start(3));
    EXPECT_EQ(three.GetPlanned(), 3);
    EXPECT_EQ(three.GetScanned(), scan);
    asked.push_back(three.PageAdded(false));
  }
  EXPECT_EQ(asked, (std::vector<bool>{true, true, false}));
  // Multiple on: a page per Scan, asked every time, until the 32nd.
  CFlatbedRun multiple;
  for (int page = 1; page <= 31; ++page) {
    ASSERT_TRUE(multiple.Start(1));
    EXPECT_EQ(multiple.GetPlanned(), page);
    ASSERT_TRUE(multiple.PageAdded(true)) << page;
  }
  ASSERT_TRUE(multiple.Start(1));
  EXPECT_FALSE(multiple.PageAdded(true));
  EXPECT_FALSE(multiple.Start(1));
  // A page given up for a rescan keeps its place; Reset starts afresh.
  CFlatbedRun rescan;
  ASSERT_TRUE(rescan.Start(2));
  ASSERT_TRUE(rescan.Start(2));
  EXPECT_EQ(rescan.GetPlanned(), 2);
  EXPECT_EQ(rescan.GetScanned(), 0);
  rescan.Reset();
  EXPECT_FALSE(rescan.IsStarted());
  EXPECT_FALSE(rescan.Start(0));
}

}  // namespace
}  // namespace nv
