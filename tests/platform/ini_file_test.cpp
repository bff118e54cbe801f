/*
 * Checks how CIniFile turns bytes into values and back. Parse and Read take CP1252 bytes, lookups
 * take and return UTF-8, and Serialize and Write produce CP1252 again, so the tests compare raw
 * bytes on the file side and UTF-8 strings on the other. Edits go into the parsed text, which
 * keeps its comments, blank lines and order of entries.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file_io.h"

namespace {

// Copies char by char without conversion, so \xfb in a literal reaches the parser as a single
// CP1252 byte.
std::vector<uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

TEST(IniFile, ReadsValuesAsTheProfileFunctionsDo) {
  const nv::CIniFile file =
      nv::CIniFile::Parse(Bytes("; a comment=not a key\r\n"
                                "[Names]\r\n"
                                "  0 =  Grand Piano  \r\n"
                                "1=\"  quoted  \"\r\n"
                                "2=\r\n"
                                "3=a=b\n"
                                "Fl\xfbte=Fl\xfbte\r\n"
                                "[ Other ]\n"
                                "0=other\n"
                                "[names]\n"
                                "0=second section of the same name\n"));
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> value;
  };
  // The text holds [Names] and later [names]; as section names ignore case, both match, and key 0
  // must come from the first.
  const Case cases[] = {
      {"Names", "0", "Grand Piano"},
      {"NAMES", "0", "Grand Piano"},  // names ignore case
      {"Names", "1", "  quoted  "},   // quotes keep the blanks inside
      {"Names", "2", ""},
      {"Names", "3", "a=b"},                      // the first '=' ends the key
      {"Names", "FL\xc3\x9bTE", std::nullopt},    // only ASCII letters fold
      {"Names", "Fl\xc3\xbbte", "Fl\xc3\xbbte"},  // CP1252 in the file, UTF-8 here
      {"Other", "0", "other"},
      {"Names", "4", std::nullopt},
      {"Missing", "0", std::nullopt},
      {"; a comment", "not a key", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(file.GetValue(c.section, c.key), c.value) << c.section << "/" << c.key;
  // GetValue tells a missing key from an empty value; GetString returns the given default for a
  // missing key.
  EXPECT_EQ(file.GetString("Names", "9", "default"), "default");
  EXPECT_TRUE(file.HasSection("other"));
  EXPECT_FALSE(file.HasSection("DrumNames"));
}

TEST(IniFile, CutsLongValuesToTheReadersBuffer) {
  const std::string longValue(3000, 'x');
  nv::CIniFile file;
  file.SetString("S", "k", longValue);
  const nv::CIniFile back = nv::CIniFile::Parse(file.Serialize());
  EXPECT_EQ(back.GetString("S", "k"), std::string(nv::CIniFile::kMaxValueChars, 'x'));
  // The cut counts characters, not UTF-8 bytes.
  std::string accented;
  // Each accented letter is two bytes here and one in the file, so 1100 of them make 2200 bytes,
  // and the value read back has two bytes for each character kept.
  for (int i = 0; i < 1100; ++i) accented += "\xc3\xa9";
  file.SetString("S", "k", accented);
  EXPECT_EQ(nv::CIniFile::Parse(file.Serialize()).GetString("S", "k").size(),
            2 * nv::CIniFile::kMaxValueChars);
}

TEST(IniFile, SettingKeepsTheRestOfTheFile) {
  const std::string original = "; kept\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n";
  nv::CIniFile file = nv::CIniFile::Parse(Bytes(original));
  EXPECT_EQ(file.Serialize(), Bytes(original));
  file.SetString("a", "X", "one");            // replaced in place
  file.SetString("A", "z", "new");            // appended to its section, before the blank line
  // CR and LF each turn into a blank, hence the two blanks in the result; a raw break would leave
  // the second word on a line of its own.
  file.SetString("C", "w", "line\r\nbreak");  // new section; a value stays on one line
  EXPECT_EQ(file.Serialize(),
            Bytes("; kept\r\n[A]\r\nx=one\r\nz=new\r\n\r\n[B]\r\ny=2\r\n[C]\r\nw=line  break\r\n"));
}

TEST(IniFile, WritesAndReadsAFile) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("ini_file_test_" +
                     std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".ini");
  nv::CIniFile file;
  file.SetString("Names", "0", "\xe2\x82\xac uro");  // euro sign, one byte in the file
  ASSERT_TRUE(file.Write(path));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(nv::ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, Bytes("[Names]\r\n0=\x80 uro\r\n"));
  nv::CIniFile back;
  ASSERT_TRUE(back.Read(path));
  EXPECT_EQ(back.GetString("Names", "0"), "\xe2\x82\xac uro");
  std::filesystem::remove(path);
  EXPECT_FALSE(back.Read(path));
}

}  // namespace
