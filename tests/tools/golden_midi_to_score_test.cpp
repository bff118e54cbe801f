// Standard MIDI files made into scores by the real scoreconv: each score as
// vazdump --model prints it equals the checked-in text, and the score
// played back to MIDI gives the quantised notes of the input. Files of the
// reader's fuzz corpus never make the conversion crash.
// NV_WRITE_MIDI_SCORE_FIXTURES=1 writes the expected texts again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace midi_to_score_golden {

namespace fs = std::filesystem;

const fs::path kFixtureDir = fs::path(NV_TEST_DATA_DIR) / "scoreconv" / "midi_in";

// Standard error is folded into the captured output, so refusals, warnings and printed settings
// can be compared in the same string as the normal output.
nv::test::CommandResult RunTool(const std::string& command) {
  return nv::test::RunCommand(command + " 2>&1", 60);
}

// The single quotes keep spaces and other shell characters in a path literal. The path itself must
// hold no single quote, which would end the quoting.
std::string Quote(const fs::path& path) {
  return "'" + path.string() + "'";
}

std::string TextOf(const fs::path& path) {
  const std::vector<uint8_t> bytes = nv::test::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

void WriteText(const fs::path& path, const std::string& text) {
  // Removing first gives a new file even where the path is a link, whose target would otherwise be
  // overwritten. A path that does not exist is no error here.
  fs::remove(path);
  FILE* file = std::fopen(path.c_str(), "wb");
  // A failed assertion returns from this helper only: the calling test is marked failed but goes
  // on.
  ASSERT_NE(file, nullptr);
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

// Per track of a mididump model dump, its track-name events (meta type 3).
std::vector<int> TrackNameCounts(const std::string& dump) {
  std::vector<int> counts;
  std::istringstream lines(dump);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  track #", 0) == 0) counts.push_back(0);
    // Lines before the first track header are skipped, as there is no count yet to raise. The
    // space after "sub=3" keeps longer numbers such as 30 from matching. A master track without a
    // name followed by two named tracks gives {0, 1, 1}.
    if (!counts.empty() && line.find("status=0xff sub=3 ") != std::string::npos) ++counts.back();
  }
  return counts;
}

// One for every track but the master track.
std::vector<int> ExpectedTrackNameCounts(const std::string& dump) {
  std::vector<int> counts;
  std::istringstream lines(dump);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("  track #", 0) == 0)
      counts.push_back(line.find(" master=1 ") == std::string::npos ? 1 : 0);
  return counts;
}

TEST(GoldenMidiToScore, ScoresAndTheirPlaybackMatchTheCheckedInTexts) {
  // Only the variable's presence counts: set to 0 or to nothing, it still turns the writing on.
  const bool regenerate = std::getenv("NV_WRITE_MIDI_SCORE_FIXTURES") != nullptr;
  struct Fixture {
    const char* name;
    const char* options;
  };
  // Options are appended straight to the command line, so each non-empty string must begin with a
  // space.
  const Fixture fixtures[] = {
      {"piano_two_voices", " --voices 2"},
      {"format0_channels", ""},
      {"six_eight_lyrics", " --grid 1/8 --no-tuplets --voices 1"},
  };
  for (const Fixture& fixture : fixtures) {
    SCOPED_TRACE(fixture.name);
    const fs::path midi = kFixtureDir / (std::string(fixture.name) + ".mid");
    const fs::path vaz = fs::path(NV_TEST_BINARY_DIR) / (std::string(fixture.name) + ".vaz");
    const fs::path back = fs::path(NV_TEST_BINARY_DIR) / (std::string(fixture.name) + ".back.mid");
    // Outputs left by an earlier run must go, or they could pass for the result of a conversion
    // that wrote nothing.
    fs::remove(vaz);
    fs::remove(back);
    const auto converted =
        RunTool(std::string(NV_SCORECONV) + " " + Quote(midi) + " " + Quote(vaz) + fixture.options);
    ASSERT_EQ(converted.exitCode, 0) << converted.output;
    const auto dump = RunTool(std::string(NV_VAZDUMP) + " --model " + Quote(vaz));
    ASSERT_EQ(dump.exitCode, 0) << dump.output;
    const fs::path expectedDump = kFixtureDir / (std::string(fixture.name) + ".vazdump");
    // When regenerating, the text is written before it is compared, so the comparison reads back
    // what this run produced and cannot show a changed score.
    if (regenerate) WriteText(expectedDump, dump.output);
    EXPECT_EQ(dump.output, TextOf(expectedDump));

    // The input is the score just written, not the original MIDI file, so the notes compared below
    // depend on both conversions.
    const auto played = RunTool(std::string(NV_SCORECONV) + " " + Quote(vaz) + " " + Quote(back));
    ASSERT_EQ(played.exitCode, 0) << played.output;
    const auto notes = RunTool(std::string(NV_MIDIDUMP) + " --notes " + Quote(back));
    ASSERT_EQ(notes.exitCode, 0) << notes.output;
    const fs::path expectedNotes = kFixtureDir / (std::string(fixture.name) + ".notes");
    if (regenerate) WriteText(expectedNotes, notes.output);
    EXPECT_EQ(notes.output, TextOf(expectedNotes));
    // Each staff's track is named once, by its staff's name event; the
    // master track holds none.
    const auto model = RunTool(std::string(NV_MIDIDUMP) + " " + Quote(back));
    ASSERT_EQ(model.exitCode, 0) << model.output;
    // Comparing track by track catches what a total would hide: with two staves, {0, 2, 0} has as
    // many names as {0, 1, 1} but fails.
    EXPECT_EQ(TrackNameCounts(model.output), ExpectedTrackNameCounts(model.output)) << model.output;
  }
}

TEST(GoldenMidiToScore, ReaderCorpusConvertsWithoutCrashing) {
  const fs::path corpus = fs::path(NV_SOURCE_DIR) / "tests" / "fuzz" / "corpus" / "fuzz_smf_reader";
  const fs::path out = fs::path(NV_TEST_BINARY_DIR) / "corpus-converted.vaz";
  int files = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    SCOPED_TRACE(entry.path().filename().string());
    ++files;
    // All corpus files share one output path. Without this, a score from the file before could
    // stand in for one that was reported as written but is absent.
    fs::remove(out);
    const auto result = RunTool(std::string(NV_SCORECONV) + " " + Quote(entry.path()) + " " +
                                Quote(out) + " --voices 4");
    // Written, or refused with the reader's message; never a crash.
    EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 2) << result.output;
    if (result.exitCode == 0) {
      const auto dump = RunTool(std::string(NV_VAZDUMP) + " --model " + Quote(out));
      EXPECT_EQ(dump.exitCode, 0) << dump.output;
    }
  }
  // An empty corpus directory would otherwise let the test pass without converting anything.
  EXPECT_GT(files, 0);
}

TEST(GoldenMidiToScore, UnreadableMidiGivesTheReadersMessage) {
  const fs::path broken = fs::path(NV_TEST_BINARY_DIR) / "broken-for-score.mid";
  const fs::path out = fs::path(NV_TEST_BINARY_DIR) / "broken-for-score.vaz";
  WriteText(broken, "MThd\x00\x00\x00\x06");
  // The check below that no score exists after the refusal means something only if none was there
  // before.
  fs::remove(out);
  const auto result = RunTool(std::string(NV_SCORECONV) + " " + Quote(broken) + " " + Quote(out));
  EXPECT_EQ(result.exitCode, 2) << result.output;
  EXPECT_NE(result.output.find("scoreconv: "), std::string::npos) << result.output;
  EXPECT_FALSE(fs::exists(out));
  // A grid, mode or voice count the conversion does not know is a usage
  // error.
  for (const char* options :
       {" --grid 1/5", " --duration-grid 1/64", " --mode round", " --voices 5", " --voices 0"}) {
    // The input here is a file that converts with valid options, so the refusal comes from the
    // options alone.
    const auto refused =
        RunTool(std::string(NV_SCORECONV) + " " + Quote(kFixtureDir / "format0_channels.mid") +
                " " + Quote(out) + options);
    EXPECT_EQ(refused.exitCode, 2) << options;
    // Unreadable input exits with 2 as well; the usage text tells the two refusals apart.
    EXPECT_NE(refused.output.find("usage: scoreconv"), std::string::npos) << refused.output;
  }
}

// The settings a conversion used are printed: those given as given, the
// others chosen for the file; --help lists them.
TEST(GoldenMidiToScore, TheSettingsUsedArePrinted) {
  const fs::path midi = kFixtureDir / "format0_channels.mid";
  const fs::path out = fs::path(NV_TEST_BINARY_DIR) / "settings-printed.vaz";
  struct Case {
    const char* options;
    const char* printed;
  };
  // The output is compared whole, so an extra line fails the case. A grid given alone is expected
  // for durations too, and the other way round: "--duration-grid 1/8" prints 1/8 for both. Only
  // the case without options expects the count of moved notes.
  const Case cases[] = {
      {"",
       "scoreconv: grid 1/4, duration grid 1/4 (chosen for the file), note ends to the nearest "
       "line, tuplets on, voices 2 (chosen for the file)\n"
       "scoreconv: 0 note(s) moved by more than the tolerance\n"},
      {" --grid 1/8t",
       "scoreconv: grid 1/8t, duration grid 1/8t, note ends to the nearest line, tuplets on, "
       "voices 2 (chosen for the file)\n"},
      {" --duration-grid 1/8 --no-tuplets --voices 1",
       "scoreconv: grid 1/8, duration grid 1/8, note ends to the nearest line, tuplets off, "
       "voices 1\n"},
      {" --grid 1/16 --duration-grid 1/32 --mode lengthen --voices 3",
       "scoreconv: grid 1/16, duration grid 1/32, lengths lengthen, tuplets on, voices 3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    fs::remove(out);
    const auto result =
        RunTool(std::string(NV_SCORECONV) + " " + Quote(midi) + " " + Quote(out) + c.options);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, c.printed);
    EXPECT_TRUE(fs::exists(out));
  }
  const auto help = RunTool(std::string(NV_SCORECONV) + " --help");
  EXPECT_EQ(help.exitCode, 0);
  // The double hyphens matter in this substring search: "--grid NOTE" is not found inside
  // "--duration-grid NOTE", nor "--tuplets" inside "--no-tuplets", so each option must be listed
  // itself.
  for (const char* option : {"--grid NOTE", "--duration-grid NOTE", "--mode M", "--tuplets",
                             "--no-tuplets", "--voices N", "1/32t", "1/128"})
    EXPECT_NE(help.output.find(option), std::string::npos) << option;
}

}  // namespace midi_to_score_golden
