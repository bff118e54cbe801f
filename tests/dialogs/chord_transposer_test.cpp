#include "dialogs/chord_transposer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "notation/guitar_chord_chunk.h"

namespace {

constexpr uint8_t C = 1, D = 2, E = 3, F = 4, G = 5, A = 6, B = 7;
constexpr uint8_t kSharp = CGuitarChunkData::kSharp, kFlat = CGuitarChunkData::kFlat;

TEST(ChordTransposer, RootsMoveAndTakeTheKeysSpelling) {
  struct Case {
    uint8_t code;
    int32_t semitones, spellingKey;
    uint8_t moved;
  };
  const Case cases[] = {
      {B | kFlat, 2, 1, C},    // B flat up a whole step: C
      {B | kFlat, -1, -1, A},  // down a half step: A
      {C, 1, 0, C | kSharp},   // sharps from key 0 up
      {C, 1, -2, D | kFlat},   // flats below
      {B, 1, 3, C},            // round the octave up
      {C, -1, 0, B},           // and down
      {F | kSharp, 12, -1, G | kFlat},
      {E | kSharp, 0, 0, F},  // respelled even without a move
      {G, -19, 0, C},
      {0, 5, 0, 0},            // no bass
      {kSharp, 5, 0, kSharp},  // no letter: left as it is
      {0x3f, 5, 0, 0x3f},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TChordTransposer(c.semitones, false).TransposeRoot(c.code, c.spellingKey), c.moved)
        << int(c.code) << " " << c.semitones << " " << c.spellingKey;
}

TEST(ChordTransposer, OnlyRootAndBassChange) {
  CGuitarChunkData chord;
  chord.root = B | kFlat;
  chord.bass = D;
  std::strcpy(chord.suffix1, "7");
  chord.stringsAndFrets = CGuitarChunkData::kDefaultStringsAndFrets;
  chord.strings[2] = 0x1234;
  const CGuitarChunkData moved = TChordTransposer(2, false).TransposeData(chord, 1);
  CGuitarChunkData expected = chord;
  expected.root = C;
  expected.bass = E;
  EXPECT_EQ(moved, expected);
}

}  // namespace
