#include "recognition/shapes/chord_name_parser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "notation/guitar_chord_chunk.h"

namespace nv::recognition {
namespace {

struct TChordAlteration {
  std::string_view compared;
  std::string_view stored;
};

// Tried in order, the first match wins: a bracketed form before its forms
// with one bracket missing, and "#" and "b" before "(#)" and "(b)".
constexpr std::array<TChordAlteration, 53> kChordAlterations = {{
    {"(6)", "(6)"},         {"(6", "(6)"},
    {"6)", "(6)"},          {"(7)", "(7)"},
    {"(7", "(7)"},          {"7)", "(7)"},
    {"(9)", "(9)"},         {"(9", "(9)"},
    {"9)", "(9)"},          {"(11)", "(11)"},
    {"(11", "(11)"},        {"11)", "(11)"},
    {"(13)", "(13)"},       {"(13", "(13)"},
    {"13)", "(13)"},        {"(b5)", "(b5)"},
    {"(b5", "(b5)"},        {"b5)", "(b5)"},
    {"(#5)", "(#5)"},       {"(#5", "(#5)"},
    {"#5)", "(#5)"},        {"(b7)", "(b7)"},
    {"(b7", "(b7)"},        {"b7)", "(b7)"},
    {"(#7)", "(#7)"},       {"(#7", "(#7)"},
    {"#7)", "(#7)"},        {"(b9)", "(b9)"},
    {"(b9", "(b9)"},        {"b9)", "(b9)"},
    {"(#9)", "(#9)"},       {"(#9", "(#9)"},
    {"#9)", "(#9)"},        {"(add9)", "(add9)"},
    {"(add9", "(add9)"},    {"add9)", "(add9)"},
    {"(add13)", "(add13)"}, {"(add13", "(add13)"},
    {"add13)", "(add13)"},  {"-5", "-5"},
    {"+5", "+5"},           {"#7", "#7"},
    {"-9", "-9"},           {"+9", "+9"},
    {"+11", "+11"},         {"#", "#"},
    {"(#)", "#"},           {"b", "b"},
    {"(b)", "b"},           {"sus", "sus"},
    {"(maj7)", "(maj7)"},   {"(maj7", "(maj7)"},
    {"maj7)", "(maj7)"},
}};

struct TChordQuality {
  std::string_view compared;
  std::string_view stored;
  // Spelled with an i, which the normalisation turns into the digit 1:
  // compared with the text as written.
  bool asWritten;
};

constexpr std::array<TChordQuality, 6> kChordQualities = {{
    {"min", "m", true},
    {"maj", "M", false},
    {"aug", "aug", false},
    {"dim", "dim", true},
    {"m", "m", false},
    {"M", "M", false},
}};

constexpr std::array<std::string_view, 5> kChordExtensions = {"6", "7", "9", "11", "13"};

// 1 C .. 7 B for A-G in either case, 0 for anything else.
uint8_t ChordLetterCode(char c) {
  constexpr std::string_view kLetters = "CDEFGAB";
  const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  const size_t at = kLetters.find(upper);
  return at == std::string_view::npos ? 0 : static_cast<uint8_t>(at + 1);
}

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool At(std::string_view text, size_t p, std::string_view what) {
  return p <= text.size() && text.substr(p, what.size()) == what;
}

template <size_t N>
void Store(char (&field)[N], std::string_view value) {
  const size_t n = std::min(value.size(), N - 1);
  std::memcpy(field, value.data(), n);
  field[n] = '\0';
}

}  // namespace

bool ParseChordName(std::string_view text, CGuitarChunkData& chord) {
  // `written` is the text without spaces; `norm` the same characters with
  // l, I and i read as 1 and $ as b, so positions agree between the two.
  std::string written;
  for (char c : text)
    if (c != ' ') written += c;
  std::string norm = written;
  for (char& c : norm) {
    if (c == 'l' || c == 'I' || c == 'i')
      c = '1';
    else if (c == '$')
      c = 'b';
  }
  if (norm.empty()) return false;
  chord.root = ChordLetterCode(norm[0]);
  if (chord.root == 0) return false;

  size_t p = 1;
  if (At(norm, p, "#")) {
    chord.root |= CGuitarChunkData::kSharp;
    ++p;
  } else if (At(norm, p, "b")) {
    chord.root |= CGuitarChunkData::kFlat;
    ++p;
  }

  for (const TChordQuality& q : kChordQualities) {
    if (At(q.asWritten ? written : norm, p, q.compared)) {
      Store(chord.quality, q.stored);
      p += q.compared.size();
      break;
    }
  }
  // "11" and "13" cannot be met by a one-digit entry, so the order of the
  // extension table does not hide any of them.
  for (std::string_view e : kChordExtensions) {
    if (At(norm, p, e)) {
      Store(chord.suffix1, e);
      p += e.size();
      break;
    }
  }
  for (const TChordAlteration& a : kChordAlterations) {
    if (At(norm, p, a.compared)) {
      Store(chord.suffix2, a.stored);
      p += a.compared.size();
      break;
    }
  }

  // One character after the chord is passed over (the bass letter after a
  // slash, or a stray mark); a letter there that is no bass means the word
  // is a word ("Go", "Be", "C7x"), not a chord.
  if (At(norm, p, "/")) {
    ++p;
    if (p < norm.size()) {
      chord.bass = ChordLetterCode(norm[p]);
      if (chord.bass == 0 && IsAsciiLetter(norm[p])) return false;
    }
  } else if (p < norm.size() && IsAsciiLetter(norm[p])) {
    return false;
  }
  ++p;
  if (At(norm, p, "#")) {
    chord.bass |= CGuitarChunkData::kSharp;
    ++p;
  } else if (At(norm, p, "b")) {
    chord.bass |= CGuitarChunkData::kFlat;
    ++p;
  }
  return p >= norm.size();
}

}  // namespace nv::recognition
