#pragma once
// The work storage of the symbol pass, allocated once per page and shared by
// the staff-sign, note and free-symbol stages: the sign levels (what stands
// at the start of each stave and after each of its barlines) and the ten
// chord buffers.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "recognition/control/run_image.h"

namespace nv::recognition {

inline constexpr int kSignSlots = 100;
inline constexpr int kChordBufferCount = 10;
inline constexpr size_t kChordListBytes = 2008;
inline constexpr size_t kZoneListBytes = 2048;
// The empty value of a list's header words.
inline constexpr int16_t kEmptyListHeader = 4;
// The twelve progress steps of a page.
inline constexpr int kSymbolPassSteps = 12;

}  // namespace nv::recognition

// The signs of one stave at one level: the clef box, the key record (the
// box searched after, then the accidentals) and the time signature, whose
// right edge is 0 when there is none. The key searches fill 8 entries, the
// last being the edge after a seventh accidental, so the time signature's
// box is the key record's eighth entry rather than a field after a shorter
// array: a search writes it within the array.
struct TSignRecord {
  TShortRect clef;
  TShortRect key[8];
  TShortRect& Time() { return key[7]; }
  const TShortRect& Time() const { return key[7]; }
};
static_assert(sizeof(TSignRecord) == 72);

// One level for every stave slot: clef codes, key results, time results and
// sign records.
struct TSignLevel {
  int16_t clefs[nv::recognition::kSignSlots];
  int16_t keys[nv::recognition::kSignSlots];
  int16_t times[nv::recognition::kSignSlots];
  TSignRecord records[nv::recognition::kSignSlots];
};
static_assert(sizeof(TSignLevel) == 7800);

struct TSymbolPassBuffers {
  std::vector<TSignLevel> levels;
  std::array<std::vector<uint8_t>, nv::recognition::kChordBufferCount> chord;

  // Bytes of each chord buffer for a page of this size.
  static size_t ChordBufferBytes(int index, int width, int height);
  // The sign levels for `largestBarlineCount` (the count of a barline row,
  // header included); false when the memory is not there.
  bool AllocateSigns(int largestBarlineCount);
  bool AllocateChords(int width, int height);
  void Free();
  size_t SignBytes() const { return levels.size() * sizeof(TSignLevel); }
  // Null for a level beyond the buffer: the buffer is sized from the first
  // staves of the systems, while every stave walks its own barlines.
  TSignLevel* Level(int k) {
    return k >= 0 && static_cast<size_t>(k) < levels.size() ? &levels[static_cast<size_t>(k)]
                                                            : nullptr;
  }
  // Header word 4 in the two words of lists 0 to 3 and 6, and in each slot
  // of the zone lists.
  void ResetWorkLists();
  void ResetZoneLists();
};

// A stretch of one stave: the band above it, the stave band and the band
// below it. The caller may fill `lead` with what stands at the start of the
// measures (the signs after the clef): a zone starts right of it.
struct TStaveZone {
  TShortRect lead;
  TShortRect above;
  TShortRect stave;
  TShortRect below;
};
