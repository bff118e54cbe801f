/*
 * Takes a chord name apart from left to right, cutting each recognized piece off the front so that
 * the next step starts at what remains. "F#m7b5/C" gives root 0x44, quality "m", extension "7",
 * rest "b5" and bass 1.
 */
#include "interchange/niff/niff_chord_text.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

// The index plus 1 is the note number, so the order must start at C.
constexpr std::string_view kLetters = "CDEFGAB";
// Tried in this order: the longer spellings first.
constexpr std::string_view kQualities[] = {"maj", "ma", "min", "mi", "m", "dim", "aug"};

bool StartsWithNoCase(const std::string& text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           // The cast keeps negative char values out of tolower, where they would be undefined.
           return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b));
         });
}

// A letter with its sign taken off the front of the text; 0 (and the text
// as it was) when it begins with no letter.
uint8_t TakeNote(std::string& text) {
  if (text.empty()) return 0;
  const size_t letter = kLetters.find(char(std::toupper(uint8_t(text[0]))));
  if (letter == std::string_view::npos) return 0;
  // "Bb" gives 7 with 0x80, that is 0x87.
  uint8_t note = uint8_t(letter + 1);
  size_t used = 1;
  if (text.size() > 1 && text[1] == '#')
    note |= 0x40, used = 2;
  else if (text.size() > 1 && text[1] == 'b')
    note |= 0x80, used = 2;
  text.erase(0, used);
  return note;
}

}  // namespace

TNiffChordText TNiffChordText::Parse(const std::string& text) {
  TNiffChordText chord;
  const size_t first = text.find_first_not_of(" \t\r\n");
  const size_t last = text.find_last_not_of(" \t\r\n");
  std::string name =
      first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  // Done before the parsing, so it reaches the rest as well: "C7@9" leaves "b9" there.
  std::replace(name.begin(), name.end(), '@', 'b');
  chord.root = TakeNote(name);
  for (std::string_view quality : kQualities)
    if (StartsWithNoCase(name, quality)) {
      // Keeps the case of the text, not of the table.
      chord.quality = name.substr(0, quality.size());
      name.erase(0, quality.size());
      break;
    }
  // Digits after "sus" go to the rest: "Csus4" gives "sus" and "4".
  if (StartsWithNoCase(name, "sus")) {
    chord.extension = name.substr(0, 3);
  } else {
    size_t digits = 0;
    while (digits < name.size() && std::isdigit(uint8_t(name[digits]))) ++digits;
    chord.extension = name.substr(0, digits);
  }
  name.erase(0, chord.extension.size());
  const size_t slash = name.find('/');
  // Without a slash, substr takes the whole remainder and the bass stays 0.
  chord.rest = name.substr(0, slash);
  name = slash == std::string::npos ? std::string() : name.substr(slash + 1);
  chord.bass = TakeNote(name);
  return chord;
}
