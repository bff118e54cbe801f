#pragma once
// The program's string table: texts keyed by resource id, compiled in from
// resources/strings.txt ("<id><TAB><text>", with \n, \t and \\ escapes).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nv {

// The text of a string resource; empty when the id is not in the table.
const std::string& LoadResString(uint32_t id);
bool HasResString(uint32_t id);

// Replaces "%1".."%9" in a text by the given arguments (missing ones by
// nothing), as the message texts of the table expect.
std::string FormatPercentArgs(std::string_view text, const std::vector<std::string>& args);

// Parses a table in the file form; exposed for tests and tools.
// Malformed lines are reported in `errors` (line number and reason) and skipped.
struct StringTableEntry {
  uint32_t id;
  std::string text;
};
std::vector<StringTableEntry> ParseStringTable(std::string_view fileText,
                                               std::vector<std::string>* errors);

}  // namespace nv
