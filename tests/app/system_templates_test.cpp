/*
 * Checks how system templates are read from and written to a text file whose tokens are separated
 * by white space, and where that file is looked for. Load opens a path and Read parses a stream;
 * both tell a loaded file from a refused one, and a refused file leaves no templates behind. A
 * default-constructed TSystemTemplates loads the file that FindFile picks, so the tests that
 * depend on this set the environment variables first. Most streams come from MakeFile, the rest
 * from a fixture file.
 */
#include "app/system_templates.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;
using nv::test::MessageCapture;
using nv::test::ReadFileBytes;
using nv::test::ScopedEnv;

// The fixture holds three templates; the tests read it or copy it and never write to it.
const fs::path kFixture = fs::path(NV_TEST_DATA_DIR) / "app" / "SysTempl.dat";

// A file of `count` declared templates, each with `entries` staff entries.
std::string MakeFile(int declared, int written, int entries) {
  // The declared number goes on the first line and may differ from the number of templates
  // written, which is how a file can promise more than it holds. Each template is a header line,
  // whose fifth number-or-word is its entry count, followed by one line of eight values per entry,
  // the sixth in hexadecimal.
  std::ostringstream out;
  out << declared << '\n';
  for (int i = 0; i < written; ++i) {
    out << "T" << i << " name" << i << " 1 2 " << entries << " 3\n";
    for (int k = 0; k < entries; ++k) out << k << " 1 2 3 4 0x0010 5 6\n";
  }
  return out.str();
}

class SystemTemplatesTest : public nv::test::ScratchDirTest {
 protected:
  SystemTemplatesTest() : ScratchDirTest("system_templates") {}
};

// The token must have exactly six characters: "FFFF" and "0x00FF0" give 0. The first two are not
// checked, so "zz0010" gives 16, and a character that is no hex digit counts as a zero digit, so
// "0x12G4" gives 0x1204.
TEST(ParseHex16, TakesTheLastFourCharactersOfASixCharacterToken) {
  const std::pair<const char*, int32_t> cases[] = {
      {"0x00FF", 255},    {"0xFFFF", 65535}, {"FFFF", 0}, {"0x12G4", 0x1204},
      {"0xabcd", 0xABCD}, {"zz0010", 16},    {"", 0},     {"0x00FF0", 0},
  };
  for (const auto& [token, value] : cases) EXPECT_EQ(ParseHex16(token), value) << token;
}

TEST(SystemTemplates, FixtureLoadsEveryField) {
  TSystemTemplates templates;
  ASSERT_EQ(templates.Load(kFixture), TSystemTemplates::LoadResult::kLoaded);
  ASSERT_EQ(templates.GetCount(), 3);
  const TSystemTemplate& piano = templates.GetTemplate(0);
  EXPECT_EQ(piano.name, "Piano");
  EXPECT_EQ(piano.valueA, 120);
  EXPECT_EQ(piano.valueB, 130);
  EXPECT_EQ(piano.entryCount, 2);
  EXPECT_EQ(piano.valueD, 0);
  EXPECT_EQ(piano.entries[0], (std::array<int32_t, 8>{0, 10, 1, 20, 40, 255, 0, 1}));
  EXPECT_EQ(piano.entries[1], (std::array<int32_t, 8>{-5, 11, 2, 21, 41, 65535, 1, 0}));
  // Entries past entryCount stay zero.
  EXPECT_EQ(piano.entries[2], (std::array<int32_t, 8>{}));
  EXPECT_EQ(templates.GetTemplate(1).name, "Chöre");  // Windows-1252 in the file
  EXPECT_EQ(templates.GetTemplate(1).entries[3][5], 0x0101);
  EXPECT_EQ(templates.GetTemplate(2).name, "Solo");
  EXPECT_EQ(templates.GetTemplate(2).entryCount, 0);
}

TEST_F(SystemTemplatesTest, FixtureSavesBackIdentically) {
  TSystemTemplates templates;
  ASSERT_EQ(templates.Load(kFixture), TSystemTemplates::LoadResult::kLoaded);
  const fs::path saved = dir_ / "out" / "SysTempl.dat";
  // The test does not create the folder "out"; Save has to. Equal bytes also mean that the
  // accented name goes back to the file's own encoding.
  ASSERT_TRUE(templates.Save(saved));
  EXPECT_EQ(ReadFileBytes(saved), ReadFileBytes(kFixture));
}

TEST(SystemTemplates, AtMostTwentyTemplatesAreRead) {
  TSystemTemplates templates;
  std::istringstream in(MakeFile(25, 25, 1));
  EXPECT_EQ(templates.Read(in), TSystemTemplates::LoadResult::kLoaded);
  // The 25 declared templates are cut to 20 without an error, so the last one kept is number 19.
  EXPECT_EQ(templates.GetCount(), 20);
  EXPECT_EQ(templates.GetTemplate(19).name, "name19");
}

TEST(SystemTemplates, ShortFileKeepsItsCompleteTemplates) {
  std::string text = MakeFile(3, 3, 2);
  // Only an entry numbered 0 matches the text, so the last match is the start of the third
  // template's entries. Its header still promises two, and the template is dropped as incomplete.
  text.resize(text.rfind("0 1 2 3 4"));  // the last template loses its entries
  TSystemTemplates templates;
  std::istringstream in(text);
  EXPECT_EQ(templates.Read(in), TSystemTemplates::LoadResult::kLoaded);
  EXPECT_EQ(templates.GetCount(), 2);

  std::istringstream empty("");
  EXPECT_EQ(templates.Read(empty), TSystemTemplates::LoadResult::kLoaded);
  // An empty stream counts as loaded with no templates, and a negative count gives none either.
  EXPECT_EQ(templates.GetCount(), 0);
  std::istringstream negative("-4\nT a 1 2 0 3\n");
  templates.Read(negative);
  EXPECT_EQ(templates.GetCount(), 0);
}

TEST(SystemTemplates, EntryCountsOutsideTheRecordAreRefused) {
  // A template holds 32 entries: 33 is the first count too large, and -1 is refused as well.
  for (int entries : {33, 1000, -1}) {
    SCOPED_TRACE(entries);
    TSystemTemplates templates;
    // A good template first: a refused file gives none.
    std::string text = MakeFile(2, 1, 32);
    text += "T1 Huge 1 2 " + std::to_string(entries) + " 3\n";
    std::istringstream in(text);
    std::string error;
    EXPECT_EQ(templates.Read(in, &error), TSystemTemplates::LoadResult::kRejected);
    EXPECT_EQ(templates.GetCount(), 0);
    // GetTemplate may be asked for an index beyond the count; the good template's name must be
    // gone from there too.
    EXPECT_EQ(templates.GetTemplate(0).name, "");
    // The message counts templates from one, so the second is "template 2".
    EXPECT_NE(error.find("template 2 has " + std::to_string(entries) + " staff entries"),
              std::string::npos)
        << error;
  }
  TSystemTemplates full;
  std::istringstream in(MakeFile(1, 1, 32));
  EXPECT_EQ(full.Read(in), TSystemTemplates::LoadResult::kLoaded);
  EXPECT_EQ(full.GetTemplate(0).entries[31][0], 31);
}

TEST_F(SystemTemplatesTest, UserCopyComesBeforeTheShippedOne) {
  ScopedEnv data("XDG_DATA_HOME", (dir_ / "data").string());
  ScopedEnv resources("NOTEVANDER_RESOURCES", (dir_ / "resources").string());
  fs::create_directories(dir_ / "resources");
  fs::copy_file(kFixture, dir_ / "resources" / "SysTempl.dat");
  // The data folder does not exist yet, so the search falls through to the resources.
  EXPECT_EQ(TSystemTemplates::FindFile(), dir_ / "resources" / "SysTempl.dat");
  EXPECT_EQ(TSystemTemplates().GetCount(), 3);

  TSystemTemplates templates;
  templates.GetTemplate(2).name = "Two words";  // would split into two tokens
  // Save without a path writes the user copy, which FindFile prefers from then on. The blank in
  // the name becomes an underscore, since the reader would otherwise take "words" for the next
  // field.
  ASSERT_TRUE(templates.Save());
  EXPECT_EQ(TSystemTemplates::FindFile(), dir_ / "data" / "Notevander" / "SysTempl.dat");
  const TSystemTemplates again;
  EXPECT_EQ(again.GetCount(), 3);
  EXPECT_EQ(again.GetTemplate(2).name, "Two_words");
  EXPECT_EQ(again.GetTemplate(1).entries[2][5], 0xBEEF);
}

TEST_F(SystemTemplatesTest, MissingFileGivesNoTemplates) {
  TSystemTemplates templates;
  // A missing file has a result of its own, apart from a refused one.
  EXPECT_EQ(templates.Load(dir_ / "none.dat"), TSystemTemplates::LoadResult::kMissing);
  EXPECT_EQ(templates.GetCount(), 0);
}

TEST_F(SystemTemplatesTest, RefusedFileIsReportedToTheUser) {
  ScopedEnv data("XDG_DATA_HOME", (dir_ / "data").string());
  fs::create_directories(dir_ / "data" / "Notevander");
  std::ofstream(dir_ / "data" / "Notevander" / "SysTempl.dat") << MakeFile(1, 1, 40);
  // The capture must stand before the templates are constructed, because the constructor loads the
  // file and reports the refusal.
  MessageCapture capture;
  const TSystemTemplates templates;
  EXPECT_EQ(templates.GetCount(), 0);
  const std::vector<std::string>& shown = capture.messages;
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("SysTempl.dat"), std::string::npos) << shown[0];
  EXPECT_NE(shown[0].find("template 1 has 40 staff entries"), std::string::npos) << shown[0];
}

}  // namespace
