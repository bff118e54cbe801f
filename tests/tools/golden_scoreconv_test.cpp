// Small scores converted to MIDI by the real scoreconv, for playback and
// for notation programs: each file's notes as mididump --notes prints them
// equal the checked-in text, and an independent reader (midicsv) finds the
// same notes in the same files. The scores are built here through the
// model's own insertion calls; NV_WRITE_SCORECONV_FIXTURES=1 writes them
// (and their expected notes) again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "history/long_chunk_operations.h"
#include "interchange/musicxml/musicxml_check.h"
#include "interchange/niff/niff_walk.h"
#include "notation/arpeggio_chunk.h"
#include "notation/hairpin_chunk.h"
#include "notation/midi_chunk.h"
#include "notation/slur_chunk.h"
#include "notation/tempo_mark_chunk.h"
#include "notation/tie_chunk_data.h"
#include "notation/trill_chunk.h"
#include "support/note_builder.h"
#include "support/score_fixture.h"
#include "support/test_support.h"

namespace scoreconv_golden {
namespace fs = std::filesystem;
using nv::test::AddChord;
using nv::test::AddPart;

const fs::path kFixtureDir = fs::path(NV_TEST_DATA_DIR) / "scoreconv";

// --- The scores

struct TFixtureScore {
  nv::test::CTestDocument doc;
  COperationManager direct{&doc, nullptr, &doc.GetIdCounter()};
  TFixtureScore() { doc.SetScore(std::make_unique<CScore>()); }
  CScore& Score() { return *doc.GetScore(); }
  CMeasure* M(int bar, int staff = 0, int part = 0) {
    return Score().GetParts()[part]->GetSystemManager()->GetSystem(bar)->GetMeasure(staff);
  }
  void Tie(CNoteChunk* first, CNoteChunk* second) { nv::test::AddTie(direct, first, second); }
  void Time() {
    for (CPart* part : Score().GetParts())
      for (CSystem* bar : part->GetSystemManager()->GetSystems()) bar->RecomputeTiming();
  }
};

// Ties over a bar line (one of them across an accidental), grace notes
// before a beat, lyrics with each separator and an extender, a tempo mark
// and a sustain pedal as controller events.
void BuildTiesGraceLyrics(TFixtureScore& f) {
  AddPart(f.Score(), 1, 3);
  nv::test::AddClef(*f.M(0), 0, CClefChunk::kTreble);
  CStemChunk* c = AddChord(f.direct, *f.M(0), 0x0800, 0, 4, {{-2}});
  CStemChunk* d = AddChord(f.direct, *f.M(0), 0x2000, 0, 4, {{-1}});
  CStemChunk* e = AddChord(f.direct, *f.M(0), 0x4000, 0, 3, {{0}, {4}});
  CStemChunk* tied = AddChord(f.direct, *f.M(1), 0x0800, 0, 4, {{0, 0x80}, {4}});
  CStemChunk* grace = AddChord(f.direct, *f.M(1), 0x3000, 0, 5, {{6}});
  grace->GetVe()->SetGrace(true);
  AddChord(f.direct, *f.M(1), 0x4000, 0, 4, {{5}});
  AddChord(f.direct, *f.M(1), 0x6000, 0, 4, {{3}});
  AddChord(f.direct, *f.M(2), 0x0800, 0, 2, {{2}});
  f.Time();
  f.Tie(e->GetNoteAt(0), tied->GetNoteAt(0));
  f.Tie(e->GetNoteAt(1), tied->GetNoteAt(1));
  c->GetVe()->SetLyric(TLyric("Hal", '-', 0), 0);
  d->GetVe()->SetLyric(TLyric("le", ' ', 0), 0);
  e->GetVe()->SetLyric(TLyric("lu", '_', 0), 0);
  tied->GetVe()->SetLyric(TLyric("_", ' ', 0), 0);
  CTempoMarkChunk* tempo =
      InsertTempoMarkWithUndo(f.direct, f.M(1), 0x4000, f.direct.NewObjectId());
  tempo->SetTempo({4, 0, 90}, true);
  InsertControlEventWithUndo(f.direct, f.M(0), f.direct.NewObjectId(), 0, 0, 64, 127);
  InsertControlEventWithUndo(f.direct, f.M(1), f.direct.NewObjectId(), kQuarterTime * 2, 0, 64, 0);
  f.Time();
}

// Two parts: the first with an ossia staff between two normal ones (the
// ossia's notes do not play), time signatures 3/4 and 6/8, keys with sharps
// and flats; the second a percussion staff.
void BuildPartsOssiaPercussion(TFixtureScore& f) {
  nv::test::BuildScoreSkeleton(f.Score(), f.direct);
  AddChord(f.direct, *f.M(0, 0), 0x0800, 0, 3, {{2}});
  AddChord(f.direct, *f.M(0, 0), 0x4000, 0, 4, {{3}});
  AddChord(f.direct, *f.M(0, 1), 0x0800, 0, 2, {{7}});
  AddChord(f.direct, *f.M(0, 2), 0x0800, 0, 3, {{-3}});
  AddChord(f.direct, *f.M(2, 0), 0x0800, 0, 4, {{1}});
  AddChord(f.direct, *f.M(2, 0), 0x3000, 0, 5, {{2}});
  AddChord(f.direct, *f.M(3, 2), 0x0800, 0, 4, {{0, 0x20}});
  CMeasure* drums = f.M(0, 0, 1);
  nv::test::AddClef(*drums, 0x0400, CClefChunk::kPercussion);
  AddChord(f.direct, *drums, 0x0800, 0, 4, {{3}});
  AddChord(f.direct, *drums, 0x2000, 0, 4, {{5}, {7}});
  f.Time();
}

// A slur with a playback extension over two notes and a hairpin from 40 to
// 100 over four.
void BuildSlurHairpin(TFixtureScore& f) {
  AddPart(f.Score(), 1, 2);
  nv::test::AddClef(*f.M(0), 0, CClefChunk::kTreble);
  for (int beat = 0; beat < 4; ++beat)
    AddChord(f.direct, *f.M(0), 0x0800 + beat * 0x1c00, 0, 4, {{beat}});
  AddChord(f.direct, *f.M(1), 0x0800, 0, 2, {{4}});
  f.Time();
  CSlurChunkData* slur = CreateSlurWithUndo(f.direct, f.M(0), 0x0700, f.M(0), 0x2500);
  slur->SetPlaybackExtension(25, true);
  CHairpinChunkData* hairpin = CreateHairpinWithUndo(f.direct, f.M(0), 0x0700, f.M(0), 0x6000, 0);
  hairpin->SetBeginVelocity(40);
  hairpin->SetEndVelocity(100);
  f.Time();
}

// Trills of speed 8 on a half note (to a sharp) and of the default speed
// on a quarter (to the key's step), and a plain quarter between them.
void BuildTrill(TFixtureScore& f) {
  AddPart(f.Score(), 1, 2);
  nv::test::AddClef(*f.M(0), 0, CClefChunk::kTreble);
  AddChord(f.direct, *f.M(0), 0x0800, 0, 3, {{2}});
  AddChord(f.direct, *f.M(0), 0x4000, 0, 4, {{4}});
  AddChord(f.direct, *f.M(0), 0x6000, 0, 4, {{3}});
  AddChord(f.direct, *f.M(1), 0x0800, 0, 2, {{0}});
  f.Time();
  CTrillChunkData* fast = CreateTrillWithUndo(f.direct, f.M(0), 0x0700, f.M(0), 0x3000);
  fast->SetValue(8);
  fast->SetAccidental(CTrillChunkData::kSharp);
  CreateTrillWithUndo(f.direct, f.M(0), 0x5f00, f.M(0), 0x7000);
  f.Time();
}

// Arpeggios: upwards over a triad at half the time to the earliest end,
// downwards at the default share, and one line over a chord of each of two
// staves.
void BuildArpeggio(TFixtureScore& f) {
  AddPart(f.Score(), 2, 2);
  for (int staff = 0; staff < 2; ++staff) nv::test::AddClef(*f.M(0, staff), 0, CClefChunk::kTreble);
  CStemChunk* up = AddChord(f.direct, *f.M(0), 0x0800, 0, 3, {{0}, {2}, {4}});
  CStemChunk* down = AddChord(f.direct, *f.M(0), 0x4000, 0, 3, {{1}, {3}, {5}});
  CStemChunk* upper = AddChord(f.direct, *f.M(1, 0), 0x0800, 0, 2, {{4}, {6}});
  CStemChunk* lower = AddChord(f.direct, *f.M(1, 1), 0x0800, 0, 2, {{-3}, {0}});
  AddChord(f.direct, *f.M(0, 1), 0x0800, 0, 2, {{-2}});
  f.Time();
  InsertArpeggioWithUndo(f.direct, up->GetVe(), 0)->SetPlayStyle(64);
  InsertArpeggioWithUndo(f.direct, down->GetVe(), 1);
  CArpeggioChunk* top = InsertArpeggioWithUndo(f.direct, upper->GetVe(), 0);
  top->ConnectWithUndo(f.direct, InsertArpeggioWithUndo(f.direct, lower->GetVe(), 0));
  f.Time();
}

struct TFixture {
  const char* name;
  void (*build)(TFixtureScore&);
};
constexpr TFixture kFixtures[] = {
    {"ties_grace_lyrics", BuildTiesGraceLyrics},
    {"parts_ossia_percussion", BuildPartsOssiaPercussion},
    {"slur_hairpin", BuildSlurHairpin},
    {"trill", BuildTrill},
    {"arpeggio", BuildArpeggio},
};

// --- Running the tools

nv::test::CommandResult RunTool(const std::string& command) {
  return nv::test::RunCommand(command + " 2>&1", 30);
}

std::string Quote(const fs::path& path) {
  return "'" + path.string() + "'";
}

// The notes of a MIDI file as midicsv reads it, in mididump's note format:
// note-ons are closed by the first note-off of their track, channel and key.
std::string NotesByMidicsv(const fs::path& midi, bool& ran) {
  const auto result = RunTool("midicsv " + Quote(midi));
  ran = result.exitCode == 0;
  if (!ran) return result.output;
  std::map<std::tuple<int, int, int>, std::vector<std::pair<int, int>>> open;
  std::vector<std::tuple<int, int, int, int, int, int>> notes;
  std::string header;
  std::istringstream in(result.output);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string field; std::getline(fields, field, ',');) {
      const size_t start = field.find_first_not_of(' ');
      f.push_back(start == std::string::npos ? "" : field.substr(start));
    }
    if (f.size() >= 6 && f[2] == "Header")
      header = "# format " + f[3] + " tracks " + f[4] + " division " + f[5];
    if (f.size() < 6 || (f[2] != "Note_on_c" && f[2] != "Note_off_c")) continue;
    const int track = std::stoi(f[0]), time = std::stoi(f[1]), channel = std::stoi(f[3]),
              key = std::stoi(f[4]), velocity = std::stoi(f[5]);
    auto& waiting = open[{track, channel, key}];
    if (f[2] == "Note_on_c" && velocity > 0) {
      waiting.emplace_back(time, velocity);
    } else if (!waiting.empty()) {
      notes.emplace_back(waiting.front().first, track, channel, key, time, waiting.front().second);
      waiting.erase(waiting.begin());
    }
  }
  std::sort(notes.begin(), notes.end());
  std::ostringstream out;
  out << header << '\n';
  for (const auto& [on, track, channel, key, off, velocity] : notes)
    out << track << '\t' << channel << '\t' << key << '\t' << on << '\t' << off << '\t' << velocity
        << '\n';
  return out.str();
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::string TextOf(const fs::path& path) {
  const std::vector<uint8_t> bytes = nv::test::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

void WriteText(const fs::path& path, const std::string& text) {
  WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

TEST(GoldenScoreconv, ScoresPlayTheirCheckedInNotesAndAnIndependentReaderAgrees) {
  const bool regenerate = std::getenv("NV_WRITE_SCORECONV_FIXTURES") != nullptr;
  struct Mode {
    const char* suffix;
    const char* options;
  };
  const Mode modes[] = {
      {".notes", ""}, {".notation.notes", " --notation"}, {".format0.notes", " --format 0"}};
  for (const TFixture& fixture : kFixtures) {
    SCOPED_TRACE(fixture.name);
    const fs::path vaz = kFixtureDir / (std::string(fixture.name) + ".vaz");
    if (regenerate) {
      TFixtureScore score;
      fixture.build(score);
      WriteBytes(vaz, nv::test::SaveBytes(score.Score()));
    }
    for (const Mode& mode : modes) {
      SCOPED_TRACE(mode.suffix);
      const fs::path midi =
          fs::path(NV_TEST_BINARY_DIR) / (std::string(fixture.name) + mode.suffix + ".mid");
      fs::remove(midi);
      const auto converted =
          RunTool(std::string(NV_SCORECONV) + " " + Quote(vaz) + " " + Quote(midi) + mode.options);
      ASSERT_EQ(converted.exitCode, 0) << converted.output;
      const auto notes = RunTool(std::string(NV_MIDIDUMP) + " --notes " + Quote(midi));
      ASSERT_EQ(notes.exitCode, 0) << notes.output;
      const fs::path expected = kFixtureDir / (std::string(fixture.name) + mode.suffix);
      if (regenerate) WriteText(expected, notes.output);
      EXPECT_EQ(notes.output, TextOf(expected));
      bool ran = false;
      const std::string independent = NotesByMidicsv(midi, ran);
      if (!ran) {
        ADD_FAILURE() << "midicsv did not run (scripts/lib/setup.sh installs it): " << independent;
        continue;
      }
      EXPECT_EQ(independent, notes.output);
    }
  }
}

TEST(GoldenScoreconv, UnreadableInputOrUsageErrorsWriteNothing) {
  const fs::path out = fs::path(NV_TEST_BINARY_DIR) / "scoreconv-refused.mid";
  const fs::path broken = fs::path(NV_TEST_BINARY_DIR) / "scoreconv-broken.vaz";
  WriteText(broken, "VAZ \x02");
  const fs::path sound = kFixtureDir / "ties_grace_lyrics.vaz";
  struct Case {
    std::string arguments;
    const char* message;
  };
  const Case cases[] = {
      {Quote(broken) + " " + Quote(out), "scoreconv: "},
      {Quote(fs::path(NV_TEST_BINARY_DIR) / "missing.vaz") + " " + Quote(out), "scoreconv: "},
      {Quote(sound), "usage: scoreconv"},
      {Quote(sound) + " " + Quote(out) + " --format 2", "usage: scoreconv"},
      {Quote(sound) + " " + Quote(out) + " --loud", "usage: scoreconv"},
      {Quote(sound) + " " + Quote(out) + " --part 0", "usage: scoreconv"},
      {Quote(sound) + " " + Quote(out) + " --niff --ffin", "usage: scoreconv"},
      {Quote(sound) + " " + Quote(fs::path(NV_TEST_BINARY_DIR) / "x.abc"), "no format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    fs::remove(out);
    const auto result = RunTool(std::string(NV_SCORECONV) + " " + c.arguments);
    EXPECT_EQ(result.exitCode, 2) << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    EXPECT_FALSE(fs::exists(out));
  }
}

// MusicXML goes out as Save As writes it: a one-part score to OUT itself,
// valid against the DTD, under either extension; a part the score lacks
// or a folder that is not there fails with status 1 and writes nothing.
TEST(GoldenScoreconv, MusicXmlIsWrittenAsSaveAsWritesIt) {
  NV_REQUIRE_MUSICXML_DTD();
  const fs::path score = kFixtureDir / "ties_grace_lyrics.vaz";
  for (const char* name : {"scoreconv-out.xml", "scoreconv-out.musicxml"}) {
    const fs::path out = fs::path(NV_TEST_BINARY_DIR) / name;
    fs::remove(out);
    const auto result = RunTool(std::string(NV_SCORECONV) + " " + Quote(score) + " " + Quote(out));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(nv::test::MusicXmlValidationErrors(out), "") << name;
  }
  const fs::path out = fs::path(NV_TEST_BINARY_DIR) / "scoreconv-refused.xml";
  const std::string arguments[] = {
      Quote(score) + " " + Quote(out) + " --part 2",
      Quote(score) + " " + Quote(fs::path(NV_TEST_BINARY_DIR) / "no-such-folder" / "x.xml"),
  };
  for (const std::string& argument : arguments) {
    SCOPED_TRACE(argument);
    fs::remove(out);
    const auto result = RunTool(std::string(NV_SCORECONV) + " " + argument);
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(result.output.find("scoreconv: "), std::string::npos) << result.output;
    EXPECT_FALSE(fs::exists(out));
  }
}

// Every score of the render fixtures goes out as NIFF (by extension or by
// --niff) and as FFIN, each file whole and sound to an independent walker.
TEST(GoldenScoreconv, RenderFixturesGoOutAsNiffAndFfin) {
  const fs::path renderDir = fs::path(NV_TEST_DATA_DIR) / "render";
  int scores = 0;
  for (const auto& entry : fs::directory_iterator(renderDir)) {
    if (entry.path().extension() != ".vaz") continue;
    ++scores;
    const std::string stem = entry.path().stem().string();
    struct Form {
      const char* file;
      const char* option;
      const char* formType;
    };
    for (const Form form :
         {Form{".nif", "", "NIFF"}, Form{".out", " --niff", "NIFF"}, Form{".fin", "", "FFIN"}}) {
      SCOPED_TRACE(stem + form.file + form.option);
      const fs::path out = fs::path(NV_TEST_BINARY_DIR) / ("scoreconv-" + stem + form.file);
      fs::remove(out);
      const auto result = RunTool(std::string(NV_SCORECONV) + " " + Quote(entry.path()) + " " +
                                  Quote(out) + form.option);
      ASSERT_EQ(result.exitCode, 0) << result.output;
      std::ifstream file(out, std::ios::binary);
      const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                       std::istreambuf_iterator<char>());
      const niff_walk::TWalk walk = niff_walk::Walk(bytes);
      EXPECT_TRUE(walk.errors.empty()) << walk.errors.front();
      EXPECT_EQ(walk.formType, form.formType);
    }
  }
  EXPECT_GT(scores, 0);
}

}  // namespace scoreconv_golden
