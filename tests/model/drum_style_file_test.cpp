// Drum style files: the byte layout both ways, what a reader refuses before
// it trusts a count, which names may become file names, and saving that
// replaces a style whole or not at all.
#include "model/drum_style_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;

// "NVDP", version 1, category 3, 4 beats, 2 bars, two notes.
const std::vector<uint8_t> kStyleBytes = {
    'N', 'V', 'D', 'P',  1,    0,  3,    4,    0,    2,    0,   2, 0,
    0,   0,   0,   0,    0,    0,  0,    36,   0xF4, 0x01, 100,  // bar 0 beat 0, kick, half a beat
    1,   0,   3,   0xF4, 0x01, 38, 0xE8, 0x03, 90,  // bar 1 beat 3 + 500, snare, a beat
};

// The header takes 15 bytes and a note 9, with the low byte first in two-byte values, so the
// sample is 15 + 2 * 9 = 33 bytes long.
TEST(DrumStyleFile, DecodesAndEncodesTheLayoutByteForByte) {
  TAutoDrumTrackEntry entry;
  ASSERT_TRUE(DecodeDrumStyle(kStyleBytes, true, entry));
  EXPECT_EQ(entry.category, 3);
  EXPECT_EQ(entry.beats, 4);
  EXPECT_EQ(entry.bars, 2);
  ASSERT_EQ(entry.pattern.size(), 2u);
  // Read from the second note's bytes: bar 1, beat 3, offset 0xF4 0x01 = 500, drum 38, length 0xE8
  // 0x03 = 1000, and 90.
  EXPECT_EQ(entry.pattern[1], (TDrumPatternNote{1, 3, 500, 38, 1000, 90}));
  EXPECT_EQ(EncodeDrumStyle(entry), kStyleBytes);

  // With false as the second argument the header is decoded and the pattern stays empty.
  TAutoDrumTrackEntry header;
  ASSERT_TRUE(DecodeDrumStyle(kStyleBytes, false, header));
  EXPECT_TRUE(header.pattern.empty());
  EXPECT_EQ(header.bars, 2);
}

// The second note sits in bar 1, beat 3, both counted from 0, so the pattern needs 2 bars and 4
// beats whatever smaller numbers the header states.
TEST(DrumStyleFile, NotesWidenTheBarsAndBeatsTheHeaderGives) {
  std::vector<uint8_t> bytes = kStyleBytes;
  bytes[7] = 1;  // one beat
  bytes[9] = 1;  // one bar
  TAutoDrumTrackEntry entry;
  ASSERT_TRUE(DecodeDrumStyle(bytes, true, entry));
  EXPECT_EQ(entry.bars, 2);
  EXPECT_EQ(entry.beats, 4);
}

TEST(DrumStyleFile, RefusesWhatItCannotTrustBeforeReadingNotes) {
  // Overwrites bytes in place from the given offset, so the length stays that of the sample and
  // values must fit inside it.
  auto with = [](size_t at, std::vector<uint8_t> values) {
    std::vector<uint8_t> bytes = kStyleBytes;
    for (size_t i = 0; i < values.size(); ++i) bytes[at + i] = values[i];
    return bytes;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    // Whether a header-only read still succeeds: a wrong note count or a cut note spoils the
    // pattern, not the header.
    bool headerReads;
  };
  // The note count starts at byte 11. A count of 3 would need 42 bytes where 33 exist, and the cut
  // header ends inside the count, after 12 bytes.
  const Case cases[] = {
      {"wrong magic", with(0, {'N', 'V', 'D', 'X'}), false},
      {"version 2", with(4, {2, 0}), false},
      {"cut header", std::vector<uint8_t>(kStyleBytes.begin(), kStyleBytes.begin() + 12), false},
      {"one note more than the bytes", with(11, {3, 0, 0, 0}), true},
      {"a count of four billion", with(11, {0xFF, 0xFF, 0xFF, 0xFF}), true},
      {"a note cut short", std::vector<uint8_t>(kStyleBytes.begin(), kStyleBytes.end() - 1), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TAutoDrumTrackEntry entry;
    std::string error;
    EXPECT_FALSE(DecodeDrumStyle(c.bytes, true, entry, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(entry.pattern.empty());
    EXPECT_EQ(DecodeDrumStyle(c.bytes, false, entry), c.headerReads);
  }
}

TEST(DrumStyleFile, OnlyPlainNamesBecomeFileNames) {
  for (const char* name : {"Rock 1", "Bossa-Nova_2", "a.b", "Waltz"})
    EXPECT_TRUE(IsValidDrumStyleName(name)) << name;
  // Two dots in a row are refused even inside a name, as in a..b, while the single dot of a.b
  // passes.
  for (const char* name : {"", ".hidden", "..", "../x", "a/b", "a\\b", "a..b", "/etc/passwd"})
    EXPECT_FALSE(IsValidDrumStyleName(name)) << name;
  // The path functions answer a refused name with an empty path, so a caller has to test for that
  // before using the result.
  EXPECT_TRUE(UserDrumStylePath("../escape").empty());
  EXPECT_TRUE(FindDrumStylePath("a/b").empty());
}

TEST(DrumStyleFile, CategoriesAndPatternTimes) {
  // The names run from 0 to 23, and numbers on either side give Unknown. The spelling is compared
  // as it stands in the table.
  const std::pair<int, const char*> names[] = {
      {0, "Rock"}, {3, "Rhytm & Blues"}, {23, "Waltz"}, {24, "Unknown"}, {-1, "Unknown"}};
  for (const auto& [category, name] : names) EXPECT_STREQ(GetDrumStyleCategoryName(category), name);
  const TDrumPatternNote note{0, 3, 500, 38, 1000, 90};
  // A bar of 1920 ticks with 4 beats has 480 per beat: 3 * 480 + 500 * 480 / 1000 = 1680.
  EXPECT_EQ(DrumNoteStartTicks(note, 1920, 4), 1680);
  EXPECT_EQ(DrumNoteLengthTicks(note, 1920, 4), 480);
  // One thousandth of a beat is 0.48 ticks, which would round to a note of no length.
  EXPECT_EQ(DrumNoteLengthTicks(TDrumPatternNote{0, 0, 0, 38, 1, 90}, 1920, 4), 1) << "at least 1";
}

TEST(DrumStyleFile, TheProgramsOwnStylesReadWithTheirPatterns) {
  int count = 0;
  for (const auto& file : fs::directory_iterator(fs::path(NV_RESOURCE_DIR) / "Style")) {
    if (file.path().extension() != ".nvd") continue;
    SCOPED_TRACE(file.path().filename().string());
    const std::vector<uint8_t> bytes = nv::test::ReadFileBytes(file.path());
    TAutoDrumTrackEntry entry;
    ASSERT_TRUE(DecodeDrumStyle(bytes, true, entry));
    EXPECT_TRUE(entry.HasPattern());
    EXPECT_NE(GetDrumStyleCategoryName(entry.category), std::string("Unknown"));
    // Encoding must give back the same bytes, so a shipped file cannot carry trailing data or a
    // header narrower than its notes.
    EXPECT_EQ(EncodeDrumStyle(entry), bytes);
    ++count;
  }
  // Without a lower bound the test would pass on a folder holding no styles.
  EXPECT_GE(count, 3);
}

class DrumStyleFolderTest : public nv::test::ScratchDirTest {
 public:
  DrumStyleFolderTest() : ScratchDirTest("drum_styles") {}
  // Points the user's data folder into the scratch directory. The base class is constructed first,
  // so dir_ is ready here.
  nv::test::ScopedEnv data{"XDG_DATA_HOME", dir_.string()};
};

TEST_F(DrumStyleFolderTest, SavedStylesLoadAndAFailedSaveKeepsTheOldStyle) {
  TAutoDrumTrackEntry style;
  ASSERT_TRUE(DecodeDrumStyle(kStyleBytes, true, style));
  style.styleName = "Groove";
  ASSERT_TRUE(SaveDrumStyle(style));
  const fs::path file = UserDrumStylePath("Groove");
  EXPECT_EQ(nv::test::ReadFileBytes(file), kStyleBytes);

  TAutoDrumTrackEntry loaded;
  // The style to load is chosen by the name in the entry itself.
  loaded.styleName = "Groove";
  ASSERT_TRUE(LoadDrumStyle(loaded, true));
  EXPECT_EQ(loaded.pattern, style.pattern);

  // A style that may not be written stays as it was, and the save says so.
  ::chmod(file.c_str(), 0444);
  // Makes the new style differ from the saved one, so unchanged bytes prove that nothing was
  // written.
  style.pattern.pop_back();
  std::string error;
  // POSIX lets a rename replace a read-only file if the folder is writable, so a save that
  // replaces files has to heed the file's own mode to fail here.
  EXPECT_FALSE(SaveDrumStyle(style, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(nv::test::ReadFileBytes(file), kStyleBytes);
  ::chmod(file.c_str(), 0644);

  // A name that is no file name is neither saved nor looked for.
  style.styleName = "../Groove";
  EXPECT_FALSE(SaveDrumStyle(style, &error));
  loaded.styleName = "../Groove";
  EXPECT_FALSE(LoadDrumStyle(loaded, true));
  EXPECT_FALSE(fs::exists(dir_ / "Groove.nvd"));

  // A missing style does not load; a silent entry loads at once.
  loaded.styleName = "Missing";
  EXPECT_FALSE(LoadDrumStyle(loaded, true));
  loaded.styleName.clear();
  EXPECT_TRUE(LoadDrumStyle(loaded, true));
}

}  // namespace
