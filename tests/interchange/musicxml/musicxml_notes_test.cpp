#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "history/long_chunk_operations.h"
#include "interchange/musicxml/musicxml_check.h"
#include "interchange/musicxml/musicxml_writer.h"
#include "notation/arpeggio_chunk.h"
#include "notation/beam_chunk_data.h"
#include "notation/gliss_chunk_data.h"
#include "notation/slur_chunk.h"
#include "notation/tie_chunk_data.h"
#include "notation/trill_chunk.h"
#include "notation/tuplet_chunk_data.h"
#include "support/note_builder.h"
#include "support/score_skeleton.h"
#include "support/test_document.h"

namespace nv::test {
namespace {

using A = TStemArticulations;

class MusicXmlNotesTest : public ::testing::Test {
 protected:
  MusicXmlNotesTest() {
    doc.SetScore(std::make_unique<CScore>());
    folder = std::filesystem::path(::testing::TempDir()) /
             ("notes_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  CScore& score() { return *doc.GetScore(); }
  CMeasure& M(int bar, int staff = 0) {
    return *score().GetParts().front()->GetSystemManager()->GetSystem(bar)->GetMeasure(staff);
  }
  CStaff& S(int staff = 0) {
    return *score().GetParts().front()->GetSystemManager()->GetStaff(staff);
  }
  std::filesystem::path Export(int32_t* divisions = nullptr) {
    const auto path = folder / "notes.xml";
    CMusicXmlWriter writer(score(), path.string());
    writer.SetEncodingDate("2026-01-02");
    std::string error;
    EXPECT_TRUE(writer.Write(nullptr, 0, &error)) << error;
    if (divisions) CMusicXmlWriter::ComputeDivisions(*score().GetParts().front(), divisions);
    EXPECT_EQ(MusicXmlValidationErrors(path), "");
    return path;
  }
  template <typename T>
  T* Span(ChunkTag tag, CNoteChunk* first, CNoteChunk* second) {
    CStaff* staff = first->GetStem()->GetMeasure()->GetStaff();
    const ObjectId id = direct.NewObjectId();
    direct.Apply(new COpLongChunkCreate(staff, tag, id, 0));
    auto* span = static_cast<T*>(staff->FindLongChunkData(id));
    direct.Apply(new COpLongChunkAssociate(span, first));
    direct.Apply(new COpLongChunkAssociate(span, second));
    return span;
  }
  void Check(const std::filesystem::path& file,
             std::initializer_list<std::pair<std::string, std::string>> checks) {
    for (const auto& [query, expected] : checks) EXPECT_EQ(XPath(file, query), expected) << query;
  }

  CTestDocument doc;
  COperationManager direct{&doc, nullptr, &doc.GetIdCounter()};
  std::filesystem::path folder;
};

// Chords, accidentals, beams with hooks, tuplets, ties across the bar line,
// slurs, two voices, grace chords, trills, glissandi, arpeggios,
// articulations, ornaments and lyrics in one part of one staff.
TEST_F(MusicXmlNotesTest, NotesCarryTheirNotationsAndTime) {
  NV_REQUIRE_MUSICXML_DTD();
  AddPart(score(), 1, 4);
  AddClef(M(0), 0, CClefChunk::kTreble);
  M(0).GetBar()->ChangeTimeSignature(direct, 4, 4);

  // Bar 1: a chord under an arpeggio, a bracketed sharp with articulations
  // and a turn, a dotted eighth and a sixteenth under one beam, a quarter
  // with a fermata; four syllables.
  CStemChunk* chord = AddChord(direct, M(0), 0, 0, 4, {{0}, {2}, {4}});
  InsertArpeggioWithUndo(direct, chord->GetVe(), 1);
  CStemChunk* sharp = AddChord(direct, M(0), 0x2000, 0, 4, {{1, 0x84}});
  A marks = sharp->GetArticulations();
  marks[A::kAccent] = -1;
  marks[A::kStaccato] = 1;
  marks[A::kSoftAccent] = 1;
  marks[A::kTurn] = -1;
  marks[A::kOrnamentAbove] = 1;
  marks[A::kOrnamentBelow] = 2;
  marks[A::kBowing] = -2;
  sharp->SetArticulations(marks);
  CStemChunk* dotted = AddChord(direct, M(0), 0x4000, 0, 5, {{3}});
  dotted->SetDots(1);
  CStemChunk* sixteenth = AddChord(direct, M(0), 0x5800, 0, 6, {{4}});
  sixteenth->SetProperty(CStemChunk::kPropHalfBeam, 0);
  CBeamChunkData* beam = CreateBeamWithUndo(direct, &S());
  beam->AddStem(dotted);
  beam->AddStem(sixteenth);
  CStemChunk* last = AddChord(direct, M(0), 0x6000, 0, 4, {{5}});
  last->SetFermata(CDurationChunk::kFermataAbove);
  chord->GetVe()->SetLyric(TLyric("Hal", '-', 0), 0);
  sharp->GetVe()->SetLyric(TLyric("le", '-', 0), 0);
  dotted->GetVe()->SetLyric(TLyric("lu<", ' ', 0), 0);
  last->GetVe()->SetLyric(TLyric("jah", ' ', 0), 0);

  // Spanners begin just before their first event, as the editor places them.
  // Bar 2: an eighth triplet under a slur, a quarter, a half tied into bar 3.
  CStemChunk* t1 = AddChord(direct, M(1), 0x0200, 0, 5, {{0}});
  AddChord(direct, M(1), 0x0aaa, 0, 5, {{1}});
  CStemChunk* t3 = AddChord(direct, M(1), 0x1555, 0, 5, {{2}});
  CTupletChunkData* tuplet = CreateTupletWithUndo(direct, &M(1), 0x0100, &M(1), 0x1555);
  ASSERT_NE(tuplet, nullptr);
  CSlurChunkData* slur = CreateSlurWithUndo(direct, &M(1), 0x0100, &M(1), 0x1555);
  ASSERT_NE(slur, nullptr);
  AddChord(direct, M(1), 0x2000, 0, 4, {{3}});
  CStemChunk* tiedFrom = AddChord(direct, M(1), 0x4000, 0, 3, {{4}});

  // Bar 3: two voices: a whole note (the tie's end) over two halves.
  CStemChunk* tiedTo = AddChord(direct, M(2), 0, 0, 2, {{4}});
  AddChord(direct, M(2), 0, 1, 3, {{-2}});
  AddChord(direct, M(2), 0x4000, 1, 3, {{-3}});
  Span<CTieChunkData>(MakeTag("tie-"), tiedFrom->GetNotes().front(), tiedTo->GetNotes().front());

  // Bar 4: a grace chord, a trill over one note, a glissando to the next,
  // which starts a trill over three notes.
  CStemChunk* grace = AddChord(direct, M(3), 0x0400, 0, 5, {{0}, {2}});
  grace->GetVe()->SetGrace(true);
  CStemChunk* q1 = AddChord(direct, M(3), 0x1000, 0, 4, {{0}});
  CStemChunk* q2 = AddChord(direct, M(3), 0x3000, 0, 4, {{1}});
  AddChord(direct, M(3), 0x5000, 0, 4, {{2}});
  AddChord(direct, M(3), 0x7000, 0, 4, {{3}});
  CTrillChunkData* one = CreateTrillWithUndo(direct, &M(3), 0x0f00, &M(3), 0x1000);
  ASSERT_NE(one, nullptr);
  one->SetAccidental(CTrillChunkData::kSharp);
  ASSERT_NE(CreateTrillWithUndo(direct, &M(3), 0x2f00, &M(3), 0x7000), nullptr);
  Span<CGlissChunkData>(MakeTag("gli-"), q1->GetNotes().front(), q2->GetNotes().front());
  (void)t1;
  (void)t3;
  (void)tuplet;
  (void)slur;

  int32_t divisions = 0;
  const auto file = Export(&divisions);
  // Dotted eighths need 4, eighth triplets 6: 12 divisions per quarter.
  EXPECT_EQ(divisions, 12);
  const std::string m = "/score-partwise/part/measure";
  Check(file, {
      {"string(" + m + "[1]/attributes/divisions)", "12"},
      // The chord: three notes, the second and third with "chord", lyrics on the first only.
      {"count(" + m + "[1]/note[position()<=3]/chord)", "2"},
      {"count(" + m + "[1]/note[position()<=3]/lyric)", "1"},
      {"count(" + m + "[1]/note[position()<=3]/notations/arpeggiate[@direction=\"down\"])", "3"},
      {"string(" + m + "[1]/note[1]/pitch/step)", "E"},
      {"string(" + m + "[1]/note[1]/pitch/octave)", "4"},
      {"string(" + m + "[1]/note[3]/pitch/step)", "B"},
      {"string(" + m + "[1]/note[1]/duration)", "12"},
      {"string(" + m + "[1]/note[1]/voice)", "1"},
      {"count(" + m + "[1]/note/staff)", "0"},
      // The bracketed sharp and its marks.
      {"string(" + m + "[1]/note[4]/accidental)", "sharp"},
      {"string(" + m + "[1]/note[4]/accidental/@parentheses)", "yes"},
      {"string(" + m + "[1]/note[4]/pitch/alter)", "1"},
      {"string(" + m + "[1]/note[4]/notations/articulations/accent/@placement)", "above"},
      {"string(" + m + "[1]/note[4]/notations/articulations/strong-accent/@placement)", "below"},
      {"string(" + m + "[1]/note[4]/notations/articulations/staccato/@placement)", "below"},
      {"string(" + m + "[1]/note[4]/notations/technical/up-bow/@placement)", "above"},
      {"string(" + m + "[1]/note[4]/notations/ornaments/turn/@placement)", "above"},
      {"string(" + m + "[1]/note[4]/notations/ornaments/accidental-mark[@placement=\"above\"])", "sharp"},
      {"string(" + m + "[1]/note[4]/notations/ornaments/accidental-mark[@placement=\"below\"])", "flat"},
      // Dotted eighth and sixteenth: beam 1 begin/end, a backward hook.
      {"string(" + m + "[1]/note[5]/duration)", "9"},
      {"count(" + m + "[1]/note[5]/dot)", "1"},
      {"string(" + m + "[1]/note[5]/beam[@number=\"1\"])", "begin"},
      {"string(" + m + "[1]/note[6]/beam[@number=\"1\"])", "end"},
      {"string(" + m + "[1]/note[6]/beam[@number=\"2\"])", "backward hook"},
      {"string(" + m + "[1]/note[6]/type)", "16th"},
      {"string(" + m + "[1]/note[7]/notations/fermata/@type)", "upright"},
      // Syllables hyphen, hyphen, blank, blank: begin, middle, end, single.
      {"string(" + m + "[1]/note[1]/lyric/syllabic)", "begin"},
      {"string(" + m + "[1]/note[4]/lyric/syllabic)", "middle"},
      {"string(" + m + "[1]/note[5]/lyric/syllabic)", "end"},
      {"string(" + m + "[1]/note[5]/lyric/text)", "lu<"},
      {"string(" + m + "[1]/note[7]/lyric/syllabic)", "single"},
      {"string(" + m + "[1]/note[7]/lyric/@number)", "1"},
      // The triplet: 12 x 2 / 3 = 8 each, numbered start and stop, a slur over it.
      {"string(" + m + "[2]/note[1]/duration)", "4"},
      {"string(" + m + "[2]/note[1]/time-modification/actual-notes)", "3"},
      {"string(" + m + "[2]/note[1]/time-modification/normal-notes)", "2"},
      {"string(" + m + "[2]/note[1]/notations/tuplet/@type)", "start"},
      {"string(" + m + "[2]/note[1]/notations/tuplet/@number)", "1"},
      {"count(" + m + "[2]/note[2]/notations/tuplet)", "0"},
      {"string(" + m + "[2]/note[3]/notations/tuplet/@type)", "stop"},
      {"string(" + m + "[2]/note[1]/notations/slur/@type)", "start"},
      {"string(" + m + "[2]/note[3]/notations/slur/@type)", "stop"},
      {"string(" + m + "[2]/note[3]/notations/slur/@number)", "1"},
      // The tie over the bar line.
      {"string(" + m + "[2]/note[5]/tie/@type)", "start"},
      {"string(" + m + "[2]/note[5]/notations/tied/@type)", "start"},
      {"string(" + m + "[2]/note[5]/notations/tied/@number)", "1"},
      {"string(" + m + "[3]/note[1]/tie/@type)", "stop"},
      {"string(" + m + "[3]/note[1]/notations/tied/@number)", "1"},
      // Two voices: voice 1's whole note, a backup of its length, voice 2's halves.
      {"string(" + m + "[3]/note[1]/voice)", "1"},
      {"string(" + m + "[3]/backup[1]/duration)", "48"},
      {"string(" + m + "[3]/note[2]/voice)", "2"},
      {"string(" + m + "[3]/note[3]/voice)", "2"},
      {"count(" + m + "[3]/forward)", "0"},
      // The grace chord: grace first, chord after it, no duration.
      {"count(" + m + "[4]/note[position()<=2]/grace[@slash=\"yes\"])", "2"},
      {"count(" + m + "[4]/note[2]/grace/following-sibling::*[1][self::chord])", "1"},
      {"count(" + m + "[4]/note[position()<=2]/duration)", "0"},
      // Trills: a mark alone over one note, a numbered wavy line over three.
      {"count(" + m + "[4]/note[3]/notations/ornaments/trill-mark)", "1"},
      {"string(" + m + "[4]/note[3]/notations/ornaments/accidental-mark)", "sharp"},
      {"count(" + m + "[4]/note[3]/notations/ornaments/wavy-line)", "0"},
      {"string(" + m + "[4]/note[4]/notations/ornaments/wavy-line/@type)", "start"},
      {"string(" + m + "[4]/note[5]/notations/ornaments/wavy-line/@type)", "continue"},
      {"string(" + m + "[4]/note[6]/notations/ornaments/wavy-line/@type)", "stop"},
      {"string(" + m + "[4]/note[6]/notations/ornaments/wavy-line/@number)", "1"},
      {"string(" + m + "[4]/note[3]/notations/glissando/@type)", "start"},
      {"string(" + m + "[4]/note[4]/notations/glissando/@type)", "stop"},
  });
}

}  // namespace
}  // namespace nv::test
