// The golden MIDI files: each reads to its expected model dump and note list
// (with its warning, if any), or is refused with its expected text and
// position; written again in format 1 and in format 0 it keeps every note.
// The real mididump shows the same on a few of them (its exit status and
// which text goes to which stream).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "midi/model/midi_file_reader.h"
#include "midi/model/midi_file_writer.h"
#include "midi/model/midi_model_dump.h"
#include "midi/model/standalone_midi_document.h"
#include "note_list.h"
#include "support/smf_builder.h"
#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;

const fs::path kMidiGoldenDir = fs::path(NV_TEST_DATA_DIR) / "midi";

std::string TextOf(const fs::path& path) {
  const std::vector<uint8_t> bytes = nv::test::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

fs::path Expected(const fs::path& input, const char* extension) {
  fs::path expected = input;
  return expected.replace_extension(extension);
}

std::vector<fs::path> GoldenInputs() {
  std::vector<fs::path> inputs;
  for (const auto& entry : fs::directory_iterator(kMidiGoldenDir)) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".mid" || extension == ".rmi") inputs.push_back(entry.path());
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

// The note list as mididump --notes prints it.
std::string NotesText(const CMidi& midi, const CMidiFileReader::TResult& header) {
  std::ostringstream out;
  out << "# format " << header.format << " tracks " << header.trackCount << " division "
      << header.division << '\n';
  PrintNotes(CollectNotes(midi), out);
  return out.str();
}

TEST(GoldenMidi, EachFileReadsToItsDumpAndNotesOrIsRefusedWithItsText) {
  const std::vector<fs::path> inputs = GoldenInputs();
  ASSERT_GE(inputs.size(), 28u);
  for (const fs::path& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    CStandaloneMidiDocument document;
    CMidiFileReader reader(input.string());
    const bool read = reader.Read(document.Midi());
    if (fs::exists(Expected(input, ".err"))) {
      EXPECT_FALSE(read);
      EXPECT_EQ(reader.DescribeError() + "\n",
                input.string() + ": " + TextOf(Expected(input, ".err")));
      continue;
    }
    ASSERT_TRUE(read) << reader.DescribeError();
    std::ostringstream dump;
    DumpMidiModel(document.Midi(), dump);
    EXPECT_EQ(dump.str(), TextOf(Expected(input, ".dump")))
        << "regenerate with tests/data/midi/regenerate.sh only where the reader or the dump "
           "changed on purpose";
    EXPECT_EQ(NotesText(document.Midi(), reader.GetResult()), TextOf(Expected(input, ".notes")));
    const std::string warning = reader.DescribeWarning();
    const fs::path expectedWarning = Expected(input, ".warn");
    EXPECT_EQ(warning.empty() ? "" : warning + "\n",
              fs::exists(expectedWarning) ? TextOf(expectedWarning) : "");
  }
}

// The notes of a file's bytes; where the tracks were merged into one,
// without their track.
std::vector<TNoteLine> NotesOfBytes(const std::vector<uint8_t>& bytes, bool withTrack) {
  CStandaloneMidiDocument document;
  CMidiFileReader reader("written.mid");
  EXPECT_TRUE(reader.ReadBytes(document.Midi(), bytes)) << reader.DescribeError();
  std::vector<TNoteLine> notes = CollectNotes(document.Midi());
  if (!withTrack) {
    for (TNoteLine& note : notes) note.track = 0;
    std::sort(notes.begin(), notes.end());
  }
  return notes;
}

TEST(GoldenMidi, WritingInEitherFormatKeepsEveryNote) {
  for (const fs::path& input : GoldenInputs()) {
    if (fs::exists(Expected(input, ".err"))) continue;
    const std::vector<uint8_t> original = nv::test::ReadFileBytes(input);
    for (int format : {0, 1}) {
      SCOPED_TRACE(input.filename().string() + " as format " + std::to_string(format));
      CStandaloneMidiDocument document;
      CMidiFileReader reader(input.string());
      ASSERT_TRUE(reader.Read(document.Midi()));
      document.Midi().SetFileFormat(format);
      CMidiFileWriter writer(document.Midi());
      std::string error;
      ASSERT_TRUE(writer.Build(false, false, &error)) << error;
      EXPECT_EQ(NotesOfBytes(writer.GetBytes(), format == 1), NotesOfBytes(original, format == 1));
    }
  }
}

// Tunes of a format 2 file each start at tick 0: a later tune's notes come
// before an earlier one's where they start earlier.
TEST(NoteList, ListsTunesThatPlayAtOnceInTimeOrder) {
  using nv::test::SmfTrack;
  const SmfTrack first = SmfTrack().NoteOn(400, 0, 60, 90).NoteOff(96, 0, 60).EndOfTrack();
  const SmfTrack second = SmfTrack()
                              .NoteOn(0, 0, 62, 80)
                              .NoteOff(96, 0, 62)
                              .NoteOn(304, 0, 64, 70)
                              .NoteOff(96, 0, 64)
                              .EndOfTrack();
  const std::vector<TNoteLine> expected{
      {2, 0, 96, 0, 62, 80}, {1, 400, 496, 0, 60, 90}, {2, 400, 496, 0, 64, 70}};
  EXPECT_EQ(NotesOfBytes(nv::test::Smf(2, 96, {first, second}), true), expected);
}

// The lines in the list's order, field by field.
std::vector<TNoteLine> InListOrder(std::vector<TNoteLine> lines) {
  std::sort(lines.begin(), lines.end(), [](const TNoteLine& a, const TNoteLine& b) {
    return std::tie(a.onTick, a.track, a.channel, a.key, a.offTick, a.velocity) <
           std::tie(b.onTick, b.track, b.channel, b.key, b.offTick, b.velocity);
  });
  return lines;
}

// A bar of many lines has them placed by their on tick and only the keys of
// each chord then put in order. A bar whose notes lie further apart than
// that is worth, and a chord far out of order, are sorted as a whole: each
// way lists every note once, in order.
TEST(NoteList, SortsChordsInAnyOrderAndBarsSpreadWide) {
  using nv::test::SmfTrack;
  struct TCase {
    const char* name;
    std::vector<uint8_t> file;
    std::vector<TNoteLine> notes;
  };
  std::vector<TCase> cases;
  // Twelve chords of three keys out of order in the first track, the
  // second track's notes between them: 48 lines over 276 ticks.
  SmfTrack chords;
  SmfTrack between;
  std::vector<TNoteLine> chordNotes;
  for (int tick = 0; tick < 288; tick += 24) {
    for (const int key : {64, 60, 67}) {
      chords.NoteOn(key == 64 && tick > 0 ? 12 : 0, 0, key, 90);
      chordNotes.push_back({1, tick, tick + 12, 0, static_cast<int8_t>(key), 90});
    }
    chords.NoteOff(12, 0, 64).NoteOff(0, 0, 60).NoteOff(0, 0, 67);
    between.NoteOn(12, 1, 50, 80).NoteOff(12, 1, 50);
    chordNotes.push_back({2, tick + 12, tick + 24, 1, 50, 80});
  }
  cases.push_back({"chords out of order",
                   nv::test::Smf(1, 96, {chords.EndOfTrack(), between.EndOfTrack()}), chordNotes});
  // Forty keys struck at once from the top down.
  SmfTrack downwards;
  std::vector<TNoteLine> downwardNotes;
  for (int key = 99; key >= 60; --key) {
    downwards.NoteOn(0, 0, key, 100);
    downwardNotes.push_back({1, 0, 96, 0, static_cast<int8_t>(key), 100});
  }
  for (int key = 99; key >= 60; --key) downwards.NoteOff(key == 99 ? 96 : 0, 0, key);
  cases.push_back(
      {"a chord from the top down", nv::test::Smf(1, 96, {downwards.EndOfTrack()}), downwardNotes});
  // At 4096 ticks a quarter a bar spans 16384 ticks: one note near its end
  // in the first track, 32 at its start in the second.
  const SmfTrack late = SmfTrack().NoteOn(10000, 0, 60, 90).NoteOff(10, 0, 60).EndOfTrack();
  SmfTrack early;
  std::vector<TNoteLine> spreadNotes{{1, 10000, 10010, 0, 60, 90}};
  for (int i = 0; i < 32; ++i) {
    early.NoteOn(0, 1, 40 + i, 70).NoteOff(1, 1, 40 + i);
    spreadNotes.push_back({2, i, i + 1, 1, static_cast<int8_t>(40 + i), 70});
  }
  cases.push_back({"spread wide", nv::test::Smf(1, 4096, {late, early.EndOfTrack()}), spreadNotes});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NotesOfBytes(c.file, true), InListOrder(c.notes));
  }
}

// Printed straight from the model, bar by bar where the bars' notes follow
// one another, the lines are those of the whole sorted list, which is in
// the order of its fields (on tick, track, channel, key, off tick,
// velocity): for every golden file, tunes that play at once, notes that
// last to their bar's end with the next bar's notes at its start, and notes
// tied over the bar line.
TEST(NoteList, PrintsAModelsNotesAsItsSortedList) {
  using nv::test::SmfTrack;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (const fs::path& input : GoldenInputs())
    if (!fs::exists(Expected(input, ".err")))
      files.emplace_back(input.filename().string(), nv::test::ReadFileBytes(input));
  const SmfTrack tune = SmfTrack().NoteOn(400, 0, 60, 90).NoteOff(96, 0, 60).EndOfTrack();
  const SmfTrack earlier = SmfTrack().NoteOn(0, 0, 62, 80).NoteOff(96, 0, 62).EndOfTrack();
  files.emplace_back("tunes at once", nv::test::Smf(2, 96, {tune, earlier}));
  // Bars of 384 ticks.
  const SmfTrack toBarEnd = SmfTrack()
                                .NoteOn(0, 0, 60, 90)
                                .NoteOff(384, 0, 60)
                                .NoteOn(0, 0, 61, 91)
                                .NoteOff(96, 0, 61)
                                .EndOfTrack();
  const SmfTrack atBarStart = SmfTrack()
                                  .NoteOn(288, 1, 50, 70)
                                  .NoteOff(96, 1, 50)
                                  .NoteOn(0, 1, 48, 71)
                                  .NoteOff(384, 1, 48)
                                  .EndOfTrack();
  files.emplace_back("to the bar's end", nv::test::Smf(1, 96, {toBarEnd, atBarStart}));
  const SmfTrack tied = SmfTrack()
                            .NoteOn(288, 2, 64, 60)
                            .NoteOff(480, 2, 64)
                            .NoteOn(0, 2, 65, 61)
                            .NoteOff(10, 2, 65)
                            .EndOfTrack();
  files.emplace_back("tied over the bar line", nv::test::Smf(1, 96, {tied, atBarStart}));
  // Lines that tie on every field before the last one each: keys of a
  // chord out of order, two channels and two tracks at one tick, one key
  // struck twice at once with two lengths, and twice with one length and two
  // velocities.
  const SmfTrack chords = SmfTrack()
                              .NoteOn(96, 2, 67, 90)
                              .NoteOn(0, 2, 60, 91)
                              .NoteOn(0, 1, 64, 92)
                              .NoteOn(0, 2, 64, 93)
                              .NoteOff(96, 2, 67)
                              .NoteOff(0, 2, 60)
                              .NoteOff(0, 1, 64)
                              .NoteOff(0, 2, 64)
                              .NoteOn(0, 0, 70, 50)
                              .NoteOn(0, 0, 70, 40)
                              .NoteOff(48, 0, 70)
                              .NoteOff(48, 0, 70)
                              .NoteOn(0, 0, 72, 60)
                              .NoteOn(0, 0, 72, 50)
                              .NoteOff(96, 0, 72)
                              .NoteOff(0, 0, 72)
                              .EndOfTrack();
  const SmfTrack sameTicks = SmfTrack()
                                 .NoteOn(96, 0, 30, 10)
                                 .NoteOff(96, 0, 30)
                                 .NoteOn(0, 0, 127, 11)
                                 .NoteOff(96, 0, 127)
                                 .EndOfTrack();
  files.emplace_back("ties on all but one field", nv::test::Smf(1, 96, {sameTicks, chords}));
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    CStandaloneMidiDocument document;
    CMidiFileReader reader(name);
    ASSERT_TRUE(reader.ReadBytes(document.Midi(), bytes)) << reader.DescribeError();
    const std::vector<TNoteLine> lines = CollectNotes(document.Midi());
    // The order itself, field by field, whatever way the list sorts.
    EXPECT_TRUE(
        std::is_sorted(lines.begin(), lines.end(), [](const TNoteLine& a, const TNoteLine& b) {
          return std::tie(a.onTick, a.track, a.channel, a.key, a.offTick, a.velocity) <
                 std::tie(b.onTick, b.track, b.channel, b.key, b.offTick, b.velocity);
        }));
    std::ostringstream listed;
    PrintNotes(lines, listed);
    std::ostringstream printed;
    PrintModelNotes(document.Midi(), printed);
    EXPECT_EQ(printed.str(), listed.str());
  }
}

// Each field in decimal, also where a tick repeats the line before's or
// follows a longer one, where its digits above the last four stay, change
// either way or vanish, and for values no file gives.
TEST(NoteList, PrintsEveryFieldInDecimal) {
  const std::vector<TNoteLine> notes{
      {1, 0, 96, 0, 60, 90},
      {1, 0, 96, 0, 64, 91},
      {2, 0, 1000000, 15, 127, 127},
      {2, 9999, 10000, 0, 60, 1},
      {2, 10001, 10099, 0, 60, 1},
      {2, 19999, 20000, 0, 60, 1},
      {2, 1230007, 1229999, 0, 60, 1},
      {2, 10000, 9999, 0, 60, 1},
      {2, 100000, 100000, 0, 60, 1},
      {127, 9, 10, -1, 9, 10},
      {128, 99, 100, -1, 100, 99},
      {65536, 100, 100, 0, 0, 0},
      {INT32_MAX, INT32_MIN, INT32_MAX, -128, -1, 0},
      {3, INT32_MIN, 5, 1, 2, 3},
  };
  std::string expected;
  for (const TNoteLine& n : notes)
    expected += std::to_string(n.track) + '\t' + std::to_string(n.channel) + '\t' +
                std::to_string(n.key) + '\t' + std::to_string(n.onTick) + '\t' +
                std::to_string(n.offTick) + '\t' + std::to_string(n.velocity) + '\n';
  std::ostringstream out;
  PrintNotes(notes, out);
  EXPECT_EQ(out.str(), expected);
}

class Mididump : public nv::test::ScratchDirTest {
 protected:
  Mididump() : ScratchDirTest("mididump") {}

  struct TRun {
    int exitCode = -1;
    std::string out;
    std::string err;
  };
  // The program with the arguments; standard output and error apart.
  TRun Run(const std::vector<std::string>& args) {
    const fs::path errFile = dir_ / "stderr.txt";
    std::string command = "timeout 20 " + std::string(NV_MIDIDUMP);
    for (const std::string& arg : args) command += " '" + arg + "'";
    command += " 2>'" + errFile.string() + "'";
    TRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = TextOf(errFile);
    return run;
  }
};

TEST_F(Mididump, PrintsTheModelTheNotesOrTheRefusalOnTheirStreams) {
  const fs::path sound = kMidiGoldenDir / "sound.mid";
  const TRun dump = Run({sound.string()});
  EXPECT_EQ(dump.exitCode, 0);
  EXPECT_EQ(dump.out, TextOf(Expected(sound, ".dump")));
  EXPECT_EQ(dump.err, "");
  const TRun notes = Run({"--notes", sound.string()});
  EXPECT_EQ(notes.exitCode, 0);
  EXPECT_EQ(notes.out, TextOf(Expected(sound, ".notes")));

  const fs::path cut = kMidiGoldenDir / "cut_track.mid";
  const TRun warned = Run({cut.string()});
  EXPECT_EQ(warned.exitCode, 0);
  EXPECT_EQ(warned.err, "mididump: " + TextOf(Expected(cut, ".warn")));

  const fs::path broken = kMidiGoldenDir / "track_missing.mid";
  const TRun refused = Run({"--notes", broken.string()});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "mididump: " + broken.string() + ": " + TextOf(Expected(broken, ".err")));
}

TEST_F(Mididump, ResavesThroughTheProgramsOwnWriterAsRiffWhenAsked) {
  const fs::path sound = kMidiGoldenDir / "sound.mid";
  const fs::path out = dir_ / "sound.rmi";
  const TRun resave = Run({"--resave", sound.string(), out.string(), "--format", "0"});
  ASSERT_EQ(resave.exitCode, 0) << resave.err;
  const std::vector<uint8_t> bytes = nv::test::ReadFileBytes(out);
  ASSERT_GE(bytes.size(), 12u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "RMID");
  const TRun notes = Run({"--notes", out.string()});
  EXPECT_EQ(notes.exitCode, 0) << notes.err;
  EXPECT_TRUE(notes.out.starts_with("# format 0 tracks 1 division 96\n")) << notes.out;
  EXPECT_EQ(Run({"--resave", sound.string()}).exitCode, 2);
  EXPECT_EQ(Run({"--resave", sound.string(), out.string(), "--format", "2"}).exitCode, 2);
}

// Reading and writing files needs none of playback: the timer library and
// the sound libraries under it stay out of the program, which would otherwise
// load them all at every start.
TEST(MididumpStart, LoadsNoSoundLibraries) {
#ifdef NV_SHARED_LAYERS
  GTEST_SKIP() << "the shared MIDI layer loads the timer library it may use";
#endif
  // The dynamic loader lists what the program would load, without running it.
  const std::string listing =
      nv::test::RunCommand(std::string("env LD_TRACE_LOADED_OBJECTS=1 ") + NV_MIDIDUMP).output;
  ASSERT_NE(listing.find("libc.so"), std::string::npos) << listing;
  for (const char* library : {"libfluidsynth", "libasound", "librtmidi"})
    EXPECT_EQ(listing.find(library), std::string::npos) << library << " in\n" << listing;
}

}  // namespace
