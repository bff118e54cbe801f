/*
 * Carries out the edits of notes and rests as undoable steps: each public edit opens a step on the
 * operation manager, changes chunks through their WithUndo methods, runs the rhythm follow-ups on
 * the measure and closes the step. A click on the staff passes through NewEventAt, which finds or
 * clears the measure and inserts an event, and then through the same AddNoteToEvent or
 * AddRestToEvent that serves existing events. Steps nest, since these methods call one another
 * between their own Begin and End, so each path out must keep the pairs balanced. The palettes
 * supply the mode flags and the selected beam tool, and ApplyBeamTool also switches that tool.
 */
#include "editor/note_rest_editing.h"

#include <algorithm>
#include <limits>

#include "editor/palette_set.h"
#include "editor/stem_voice_commands.h"
#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/staff.h"
#include "model/system.h"
#include "notation/beam_chunk_data.h"
#include "notation/edit_mode_bits.h"
#include "notation/long_tremolo_chunk_data.h"
#include "notation/note_chunk.h"
#include "notation/palette_tools.h"
#include "notation/rest_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "platform/string_ids.h"
#include "render/display_list.h"
#include "render/staff_line_layout.h"

namespace {

// The low 16 bits of a pitch word hold the step; masking with this compares two heads by step and
// ignores flags above it.
constexpr uint32_t kStepBits = 0xFFFF;
// Pitch words of the middle staff line and of the step above it.
constexpr uint32_t kMiddleLinePitch = kOwnStaff | (kBottomLineStep + 4);
// Note clicks outside these (exclusive) bounds write nothing.
constexpr uint32_t kLowestClickPitch = kOwnStaff | (kBottomLineStep - 12);
// With the bounds excluded, the accepted steps run from kBottomLineStep - 11 to kBottomLineStep +
// 19.
constexpr uint32_t kHighestClickPitch = kOwnStaff | (kBottomLineStep + 20);
// Codes up to this one (2/1 and 1/1) draw no stem.
constexpr int32_t kLongestStemlessCode = 2;

// Ties a palette tool to the articulation code used for setting and to the record byte used for
// clearing. Several tools may share one byte: the four tremolos do, and so do the two bowings.
struct TArticulationTool {
  int32_t tool;
  int32_t code;
  // The byte RemoveArticulation clears; none for the accents that stay.
  int byte;
};
using A = TStemArticulations;
constexpr int kKept = -1;
// The codes start at 1 because ArticulationOfTool returns 0 for a tool that is not listed here.
constexpr TArticulationTool kArticulationTools[] = {
    {nv::kToolStaccato, 1, A::kStaccato},
    {nv::kToolTenuto, 2, A::kTenuto},
    {nv::kToolAccent, 3, A::kAccent},
    {nv::kToolSoftAccent, 4, A::kSoftAccent},
    {nv::kToolTremolo1, 5, A::kTremolo},
    {nv::kToolTremolo2, 6, A::kTremolo},
    {nv::kToolTremolo3, 7, A::kTremolo},
    {nv::kToolTremolo4, 8, A::kTremolo},
    {nv::kToolDownBow, 9, A::kBowing},
    {nv::kToolUpBow, 10, A::kBowing},
    {nv::kToolSforzando, 11, kKept},
    {nv::kToolSforzato, 12, kKept},
    {nv::kToolTurn, 13, A::kTurn},
    {nv::kToolMordent, 14, A::kMordent},
    {nv::kToolInvertedMordent, 15, A::kInvertedMordent},
};

const TArticulationTool* FindArticulationTool(int32_t tool) {
  for (const TArticulationTool& row : kArticulationTools)
    if (row.tool == tool) return &row;
  return nullptr;
}

// Pitch words must carry the own-staff bits before they are compared with kMiddleLinePitch, which
// includes them. Adding them twice does no harm.
uint32_t OwnStaffPitch(uint32_t pitch) {
  return pitch | kOwnStaff;
}

// The stem that follows (or precedes) the chunk in its voice within its
// measure; null when none does or the next one in the voice is a rest.
CStemChunk* NeighbourStemInVoice(const CDurationChunk& chunk, bool after) {
  const CVerticalEventChunk* ve = chunk.GetVe();
  CMeasure* measure = chunk.GetMeasure();
  if (!ve || !measure) return nullptr;
  const int32_t voice = chunk.GetVoice();
  for (const CVerticalEventChunk* next = after ? measure->GetNextVerticalEvent(ve)
                                               : measure->GetPrevVerticalEvent(ve);
       next;
       next = after ? measure->GetNextVerticalEvent(next) : measure->GetPrevVerticalEvent(next)) {
    // The slots are searched by the voice each chunk reports, as a slot number need not equal the
    // voice. An event without this voice is passed over.
    for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
      CDurationChunk* other = next->GetVoiceChunk(slot);
      // The first chunk found in the voice ends the search. If it is a rest the cast gives null,
      // so beams and tremolos don't reach across a rest to a later stem.
      if (other && other->GetVoice() == voice) return dynamic_cast<CStemChunk*>(other);
    }
  }
  return nullptr;
}

bool HasHeadAt(const CStemChunk& stem, uint32_t pitch) {
  return std::any_of(stem.GetNotes().begin(), stem.GetNotes().end(), [&](const CNoteChunk* note) {
    return (note->GetPitch() & kStepBits) == (pitch & kStepBits);
  });
}

}  // namespace

CNoteRestEditor::CNoteRestEditor(COperationManager& manager, nv::CPaletteSet& palettes)
    : m_manager(manager), m_palettes(palettes) {}

int32_t CNoteRestEditor::ArticulationOfTool(int32_t tool) {
  const TArticulationTool* row = FindArticulationTool(tool);
  return row ? row->code : 0;
}

// The word is compared as it comes, without OwnStaffPitch, so the caller must pass it with the
// own-staff bits already set.
bool CNoteRestEditor::IsInsertablePitch(uint32_t pitch) {
  return pitch > kLowestClickPitch && pitch < kHighestClickPitch;
}

uint32_t CNoteRestEditor::ModeWord() const {
  return m_palettes.GetModeFlags();
}

// Lets the measure catch up after a change. With beaming false, the auto-beaming bit is masked out
// of the mode word, so edits that leave the rhythm alone, such as a new head or accidental, don't
// regroup the beams. A chunk without a measure is left as it is.
void CNoteRestEditor::FollowUps(CDurationChunk& chunk, bool beaming) {
  if (CMeasure* measure = chunk.GetMeasure()) {
    const uint32_t mode = beaming ? ModeWord() : ModeWord() & ~nv::edit_mode::kAutoBeaming;
    RunRhythmFollowUps(m_manager, *measure, mode);
  }
}

// Returns null, with nothing changed, when no measure lies at x. The changes it makes are
// recorded, so the caller must have opened a step first.
CVerticalEventChunk* CNoteRestEditor::NewEventAt(const CStaffLineLayout& staffLine, int32_t x) {
  int32_t offset = 0;
  CMeasure* measure = staffLine.FindMeasureAtX(x, offset, false);
  if (!measure) return nullptr;
  // A bar without content width answers 0 rather than dividing by it.
  const MeasurePos position = std::max(layout::XToMeasurePos(*measure, offset), MeasurePos{1});
  // The measure has to be ready for real content before the event goes in: it is shown, and a
  // repeat-last sign or multi-measure rest standing for its content is removed.
  measure->ShowHide(m_manager, true);
  if (measure->IsRepeatLast()) measure->SetRepeatLastUndoable(m_manager, false);
  measure->ClearMultiRest(m_manager);
  return InsertVeWithUndo(m_manager, measure, position);
}

void CNoteRestEditor::InsertNoteAt(const CStaffLineLayout& staffLine, int32_t x, int32_t code,
                                   uint32_t pitch, int32_t dots, bool right, bool grace,
                                   bool hidden) {
  m_manager.Begin(IDS_STEP_INSERT_NOTE);
  // The click names the middle of the head; the event stands at its left
  // edge.
  const int64_t shift = int64_t{9} * staffLine.GetStaffSpace() / (grace ? 16 : 8);
  const int32_t left = static_cast<int32_t>(
      std::clamp<int64_t>(int64_t{x} - shift, std::numeric_limits<int32_t>::min(),
                          std::numeric_limits<int32_t>::max()));
  if (CVerticalEventChunk* ve = NewEventAt(staffLine, left)) {
    // The grace state must be set before the note is added, because AddNoteToEvent sizes the stem
    // by it.
    ve->SetGraceWithUndo(m_manager, grace);
    AddNoteToEvent(*ve, code, pitch, dots, right, hidden);
  }
  m_manager.End();
}

void CNoteRestEditor::InsertRestAt(const CStaffLineLayout& staffLine, int32_t x, int32_t code,
                                   uint32_t pitch, int32_t dots, bool hidden) {
  m_manager.Begin(IDS_STEP_INSERT_REST);
  if (CVerticalEventChunk* ve = NewEventAt(staffLine, x))
    AddRestToEvent(*ve, code, pitch, dots, hidden);
  m_manager.End();
}

CStemChunk* CNoteRestEditor::AddNoteToEvent(CVerticalEventChunk& ve, int32_t code, uint32_t pitch,
                                            int32_t dots, bool right, bool hidden) {
  // An event has a fixed number of voice slots. When all are taken nothing is written, and no step
  // has been opened yet.
  const int slot = ve.GetFreeSlot();
  if (slot < 0) return nullptr;
  bool flag = right;
  if (ModeWord() & nv::edit_mode::kStemFlip) flag = !flag;
  // Heads up to the middle line get an upward stem and higher ones a downward stem. The right flag
  // reverses this, and the stem-flip mode reverses it once more, so both together cancel out. For
  // a low head with right false and the mode on, flag becomes true and the stem points down.
  const bool up = OwnStaffPitch(pitch) <= kMiddleLinePitch ? !flag : flag;

  m_manager.Begin(IDS_STEP_ADD_NOTE);
  CStemChunk* stem = InsertStemWithUndo(m_manager, &ve, slot, code);
  if (!stem) {
    m_manager.End();
    return nullptr;
  }
  if (hidden) stem->HideWithUndo(m_manager, true);
  // Follow-ups run inside this call too, but with auto-beaming masked out. Beaming waits for the
  // FollowUps at the end, when dots, direction and beam tool are settled.
  AddNoteHead(*stem, pitch);
  stem->SetDotsWithUndo(m_manager, dots, false);
  if (ve.IsGrace()) {
    // Grace stems get half the default height, with the sign giving the direction, so they need no
    // flip. A stemless code gets 0 either way.
    const int32_t height = code <= kLongestStemlessCode ? 0 : CStemChunk::kDefaultHeight / 2;
    stem->SetStemHeightWithUndo(m_manager, up ? height : -height);
  } else if (!up) {
    stem->FlipWithUndo(m_manager, false);
  }
  // Upward stems take columns four above their voice number: voice 1 goes to column 5 with its
  // stem up and to column 1 with it down.
  stem->SetColumnWithUndo(m_manager, stem->GetVoice() + (up ? 4 : 0));
  if (CMeasure* measure = stem->GetMeasure()) measure->Invalidate(m_manager, false, false);
  ApplyBeamTool(*stem);
  FollowUps(*stem, true);
  m_manager.End();
  // The spanners are recalculated after End, once the step is complete, and outside what it
  // records.
  if (CMeasure* measure = stem->GetMeasure(); measure && measure->GetStaff())
    measure->GetStaff()->RecalcSpanners();
  return stem;
}

CRestChunk* CNoteRestEditor::AddRestToEvent(CVerticalEventChunk& ve, int32_t code, uint32_t pitch,
                                            int32_t dots, bool hidden) {
  // As with notes, a full event yields null before any step is opened.
  const int slot = ve.GetFreeSlot();
  if (slot < 0) return nullptr;
  m_manager.Begin(IDS_STEP_ADD_REST);
  CRestChunk* rest = InsertRestWithUndo(m_manager, &ve, slot, code);
  if (rest) {
    rest->SetDotsWithUndo(m_manager, dots, false);
    if (hidden) rest->HideWithUndo(m_manager, true);
    // Alone in its event a rest keeps its place in the staff; beside other
    // voices it goes where it was clicked.
    if (ve.CountVoices() > 1) rest->SetBasePitchWithUndo(m_manager, OwnStaffPitch(pitch));
    if (CMeasure* measure = rest->GetMeasure()) measure->Invalidate(m_manager, false, false);
    FollowUps(*rest, true);
  }
  m_manager.End();
  return rest;
}

// One click has three outcomes. With right set, the stem is flipped and the other arguments are
// ignored. With a new duration code, or a head already at the clicked step, the duration and dots
// are replaced. Otherwise the code is the same and the step is free, so a head joins the chord.
void CNoteRestEditor::ChangeStem(CStemChunk& stem, int32_t code, uint32_t pitch, int32_t dots,
                                 bool right, bool hidden) {
  if (right) {
    m_manager.Begin(IDS_FLIP_SELECTED_STEMS);
    stem.FlipWithUndo(m_manager, false);
    m_manager.End();
    return;
  }
  if (code != stem.GetDurationCode() || HasHeadAt(stem, pitch)) {
    m_manager.Begin(IDS_STEP_CHANGE_NOTE);
    // The old code must be read before SetDurationWithUndo overwrites it; it decides below whether
    // a stem has to be given a height and a direction.
    const int32_t oldCode = stem.GetDurationCode();
    stem.SetDurationWithUndo(m_manager, code);
    if (hidden) stem.HideWithUndo(m_manager, true);
    stem.SetDotsWithUndo(m_manager, dots, false);
    const bool hadNoStem = oldCode <= kLongestStemlessCode;
    if (hadNoStem)
      stem.SetStemHeightWithUndo(m_manager,
                                 code <= kLongestStemlessCode ? 0 : CStemChunk::kDefaultHeight);
    // The whole beam goes, not just this stem's share, since its grouping was made for the old
    // duration. ApplyBeamTool and the follow-ups may beam the stem again.
    if (CBeamChunkData* beam = stem.GetBeam()) beam->DeleteWithUndo(m_manager);
    if (hadNoStem) {
      // Direction is chosen here just for a note that had no stem, using the clicked pitch. A stem
      // that was already drawn keeps its direction.
      const bool down = OwnStaffPitch(pitch) > kMiddleLinePitch;
      if (IsStemDown(stem) != down) stem.FlipWithUndo(m_manager, false);
    }
    if (CMeasure* measure = stem.GetMeasure()) measure->Invalidate(m_manager, false, false);
    ApplyBeamTool(stem);
  } else {
    m_manager.Begin(IDS_STEP_ADD_NOTEHEAD);
    AddNoteHead(stem, pitch);
  }
  FollowUps(stem, true);
  m_manager.End();
  if (CMeasure* measure = stem.GetMeasure(); measure && measure->GetStaff())
    measure->GetStaff()->RecalcSpanners();
}

void CNoteRestEditor::ChangeRest(CRestChunk& rest, int32_t code, int32_t dots, bool hidden) {
  m_manager.Begin(IDS_STEP_CHANGE_REST);
  rest.SetDurationWithUndo(m_manager, code);
  rest.SetDotsWithUndo(m_manager, dots, false);
  // Hiding works one way: passing false leaves an already hidden rest hidden.
  if (hidden) rest.HideWithUndo(m_manager, true);
  if (CMeasure* measure = rest.GetMeasure()) measure->Invalidate(m_manager, false, false);
  FollowUps(rest, true);
  m_manager.End();
}

// The result tells whether the preview sounded, not whether a head was inserted: it is false
// without a preview player even though the head is there.
bool CNoteRestEditor::AddNoteHead(CStemChunk& stem, uint32_t pitch) {
  m_manager.Begin(IDS_STEP_ADD_NOTEHEAD);
  CNoteChunk* note = InsertNoteHeadWithUndo(m_manager, &stem, OwnStaffPitch(pitch));
  // A new outermost head moves the beam away from the chord.
  if (CBeamChunkData* beam = stem.GetBeam();
      beam && note && (note == stem.GetNotes().front() || note == stem.GetNotes().back()))
    beam->AlignStems(m_manager);
  FollowUps(stem, false);
  m_manager.End();
  return note && m_pPreview && m_pPreview->PlayPreviewNote(*note);
}

void CNoteRestEditor::DeleteNoteHead(CNoteChunk& note) {
  // The stem is fetched first because the note can't be relied on to know it once deleted.
  CStemChunk* stem = note.GetStem();
  m_manager.Begin(IDS_STEP_DELETE_NOTEHEAD);
  note.DeleteWithUndo(m_manager);
  if (stem && stem->GetNoteCount() == 0) {
    // A stem can't remain without heads. DeleteNote opens a nested step and runs its own
    // follow-ups, so they are not run here as well.
    DeleteNote(*stem);
  } else if (stem) {
    FollowUps(*stem, false);
  }
  m_manager.End();
}

void CNoteRestEditor::DeleteNote(CStemChunk& stem) {
  DeleteDuration(stem, IDS_STEP_DELETE_NOTE);
}

void CNoteRestEditor::DeleteRest(CRestChunk& rest) {
  DeleteDuration(rest, IDS_STEP_DELETE_REST);
}

// The event and measure are read before the deletion, as the chunk may no longer lead to them
// afterwards. This is also why the follow-ups are called on the measure directly and not through
// FollowUps.
void CNoteRestEditor::DeleteDuration(CDurationChunk& chunk, int stepName) {
  CVerticalEventChunk* ve = chunk.GetVe();
  CMeasure* measure = chunk.GetMeasure();
  m_manager.Begin(stepName);
  chunk.DeleteWithUndo(m_manager);
  // An event that still holds another voice stays; one left empty would keep a position in the
  // measure with nothing on it.
  if (ve && !ve->HasVoices()) ve->DeleteWithUndo(m_manager);
  if (measure) {
    measure->Invalidate(m_manager, false, false);
    RunRhythmFollowUps(m_manager, *measure, ModeWord());
  }
  m_manager.End();
}

void CNoteRestEditor::SetDots(CDurationChunk& chunk, int32_t add) {
  m_manager.Begin(IDS_CHANGE_NUMBER_OF_DOTS);
  chunk.SetDotsWithUndo(m_manager, add, true);
  FollowUps(chunk, true);
  m_manager.End();
}

void CNoteRestEditor::SetAccidental(CNoteChunk& note, uint8_t code) {
  m_manager.Begin(IDS_INSERT_ACCIDENTAL);
  note.SetAccidentalWithUndo(m_manager, code);
  if (CStemChunk* stem = note.GetStem()) FollowUps(*stem, false);
  m_manager.End();
}

void CNoteRestEditor::SetFermata(CDurationChunk& chunk, int placement) {
  m_manager.Begin(IDS_STEP_DELETE_FERMATA);
  chunk.SetFermataWithUndo(
      m_manager, placement == 1 ? CDurationChunk::kFermataAbove : CDurationChunk::kFermataBelow);
  m_manager.End();
}

void CNoteRestEditor::RemoveFermata(CDurationChunk& chunk) {
  m_manager.Begin(IDS_STEP_DELETE_FERMATA);
  chunk.SetFermataWithUndo(m_manager, 0);
  m_manager.End();
}

void CNoteRestEditor::SetArticulation(CStemChunk& stem, int32_t tool, int placement) {
  const int32_t code = ArticulationOfTool(tool);
  if (code == 0) return;
  const bool above = placement == 1;
  m_manager.Begin(IDS_CHANGE_ARTICULATION);
  CMeasure* measure = stem.GetMeasure();
  CStaff* staff = measure ? measure->GetStaff() : nullptr;
  CPart* part = staff ? staff->GetPart() : nullptr;
  // A selected stem stands for the whole selection, but only if its part can be reached. Otherwise
  // just this stem changes.
  if (stem.IsSelected() && part)
    part->SetSelectedArticulations(m_manager, code, above);
  else
    stem.SetArticulationWithUndo(m_manager, code, above);
  m_manager.End();
}

void CNoteRestEditor::RemoveArticulation(CStemChunk& stem, int32_t tool) {
  const TArticulationTool* row = FindArticulationTool(tool);
  if (!row || row->byte == kKept) return;
  TStemArticulations record = stem.GetArticulations();
  record[static_cast<size_t>(row->byte)] = 0;
  // The byte is cleared in a copy and compared first, so removing an articulation that isn't set
  // leaves no empty step in the undo history. Because bytes are shared, the first tremolo tool
  // also clears a tremolo of three strokes.
  if (record.SameValues(stem.GetArticulations())) return;
  m_manager.Begin(IDS_DELETE_ARTICULATION);
  stem.SetArticulationsWithUndo(m_manager, record);
  m_manager.End();
}

// Sets the bar count of a tremolo that starts at this stem, or else creates one between it and the
// next stem in the voice. A stem that ends a tremolo falls through to the second case and is
// refused there by fits.
void CNoteRestEditor::SetTremolo(CStemChunk& stem, int32_t strokes) {
  if (CLongTremoloChunkData* tremolo = stem.GetLongTremolo();
      tremolo && stem.IsLongTremoloStart()) {
    m_manager.Begin(IDS_STEP_INSERT_TREMOLO);
    tremolo->SetParamWithUndo(m_manager, CLongTremoloChunkData::kBarCountParam, strokes);
    m_manager.End();
    return;
  }
  CStemChunk* partner = NeighbourStemInVoice(stem, true);
  const auto fits = [](const CStemChunk& s) { return !s.IsGrace() && !s.GetLongTremolo(); };
  // Both notes must match in code and dots, and neither may be a grace note or already belong to a
  // tremolo. Nothing is opened or changed when this fails.
  if (!partner || !fits(stem) || !fits(*partner) ||
      partner->GetDurationCode() != stem.GetDurationCode() || partner->GetDots() != stem.GetDots())
    return;
  // Eighths and shorter carry their tremolo bars instead of beams.
  if (stem.GetDurationCode() >= 5 && (stem.IsBeamed() || partner->IsBeamed())) return;
  m_manager.Begin(IDS_STEP_INSERT_TREMOLO);
  // Any beams that remain at this point belong to longer durations and are removed whole before
  // the two stems are joined.
  for (CStemChunk* each : {&stem, partner})
    if (CBeamChunkData* beam = each->GetBeam()) beam->DeleteWithUndo(m_manager);
  if (CLongTremoloChunkData* tremolo = CreateTremoloWithUndo(m_manager, &stem, partner)) {
    tremolo->SetParamWithUndo(m_manager, CLongTremoloChunkData::kBarCountParam, strokes);
    // The timing is computed before the follow-ups, so that they work from the measure with its
    // tremolo in place.
    if (CMeasure* measure = stem.GetMeasure()) measure->ComputeTiming(false);
    FollowUps(stem, false);
  }
  m_manager.End();
}

void CNoteRestEditor::RemoveTremolo(CStemChunk& stem) {
  CLongTremoloChunkData* tremolo = stem.GetLongTremolo();
  if (!tremolo) return;
  m_manager.Begin(IDS_STEP_DELETE_TREMOLO);
  tremolo->DeleteWithUndo(m_manager);
  FollowUps(stem, false);
  m_manager.End();
}

// Applies the beam tool selected in the palette, if any, to a stem just written. The left and
// right tools alternate, so consecutive notes open and close a beam. It must run inside the
// caller's open step, since it begins none itself.
void CNoteRestEditor::ApplyBeamTool(CStemChunk& stem) {
  const int tool = m_palettes.FindSelectedTool(kRightBeamTool, kLeftBeamTool);
  if (tool == 0) return;
  CMeasure* measure = stem.GetMeasure();
  CStaff* staff = measure ? measure->GetStaff() : nullptr;
  if (!staff) return;
  CStemChunk* before = NeighbourStemInVoice(stem, false);
  CStemChunk* after = NeighbourStemInVoice(stem, true);
  CBeamChunkData* beam = nullptr;
  // Skips a stem that is already in the target beam but still returns the target, so that the beam
  // is aligned at the end. A null target passes through and lets the caller create a beam.
  const auto join = [&](CBeamChunkData* target) {
    if (target && target != stem.GetBeam()) target->AssociateStemWithUndo(m_manager, &stem);
    return target;
  };
  switch (tool) {
    case kLeftBeamTool:
      // The beam opens here and runs on to the right.
      beam = join(after ? after->GetBeam() : nullptr);
      if (!beam) beam = join(CreateBeamWithUndo(m_manager, staff));
      m_palettes.SelectTool(kRightBeamTool);
      break;
    case kRightBeamTool:
      // The beam closes here, coming from the left.
      beam = join(before ? before->GetBeam() : nullptr);
      // Without a beam on the left, a new one takes in the preceding stem and this one. With no
      // preceding stem nothing is beamed, yet the tool still switches.
      if (!beam && before) {
        beam = CreateBeamWithUndo(m_manager, staff);
        if (beam) {
          beam->AssociateStemWithUndo(m_manager, before);
          join(beam);
        }
      }
      m_palettes.SelectTool(kLeftBeamTool);
      break;
    case kMiddleBeamTool: {
      CBeamChunkData* left = before ? before->GetBeam() : nullptr;
      CBeamChunkData* right = after ? after->GetBeam() : nullptr;
      // The left beam is preferred. If the right neighbour has a different one, it is merged into
      // the left, joining both groups through this stem. The tool stays selected.
      beam = join(left ? left : right);
      if (beam && right && right != beam) beam->MergeFromWithUndo(m_manager, right);
      break;
    }
    default: break;
  }
  // Alignment comes last, when joining and merging have settled which stems belong to the beam.
  if (beam) beam->AlignStems(m_manager);
}
