/*
 * Edits the signs of a score at a clicked place. The usual path finds the measure under x, opens
 * an undo step, reuses or inserts the chunk, sets its values, closes the step and lays the part
 * out again. Time signature, key signature and clef clicks settle their refusals before Begin, so
 * a refused click opens no step. Ties and tempo marks call neither Begin nor End here. After a
 * layout the laid-out lines in the position must not be used again, so everything needed from them
 * is read earlier.
 */
#include "editor/signature_editing.h"

#include <algorithm>
#include <array>

#include "editor/stem_voice_commands.h"
#include "history/key_signature_operations.h"
#include "history/operation_manager.h"
#include "history/symbol_operations.h"
#include "model/measure.h"
#include "model/midi_services.h"
#include "model/part.h"
#include "model/score.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/barline_chunk.h"
#include "notation/clef_chunk.h"
#include "notation/item_pools.h"
#include "notation/key_signature_chunk.h"
#include "notation/note_chunk.h"
#include "notation/palette_tools.h"
#include "notation/stem_chunk.h"
#include "notation/tempo_mark_chunk.h"
#include "notation/time_signature_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "platform/string_ids.h"
#include "render/display_list.h"
#include "render/staff_line_layout.h"
#include "render/system_line_layout.h"

namespace {

// The two symbol forms carry denominator 0 and are told apart by their numerator, 4 or 2. Code
// that reads a row must not divide by the denominator without checking it.
constexpr std::array<TTimeSignatureTool, 8> kTimeSignatureTools{{
    {nv::kToolCommonTime, 4, 0},  // common time
    {nv::kToolCutTime, 2, 0},     // cut time
    {nv::kToolTwoTwoTime, 2, 2},
    {nv::kToolTwoFourTime, 2, 4},
    {nv::kToolThreeFourTime, 3, 4},
    {nv::kToolFourFourTime, 4, 4},
    {nv::kToolThreeEightTime, 3, 8},
    {nv::kToolSixEightTime, 6, 8},
}};
// Takes its numerator and denominator from the caller.
constexpr int32_t kCustomTimeSignatureTool = nv::kToolCustomTimeSignature;

// FindKeySignatureTool counts accidentals by subtracting these ids, so the tools must stay
// consecutive: the natural key, then the sharps in rising number, then the flats in rising number.
constexpr int32_t kNaturalKeyTool = nv::kToolKeyCMajor;
constexpr int32_t kLastSharpKeyTool = nv::kToolKeyCSharpMajor;
constexpr int32_t kLastFlatKeyTool = nv::kToolKeyCFlatMajor;

// The step part of a pitch word on the middle staff line.
constexpr uint32_t kMiddleLineStep = 0x8004;
// Keeps the low 16 bits, so whatever else the pitch word carries has no part in the comparison
// with the middle line.
constexpr uint32_t kStepMask = 0xFFFF;

// The tempo band: a position word without its placement bits, from seven
// steps below the bottom line to fifteen above it; 33 units a beat.
constexpr uint32_t kPlacementMask = 0xD0FFFFFF;
constexpr uint32_t kTempoBandBottom = 0x7FF900;
constexpr uint32_t kTempoBandTop = 0x800F00;
constexpr uint32_t kTempoBandUnitsPerBeat = 33;
constexpr int32_t kTempoBandSlowest = 30;
constexpr int32_t kQuarterNote = 4;

// The repeat-aware kinds: a left repeat stays one when a plain, double or
// final barline replaces it.
constexpr bool IsLeftRepeatKind(int32_t kind) {
  return kind == CBarlineChunk::kLeftRepeat || kind == CBarlineChunk::kLeftRepeatDoubleAtEnd ||
         kind == CBarlineChunk::kLeftRepeatFinalAtEnd;
}
// Kinds outside the three cases come back unchanged, so choosing one of them replaces a left
// repeat outright.
int32_t RepeatAwareKind(int32_t kind) {
  switch (kind) {
    case CBarlineChunk::kSingle: return CBarlineChunk::kLeftRepeat;
    case CBarlineChunk::kDouble: return CBarlineChunk::kLeftRepeatDoubleAtEnd;
    case CBarlineChunk::kFinal: return CBarlineChunk::kLeftRepeatFinalAtEnd;
    default: return kind;
  }
}

// The offset is zeroed first, so it has a defined value even without a staff line. Only the tempo
// mark asks for clamping; the other edits treat an x outside the measures as a miss.
CMeasure* MeasureUnder(const TStructurePosition& at, int32_t x, int32_t& offset, bool clamp) {
  offset = 0;
  return at.staffLine ? at.staffLine->FindMeasureAtX(x, offset, clamp) : nullptr;
}

// Looks through the whole list without relying on its order. The comparison is strict: an event
// exactly at the position does not count as before it.
bool HasEventBefore(const CMeasure& measure, MeasurePos position) {
  const std::vector<CMeasureChunk*>& chunks = measure.GetChunks();
  return std::any_of(chunks.begin(), chunks.end(), [position](const CMeasureChunk* chunk) {
    return chunk->GetTag() == tags::kVerticalEvent && chunk->GetPosition() < position;
  });
}

CStaff* CurrentStaff(const TStructurePosition& at) {
  return at.staffLine ? at.staffLine->GetStaff() : nullptr;
}

void Relayout(const TStructurePosition& at) {
  if (at.part) at.part->Relayout();
}

// A new or touched clef is shown or hidden as asked and takes the kind.
void SetClef(COperationManager& manager, CClefChunk& clef, bool hidden, int32_t kind) {
  clef.HideWithUndo(manager, hidden);
  clef.SetKindWithUndo(manager, kind);
}
}  // namespace

// A match overwrites the whole of found, including any numerator and denominator already there;
// without a match found is left alone.
bool FindTimeSignatureTool(int32_t tool, TTimeSignatureTool& found) {
  const auto row = std::find_if(kTimeSignatureTools.begin(), kTimeSignatureTools.end(),
                                [tool](const TTimeSignatureTool& t) { return t.tool == tool; });
  if (row == kTimeSignatureTools.end()) return false;
  found = *row;
  return true;
}

// The distance from the end of the preceding group is the number of accidentals. Three past
// kNaturalKeyTool gives three sharps, and two past kLastSharpKeyTool gives two flats.
bool FindKeySignatureTool(int32_t tool, TKeySignatureTool& found) {
  if (tool == kNaturalKeyTool)
    found = {0, 0};
  else if (tool > kNaturalKeyTool && tool <= kLastSharpKeyTool)
    found = {tool - kNaturalKeyTool, CKeySignatureChunk::kSharps};
  else if (tool > kLastSharpKeyTool && tool <= kLastFlatKeyTool)
    found = {tool - kLastSharpKeyTool, CKeySignatureChunk::kFlats};
  else
    return false;
  return true;
}

bool InsertTimeSignatureAt(COperationManager& manager, const TStructurePosition& at, int32_t x,
                           int32_t tool, int32_t numerator, int32_t denominator, bool hidden) {
  // The caller's numbers survive only for the custom tool, which skips the lookup. For a preset
  // tool the table row replaces them.
  TTimeSignatureTool values{tool, numerator, denominator};
  if (tool != kCustomTimeSignatureTool && !FindTimeSignatureTool(tool, values)) return false;
  int32_t offset = 0;
  CMeasure* measure = MeasureUnder(at, x, offset, false);
  CSystem* bar = measure ? measure->GetBar() : nullptr;
  if (bar) {
    manager.Begin(IDS_CHANGE_TIME_SIGNATURE);
    CTimeSignatureChunk* signature = bar->GetTimeSignature();
    // A bar can report a signature it does not own. That one is left as it is and the bar gets its
    // own, so the edit starts at the clicked bar.
    if (!signature || !bar->OwnsTimeSignature())
      signature = InsertTimeSignatureWithUndo(manager, bar, manager.NewObjectId());
    if (signature) {
      signature->SetWithUndo(manager, values.numerator, values.denominator,
                             signature->IsCourtesy());
      signature->HideWithUndo(manager, hidden);
    }
    // Only the first bar can affect the default tempo. The call sits before End so that the tempo
    // change belongs to the same undo step as the signature.
    if (bar->GetIndex() == 0)
      if (CScore* score = measure->GetScore()) score->ApplyTwoFourTempo(manager);
    manager.End();
  }
  // Runs once the new values are in the model, and before the layout. It does not depend on a bar
  // having been found.
  if (at.part && at.part->GetSystemManager()) at.part->GetSystemManager()->RecomputeTimings();
  Relayout(at);
  return bar != nullptr;
}

bool InsertKeySignatureAt(COperationManager& manager, const TStructurePosition& at, int32_t x,
                          int32_t tool, bool hidden) {
  TKeySignatureTool key{};
  CStaff* staff = CurrentStaff(at);
  if (!FindKeySignatureTool(tool, key) || !staff || staff->IsPercussion()) return false;
  int32_t offset = 0;
  CMeasure* measure = MeasureUnder(at, x, offset, false);
  if (measure) {
    manager.Begin(IDS_CHANGE_KEY_SIGNATURE);
    CKeySignatureChunk* signature = measure->GetKeySignature();
    // As with time signatures, one that the measure reports but does not own is not edited; the
    // measure gets its own.
    if (!signature || !measure->OwnsKeySignature())
      signature = InsertKeySignatureWithUndo(manager, manager.NewObjectId(), measure);
    if (signature) {
      signature->HideWithUndo(manager, hidden);
      manager.Apply(
          new COpKeySignatureChg(signature, key.count, key.kind, signature->IsCourtesy()));
    }
    manager.End();
  }
  // Relinking comes after the insertion so that it takes in the new signature, and it runs even
  // when x hit no measure. The MIDI service, where there is one, is asked to flush only the
  // measure that was hit.
  staff->RelinkKeySignatures();
  if (measure)
    if (IMidiServices* midi = measure->GetMidiServices()) midi->FlushMeasureChanges(*measure);
  Relayout(at);
  return measure != nullptr;
}

bool InsertClefAt(COperationManager& manager, const TStructurePosition& at, int32_t x, int32_t tool,
                  bool hidden, const TDisplayListItem* touched) {
  CStaff* staff = CurrentStaff(at);
  if (tool < CClefChunk::kFirstToolId || tool > CClefChunk::kLastToolId || !staff) return false;
  // Clef tools and clef kinds run in the same order, so the distance from the first tool is also
  // the distance from kTreble: the third tool gives kTreble + 2.
  const int32_t kind = tool - CClefChunk::kFirstToolId + CClefChunk::kTreble;
  const bool percussion = staff->IsPercussion();
  // The clef a line opens with stands for a clef of some earlier bar: a
  // click on it inserts a clef here, except on a percussion staff, whose
  // only clef it is.
  CClefChunk* clef =
      touched && touched->chunk && touched->chunk->GetTag() == tags::kClef &&
              (percussion || !(touched->layoutFlags & TDisplayListItem::kAtLineStart))
          ? static_cast<CClefChunk*>(touched->chunk)
          : nullptr;
  if (!clef && percussion) return false;
  int32_t offset = 0;
  // A touched clef is changed where it stands, so x matters only when a clef has to be found or
  // inserted.
  CMeasure* measure = clef ? nullptr : MeasureUnder(at, x, offset, false);
  if (!clef && !measure) return false;
  manager.Begin(IDS_INSERT_CLEF);
  if (!clef) {
    // The upper limit is applied here and the lower one at the insertion, so a click left of the
    // content ends up at 0. With the first note at 100, a click at 40 also moves to 0, while one
    // at 150 stays at 150.
    MeasurePos position = std::min(layout::XToMeasurePos(*measure, offset), kMeasureEnd);
    // A clef with no note or rest before it in its bar is the bar's clef:
    // it stands at the start, drawn before the key and time signatures,
    // not as a change after them.
    if (position > 0 && !HasEventBefore(*measure, position)) position = 0;
    // An existing opening clef is reused, which keeps a second one from being stacked at position
    // 0.
    if (position <= 0) clef = measure->GetClefAtStart();
    if (!clef)
      clef = InsertClefWithUndo(manager, measure, std::max(position, 0), manager.NewObjectId());
  }
  if (clef) SetClef(manager, *clef, hidden, kind);
  manager.End();
  Relayout(at);
  return clef != nullptr;
}

bool MakePercussionStaff(COperationManager& manager, const TStructurePosition& at) {
  CStaff* staff = CurrentStaff(at);
  // A staff without a first measure is refused here, so the insertion further down has a measure
  // to work on.
  CMeasure* first = staff ? staff->GetMeasure(0) : nullptr;
  if (!first) return false;
  manager.Begin(IDS_INSERT_CLEF);
  // The loop ends at the first index without a measure. Only key signatures the measure owns are
  // deleted, as one it merely reports is not its own to remove.
  for (int bar = 0; CMeasure* measure = staff->GetMeasure(bar); ++bar) {
    measure->DeleteAllOfTag(manager, tags::kClef, true);
    if (measure->OwnsKeySignature()) measure->GetKeySignature()->DeleteWithUndo(manager);
  }
  // The percussion clef must go in after the loop, which would otherwise delete it together with
  // the other clefs of the first measure.
  if (CClefChunk* clef = InsertClefWithUndo(manager, first, 0, manager.NewObjectId()))
    clef->SetKindWithUndo(manager, CClefChunk::kPercussion);
  manager.End();
  Relayout(at);
  return true;
}

void ChangeBarlineType(COperationManager& manager, CBarlineChunk& barline, int32_t kind,
                       bool repeatAware) {
  manager.Begin(IDS_CHANGE_BARLINE);
  // The old kind is read before it is overwritten. A double barline asked for on a left repeat
  // becomes kLeftRepeatDoubleAtEnd; on a plain barline it stays kDouble.
  if (repeatAware && IsLeftRepeatKind(barline.GetKind())) kind = RepeatAwareKind(kind);
  barline.SetParamWithUndo(manager, CBarlineChunk::kParamKind, kind);
  manager.End();
}

bool InsertBarlineAt(COperationManager& manager, const TStructurePosition& at, int32_t x,
                     int32_t kind, uint32_t modeWord) {
  CSystemManager* bars = at.part ? at.part->GetSystemManager() : nullptr;
  if (!bars) return false;
  // The step opens before the bar is looked up, because the staves are relinked inside it whether
  // or not a bar is split.
  manager.Begin(IDS_INSERT_BARLINE);
  int32_t offset = 0;
  CMeasure* measure = at.line ? MeasureUnder(at, x, offset, false) : nullptr;
  CSystem* bar = measure ? measure->GetBar() : nullptr;
  CSystem* made = nullptr;
  if (bar) {
    // Widths are fixed before the split, and both calls get the manager so that they can belong to
    // this step. The line has to be used now, as the layout below replaces it.
    at.line->FixBarWidths(manager);
    made = bar->SplitAt(offset, manager);
    if (made)
      if (CBarlineChunk* barline = made->GetBarline(true))
        barline->SetParamWithUndo(manager, CBarlineChunk::kParamKind, kind);
    // The follow-ups run on a fresh layout. From here on only the bars and the part are used, not
    // the line or staff line of the position.
    at.part->Relayout();
    if (made) RunBarSplitFollowUps(manager, *bar, *made, modeWord);
  }
  bars->RelinkStaves();
  manager.End();
  // The second layout takes in what the follow-ups and the relinking changed.
  at.part->Relayout();
  return made != nullptr;
}

bool TieNote(COperationManager& manager, CNoteChunk& note, bool hidden, bool rightClick) {
  // A left click puts the tie on the outer side. For step 0x8006, above the middle line, a left
  // click gives below = false and a right click gives true. A head exactly on the line counts as
  // not above, so a left click ties it below.
  const bool aboveMiddle = (note.GetPitch() & kStepMask) > kMiddleLineStep;
  const bool below = aboveMiddle != !rightClick;
  const bool tied = note.TieToNextWithUndo(manager, hidden, below) != nullptr;
  // The part is laid out even when no tie was made. Each link from the note up to the part can be
  // missing, and then the layout is skipped.
  if (CMeasure* measure = note.GetVe() ? note.GetVe()->GetMeasure() : nullptr)
    if (CPart* part =
            measure->GetSystemManager() ? measure->GetSystemManager()->GetPart() : nullptr)
      part->Relayout();
  return tied;
}

// One tied head is enough for true. The side is left to the stem, which gets only the mouse
// button.
bool TieChord(COperationManager& manager, CStemChunk& stem, bool rightClick) {
  const bool tied = stem.TieAllWithUndo(manager, rightClick) > 0;
  if (CSystemManager* bars = stem.GetMeasure() ? stem.GetMeasure()->GetSystemManager() : nullptr)
    if (CPart* part = bars->GetPart()) part->Relayout();
  return tied;
}

bool InsertTempoMarkAt(COperationManager& manager, const TStructurePosition& at, int32_t x,
                       uint32_t y) {
  const uint32_t word = y & kPlacementMask;
  // This check also protects the unsigned subtraction below, which would wrap for a word under the
  // band's bottom.
  if (word < kTempoBandBottom || word > kTempoBandTop) return false;
  int32_t offset = 0;
  CMeasure* measure = MeasureUnder(at, x, offset, true);
  const MeasurePos position = measure ? layout::XToMeasurePos(*measure, offset) : 0;
  CTempoMarkChunk* mark = nullptr;
  // Both edges of the measure are excluded, so a click clamped to the start or end makes no mark.
  if (measure && position > 0 && position < kMeasureEnd) {
    // A measure that is not shown is brought into view before it receives the mark.
    if (!measure->IsShown()) measure->ShowHide(manager, true);
    mark = InsertTempoMarkWithUndo(manager, measure, position, manager.NewObjectId());
    if (mark) {
      // The division truncates. The band is 0x800F00 - 0x7FF900 = 5632 units high, and 5632 / 33
      // is 170, so the top gives 170 + 30 = 200. A click 330 units above the bottom gives 10 + 30
      // = 40.
      const int32_t perMinute =
          static_cast<int32_t>((word - kTempoBandBottom) / kTempoBandUnitsPerBeat) +
          kTempoBandSlowest;
      manager.Apply(new COpTempoMarkData(mark, {kQuarterNote, 0, perMinute}, mark->IsShown()));
      mark->HideWithUndo(manager, true);
    }
  }
  if (at.part && at.part->GetSystemManager()) at.part->GetSystemManager()->RecomputeTempos();
  Relayout(at);
  return mark != nullptr;
}
