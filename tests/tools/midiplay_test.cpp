// Runs the real midiplay program: rendering the built-in sequence through
// the built-in synthesizer gives a WAV file as long as the tempo map says,
// with sound in it (measured with sox); a MIDI file is read into timed
// words, a damaged one refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "midi/timer/fluid_synth_output.h"
#include "sequence_source.h"
#include "support/smf_builder.h"
#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;

using TRun = nv::test::CommandResult;
using nv::test::RunCommand;

TRun Midiplay(const std::string& arguments) {
  return RunCommand(std::string(NV_MIDIPLAY) + " " + arguments);
}

// The number after `label` in sox's report, NaN when missing.
double SoxValue(const std::string& report, const std::string& label) {
  const size_t at = report.find(label);
  if (at == std::string::npos) return std::nan("");
  return std::strtod(report.c_str() + at + label.size(), nullptr);
}

TEST(Midiplay, RendersAWavAsLongAsTheTempoMapAndNotSilent) {
  if (FindGeneralMidiSoundFont().empty())
    GTEST_SKIP() << "no General MIDI sound font installed (Debian package fluid-soundfont-gm)";
  if (std::system("command -v sox >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "sox is not installed (Debian package sox)";
  const fs::path wav = fs::path(NV_TEST_BINARY_DIR) / "midiplay-built-in.wav";
  fs::remove(wav);
  const TRun run = Midiplay("--wav '" + wav.string() + "'");
  ASSERT_EQ(run.exitCode, 0) << run.output;

  const TRun info = RunCommand("sox --i -D '" + wav.string() + "'");
  ASSERT_EQ(info.exitCode, 0) << info.output;
  // Two bars, the second twice as fast (2 s + 1 s), and half a second of
  // ringing out; the renderer stops on a whole block of 64 samples.
  const double expected = static_cast<double>(SequenceLengthUs(BuiltInSequence())) / 1e6 + 0.5;
  EXPECT_DOUBLE_EQ(expected, 3.5);
  EXPECT_NEAR(std::strtod(info.output.c_str(), nullptr), expected, 64.0 / 44100.0);

  const TRun stat = RunCommand("sox '" + wav.string() + "' -n stat");
  ASSERT_EQ(stat.exitCode, 0) << stat.output;
  EXPECT_GT(SoxValue(stat.output, "RMS     amplitude:"), 0.002) << stat.output;
  EXPECT_GT(SoxValue(stat.output, "Maximum amplitude:"), 0.02) << stat.output;
  fs::remove(wav);
}

TEST(Midiplay, AScoreRendersThroughItsDocumentAsLongAsItsTempoMap) {
  if (FindGeneralMidiSoundFont().empty())
    GTEST_SKIP() << "no General MIDI sound font installed (Debian package fluid-soundfont-gm)";
  if (std::system("command -v sox >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "sox is not installed (Debian package sox)";
  const fs::path score = fs::path(NV_TEST_DATA_DIR) / "scoreconv" / "ties_grace_lyrics.vaz";
  const fs::path wav = fs::path(NV_TEST_BINARY_DIR) / "midiplay-score.wav";
  fs::remove(wav);
  const TRun run = Midiplay("'" + score.string() + "' --wav '" + wav.string() + "'");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const TRun info = RunCommand("sox --i -D '" + wav.string() + "'");
  ASSERT_EQ(info.exitCode, 0) << info.output;
  // The last note ends at tick 1440: 600 ticks at 500000 us a quarter, then
  // 840 at 666666 (the score's tempo change), 7.1667 s; half a second rings
  // out, and play is seen to end within a block of 64 samples.
  const double expected = 600 * 0.5 / 120 + 840 * 0.666666 / 120 + 0.5;
  EXPECT_NEAR(std::strtod(info.output.c_str(), nullptr), expected, 2 * 64.0 / 44100.0);
  const TRun stat = RunCommand("sox '" + wav.string() + "' -n stat");
  ASSERT_EQ(stat.exitCode, 0) << stat.output;
  EXPECT_GT(SoxValue(stat.output, "RMS     amplitude:"), 0.002) << stat.output;
  fs::remove(wav);
}

TEST(Midiplay, ALoudNoteIsWellAudibleAndAFullChordDoesNotClip) {
  if (FindGeneralMidiSoundFont().empty())
    GTEST_SKIP() << "no General MIDI sound font installed (Debian package fluid-soundfont-gm)";
  if (std::system("command -v sox >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "sox is not installed (Debian package sox)";
  using nv::test::SmfTrack;
  // A quarter note at 96 ticks a quarter: half a second, and the tail.
  const std::vector<int> chord = {36, 43, 48, 52, 55, 60, 64, 67, 72, 76};
  SmfTrack note, full;
  note.NoteOn(0, 0, 60, 127).NoteOff(96, 0, 60, 0);
  for (int key : chord) full.NoteOn(0, 0, key, 127);
  for (size_t i = 0; i < chord.size(); ++i) full.NoteOff(i == 0 ? 96 : 0, 0, chord[i], 0);
  struct {
    const char* name;
    SmfTrack track;
    double minDb, maxDb;
  } const cases[] = {
      {"note", note, -15.0, -6.0},
      {"chord", full, -12.0, -0.1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path song =
        fs::path(NV_TEST_BINARY_DIR) / (std::string("midiplay-") + c.name + ".mid");
    const fs::path wav = fs::path(song).replace_extension(".wav");
    const nv::test::Bytes bytes = nv::test::Smf(0, 96, {c.track});
    ASSERT_TRUE(nv::WriteFileAtomically(song, bytes.data(), bytes.size()));
    const TRun run = Midiplay("'" + song.string() + "' --wav '" + wav.string() + "'");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const TRun stat = RunCommand("sox '" + wav.string() + "' -n stat");
    const double peak = std::max(SoxValue(stat.output, "Maximum amplitude:"),
                                 -SoxValue(stat.output, "Minimum amplitude:"));
    const double db = 20 * std::log10(peak);
    EXPECT_GE(db, c.minDb) << stat.output;
    EXPECT_LE(db, c.maxDb) << stat.output;
    fs::remove(song);
    fs::remove(wav);
  }
}

// Rendering goes to the piece's end; a limit is the user's, and a cut says
// so instead of passing for the piece's length.
TEST(Midiplay, ALimitCutsTheRenderingAndSaysSo) {
  if (FindGeneralMidiSoundFont().empty())
    GTEST_SKIP() << "no General MIDI sound font installed (Debian package fluid-soundfont-gm)";
  if (std::system("command -v sox >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "sox is not installed (Debian package sox)";
  using nv::test::SmfTrack;
  // Three seconds at 120 a quarter: six quarter notes.
  SmfTrack track;
  for (int i = 0; i < 6; ++i) track.NoteOn(0, 0, 60 + i, 90).NoteOff(96, 0, 60 + i, 0);
  const fs::path song = fs::path(NV_TEST_BINARY_DIR) / "midiplay-limit.mid";
  const fs::path wav = fs::path(song).replace_extension(".wav");
  const nv::test::Bytes bytes = nv::test::Smf(0, 96, {track});
  ASSERT_TRUE(nv::WriteFileAtomically(song, bytes.data(), bytes.size()));
  struct {
    const char* limit;
    double minSeconds, maxSeconds;
    bool cut;
  } const cases[] = {
      {"", 3.0, 4.0, false},
      {" --limit 1", 1.0, 1.1, true},
      {" --limit 10", 3.0, 4.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    fs::remove(wav);
    const TRun run = Midiplay("'" + song.string() + "' --wav '" + wav.string() + "'" + c.limit);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("stopped at the limit") != std::string::npos, c.cut) << run.output;
    const double seconds =
        std::strtod(RunCommand("sox --i -D '" + wav.string() + "'").output.c_str(), nullptr);
    EXPECT_GE(seconds, c.minSeconds);
    EXPECT_LE(seconds, c.maxSeconds);
  }
  fs::remove(song);
  fs::remove(wav);
}

fs::path WriteMidiFile(const std::string& name, const nv::test::Bytes& bytes) {
  const fs::path path = fs::path(NV_TEST_BINARY_DIR) / name;
  EXPECT_TRUE(nv::WriteFileAtomically(path, bytes.data(), bytes.size()));
  return path;
}

TEST(Midiplay, AFileBecomesTimedWordsWithTiedNotesStruckOnce) {
  using nv::test::SmfTrack;
  // 4/4 at 96 a quarter: the note at 300 crosses the bar line at 384.
  const fs::path path = WriteMidiFile(
      "midiplay-song.mid",
      nv::test::Smf(1, 96,
                    {SmfTrack().Tempo(0, 400000).EndOfTrack(),
                     SmfTrack().Program(0, 2, 5).NoteOn(300, 2, 60, 90).NoteOff(200, 2, 60, 30)}));
  TPlaySequence sequence;
  std::string message;
  ASSERT_TRUE(LoadPlaySequence(path.string(), sequence, &message)) << message;
  EXPECT_EQ(sequence.division, 96);
  std::vector<std::pair<int32_t, uint32_t>> records;
  for (const TPlayRecord& r : sequence.records) records.emplace_back(r.time, r.word);
  EXPECT_EQ(records, (std::vector<std::pair<int32_t, uint32_t>>{{0, uint32_t{137} << 24 | 400000},
                                                                {0, 0xC2 | 5 << 8},
                                                                {300, 0x92 | 60 << 8 | 90 << 16},
                                                                {500, 0x82 | 60 << 8 | 30 << 16}}));
  fs::remove(path);
}

TEST(Midiplay, ADamagedFileIsRefusedWithTheReadersText) {
  nv::test::Bytes cut = nv::test::Smf(0, 96, {nv::test::SmfTrack().NoteOn(0, 0, 60, 90)});
  cut.pop_back();
  const fs::path path = WriteMidiFile("midiplay-cut.mid", cut);
  const TRun run = Midiplay("'" + path.string() + "'");
  EXPECT_EQ(run.exitCode, 2) << run.output;
  EXPECT_NE(run.output.find("Unexpected end of MIDI file at position 0x19"), std::string::npos)
      << run.output;
  fs::remove(path);
}

TEST(Midiplay, RefusesWrongArguments) {
  for (const char* arguments : {"--port 40", "--port x", "--port 2 --wav out.wav", "--bogus",
                                "a.mid b.mid", "--wav out.wav --limit 0", "--limit 5"}) {
    const TRun run = Midiplay(arguments);
    EXPECT_EQ(run.exitCode, 2) << arguments << "\n" << run.output;
  }
}

}  // namespace
