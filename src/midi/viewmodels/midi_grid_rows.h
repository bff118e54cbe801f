#pragma once
// Where the grid views put an event inside its row: the piano roll's key
// rows and note bars, the overview's pitch window per track, the
// controllers lane's value scales and the labels of its header.
#include <cstdint>

namespace nv::midi_grid {

// --- Piano roll: row r shows key 127 - r, each row 256 units tall.
inline constexpr int32_t kKeyRowUnits = 256;
inline constexpr int32_t kKeyCount = 128;
// No note bar or overview band is thinner than twice this.
inline constexpr int32_t kMinHalfHeight = 3;

bool IsBlackKey(int32_t key);
int32_t KeyOfRow(int32_t row);

// Top and bottom of a bar, in units from the top of the keyboard.
struct TUnitBand {
  int32_t top;
  int32_t bottom;
  bool operator==(const TUnitBand&) const = default;
};
// A note bar: centred on its key's row, as thick as its velocity makes it
// (127 fills the row), never thinner than 6 units.
TUnitBand PianoRollNoteBand(int32_t key, int32_t velocity);

// --- Overview: every track row shows the pitches of its own window.
struct TKeyWindow {
  double scale;  // units per semitone
  int32_t low;
  int32_t high;
};
// From a track's lowest and highest key (-1 each without notes) to whole
// octaves around them: C below the lowest minus 2 to C above the highest
// plus 14.
TKeyWindow OverviewKeyWindow(int32_t lowestKey, int32_t highestKey);
// The band of a note inside a 256-unit track row, grown to 6 units and
// kept inside the row.
TUnitBand OverviewNoteBand(int32_t key, const TKeyWindow& window);

// --- Controllers lane: 128 units, 0 at the top.
inline constexpr int32_t kLaneUnits = 128;
inline constexpr int32_t kLaneMinBpm = 20;
inline constexpr int32_t kLaneMaxBpm = 300;
int32_t TempoToLaneY(int32_t bpm);
int32_t LaneYToTempo(int32_t y);
int32_t ValueToLaneY(int32_t value);
// The stored value of a controller drawn at a level: controllers 0 to 31
// carry 14 bits and keep the drawn value in their high part.
int32_t ControllerValueAtLaneY(int32_t controller, int32_t y);

// The step of the value labels in a lane `pixelHeight` tall over a range
// of `range` values: labels stay at least 15 pixels apart.
int32_t LaneLabelStep(int32_t range, int32_t pixelHeight);

}  // namespace nv::midi_grid
