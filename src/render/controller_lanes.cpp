/*
 * Linear interpolation for the velocity pen, hairpins and gradual tempo changes. The three
 * functions are independent and keep no state, and each drops fractions when it converts to
 * integers.
 */
#include "render/controller_lanes.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace lanes {

std::optional<int32_t> PenVelocityAt(int32_t x1, uint32_t y1, int32_t x2, uint32_t y2, int32_t x) {
  if (x1 == x2) return std::nullopt;
  // The placement bits lie above the lane heights, so left in they would swamp the interpolation.
  auto from = static_cast<int32_t>(y1 & ~kPlacementBits);
  auto to = static_cast<int32_t>(y2 & ~kPlacementBits);
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(from, to);
  }
  if (x < x1 || x > x2) return std::nullopt;
  const auto y = static_cast<int32_t>(from + static_cast<double>(to - from) * (x - x1) / (x2 - x1));
  // Clamping first gives a stroke outside the lane the edge's velocity; 100 above the bottom gives
  // 100 / 44 = 2.
  return (std::clamp(y, kLaneBottom, kLaneTop) - kLaneBottom) / kVelocityStep;
}

int32_t HairpinVelocityAt(int32_t a, int32_t b, int64_t t0, int64_t tEnd, int64_t t) {
  const int64_t span = tEnd - t0;
  if (span <= 0) return a;
  // Truncating the unsigned change rounds toward a in both directions: halfway, 40 to 85 gives 62
  // and 85 to 40 gives 63. A t outside the span is extrapolated, not clamped.
  const int64_t change = int64_t{std::abs(b - a)} * (t - t0) / span;
  return static_cast<int32_t>(b >= a ? a + change : a - change);
}

std::vector<TTempoPoint> GradualTempoPoints(int32_t x1, int32_t x2, int32_t startPercent,
                                            int32_t endPercent, int32_t baseTempo,
                                            int32_t endEventWidth) {
  // The percentages are applied in single precision, as the tempo words
  // have always been evaluated.
  const auto start = static_cast<int32_t>(ClampTempo(static_cast<int32_t>(
      static_cast<float>(startPercent) * 0.01f * static_cast<float>(baseTempo))));
  const auto end = static_cast<int32_t>(ClampTempo(static_cast<int32_t>(
      static_cast<float>(endPercent) * 0.01f * static_cast<float>(baseTempo))));
  const int32_t yStart = TempoToY(start);
  // The division truncates, so the eleventh point can stop short of the end height: 120 to 125 is
  // 165 high, the step 16, the last point 5 short.
  const int32_t step = (TempoToY(end) - yStart) / 10;
  std::vector<TTempoPoint> points;
  for (int32_t k = 0; k <= 10; ++k)
    points.push_back(
        {x1 + static_cast<int32_t>(k * static_cast<double>(x2 - x1) * 0.1), yStart + k * step});
  points.push_back({x2 + endEventWidth, TempoToY(baseTempo)});
  return points;
}

}  // namespace lanes
