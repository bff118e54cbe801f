#pragma once
// Chord records for the chord library and dialog tests: a label and a six
// string, four fret diagram whose string values start from the first.
#include <cstring>
#include <initializer_list>

#include "notation/guitar_chord_chunk.h"

namespace nv::test {

inline CGuitarChunkData GuitarChord(uint8_t root, const char* quality,
                                    std::initializer_list<uint16_t> strings, uint8_t baseFret = 1) {
  CGuitarChunkData chord;
  chord.root = root;
  std::strncpy(chord.quality, quality, sizeof chord.quality - 1);
  chord.stringsAndFrets = 0x65;
  chord.baseFret = baseFret;
  int string = 0;
  for (uint16_t value : strings) chord.strings[string++] = value;
  return chord;
}

}  // namespace nv::test
