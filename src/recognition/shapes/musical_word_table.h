#pragma once
// The words printed in music that stand for musical objects rather than
// text: dynamics, crescendo and accelerando words, tempo words, jumps and
// trills. The text stage turns a word found here into that object.
#include <cstdint>
#include <string_view>

namespace nv::recognition {

struct TMusicalWord {
  std::string_view word;
  // The tag of the score object the word becomes ('dyns', 'cre-', ...).
  uint32_t category;
  // The object's kind within its category, handed to the builder as is.
  int32_t code;
  // True: the word must match letter for letter; false: letter case aside.
  bool exact;
};

// Looks the word up, white space at its ends aside, in table order; the
// first row that matches fills the non-null outputs. False (outputs left
// alone) when no row matches.
bool LookupMusicalWord(std::string_view text, uint32_t* category, int32_t* code);

}  // namespace nv::recognition
