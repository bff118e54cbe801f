#pragma once
// The two tables that notate MIDI: how a key is spelled under a key
// signature, and how many beats an automatic beam group spans in a time
// signature.
#include <cstdint>

struct TSpelledKey {
  int32_t octave = 0;      // middle C's octave is 5
  int32_t step = 0;        // diatonic index, C = 0 .. B = 6
  uint8_t accidental = 0;  // 0x30 double flat, 0x20 flat, 0 none, 0x80 sharp, 0xC0 double sharp
  bool operator==(const TSpelledKey&) const = default;
};

// The spelling of a key for a key signature of the kind (0x20 flats, 0x80
// sharps, anything else none) with the count of signs (0..7). The octave is
// the one in which the written note sounds the key: B-sharp belongs to the
// octave below the key's C, C-flat to the one above its B.
TSpelledKey SpellMidiKey(int32_t key, uint8_t kind, int32_t count);

// Beats per automatic beam group.
int32_t GetBeamGroupBeats(int32_t numerator, int32_t denominator);
