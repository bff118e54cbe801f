// The scores behind two golden NIFF files, built here through the model's
// own insertion calls and stored as VAZ beside the goldens: a two-staff
// score with one of every symbol the NIFF export writes, and a score of
// three parts. NV_UPDATE_GOLDEN_NIFF=1 stores them again (then regenerate
// the goldens with the same variable, see niff_export_test.cpp).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "history/barline_operations.h"
#include "history/operation_manager.h"
#include "history/symbol_operations.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/arpeggio_chunk.h"
#include "notation/barline_chunk.h"
#include "notation/hairpin_chunk.h"
#include "notation/long_chunk_data.h"
#include "notation/lyric.h"
#include "notation/simple_measure_chunk.h"
#include "notation/slur_chunk.h"
#include "notation/tempo_mark_chunk.h"
#include "notation/text_chunk.h"
#include "notation/trill_chunk.h"
#include "notation/tuplet_chunk_data.h"
#include "support/note_builder.h"
#include "support/score_fixture.h"

namespace {

namespace fs = std::filesystem;
using nv::test::AddChord;
using nv::test::AddRest;

struct TBuilt {
  nv::test::CTestDocument doc;
  COperationManager direct{&doc, nullptr, &doc.GetIdCounter()};
  TBuilt() { doc.SetScore(std::make_unique<CScore>()); }
  CScore& Score() { return *doc.GetScore(); }
  CMeasure* M(int bar, int staff = 0, int part = 0) {
    return Score().GetParts()[size_t(part)]->GetSystemManager()->GetSystem(bar)->GetMeasure(staff);
  }
  CSystem* Bar(int bar, int part = 0) {
    return Score().GetParts()[size_t(part)]->GetSystemManager()->GetSystem(bar);
  }
  void Symbol(CMeasure* measure, ChunkTag tag, int kind, MeasurePos position) {
    direct.Apply(new COpSimpleMeasureChunkIns(measure, tag, kind, direct.NewObjectId(), position));
  }
  void Time() {
    for (CPart* part : Score().GetParts())
      for (CSystem* bar : part->GetSystemManager()->GetSystems()) bar->RecomputeTiming();
  }
};

// A grand staff of six bars: signs and their changes, notes with every
// mark, rests, a grace note, a triplet, ties, slurs above and below, a
// hairpin, a trill, an octave line, a glissando, an arpeggio, dynamics, a
// tempo word, a metronome mark, a ritardando, a text, lyrics, pedals, a
// rehearsal mark, a breath mark, repeats, a jump and a multi-measure rest.
void BuildEverySymbol(TBuilt& f) {
  nv::test::AddPart(f.Score(), 2, 6);
  f.Score().GetParts()[0]->SetName("Piano");
  for (int bar = 0; bar < 6; ++bar) f.M(bar, 1)->SetShown(true);
  nv::test::AddClef(*f.M(0, 0), 0, CClefChunk::kTreble);
  nv::test::AddClef(*f.M(0, 1), 0, CClefChunk::kBass);
  f.M(0, 0)->ChangeKeySignature(f.direct, 2, CKeySignatureChunk::kSharps, false);
  f.M(3, 0)->ChangeKeySignature(f.direct, 3, CKeySignatureChunk::kFlats, false);
  f.Bar(0)->ChangeTimeSignature(f.direct, 3, 4);
  f.Bar(3)->ChangeTimeSignature(f.direct, 6, 8);
  nv::test::AddClef(*f.M(2, 1), 0x4000, CClefChunk::kTenor);

  // Bar 1: a dotted quarter with a sharp, an accent and a fermata, a
  // staccato eighth, a tenuto quarter with a mordent; quarters below.
  CStemChunk* first = AddChord(f.direct, *f.M(0), 0x0800, 0, 4, {{2, 0x80}});
  first->SetDots(1);
  TStemArticulations marks = first->GetArticulations();
  marks[TStemArticulations::kAccent] = -1;
  first->SetArticulations(marks);
  first->SetFermata(-1);
  CStemChunk* second = AddChord(f.direct, *f.M(0), 0x3000, 0, 5, {{3}});
  marks = second->GetArticulations();
  marks[TStemArticulations::kStaccato] = 1;
  second->SetArticulations(marks);
  CStemChunk* third = AddChord(f.direct, *f.M(0), 0x5000, 0, 4, {{4}, {6}});
  marks = third->GetArticulations();
  marks[TStemArticulations::kTenuto] = -1;
  marks[TStemArticulations::kMordent] = -1;
  third->SetArticulations(marks);
  for (int beat = 0; beat < 3; ++beat)
    AddChord(f.direct, *f.M(0, 1), 0x0800 + beat * 0x2800, 0, 4, {{beat - 2}});
  first->GetVe()->SetLyric(TLyric("Glo", '-', 0), 0);
  second->GetVe()->SetLyric(TLyric("ri", '-', 0), 0);
  third->GetVe()->SetLyric(TLyric("a", ' ', 0), 0);

  // Bar 2: a triplet of eighths and a half tied into bar 3; a grace note;
  // a rest below.
  CStemChunk* triplet[3];
  for (int i = 0; i < 3; ++i)
    triplet[i] = AddChord(f.direct, *f.M(1), 0x0800 + i * 0x1000, 0, 5, {{i}});
  CStemChunk* grace = AddChord(f.direct, *f.M(1), 0x3C00, 0, 5, {{5}});
  grace->GetVe()->SetGrace(true);
  CStemChunk* tied = AddChord(f.direct, *f.M(1), 0x4000, 0, 3, {{4}});
  AddRest(f.direct, *f.M(1, 1), 0x0800, 0, 2);
  // Bar 3: the tie's end, a slur over two quarters, a glissando into a
  // rolled chord.
  CStemChunk* end = AddChord(f.direct, *f.M(2), 0x0800, 0, 4, {{4}});
  CStemChunk* slide = AddChord(f.direct, *f.M(2), 0x3000, 0, 4, {{5}});
  CStemChunk* rolled = AddChord(f.direct, *f.M(2), 0x5800, 0, 4, {{2}, {4}, {6}});
  AddChord(f.direct, *f.M(2, 1), 0x0800, 0, 2, {{0}});
  AddChord(f.direct, *f.M(2, 1), 0x5800, 0, 4, {{4}});
  // Bar 4 (6/8): dotted quarters with a trill and an octave line.
  AddChord(f.direct, *f.M(3), 0x0800, 0, 4, {{1}})->SetDots(1);
  AddChord(f.direct, *f.M(3), 0x4800, 0, 4, {{2}})->SetDots(1);
  AddChord(f.direct, *f.M(3, 1), 0x0800, 0, 2, {{-1}})->SetDots(1);
  // Bar 5: a multi-measure rest; bar 6: a final note.
  f.Bar(4)->SetMeasureCount(3);
  AddChord(f.direct, *f.M(5), 0x0800, 0, 2, {{4}})->SetDots(1);
  AddChord(f.direct, *f.M(5, 1), 0x0800, 0, 2, {{0}})->SetDots(1);
  f.Time();

  nv::test::AddTie(f.direct, tied->GetNoteAt(0), end->GetNoteAt(0));
  slide->GetNoteAt(0)->CreateGlissWithUndo(f.direct);
  auto* arpeggio = new CArpeggioChunk(f.direct.NewObjectId(), 0, CArpeggioChunk::kDefaultPlayStyle);
  arpeggio->AttachToVe(rolled->GetVe());
  arpeggio->SetPitchRange(int32_t(rolled->GetNoteAt(2)->GetPitch()),
                          int32_t(rolled->GetNoteAt(0)->GetPitch()));
  CTupletChunkData* tuplet = CreateTupletWithUndo(f.direct, f.M(1), 0x0700, f.M(1), 0x2900);
  tuplet->SetRatio(3, 2, "3");
  CreateSlurWithUndo(f.direct, f.M(2), 0x0700, f.M(2), 0x3100);
  CreateSlurWithUndo(f.direct, f.M(3), 0x0700, f.M(3), 0x4900)->FlipWithUndo(f.direct, true);
  CreateHairpinWithUndo(f.direct, f.M(0), 0x0700, f.M(0), 0x5100, 1);
  CreateSpannerWithUndo(f.direct, MakeTag("tri-"), 0, f.M(3), 0x0700, f.M(3), 0x4900);
  CreateSpannerWithUndo(f.direct, MakeTag("al8-"), 5, f.M(3, 1), 0x0700, f.M(3, 1), 0x7000);
  CreateSpannerWithUndo(f.direct, MakeTag("acc-"), 9, f.M(5), 0x0700, f.M(5), 0x7000);
  f.Symbol(f.M(0), tags::kDynamic, 6, 0x0700);
  f.Symbol(f.M(2), tags::kDynamic, 4, 0x0700);
  f.Symbol(f.M(0), tags::kTempoWord, 5, 0x0100);
  f.Symbol(f.M(0, 1), tags::kPedal, 1, 0x0800);
  f.Symbol(f.M(0, 1), tags::kPedal, 0, 0x5000);
  f.Symbol(f.M(2), tags::kRehearsal, 0, 0x0100);
  f.Symbol(f.M(3), tags::kBreath, 0, 0x4000);
  CTempoMarkChunk* mark = InsertTempoMarkWithUndo(f.direct, f.M(3), 0x0100, f.direct.NewObjectId());
  mark->SetTempo({4, 1, 60}, true);
  if (CTextChunk* text = InsertTextWithUndo(f.direct, f.M(1), 0x0800)) {
    TTextBlock block;
    block.lines = {"dolce"};
    text->SetTextBlock(block);
  }
  f.Bar(1)->GetBarline(false)->SetParam(CBarlineChunk::kParamKind, CBarlineChunk::kDouble);
  f.Bar(2)->GetBarline(false)->SetParam(CBarlineChunk::kParamKind, CBarlineChunk::kLeftRepeat);
  f.Bar(3)->GetBarline(false)->SetParam(CBarlineChunk::kParamKind, CBarlineChunk::kRightRepeat);
  f.Bar(5)->GetBarline(false)->SetParam(CBarlineChunk::kParamKind, CBarlineChunk::kFinal);
  f.direct.Apply(new COpJumpSymbolIns(f.Bar(5)->GetBarline(false), f.direct.NewObjectId(), 1));
  f.Time();
}

// Three parts of one staff and three bars: flute, horn in F, cello.
void BuildThreeParts(TBuilt& f) {
  const int clefs[] = {CClefChunk::kTreble, CClefChunk::kTreble, CClefChunk::kBass};
  const char* names[] = {"Flute", "Horn", "Cello"};
  for (int part = 0; part < 3; ++part) {
    nv::test::AddPart(f.Score(), 1, 3);
    f.Score().GetParts()[size_t(part)]->SetName(names[part]);
    nv::test::AddClef(*f.M(0, 0, part), 0, clefs[part]);
    for (int bar = 0; bar < 3; ++bar)
      for (int beat = 0; beat < 2; ++beat)
        AddChord(f.direct, *f.M(bar, 0, part), 0x0800 + beat * 0x4000, 0, 3, {{part + bar + beat}});
  }
  f.Time();
}

// Two parts of five bars in 3/4, then common time from bar 3. The violin
// rests four bars in bar 2 and repeats its bar 3 in bar 4; the piano plays
// in every bar on both staves, a staccato among its notes.
void BuildRestsAndRepeats(TBuilt& f) {
  nv::test::AddPart(f.Score(), 1, 5);
  nv::test::AddPart(f.Score(), 2, 5);
  f.Score().GetParts()[0]->SetName("Violin");
  f.Score().GetParts()[1]->SetName("Piano");
  nv::test::AddClef(*f.M(0, 0, 0), 0, CClefChunk::kTreble);
  nv::test::AddClef(*f.M(0, 0, 1), 0, CClefChunk::kTreble);
  nv::test::AddClef(*f.M(0, 1, 1), 0, CClefChunk::kBass);
  for (int bar = 0; bar < 5; ++bar) f.M(bar, 1, 1)->SetShown(true);
  for (int part = 0; part < 2; ++part) {
    f.Bar(0, part)->ChangeTimeSignature(f.direct, 3, 4);
    f.Bar(2, part)->ChangeTimeSignature(f.direct, 4, 0);
    f.Bar(4, part)->GetBarline(false)->SetParam(CBarlineChunk::kParamKind, CBarlineChunk::kFinal);
  }

  for (int beat = 0; beat < 3; ++beat)
    AddChord(f.direct, *f.M(0), 0x0800 + beat * 0x2800, 0, 4, {{2 + beat}});
  f.Bar(1)->SetMeasureCount(4);
  AddChord(f.direct, *f.M(2), 0x0800, 0, 3, {{4}});
  AddChord(f.direct, *f.M(2), 0x4400, 0, 4, {{3}});
  AddChord(f.direct, *f.M(2), 0x6000, 0, 4, {{2, 0x80}});
  f.M(3)->SetRepeatLast(true);
  AddChord(f.direct, *f.M(4), 0x0800, 0, 2, {{4}});

  for (int bar = 0; bar < 5; ++bar) {
    const int beats = bar < 2 ? 3 : 4;
    for (int beat = 0; beat < beats; ++beat) {
      const MeasurePos at = MeasurePos(0x0800 + beat * (0x7000 / beats));
      CStemChunk* upper =
          AddChord(f.direct, *f.M(bar, 0, 1), at, 0, 4, {{bar + beat}, {bar + beat + 2}});
      if (bar == 1 && beat == 0) {
        TStemArticulations marks = upper->GetArticulations();
        marks[TStemArticulations::kStaccato] = 1;
        upper->SetArticulations(marks);
      }
    }
    AddChord(f.direct, *f.M(bar, 1, 1), 0x0800, 0, bar < 2 ? 3 : 2, {{bar}})
        ->SetDots(bar < 2 ? 1 : 0);
  }
  f.Time();
}

TEST(NiffFixtureScores, StoredScoresAreTheBuiltOnes) {
  struct Fixture {
    const char* name;
    void (*build)(TBuilt&);
  };
  const bool update = std::getenv("NV_UPDATE_GOLDEN_NIFF") != nullptr;
  for (const Fixture& fixture :
       {Fixture{"every-symbol", BuildEverySymbol}, Fixture{"three-parts", BuildThreeParts},
        Fixture{"rests-and-repeats", BuildRestsAndRepeats}}) {
    TBuilt built;
    fixture.build(built);
    const nv::test::Bytes bytes = nv::test::SaveBytes(built.Score());
    const fs::path stored =
        fs::path(NV_TEST_DATA_DIR) / "niff" / (std::string(fixture.name) + ".vaz");
    if (update)
      std::ofstream(stored, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    std::ifstream in(stored, std::ios::binary);
    const nv::test::Bytes read((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(nv::test::FirstDifference(bytes, read), "") << stored;
  }
}

}  // namespace
