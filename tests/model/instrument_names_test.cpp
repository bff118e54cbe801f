/*
 * Checks the lookup of instrument and drum names by number and scheme, and the text files that
 * carry the custom names. The custom names are state shared by the whole process: setters, file
 * reads and the start-up load change them, and lookups under the custom schemes return them. Tests
 * therefore begin or end with a reset to the General MIDI names. The file tests write into a
 * scratch directory, read back and compare both the names and the raw bytes.
 */
#include "model/instrument_names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/test_support.h"

namespace {

using namespace nv::name_scheme;

TEST(InstrumentNames, NamesEachNumberUnderEachScheme) {
  ResetCustomNames();
  struct Case {
    int32_t number;
    int scheme;
    bool drum;
    std::string name;
  };
  // Numbers without a name are shown counted from 1, so 34 gives 35. The drum tables name 35 to
  // 81, and 128 lies past the last instrument, so they fall back to the number too. A negative
  // custom number gives an empty string.
  const Case cases[] = {
      {0, 0, false, "Grand Piano"},
      {127, 0, false, "Gun Shot"},
      {0, 2, false, "Grand Piano"},  // GS and XG name as General MIDI
      {126, 3, false, "Applause"},
      {0, 1, false, "Acou Piano 1"},
      {127, 1, false, "Jungle Tune"},
      {0, 4, false, " - 1 - "},  // numeric: the number counted from 1
      {0, 6, false, " - 1 - "},
      {34, 7, true, " - 35 - "},  // below the first named drum
      {35, 7, true, "Acou Bass Drum"},
      {81, 9, true, "Open Triangle"},
      {82, 8, true, " - 83 - "},
      {5, 10, true, " - 6 - "},
      {0, 5, false, "Grand Piano"},  // the custom tables start as General MIDI
      {35, 11, true, "Acou Bass Drum"},
      {0, 11, true, " - 1 - "},
      {128, 0, false, " - 129 - "},
      {-1, 5, false, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.drum ? GetDrumName(c.number, c.scheme) : GetInstrumentName(c.number, c.scheme),
              c.name)
        << c.number << " under " << c.scheme;
  EXPECT_EQ(GetNameSchemeName(0), "General Midi");
  EXPECT_EQ(GetNameSchemeName(7), "General Midi Drums");
  EXPECT_EQ(GetNameSchemeName(11), "Custom");
  EXPECT_EQ(GetNameSchemeName(12), "");
}

// An empty custom name is a value of its own and does not fall back to the General MIDI one.
TEST(InstrumentNames, CustomNamesStayAsSetEvenWhenEmpty) {
  ResetCustomNames();
  SetCustomInstrumentName(3, "");
  SetCustomDrumName(40, "Snare of mine");
  // Valid indices end at 127; this call must leave the names unchanged.
  SetCustomDrumName(128, "ignored");
  EXPECT_EQ(GetInstrumentName(3, kCustomInstruments), "");
  EXPECT_EQ(GetDrumName(40, kCustomDrums), "Snare of mine");
  EXPECT_EQ(GetDrumName(40, kGeneralMidiDrums), "Electric Snare");
  ResetCustomNames();
  EXPECT_EQ(GetInstrumentName(3, kCustomInstruments), "Honky-tonk Piano");
}

class CustomInstrumentFile : public nv::test::ScratchDirTest {
 protected:
  CustomInstrumentFile() : ScratchDirTest("custom_instrument_file") {}
  // The names outlive the fixture, so they are reset here for whichever test runs next.
  ~CustomInstrumentFile() override { ResetCustomNames(); }
  void Write(const std::string& name, const std::string& text) {
    // A fatal assertion in a helper returns from the helper alone; the calling test goes on with
    // the failure recorded.
    ASSERT_TRUE(nv::WriteFileAtomically(dir_ / name, text.data(), text.size()));
  }
};

// Names are UTF-8 in memory and Windows-1252 in the file: the two bytes C3 BB become FB, and the
// three of the euro sign become 80.
TEST_F(CustomInstrumentFile, RoundTripsAllNamesByteForByte) {
  for (int32_t i = 0; i < kNameCount; ++i) {
    SetCustomInstrumentName(i, "Fl\xc3\xbbte " + std::to_string(i) + " \xe2\x82\xac");
    SetCustomDrumName(i, "Caj\xc3\xb3n " + std::to_string(i));
  }
  const auto path = dir_ / "names.CIF";
  ASSERT_TRUE(WriteCustomInstrumentFile(kCustomInstruments, kCustomDrums, path));
  const std::vector<uint8_t> written = nv::test::ReadFileBytes(path);
  const std::string text(written.begin(), written.end());
  // rfind with position 0 can match at the start only, so this is a prefix test.
  EXPECT_EQ(text.rfind("[InstrumentNames]\r\n0=Fl\xfbte 0 \x80\r\n1=", 0), 0u);
  EXPECT_NE(text.find("\r\n[DrumNames]\r\n0=Caj\xf3n 0\r\n"), std::string::npos);

  ResetCustomNames();
  ASSERT_TRUE(ReadCustomInstrumentFile(path));
  EXPECT_EQ(GetInstrumentName(127, kCustomInstruments), "Fl\xc3\xbbte 127 \xe2\x82\xac");
  EXPECT_EQ(GetDrumName(0, kCustomDrums), "Caj\xc3\xb3n 0");
  const auto again = dir_ / "again.CIF";
  ASSERT_TRUE(WriteCustomInstrumentFile(kCustomInstruments, kCustomDrums, again));
  // Writing what was read must repeat the file exactly, so neither direction loses a character.
  EXPECT_EQ(nv::test::ReadFileBytes(again), written);

  // Any two schemes may be written: the standard names go out as they read.
  ASSERT_TRUE(WriteCustomInstrumentFile(1, 7, again));
  ASSERT_TRUE(ReadCustomInstrumentFile(again));
  EXPECT_EQ(GetInstrumentName(127, kCustomInstruments), "Jungle Tune");
  // The numeric name goes out as " - 35 - ", so a read does not return standard names unchanged in
  // every case.
  EXPECT_EQ(GetDrumName(34, kCustomDrums), "- 35 -");  // trimmed on reading
}

TEST_F(CustomInstrumentFile, ReadsPartialAndReadOnlyFiles) {
  Write("partial.CIF", "[InstrumentNames]\r\n0=  Piano with blanks \t\r\n5=Organ\r\n");
  ASSERT_TRUE(ReadCustomInstrumentFile(dir_ / "partial.CIF"));
  EXPECT_EQ(GetInstrumentName(0, kCustomInstruments), "Piano with blanks");
  EXPECT_EQ(GetInstrumentName(5, kCustomInstruments), "Organ");
  EXPECT_EQ(GetInstrumentName(1, kCustomInstruments), "");  // a missing key is empty
  // The file has no drum section, yet the read replaces the drum names as well, with empty ones.
  for (int32_t i = 0; i < kNameCount; ++i) EXPECT_EQ(GetDrumName(i, kCustomDrums), "") << i;

  // A file the user may not write is still a file to read.
  Write("locked.CIF", "[DrumNames]\r\n35=Kick\r\n");
  ASSERT_EQ(::chmod((dir_ / "locked.CIF").c_str(), 0444), 0);
  EXPECT_TRUE(ReadCustomInstrumentFile(dir_ / "locked.CIF"));
  EXPECT_EQ(GetDrumName(35, kCustomDrums), "Kick");

  // A missing file changes nothing; start-up then falls back to the
  // General MIDI names.
  EXPECT_FALSE(ReadCustomInstrumentFile(dir_ / "missing.CIF"));
  // The failed read leaves the name from the file before it in place.
  EXPECT_EQ(GetDrumName(35, kCustomDrums), "Kick");
  LoadCustomInstrumentNames(dir_ / "missing.CIF");
  EXPECT_EQ(GetDrumName(35, kCustomDrums), "Acou Bass Drum");
  // An empty path takes the same fallback as a missing file.
  LoadCustomInstrumentNames({});
  EXPECT_EQ(GetInstrumentName(0, kCustomInstruments), "Grand Piano");
}

TEST_F(CustomInstrumentFile, AFailedSaveKeepsTheOldFile) {
  Write("names.CIF", "[InstrumentNames]\r\n0=Old\r\n");
  // A directory under the target name makes the save fail for any user, root included.
  std::filesystem::create_directory(dir_ / "folder.CIF");
  std::string error;
  EXPECT_FALSE(
      WriteCustomInstrumentFile(kCustomInstruments, kCustomDrums, dir_ / "folder.CIF", &error));
  EXPECT_FALSE(error.empty());
  // Root passes permission checks regardless of the mode bits, so the read-only case runs for
  // ordinary users only.
  if (::geteuid() != 0) {
    ASSERT_EQ(::chmod((dir_ / "names.CIF").c_str(), 0444), 0);
    EXPECT_FALSE(WriteCustomInstrumentFile(kCustomInstruments, kCustomDrums, dir_ / "names.CIF"));
  }
  EXPECT_EQ(nv::test::ReadFileText(dir_ / "names.CIF"), "[InstrumentNames]\r\n0=Old\r\n");
}

}  // namespace
