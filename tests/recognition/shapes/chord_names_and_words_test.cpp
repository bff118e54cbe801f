// Words above the staves read as chord symbols, and the words that stand
// for dynamics, tempo changes, jumps and trills.
#include <gtest/gtest.h>

#include <string>

#include "model/score_types.h"
#include "notation/guitar_chord_chunk.h"
#include "recognition/shapes/chord_name_parser.h"
#include "recognition/shapes/musical_word_table.h"

namespace nv::recognition {
namespace {

// Letters count up from C at 1, which leaves 0 free to mean that a chord has no bass note of its
// own.
constexpr uint8_t kC = 1, kE = 3, kG = 5, kB = 7;
// An accidental is ORed onto the letter code in the same byte: "bb" is expected as kB | kFlat, and
// the bass of "C/Eb" as kE | kFlat.
constexpr uint8_t kSharp = CGuitarChunkData::kSharp, kFlat = CGuitarChunkData::kFlat;

struct TChordCase {
  const char* text;
  bool accepted;
  uint8_t root, bass;
  const char* quality;
  // Compared with suffix1, and the alteration below with suffix2; for "C7(b9)" these are "7" and
  // "(b9)".
  const char* extension;
  const char* alteration;
};

// One parenthesis on either side is enough for the full "(b9)", while "C7b9" with none keeps only
// "b". A "$" flattens a plain root, but after "Eb" it lands in the alteration. A slash followed by
// nothing or by a digit leaves the bass at 0, whereas "C/x" is refused.
TEST(ChordNameParser, ReadsOrRefusesWords) {
  const TChordCase cases[] = {
      {"C", true, kC, 0, "", "", ""},
      {"bb", true, kB | kFlat, 0, "", "", ""},
      {"C1l", true, kC, 0, "", "11", ""},
      {"C7(b9)", true, kC, 0, "", "7", "(b9)"},
      {"C7(b9", true, kC, 0, "", "7", "(b9)"},
      {"C7b9)", true, kC, 0, "", "7", "(b9)"},
      {"C7b9", true, kC, 0, "", "7", "b"},
      {"C/E", true, kC, kE, "", "", ""},
      {"C/Eb", true, kC, kE | kFlat, "", "", ""},
      {"C/", true, kC, 0, "", "", ""},
      {"C/9", true, kC, 0, "", "", ""},
      {"C$", true, kC | kFlat, 0, "", "", ""},
      {"Eb$", true, kE | kFlat, 0, "", "", "b"},
      {"G#maj7", true, kG | kSharp, 0, "M", "7", ""},
      {"Cmin7", true, kC, 0, "m", "7", ""},
      {"Cdim", true, kC, 0, "dim", "", ""},
      {"Caug(#5)", true, kC, 0, "aug", "", "(#5)"},
      {"C m 7", true, kC, 0, "m", "7", ""},
      {"Csus", true, kC, 0, "", "", "sus"},
      {"C7x", false, 0, 0, "", "", ""},
      {"Go", false, 0, 0, "", "", ""},
      {"Do", false, 0, 0, "", "", ""},
      {"Be", false, 0, 0, "", "", ""},
      {"C/x", false, 0, 0, "", "", ""},
      {"C7(b9)(#5)", false, 0, 0, "", "", ""},
      {"H7", false, 0, 0, "", "", ""},
      {"", false, 0, 0, "", "", ""},
      {"   ", false, 0, 0, "", "", ""},
  };
  for (const TChordCase& c : cases) {
    SCOPED_TRACE(c.text);
    CGuitarChunkData chord;
    // Given a known value before parsing, so that the last check can tell whether the parser
    // overwrote it.
    chord.stringsAndFrets = CGuitarChunkData::kDefaultStringsAndFrets;
    const bool accepted = ParseChordName(c.text, chord);
    EXPECT_EQ(accepted, c.accepted);
    // A mismatch has already been reported without ending the loop; the fields are compared only
    // when both sides accept, since refused rows hold just placeholders.
    if (!accepted || !c.accepted) continue;
    EXPECT_EQ(chord.root, c.root);
    EXPECT_EQ(chord.bass, c.bass);
    EXPECT_STREQ(chord.quality, c.quality);
    EXPECT_STREQ(chord.suffix1, c.extension);
    EXPECT_STREQ(chord.suffix2, c.alteration);
    // The diagram fields are the caller's.
    EXPECT_EQ(chord.stringsAndFrets, CGuitarChunkData::kDefaultStringsAndFrets);
  }
}

TEST(ChordNameParser, LeavesTheCallersTextAlone) {
  // The trailing blank and the "min" that is read as "m" would both show a rewrite done in place.
  const std::string text = "Cmin7 ";
  CGuitarChunkData chord;
  EXPECT_TRUE(ParseChordName(text, chord));
  EXPECT_EQ(text, "Cmin7 ");
}

struct TWordCase {
  const char* text;
  bool found;
  const char* category;
  // Zero is a real code, as "tr" has it, so only the return value tells a hit from a miss.
  int32_t code;
};

// Case matters word by word: "PP" is found but "FF" is not. Blanks around a word are ignored,
// while those inside must match exactly, so "a  tempo" with two blanks fails.
TEST(MusicalWordTable, FindsWordsByTheirCaseRules) {
  const TWordCase cases[] = {
      {"p", true, "dyns", 5},
      {"P", true, "dyns", 5},
      {"PP", true, "dyns", 4},
      {"pppp", true, "dyns", 13},
      {"f", true, "dyns", 8},
      {"F", false, "", 0},
      {"FF", false, "", 0},
      {"mf", true, "dyns", 7},
      {"MF", false, "", 0},
      {"dim.", true, "cre-", 2},
      {"dim", false, "", 0},
      {"Cresc.", false, "", 0},
      {"ACCEL.", true, "acc-", 3},
      {"rit", true, "acc-", 9},
      {"allegretto", true, "temp", 6},
      {"a tempo", true, "temp", 9},
      {"atempo", true, "temp", 9},
      {"a  tempo", false, "", 0},
      {"  Andante\t", true, "temp", 4},
      {"Fine", true, "repe", 5},
      {"FINE", true, "repe", 5},
      {"dc", true, "repe", 11},
      {"d.c.", true, "repe", 11},
      {"D S Al Coda", true, "repe", 2},
      {"D  S Al Coda", false, "", 0},
      {"D S. Al C  da", true, "repe", 2},
      {"D S. Al C da", false, "", 0},
      {"To Coda -", true, "repe", 9},
      {"tr", true, "tri-", 0},
      {"Tr", true, "tri-", 0},
      {"TR", false, "", 0},
      {"", false, "", 0},
      {"   ", false, "", 0},
      {"Allegro\xc3\xa9", false, "", 0},
  };
  for (const TWordCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Neither starting value is expected by any row, so a miss that writes to its outputs is
    // caught below.
    uint32_t category = 0xdeadbeef;
    int32_t code = -77;
    EXPECT_EQ(LookupMusicalWord(c.text, &category, &code), c.found);
    if (c.found) {
      EXPECT_EQ(category, TagFromString(c.category));
      EXPECT_EQ(code, c.code);
    } else {
      EXPECT_EQ(category, 0xdeadbeefu);
      EXPECT_EQ(code, -77);
    }
  }
}

TEST(MusicalWordTable, TakesNullOutputs) {
  EXPECT_TRUE(LookupMusicalWord("pp", nullptr, nullptr));
  int32_t code = 0;
  // Each output is optional by itself: the code must still arrive when the category is not wanted.
  EXPECT_TRUE(LookupMusicalWord("mp", nullptr, &code));
  EXPECT_EQ(code, 6);
}

}  // namespace
}  // namespace nv::recognition
