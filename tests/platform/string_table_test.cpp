/*
 * Checks the numbered program texts from three sides: looking them up in the built-in table,
 * parsing the text form of such a table, and filling in %1-style arguments. The parser runs on a
 * small sample with deliberate mistakes and then on the shipped file, which must give no errors
 * and no repeated ids or names.
 */
#include "platform/string_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

TEST(StringTable, CompiledInTableHoldsTheProgramTexts) {
  EXPECT_EQ(nv::LoadResString(35), "Incorrect file version");
  EXPECT_EQ(nv::LoadResString(128), "Notevander");
  EXPECT_TRUE(nv::HasResString(35));
  EXPECT_FALSE(nv::HasResString(4000000000u));
  // An unknown id gives an empty text, so only HasResString can tell it from an entry that is
  // empty.
  EXPECT_EQ(nv::LoadResString(4000000000u), "");
}

TEST(StringTable, ParsesEscapesCommentsAndReportsBadLines) {
  std::vector<std::string> errors;
  const auto entries = nv::ParseStringTable(
      "# comment\n"
      "262\tLoading file\\n%s\\nplease wait...\r\n"
      "\n"
      "7\ta\\tb\\\\c\\q\n"
      "oops\tno id\n"
      "12 missing tab\n"
      "35\tIDS_INCORRECT_FILE_VERSION\tIncorrect file version\n"
      "36\tIDS_ALONE\n",
      &errors);
  // Of the eight lines, the comment and the blank one are skipped and two are malformed, which
  // leaves four.
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].id, 262u);
  EXPECT_EQ(entries[0].text, "Loading file\n%s\nplease wait...");
  // An unknown escape such as \q keeps its backslash.
  EXPECT_EQ(entries[1].text, "a\tb\\c\\q");
  // A name is a field of its own only when a text follows it.
  EXPECT_EQ(entries[2].name, "IDS_INCORRECT_FILE_VERSION");
  EXPECT_EQ(entries[2].text, "Incorrect file version");
  EXPECT_EQ(entries[3].name, "");
  EXPECT_EQ(entries[3].text, "IDS_ALONE");
  ASSERT_EQ(errors.size(), 2u);
  // Skipped lines count too, so the number matches what an editor shows.
  EXPECT_NE(errors[0].find("line 5"), std::string::npos);
}

TEST(StringTable, ShippedTableIsWellFormed) {
  // Every line of the shipped file must parse; a typo would silently drop a text.
  FILE* f = std::fopen(NV_RESOURCE_DIR "/strings.txt", "rb");
  ASSERT_NE(f, nullptr);
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  std::vector<std::string> errors;
  const auto entries = nv::ParseStringTable(text, &errors);
  // The message is evaluated only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(errors.empty()) << errors.front();
  std::vector<uint32_t> ids;
  std::vector<std::string> names;
  for (const auto& e : entries) {
    ids.push_back(e.id);
    if (!e.name.empty()) names.push_back(e.name);
  }
  std::sort(ids.begin(), ids.end());
  // Sorting brings equal ids together, so comparing neighbours finds every repeat.
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "duplicate string id";
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "duplicate string name";
}

TEST(StringTable, FormatsPercentArguments) {
  EXPECT_EQ(nv::FormatPercentArgs("Open %1 from %2?", {"a.vaz", "disk"}), "Open a.vaz from disk?");
  // A doubled percent sign stays doubled, and a number without an argument becomes nothing.
  EXPECT_EQ(nv::FormatPercentArgs("%1%% and %3", {"x"}), "x%% and ");
  EXPECT_EQ(nv::FormatPercentArgs("100%", {}), "100%");
}

}  // namespace
