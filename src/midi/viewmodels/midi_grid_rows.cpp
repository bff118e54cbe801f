/*
 * Stateless arithmetic that turns keys, velocities, tempos and controller values into unit
 * positions. The overview needs two calls in order: OverviewKeyWindow fixes a track's window, then
 * OverviewNoteBand places each note by it. The lane conversions run both ways, from value to level
 * for drawing and from level to value for editing.
 */
#include "midi/viewmodels/midi_grid_rows.h"

#include <algorithm>
#include <array>

namespace nv::midi_grid {

bool IsBlackKey(int32_t key) {
  // The second modulo wraps negative keys upward: -1 gives 11, not -1.
  const int32_t pitchClass = ((key % 12) + 12) % 12;
  // E and F are neighbours without a black key between them, so the
  // classes from F on are shifted by one to keep the alternation.
  const int32_t q = pitchClass > 4 ? pitchClass + 1 : pitchClass;
  return q % 2 == 1;
}

int32_t KeyOfRow(int32_t row) {
  return kKeyCount - 1 - row;
}

TUnitBand PianoRollNoteBand(int32_t key, int32_t velocity) {
  const int32_t y = (kKeyCount - 1 - key) * kKeyRowUnits;
  // Velocity 64 gives 129 units, so half is 64 and the bar covers 64 to 192 of its row.
  const int32_t half = std::max(velocity * kKeyRowUnits / 127, 2 * kMinHalfHeight) / 2;
  return {y - half + kKeyRowUnits / 2, y + half + kKeyRowUnits / 2};
}

TKeyWindow OverviewKeyWindow(int32_t lowestKey, int32_t highestKey) {
  const int32_t low = (lowestKey / 12) * 12 - 2;
  const int32_t high = (highestKey / 12) * 12 + 14;
  int32_t range = high - low;
  if (range < 1) range = 12;
  return {static_cast<double>(kKeyRowUnits) / range, low, high};
}

TUnitBand OverviewNoteBand(int32_t key, const TKeyWindow& window) {
  const int32_t k = key - window.low;
  int32_t top = kKeyRowUnits - static_cast<int32_t>((k + 1) * window.scale);
  int32_t bottom = kKeyRowUnits - static_cast<int32_t>((k - 1) * window.scale);
  if (bottom - top < 2 * kMinHalfHeight) {
    // A band pushed past an edge is shifted by the overshoot, not cut: 1 to 3 becomes 0 to 8.
    top -= kMinHalfHeight;
    if (top < 0) {
      bottom -= top;
      top = 0;
    }
    bottom += kMinHalfHeight;
    if (bottom > kKeyRowUnits) {
      top -= bottom - kKeyRowUnits;
      bottom = kKeyRowUnits;
    }
  }
  return {top, bottom};
}

int32_t TempoToLaneY(int32_t bpm) {
  // Both directions truncate: 120 BPM gives level 82, and level 82 reads back as 119.
  return (kLaneMinBpm - bpm) * 127 / 280 + 127;
}
int32_t LaneYToTempo(int32_t y) {
  return (127 - y) * 280 / 127 + kLaneMinBpm;
}
int32_t ValueToLaneY(int32_t value) {
  return 127 - value;
}

int32_t ControllerValueAtLaneY(int32_t controller, int32_t y) {
  const int32_t value = 127 - std::clamp(y, 0, 127);
  return controller >= 0 && controller < 32 ? value << 7 : value;
}

int32_t LaneLabelStep(int32_t range, int32_t pixelHeight) {
  static constexpr std::array<int32_t, 7> kLaneLabelSteps = {1, 2, 5, 10, 20, 50, 100};
  if (pixelHeight <= 0) return kLaneLabelSteps.back();
  // Rounds up: 128 values in 100 pixels need a step of at least 20.
  const int32_t least = (range * 15 + pixelHeight - 1) / pixelHeight;
  for (int32_t step : kLaneLabelSteps)
    if (step >= least) return step;
  return kLaneLabelSteps.back();
}

}  // namespace nv::midi_grid
