#pragma once
// Rules the character reader applies to whole words.
#include <string>

namespace nv::recognition {

// Readies a finished word for the word list: in a word of more than one
// character with a digit in it, every o and O is read as 0. False when
// the word has no letter, digit or reading mark at all (blanks, stray
// dots) and is to be dropped.
bool TidyOcrWord(std::string& text);

}  // namespace nv::recognition
