#include "recognition/shapes/musical_word_table.h"

#include <array>

#include "model/score_types.h"

namespace nv::recognition {
namespace {

constexpr uint32_t kWordDynamic = MakeTag("dyns");
constexpr uint32_t kWordCrescendo = MakeTag("cre-");
constexpr uint32_t kWordAccelerando = MakeTag("acc-");
constexpr uint32_t kWordTempo = MakeTag("temp");
constexpr uint32_t kWordJump = MakeTag("repe");
constexpr uint32_t kWordTrill = MakeTag("tri-");

// The order decides which row a word meets first. Lower-case f is exact so
// that a capital F (a letter of a title, a name) does not become forte.
constexpr std::array<TMusicalWord, 54> kMusicalWords = {{
    {"p", kWordDynamic, 5, false},
    {"pp", kWordDynamic, 4, false},
    {"ppp", kWordDynamic, 3, false},
    {"pppp", kWordDynamic, 13, false},
    {"f", kWordDynamic, 8, true},
    {"ff", kWordDynamic, 9, true},
    {"fff", kWordDynamic, 10, true},
    {"ffff", kWordDynamic, 14, true},
    {"fp", kWordDynamic, 15, true},
    {"mf", kWordDynamic, 7, true},
    {"mp", kWordDynamic, 6, true},
    {"cresc", kWordCrescendo, 1, true},
    {"cresc.", kWordCrescendo, 1, true},
    {"crescendo", kWordCrescendo, 1, true},
    {"decrescendo", kWordCrescendo, 2, true},
    {"decr", kWordCrescendo, 2, true},
    {"decr.", kWordCrescendo, 2, true},
    {"dim.", kWordCrescendo, 2, true},
    {"decresc.", kWordCrescendo, 2, true},
    {"decresc", kWordCrescendo, 2, true},
    {"accel", kWordAccelerando, 3, false},
    {"accel.", kWordAccelerando, 3, false},
    {"accelerando", kWordAccelerando, 3, false},
    {"descel", kWordAccelerando, 4, false},
    {"descel.", kWordAccelerando, 4, false},
    {"descelerando", kWordAccelerando, 4, false},
    {"rit", kWordAccelerando, 9, false},
    {"rit.", kWordAccelerando, 9, false},
    {"Lento", kWordTempo, 1, false},
    {"Largo", kWordTempo, 2, false},
    {"Adagio", kWordTempo, 3, false},
    {"Andante", kWordTempo, 4, false},
    {"Allegro", kWordTempo, 5, false},
    {"Allegretto", kWordTempo, 6, false},
    {"Presto", kWordTempo, 7, false},
    {"Prestissimo", kWordTempo, 8, false},
    {"atempo", kWordTempo, 9, false},
    {"a tempo", kWordTempo, 9, false},
    {"fine", kWordJump, 5, false},
    {"DC", kWordJump, 11, false},
    {"D.C.", kWordJump, 11, false},
    {"D. C.", kWordJump, 11, false},
    {"DS", kWordJump, 12, false},
    {"D.S.", kWordJump, 12, false},
    {"D. S.", kWordJump, 12, false},
    {"To Coda", kWordJump, 9, false},
    {"To Coda -", kWordJump, 9, false},
    {"ToCoda", kWordJump, 9, false},
    {"D.S. Al Coda", kWordJump, 2, false},
    {"D S Al Coda", kWordJump, 2, false},
    {"S al Coda", kWordJump, 2, false},
    // Kept as it stands, two spaces where the o of Coda is often lost.
    {"D S. Al C  da", kWordJump, 2, false},
    {"tr", kWordTrill, 0, true},
    {"Tr", kWordTrill, 0, true},
}};

bool IsWordSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

char FoldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Every row is plain ASCII, so folding ASCII letters is all the case
// blindness a match can need: a byte of a multibyte character never equals
// a row's byte.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

}  // namespace

bool LookupMusicalWord(std::string_view text, uint32_t* category, int32_t* code) {
  while (!text.empty() && IsWordSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsWordSpace(text.back())) text.remove_suffix(1);
  if (text.empty()) return false;
  for (const TMusicalWord& row : kMusicalWords) {
    if (row.exact ? text == row.word : EqualIgnoringCase(text, row.word)) {
      if (category != nullptr) *category = row.category;
      if (code != nullptr) *code = row.code;
      return true;
    }
  }
  return false;
}

}  // namespace nv::recognition
