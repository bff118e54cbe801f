#pragma once
// The long-run list of stave finding: rows whose middle is mostly black,
// gathered into entries (candidate staff lines) from the top of the page
// down, with the line gap estimated from their distances.
#include <cstdint>

struct TLongRunEntry {
  int16_t left = 0;       // 0: left end x
  int16_t leftRow = 0;    // 1
  int16_t right = 0;      // 2: right end x, exclusive
  int16_t rightRow = 0;   // 3
  int16_t coreLeft = 0;   // 4: edges of the core estimate
  int16_t coreRight = 0;  // 5
  int16_t bestRow = 0;    // 6: the row with the widest core estimate
  int16_t firstRow = 0;   // 7: first row of the entry's group
  int16_t slope = 0;      // 8: x 1024, set when the entry starts a trace
  int16_t unused = 0;     // 9

  int Length() const { return right - left; }
};

struct TLongRunHeader {
  int16_t count = 0;       // 0: entries + 1 (entries are 1 .. count - 1); 0 when none
  int16_t meanLength = 0;  // 1
  int16_t word2 = 0;
  int16_t word3 = 0;
  int16_t collected = 0;  // 4: the count right after collection
  int16_t gap = 0;        // 5: line gap, 0 when not found
  int16_t word6 = 0;
  int16_t word7 = 0;
  int16_t secondGap = 0;    // 8: the smaller of the two most frequent gaps
  int16_t minDistance = 0;  // 9: smallest line distance
};

namespace nv::recognition {
inline constexpr int kLongRunSlots = 200;
inline constexpr int kMaxLongRuns = 198;  // entries 1 .. 198
inline constexpr int kLongRunListFull = -1;
}  // namespace nv::recognition

// 200 slots of 20 bytes: the header and entries 1 .. 198 (slot 199 spare).
struct TLongRunList {
  TLongRunHeader header;
  TLongRunEntry entries[nv::recognition::kLongRunSlots - 1];

  TLongRunEntry& Entry(int i) { return entries[i - 1]; }
  const TLongRunEntry& Entry(int i) const { return entries[i - 1]; }
};
static_assert(sizeof(TLongRunList) == 4000);
