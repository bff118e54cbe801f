// The palette tools are named in one place: notation/palette_tools.h lists
// every id once, under the name its string resource gives the tool, and no
// other source file writes a tool id as a bare number.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "notation/palette_tools.h"
#include "platform/string_table.h"
#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;

const fs::path kSourceDir = NV_SOURCE_DIR;
const fs::path kTable = "src/notation/palette_tools.h";

// Numbers in the tools' range that are no tool: measure positions.
struct TNotATool {
  const char* file;
  int number;
};
constexpr TNotATool kNotATool[] = {
    {"tests/history/bar_spacing_test.cpp", nv::kToolMetronomeMark},
    {"tests/render/staff_line_layout_test.cpp", nv::kToolBreveNote},
};

bool IsNotATool(const std::string& file, int number) {
  for (const TNotATool& n : kNotATool)
    if (file == n.file && number == n.number) return true;
  return false;
}

bool IsWordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}

// "file:line: number" for each decimal literal of the tools' range in the
// text, a part of no word, float or longer number.
std::vector<std::string> BareToolIds(const std::string& file, const std::string& text) {
  std::vector<std::string> found;
  int line = 1;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') ++line;
    if (!std::isdigit(static_cast<unsigned char>(text[i])) || (i > 0 && IsWordChar(text[i - 1])))
      continue;
    size_t end = i;
    while (end < text.size() && IsWordChar(text[end])) ++end;
    const std::string token = text.substr(i, end - i);
    i = end - 1;
    if (token.find_first_not_of("0123456789") != std::string::npos || token.size() > 6) continue;
    const int number = std::stoi(token);
    if (number >= nv::kFirstTool && number <= nv::kLastTool && !IsNotATool(file, number))
      found.push_back(file + ":" + std::to_string(line) + ": " + token);
  }
  return found;
}

TEST(PaletteToolIds, NoSourceFileOutsideTheTableWritesAToolIdAsANumber) {
  std::vector<std::string> found;
  int files = 0;
  for (const char* top : {"src", "tests", "tools", "bench"}) {
    if (!fs::exists(kSourceDir / top)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(kSourceDir / top)) {
      const fs::path relative = fs::relative(entry.path(), kSourceDir);
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".inc") ||
          relative == kTable || *std::next(relative.begin()) == "data")
        continue;
      ++files;
      const auto bare =
          BareToolIds(relative.generic_string(), nv::test::ReadFileText(entry.path()));
      found.insert(found.end(), bare.begin(), bare.end());
    }
  }
  EXPECT_GT(files, 1000);
  std::string list;
  for (const std::string& f : found) list += f + "\n";
  EXPECT_TRUE(found.empty()) << "tool ids to write by their names in " << kTable << ":\n" << list;
}

TEST(PaletteToolIds, TheCheckFindsBareIdsAndPassesNamesWordsAndOtherNumbers) {
  const std::string tool = std::to_string(nv::kToolQuarterNote);
  const std::string text = "SelectTool(" + tool + ");\n" +             // found
                           "x = k" + tool + " + " + tool + "5;\n" +    // a name, a longer number
                           "y = 0." + tool + "f + 1" + tool + ";\n" +  // a float, a longer number
                           "// tool " + tool + "\n";                   // comments count too
  EXPECT_EQ(BareToolIds("a.cpp", text),
            (std::vector<std::string>{"a.cpp:1: " + tool, "a.cpp:4: " + tool}));
  EXPECT_TRUE(
      BareToolIds("tests/history/bar_spacing_test.cpp", std::to_string(nv::kToolMetronomeMark))
          .empty());
}

// Each id from kFirstTool to kLastTool has one line in the table, in order,
// and the name beside it is a line of the tool's string resource. The
// formatter aligns the comments, so the gap before them varies.
TEST(PaletteToolIds, TheTableListsEveryToolOnceUnderItsResourceName) {
  const std::regex row(R"(^inline constexpr int kTool\w+ = (\d+); +// (.+)$)");
  std::istringstream table(nv::test::ReadFileText(kSourceDir / kTable));
  int expected = nv::kFirstTool;
  std::string line;
  while (std::getline(table, line)) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;
    const int id = std::stoi(m[1]);
    EXPECT_EQ(id, expected) << line;
    expected = id + 1;
    const std::string text = "\n" + nv::LoadResString(id) + "\n";
    EXPECT_NE(text.find("\n" + m[2].str() + "\n"), std::string::npos)
        << line << " against " << text;
  }
  EXPECT_EQ(expected, nv::kLastTool + 1);
}

}  // namespace
