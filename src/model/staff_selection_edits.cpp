// The edits the "Special" commands make to the selected stems, rests and
// events of one staff. A selected stem is a stem whose own selected flag is
// set; a selected event one that holds a selected voice.
#include <algorithm>
#include <functional>
#include <vector>

#include "history/duration_chunk_operations.h"
#include "history/long_chunk_operations.h"
#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/staff.h"
#include "notation/beam_chunk_data.h"
#include "notation/duration_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/tuplet_chunk_data.h"
#include "notation/vertical_event_chunk.h"

namespace {
// An eighth is the longest value a beam joins.
constexpr int32_t kLongestBeamedCode = 5;

// The list is a snapshot: events inserted into or deleted from the measure afterwards do not
// change it, so callers can edit while they walk it.
std::vector<CVerticalEventChunk*> EventsIn(const CMeasure& measure) {
  std::vector<CVerticalEventChunk*> events;
  measure.CollectVerticalEvents(events);
  return events;
}

// The staff's measures in bar order.
std::vector<CMeasure*> StaffMeasures(const CStaff& staff) {
  // Empty slots are left out, so an index into this list is not a bar index and no entry is null.
  std::vector<CMeasure*> measures;
  for (int bar = 0; bar < staff.GetMeasureSlotCount(); ++bar)
    if (CMeasure* measure = staff.GetMeasure(bar)) measures.push_back(measure);
  return measures;
}

// Bar by bar, and within a bar in the order the measure collects its events. An event appears
// once, however many of its voices are selected.
std::vector<CVerticalEventChunk*> SelectedEventsOf(const CStaff& staff) {
  std::vector<CVerticalEventChunk*> selected;
  for (CMeasure* measure : StaffMeasures(staff))
    for (CVerticalEventChunk* ve : EventsIn(*measure))
      if (ve->IsSelectedForEdit()) selected.push_back(ve);
  return selected;
}

// A selected event may also hold voices that are not selected, so the flag is tested again on each
// voice. Without stemsOnly, rests come along too.
std::vector<CDurationChunk*> SelectedVoicesOf(const CStaff& staff, bool stemsOnly) {
  std::vector<CDurationChunk*> selected;
  for (CVerticalEventChunk* ve : SelectedEventsOf(staff))
    for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot)
      if (CDurationChunk* voice = ve->GetVoiceChunk(slot);
          voice && voice->IsSelected() && (!stemsOnly || voice->GetTag() == tags::kStem))
        selected.push_back(voice);
  return selected;
}

std::vector<CStemChunk*> SelectedStemsOf(const CStaff& staff) {
  std::vector<CStemChunk*> stems;
  for (CDurationChunk* voice : SelectedVoicesOf(staff, true))
    if (auto* stem = dynamic_cast<CStemChunk*>(voice)) stems.push_back(stem);
  return stems;
}
}  // namespace

// Stems of every bar of the staff are gathered into one beam. Codes grow as values get shorter, so
// 5 and above pass and a quarter does not. Stems of another voice or grace state are left to the
// caller's other passes.
void CStaff::BeamSelectedStems(COperationManager& manager, int voice, bool grace) {
  std::vector<CStemChunk*> stems;
  for (CStemChunk* stem : SelectedStemsOf(*this))
    if (stem->GetDurationCode() >= kLongestBeamedCode && stem->GetVoice() == voice &&
        stem->IsGrace() == grace)
      stems.push_back(stem);
  // A beam of one stem would only be pruned again.
  if (stems.size() < 2) return;
  // Nothing has been changed yet if no beam can be made. The stems are aligned once, after the
  // last of them has joined.
  CBeamChunkData* beam = CreateBeamWithUndo(manager, this);
  if (!beam) return;
  for (CStemChunk* stem : stems) beam->AssociateStemWithUndo(manager, stem);
  beam->AlignStems(manager);
}

// The answer is false for an empty selection or when the first stem has no beam. Stems in beams A,
// A and B all leave their beams, yet the answer is false; with A, A and A it is true.
bool CStaff::DetachSelectedStemsFromBeams(COperationManager& manager) {
  const std::vector<CStemChunk*> stems = SelectedStemsOf(*this);
  const CBeamChunkData* first = stems.empty() ? nullptr : stems.front()->GetBeam();
  bool oneBeam = first != nullptr;
  for (CStemChunk* stem : stems) {
    // The beam is read before the stem leaves it. The first beam is only compared by address, so
    // it does not matter what becomes of it once its stems are gone.
    CBeamChunkData* beam = stem->GetBeam();
    if (beam != first) oneBeam = false;
    if (beam) manager.Add(new COpLongChunkDeassociate(beam, stem));
  }
  return oneBeam;
}

void CStaff::DetachStemsFromShortBeams(COperationManager& manager) {
  // The size is read anew for each stem, so departures made earlier in the same edit count.
  // Unselected stems are not looked at, even when one is left alone in its beam.
  for (CStemChunk* stem : SelectedStemsOf(*this))
    if (CBeamChunkData* beam = stem->GetBeam(); beam && beam->GetStems().size() < 2)
      manager.Add(new COpLongChunkDeassociate(beam, stem));
}

// Works as a switch: a selection lying wholly in one beam is taken out and stays unbeamed, any
// other is taken apart and beamed afresh. The eight passes, four voices for normal and then for
// grace stems, keep these from sharing a beam. Pruning comes last because the steps before it can
// leave beams without enough stems.
void CStaff::AutoBeamSelection(COperationManager& manager) {
  if (SelectedStemsOf(*this).empty()) return;
  if (!DetachSelectedStemsFromBeams(manager))
    for (bool grace : {false, true})
      for (int voice = 0; voice < CVerticalEventChunk::kVoiceCount; ++voice)
        BeamSelectedStems(manager, voice, grace);
  DetachStemsFromShortBeams(manager);
  RecalcSpannersAndPrune(manager);
}

bool CStaff::FlipSelectedStems(COperationManager& manager) {
  bool flipped = false;
  for (CStemChunk* stem : SelectedStemsOf(*this)) {
    // The height is compared because the flip itself reports nothing here; a stem that keeps its
    // height does not count as flipped.
    const int32_t before = stem->GetStemHeight();
    stem->FlipWithUndo(manager, false);
    flipped = flipped || stem->GetStemHeight() != before;
  }
  if (flipped)
    if (CMeasure* first = GetMeasure(0)) first->Invalidate(manager, false, false);
  return flipped;
}

void CStaff::SplitSelectedVoices(COperationManager& manager) {
  bool changed = false;
  for (CMeasure* measure : StaffMeasures(*this)) {
    for (CVerticalEventChunk* ve : EventsIn(*measure)) {
      if (!ve->IsSelectedForEdit() || ve->CountVoices() < 2) continue;
      const std::vector<int> order = ve->GetOrderedVoices();
      // Neighbours and position are read before the first insertion, so the new events do not
      // shift the spread. They are not in the list being walked either, and are not split again.
      const CVerticalEventChunk* prev = measure->GetPrevVerticalEvent(ve);
      const CVerticalEventChunk* next = measure->GetNextVerticalEvent(ve);
      const int64_t p = ve->GetPosition();
      const int64_t a = prev ? prev->GetPosition() : 0;
      const int64_t b = next ? next->GetPosition() : kMeasureEnd;
      // The range runs from two thirds of the way between the previous event and this one to one
      // third of the way to the next; the measure's ends stand in for missing neighbours. With a =
      // 0, p = 300 and b = 900 it is 200 to 500, and two voices land at 200 and 350. The end of
      // the range is never reached, since k stays below n.
      const int64_t from = (a + 2 * p) / 3;
      const int64_t to = (b + 2 * p) / 3;
      const int64_t n = static_cast<int64_t>(order.size());
      for (int64_t k = 0; k < n; ++k) {
        CDurationChunk* voice = ve->GetVoiceChunk(order[static_cast<size_t>(k)]);
        // An unselected voice stays in the old event, but its k is still used up, so its place in
        // the spread remains free.
        if (!voice || !voice->IsSelected()) continue;
        const auto position = static_cast<MeasurePos>(from + (to - from) * k / n);
        CVerticalEventChunk* target = InsertVeWithUndo(manager, measure, position);
        if (!target) continue;
        // The voice keeps its number in its event of its own.
        manager.Add(new COpDurationChunkChangeVe(voice, target, voice->GetVoice()));
        changed = true;
      }
      // The old event survives as long as a voice is left in it, whether unselected or without a
      // new event to go to.
      if (!ve->HasVoices()) ve->DeleteWithUndo(manager);
    }
  }
  if (changed)
    if (CMeasure* first = GetMeasure(0)) first->Invalidate(manager, false, false);
}

void CStaff::MergeSelectedEvents(COperationManager& manager) {
  bool changed = false;
  for (CMeasure* measure : StaffMeasures(*this)) {
    std::vector<CVerticalEventChunk*> events = EventsIn(*measure);
    for (size_t i = 0; i < events.size(); ++i) {
      CVerticalEventChunk* target = events[i];
      // Null entries are events already merged away. Merging stays within one measure, and the
      // earlier event is always the one that takes in the later.
      if (!target || !target->IsSelectedForEdit()) continue;
      for (size_t j = i + 1; j < events.size(); ++j) {
        CVerticalEventChunk* source = events[j];
        if (!source || !source->IsSelectedForEdit()) continue;
        // Counted again for each source because the target grows with every merge. A full target
        // ends its search; the sources left over can still become targets themselves.
        if (target->CountVoices() >= CVerticalEventChunk::kVoiceCount) break;
        if (!source->CanMergeWith(*target)) continue;
        source->MergeSelectedInto(manager, *target);
        changed = true;
        if (!source->HasVoices()) {
          source->DeleteWithUndo(manager);
          // Neither loop may take up the deleted event again. A source that keeps a voice stays
          // listed.
          events[j] = nullptr;
        }
      }
    }
  }
  if (changed)
    if (CMeasure* first = GetMeasure(0)) first->Invalidate(manager, false, false);
}

int CStaff::CountSelectedEvents() const {
  return static_cast<int>(SelectedEventsOf(*this).size());
}

void CStaff::AlignSelectedEvents(COperationManager& manager) {
  for (CVerticalEventChunk* ve : SelectedEventsOf(*this)) {
    CMeasure* measure = ve->GetMeasure();
    // Grace events keep their positions.
    if (!measure || ve->IsGrace()) continue;
    // The time could map outside the measure, so the result is held between 0 and kMeasureEnd.
    const MeasurePos position =
        std::clamp(measure->TimeToPosition(ve->GetTime()), MeasurePos{0}, MeasurePos{kMeasureEnd});
    if (position != ve->GetPosition()) ve->SetPositionWithUndo(manager, position);
  }
}

void CStaff::SwapSelectedStems(COperationManager& manager) {
  // The whole event is handed over, so one selected voice in it is enough.
  for (CVerticalEventChunk* ve : SelectedEventsOf(*this)) ve->SwapStemsWithUndo(manager);
}

void CStaff::ToggleSelectedHalfBeams(COperationManager& manager) {
  for (CStemChunk* stem : SelectedStemsOf(*this)) stem->ToggleHalfBeamWithUndo(manager);
}

void CStaff::DeleteSelectedArticulations(COperationManager& manager) {
  using A = TStemArticulations;
  for (CStemChunk* stem : SelectedStemsOf(*this)) {
    // A copy is edited and then compared with the stem's own record, so a stem that carries none
    // of these signs adds no edit.
    TStemArticulations record = stem->GetArticulations();
    // The signs go; the lengths and the strength they would play with stay.
    for (size_t sign : {A::kStaccato, A::kAccent, A::kSoftAccent, A::kTurn, A::kTenuto, A::kMordent,
                        A::kInvertedMordent, A::kTremolo, A::kBowing, A::kSforzato,
                        A::kOrnamentAbove, A::kOrnamentBelow})
      record[sign] = 0;
    if (!record.SameValues(stem->GetArticulations()))
      stem->SetArticulationsWithUndo(manager, record);
  }
}

void CStaff::SetSelectedArticulations(COperationManager& manager, int32_t type, bool above) {
  for (CStemChunk* stem : SelectedStemsOf(*this))
    stem->SetArticulationWithUndo(manager, type, above);
}

void CStaff::ClearSelectedPermanentVoices(COperationManager& manager) {
  // Rests are included here, unlike in the stem edits.
  for (CDurationChunk* voice : SelectedVoicesOf(*this, false))
    voice->ClearPermanentVoiceWithUndo(manager);
}

void CStaff::UpdateTupletVoices(COperationManager& manager) {
  // The loop walks a copy, so a change to the staff's list during an edit cannot upset it.
  for (CLongChunkData* spanner : std::vector<CLongChunkData*>(m_spanners)) {
    auto* tuplet = dynamic_cast<CTupletChunkData*>(spanner);
    if (!tuplet) continue;
    // The bracket's voice can only be learned by letting the tuplet overwrite its own. If 0 turns
    // into 1, the 0 is put back first, so that the edit starts from 0 and the change goes through
    // the manager.
    const int32_t old = tuplet->GetVoice();
    tuplet->UpdateVoiceFromBracket();
    const int32_t voice = tuplet->GetVoice();
    if (voice == old) continue;
    // Asked without undo, set with it.
    tuplet->SetVoice(old);
    tuplet->SetVoiceWithUndo(manager, voice);
  }
}
