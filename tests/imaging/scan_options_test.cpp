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
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(NearestScanValue(c.constraint, c.requested), c.expected) << c.name;
}

TEST(ScanOptions, BrightnessOnTheOptionsRange) {
  struct Case {
    TScanConstraint constraint;
    int32_t level;
    double expected;
  };
  const Case cases[] = {
      {Range(-100, 100, 1), -1000, -100}, {Range(-100, 100, 1), 1000, 100}, {Range(-100, 100, 1), 500, 50},
      {Range(-100, 100, 1), 0, 0},        {Range(0, 255, 1), 0, 128},       {Range(-100, 100, 10), 130, 10},
      {Range(-100, 100, 1), 5000, 100},  // clamped to the scale first
      {TScanConstraint{}, 400, 400},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(ScaleScanLevel(c.constraint, c.level), c.expected) << c.level << " on " << c.constraint.minimum;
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
      {"the device widened the right edge", {0, 0, 8.5, 11}, {0, 0, 9, 11}, CRect(0, 0, 2550, 3300)},
      {"a frame inside", {1, 2, 4, 6}, {0.5, 1, 9.5, 12}, CRect(150, 300, 1050, 1500)},
      {"exactly as asked", {0, 0, 9, 11}, {0, 0, 9, 11}, CRect(0, 0, 2700, 3300)},
      {"beyond the page stays on it", {0, 0, 10, 12}, {0, 0, 9, 11}, CRect(0, 0, 2700, 3300)},
      {"an empty scanned frame", {0, 0, 8.5, 11}, {2, 2, 2, 11}, CRect(0, 0, 2700, 3300)},
  };
  for (const Case& c : cases) EXPECT_EQ(CropToRequestedFrame(2700, 3300, c.requested, c.scanned), c.expected) << c.name;
}

}  // namespace
}  // namespace nv
