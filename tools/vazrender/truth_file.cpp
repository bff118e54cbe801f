/*
 * Turns the symbols drawn on a page into lines of text, one symbol a line, and reads them back.
 * Reading splits a line at whitespace, so values are written escaped and are decoded only after
 * the line is cut into words. It is all or nothing: the first malformed line ends it with that
 * line's number and no symbols. A symbol's values form a plain list searched by key, in the order
 * they were added.
 */
#include "truth_file.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <sstream>

namespace nv::recogkit {

namespace {

// The whole text must be the number: "12px", an empty text and a number too large for 32 bits all
// fail. "12px" still leaves 12 in `value`, so callers must look at the result first.
bool ParseInt(const std::string& text, int32_t& value) {
  const char* end = text.data() + text.size();
  const auto [at, code] = std::from_chars(text.data(), end, value);
  return code == std::errc() && at == end;
}

// Values are words of the line: a space, a percent sign or a line break in
// one (a text's words) is written as %XX.
std::string EncodeValue(const std::string& value) {
  std::string out;
  for (const char c : value) {
    // The percent sign is escaped too, or a literal "%20" in a text would come back as a space:
    // "50% a" becomes "50%25%20a".
    if (c == ' ' || c == '%' || c == '\n' || c == '\r' || c == '\t') {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned char>(c));
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

std::string DecodeValue(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    unsigned code = 0;
    // A percent sign without two characters after it, or not followed by a hex number, is kept as
    // it stands: "5%" stays "5%", while "a%20b" becomes "a b".
    if (value[i] == '%' && i + 2 < value.size() &&
        std::sscanf(value.c_str() + i + 1, "%2x", &code) == 1) {
      out += static_cast<char>(code);
      i += 2;
    } else {
      out += value[i];
    }
  }
  return out;
}

}  // namespace

const std::string* TTruthSymbol::Find(const std::string& key) const {
  for (const auto& [k, v] : values)
    if (k == key) return &v;
  return nullptr;
}

int32_t TTruthSymbol::Number(const std::string& key, int32_t fallback) const {
  const std::string* text = Find(key);
  int32_t value = 0;
  return text && ParseInt(*text, value) ? value : fallback;
}

// Replaces the first entry with the key in its old place, so setting a key again does not change
// the order written.
void TTruthSymbol::Set(const std::string& key, const std::string& value) {
  for (auto& [k, v] : values)
    if (k == key) {
      v = value;
      return;
    }
  values.emplace_back(key, value);
}

std::string FrameMarks(const CGuitarChunkData& chord) {
  // Bits 0..3 of a string's value are its fret, bits 4..5 what its mark
  // is (1 a dot in that fret, or an open string in fret 0).
  constexpr uint16_t kFretBits = 0x0f, kBarreStart = 0x80;
  constexpr int kKindShift = 4, kDot = 1;
  std::string marks;
  const int32_t count =
      std::min(chord.GetStringCount(), static_cast<int32_t>(CGuitarChunkData::kMaxStrings));
  for (int32_t i = 0; i < count; ++i) {
    const uint16_t value = chord.strings[i];
    const int32_t fret = value & kFretBits, kind = (value >> kKindShift) & 0x3;
    marks += (i ? "," : "") + std::to_string(kind == kDot ? fret : 0);
    // Bits 12..15 hold the barre's last string, which counts only with the start bit set and when
    // it lies beyond index i. At i = 0, 0x5091 has fret 1, kind 1, the start bit and end 5, giving
    // "1b5".
    const int32_t end = value >> 12;
    if ((value & kBarreStart) && end > i) marks += "b" + std::to_string(end);
  }
  return marks;
}

void WriteTruth(std::ostream& out, const std::vector<TTruthSymbol>& symbols) {
  out << "# class page staff left top right bottom values\n";
  for (const TTruthSymbol& s : symbols) {
    out << s.kind << ' ' << s.page << ' ' << s.staff << ' ' << s.box.left << ' ' << s.box.top << ' '
        << s.box.right << ' ' << s.box.bottom;
    for (const auto& [key, value] : s.values) out << ' ' << key << '=' << EncodeValue(value);
    out << '\n';
  }
}

std::optional<std::vector<TTruthSymbol>> ReadTruth(std::istream& in, std::string* error) {
  std::vector<TTruthSymbol> symbols;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    TTruthSymbol symbol;
    std::string fields[6];
    words >> symbol.kind;
    bool complete = true;
    // The fields are read as words first, so that "12px" is refused whole instead of being read as
    // 12 with "px" left over as a pair.
    for (std::string& field : fields) complete = complete && static_cast<bool>(words >> field);
    int32_t numbers[6] = {};
    for (int i = 0; complete && i < 6; ++i) complete = ParseInt(fields[i], numbers[i]);
    if (!complete || numbers[0] < 1 || numbers[1] < 0) {
      if (error)
        *error = "line " + std::to_string(number) +
                 ": expected CLASS PAGE STAFF LEFT TOP RIGHT BOTTOM, page from 1 and staff from 0";
      return std::nullopt;
    }
    symbol.page = numbers[0];
    symbol.staff = numbers[1];
    symbol.box = {numbers[2], numbers[3], numbers[4], numbers[5]};
    for (std::string pair; words >> pair;) {
      // Only the first '=' splits the pair, so a value may hold more of them; an empty key is
      // refused, an empty value is not.
      const size_t equals = pair.find('=');
      if (equals == std::string::npos || equals == 0) {
        if (error)
          *error = "line " + std::to_string(number) + ": \"" + pair + "\" is not KEY=VALUE";
        return std::nullopt;
      }
      symbol.values.emplace_back(pair.substr(0, equals), DecodeValue(pair.substr(equals + 1)));
    }
    symbols.push_back(std::move(symbol));
  }
  return symbols;
}

}  // namespace nv::recogkit
