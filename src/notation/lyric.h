#pragma once
// One verse's syllable under a vertical event: its text, what follows it
// (' ' nothing, '-' a hyphen to the next syllable, '_' an extender line),
// its text style and whether the record holds a syllable at all. The width
// is measured for display and never stored.
#include <cstdint>
#include <string>

class CVazReader;
class CVazWriter;

struct TLyric {
  std::string text;
  char separator = ' ';
  int32_t width = 0;
  int32_t style = 0;
  bool empty = true;

  TLyric() = default;
  TLyric(std::string syllable, char separatorAfter, int32_t styleIndex)
      : text(std::move(syllable)),
        separator(separatorAfter),
        style(styleIndex),
        empty(text.empty()) {}
  void Clear() { *this = TLyric(); }
  bool operator==(const TLyric&) const = default;

  // Empty u8 (1: nothing follows), then style u8, separator u8 and the
  // counted text.
  void Write(CVazWriter& writer) const;
  void Read(CVazReader& reader);
};
