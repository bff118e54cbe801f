#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace {

struct CodepageCase {
  std::string cp1252;
  std::string utf8;
};

TEST(Codepage, ConvertsBothWays) {
  const CodepageCase cases[] = {
      {"", ""},
      {"Allegro", "Allegro"},
      {"Fl\xfbte", "Fl\xc3\xbbte"},                        // Latin-1 range
      {"\x80 \x8a\x9f", "\xe2\x82\xac \xc5\xa0\xc5\xb8"},  // euro, S caron, Y diaeresis
      {"\x93"
       "dolce"
       "\x94",
       "\xe2\x80\x9c"
       "dolce"
       "\xe2\x80\x9d"},                  // curly quotes
      {"\x81\x8d", "\xc2\x81\xc2\x8d"},  // undefined bytes survive
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nv::Cp1252ToUtf8(c.cp1252), c.utf8);
    EXPECT_EQ(nv::Utf8ToCp1252(c.utf8), c.cp1252);
  }
}

// Shortening a text a character at a time never leaves half of one.
TEST(Codepage, TheLastCharacterGoesWhole) {
  const struct {
    std::string text, shorter;
  } cases[] = {{"Viola", "Viol"},         {"Flöte", "Flöt"}, {"Cello ü", "Cello "},
               {"Gitarre 𝄞", "Gitarre "}, {"ß", ""},         {"", ""},
               {"\x80\x80", ""}};
  for (const auto& c : cases) EXPECT_EQ(nv::WithoutLastUtf8Char(c.text), c.shorter) << c.text;
}

TEST(Codepage, EveryByteRoundTrips) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(nv::Utf8ToCp1252(nv::Cp1252ToUtf8(all)), all);
}

TEST(Codepage, UnmappableAndMalformedUtf8BecomeQuestionMarks) {
  EXPECT_EQ(nv::Utf8ToCp1252("\xe2\x99\xaf"), "?");      // sharp sign, not in the code page
  EXPECT_EQ(nv::Utf8ToCp1252("\xf0\x9d\x84\x9e"), "?");  // G clef, four bytes
  EXPECT_EQ(nv::Utf8ToCp1252("a\xc3"), "a?");            // truncated sequence
  EXPECT_EQ(nv::Utf8ToCp1252("\xff"
                             "b"),
            "?b");                               // invalid lead byte
  EXPECT_EQ(nv::Utf8ToCp1252("\xc3(x"), "?(x");  // bad continuation
}

}  // namespace
