#pragma once
// A chord name of a NIFF chord symbol taken apart into the fields of the
// chord record: root and bass (1..7 for C..B, 0x40 sharp, 0x80 flat),
// quality, extension and what follows up to the bass.
#include <cstdint>
#include <string>

struct TNiffChordText {
  uint8_t root = 0;
  uint8_t bass = 0;
  std::string quality;
  std::string extension;
  std::string rest;

  // "@" stands for the flat sign.
  static TNiffChordText Parse(const std::string& text);
};
