/*
 * Turns pointer positions in the controllers lane into undoable-style edits made through an
 * operation manager. FindLanePlace maps x to a bar and a tick offset, and the setters map y to a
 * value, then change the event already at that offset or insert a new one. Deletion works on a
 * span of x and gathers its events before removing them. Each edit returns whether anything
 * changed; the cells themselves are not updated here.
 */
#include "midi/viewmodels/midi_lane_edits.h"

#include <algorithm>

#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_status.h"
#include "midi/model/midi_system.h"
#include "midi/viewmodels/midi_grid_rows.h"

using namespace nv::midi_grid;

namespace nv::midi_lane {

namespace {

bool IsLaneTempo(const CMidiTrackEvent& event) {
  return event.GetStatus() == nv::midi_status::kMeta && event.GetSubType() == nv::meta_type::kTempo;
}

bool IsLaneController(const CMidiTrackEvent& event, int32_t controller) {
  return event.GetStatus() == nv::midi_status::kControlChange &&
         static_cast<const CMidiControlEvent&>(event).GetController() == controller;
}

// The measure whose events the lane shows in a cell: the master track's
// for the tempo, the track's own otherwise.
CMidiMeasure* LaneEventMeasure(const CControllerLaneCells& cells, const CMidiMeasureRect& cell) {
  CMidiMeasure* measure = cell.GetMeasure();
  if (cells.GetLane() != kTempo || !measure) return measure;
  // Must name the same measure that the lane's cells read tempo events from, or edits would miss
  // the events shown.
  const CMidiSystem* system = measure->GetSystem();
  return system ? system->GetFirstMeasure() : nullptr;
}

bool IsLaneEvent(const CControllerLaneCells& cells, const CMidiTrackEvent& event) {
  // The velocity lane asks for controller -1 here, which no event carries, so nothing in it counts
  // as a lane event.
  return cells.GetLane() == kTempo ? IsLaneTempo(event)
                                   : IsLaneController(event, cells.GetLane() - 1);
}

// Only a cell of a bar that is a system of its own, with a width, is
// drawn into.
bool IsEditableCell(const CMidiMeasureRect& cell) {
  const CMidiMeasure* measure = cell.GetMeasure();
  const CMidiSystem* system = measure ? measure->GetSystem() : nullptr;
  return system && system->GetBarCount() <= 1 && cell.Width() > 0;
}

// The cell spans the bar; the measure may count its ticks differently.
int32_t OffsetInCell(const CMidiMeasureRect& cell, int32_t x) {
  // The 64-bit product cannot overflow. In a cell 1920 wide over a measure of 3840 ticks, x 480
  // gives 960. The width must not be zero, which IsEditableCell ensures for the callers.
  const int64_t within = std::clamp(x - cell.left, 0, cell.Width());
  return static_cast<int32_t>(within * cell.GetMeasure()->GetLength() / cell.Width());
}

}  // namespace

TLanePlace FindLanePlace(const CControllerLaneCells& cells, int32_t x) {
  // Positions left of the grid count as the first tick. An empty place means there is nothing to
  // edit, and a found cell is only borrowed from `cells`.
  const CMidiMeasureRect* cell = cells.FindBarCellAt(std::max(x, 0));
  if (!cell || !IsEditableCell(*cell)) return {};
  return {cell, OffsetInCell(*cell, x)};
}

bool SetTempoAt(COperationManager& manager, const CControllerLaneCells& cells, CPoint point) {
  const TLanePlace place = FindLanePlace(cells, point.x);
  if (!place.cell) return false;
  // LaneYToTempo does not limit its input, so the clamp keeps the tempo between 20 and 300 BPM.
  const int32_t bpm = LaneYToTempo(std::clamp(point.y, 0, kLaneUnits - 1));
  const int32_t microseconds = CMidiTempo::ConvertTempoBpm(bpm);
  CMidiMeasure* master = LaneEventMeasure(cells, *place.cell);
  if (master)
    for (CMidiTrackEvent* event : master->GetEvents())
      if (IsLaneTempo(*event) && event->GetTimeInMode(cells.GetValueMode()) == place.offset)
        return static_cast<CMidiTempo*>(event)->ChangeTempo(manager, microseconds);
  return InsertTempo(manager, place.cell->GetMeasure(), place.offset, microseconds) != nullptr;
}

bool SetControllerAt(COperationManager& manager, const CControllerLaneCells& cells, CPoint point,
                     const std::vector<CMidiInstrument*>& instruments) {
  const int32_t controller = cells.GetLane() - 1;
  const TLanePlace place = FindLanePlace(cells, point.x);
  // The velocity lane gives -1 and the tempo lane 0, so both are refused.
  if (controller < 1 || !place.cell) return false;
  CMidiMeasure* measure = place.cell->GetMeasure();
  // Level 27 means 100, stored as 12800 for controller 7 and as 100 for controller 64.
  const int32_t value = ControllerValueAtLaneY(controller, std::clamp(point.y, 0, kLaneUnits - 1));
  bool changed = false;
  for (CMidiInstrument* instrument : instruments) {
    CMidiControlEvent* found = nullptr;
    for (CMidiTrackEvent* event : measure->GetEvents())
      if (IsLaneController(*event, controller) &&
          static_cast<CMidiControlEvent*>(event)->GetInstrument() == instrument &&
          event->GetTimeInMode(cells.GetValueMode()) == place.offset) {
        // The edit waits until the search is over, so whatever it does to the event list cannot
        // disturb this loop.
        found = static_cast<CMidiControlEvent*>(event);
        break;
      }
    if (found)
      changed |= found->ChangeValue(manager, controller, value);
    else
      changed |= InsertMidiControlEvent(manager, measure, instrument, place.offset, controller,
                                        value) != nullptr;
  }
  return changed;
}

bool DeleteLaneEventsBetween(COperationManager& manager, const CControllerLaneCells& cells,
                             CPoint left, CPoint right, bool withLeft) {
  if (cells.GetCells().empty()) return false;
  const int32_t from = std::max(left.x, 0);
  const int32_t to = std::max(right.x, 0);
  if (to < from) return false;
  std::vector<CMidiTrackEvent*> doomed;
  for (const auto& cell : cells.GetCells()[0]) {
    if (cell->right < from || cell->left > to) continue;
    CMidiMeasure* events = LaneEventMeasure(cells, *cell);
    if (!IsEditableCell(*cell) || !events) continue;
    // A span from 480 to 2400 over two bars of 1920 ticks covers 480 to 1920 in the first and 0 to
    // 480 in the second, both ends included.
    const int32_t low = cell->left <= from ? OffsetInCell(*cell, from) : 0;
    const int32_t high =
        cell->right >= to ? OffsetInCell(*cell, to) : cell->GetMeasure()->GetLength();
    // Sparing the left end applies only where the span really starts. In later bars `low` is just
    // the bar's first tick, and an event there goes even without `withLeft`.
    const bool leftInCell = cell->left <= from && from <= cell->right;
    for (CMidiTrackEvent* event : events->GetEvents()) {
      if (!IsLaneEvent(cells, *event)) continue;
      const int32_t t = event->GetTimeInMode(cells.GetValueMode());
      if (t < low || t > high || (t == low && leftInCell && !withLeft)) continue;
      doomed.push_back(event);
    }
  }
  bool deleted = false;
  // Deleting can alter the lists walked above, so it starts only once they have all been read.
  for (CMidiTrackEvent* event : doomed) deleted |= event->Delete(manager);
  return deleted;
}

}  // namespace nv::midi_lane
