#pragma once
// The values of the velocity and tempo lanes drawn over the staves: the
// lane heights of velocities and tempos (staff-step words, a step 256, the
// bottom staff line 0x800000), the velocity pen, the interpolation under a
// hairpin and the tempo points of an accelerando or ritardando.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace lanes {

// The velocity lane spans seven steps below the bottom line to seven above
// the top line.
inline constexpr int32_t kLaneBottom = 0x7ff900;
inline constexpr int32_t kLaneTop = 0x800f00;
inline constexpr int32_t kVelocityStep = 44;
// The tempo lane puts 30 beats per minute at the bottom, 200 near the top.
inline constexpr int32_t kTempoBase = 0x7ff522;
inline constexpr int32_t kTempoStep = 33;
inline constexpr int32_t kMinTempo = 30;
inline constexpr int32_t kMaxTempo = 200;
inline constexpr int32_t kDefaultTempo = 120;
inline constexpr int32_t kDefaultNoteVelocity = 85;
// Placement bits of a position word, removed from the pen's points.
inline constexpr uint32_t kPlacementBits = 0x2f000000;
// The lane words on the own staff, as position words.
inline constexpr uint32_t kOwnStaffWord = 0x8000000;

constexpr int32_t VelocityToY(int32_t velocity) {
  return kLaneBottom + kVelocityStep * velocity;
}
constexpr int32_t ClampTempo(int32_t tempo) {
  return tempo < kMinTempo ? kMinTempo : tempo > kMaxTempo ? kMaxTempo : tempo;
}
// Clamped to 30..200 first.
constexpr int32_t TempoToY(int32_t tempo) {
  return kTempoBase + kTempoStep * ClampTempo(tempo);
}
constexpr int32_t YToTempo(int32_t y) {
  return (y - kLaneBottom) / kTempoStep + kMinTempo;
}

// The velocity the pen from (x1, y1) to (x2, y2) gives the event whose
// lane mark lies at x (the item's left edge + 2); none when x lies outside
// the pen's span or the span is empty. The points may come in either order
// and carry placement bits.
std::optional<int32_t> PenVelocityAt(int32_t x1, uint32_t y1, int32_t x2, uint32_t y2, int32_t x);

// The velocity a hairpin from a to b gives an event at continuous time t of
// the span t0..tEnd: a for an empty span, else moving from a toward b in
// proportion.
int32_t HairpinVelocityAt(int32_t a, int32_t b, int64_t t0, int64_t tEnd, int64_t t);

struct TTempoPoint {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const TTempoPoint&) const = default;
};
// The tempo points of a gradual tempo change from x1 to x2 after the base
// tempo: eleven points from start% to end% of the base, then the return to
// the base tempo at x2 + the end event's width.
std::vector<TTempoPoint> GradualTempoPoints(int32_t x1, int32_t x2, int32_t startPercent,
                                            int32_t endPercent, int32_t baseTempo,
                                            int32_t endEventWidth);

}  // namespace lanes

class CVerticalEventChunk;

namespace lanes {
// The time of the group's first event in its bar, and of its last event
// counted from the first event's bar start (each new bar reached along the
// group adds its length).
std::pair<int64_t, int64_t> GetSpanTimes(const std::vector<const CVerticalEventChunk*>& events);
// The same continuous time for every event of the group.
std::vector<int64_t> GetContinuousTimes(const std::vector<const CVerticalEventChunk*>& events);
}  // namespace lanes
