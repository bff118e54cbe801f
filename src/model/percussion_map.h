#pragma once
// The General MIDI drum key played for a note on a percussion staff, by the
// note's staff position: entry i serves the pitch word 0x87FF8 + i (own
// staff, eight steps below the bottom line up to sixteen steps above it).
#include <array>
#include <cstdint>

#include "model/score_types.h"

struct TPercussionMap {
  static constexpr size_t kSize = 25;
  static constexpr PitchWord kFirstPitch = kOwnStaff | (kBottomLineStep - 8);  // 0x87FF8
  static constexpr PitchWord kLastPitch = kFirstPitch + kSize - 1;             // 0x88010
  static constexpr std::array<uint8_t, kSize> kDefaultKeys = {36, 61, 60, 63, 35, 37, 38, 42, 46,
                                                              44, 45, 69, 49, 51, 53, 74, 54, 55,
                                                              56, 76, 57, 75, 59, 79, 81};

  std::array<uint8_t, kSize> keys = kDefaultKeys;

  void InitDefaults() { keys = kDefaultKeys; }
  // 0 for a pitch word outside the map.
  uint8_t GetKey(PitchWord pitch) const {
    return pitch < kFirstPitch || pitch > kLastPitch ? 0 : keys[pitch - kFirstPitch];
  }
  bool operator==(const TPercussionMap&) const = default;
};
