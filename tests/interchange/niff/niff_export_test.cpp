// The NIFF and FFIN export of whole scores: every file the fixtures give is
// walked by the test-side reader, small scores are compared byte for byte
// with stored files, and saving names, replaces and refuses files as the
// user expects. After a deliberate change of the export, regenerate the
// stored files with
//   NV_UPDATE_GOLDEN_NIFF=1 build/tests/interchange_niff_tests --gtest_filter='NiffGolden*'
// and read the differences (the walker's chunk list helps) before committing.
#include "interchange/niff/niff_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include "history/barline_operations.h"
#include "history/symbol_operations.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "niff_walk.h"
#include "notation/barline_chunk.h"
#include "notation/clef_chunk.h"
#include "notation/guitar_chord_chunk.h"
#include "notation/jump_chunk.h"
#include "notation/long_chunk_data.h"
#include "notation/lyric.h"
#include "notation/note_chunk.h"
#include "notation/simple_measure_chunk.h"
#include "notation/slur_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/tempo_mark_chunk.h"
#include "notation/text_chunk.h"
#include "notation/tuplet_chunk_data.h"
#include "notation/vertical_event_chunk.h"
#include "render/text_style_measure.h"
#include "support/note_builder.h"
#include "support/score_fixture.h"
#include "support/score_skeleton.h"
#include "support/test_document.h"

namespace nv::test {
namespace {

namespace fs = std::filesystem;
const fs::path kDataFolder = fs::path(NV_TEST_DATA_DIR);

Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), {});
}

// The first chunk, in file order, whose place or bytes differ: enclosing
// lists differ in their sizes whenever a chunk inside them does.
std::string FirstDifference(const Bytes& written, const Bytes& golden) {
  if (written == golden) return "";
  const niff_walk::TWalk mine = niff_walk::Walk(written);
  const niff_walk::TWalk stored = niff_walk::Walk(golden);
  auto bytesOf = [](const Bytes& file, const niff_walk::TChunkInfo& info) {
    return Bytes(file.begin() + long(info.offset),
                 file.begin() + long(info.offset + 8 + info.size));
  };
  auto isList = [](const std::string& path, const Bytes& file, const niff_walk::TChunkInfo& info) {
    return info.offset + 4 <= file.size() &&
           (niff_walk::Id(file, info.offset) == "LIST" || path == "RIFX");
  };
  for (size_t i = 0; i < mine.chunks.size() && i < stored.chunks.size(); ++i) {
    const auto& a = mine.chunks[i];
    const auto& b = stored.chunks[i];
    if (a.path != b.path)
      return "chunk " + std::to_string(i) + ": " + a.path + " written, " + b.path + " stored";
    if (isList(a.path, written, a)) continue;
    if (bytesOf(written, a) != bytesOf(golden, b))
      return "chunk " + std::to_string(i) + " (" + a.path + ") differs";
  }
  return "the files hold " + std::to_string(mine.chunks.size()) + " and " +
         std::to_string(stored.chunks.size()) + " chunks";
}

// A one-part score of `staves` staves written to directly (no undo steps),
// and the first bar of a staff.
struct TOneBarScore : CTestDocument {
  explicit TOneBarScore(int staves = 1) {
    SetScore(std::make_unique<CScore>());
    AddPart(*GetScore(), staves, 1);
  }
  CMeasure& Bar(int staff = 0) {
    return *GetScore()->GetParts().front()->GetSystemManager()->GetSystem(0)->GetMeasure(staff);
  }
  COperationManager direct{this, nullptr, &GetIdCounter()};
};

// The score prepared and written as the NIFF file of its first part; empty,
// with a failure, when it cannot be written.
Bytes FirstPartNiff(CScore& score) {
  PrepareNiffExport(score);
  Bytes bytes;
  std::string error;
  if (!ComposeNiffFile(score, 0, &bytes, &error)) ADD_FAILURE() << error;
  return bytes;
}

struct TLoaded {
  CTestDocument doc;
  bool Load(const fs::path& vaz) {
    std::unique_ptr<CScore> score = LoadBytes(doc, ReadAll(vaz));
    if (!score) return false;
    doc.SetScore(std::move(score));
    PrepareNiffExport(*doc.GetScore());
    return true;
  }
  CScore& Score() { return *doc.GetScore(); }
};

void ExpectSoundFile(const Bytes& bytes, const char* formType, const std::string& what) {
  niff_walk::TWalk walk = niff_walk::Walk(bytes);
  EXPECT_EQ(walk.formType, formType) << what;
  for (const std::string& error : walk.errors) ADD_FAILURE() << what << ": " << error;
}

std::vector<fs::path> FixtureScores() {
  std::vector<fs::path> found;
  for (const char* folder : {"render", "musicxml"})
    for (const auto& entry : fs::directory_iterator(kDataFolder / folder))
      if (entry.path().extension() == ".vaz") found.push_back(entry.path());
  std::sort(found.begin(), found.end());
  return found;
}

TEST(NiffExportStructure, EveryFixtureGivesSoundFilesInBothForms) {
  const std::vector<fs::path> fixtures = FixtureScores();
  ASSERT_GE(fixtures.size(), 4u);
  for (const fs::path& vaz : fixtures) {
    TLoaded loaded;
    ASSERT_TRUE(loaded.Load(vaz)) << vaz;
    std::string error;
    Bytes ffin;
    ASSERT_TRUE(ComposeNiffFile(loaded.Score(), -1, &ffin, &error)) << vaz << ": " << error;
    ExpectSoundFile(ffin, "FFIN", vaz.filename().string() + " as FFIN");
    for (int part = 0; part < loaded.Score().GetPartCount(); ++part) {
      Bytes niff;
      ASSERT_TRUE(ComposeNiffFile(loaded.Score(), part, &niff, &error)) << vaz << ": " << error;
      ExpectSoundFile(niff, "NIFF", vaz.filename().string() + " part " + std::to_string(part + 1));
    }
  }
}

// Beams, ties, tuplets, hairpins, octave signs, slurs and trills spread over
// several chunks: the first carries the node
// count, and exactly that many chunks share its ID.
TEST(NiffExportStructure, EveryMultiNodeObjectHasAllItsNodes) {
  std::map<std::string, int> groupsSeen;
  for (const fs::path& vaz : FixtureScores()) {
    TLoaded loaded;
    ASSERT_TRUE(loaded.Load(vaz)) << vaz;
    for (int part = 0; part < loaded.Score().GetPartCount(); ++part) {
      Bytes bytes;
      std::string error;
      ASSERT_TRUE(ComposeNiffFile(loaded.Score(), part, &bytes, &error)) << error;
      niff_walk::TWalk walk = niff_walk::Walk(bytes);
      std::map<std::pair<std::string, uint32_t>, std::pair<int, int>> nodes;  // expected, found
      for (const niff_walk::TChunkInfo& info : walk.chunks) {
        const std::string kind = info.path.substr(info.path.size() - 4);
        if (kind != "beam" && kind != "tie " && kind != "tupl" && kind != "hrpn" &&
            kind != "octv" && kind != "slur" && kind != "ornm")
          continue;
        std::optional<uint32_t> id;
        int count = 0;
        for (const auto& [tagId, data] : info.tags) {
          if (tagId == 18) id = niff_walk::Be(data, 0, 2);
          if (tagId == 28) count = int(niff_walk::Be(data, 0, 2));
        }
        if (!id) continue;
        EXPECT_NE(*id, 0xFFFFu) << vaz << ": a " << kind << " ends that never began";
        auto& entry = nodes[{kind, *id}];
        if (count) entry.first = count;
        ++entry.second;
      }
      for (const auto& [key, counts] : nodes) {
        EXPECT_EQ(counts.first, counts.second) << vaz << ": " << key.first << " " << key.second;
        ++groupsSeen[key.first];
      }
    }
  }
  EXPECT_GT(groupsSeen["beam"], 0);
  EXPECT_GT(groupsSeen["tie "], 0);
  EXPECT_GT(groupsSeen["tupl"], 0);
  EXPECT_GT(groupsSeen["slur"], 0);
  EXPECT_GT(groupsSeen["hrpn"], 0);
}

// A tuplet's first chunk says on which side its bracket stands (logical
// placement 1 above, 2 below), from the height the bracket starts at; the
// chunks of its later stems carry only the ID.
TEST(NiffExportStructure, TupletStartsSayWhichSideTheirBracketIsOn) {
  struct TCase {
    uint32_t bracketWord;
    int vertical;
  };
  for (const TCase c :
       {TCase{0x8800a00, 1}, TCase{0x8800700, 1}, TCase{0x8800600, 2}, TCase{0x8800200, 2}}) {
    SCOPED_TRACE(c.bracketWord);
    int starts = 0;
    for (const fs::path& vaz : FixtureScores()) {
      TLoaded loaded;
      ASSERT_TRUE(loaded.Load(vaz)) << vaz;
      for (CPart* part : loaded.Score().GetParts())
        for (CStaff* staff : part->GetSystemManager()->GetStaves())
          for (CLongChunkData* spanner : staff->GetSpanners())
            if (spanner->GetTag() == MakeTag("tup-"))
              static_cast<CTupletChunkData*>(spanner)->SetBracketPitch(0, c.bracketWord);
      for (int part = 0; part < loaded.Score().GetPartCount(); ++part) {
        Bytes bytes;
        std::string error;
        ASSERT_TRUE(ComposeNiffFile(loaded.Score(), part, &bytes, &error)) << error;
        for (const niff_walk::TChunkInfo& info : niff_walk::Walk(bytes).chunks) {
          if (info.path.substr(info.path.size() - 4) != "tupl") continue;
          const auto tag = [&](uint8_t id) {
            return std::find_if(info.tags.begin(), info.tags.end(),
                                [id](const auto& each) { return each.first == id; });
          };
          const bool start = tag(28) != info.tags.end();
          const auto place = tag(22);
          ASSERT_EQ(place != info.tags.end(), start) << vaz;
          if (!start) continue;
          ++starts;
          EXPECT_EQ(place->second.at(1), c.vertical) << vaz;
        }
      }
    }
    EXPECT_GT(starts, 0);
  }
}

// Barlines as strokes (1 thin, 2 thick) with repeat signs (R2 ends, R1
// starts a repeat, R6 a jump) between measure-start (|) and event (.) time slices, and
// a bar standing for four bars as one multi-measure rest (shape 12) that
// carries its bar count (tag 35).
TEST(NiffExportStructure, BarlineFormsAndMultiMeasureRests) {
  TLoaded loaded;
  ASSERT_TRUE(loaded.Load(kDataFolder / "musicxml" / "measures.vaz"));
  Bytes bytes;
  std::string error;
  ASSERT_TRUE(ComposeNiffFile(loaded.Score(), 0, &bytes, &error)) << error;
  const niff_walk::TWalk walk = niff_walk::Walk(bytes);
  std::string seen;
  for (const niff_walk::TChunkInfo& info : walk.chunks) {
    const std::string kind = info.path.substr(info.path.size() - 4);
    const uint8_t first = bytes[info.offset + 8];
    if (kind == "barl") seen += "B" + std::to_string(first) + " ";
    if (kind == "rept") seen += "R" + std::to_string(bytes[info.offset + 10]) + " ";
    if (kind == "tmsl") seen += first == 1 ? "| " : ". ";
    if (kind == "rest" && first == 12)
      for (const auto& [tagId, data] : info.tags)
        if (tagId == 35) seen += "rest*" + std::to_string(niff_walk::Be(data, 0, 2)) + " ";
  }
  EXPECT_EQ(seen,
            "B1 | . rest*4 . B1 | . B1 B1 | . . B1 B2 | "                  // single, double, final
            "B1 | . B2 B1 R1 | . R2 B1 B2 | . R2 B1 B2 B1 R1 R6 R6 R6 | "  // repeats, jumps
            "B1 | . B2 B1 R1 | . B2 B1 R1 | . B1 | B1 | . B1 | ");
}

// Chord names write the flat sign as "@"; FFIN's grid text adds the base
// fret.
TEST(NiffExportStructure, ChordSymbolsAndGrids) {
  TLoaded loaded;
  ASSERT_TRUE(loaded.Load(kDataFolder / "musicxml" / "directions.vaz"));
  struct Case {
    int partIndex;
    const char* grid;
  };
  for (const Case& c : {Case{0, "000000"}, Case{-1, "000000/5"}}) {
    SCOPED_TRACE(c.partIndex);
    Bytes bytes;
    std::string error;
    ASSERT_TRUE(ComposeNiffFile(loaded.Score(), c.partIndex, &bytes, &error)) << error;
    const niff_walk::TWalk walk = niff_walk::Walk(bytes);
    const int width = c.partIndex < 0 ? 2 : 4;
    std::vector<std::string> texts;
    for (const niff_walk::TChunkInfo& info : walk.chunks) {
      const std::string kind = info.path.substr(info.path.size() - 4);
      if (kind != "chrd" && kind != "gtgr") continue;
      const uint32_t offset =
          niff_walk::Be(bytes, info.offset + 8 + (kind == "gtgr" ? 2 : 0), width);
      ASSERT_LT(offset, walk.strings.size());
      texts.push_back(kind + " " + (walk.strings.c_str() + offset));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{std::string("gtgr ") + c.grid, "chrd F#min7/E",
                                               "chrd  ", "chrd D@dim9"}));
  }
}

// Clefs (shape, step, octave; small inside a measure, followed by the key
// in effect),
// key signatures (sharps 1-7, flats 8-14) and time signatures (common time
// -1/255, cut time -2/255) of a stored score.
TEST(NiffExportStructure, ClefsKeysAndTimeSignatures) {
  TLoaded loaded;
  ASSERT_TRUE(loaded.Load(kDataFolder / "render" / "signatures.vaz"));
  Bytes bytes;
  std::string error;
  ASSERT_TRUE(ComposeNiffFile(loaded.Score(), 0, &bytes, &error)) << error;
  std::string clefs, keys, times;
  for (const niff_walk::TChunkInfo& info : niff_walk::Walk(bytes).chunks) {
    const std::string kind = info.path.substr(info.path.size() - 4);
    const size_t data = info.offset + 8;
    if (kind == "clef")
      clefs += std::to_string(bytes[data]) + std::to_string(bytes[data + 1]) +
               std::to_string(bytes[data + 2]) +
               (std::any_of(info.tags.begin(), info.tags.end(),
                            [](const auto& tag) { return tag.first == 38; })
                    ? "s "
                    : " ");
    if (kind == "keys") keys += std::to_string(int8_t(bytes[data])) + " ";
    if (kind == "time")
      times += std::to_string(int8_t(bytes[data])) + "/" + std::to_string(bytes[data + 1]) + " ";
  }
  EXPECT_EQ(clefs.substr(0, 44), "120 260s 320s 340s 360s 121s 122s 261s 262s ");
  EXPECT_EQ(keys.substr(0, 49), "0 0 0 0 0 0 0 0 0 0 0 1 2 3 4 5 6 7 8 9 10 11 12 ");
  EXPECT_EQ(times.substr(0, 30), "-1/255 -2/255 2/4 3/4 4/4 5/4 ");
}

class NiffGoldenTest : public ::testing::TestWithParam<const char*> {};

TEST_P(NiffGoldenTest, ExportMatchesTheStoredFiles) {
  const fs::path source = kDataFolder / (std::string(GetParam()) + ".vaz");
  const std::string name = source.stem().string();
  TLoaded loaded;
  ASSERT_TRUE(loaded.Load(source)) << source;
  const bool update = std::getenv("NV_UPDATE_GOLDEN_NIFF") != nullptr;
  std::string error;
  for (int partIndex : {0, -1}) {
    Bytes written;
    ASSERT_TRUE(ComposeNiffFile(loaded.Score(), partIndex, &written, &error)) << error;
    const fs::path golden = kDataFolder / "niff" / (name + (partIndex < 0 ? ".fin" : ".nif"));
    if (update) {
      fs::create_directories(golden.parent_path());
      std::ofstream(golden, std::ios::binary)
          .write(reinterpret_cast<const char*>(written.data()), std::streamsize(written.size()));
    }
    ASSERT_TRUE(fs::exists(golden)) << golden;
    EXPECT_EQ(FirstDifference(written, ReadAll(golden)), "") << golden;
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, NiffGoldenTest,
                         ::testing::Values("render/grand-staff", "render/signatures",
                                           "musicxml/notes", "musicxml/measures",
                                           "musicxml/directions", "niff/every-symbol",
                                           "niff/three-parts", "niff/rests-and-repeats"));

class NiffSaveTest : public ::testing::Test {
 protected:
  NiffSaveTest() {
    doc.SetScore(std::make_unique<CScore>());
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = fs::path(::testing::TempDir()) / (std::string("niff_") + test->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  ~NiffSaveTest() override {
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(folder);
  }
  CScore& Score() { return *doc.GetScore(); }
  void AddParts(int count) {
    for (int i = 0; i < count; ++i) AddPart(Score(), 2, 3);
    PrepareNiffExport(Score());
  }
  CTestDocument doc;
  fs::path folder;
};

TEST_F(NiffSaveTest, SeveralPartsGoToNumberedFilesAndOnePartToTheNamedFile) {
  AddParts(3);
  std::string error;
  ASSERT_TRUE(ExportNiff(Score(), (folder / "name.nif").string(), &error)) << error;
  EXPECT_FALSE(fs::exists(folder / "name.nif"));
  for (const char* file : {"name_part1.nif", "name_part2.nif", "name_part3.nif"}) {
    ASSERT_TRUE(fs::exists(folder / file)) << file;
    Bytes bytes = ReadAll(folder / file);
    ExpectSoundFile(bytes, "NIFF", file);
  }
  ASSERT_TRUE(ExportFfin(Score(), (folder / "name.fin").string(), &error)) << error;
  ExpectSoundFile(ReadAll(folder / "name.fin"), "FFIN", "name.fin");

  CTestDocument single;
  single.SetScore(std::make_unique<CScore>());
  AddPart(*single.GetScore(), 1, 2);
  PrepareNiffExport(*single.GetScore());
  ASSERT_TRUE(ExportNiff(*single.GetScore(), (folder / "one").string(), &error)) << error;
  EXPECT_TRUE(fs::exists(folder / "one"));
  EXPECT_FALSE(fs::exists(folder / "one_part1"));
}

TEST_F(NiffSaveTest, ReadOnlyFolderIsReportedAndLeavesFilesAlone) {
  if (geteuid() == 0) GTEST_SKIP() << "the superuser writes into read-only folders";
  AddParts(2);
  const fs::path existing = folder / "name_part1.nif";
  std::ofstream(existing) << "old";
  fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  std::string error;
  EXPECT_FALSE(ExportNiff(Score(), (folder / "name.nif").string(), &error));
  EXPECT_NE(error.find("name_part1.nif"), std::string::npos) << error;
  EXPECT_FALSE(ExportFfin(Score(), (folder / "name.fin").string(), &error));
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
  EXPECT_EQ(ReadAll(existing), (Bytes{'o', 'l', 'd'}));
  EXPECT_FALSE(fs::exists(folder / "name_part2.nif"));
  EXPECT_FALSE(fs::exists(folder / "name.fin"));
}

TEST_F(NiffSaveTest, AFailingPartStopsTheSaveAndNamesItsFile) {
  AddParts(3);
  fs::create_directories(folder / "name_part2.nif");  // nothing may replace a folder
  std::string error;
  EXPECT_FALSE(ExportNiff(Score(), (folder / "name.nif").string(), &error));
  EXPECT_NE(error.find("name_part2.nif"), std::string::npos) << error;
  EXPECT_TRUE(fs::exists(folder / "name_part1.nif"));
  EXPECT_TRUE(fs::is_directory(folder / "name_part2.nif"));
  EXPECT_FALSE(fs::exists(folder / "name_part3.nif"));
}

TEST_F(NiffSaveTest, FfinRefusesTextsPastItsSixteenBitOffsets) {
  AddPart(Score(), 3, 1);
  CSystemManager& staves = *Score().GetParts().front()->GetSystemManager();
  for (int i = 0; i < 3; ++i) {
    staves.GetStaff(i)->SetName(std::string(40000, char('a' + i)));
    staves.GetSystem(0)->GetMeasure(i)->SetShown(true);
  }
  PrepareNiffExport(Score());
  std::string error;
  Bytes bytes;
  EXPECT_FALSE(ComposeNiffFile(Score(), -1, &bytes, &error));
  EXPECT_NE(error.find("16-bit"), std::string::npos) << error;
  ASSERT_TRUE(ComposeNiffFile(Score(), 0, &bytes, &error)) << error;
  ExpectSoundFile(bytes, "NIFF", "long names");
}

// A hyphenated word is one lyric chunk holding its syllables; the events of
// its later syllables write continuations with the word's ID, in both forms.
TEST_F(NiffSaveTest, HyphenatedWordsAreJoinedWithContinuations) {
  AddPart(Score(), 1, 1);
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  CMeasure& bar = *Score().GetParts().front()->GetSystemManager()->GetSystem(0)->GetMeasure(0);
  const std::pair<const char*, char> syllables[] = {
      {"Hal", '-'}, {"le", '-'}, {"lu", ' '}, {"jah", ' '}};
  for (int i = 0; i < 4; ++i)
    AddChord(direct, bar, MeasurePos(i * 0x2000), 0, 4, {{2}})
        ->GetVe()
        ->SetLyric(TLyric(syllables[i].first, syllables[i].second, 0), 0);
  PrepareNiffExport(Score());
  struct Case {
    int partIndex;
    uint32_t verse;
  };
  for (const Case& c : {Case{0, 1}, Case{-1, 0}}) {
    SCOPED_TRACE(c.partIndex);
    Bytes bytes;
    std::string error;
    ASSERT_TRUE(ComposeNiffFile(Score(), c.partIndex, &bytes, &error)) << error;
    const niff_walk::TWalk walk = niff_walk::Walk(bytes);
    ASSERT_TRUE(walk.errors.empty()) << walk.errors.front();
    const bool isLong = c.partIndex >= 0;
    std::vector<std::string> seen;
    for (const niff_walk::TChunkInfo& info : walk.chunks) {
      if (info.path.substr(info.path.size() - 4) != "lyrc") continue;
      const size_t data = info.offset + 8;
      const uint32_t offset = niff_walk::Be(bytes, data, isLong ? 4 : 2);
      EXPECT_EQ(bytes[data + (isLong ? 4 : 2)], c.verse);
      std::string text =
          offset == (isLong ? 0xFFFFFFFFu : 0xFFFFu) ? "~" : walk.strings.c_str() + offset;
      for (const auto& [tagId, tagData] : info.tags) {
        if (tagId == 18) text += " id" + std::to_string(niff_walk::Be(tagData, 0, 2));
        if (tagId == 28) text += " n" + std::to_string(niff_walk::Be(tagData, 0, 2));
      }
      seen.push_back(text);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Hal\\-le\\-lu id0 n3", "~ id0", "~ id0", "jah"}));
  }
}

// Articulations and ornaments of a stem, each its own chunk placed above (1)
// or below (2), a mordent's own accidental small and anchored to it.
TEST_F(NiffSaveTest, ArticulationsOrnamentsAndTremolo) {
  AddPart(Score(), 1, 1);
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  CMeasure& bar = *Score().GetParts().front()->GetSystemManager()->GetSystem(0)->GetMeasure(0);
  CStemChunk* stem = AddChord(direct, bar, 0, 0, 4, {{2}});
  using A = TStemArticulations;
  A marks = stem->GetArticulations();
  marks[A::kAccent] = -1;
  marks[A::kStaccato] = -1;
  marks[A::kTenuto] = 1;
  marks[A::kInvertedMordent] = 1;
  marks[A::kOrnamentBelow] = 1;  // sharp
  marks[A::kMordent] = -1;
  marks[A::kOrnamentAbove] = 2;  // flat
  marks[A::kTremolo] = 3;
  stem->SetArticulations(marks);
  stem->SetFermata(CDurationChunk::kFermataAbove);
  const Bytes bytes = FirstPartNiff(Score());
  std::string seen;
  for (const niff_walk::TChunkInfo& info : niff_walk::Walk(bytes).chunks) {
    const std::string kind = info.path.substr(info.path.size() - 4);
    if (kind != "artc" && kind != "ornm" && kind != "acdl" && kind != "tmlo") continue;
    const size_t data = info.offset + 8;
    seen += kind + std::to_string(kind == "artc" || kind == "ornm" ? niff_walk::Be(bytes, data, 2)
                                                                   : bytes[data]);
    for (const auto& [tagId, tagData] : info.tags) {
      if (tagId == 22) seen += "/" + std::to_string(tagData[1]);
      if (tagId == 38) seen += "s";
    }
    seen += " ";
  }
  EXPECT_EQ(seen, "artc8/1 artc2/1 artc4/1 artc3/2 ornm1/2 acdl4s/2 ornm2/1 acdl2s/1 tmlo3 ");
}

// A head drawn on the other staff of a grand staff is written as the step
// of the same note on its stem's own staff (NIFF has no other), so that it
// keeps its pitch: in the first bar of the bass staff, C3 G3 C4 and then E4
// drawn on the treble staff's bottom line, step 12 of the bass staff.
TEST(NiffExportStructure, HeadsOnTheOtherStaffKeepTheirPitch) {
  TLoaded loaded;
  ASSERT_TRUE(loaded.Load(kDataFolder / "recognition" / "engraved" / "cross-staff.vaz"));
  const CMeasure& bass =
      *loaded.Score().GetParts().front()->GetSystemManager()->GetSystem(0)->GetMeasure(1);
  std::vector<CVerticalEventChunk*> events;
  bass.CollectVerticalEvents(events);
  ASSERT_GE(events.size(), 4u);
  const CNoteChunk& drawnAbove =
      *static_cast<const CStemChunk*>(events[3]->GetVoiceChunk(0))->GetNotes().at(0);
  ASSERT_EQ(drawnAbove.GetPitch(), kStaffAbove | kBottomLineStep);
  ASSERT_EQ(drawnAbove.GetSoundingKey(), 64);
  Bytes bytes;
  std::string error;
  ASSERT_TRUE(ComposeNiffFile(loaded.Score(), 0, &bytes, &error)) << error;
  // The heads of the second staff's first bar, in file order.
  std::vector<int> steps;
  int staves = 0, barlines = 0;
  for (const niff_walk::TChunkInfo& info : niff_walk::Walk(bytes).chunks) {
    const std::string kind = info.path.substr(info.path.size() - 4);
    if (kind == "sthd") ++staves, barlines = 0;
    if (kind == "barl") ++barlines;
    if (staves == 2 && barlines == 1 && kind == "note")
      steps.push_back(int8_t(bytes[info.offset + 9]));
  }
  EXPECT_EQ(steps, (std::vector<int>{3, 7, 10, 12, 10}));
}

// Which stem a trill and a tempo change go with, and whether the trill has
// an extension line. Each case: one line of quarters (or a half) in two
// 4/4 bars, the spanner's start and end positions in bar 1, and the chunk
// sequence of the first bar and the empty second: | measure and . event time slices, s stems, n
// note heads, the ornament with its shape, ID (letters by first use), width (w) and node count, and
// T a tempo text.
TEST_F(NiffSaveTest, TrillsAndTempoChangesGoWithTheirStems) {
  struct TCase {
    const char* what;
    std::vector<std::pair<MeasurePos, int32_t>> notes;  // position, duration code
    ChunkTag spanner;
    MeasurePos from, to;
    const char* expected;
  };
  const ChunkTag trill = MakeTag("tri-"), tempo = MakeTag("acc-");
  const TCase cases[] = {
      {"a trill over one note of several",
       {{0x0800, 4}, {0x2800, 4}},
       trill,
       0x0700,
       0x0900,
       "| . s ornm7 n . s n . | . |"},
      {"a trill over a half note followed by another note",
       {{0x0800, 3}, {0x4800, 4}},
       trill,
       0x0700,
       0x7000,
       "| . s ornm10/w/2#A n . s n ornm10#A . | . |"},
      {"a trill over the line's last note",
       {{0x0800, 4}, {0x2800, 4}},
       trill,
       0x2700,
       0x7000,
       "| . s n . s ornm7 n . | . |"},
      {"a tempo change just before an event waits for its time slice",
       {{0x0800, 4}, {0x2800, 4}},
       tempo,
       0x2700,
       0x4000,
       "| . s n . T s n . | . |"},
      {"a tempo change after the last event is written at once",
       {{0x0800, 4}},
       tempo,
       0x7000,
       0x7100,
       "| . s n T . | . |"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    CTestDocument one;
    one.SetScore(std::make_unique<CScore>());
    CScore& score = *one.GetScore();
    AddPart(score, 1, 2);
    COperationManager direct(&one, nullptr, &one.GetIdCounter());
    CMeasure& bar = *score.GetParts().front()->GetSystemManager()->GetSystem(0)->GetMeasure(0);
    for (const auto& [position, code] : c.notes) AddChord(direct, bar, position, 0, code, {{2}});
    ASSERT_TRUE(CreateSpannerWithUndo(direct, c.spanner, c.spanner == tempo ? 3 : 0, &bar, c.from,
                                      &bar, c.to));
    PrepareNiffExport(score);
    Bytes bytes;
    std::string error;
    ASSERT_TRUE(ComposeNiffFile(score, 0, &bytes, &error)) << error;
    std::string seen;
    std::map<uint32_t, char> letters;
    for (const niff_walk::TChunkInfo& info : niff_walk::Walk(bytes).chunks) {
      if (info.path.find("/staf/") == std::string::npos) continue;
      const std::string kind = info.path.substr(info.path.size() - 4);
      const size_t data = info.offset + 8;
      if (kind == "tmsl") {
        seen += bytes[data] == 1 ? "| " : ". ";
      } else if (kind == "stem") {
        seen += "s ";
      } else if (kind == "note") {
        seen += "n ";
      } else if (kind == "tmpo") {
        seen += "T ";
      } else if (kind == "ornm") {
        seen += "ornm" + std::to_string(niff_walk::Be(bytes, data, 2));
        for (const auto& [tagId, tagData] : info.tags) {
          if (tagId == 18)
            seen += std::string("#") +
                    letters.emplace(niff_walk::Be(tagData, 0, 2), char('A' + letters.size()))
                        .first->second;
          if (tagId == 48) seen += "/w";
          if (tagId == 28) seen += "/" + std::to_string(niff_walk::Be(tagData, 0, 2));
        }
        seen += " ";
      }
    }
    if (!seen.empty()) seen.pop_back();
    EXPECT_EQ(seen, c.expected);
  }
}

// Tags of the chunks of the first staff, in file order, by chunk kind:
// one byte or 16-bit words as numbers (a point gives two).
struct TTaggedChunk {
  std::string kind;
  std::map<int, std::vector<int>> tags;
};
std::vector<TTaggedChunk> StaffChunks(const Bytes& bytes,
                                      std::initializer_list<const char*> kinds) {
  std::vector<TTaggedChunk> found;
  for (const niff_walk::TChunkInfo& info : niff_walk::Walk(bytes).chunks) {
    const std::string kind = info.path.substr(info.path.size() - 4);
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) continue;
    TTaggedChunk chunk{kind, {}};
    for (const auto& [tagId, data] : info.tags) {
      std::vector<int>& values = chunk.tags[tagId];
      if (data.size() == 1) values.push_back(data[0]);
      for (size_t at = 0; at + 2 <= data.size(); at += 2)
        values.push_back(int16_t(niff_walk::Be(data, at, 2)));
    }
    found.push_back(chunk);
  }
  return found;
}

// A stem's place is its end, from the staff's bottom line (up is negative),
// and its height runs from the farthest head to that end; in steps of an
// eighth of the staff height (one dot of rounding either way).
TEST_F(NiffSaveTest, StemsArePlacedAtTheirLaidOutEnds) {
  struct TCase {
    const char* what;
    int32_t code;
    std::initializer_list<THeadSpec> heads;
    int32_t height;  // steps, up positive
    int endSteps;    // the end above the bottom line
    int heightSteps;
  };
  const TCase cases[] = {
      {"a quarter with its stem up", 4, {{2}}, 7, 9, 7},
      {"a chord spans its heads and the stem", 4, {{0}, {4}}, 7, 11, 11},
      {"a stem down ends below its lowest head", 4, {{6}}, -7, -1, 7},
      {"a whole note has no height", 2, {{3}}, 0, 3, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TOneBarScore one;
    COperationManager& direct = one.direct;
    CMeasure& bar = one.Bar();
    CStemChunk* stem = AddChord(direct, bar, 0x0800, 0, c.code, c.heads);
    ASSERT_TRUE(stem);
    stem->SetStemHeight(c.height * 256);
    const Bytes bytes = FirstPartNiff(*one.GetScore());
    const std::vector<TTaggedChunk> chunks = StaffChunks(bytes, {"sthd", "stem"});
    ASSERT_EQ(chunks.size(), 2u);
    const double step = chunks[0].tags.at(17).at(0) / 8.0;
    EXPECT_NEAR(chunks[1].tags.at(1).at(1), -c.endSteps * step, 1.0);
    EXPECT_NEAR(chunks[1].tags.at(17).at(0), c.heightSteps * step, 1.0);
  }
}

// Each event's time slice stands where the event is laid out, from the
// measure start; a grace note shares the slice of its main note and stands
// left of it; a rest stands at its slice.
TEST_F(NiffSaveTest, TimeSlicesStandAtTheirEvents) {
  AddPart(Score(), 1, 1);
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  CMeasure& bar = *Score().GetParts().front()->GetSystemManager()->GetSystem(0)->GetMeasure(0);
  AddChord(direct, bar, 0x0800, 0, 4, {{2}});
  AddChord(direct, bar, 0x2400, 0, 5, {{5}})->GetVe()->SetGrace(true);
  AddChord(direct, bar, 0x2800, 0, 4, {{4}});
  AddRest(direct, bar, 0x4800, 0, 3);
  const Bytes bytes = FirstPartNiff(Score());
  std::vector<int> slices, places;
  for (const TTaggedChunk& chunk : StaffChunks(bytes, {"tmsl", "stem", "rest"})) {
    if (chunk.kind == "tmsl" && chunk.tags.at(1).at(0) > 0)
      slices.push_back(chunk.tags.at(1).at(0));
    if (chunk.kind != "tmsl") places.push_back(chunk.tags.at(1).at(0));
  }
  // Three events, then the closing barline's slices at the measure's end.
  ASSERT_EQ(slices.size(), 5u);
  EXPECT_TRUE(std::is_sorted(slices.begin(), slices.end()));
  EXPECT_LT(slices[0], slices[1]);
  EXPECT_LT(slices[1], slices[2]);
  ASSERT_EQ(places.size(), 4u);
  EXPECT_LT(places[1], 0);       // the grace stem
  EXPECT_GE(places[2], 0);       // its main note
  EXPECT_NEAR(places[3], 0, 1);  // the rest
}

// A slur's start and end share an ID, the start says which way it bends
// (1 above the notes, 2 below) and both inner control points lie on that
// side of the ends.
TEST_F(NiffSaveTest, SlursCarryTheirControlPoints) {
  for (const bool below : {false, true}) {
    SCOPED_TRACE(below ? "below" : "above");
    TOneBarScore one;
    COperationManager& direct = one.direct;
    CMeasure& bar = one.Bar();
    AddChord(direct, bar, 0x0800, 0, 4, {{2}});
    AddChord(direct, bar, 0x2800, 0, 4, {{4}});
    AddChord(direct, bar, 0x4800, 0, 4, {{3}});
    CSlurChunkData* slur = CreateSlurWithUndo(direct, &bar, 0x0700, &bar, 0x2900);
    ASSERT_TRUE(slur);
    slur->FlipWithUndo(direct, below);
    const Bytes bytes = FirstPartNiff(*one.GetScore());
    std::string order;
    for (const TTaggedChunk& chunk : StaffChunks(bytes, {"stem", "slur"}))
      order += chunk.kind == "stem" ? "s" : "S";
    EXPECT_EQ(order, "sSsSs");  // with the first stem and with the second
    const std::vector<TTaggedChunk> ends = StaffChunks(bytes, {"slur"});
    ASSERT_EQ(ends.size(), 2u);
    const auto& start = ends[0].tags;
    const auto& end = ends[1].tags;
    EXPECT_EQ(start.at(18), end.at(18));
    EXPECT_EQ(start.at(28).at(0), 2);
    EXPECT_FALSE(end.count(28));
    EXPECT_EQ(start.at(44).at(0), below ? 2 : 1);
    EXPECT_GT(start.at(6).at(0), 0);  // the outgoing point lies right of the start
    EXPECT_LT(end.at(5).at(0), 0);    // the incoming one left of the end
    EXPECT_EQ(start.at(6).at(1) > 0, below);
    EXPECT_EQ(end.at(5).at(1) > 0, below);
    EXPECT_TRUE(start.count(1) && end.count(1));
  }
}

// Symbols of a measure stand at the height their position words give, from
// the staff's bottom line (up negative, in steps of an eighth of the staff
// height): words and glyphs by the bottom of their drawn rectangle, a
// breath mark by its centre, a hairpin and a jump by their top.
TEST_F(NiffSaveTest, MeasureSymbolsStandAtTheirStoredHeights) {
  // A position word on the own staff, steps above its bottom line.
  const auto word = [](int steps) { return 0x8000000u | (uint32_t(0x8000 + steps) << 8); };
  using TInsert = std::function<void(COperationManager&, CMeasure&)>;
  const auto simple = [&](ChunkTag tag, int32_t kind, int steps) -> TInsert {
    return [=](COperationManager& op, CMeasure& bar) {
      const ObjectId id = op.NewObjectId();
      op.Apply(new COpSimpleMeasureChunkIns(&bar, tag, kind, id, 0x2000));
      static_cast<CSimpleMeasureChunk*>(bar.FindChunkById(id))->SetPositionWord(word(steps));
    };
  };
  const auto span = [&](ChunkTag tag, int32_t kind, int steps) -> TInsert {
    return [=](COperationManager& op, CMeasure& bar) {
      CLongChunkData* data = CreateSpannerWithUndo(op, tag, kind, &bar, 0x1000, &bar, 0x6000);
      ASSERT_TRUE(data);
      data->SetBasePitch(word(steps));
    };
  };
  struct TCase {
    const char* what;
    TInsert insert;
    const char* kind;
    int stepsUp;  // of the chunk's place
    int heightSteps = -1;
  };
  const TCase cases[] = {
      {"a dynamic over the staff", simple(tags::kDynamic, 5, 12), "dynm", 11},
      {"a dynamic under the staff", simple(tags::kDynamic, 5, -4), "dynm", -5},
      {"a pedal mark", simple(tags::kPedal, 1, -3), "pdlp", -4},
      {"a rehearsal mark", simple(tags::kRehearsal, 2, 12), "fing", 11},
      {"a tempo word", simple(tags::kTempoWord, 3, 14), "tmpo", 13},
      {"a breath mark", simple(tags::kBreath, 0, 10), "rest", 10},
      {"a metronome mark",
       [&](COperationManager& op, CMeasure& bar) {
         InsertTempoMarkWithUndo(op, &bar, 0x2000, op.NewObjectId())->SetPositionWord(word(12));
       },
       "tmpo", 12},
      {"a chord diagram",
       [&](COperationManager& op, CMeasure& bar) {
         const ObjectId id = op.NewObjectId();
         op.Apply(new COpGuitarChordChunkIns(&bar, id, 0x2000));
         static_cast<CGuitarChordChunk*>(bar.FindChunkById(id))->SetPositionWord(word(13));
       },
       "gtgr", 11},
      {"a jump sign at its barline",
       [&](COperationManager& op, CMeasure& bar) {
         CBarlineChunk* barline = bar.GetBarline(false);
         ASSERT_TRUE(barline);
         const ObjectId id = op.NewObjectId();
         op.Apply(new COpJumpSymbolIns(barline, id, CJumpChunk::kSegno));
         barline->FindJump(id)->SetPlacement(word(10), 0);
       },
       "rept", 14},
      {"a hairpin opens two steps either side of its base", span(MakeTag("dyn-"), 1, 10), "hrpn",
       12, 4},
      {"an octave line", span(MakeTag("al8-"), 5, 14), "octv", 13, 2},
      {"a crescendo word", span(MakeTag("cre-"), 1, -6), "dynm", -7},
      {"a tempo change", span(MakeTag("acc-"), 3, 13), "tmpo", 12},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TOneBarScore one;
    COperationManager& direct = one.direct;
    CMeasure& bar = one.Bar();
    c.insert(direct, bar);
    const Bytes bytes = FirstPartNiff(*one.GetScore());
    // The staff header, then the symbol (a span's start comes before its end).
    const std::vector<TTaggedChunk> chunks = StaffChunks(bytes, {"sthd", c.kind});
    ASSERT_GE(chunks.size(), 2u);
    const double step = chunks[0].tags.at(17).at(0) / 8.0;
    ASSERT_TRUE(chunks[1].tags.count(1));
    EXPECT_NEAR(chunks[1].tags.at(1).at(1), -c.stepsUp * step, 1.0);
    if (c.heightSteps >= 0) EXPECT_NEAR(chunks[1].tags.at(17).at(0), c.heightSteps * step, 1.0);
  }
}

// A clef is drawn across the staff, from a step above the top line to a
// step below the bottom line; its place lies that span's share down: near
// the G line, on the F line, on the middle line.
TEST_F(NiffSaveTest, ClefsStandOnTheirOwnLine) {
  struct TCase {
    int32_t kind;
    double stepsUp;  // above the bottom line
  };
  for (const TCase& c : {TCase{1, 9 - 6.16}, TCase{2, 9 - 3.13}, TCase{4, 4}, TCase{10, 4}}) {
    SCOPED_TRACE(c.kind);
    TOneBarScore one;
    CMeasure& bar = one.Bar();
    AddClef(bar, 0, c.kind);
    const Bytes bytes = FirstPartNiff(*one.GetScore());
    const std::vector<TTaggedChunk> chunks = StaffChunks(bytes, {"sthd", "clef"});
    ASSERT_GE(chunks.size(), 2u);
    const double step = chunks[0].tags.at(17).at(0) / 8.0;
    EXPECT_NEAR(chunks[1].tags.at(1).at(1), -c.stepsUp * step, 1.0);
  }
}

// A symbol placed on the staff below or above its own is measured on that
// staff, then written from its own staff's bottom line.
TEST_F(NiffSaveTest, SymbolsPlacedOnANeighbourStaffKeepTheirHeight) {
  struct TCase {
    const char* what;
    int staff;
    uint32_t placement;  // of the pitch part of the word
    int neighbour;
  };
  const TCase cases[] = {
      {"on the staff below", 0, kStaffBelow, 1},
      {"on the staff above", 1, kStaffAbove, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    CTestDocument one;
    one.SetScore(std::make_unique<CScore>());
    AddPart(*one.GetScore(), 2, 1);
    COperationManager direct(&one, nullptr, &one.GetIdCounter());
    CSystem& system = *one.GetScore()->GetParts().front()->GetSystemManager()->GetSystem(0);
    for (int staff : {0, 1}) system.GetMeasure(staff)->SetShown(true);
    CMeasure& bar = *system.GetMeasure(c.staff);
    const ObjectId id = direct.NewObjectId();
    direct.Apply(new COpSimpleMeasureChunkIns(&bar, tags::kDynamic, 5, id, 0x2000));
    // Its rectangle's bottom on the top line of the other staff.
    static_cast<CSimpleMeasureChunk*>(bar.FindChunkById(id))
        ->SetPositionWord((c.placement | (kBottomLineStep + 9)) << 8);
    const Bytes bytes = FirstPartNiff(*one.GetScore());
    std::vector<std::vector<int>> staves;  // place and height of each staff
    std::vector<int> dynamic;
    for (const TTaggedChunk& chunk : StaffChunks(bytes, {"sthd", "dynm"})) {
      if (chunk.kind == "sthd")
        staves.push_back({chunk.tags.at(1).at(1), chunk.tags.at(17).at(0)});
      else
        dynamic = chunk.tags.at(1);
    }
    ASSERT_EQ(staves.size(), 2u);
    ASSERT_EQ(dynamic.size(), 2u);
    const auto& own = staves[size_t(c.staff)];
    const auto& other = staves[size_t(c.neighbour)];
    EXPECT_NEAR(dynamic[1], other[0] - own[0] - own[1], 1.0);
  }
}

// The lines of a text share the height the block has in its style's font,
// hanging down from its position word: each a third of it below the last.
TEST_F(NiffSaveTest, EachLineOfATextHasItsOwnPlace) {
  AddPart(Score(), 1, 1);
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  CMeasure& bar = *Score().GetParts().front()->GetSystemManager()->GetSystem(0)->GetMeasure(0);
  CTextChunk* text = InsertTextWithUndo(direct, &bar, 0x2000);
  ASSERT_TRUE(text);
  const TTextBlock block{{"Allegro", "con brio"}, 0};
  text->SetTextBlock(block);
  text->SetPositionWord(0x8801000);  // eight steps above the top line
  const Bytes bytes = FirstPartNiff(Score());
  std::vector<TTaggedChunk> chunks = StaffChunks(bytes, {"sthd", "text"});
  // Staff names have no place.
  std::erase_if(chunks, [](const TTaggedChunk& c) { return c.kind == "text" && !c.tags.count(1); });
  ASSERT_EQ(chunks.size(), 3u);
  const int staffHeight = chunks[0].tags.at(17).at(0);
  const double third = MeasureTextBlock(Score().GetTextStyles(), block).cy * 300.0 / 9144.0 / 3.0;
  ASSERT_GT(third, 1.0);
  const double top = -2.0 * staffHeight;
  EXPECT_NEAR(chunks[1].tags.at(1).at(1), top + third, 1.0);
  EXPECT_NEAR(chunks[2].tags.at(1).at(1), top + 2 * third, 1.0);
}

// The setup section: what each form says about parts and identification.
TEST_F(NiffSaveTest, SetupSectionOfBothForms) {
  AddParts(2);
  Score().SetComposer("");
  Score().SetTitle("Song");
  std::string error;
  struct Case {
    int partIndex;
    bool multiPartTag, lyricOffsets;
  };
  for (const Case& c : {Case{-1, true, false}, Case{1, false, true}}) {
    SCOPED_TRACE(c.partIndex);
    Bytes bytes;
    ASSERT_TRUE(ComposeNiffFile(Score(), c.partIndex, &bytes, &error)) << error;
    niff_walk::TWalk walk = niff_walk::Walk(bytes);
    ASSERT_TRUE(walk.errors.empty()) << walk.errors.front();
    auto find = [&](const std::string& path) {
      for (const auto& info : walk.chunks)
        if (info.path == path) return &info;
      return static_cast<const niff_walk::TChunkInfo*>(nullptr);
    };
    const auto* nnfo = find("RIFX/setp/nnfo");
    ASSERT_TRUE(nnfo);
    EXPECT_EQ(nnfo->size, c.multiPartTag ? 14u + 4u : 14u);
    if (c.multiPartTag) EXPECT_EQ(niff_walk::Be(bytes, nnfo->offset + 8 + 14, 2), (160u << 8) | 2u);
    const auto* part = find("RIFX/setp/prts/part");
    ASSERT_TRUE(part);
    EXPECT_EQ(part->size, c.lyricOffsets ? 14u + 4 * 6 : 10u);
    EXPECT_TRUE(find("RIFX/setp/INFO/INAM"));
    EXPECT_FALSE(find("RIFX/setp/INFO/IART"));
    EXPECT_EQ(walk.fixedLengths["text"], c.partIndex < 0 ? 2 : 4);
  }
}

}  // namespace
}  // namespace nv::test
