/*
 * Sizes, clears and releases the page's sign levels and byte buffers. Both allocators turn running
 * out of memory into a false result. The resets follow allocation, because they write only within
 * a buffer's present size and do nothing on an empty one.
 */
#include <algorithm>
#include <cstring>
#include <new>

#include "recognition/control/symbol_pass.h"

using namespace nv::recognition;

namespace {

// Sizes of the chord buffers; 0 for the two profile buffers, which follow
// the page.
constexpr size_t kChordBytes[kChordBufferCount] = {
    kChordListBytes, kChordListBytes, kChordListBytes,      kChordListBytes,     0, 0,
    kChordListBytes, kChordListBytes, 100 * kZoneListBytes, 101 * kZoneListBytes};
// Buffers 8 and 9 are rows of 2048-byte slots, 100 and 101 of them.
constexpr int kStaveZoneLists = 8;
constexpr int kGapZoneLists = 9;

void WriteHeader(std::vector<uint8_t>& buffer, size_t at, int words) {
  for (int w = 0; w < words; ++w)
    if (at + 2 * w + 2 <= buffer.size())
      std::memcpy(buffer.data() + at + 2 * w, &kEmptyListHeader, 2);
}

}  // namespace

size_t TSymbolPassBuffers::ChordBufferBytes(int index, int width, int height) {
  if (index < 0 || index >= kChordBufferCount) return 0;
  // Eight bytes per pixel of the longer side, so 2000 x 3000 gives 24000; negative sizes give 0.
  if (index == 4 || index == 5) return 8 * static_cast<size_t>(std::max({width, height, 0}));
  return kChordBytes[index];
}

bool TSymbolPassBuffers::AllocateSigns(int largestBarlineCount) {
  try {
    // Three levels beyond the count: 5 gives levels 0 to 7, all zeroed.
    levels.assign(static_cast<size_t>(std::max(largestBarlineCount, 0) + 3), TSignLevel{});
    return true;
  } catch (const std::bad_alloc&) {
    levels.clear();
    return false;
  }
}

bool TSymbolPassBuffers::AllocateChords(int width, int height) {
  try {
    for (int i = 0; i < kChordBufferCount; ++i)
      chord[static_cast<size_t>(i)].assign(ChordBufferBytes(i, width, height), 0);
    return true;
  } catch (const std::bad_alloc&) {
    // Buffers sized before the failure stay allocated until Free.
    return false;
  }
}

void TSymbolPassBuffers::Free() {
  // Swapping with an empty vector releases the capacity, which clear() would keep.
  std::vector<TSignLevel>().swap(levels);
  for (auto& buffer : chord) std::vector<uint8_t>().swap(buffer);
}

void TSymbolPassBuffers::ResetWorkLists() {
  for (int i : {0, 1, 2, 3, 6}) {
    auto& buffer = chord[static_cast<size_t>(i)];
    std::fill(buffer.begin(), buffer.end(), 0);
    WriteHeader(buffer, 0, 2);
  }
}

void TSymbolPassBuffers::ResetZoneLists() {
  for (int i : {kStaveZoneLists, kGapZoneLists}) {
    auto& buffer = chord[static_cast<size_t>(i)];
    // Only the first word of each slot changes; old entries stay behind it.
    for (size_t at = 0; at + kZoneListBytes <= buffer.size(); at += kZoneListBytes)
      WriteHeader(buffer, at, 1);
  }
}
