// The score-wide velocity and tempo edits of the graphical controllers:
// the values of each measure drawn towards the middle of their range, or
// the velocities set back to the default.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/note_chunk.h"
#include "notation/simple_measure_chunk.h"
#include "notation/tempo_mark_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "platform/string_ids.h"

namespace {

constexpr int32_t kDefaultVelocity = 85;
constexpr int32_t kMaxVelocity = 127;
// Compressed tempos are clamped to these two limits, in beats per minute.
constexpr int32_t kSlowestTempo = 30;
constexpr int32_t kFastestTempo = 200;

// The values drawn towards the midpoint of their lowest and highest by the
// factor (rounded half up), kept within limits; the setter hears of each
// value that changed. Nothing when all are equal.
bool Compress(const std::vector<int32_t>& values, double factor, int32_t low, int32_t high,
              const std::function<void(size_t, int32_t)>& set) {
  // Put as a negation so that a factor that is not a number is refused too, along with 0, 1 and
  // everything beyond them.
  if (!(factor > 0 && factor < 1) || values.empty()) return false;
  int32_t lowest = high;
  int32_t highest = low;
  for (const int32_t v : values) {
    lowest = std::min(lowest, v);
    highest = std::max(highest, v);
  }
  if (lowest >= highest) return false;
  // Integer division drops a half: 40 and 101 have the middle 70.
  const int32_t middle = (lowest + highest) / 2;
  bool changed = false;
  for (size_t i = 0; i < values.size(); ++i) {
    const int32_t v = values[i];
    // With values 40 and 100 and a factor of 0.5 the middle is 70: 40 moves by floor(15.5) = 15 to
    // 55, and 100 by floor(-14.5) = -15 to 85. The floor matters for the negative moves, since the
    // cast alone cuts towards zero and would give 86.
    const int32_t moved =
        std::clamp(v + static_cast<int32_t>(std::floor(factor * (middle - v) + 0.5)), low, high);
    // A value that stays put reaches no setter, so it records no undo operation and does not count
    // as a change.
    if (moved == v) continue;
    set(i, moved);
    changed = true;
  }
  return changed;
}

// The events with heads: only they have a velocity.
std::vector<CVerticalEventChunk*> VoicedEvents(const CMeasure& measure) {
  std::vector<CVerticalEventChunk*> events;
  measure.CollectVerticalEvents(events);
  std::erase_if(events, [](const CVerticalEventChunk* e) { return e->CountNoteHeads() == 0; });
  return events;
}

// All heads of the event get the same velocity, so differences within a chord are levelled: heads
// at 60 and 80 both end at the new value.
void SetEventVelocity(COperationManager& manager, const CVerticalEventChunk& event,
                      int32_t velocity) {
  std::vector<CNoteChunk*> heads;
  event.CollectNoteHeads(heads);
  for (CNoteChunk* head : heads) head->SetVelocityWithUndo(manager, velocity);
}

// The edit is called before the earlier result is looked at; the other way round, the first change
// would keep all later measures from being edited. Empty places among parts, bars and measures are
// passed over.
bool ForEveryMeasure(CScore& score, const std::function<bool(CMeasure&)>& edit) {
  bool changed = false;
  for (CPart* part : score.GetParts()) {
    CSystemManager* bars = part ? part->GetSystemManager() : nullptr;
    if (!bars) continue;
    for (CSystem* bar : bars->GetSystems())
      for (int slot = 0; bar && slot < bar->GetSlotCount(); ++slot)
        if (CMeasure* measure = bar->GetMeasure(slot)) changed = edit(*measure) || changed;
  }
  return changed;
}
}  // namespace

// The range is that of this measure's own events, not of the score. Events and values run in
// parallel, so index i from Compress finds the event to change; neither list may be reordered or
// filtered alone.
bool CMeasure::CompressVelocities(COperationManager& manager, double factor) {
  const std::vector<CVerticalEventChunk*> events = VoicedEvents(*this);
  std::vector<int32_t> values;
  for (const CVerticalEventChunk* event : events) values.push_back(event->GetAverageVelocity());
  return Compress(values, factor, 0, kMaxVelocity, [&](size_t i, int32_t velocity) {
    SetEventVelocity(manager, *events[i], velocity);
  });
}

bool CMeasure::CompressTempi(COperationManager& manager, double factor) {
  std::vector<CTempoMarkChunk*> marks;
  // The tag check is what justifies the static cast.
  for (CMeasureChunk* chunk : m_chunks)
    if (chunk->GetTag() == tags::kTempoMark) marks.push_back(static_cast<CTempoMarkChunk*>(chunk));
  std::vector<int32_t> values;
  for (const CTempoMarkChunk* mark : marks) values.push_back(mark->GetTempo().beatsPerMinute);
  return Compress(values, factor, kSlowestTempo, kFastestTempo, [&](size_t i, int32_t tempo) {
    // The whole tempo is copied and only its beats replaced, so that the mark's other settings
    // survive.
    CTempoMarkChunk::TTempo changed = marks[i]->GetTempo();
    changed.beatsPerMinute = tempo;
    marks[i]->SetTempoWithUndo(manager, changed);
  });
}

bool CMeasure::ResetVelocities(COperationManager& manager) {
  bool changed = false;
  for (const CVerticalEventChunk* event : VoicedEvents(*this)) {
    // An event whose average is already the default is passed over and adds nothing to the undo
    // history.
    if (event->GetAverageVelocity() == kDefaultVelocity) continue;
    SetEventVelocity(manager, *event, kDefaultVelocity);
    changed = true;
  }
  return changed;
}

// Begin and End enclose the edits of all measures, so that they are undone together. End is
// reached even when nothing changed, which keeps the two paired; the result tells the caller
// whether any velocity moved.
bool CScore::CompressVelocitiesUndoable(COperationManager& manager, double factor) {
  manager.Begin(IDS_CHANGE_VELOCITY);
  const bool changed =
      ForEveryMeasure(*this, [&](CMeasure& m) { return m.CompressVelocities(manager, factor); });
  manager.End();
  return changed;
}

bool CScore::ResetVelocitiesUndoable(COperationManager& manager) {
  manager.Begin(IDS_CHANGE_VELOCITY);
  const bool changed =
      ForEveryMeasure(*this, [&](CMeasure& m) { return m.ResetVelocities(manager); });
  manager.End();
  return changed;
}

// Each measure is compressed on its own, so differences between measures are not evened out. A
// measure with a single mark of 120 stays as it is, since its lowest and highest tempo are equal.
bool CScore::CompressTemposUndoable(COperationManager& manager, double factor) {
  manager.Begin(IDS_EDIT_TEMPO);
  const bool changed =
      ForEveryMeasure(*this, [&](CMeasure& m) { return m.CompressTempi(manager, factor); });
  manager.End();
  return changed;
}
