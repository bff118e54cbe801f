/*
 * Turns a MIDI key into a written note through a constant table, and picks the beam group length
 * from the time signature. SpellMidiKey takes a cell by pitch class and signature, splits it into
 * letter and sign, and finds the octave from the difference between what is written and what
 * sounds. The helpers that read a cell are constexpr, so the compiler checks the table with them.
 */
#include "notation/midi_spelling.h"

#include <algorithm>
#include <string_view>

namespace {

// By pitch class (rows) and key signature (columns -7 flats .. +7 sharps):
// the letter, then "bb", "b", "#" or "x".
constexpr std::string_view kSpelling[12][15] = {
    {"Dbb", "C", "C", "C", "C", "C", "C", "C", "C", "C", "B#", "C", "B#", "B#", "B#"},
    {"Db", "Db", "Db", "Db", "Db", "Db", "C#", "Db", "C#", "C#", "C#", "C#", "C#", "C#", "C#"},
    {"Ebb", "D", "Ebb", "D", "D", "D", "D", "D", "D", "D", "D", "D", "D", "Cx", "D"},
    {"Eb", "Eb", "Eb", "Eb", "Eb", "Eb", "Eb", "Eb", "D#", "Eb", "D#", "D#", "D#", "D#", "D#"},
    {"Fb", "Fb", "Fb", "E", "Fb", "E", "E", "E", "E", "E", "E", "E", "E", "E", "E"},
    {"F", "F", "F", "F", "F", "F", "F", "F", "F", "F", "E#", "F", "E#", "E#", "E#"},
    {"Gb", "Gb", "Gb", "Gb", "Gb", "F#", "Gb", "F#", "F#", "F#", "F#", "F#", "F#", "F#", "F#"},
    {"G", "Abb", "G", "G", "G", "G", "G", "G", "G", "G", "G", "G", "Fx", "G", "Fx"},
    {"Ab", "Ab", "Ab", "Ab", "Ab", "Ab", "Ab", "G#", "Ab", "G#", "G#", "G#", "G#", "G#", "G#"},
    {"Bbb", "Bbb", "A", "Bbb", "A", "A", "A", "A", "A", "A", "A", "A", "A", "A", "Gx"},
    {"Bb", "Bb", "Bb", "Bb", "Bb", "Bb", "Bb", "Bb", "Bb", "A#", "Bb", "A#", "A#", "A#", "A#"},
    {"Cb", "Cb", "Cb", "Cb", "B", "Cb", "B", "B", "B", "B", "B", "B", "B", "B", "B"},
};

constexpr std::string_view kStepLetters = "CDEFGAB";
// Semitones of the letters above C.
constexpr int32_t kLetterSemitones[7] = {0, 2, 4, 5, 7, 9, 11};

constexpr uint8_t AccidentalCode(std::string_view sign) {
  if (sign == "bb") return 0x30;
  if (sign == "b") return 0x20;
  if (sign == "#") return 0x80;
  if (sign == "x") return 0xC0;
  return 0;
}

constexpr int32_t AccidentalSemitones(std::string_view sign) {
  if (sign == "bb") return -2;
  if (sign == "b") return -1;
  if (sign == "#") return 1;
  if (sign == "x") return 2;
  return 0;
}

// Every cell spells its own pitch class.
constexpr bool TableSpellsItsRows() {
  for (int pc = 0; pc < 12; ++pc)
    for (const std::string_view cell : kSpelling[pc]) {
      const size_t letter = kStepLetters.find(cell[0]);
      if (letter == std::string_view::npos) return false;
      const int32_t sounding = kLetterSemitones[letter] + AccidentalSemitones(cell.substr(1));
      // C-flat sounds at 0 - 1 = -1, so 12 is added before the remainder to give 11, the row of B.
      // Without it the remainder would be -1 and a correct cell would be refused.
      if ((sounding + 12) % 12 != pc) return false;
    }
  return true;
}
// SpellMidiKey leans on this check: it does not test its letter search for a miss, and its octave
// division is exact because the difference can be just -12, 0 or 12.
static_assert(TableSpellsItsRows());

}  // namespace

TSpelledKey SpellMidiKey(int32_t key, uint8_t kind, int32_t count) {
  key = std::clamp(key, 0, 127);
  count = std::clamp(count, 0, 7);
  // With the 7 added below, 3 flats read index 4 and 3 sharps index 10; without a kind the count
  // is ignored and index 7 is read.
  const int32_t column = kind == 0x20 ? -count : kind == 0x80 ? count : 0;
  const int32_t pitchClass = key % 12;
  const std::string_view cell = kSpelling[pitchClass][column + 7];
  const std::string_view sign = cell.substr(1);
  TSpelledKey spelled;
  spelled.step = static_cast<int32_t>(kStepLetters.find(cell[0]));
  spelled.accidental = AccidentalCode(sign);
  // The written letter sounds letter + sign; where that leaves the key's
  // octave (B-sharp, C-flat) the letter belongs to the neighbouring one.
  const int32_t written = kLetterSemitones[spelled.step] + AccidentalSemitones(sign);
  // Key 60 under 7 sharps is B#: written is 12, so the octave is 5 + (0 - 12) / 12 = 4. Key 71
  // under 7 flats is Cb: written is -1, so it is 5 + 12 / 12 = 6.
  spelled.octave = key / 12 + (pitchClass - written) / 12;
  return spelled;
}

int32_t GetBeamGroupBeats(int32_t numerator, int32_t denominator) {
  switch (denominator) {
    case 2: return 1;
    case 4:
      if (numerator >= 2 && numerator <= 4) return 1;
      // What is left besides 6/4, such as 5/4, groups by two beats.
      return numerator == 6 ? 3 : 2;
    case 8:
      if (numerator == 4 || numerator == 8) return 2;
      return 3;
    default: return 2;
  }
}
