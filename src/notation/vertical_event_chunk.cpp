/*
 * Keeps the notes and rests that stand at one position of a measure in four voice slots, with an
 * arpeggio, verses and links to tempo spans beside them, and covers their editing, storage,
 * selection and drawing. A slot's index and the voice number held by the chunk in it are kept
 * equal. Edits that take an operation manager pass their steps to it, while the plain setters
 * change the event at once. Loading runs in a fixed order: ReadBody stores ids, Link turns them
 * into pointers, RepairAfterLink drops those that do not fit, and IsObsoleteAfterLoad removes an
 * event left without voices.
 */
#include "notation/vertical_event_chunk.h"

#include <algorithm>
#include <climits>

#include "history/measure_chunk_operations.h"
#include "history/operation_manager.h"
#include "history/stem_operations.h"
#include "model/measure.h"
#include "model/staff.h"
#include "model/voice_assignment.h"
#include "notation/arpeggio_chunk.h"
#include "notation/beam_chunk_data.h"
#include "notation/clef_chunk.h"
#include "notation/duration_chunk.h"
#include "notation/event_layout.h"
#include "notation/item_pools.h"
#include "notation/long_chunk_end.h"
#include "notation/note_chunk.h"
#include "notation/palette_tools.h"
#include "notation/stem_chunk.h"
#include "notation/symbol_painter_interface.h"
#include "notation/tempo_chunk_data.h"
#include "notation/visiting_ve.h"
#include "platform/string_ids.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {
// Reference slot of the arpeggio after the four voices.
constexpr size_t kArpeggioSlot = 4;
// Four voice ids followed by the arpeggio's id; WriteBody writes them in this order and ReadBody
// reads the same number back.
constexpr size_t kContentIds = 5;
// The event's item spans the whole staff height.
constexpr int32_t kStaffTop = 0x20ffff00;
constexpr int32_t kStaffBottom = 0x1000000;

// Link casts a target to CDurationChunk on the strength of this test, so a tag may be added here
// only if its class derives from that one.
bool IsDurationTag(ChunkTag tag) {
  return tag == tags::kStem || tag == tags::kRest;
}

// An empty slot and a rest both give null, so loops over the voices need one test to reach the
// chords alone.
CStemChunk* AsStem(CDurationChunk* chunk) {
  return chunk && chunk->GetTag() == tags::kStem ? static_cast<CStemChunk*>(chunk) : nullptr;
}
}  // namespace

CVerticalEventChunk::CVerticalEventChunk(ObjectId id) : CVeBaseChunk(tags::kVerticalEvent, id) {}

// The event owns its voices and visitors and deletes them here; tempo spans and the arpeggio are
// detached instead.
CVerticalEventChunk::~CVerticalEventChunk() {
  DeleteVisitors();
  // DetachTempoSpan removes the span from m_tempoSpans, so the loop runs over a copy; iterating
  // the member itself would break as it shrinks.
  for (CTempoChunkData* span : std::vector<CTempoChunkData*>(m_tempoSpans.Get()))
    DetachTempoSpan(span);
  if (CArpeggioChunk* arpeggio = m_pArpeggio) arpeggio->DetachFromVe(true);
  // Each slot is emptied and the chunk's link back is cleared before the delete, so that a chunk
  // being destroyed is no longer found in this event.
  for (CDurationChunk*& voice : m_voices) {
    CDurationChunk* chunk = voice;
    voice = nullptr;
    if (chunk) {
      chunk->SetVeLink(nullptr);
      delete chunk;
    }
  }
}

// ---------------------------------------------------------------- voices

CDurationChunk* CVerticalEventChunk::GetVoiceChunk(int slot) const {
  // An index out of range gives null just like an empty slot, so callers need not check the range
  // first.
  return slot >= 0 && slot < kVoiceCount ? m_voices[static_cast<size_t>(slot)] : nullptr;
}

void CVerticalEventChunk::Relayout() {
  TEventLayout(*this).Run();
}

// The lowest empty slot wins. A full event gives -1, which AcceptDurationChunk then turns down
// with its range test.
int CVerticalEventChunk::GetFreeSlot() const {
  for (int slot = 0; slot < kVoiceCount; ++slot)
    if (!m_voices[static_cast<size_t>(slot)]) return slot;
  return -1;
}

int CVerticalEventChunk::CountVoices(bool stemsOnly) const {
  return static_cast<int>(
      std::count_if(m_voices.begin(), m_voices.end(), [stemsOnly](const CDurationChunk* c) {
        return c != nullptr && (!stemsOnly || c->GetTag() == tags::kStem);
      }));
}

// Steps through the occupied slots: null starts at slot 0, and a chunk that is not in this event
// ends the walk instead of starting it again. With voices in slots 0 and 2, the chunk of slot 0
// leads to that of slot 2, and that one to null.
CDurationChunk* CVerticalEventChunk::GetNextDurationChunk(const CDurationChunk* after) const {
  size_t slot = 0;
  if (after) {
    auto it = std::find(m_voices.begin(), m_voices.end(), after);
    if (it == m_voices.end()) return nullptr;
    slot = static_cast<size_t>(it - m_voices.begin()) + 1;
  }
  for (; slot < m_voices.size(); ++slot)
    if (m_voices[slot]) return m_voices[slot];
  return nullptr;
}

// Only a chunk whose event link already points here is put into a slot; any other is handed to its
// own AttachToVe, and the result of that call is returned.
bool CVerticalEventChunk::AcceptDurationChunk(CDurationChunk* chunk, int slot) {
  if (!chunk) return false;
  if (chunk->GetVe() != this) return chunk->AttachToVe(this);
  if (slot == -1) slot = GetFreeSlot();
  // An occupied slot is refused and not overwritten, since the chunk in it would otherwise be lost
  // without being detached. Nothing has changed yet when this returns false.
  if (slot < 0 || slot >= kVoiceCount || m_voices[static_cast<size_t>(slot)]) return false;
  m_voices[static_cast<size_t>(slot)] = chunk;
  chunk->SetVoice(slot);
  // The measure is timed by the edit that brings the chunk, once that edit
  // is whole: a conversion that inserts a note and then its dots, or finds
  // its next event by time, must not see the times move in between.
  Relayout();
  if (CMeasure* measure = GetMeasure()) measure->MarkMidiChanged();
  return true;
}

// Takes the chunk out of its slot without deleting it or clearing its link to the event; both are
// left to the caller.
void CVerticalEventChunk::RemoveDurationChunk(CDurationChunk* chunk) {
  for (CDurationChunk*& voice : m_voices)
    if (voice == chunk) voice = nullptr;
  Relayout();
  if (CMeasure* measure = GetMeasure()) measure->MarkMidiChanged();
}

// Exchanges two slots, so no voice is lost. Moving the chunk of slot 0 to slot 2 puts the chunk of
// slot 2 into slot 0, or leaves slot 0 empty if slot 2 was.
bool CVerticalEventChunk::MoveToVoiceSlot(CDurationChunk* chunk, int slot) {
  if (!chunk || slot < 0 || slot >= kVoiceCount) return false;
  auto from = std::find(m_voices.begin(), m_voices.end(), chunk);
  if (from == m_voices.end()) return false;
  const int oldSlot = static_cast<int>(from - m_voices.begin());
  CDurationChunk* displaced = m_voices[static_cast<size_t>(slot)];
  m_voices[static_cast<size_t>(oldSlot)] = displaced;
  m_voices[static_cast<size_t>(slot)] = chunk;
  chunk->SetVoice(slot);
  // When a chunk is moved to the slot it already has, displaced is the chunk itself and its voice
  // has just been set.
  if (displaced && displaced != chunk) displaced->SetVoice(oldSlot);
  Relayout();
  return true;
}

// Entry i of the permutation names the old slot whose chunk goes to slot i: {2, 0, 1, 3} brings
// old slot 2 to slot 0, old 0 to 1 and old 1 to 2. The whole permutation is checked before the
// first change, because a repeated source would put one chunk into two slots and drop another.
bool CVerticalEventChunk::ReorderVoices(const Permutation& p) {
  std::array<bool, kVoiceCount> seen{};
  for (int source : p) {
    if (source < 0 || source >= kVoiceCount || seen[static_cast<size_t>(source)]) return false;
    seen[static_cast<size_t>(source)] = true;
  }
  // The sources are read from a copy, as the loop overwrites slots that later entries may still
  // name.
  const auto old = m_voices;
  for (size_t i = 0; i < m_voices.size(); ++i) {
    m_voices[i] = old[static_cast<size_t>(p[i])];
    if (m_voices[i]) m_voices[i]->SetVoice(static_cast<int32_t>(i));
  }
  Relayout();
  return true;
}

// Pins the chunk in the given slot to that voice and releases others whose pinned voice disagrees
// with where they stand. With voice 1, a chunk in slot 2 pinned to 1 is set to -1, while one
// pinned to 2 keeps its setting.
void CVerticalEventChunk::FixPermanentVoices(COperationManager& manager, int voice) {
  for (int slot = 0; slot < kVoiceCount; ++slot) {
    CDurationChunk* chunk = m_voices[static_cast<size_t>(slot)];
    if (!chunk) continue;
    if (slot == voice)
      chunk->SetPermanentVoiceWithUndo(manager, voice);
    else if (chunk->GetPermanentVoice() != -1 && chunk->GetPermanentVoice() != slot)
      chunk->SetPermanentVoiceWithUndo(manager, -1);
  }
}

std::vector<int> CVerticalEventChunk::GetOrderedVoices() const {
  std::vector<int> order;
  for (int slot = 0; slot < kVoiceCount; ++slot)
    if (m_voices[static_cast<size_t>(slot)]) order.push_back(slot);
  // Exchange sort: a later voice comes first only when its column is
  // strictly smaller, so equal columns keep slot order.
  for (size_t p = 0; p < order.size(); ++p)
    for (size_t q = p + 1; q < order.size(); ++q)
      if (m_voices[static_cast<size_t>(order[q])]->GetColumn() <
          m_voices[static_cast<size_t>(order[p])]->GetColumn())
        std::swap(order[p], order[q]);
  return order;
}

// ---------------------------------------------------------------- totals

ScoreTime CVerticalEventChunk::GetMaxLength(bool nominal) const {
  ScoreTime longest = 0;
  for (const CDurationChunk* voice : m_voices)
    if (voice) longest = std::max(longest, voice->GetLength(nominal));
  return longest;
}

// Zero doubles as "nothing found yet", so voices of length zero are passed over: lengths 0, 240
// and 480 give 240. A result of 0 means that no voice has a length.
ScoreTime CVerticalEventChunk::GetMinLength(bool nominal) const {
  ScoreTime shortest = 0;
  for (const CDurationChunk* voice : m_voices) {
    if (!voice) continue;
    const ScoreTime length = voice->GetLength(nominal);
    if (length != 0 && (shortest == 0 || length < shortest)) shortest = length;
  }
  return shortest;
}

int32_t CVerticalEventChunk::GetMaxTopPosition() const {
  int32_t top = 0;
  for (const CDurationChunk* voice : m_voices)
    if (voice) top = std::max(top, voice->GetTopPosition());
  return top;
}

// Without voices the result stays INT_MAX, so a caller must rule out an empty event before it
// calculates with the value.
int32_t CVerticalEventChunk::GetMinBottomPosition() const {
  int32_t bottom = INT_MAX;
  for (const CDurationChunk* voice : m_voices)
    if (voice) bottom = std::min(bottom, voice->GetBottomPosition());
  return bottom;
}

void CVerticalEventChunk::CollectNoteHeads(std::vector<CNoteChunk*>& heads) const {
  for (CDurationChunk* voice : m_voices)
    if (const CStemChunk* stem = AsStem(voice))
      heads.insert(heads.end(), stem->GetNotes().begin(), stem->GetNotes().end());
}

int CVerticalEventChunk::CountNoteHeads() const {
  int count = 0;
  for (CDurationChunk* voice : m_voices)
    if (const CStemChunk* stem = AsStem(voice)) count += stem->GetNoteCount();
  return count;
}

// Averages over note heads and not over voices, so a chord of three weighs three times as much as
// a single note. The division drops the fraction: 80 and 81 give 80. An event of rests gives 0,
// which also keeps the division from a zero count.
int32_t CVerticalEventChunk::GetAverageVelocity() const {
  std::vector<CNoteChunk*> heads;
  CollectNoteHeads(heads);
  if (heads.empty()) return 0;
  int64_t sum = 0;
  for (const CNoteChunk* head : heads) sum += head->GetVelocity();
  return static_cast<int32_t>(sum / static_cast<int64_t>(heads.size()));
}

void CVerticalEventChunk::ClearGraceTimes() {
  m_graceTime = 0;
  for (CDurationChunk* voice : m_voices)
    if (voice) voice->SetGraceShortening(0);
}

// The search goes on through earlier measures until one yields an event. This event serves as the
// reference only in its own measure; in the others null is passed, because it does not stand
// there.
CVerticalEventChunk* CVerticalEventChunk::GetPrevVe() const {
  for (const CMeasure* measure = GetMeasure(); measure; measure = measure->GetPrevMeasure()) {
    CVerticalEventChunk* previous =
        measure->GetPrevVerticalEvent(measure == GetMeasure() ? this : nullptr);
    if (previous) return previous;
  }
  return nullptr;
}

CVerticalEventChunk* CVerticalEventChunk::GetNextVe() const {
  for (const CMeasure* measure = GetMeasure(); measure; measure = measure->GetNextMeasure()) {
    CVerticalEventChunk* next =
        measure->GetNextVerticalEvent(measure == GetMeasure() ? this : nullptr);
    if (next) return next;
  }
  return nullptr;
}

// ---------------------------------------------------------------- accidentals

void CVerticalEventChunk::ApplyAccidentals(TAccidentalTable& running) {
  ApplyAccidentalsOf(kOwnStaff, GetClef(), running);
}

// Writes the accidentals of the heads with the given placement into the caller's table. The clef
// is a parameter because a head written on another staff has to be read with the clef that applies
// there.
void CVerticalEventChunk::ApplyAccidentalsOf(uint32_t placement, const CClefChunk& clef,
                                             TAccidentalTable& running) const {
  for (CDurationChunk* voice : m_voices) {
    const CStemChunk* stem = AsStem(voice);
    if (!stem) continue;
    for (const CNoteChunk* head : stem->GetNotes()) {
      if (head->GetPlacement() != placement) continue;
      int32_t alteration = 0;
      // A head without a recognised accidental leaves the table alone, so an alteration set
      // earlier stays in force. If two heads share a cell, the later one in slot and head order
      // decides.
      if (!accidentals::AlterationOfCode(head->GetAccidental(), alteration)) continue;
      running[accidentals::CellOf(clef.StepToDiatonic(head->GetStep() & 0xffff))] = alteration;
    }
  }
}

void CVerticalEventChunk::UpdateNoteSteps() {
  // Notes written in a neighbouring staff read that staff's accidentals
  // through the event's visitor there.
  for (CDurationChunk* voice : m_voices)
    if (const CStemChunk* stem = AsStem(voice))
      for (const CNoteChunk* head : stem->GetNotes())
        if (const uint32_t placement = head->GetPlacement();
            placement == kStaffAbove || placement == kStaffBelow)
          GetOrCreateVisitor(placement);
  // A second pass, so that the visitors needed by all heads exist before the first head is worked
  // out.
  for (CDurationChunk* voice : m_voices)
    if (const CStemChunk* stem = AsStem(voice))
      for (CNoteChunk* head : stem->GetNotes()) {
        head->UpdateStep();
        head->UpdateAlteration();
      }
}

// ---------------------------------------------------------------- edits

CVerticalEventChunk* InsertVeWithUndo(COperationManager& manager, CMeasure* measure,
                                      MeasurePos position) {
  if (!measure) return nullptr;
  // The id is drawn before the insertion because the operation creates the event and hands back no
  // pointer; the id is what finds it afterwards.
  const ObjectId id = manager.NewObjectId();
  if (!InsertMeasureChunkUndoable(manager, measure, tags::kVerticalEvent, position, id, 0))
    return nullptr;
  return dynamic_cast<CVerticalEventChunk*>(measure->FindChunkById(id));
}

void CVerticalEventChunk::SetGraceWithUndo(COperationManager& manager, bool grace) {
  // An unchanged value applies no operation and so leaves no empty step in the history.
  if (grace != m_grace) manager.Apply(new COpVeGrace(this, grace));
}

// First reorders the slots of this event, then brings beams into line with the new voices. Returns
// true if either stage changed something.
bool CVerticalEventChunk::ReorderVoicesWithUndo(COperationManager& manager) {
  Permutation order{};
  TVoiceAssignment().Compute(*this, order);
  bool moved = false;
  // The identity order means the voices already stand where they should, so nothing is recorded.
  if (order != Permutation{0, 1, 2, 3}) {
    manager.Apply(new COpVeReorderVoices(this, order));
    moved = true;
  }
  // A beamed stem outside its beam's voice moves its beam's stems along.
  for (CDurationChunk* voice : m_voices) {
    CStemChunk* stem = AsStem(voice);
    if (!stem || !stem->GetBeam() || stem->GetBeam()->GetVoice() == stem->GetVoice()) continue;
    // All stems of the beam follow this one: if it now has voice 1 while its beam has voice 0,
    // each member that belongs to an event and is not in voice 1 is set to 1. The stem itself
    // drops out through the same test.
    for (CStemChunk* member : stem->GetBeam()->GetStems())
      if (member->GetVe() && member->GetVoice() != stem->GetVoice()) {
        member->SetVoiceWithUndo(manager, stem->GetVoice());
        moved = true;
      }
  }
  return moved;
}

// Records the deletion as a group of smaller edits, from the parts to the event itself, so that a
// single undo restores everything.
bool CVerticalEventChunk::DeleteWithUndo(COperationManager& manager) {
  manager.Begin(IDS_DELETE_VERTICAL_EVENT);
  // Its arpeggio goes first as an edit of its own, so that undo brings it
  // back with its range, style and connections.
  if (m_pArpeggio) m_pArpeggio->DeleteAloneWithUndo(manager);
  // Runs over a copy of the slots, since deleting a voice may empty its slot during the loop.
  for (CDurationChunk* voice : std::array<CDurationChunk*, kVoiceCount>(m_voices))
    if (voice) voice->DeleteWithUndo(manager);
  if (manager.GetHistory() && m_grace) SetGraceWithUndo(manager, false);
  // A re-created event has no verses: undo gives them back.
  if (manager.GetHistory())
    for (int32_t verse = static_cast<int32_t>(m_lyrics.size()) - 1; verse >= 0; --verse)
      if (!m_lyrics[static_cast<size_t>(verse)].empty) SetLyricWithUndo(manager, verse, TLyric());
  // The event goes last. Undo runs backwards, so the event exists again before its verses, grace
  // state, voices and arpeggio are given back to it.
  CMeasureChunk::DeleteWithUndo(manager);
  manager.End();
  return true;
}

// ---------------------------------------------------------------- position and voice order

int32_t CVerticalEventChunk::HeadWidthInPositions() const {
  // Converts the width of a note head, 9/8 of the line distance, into measure positions. Without a
  // measure or a content width there is no scale, and the result 0 makes the minimum distance in
  // AcceptsPositionAlone 0 as well.
  const CMeasure* measure = GetMeasure();
  if (!measure || measure->GetContentWidth() <= 0) return 0;
  const int32_t space = measure->GetEffectiveLineDistance() > 0
                            ? measure->GetEffectiveLineDistance()
                            : measure->GetParam(CMeasure::kParamLineDistance);
  // Calculated in 64 bits, because the product with kMeasureEnd can pass 32 bits before the
  // division brings it down. A line distance of 16 gives a head of 18; in a content width of 1800
  // that is a hundredth of kMeasureEnd.
  return SaturateToInt32(int64_t{space} * 9 / 8 * kMeasureEnd / measure->GetContentWidth());
}

bool CVerticalEventChunk::ValidatePosition(MeasurePos position, MeasurePos& alternative) const {
  // Fills alternative in either case, with the wanted position or with the nearest one the
  // neighbour allows, and that value is what the arpeggio chain is asked about next.
  const bool accepted = AcceptsPositionAlone(position, alternative);
  // The position offered instead must suit the whole chain as well: the
  // caller moves there, and the other chords with it.
  if (m_pArpeggio && !m_pArpeggio->ChainAcceptsPosition(alternative, true, true)) {
    // If the chain refuses, the present position is offered, so the caller is left with a move
    // that changes nothing.
    alternative = GetPosition();
    return false;
  }
  return accepted;
}

// Checks only the neighbour on the side the event moves to, without regard to an arpeggio. A
// position equal to the present one is accepted even if the events already stand too close.
bool CVerticalEventChunk::AcceptsPositionAlone(MeasurePos position, MeasurePos& alternative) const {
  alternative = position;
  const CMeasure* measure = GetMeasure();
  if (!measure) return true;
  const int32_t w = HeadWidthInPositions();
  // One and a quarter head widths must lie between neighbouring events. With w = 100 the distance
  // is 125: if the next event is at 1000, a wish for 900 is refused and 875 is offered. A wish for
  // 1100 gives a negative gap and is refused likewise, so an event cannot jump over its neighbour.
  const int32_t distance = w + w / 4;
  if (position > GetPosition()) {
    const auto* next =
        static_cast<const CVerticalEventChunk*>(measure->GetNextChunk(this, tags::kVerticalEvent));
    if (next && next->GetPosition() - position < distance) {
      alternative = next->GetPosition() - distance;
      return false;
    }
  } else if (position < GetPosition()) {
    const auto* previous =
        static_cast<const CVerticalEventChunk*>(measure->GetPrevChunk(this, tags::kVerticalEvent));
    if (previous && position - previous->GetPosition() < distance) {
      alternative = previous->GetPosition() + distance;
      return false;
    }
  }
  return true;
}

// Events joined by an arpeggio chain move together, so the chain takes over the move if there is
// one.
void CVerticalEventChunk::SetPositionWithUndo(COperationManager& manager, MeasurePos position) {
  if (m_pArpeggio)
    m_pArpeggio->ChainSetPositionWithUndo(manager, position, true, true);
  else
    MoveAloneWithUndo(manager, position);
}

void CVerticalEventChunk::MoveAloneWithUndo(COperationManager& manager, MeasurePos position) {
  // Every marker move collects its spanner's elements again, so each must
  // find the event inside: markers that widen a span move before the event,
  // those that narrow it after. Undo runs the moves backwards, which keeps
  // that order.
  const bool right = position > GetPosition();
  // Moving from 100 to 200 puts the end markers at 201, then the event at 200, then the start
  // markers at 199. Moving from 100 to 50 puts the start markers at 49 first, then the event, then
  // the end markers at 51.
  if (right)
    MoveSpanMarkersWithUndo(manager, position + 1, false);
  else
    MoveSpanMarkersWithUndo(manager, position - 1, true);
  CMeasureChunk::SetPositionWithUndo(manager, position);
  if (right)
    MoveSpanMarkersWithUndo(manager, position - 1, true);
  else
    MoveSpanMarkersWithUndo(manager, position + 1, false);
}

// For an event that stays where it is: its start markers go one position before it and its end
// markers one position after it.
void CVerticalEventChunk::MoveSpanMarkersAround(COperationManager& manager) {
  MoveSpanMarkersWithUndo(manager, GetPosition() - 1, true);
  MoveSpanMarkersWithUndo(manager, GetPosition() + 1, false);
}

// Gathers the markers that hang on this event, from its voices and its tempo spans, and moves them
// all to one position. A tempo span counts only if this is its first covered event, for start
// markers, or its last, for end markers; an event in the middle leaves both alone.
void CVerticalEventChunk::MoveSpanMarkersWithUndo(COperationManager& manager, MeasurePos position,
                                                  bool starts) {
  std::vector<TAttachedMarker> markers;
  for (const CDurationChunk* voice : m_voices)
    if (voice) voice->CollectAttachedSpanMarkers(markers, starts);
  for (const CTempoChunkData* span : m_tempoSpans)
    if ((starts ? span->GetFirstCoveredEvent() : span->GetLastCoveredEvent()) == this)
      markers.push_back({starts ? span->GetStartMarker() : span->GetEndMarker(),
                         span->GetCoveredEvents().size()});
  MoveAttachedMarkersWithUndo(manager, markers, starts, {GetMeasure(), position, false, false});
}

// Numbers the voices from left to right by their recognised left edge, starting at column 10. With
// left edges 50 in slot 0 and 30 in slot 2, slot 2 gets column 10 and slot 0 gets 11. The sort is
// stable, so equal edges keep slot order. The columns are set directly, without an undo step.
void CVerticalEventChunk::AssignRecognitionColumns() {
  std::vector<int> slots;
  for (int slot = 0; slot < kVoiceCount; ++slot)
    if (m_voices[static_cast<size_t>(slot)]) slots.push_back(slot);
  std::stable_sort(slots.begin(), slots.end(), [this](int a, int b) {
    return m_voices[static_cast<size_t>(a)]->GetRecogLeft() <
           m_voices[static_cast<size_t>(b)]->GetRecogLeft();
  });
  constexpr int32_t kFirstRecognitionColumn = 10;
  for (size_t i = 0; i < slots.size(); ++i)
    m_voices[static_cast<size_t>(slots[i])]->SetProperty(
        CDurationChunk::kPropColumn, kFirstRecognitionColumn + static_cast<int32_t>(i));
}

// Works on the first two selected voices in slot order; further ones are ignored, and fewer than
// two change nothing.
void CVerticalEventChunk::SwapStemsWithUndo(COperationManager& manager) {
  std::vector<CDurationChunk*> selected;
  for (CDurationChunk* voice : m_voices)
    if (voice && voice->IsSelected()) selected.push_back(voice);
  if (selected.size() < 2) return;
  CDurationChunk* a = selected[0];
  CDurationChunk* b = selected[1];
  // Both columns are read before the first edit, which would otherwise overwrite a value the
  // second one needs.
  const int32_t columnA = a->GetColumn();
  const int32_t columnB = b->GetColumn();
  if (columnA != columnB) {
    a->SetColumnWithUndo(manager, columnB);
    b->SetColumnWithUndo(manager, columnA);
  } else {
    // Exchanging equal columns would have no effect, so the voice with the smaller horizontal
    // offset, or the first on a tie, is moved four columns on: 10 and 10 become 14 and 10.
    CDurationChunk* moved = a->GetHorizontalOffset() <= b->GetHorizontalOffset() ? a : b;
    moved->SetColumnWithUndo(manager, columnA + 4);
  }
  Relayout();
}

// The voices of both events must fit into four slots, and no beam may have a member in each, since
// merging would put two members of one beam into the same event.
bool CVerticalEventChunk::CanMergeWith(const CVerticalEventChunk& other) const {
  if (CountVoices() + other.CountVoices() > kVoiceCount) return false;
  for (const CDurationChunk* mine : m_voices)
    for (const CDurationChunk* theirs : other.m_voices)
      if (mine && theirs && mine->GetBeam() && mine->GetBeam() == theirs->GetBeam()) return false;
  return true;
}

void CVerticalEventChunk::MergeVoicesInto(COperationManager& manager, CVerticalEventChunk& target,
                                          bool selectedOnly) {
  // ChangeVeWithUndo takes voices away from this event, so the loop needs its own copy of the
  // slots.
  for (CDurationChunk* voice : std::array<CDurationChunk*, kVoiceCount>(m_voices)) {
    // Counted anew for each voice, because every successful move fills a slot of the target.
    // Voices that find no room stay in this event.
    if (target.CountVoices() >= kVoiceCount) return;
    if (!voice || (selectedOnly && !voice->IsSelected())) continue;
    voice->SetColumnWithUndo(manager, voice->GetColumn() + 4);
    // Looks at the target as it is now, so voices moved by earlier rounds count too.
    const bool beamShared =
        voice->GetBeam() && std::any_of(target.m_voices.begin(), target.m_voices.end(),
                                        [voice](const CDurationChunk* t) {
                                          return t && t->GetBeam() == voice->GetBeam();
                                        });
    if (beamShared) continue;
    if (selectedOnly) voice->Deselect();
    voice->ChangeVeWithUndo(manager, &target);
  }
}

void CVerticalEventChunk::MergeInto(COperationManager& manager, CVerticalEventChunk& target) {
  MergeVoicesInto(manager, target, false);
}

void CVerticalEventChunk::MergeSelectedInto(COperationManager& manager,
                                            CVerticalEventChunk& target) {
  MergeVoicesInto(manager, target, true);
}

// ---------------------------------------------------------------- selection

void CVerticalEventChunk::Deselect() {
  for (CDurationChunk* voice : m_voices)
    if (voice) voice->Deselect();
  if (m_pArpeggio) m_pArpeggio->Deselect();
  CMeasureChunk::Deselect();
}

void CVerticalEventChunk::SetCopyMark(bool value) {
  CMeasureChunk::SetCopyMark(value);
  for (CDurationChunk* voice : m_voices)
    if (voice) voice->SetCopyMark(value);
  if (m_pArpeggio) m_pArpeggio->SetCopyMark(value);
}

bool CVerticalEventChunk::UpdateCopyMark() {
  // Does not stop at the first hit: each voice has to refresh its own copy mark, as WriteBody and
  // WriteDependants later ask the voices one by one.
  bool any = false;
  for (CDurationChunk* voice : m_voices)
    if (voice && voice->UpdateCopyMark()) any = true;
  // A selected arpeggio goes with the copy; it alone does not mark the event.
  if (m_pArpeggio) m_pArpeggio->UpdateCopyMark();
  m_copyMark = any ? 1 : 0;
  return any;
}

// The event counts as selected through its voices alone; a selected arpeggio is not enough.
bool CVerticalEventChunk::IsSelectedForEdit() const {
  return std::any_of(m_voices.begin(), m_voices.end(),
                     [](const CDurationChunk* voice) { return voice && voice->IsSelected(); });
}

// Tag 0 matches stems and rests alike.
bool CVerticalEventChunk::IsPartSelected(ChunkTag tag) const {
  return std::any_of(m_voices.begin(), m_voices.end(), [tag](const CDurationChunk* voice) {
    return voice && voice->IsSelected() && (tag == 0 || voice->GetTag() == tag);
  });
}

void CVerticalEventChunk::UnmarkAll() {
  Unmark();
  for (CDurationChunk* voice : m_voices)
    if (voice) voice->UnmarkAll();
  if (m_pArpeggio) m_pArpeggio->Unmark();
}

bool CVerticalEventChunk::DetachFromMeasure(CMeasure* measure, bool deleteIt,
                                            ScoreObjectList* collector) {
  // Visitors stand in the measures next to this one, so they go only when the event really leaves
  // its own measure. They go first because the base call may delete the event.
  if (measure && measure == GetMeasure()) DeleteVisitors();
  return CVeBaseChunk::DetachFromMeasure(measure, deleteIt, collector);
}

// Returns the object that stands for this event in the measure above or below, making it on first
// use. Null means that the placement is not a neighbouring staff or that there is no such measure.
CVisitingVe* CVerticalEventChunk::GetOrCreateVisitor(uint32_t placement) {
  if (placement != kStaffAbove && placement != kStaffBelow) return nullptr;
  // A reference to the member itself, so the code below stores and clears the right link for
  // either side.
  CVisitingVe*& visitor = placement == kStaffAbove ? m_pVisitorAbove : m_pVisitorBelow;
  CMeasure* measure = GetMeasure();
  CMeasure* neighbour = !measure                   ? nullptr
                        : placement == kStaffAbove ? measure->GetMeasureAbove(false)
                                                   : measure->GetMeasureBelow(false);
  // A visitor is reused only while it stands in the present neighbour; after a change of staves it
  // is replaced.
  if (visitor && visitor->GetMeasure() == neighbour) return visitor;
  delete visitor;  // clears the link through ForgetVisitor
  if (!neighbour) return nullptr;
  // A visitor is never written nor looked up: it takes no id from the
  // document, so that making one leaves the ids of later objects as they are.
  visitor = new CVisitingVe(0, this, placement, neighbour);
  // The neighbour's pitches are worked out again now that the visitor stands there. The link is
  // stored before this call, so a request for the same visitor during the update finds it and does
  // not make a second one.
  neighbour->UpdatePitches();
  return visitor;
}

const CVeBaseChunk* CVerticalEventChunk::GetVisitor(uint32_t placement) const {
  return placement == kStaffAbove   ? m_pVisitorAbove
         : placement == kStaffBelow ? m_pVisitorBelow
                                    : nullptr;
}

// Clears the link without deleting anything; it is meant for a visitor that is already being
// destroyed.
void CVerticalEventChunk::ForgetVisitor(const CVisitingVe* visitor) {
  if (m_pVisitorAbove == visitor) m_pVisitorAbove = nullptr;
  if (m_pVisitorBelow == visitor) m_pVisitorBelow = nullptr;
}

// The members are not reset here because each visitor clears its own link through ForgetVisitor.
// That allows repeated calls, such as one from DetachFromMeasure followed by one from the
// destructor.
void CVerticalEventChunk::DeleteVisitors() {
  delete m_pVisitorAbove;
  delete m_pVisitorBelow;
}

bool CVerticalEventChunk::AttachToMeasure(CMeasure* measure) {
  if (!CMeasureChunk::AttachToMeasure(measure)) return false;
  // Follows the successful attachment, so that the update already sees this event in the measure.
  measure->UpdatePitches();
  return true;
}

void CVerticalEventChunk::SetPosition(MeasurePos position) {
  CMeasureChunk::SetPosition(position);
  for (CDurationChunk* voice : m_voices)
    if (voice) voice->Relayout();
}

void CVerticalEventChunk::RefreshParts() {
  for (CDurationChunk* voice : m_voices)
    if (voice) voice->SortNoteHeads();
}

// ---------------------------------------------------------------- VAZ

void CVerticalEventChunk::CollectObjects(ScoreObjectList& list) {
  for (CDurationChunk* voice : m_voices)
    if (voice) voice->CollectObjects(list);
  if (m_pArpeggio) m_pArpeggio->CollectObjects(list);
  list.push_back(this);
}

// Searches direct parts only: a note head's id is not found here, even if its stem is in a slot.
CChunk* CVerticalEventChunk::FindChildById(ObjectId id) const {
  for (CDurationChunk* voice : m_voices)
    if (voice && voice->GetId() == id) return voice;
  if (m_pArpeggio && m_pArpeggio->GetId() == id) return m_pArpeggio;
  return nullptr;
}

// The order of the fields is the file format: the base part, a grace byte, four voice ids, the
// arpeggio id, a verse count and the verses. ReadBody must change together with it.
void CVerticalEventChunk::WriteBody(CVazWriter& writer) const {
  CMeasureChunk::WriteBody(writer);
  writer.WriteU8(m_grace ? 1 : 0);
  for (const CDurationChunk* voice : m_voices) {
    // When only the selection is written, a voice without a copy mark gets id 0, like an empty
    // slot. WriteDependants uses the same condition, so no id is written for a chunk that is left
    // out.
    const bool listed = voice && (!writer.IsSelectionOnly() || voice->IsCopyMarked());
    writer.WriteU32(listed ? voice->GetId() : 0);
  }
  const bool arpeggioListed =
      m_pArpeggio && (!writer.IsSelectionOnly() || m_pArpeggio->IsCopyMarked());
  writer.WriteU32(arpeggioListed ? m_pArpeggio->GetId() : 0);
  // The count is a byte: at most 255 verses are kept.
  const size_t verses = std::min<size_t>(m_lyrics.size(), 255);
  writer.WriteU8(static_cast<uint8_t>(verses));
  for (size_t i = 0; i < verses; ++i) m_lyrics[i].Write(writer);
}

void CVerticalEventChunk::InitReferenceIds() {
  CMeasureChunk::InitReferenceIds();
  // ReadBody and SetLegacyArpeggioId index this group directly, so it must have all its entries
  // before they store anything.
  m_refGroups[kContentGroup].assign(kContentIds, 0);
}

void CVerticalEventChunk::SetLegacyArpeggioId(ObjectId id) {
  if (m_refGroups.size() <= kContentGroup) InitReferenceIds();
  // Voice ids already stored survive the resize. Link then treats the arpeggio id as if ReadBody
  // had read it.
  m_refGroups[kContentGroup].resize(kContentIds, 0);
  m_refGroups[kContentGroup][kArpeggioSlot] = id;
}

void CVerticalEventChunk::ReadBody(CVazReader& reader) {
  CMeasureChunk::ReadBody(reader);
  m_grace = reader.ReadU8() != 0;
  for (size_t i = 0; i < kContentIds; ++i) m_refGroups[kContentGroup][i] = reader.ReadU32();
  const size_t verses = reader.ReadU8();
  // Each record takes one byte at least.
  if (!reader.CheckCount(verses, 1)) return;
  // The verses are read into a local list and handed over in one step; if the count check fails,
  // the event's verses stay as they were.
  std::vector<TLyric> lyrics(verses);
  for (TLyric& lyric : lyrics) lyric.Read(reader);
  m_lyrics.Assign(std::move(lyrics));
}

// Is offered one loaded object at a time and stores it if its id is among those read. The tag is
// checked before each cast, and a slot that is already filled is not replaced.
void CVerticalEventChunk::Link(CScoreObject* target) {
  static const TIdGroup kNoIds;
  const TIdGroup& ids = m_refGroups.size() > kContentGroup ? m_refGroups[kContentGroup] : kNoIds;
  if (IsDurationTag(target->GetTag())) {
    for (size_t slot = 0; slot < m_voices.size() && slot < ids.size(); ++slot) {
      if (ids[slot] != target->GetId() || m_voices[slot]) continue;
      auto* chunk = static_cast<CDurationChunk*>(target);
      // One chunk named in two slots stays in the first.
      if (std::find(m_voices.begin(), m_voices.end(), chunk) != m_voices.end()) return;
      m_voices[slot] = chunk;
      return;
    }
    return;
  }
  if (target->GetTag() == tags::kArpeggio) {
    if (!m_pArpeggio && kArpeggioSlot < ids.size() && ids[kArpeggioSlot] == target->GetId())
      m_pArpeggio = static_cast<CArpeggioChunk*>(target);
    return;
  }
  CMeasureChunk::Link(target);
}

// Must run after the links are made. A voice stays only if its own link names this event and no
// other owner has claimed it; otherwise the slot is cleared but the chunk is not deleted.
void CVerticalEventChunk::RepairAfterLink(CLoadClaims& claimed) {
  for (size_t slot = 0; slot < m_voices.size(); ++slot) {
    CDurationChunk* voice = m_voices[slot];
    if (!voice) continue;
    if (voice->GetVe() != this || !claimed.Claim(voice)) {
      m_voices[slot] = nullptr;
      continue;
    }
    // The slot is the voice, whatever the chunk's body said.
    voice->SetVoiceSlot(static_cast<int32_t>(slot));
    if (CStemChunk* stem = AsStem(voice)) stem->RepairAfterLink(claimed);
  }
  // An event without voices is dropped after the load, and would take its
  // arpeggio with it while the load still lists it: the arpeggio goes first.
  if (m_pArpeggio) {
    // HasVoices is asked after the loop above, so voices that were just dropped no longer count.
    if (HasVoices() && m_pArpeggio->GetVe() == this && claimed.Claim(m_pArpeggio))
      m_pArpeggio->RepairAfterLink();
    else
      m_pArpeggio = nullptr;
  }
  if (!HasVoices()) claimed.NoteIncomplete(this);
}

// The link is held on both sides. AddOnce refuses a span that is already listed, so the span is
// not told of the same event twice.
void CVerticalEventChunk::AttachTempoSpan(CTempoChunkData* span) {
  if (!span || !m_tempoSpans.AddOnce(span)) return;
  span->AddCoveredEvent(this);
}

void CVerticalEventChunk::DetachTempoSpan(CTempoChunkData* span) {
  if (!m_tempoSpans.Remove(span)) return;
  span->RemoveCoveredEvent(this);
}

// Drops the pointers without deleting the objects or telling them, unlike the destructor, which
// detaches and deletes.
void CVerticalEventChunk::ForgetLinks() {
  m_voices.fill(nullptr);
  m_tempoSpans.clear();
  m_pArpeggio = nullptr;
  CMeasureChunk::ForgetLinks();
}

// After a result of true the event must not be used again: both paths ask for its deletion. The
// pointer put into the removed list serves to recognise the object, not to reach it.
bool CVerticalEventChunk::IsObsoleteAfterLoad(ScoreObjectList* removed) {
  if (HasVoices()) return false;
  if (removed) removed->push_back(this);
  if (CMeasure* measure = GetMeasure())
    DetachFromMeasure(measure, true, nullptr);
  else
    delete this;
  return true;
}

void CVerticalEventChunk::WriteDependants(CVazWriter& writer) const {
  for (const CDurationChunk* voice : m_voices)
    if (voice && (!writer.IsSelectionOnly() || voice->IsCopyMarked())) voice->Write(writer);
  if (m_pArpeggio && (!writer.IsSelectionOnly() || m_pArpeggio->IsCopyMarked()))
    m_pArpeggio->Write(writer);
}

// ---------------------------------------------------------------- drawing

void CVerticalEventChunk::Draw(ISymbolPainter& painter, const TDisplayListItem& item,
                               uint32_t flags, const CRect* clip) const {
  (void)item;
  const uint32_t voiceFlags = (flags & ISymbolPainter::kMarked) ? flags | 4 : flags;
  // Voices with smaller columns are drawn first, so later ones lie on top where they overlap. The
  // order holds occupied slots only, which is why the voice needs no null check.
  for (int slot : GetOrderedVoices()) {
    const CDurationChunk* voice = m_voices[static_cast<size_t>(slot)];
    // Each voice is drawn from its own first display item and not from the event's; one without an
    // item is skipped.
    if (const TDisplayListItem* own = voice->GetFirstDisplayItem())
      voice->Draw(painter, *own, voiceFlags, clip);
  }
}

void CVerticalEventChunk::DrawLedgerLines(ISymbolPainter& painter, int32_t staffPart) const {
  for (const CDurationChunk* voice : m_voices)
    if (const auto* stem = dynamic_cast<const CStemChunk*>(voice))
      stem->DrawLedgerLines(painter, staffPart);
}

bool CVerticalEventChunk::AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const {
  if (extra & chunk_tools::kSecondaryHit) return false;
  // Outside insert mode the event is a target only for the two paste modes, whatever the tool.
  if (!(modeFlags & chunk_tools::kInsertMode))
    return (modeFlags & (nv::edit_mode::kPasteInsert | nv::edit_mode::kPasteReplace)) != 0;
  const auto in = [toolId](int32_t first, int32_t last) {
    return toolId >= first && toolId <= last;
  };
  // Tempo tools need no voice slot, so they are accepted even by a full event or a grace event.
  if (toolId == CAccelerandoChunk::kRitenutoTool || toolId == CAccelerandoChunk::kAccelerandoTool ||
      toolId == CAccelerandoChunk::kDecelerationTool)
    return true;
  if (toolId == nv::kToolLyric) {  // "Lyric"
    const CMeasure* measure = GetMeasure();
    const bool ossia =
        measure && measure->GetStaff() && measure->GetStaff()->GetKind() != CStaff::kNormal;
    return !m_grace && !ossia;
  }
  // Notes and rests need an empty slot. A grace event takes notes from eighth to thirty-second
  // only, and no rests. The range tests rely on the tool ids running without gaps in order of note
  // value.
  const bool voiceFree = GetFreeSlot() >= 0;
  if (in(nv::kToolBreveNote, nv::kToolHundredTwentyEighthNote))
    return voiceFree && (!m_grace || in(nv::kToolEighthNote, nv::kToolThirtySecondNote));
  if (in(nv::kToolBreveRest, nv::kToolHundredTwentyEighthRest)) return voiceFree && !m_grace;
  return false;
}

void CVerticalEventChunk::CreateHandles(THandlePool& pool, std::vector<int32_t>& list,
                                        const TDisplayListItem& item) {
  const auto add = [&](uint32_t word) {
    const int32_t index = pool.Acquire();
    pool.Get(index)->Bind(item.value, static_cast<int32_t>(word), kHorizontalHandleDirection, this,
                          kHorizontalHandle);
    list.push_back(index);
    return index;
  };
  const int32_t upper = add(kUpperHandleWord);
  const int32_t lower = add(kLowerHandleWord);
  // The first handle is fetched again by its index, so no pointer has to outlive the second
  // Acquire.
  pool.Get(upper)->Link(lower);
}

// Puts the event's own item into the list first, then those of the voices and the arpeggio. Its
// rectangle starts with no width at x and gets its final sides at the end, once the voices are
// known.
void CVerticalEventChunk::CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                                             std::vector<int32_t>& list, uint32_t layoutFlags) {
  const int32_t x = GetX() + xOffset;
  const int32_t index = pool.Acquire();
  TDisplayListItem* item = pool.Get(index);
  item->Set(this, x, kStaffTop, x, kStaffBottom, x);
  list.push_back(index);
  int32_t left = x;
  int32_t right = x;
  for (CDurationChunk* voice : m_voices) {
    if (!voice) continue;
    const size_t first = list.size();
    voice->CreateDisplayItems(pool, x, unit, list, layoutFlags);
    // The voice's own rectangle (the first it made) widens the event's.
    if (list.size() > first) {
      const TDisplayListItem* own = pool.Get(list[first]);
      left = std::min(left, own->left);
      right = std::max(right, own->right);
    }
  }
  // The arpeggio stands left of the voices.
  if (m_pArpeggio) {
    // The arpeggio gets a copy whose left side is that of the leftmost voice, so it can place
    // itself clear of them. Its own width does not flow back into the event's rectangle.
    TDisplayListItem voices = *pool.Get(index);
    voices.left = left;
    m_pArpeggio->CreateDisplayItems(pool, voices, unit, list);
  }
  // At least one note head wide (9/8 of a staff space, half for graces).
  const int32_t head = m_grace ? unit * 9 / 16 : unit * 9 / 8;
  // With unit 16 a head is 18 wide, or 9 for a grace. Voices reaching from 100 to 110 are widened
  // to 118, and the margin of one on each side makes the item 99 to 119.
  right = std::max(right, left + head);
  // Fetched again because voices and arpeggio have acquired items since, and the earlier pointer
  // may not hold if the pool has grown.
  item = pool.Get(index);
  item->left = left - 1;
  item->right = right + 1;
}
