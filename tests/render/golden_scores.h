#pragma once
// The two small scores whose drawn pages are kept as golden images: a grand
// staff with chords, beams, ties, slurs, dynamics and a chord diagram, and
// a staff that shows every clef, key signature and time signature. Built
// through the model's own insertion calls, without history.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "history/long_chunk_operations.h"
#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/part_pages.h"
#include "model/score.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/barline_chunk.h"
#include "notation/beam_chunk_data.h"
#include "notation/clef_chunk.h"
#include "notation/guitar_chord_chunk.h"
#include "notation/hairpin_chunk.h"
#include "notation/key_signature_chunk.h"
#include "notation/simple_measure_chunk.h"
#include "notation/slur_chunk.h"
#include "notation/tie_chunk_data.h"
#include "render/page_breaking.h"
#include "render/score_page_layout.h"
#include "render/system_line_layout.h"
#include "support/note_builder.h"
#include "support/score_skeleton.h"

namespace nv::test {

constexpr MeasurePos kQuarter = 0x2000;
constexpr MeasurePos kEighth = 0x1000;
// Duration codes of the stems.
constexpr int32_t kQuarterCode = 4;
constexpr int32_t kEighthCode = 5;
constexpr int32_t kHalfCode = 3;

inline CNoteChunk* FirstHead(CStemChunk* stem) {
  std::vector<CNoteChunk*> heads;
  stem->GetVe()->CollectNoteHeads(heads);
  return heads.empty() ? nullptr : heads.front();
}

// A tie from the first head of one stem to the first of the other.
inline void TieHeads(COperationManager& op, CStemChunk* from, CStemChunk* to) {
  CNoteChunk* first = FirstHead(from);
  CNoteChunk* second = FirstHead(to);
  if (!first || !second) return;
  const ObjectId id = op.NewObjectId();
  CStaff* staff = from->GetMeasure()->GetStaff();
  op.Apply(new COpLongChunkCreate(staff, MakeTag("tie-"), id, 0));
  auto* tie = static_cast<CTieChunkData*>(staff->FindLongChunkData(id));
  op.Apply(new COpLongChunkAssociate(tie, first));
  op.Apply(new COpLongChunkAssociate(tie, second));
}

inline void Beam(COperationManager& op, CStaff& staff, std::initializer_list<CStemChunk*> stems) {
  CBeamChunkData* beam = CreateBeamWithUndo(op, &staff);
  if (!beam) return;
  for (CStemChunk* stem : stems) beam->AddStem(stem);
}

// Spaces every bar of the part as the editor does after an edit: the bars
// first learn their laid-out widths and staff sizes from a layout.
inline void SpaceBarsAsLaidOut(CPart& part, COperationManager& op) {
  if (!nv::GetPartLayouter()) layout::InstallPageLayout();
  part.LayoutPages(false);
  part.SpaceAllBars(op);
  part.LayoutPages(false);
}

// Title "Golden grand staff", composer "N. N."; two staves in a brace over
// four bars in G major, 4/4.
inline void BuildGrandStaffScore(CScore& score, COperationManager& op) {
  score.SetTitle("Golden grand staff");
  score.SetComposer("N. N.");
  CPart* part = AddPart(score, 2, 4);
  part->SetName("Piano");
  part->SetParam(CScorePageLayout::kPartShowTitle, 1);
  part->SetParam(CScorePageLayout::kPartShowComposer, 1);
  CSystemManager& m = *part->GetSystemManager();
  CStaff& upper = *m.GetStaff(0);
  CStaff& lower = *m.GetStaff(1);
  constexpr uint32_t kBrace = CSystemLineLayout::kBraceGroup;
  upper.SetBracketing(upper.GetBracketing() | kBrace | kBrace * CSystemLineLayout::kGroupFirst);
  lower.SetBracketing(lower.GetBracketing() | kBrace | kBrace * CSystemLineLayout::kGroupLast);
  auto measure = [&](int bar, int staff) -> CMeasure& {
    return *m.GetSystem(bar)->GetMeasure(staff);
  };
  for (int bar = 0; bar < 4; ++bar) {
    // Narrow bars: all four on one line, room for the part name before it.
    m.GetSystem(bar)->SetWidth(12000);
    for (int staff = 0; staff < 2; ++staff) measure(bar, staff).SetShown(true);
  }
  m.GetSystem(0)->SetParam(CSystem::kParamLeftIndent, 8000);
  AddClef(measure(0, 0), 0, CClefChunk::kTreble);
  AddClef(measure(0, 1), 0, CClefChunk::kBass);
  measure(0, 0).ChangeKeySignature(op, 1, CKeySignatureChunk::kSharps, false);
  measure(0, 1).ChangeKeySignature(op, 1, CKeySignatureChunk::kSharps, false);
  m.GetSystem(0)->ChangeTimeSignature(op, 4, 4);

  // Bar 1: chords in quarters above, a half and two quarters below.
  CStemChunk* a = AddChord(op, measure(0, 0), 0, 0, kQuarterCode, {{0}, {2}, {4}});
  AddChord(op, measure(0, 0), kQuarter, 0, kQuarterCode, {{1}, {3}, {5}});
  CStemChunk* c = AddChord(op, measure(0, 0), 2 * kQuarter, 0, kQuarterCode, {{2}, {4}, {6, 0x80}});
  CStemChunk* d = AddChord(op, measure(0, 0), 3 * kQuarter, 0, kQuarterCode, {{4}});
  AddChord(op, measure(0, 1), 0, 0, kHalfCode, {{2}, {6}});
  AddChord(op, measure(0, 1), 2 * kQuarter, 0, kQuarterCode, {{4}});
  AddChord(op, measure(0, 1), 3 * kQuarter, 0, kQuarterCode, {{3}});
  // Bar 2: eighths in two beamed groups above, the first note tied over.
  CStemChunk* eighths[8];
  for (int i = 0; i < 8; ++i)
    eighths[i] = AddChord(op, measure(1, 0), i * kEighth, 0, kEighthCode, {{4 - (i % 4)}});
  TieHeads(op, d, eighths[0]);
  Beam(op, upper, {eighths[0], eighths[1], eighths[2], eighths[3]});
  Beam(op, upper, {eighths[4], eighths[5], eighths[6], eighths[7]});
  AddChord(op, measure(1, 1), 0, 0, kHalfCode, {{0}, {4}});
  AddChord(op, measure(1, 1), 2 * kQuarter, 0, kHalfCode, {{1}, {5}});
  // Bars 3 and 4: a slurred phrase and a closing chord.
  CStemChunk* phrase[4];
  for (int i = 0; i < 4; ++i)
    phrase[i] = AddChord(op, measure(2, 0), i * kQuarter, 0, kQuarterCode, {{2 + i}});
  CreateSlurWithUndo(op, &measure(2, 0), 0, &measure(2, 0), 3 * kQuarter);
  AddChord(op, measure(3, 0), 0, 0, kHalfCode, {{0}, {2}, {4}});
  AddChord(op, measure(2, 1), 0, 0, kHalfCode, {{2}});
  AddChord(op, measure(2, 1), 2 * kQuarter, 0, kHalfCode, {{0}});
  AddChord(op, measure(3, 1), 0, 0, kHalfCode, {{-2}, {2}});
  (void)c;
  (void)phrase;

  // A crescendo hairpin over bar 3.
  CreateHairpinWithUndo(op, &measure(2, 0), 0, &measure(2, 0), 3 * kQuarter,
                        CDynamicsChunkData::kCrescendo);

  // A chord diagram of A minor over bar 4.
  auto* chord = new CGuitarChordChunk(op.NewObjectId());
  CGuitarChunkData data;
  data.root = 6;  // A
  std::memcpy(data.quality, "min", 3);
  data.stringsAndFrets = CGuitarChunkData::kDefaultStringsAndFrets;
  data.baseFret = 1;
  const uint16_t strings[6] = {0x20, 0x10, 0x12, 0x12, 0x11, 0x10};
  std::copy(std::begin(strings), std::end(strings), data.strings);
  chord->SetChord(data);
  chord->SetPosition(0);
  chord->AttachToMeasure(&measure(3, 0));
  SpaceBarsAsLaidOut(*part, op);

  // mf under the first chord, where the spacing put it.
  auto* dynamic = new CDynaSymbolChunk(op.NewObjectId(), 7);
  dynamic->SetPosition(a->GetVe()->GetPosition());
  dynamic->SetPositionWord(0x87ff800);
  dynamic->AttachToMeasure(&measure(0, 0));
}

// One staff over bars that show every clef, then every key signature, then
// the time signatures with numbers and symbols.
inline void BuildSignaturesScore(CScore& score, COperationManager& op) {
  score.SetTitle("Golden signs");
  constexpr int32_t kClefs = CClefChunk::kPercussion;
  constexpr int kKeys = 15;  // none, 1..7 sharps, 1..7 flats
  struct TTime {
    int32_t numerator, denominator;
  };
  constexpr TTime kTimes[] = {{4, 0}, {2, 0}, {2, 4}, {3, 4},  {4, 4}, {5, 4},
                              {3, 8}, {6, 8}, {9, 8}, {12, 8}, {2, 2}, {3, 2}};
  constexpr int kTimeCount = static_cast<int>(std::size(kTimes));
  const int bars = 1 + kKeys + kTimeCount;
  CPart* part = AddPart(score, 1, bars);
  part->SetParam(CScorePageLayout::kPartShowTitle, 1);
  CSystemManager& m = *part->GetSystemManager();
  m.GetSystem(0)->SetParam(CSystem::kParamLeftIndent, 6000);
  auto measure = [&](int bar) -> CMeasure& { return *m.GetSystem(bar)->GetMeasure(0); };
  for (int bar = 0; bar < bars; ++bar) measure(bar).SetShown(true);
  // Every clef in the first bar, one after the other.
  for (int32_t kind = 1; kind <= kClefs; ++kind) AddClef(measure(0), (kind - 1) * 0x0c00, kind);
  AddClef(measure(1), 0, CClefChunk::kTreble);
  for (int key = 1; key < kKeys; ++key) {
    const bool sharps = key <= 7;
    measure(1 + key).ChangeKeySignature(
        op, sharps ? key : key - 7,
        sharps ? CKeySignatureChunk::kSharps : CKeySignatureChunk::kFlats, false);
  }
  for (int i = 0; i < kTimeCount; ++i)
    m.GetSystem(1 + kKeys + i)->ChangeTimeSignature(op, kTimes[i].numerator, kTimes[i].denominator);
}

// Where signs meet the notes at a bar's start: a bar that changes clef, key
// and time at once with a chord at its first position, a clef change on a
// note inside a bar, chords with accidentals right after plain barlines and
// after a new key, and a grace note in a bar that changes the time.
// Spaced as the editor leaves it, or as another program may write it, with
// each bar's first events at its first position.
inline void BuildBarStartsScore(CScore& score, COperationManager& op, bool spaced = true) {
  score.SetTitle("Golden bar starts");
  CPart* part = AddPart(score, 1, 4);
  CSystemManager& m = *part->GetSystemManager();
  auto measure = [&](int bar) -> CMeasure& { return *m.GetSystem(bar)->GetMeasure(0); };
  for (int bar = 0; bar < 4; ++bar) {
    m.GetSystem(bar)->SetWidth(13000);
    measure(bar).SetShown(true);
  }
  m.GetSystem(0)->SetParam(CSystem::kParamLeftIndent, 6000);
  AddClef(measure(0), 0, CClefChunk::kTreble);
  measure(0).ChangeKeySignature(op, 1, CKeySignatureChunk::kSharps, false);
  m.GetSystem(0)->ChangeTimeSignature(op, 4, 4);
  AddChord(op, measure(0), 0, 0, kQuarterCode, {{1, 0x20}, {3}});
  AddChord(op, measure(0), 2 * kQuarter, 0, kHalfCode, {{4}});
  // Bar 2: bass clef, three flats and 3/4 together, then back to the treble
  // clef on the third beat's note.
  AddClef(measure(1), 0, CClefChunk::kBass);
  measure(1).ChangeKeySignature(op, 3, CKeySignatureChunk::kFlats, false);
  m.GetSystem(1)->ChangeTimeSignature(op, 3, 4);
  AddChord(op, measure(1), 0, 0, kQuarterCode, {{2, 0x08}, {4}});
  AddChord(op, measure(1), 0x2aaa, 0, kQuarterCode, {{5}});
  AddClef(measure(1), 0x5555, CClefChunk::kTreble);
  AddChord(op, measure(1), 0x5555, 0, kQuarterCode, {{3}});
  // Bar 3: a chord with a sharp straight after a plain barline.
  AddChord(op, measure(2), 0, 0, kQuarterCode, {{3, 0x80}, {5}});
  AddChord(op, measure(2), 0x5555, 0, kHalfCode, {{2}});
  // Bar 4: after a double barline, two sharps and 2/4 with a grace note
  // before the first note.
  m.GetSystem(3)->GetBarline(true)->SetParamWithUndo(op, CBarlineChunk::kParamKind,
                                                     CBarlineChunk::kDouble);
  measure(3).ChangeKeySignature(op, 2, CKeySignatureChunk::kSharps, false);
  m.GetSystem(3)->ChangeTimeSignature(op, 2, 4);
  CStemChunk* grace = AddChord(op, measure(3), 0, 0, kEighthCode, {{6, 0x80}});
  if (grace) grace->GetVe()->SetGrace(true);
  AddChord(op, measure(3), 0x1000, 0, kQuarterCode, {{4, 0x20}});
  AddChord(op, measure(3), 0x4000, 0, kQuarterCode, {{2}});
  for (int bar = 0; bar < 4; ++bar) measure(bar).ComputeTiming(false);
  if (spaced) SpaceBarsAsLaidOut(*part, op);
}

// Volta brackets: the first ending closes at a repeat, the second stays
// open; then a bar that stands for eight bars of rest.
inline void BuildEndingsScore(CScore& score, COperationManager& op) {
  score.SetTitle("Golden endings");
  CPart* part = AddPart(score, 1, 4);
  CSystemManager& m = *part->GetSystemManager();
  m.GetSystem(0)->SetParam(CSystem::kParamLeftIndent, 6000);
  auto measure = [&](int bar) -> CMeasure& { return *m.GetSystem(bar)->GetMeasure(0); };
  for (int bar = 0; bar < 4; ++bar) {
    m.GetSystem(bar)->SetWidth(12000);
    measure(bar).SetShown(true);
  }
  AddClef(measure(0), 0, CClefChunk::kTreble);
  m.GetSystem(0)->ChangeTimeSignature(op, 4, 4);
  AddChord(op, measure(0), 0, 0, kHalfCode, {{2}});
  AddChord(op, measure(0), 0x4000, 0, kHalfCode, {{4}});
  CBarlineChunk* first = m.GetSystem(1)->GetBarline(true);
  first->SetEndingMaskWithUndo(op, 0x1);
  CBarlineChunk* repeat = m.GetSystem(1)->GetBarline(false);
  repeat->SetParamWithUndo(op, CBarlineChunk::kParamKind, CBarlineChunk::kRightRepeat);
  repeat->SetEndingEndWithUndo(op, true);
  repeat->SetEndingMaskWithUndo(op, 0x2);
  AddChord(op, measure(1), 0, 0, kHalfCode, {{5}});
  AddChord(op, measure(1), 0x4000, 0, kHalfCode, {{3}});
  AddChord(op, measure(2), 0, 0, kHalfCode, {{1}});
  AddChord(op, measure(2), 0x4000, 0, kHalfCode, {{0}});
  m.GetSystem(3)->InsertMultiRest(op, 8);
  SpaceBarsAsLaidOut(*part, op);
}

}  // namespace nv::test
