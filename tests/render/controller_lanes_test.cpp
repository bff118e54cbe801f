/*
 * Checks the arithmetic that maps velocities and tempos to heights in the controller lanes, and
 * the interpolation along a pen stroke, a hairpin and a gradual tempo change. Expected heights are
 * partly literal and partly built with VelocityToY and TempoToY, so a failure in LaneHeights
 * explains failures in the later tests.
 */
#include "render/controller_lanes.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using lanes::ClampTempo;
using lanes::GradualTempoPoints;
using lanes::HairpinVelocityAt;
using lanes::kLaneBottom;
using lanes::PenVelocityAt;
using lanes::TempoToY;
using lanes::TTempoPoint;
using lanes::VelocityToY;
using lanes::YToTempo;

TEST(ControllerLanesTest, LaneHeights) {
  EXPECT_EQ(VelocityToY(0), kLaneBottom);
  EXPECT_EQ(VelocityToY(127), kLaneBottom + 44 * 127);
  // Tempos are clamped to 30 to 200 and rise 33 units per step from 0x7ff522: 120 gives 0x7ff522 +
  // 3960 = 0x80049a, while 20 lands on the height of 30.
  struct {
    int32_t tempo, y;
  } const tempos[] = {{30, 0x7ff900},
                      {20, 0x7ff900},
                      {120, 0x80049a},
                      {200, 0x7ff522 + 6600},
                      {250, 0x7ff522 + 6600}};
  for (const auto& test : tempos) {
    SCOPED_TRACE(test.tempo);
    EXPECT_EQ(TempoToY(test.tempo), test.y);
  }
  // The way back is exact only inside the clamped range; 20 would return as 30.
  for (int32_t tempo : {30, 31, 120, 199, 200}) EXPECT_EQ(YToTempo(TempoToY(tempo)), tempo);
}

TEST(ControllerLanesTest, VelocityPen) {
  constexpr uint32_t kOwn = lanes::kOwnStaffWord;
  // The height is ORed into the staff word, so a pen point carries staff and height in one value.
  const auto y40 = kOwn | static_cast<uint32_t>(VelocityToY(40));
  const auto y100 = kOwn | static_cast<uint32_t>(VelocityToY(100));
  struct {
    const char* name;
    int32_t x1;
    uint32_t y1;
    int32_t x2;
    uint32_t y2;
    int32_t x;
    std::optional<int32_t> velocity;
  } const cases[] = {
      {"half way", 1000, y40, 3000, y100, 2000, 70},
      {"drawn right to left", 3000, y100, 1000, y40, 2000, 70},
      {"at the start", 1000, y40, 3000, y100, 1000, 40},
      {"at the end", 1000, y40, 3000, y100, 3000, 100},
      {"before the pen", 1000, y40, 3000, y100, 999, std::nullopt},
      {"after the pen", 1000, y40, 3000, y100, 3001, std::nullopt},
      {"no span", 1000, y40, 1000, y100, 1000, std::nullopt},
      {"above the lane", 0, kOwn | 0x801000u, 10, kOwn | 0x801000u, 5, 128},
      {"below the lane", 0, kOwn | 0x7f0000u, 10, kOwn | 0x7f0000u, 5, 0},
  };
  // Both ends count as inside, and a stroke without width gives no velocity. Past the lane's top
  // the result is 128, not 127.
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(PenVelocityAt(test.x1, test.y1, test.x2, test.y2, test.x), test.velocity);
  }
}

TEST(ControllerLanesTest, HairpinInterpolation) {
  struct {
    int32_t a, b;
    int64_t t0, tEnd, t;
    int32_t velocity;
  } const cases[] = {
      {40, 80, 0, 1000, 0, 40},   {40, 80, 0, 1000, 500, 60},  {40, 80, 0, 1000, 1000, 80},
      {80, 40, 0, 1000, 250, 70}, {40, 80, 200, 200, 200, 40}, {40, 80, 100, 1100, 600, 60},
  };
  // An empty time span yields the first velocity instead of dividing by zero.
  for (const auto& test : cases)
    EXPECT_EQ(HairpinVelocityAt(test.a, test.b, test.t0, test.tEnd, test.t), test.velocity);
}

TEST(ControllerLanesTest, GradualTempoPoints) {
  // 100 % to 150 % of 120: from 120 to 180 in ten steps of 6, then back to
  // 120 just past the end event.
  const auto points = GradualTempoPoints(1000, 2000, 100, 150, 120, 300);
  // Eleven points cover both ends of the ten steps; the twelfth restores the old tempo at 2000 +
  // 300.
  ASSERT_EQ(points.size(), 12u);
  for (int k = 0; k <= 10; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(points[static_cast<size_t>(k)].x, 1000 + 100 * k);
    EXPECT_EQ(points[static_cast<size_t>(k)].y, TempoToY(120 + 6 * k));
  }
  EXPECT_EQ(points.back(), (TTempoPoint{2300, TempoToY(120)}));
  // A change beyond the lane stays on it.
  const auto fast = GradualTempoPoints(0, 100, 100, 250, 100, 0);
  EXPECT_EQ(fast[10].y, TempoToY(200));
  // 10 % of 100 would be 10, below the lane's minimum of 30.
  const auto slow = GradualTempoPoints(0, 100, 100, 10, 100, 0);
  EXPECT_EQ(slow[10].y, TempoToY(30));
}

}  // namespace
