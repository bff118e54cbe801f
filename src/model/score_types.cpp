/*
 * Converts chunk tags to and from text, first letter in the top byte: "part" gives 0x70617274;
 * letters after the fourth are ignored.
 */
#include "model/score_types.h"

std::string TagToString(ChunkTag tag) {
  std::string s(4, '?');
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<char>((tag >> (24 - 8 * i)) & 0xFF);
    if (c >= 0x20 && c < 0x7F) s[i] = c;
  }
  return s;
}

ChunkTag TagFromString(std::string_view letters) {
  ChunkTag tag = 0;
  for (size_t i = 0; i < 4; ++i)
    tag = (tag << 8) | static_cast<unsigned char>(i < letters.size() ? letters[i] : ' ');
  return tag;
}
