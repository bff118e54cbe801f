/*
 * Turns o and O into zeros, in place, in a longer word that holds a digit ("1O5" becomes "105"),
 * then reports whether the word is worth keeping.
 */
#include "recognition/shapes/ocr_words.h"

#include <algorithm>
#include <string_view>

namespace nv::recognition {
namespace {

// Dot, comma and apostrophe are absent, so they cannot keep a word alone.
constexpr std::string_view kOcrWordMarks =
    "?!/=();:1234567890-_qwertyuiopasdfghjklzxcvbnmQWERTYUIOPASDFGHJKLZXCVBNM";

}  // namespace

bool TidyOcrWord(std::string& text) {
  const bool hasDigit =
      std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (text.size() > 1 && hasDigit)
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == 'o' || c == 'O'; }, '0');
  return text.find_first_of(kOcrWordMarks) != std::string::npos;
}

}  // namespace nv::recognition
