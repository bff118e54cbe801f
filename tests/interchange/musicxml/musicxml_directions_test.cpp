#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "interchange/musicxml/musicxml_check.h"
#include "interchange/musicxml/musicxml_writer.h"
#include "notation/all8_chunk_data.h"
#include "notation/guitar_chord_chunk.h"
#include "notation/hairpin_chunk.h"
#include "notation/simple_measure_chunk.h"
#include "notation/tempo_mark_chunk.h"
#include "notation/text_chunk.h"
#include "support/note_builder.h"
#include "support/score_skeleton.h"
#include "support/test_chunks.h"
#include "support/test_document.h"

namespace nv::test {
namespace {

constexpr uint32_t kUnderTheStaff = 0x87ffa00;
constexpr uint32_t kOverTheStaff = 0x8801200;

class MusicXmlDirectionsTest : public ::testing::Test {
 protected:
  MusicXmlDirectionsTest() {
    doc.SetScore(std::make_unique<CScore>());
    folder = std::filesystem::path(::testing::TempDir()) /
             ("directions_" +
              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  CScore& score() { return *doc.GetScore(); }
  CMeasure& M(int bar, int staff = 0) {
    return *score().GetParts().front()->GetSystemManager()->GetSystem(bar)->GetMeasure(staff);
  }
  ObjectId NewId() { return doc.GetIdCounter().NewId(); }
  template <typename T>
  T* Place(int bar, T* chunk, MeasurePos position, uint32_t word) {
    chunk->SetPositionWord(word);
    return PlaceChunk(M(bar), chunk, position);
  }
  std::filesystem::path Export() {
    const auto path = folder / "directions.xml";
    CMusicXmlWriter writer(score(), path.string());
    writer.SetEncodingDate("2026-01-02");
    std::string error;
    EXPECT_TRUE(writer.Write(nullptr, 0, &error)) << error;
    EXPECT_EQ(MusicXmlValidationErrors(path), "");
    return path;
  }
  void Check(const std::filesystem::path& file,
             std::initializer_list<std::pair<std::string, std::string>> checks) {
    for (const auto& [query, expected] : checks) EXPECT_EQ(XPath(file, query), expected) << query;
  }

  CTestDocument doc;
  COperationManager direct{&doc, nullptr, &doc.GetIdCounter()};
  std::filesystem::path folder;
};

CGuitarChunkData Chord(uint8_t root, const char* quality, const char* extension, uint8_t bass) {
  CGuitarChunkData chord;
  chord.root = root;
  chord.bass = bass;
  std::strncpy(chord.quality, quality, sizeof chord.quality);
  std::strncpy(chord.suffix1, extension, sizeof chord.suffix1);
  return chord;
}

// Every kind of direction, hairpins and ottavas with their numbers, and
// chord symbols; what the DTD refuses is left out.
TEST_F(MusicXmlDirectionsTest, DirectionsAndHarmonyAreWrittenWhereTheirSymbolsStand) {
  NV_REQUIRE_MUSICXML_DTD();
  AddPart(score(), 1, 8);
  AddClef(M(0), 0, CClefChunk::kTreble);
  tagETextStyle lyric;
  lyric.SetName("Lyric");
  lyric.font.lfHeight = -13;
  lyric.font.SetFaceName("Arial");
  lyric.color = 0xFF0000;
  const int lyricStyle = score().GetTextStyles().Add(lyric);

  // Bar 1.
  Place(0, new CDynaSymbolChunk(NewId(), 7), 0x1000, kUnderTheStaff);
  Place(0, new CPedalChunk(NewId(), CPedalChunk::kDown), 0x1100, kUnderTheStaff);
  Place(0, new CPedalChunk(NewId(), CPedalChunk::kUp), 0x1200, kUnderTheStaff);
  Place(0, new CRehearsalChunk(NewId(), 2), 0x1300, kOverTheStaff);
  Place(0, new CTempoSymbolChunk(NewId(), 5), 0x1400, kOverTheStaff);
  auto* ownWord = Place(0, new CTempoSymbolChunk(NewId(), 5), 0x1500, kOverTheStaff);
  ownWord->SetUncommonName("Vivace & forte");
  auto* metronome = Place(0, new CTempoMarkChunk(NewId()), 0x1600, kOverTheStaff);
  metronome->SetTempo({4, 1, 60}, true);
  auto* noUnit = Place(0, new CTempoMarkChunk(NewId()), 0x1700, kOverTheStaff);
  noUnit->SetTempo({0, 0, 90}, true);
  auto* expression = Place(0, new CExpressionChunk(NewId()), 0x1800, kOverTheStaff);
  expression->SetUncommonName("dolce");
  auto* text = Place(0, new CTextChunk(NewId()), 0x1900, kOverTheStaff);
  TTextBlock block;
  block.lines = {"first", "second"};
  block.style = lyricStyle;
  text->SetTextBlock(block);
  auto* stray = Place(0, new CTextChunk(NewId()), 0x1a00, kOverTheStaff);
  block.style = score().GetTextStyles().GetSize();
  stray->SetTextBlock(block);
  CGuitarChunkData fSharp = Chord(0x44, "m", "7", 3);
  fSharp.stringsAndFrets = 0x65;
  fSharp.baseFret = 5;
  fSharp.strings[0] = 2;
  Place(0, new CGuitarChordChunk(NewId()), 0x1b00, kOverTheStaff)->SetChord(fSharp);
  Place(0, new CGuitarChordChunk(NewId()), 0x1c00, kOverTheStaff)->SetChord(Chord(0, "", "", 0));
  Place(0, new CGuitarChordChunk(NewId()), 0x1d00, kOverTheStaff)->SetChord(Chord(0x82, "dim", "9", 0));

  // Hairpins: bar 3 to 5 and bar 4 to 6 (numbers 1 and 2), then seven open
  // at once in bar 7 (the seventh writes nothing); an ottava over bar 2.
  ASSERT_NE(CreateHairpinWithUndo(direct, &M(2), 0x1000, &M(4), 0x1000, 1), nullptr);
  ASSERT_NE(CreateHairpinWithUndo(direct, &M(3), 0x1000, &M(5), 0x1000, 2), nullptr);
  for (int i = 0; i < 7; ++i)
    ASSERT_NE(CreateHairpinWithUndo(direct, &M(6), 0x1000 + i * 0x100, &M(7), 0x2000 + i * 0x100, 1),
              nullptr);
  ASSERT_NE(CreateOttavaWithUndo(direct, &M(1), 0x1000, &M(1), 0x6000, CAll8ChunkData::kOctaveUp),
            nullptr);

  const auto file = Export();
  const std::string m = "/score-partwise/part/measure";
  const std::string d = m + "[1]/direction";
  Check(file, {
      {"string(" + d + "[1]/@placement)", "below"},
      {"count(" + d + "[1]/direction-type/dynamics/mf)", "1"},
      {"string(" + d + "[1]/staff)", "1"},
      {"string(" + d + "[2]/direction-type/pedal/@type)", "start"},
      {"string(" + d + "[3]/direction-type/pedal/@type)", "stop"},
      {"string(" + d + "[4]/@placement)", "above"},
      {"string(" + d + "[4]/direction-type/rehearsal)", "3"},
      {"string(" + d + "[4]/direction-type/rehearsal/@enclosure)", "circle"},
      {"string(" + d + "[5]/direction-type/words)", "Allegro"},
      {"string(" + d + "[5]/direction-type/words/@font-weight)", "bold"},
      {"string(" + d + "[6]/direction-type/words)", "Vivace & forte"},
      {"string(" + d + "[7]/direction-type/metronome/beat-unit)", "quarter"},
      {"count(" + d + "[7]/direction-type/metronome/beat-unit-dot)", "1"},
      {"string(" + d + "[7]/direction-type/metronome/per-minute)", "60"},
      {"count(" + d + "/direction-type/metronome)", "1"},
      {"string(" + d + "[8]/direction-type/words)", "dolce"},
      {"string(" + d + "[9]/direction-type/words)", "first\nsecond"},
      {"string(" + d + "[9]/direction-type/words/@font-family)", "Arial"},
      {"string(" + d + "[9]/direction-type/words/@font-size)", "13"},
      {"string(" + d + "[9]/direction-type/words/@font-style)", "normal"},
      {"string(" + d + "[9]/direction-type/words/@font-weight)", "normal"},
      {"string(" + d + "[9]/direction-type/words/@color)", "#0000FF"},
      {"count(" + d + "[10]/direction-type/words/@*)", "0"},
      {"string(" + d + "[10]/direction-type/words)", "first\nsecond"},
      // F#m7/E with a six-string frame at position 5.
      {"count(" + m + "[1]/harmony)", "2"},
      {"string(" + m + "[1]/harmony[1]/root/root-step)", "F"},
      {"string(" + m + "[1]/harmony[1]/root/root-alter)", "1"},
      {"string(" + m + "[1]/harmony[1]/kind)", "minor-seventh"},
      {"string(" + m + "[1]/harmony[1]/bass/bass-step)", "E"},
      {"count(" + m + "[1]/harmony[1]/bass/bass-alter)", "0"},
      {"string(" + m + "[1]/harmony[1]/frame/first-fret)", "5"},
      {"string(" + m + "[1]/harmony[1]/frame/frame-note[1]/string)", "6"},
      {"string(" + m + "[1]/harmony[1]/frame/frame-note[1]/fret)", "6"},
      {"string(" + m + "[1]/harmony[1]/frame/frame-note[2]/fret)", "0"},
      {"count(" + m + "[1]/harmony[1]/staff)", "0"},
      // Dim 9 gives "major"; no diagram, no frame.
      {"string(" + m + "[1]/harmony[2]/kind)", "major"},
      {"string(" + m + "[1]/harmony[2]/root/root-alter)", "-1"},
      {"count(" + m + "[1]/harmony[2]/frame)", "0"},
      // The ottava up is written "down" and stopped in its bar.
      {"string(" + m + "[2]/direction[1]/direction-type/octave-shift/@type)", "down"},
      {"string(" + m + "[2]/direction[2]/direction-type/octave-shift/@type)", "stop"},
      {"string(" + m + "[2]/direction[1]/direction-type/octave-shift/@number)", "1"},
      // Hairpins keep their numbers across bars.
      {"string(" + m + "[3]/direction/direction-type/wedge/@type)", "crescendo"},
      {"string(" + m + "[3]/direction/direction-type/wedge/@number)", "1"},
      {"string(" + m + "[4]/direction/direction-type/wedge/@type)", "diminuendo"},
      {"string(" + m + "[4]/direction/direction-type/wedge/@number)", "2"},
      {"string(" + m + "[5]/direction/direction-type/wedge[@type=\"stop\"]/@number)", "1"},
      {"string(" + m + "[6]/direction/direction-type/wedge[@type=\"stop\"]/@number)", "2"},
      {"count(" + m + "[7]/direction/direction-type/wedge)", "6"},
      {"count(" + m + "[8]/direction/direction-type/wedge)", "6"},
  });
}

}  // namespace
}  // namespace nv::test
