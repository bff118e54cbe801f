/*
 * Turns the compiled-in table text into a map from id to text on first use, answers lookups from
 * that map, and fills placeholders in texts. ParseStringTable cuts the text into lines and passes
 * the text part of each accepted line through UnescapeResourceText, so LoadResString hands out
 * texts with their escapes already resolved. The two formatting functions work on whatever text
 * they are given and do not touch the table.
 */
#include "platform/string_table.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <unordered_map>

extern const char kStringTableText[];

namespace nv {
namespace {

const std::unordered_map<uint32_t, std::string>& Table() {
  // Built once, at the first lookup, and kept until the program ends, which is why LoadResString
  // can return a reference into it.
  static const auto table = [] {
    std::unordered_map<uint32_t, std::string> map;
    // Assignment lets the last line win when an id occurs twice.
    for (auto& e : ParseStringTable(kStringTableText, nullptr)) map[e.id] = std::move(e.text);
    return map;
  }();
  return table;
}

}  // namespace

std::string UnescapeResourceText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept.
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    switch (s[++i]) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default:
        out += '\\';
        out += s[i];
        break;
    }
  }
  return out;
}

std::vector<StringTableEntry> ParseStringTable(std::string_view fileText,
                                               std::vector<std::string>* errors) {
  std::vector<StringTableEntry> entries;
  size_t lineNo = 0;
  while (!fileText.empty()) {
    ++lineNo;
    size_t eol = fileText.find('\n');
    std::string_view line = fileText.substr(0, eol);
    fileText.remove_prefix(eol == std::string_view::npos ? fileText.size() : eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    size_t tab = line.find('\t');
    uint32_t id = 0;
    auto [end, ec] = std::from_chars(
        line.data(), line.data() + (tab == std::string_view::npos ? line.size() : tab), id);
    // The number must fill the whole field before the tab: "12x" is rejected, and so is an id too
    // large for 32 bits.
    if (tab == std::string_view::npos || ec != std::errc() || end != line.data() + tab) {
      if (errors)
        errors->push_back("line " + std::to_string(lineNo) + ": expected <id><TAB><text>");
      continue;
    }
    std::string_view rest = line.substr(tab + 1);
    // An optional symbolic name between id and text: the code refers to the
    // string by it (generated "platform/string_ids.h").
    std::string name;
    if (rest.starts_with("IDS_")) {
      const size_t nameEnd = rest.find('\t');
      // Without a second tab, "IDS_..." is the text itself and the name stays empty.
      if (nameEnd != std::string_view::npos) {
        name = std::string(rest.substr(0, nameEnd));
        rest.remove_prefix(nameEnd + 1);
      }
    }
    entries.push_back({id, std::move(name), UnescapeResourceText(rest)});
  }
  return entries;
}

const std::string& LoadResString(uint32_t id) {
  static const std::string empty;
  const auto& table = Table();
  auto it = table.find(id);
  return it == table.end() ? empty : it->second;
}

bool HasResString(uint32_t id) {
  return Table().count(id) != 0;
}

std::string FormatPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // Measuring uses up the first argument list, so the second pass needs its own copy.
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out;
  if (size > 0) {
    // One more for the terminating null that vsnprintf writes; the second resize cuts it off
    // again.
    out.resize(static_cast<size_t>(size) + 1);
    std::vsnprintf(out.data(), out.size(), format, again);
    out.resize(static_cast<size_t>(size));
  }
  va_end(again);
  return out;
}

// A single pass, so a "%2" inside an inserted argument is not replaced. Only one digit counts:
// "%10" is argument 1 followed by "0".
std::string FormatPercentArgs(std::string_view text, const std::vector<std::string>& args) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      size_t k = static_cast<size_t>(text[i + 1] - '1');
      if (k < args.size()) out += args[k];
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace nv
