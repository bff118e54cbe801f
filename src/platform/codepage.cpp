/*
 * Converts text between one-byte Windows-1252 and UTF-8, and trims UTF-8 at character boundaries.
 * Both directions go through a single code point and share one table for 0x80 to 0x9F. The
 * fixed-field functions build on the two conversions, while the trimming functions return views
 * into the caller's text, which must outlive them.
 */
#include "platform/codepage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace nv {
namespace {

// Unicode code points of the bytes 0x80..0x9F; the rest of the code page is
// identical to Latin-1.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Three bytes are enough, since the largest code point passed in is 0x2122 from the table. 0x20AC,
// for example, becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The undefined bytes stand in the table as themselves, so 0x81 comes back as 0x81. Code point
// 0x80 has no entry and gives '?'.
char ByteForCodePoint(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (size_t i = 0; i < kHighControls.size(); ++i)
    if (kHighControls[i] == cp) return static_cast<char>(0x80 + i);
  return '?';
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char b : bytes) {
    char32_t cp = b;
    if (b >= 0x80 && b < 0xA0) cp = kHighControls[b - 0x80];
    AppendUtf8(out, cp);
  }
  return out;
}

std::string Utf8ToCp1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
      cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      cp = lead & 0x07;
    } else {
      out += '?';
      ++i;
      continue;
    }
    // The last continuation byte must lie inside the text, so a sequence cut off at the end fails
    // before anything is read past it.
    bool ok = i + static_cast<size_t>(extra) < text.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const auto cont = static_cast<unsigned char>(text[i + k]);
      if ((cont & 0xC0) != 0x80)
        ok = false;
      else
        cp = (cp << 6) | (cont & 0x3F);
    }
    // Skipping just the lead byte lets decoding resume at the next one: E2 followed by 'A' gives
    // "?A", and no valid character is swallowed.
    if (!ok) {
      out += '?';
      ++i;
      continue;
    }
    out += ByteForCodePoint(cp);
    i += 1 + extra;
  }
  return out;
}

std::string FixedFieldText(const char* field, size_t size) {
  // strnlen stops at size, so a completely filled field needs no terminating NUL.
  return Cp1252ToUtf8(std::string_view(field, strnlen(field, size)));
}

std::string KeptInFixedField(std::string_view utf8, size_t size) {
  // In Windows-1252 each character is one byte, so cutting at size cannot split a character.
  // Characters without a byte come back as '?'.
  const std::string bytes = Utf8ToCp1252(utf8);
  return FixedFieldText(bytes.data(), std::min(bytes.size(), size));
}

std::string_view FirstUtf8Chars(std::string_view utf8, size_t chars) {
  size_t count = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
    // Cuts at the start of the first character too many, which keeps the continuation bytes of the
    // one before it. For "aéb" and 2 characters the cut is at byte 3.
    if (count++ == chars) return utf8.substr(0, i);
  }
  return utf8;
}

std::string_view WithoutLastUtf8Char(std::string_view utf8) {
  // Steps back over the continuation bytes, then drops the lead byte as well; empty text stays
  // empty.
  size_t end = utf8.size();
  while (end > 0 && (static_cast<unsigned char>(utf8[end - 1]) & 0xC0) == 0x80) --end;
  return utf8.substr(0, end > 0 ? end - 1 : 0);
}

}  // namespace nv
