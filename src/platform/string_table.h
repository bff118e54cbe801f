#pragma once
// The program's string table: texts keyed by resource id, compiled in from
// resources/strings.txt (the line form is told at ParseStringTable).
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

// The resource files' escapes \n, \t and \\ turned into their characters; any
// other backslash stays as it is.
std::string UnescapeResourceText(std::string_view text);

// Formats printf-style, for the texts of the table written with printf
// placeholders ("%u: %s"). The caller passes arguments of the kinds the text
// names.
std::string FormatPrintf(const char* format, ...);

// Parses a table in the file form; exposed for tests and tools. A line is
// "<id><TAB><text>" or "<id><TAB><IDS_NAME><TAB><text>"; the name is what the
// code calls the string by (constants in the generated "platform/string_ids.h").
// Malformed lines are reported in `errors` (line number and reason) and skipped.
struct StringTableEntry {
  uint32_t id;
  std::string name;
  std::string text;
};
std::vector<StringTableEntry> ParseStringTable(std::string_view fileText,
                                               std::vector<std::string>* errors);

}  // namespace nv
