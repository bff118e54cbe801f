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
  // Joins the other syllable to this one: both empty, false; the other
  // empty, true and nothing changes; this empty, a copy of the other;
  // otherwise the texts run together and the other's separator is taken.
  bool Append(const TLyric& other);
  // "_" alone: an extender only; "-" alone: a hyphen only.
  bool IsExtenderOnly() const { return text == "_"; }
  bool IsHyphenOnly() const { return text == "-"; }
  bool operator==(const TLyric&) const = default;

  // Empty u8 (1: nothing follows), then style u8, separator u8 and the
  // counted text.
  void Write(CVazWriter& writer) const;
  void Read(CVazReader& reader);
};
