/*
 * Fills the controllers lane and translates between lane numbers, combo items and their texts.
 * BuildMeasureRects empties the carried levels and lets the base class build the cells, each
 * filled by InitMeasureRect. Velocities become separate sticks, while tempo and controller changes
 * are collected and passed to AddSteps, which draws the line and records the level at the bar's
 * end. Since GetLevelBefore reads that record for the next bar, bars must be filled from left to
 * right. Setting a track or lane only stores it, so the cells change at the next build.
 */
#include "midi/viewmodels/midi_lane_cells.h"

#include <cstdio>
#include <string_view>

#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_status.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_track.h"
#include "midi/viewmodels/midi_grid_rows.h"

using namespace nv::midi_grid;

namespace nv::midi_lane {

namespace {

struct TLaneControllerName {
  int32_t controller;
  std::string_view name;
};

constexpr TLaneControllerName kLaneControllerNames[] = {
    {1, "Modulation"},
    {2, "Breath"},
    {4, "Foot"},
    {5, "Portamento"},
    {6, "Data Entry MSB"},
    {7, "Volume"},
    {8, "Balance"},
    {10, "Pan"},
    {11, "Expression"},
    {12, "Effect 1"},
    {13, "Effect 2"},
    {64, "Damper pedal"},
    {65, "Portamento On/Off"},
    {66, "Sostenuto"},
    {67, "Soft pedal"},
    {68, "Legato"},
    {69, "Hold 2"},
    {70, "Sound 1"},
    {71, "Sound 2"},
    {72, "Sound 3"},
    {73, "Sound 4"},
    {74, "Sound 5"},
    {75, "Sound 6"},
    {76, "Sound 7"},
    {77, "Sound 8"},
    {78, "Sound 9"},
    {79, "Sound 10"},
    {84, "Portamento"},
    {91, "Effects 1"},
    {92, "Effects 2"},
    {93, "Effects 3"},
    {94, "Effects 4"},
    {95, "Effects 5"},
    {96, "Data inc"},
    {97, "Data dec"},
};

}  // namespace

int32_t LaneOfItem(int32_t item) {
  if (item == kVelocityItem) return kVelocity;
  if (item == kTempoItem) return kTempo;
  // Controllers sit one lane above their number, so 7 is lane 8. They start at 1, since item 0
  // would land on lane 1, the tempo.
  return item + 1;
}

int32_t ItemOfLane(int32_t lane) {
  if (lane == kVelocity) return kVelocityItem;
  if (lane == kTempo) return kTempoItem;
  return lane - 1;
}

std::string ItemText(int32_t item) {
  if (item == kVelocityItem) return "VELOCITY";
  if (item == kTempoItem) return "TEMPO";
  char number[8];
  std::snprintf(number, sizeof number, "%3d", item);
  std::string text = number;
  // A number without an entry keeps just its digits: 7 gives "  7 - Volume", 3 gives "  3".
  for (const TLaneControllerName& entry : kLaneControllerNames)
    if (entry.controller == item) {
      text += " - ";
      text += entry.name;
      break;
    }
  return text;
}

}  // namespace nv::midi_lane

using namespace nv::midi_lane;

int32_t CControllerLaneCells::GetRowHeight(int32_t row) const {
  (void)row;
  return kLaneUnits;
}

CMidiMeasure* CControllerLaneCells::GetRowMeasure(const CMidiSystem& system, int32_t row) const {
  (void)row;
  return m_pTrack ? system.GetMeasure(m_pTrack) : nullptr;
}

void CControllerLaneCells::BuildMeasureRects() {
  // Levels left from an earlier track or lane would otherwise feed into the new line.
  m_carried.clear();
  if (!m_pTrack) {
    Clear();
    return;
  }
  CMidiGridCells::BuildMeasureRects();
}

size_t CControllerLaneCells::BarIndexOf(const CMidiMeasureRect& cell) const {
  const auto& cells = GetCells();
  if (cells.empty()) return 0;
  // The cell being filled is the last one appended.
  (void)cell;
  // The lane has a single row, so the bar is the last index of row 0. This holds only while cells
  // are being appended, not for refilling an earlier bar.
  return cells[0].empty() ? 0 : cells[0].size() - 1;
}

int32_t CControllerLaneCells::GetLevelBefore(size_t bar) const {
  const int32_t initial =
      m_lane == kTempo ? TempoToLaneY(kDefaultTempo) : ValueToLaneY(kDefaultValue);
  // The first bar, or one whose predecessor has no recorded level, gets the default: y 82 for 120
  // BPM, y 42 for the value 85.
  if (bar == 0 || bar > m_carried.size()) return initial;
  return m_carried[bar - 1];
}

void CControllerLaneCells::AddSteps(
    CMidiMeasureRect& cell, size_t bar,
    const std::vector<std::pair<CMidiTrackEvent*, int32_t>>& changes, int32_t firstLevel) {
  int32_t level = firstLevel;
  int32_t from = 0;
  const int32_t offset = CellOffsetInMeasure(cell, *cell.GetMeasure());
  for (const auto& [event, newLevel] : changes) {
    const int32_t d = event->GetTimeInMode(GetValueMode()) - offset;
    // Each rectangle is a flat line that ends at its event and shows the level before it. Starting
    // at 42, changes to 27 at tick 480 and 60 at tick 960 give 0 to 480 at 42 and 480 to 960 at
    // 27. The stretch after the last change has no rectangle; its level, 60, is only carried. The
    // changes must come in time order, or a line would run backwards.
    cell.Add(std::make_unique<CMidiControllerRect>(event, CRect{from, level, d, level}));
    from = d;
    level = newLevel;
  }
  // Without changes the incoming level is carried on unaltered.
  if (m_carried.size() <= bar) m_carried.resize(bar + 1, level);
  m_carried[bar] = level;
}

void CControllerLaneCells::InitMeasureRect(CMidiMeasureRect& cell, CMidiMeasure& measure,
                                           int32_t row) {
  (void)row;
  // Refilling a cell must not leave its old rectangles or their registry entries beside the new
  // ones.
  cell.Clear();
  const size_t bar = BarIndexOf(cell);
  const int32_t offset = CellOffsetInMeasure(cell, measure);
  const int32_t length = cell.Width();
  const bool notated = GetValueMode() == 1;
  if (m_lane == kVelocity) {
    ForEachNoteInCell(cell, measure, [&](CMidiNote& note, int32_t d, int32_t, int32_t velocity) {
      // A continuing piece of a tied note gets no stick, only the note's first piece does.
      if (note.GetTiePrev()) return;
      cell.Add(std::make_unique<CMidiControllerRect>(
          &note, CRect{d - 1, ValueToLaneY(velocity), d + 1, kLaneUnits}));
    });
    return;
  }
  std::vector<std::pair<CMidiTrackEvent*, int32_t>> changes;
  if (m_lane == kTempo) {
    const CMidiSystem* system = measure.GetSystem();
    // Tempo events are read from the system's first measure, not from the shown track's own.
    CMidiMeasure* master = system ? system->GetFirstMeasure() : nullptr;
    if (master)
      for (CMidiTrackEvent* event : master->GetEvents()) {
        if (event->GetStatus() != nv::midi_status::kMeta ||
            event->GetSubType() != nv::meta_type::kTempo || !event->ShouldWrite(notated))
          continue;
        const int32_t d = event->GetTimeInMode(GetValueMode()) - offset;
        // An event exactly on the cell's end still counts, so its level is the one carried into
        // the next bar.
        if (d < 0 || d > length) continue;
        changes.emplace_back(event, TempoToLaneY(static_cast<CMidiTempo*>(event)->GetBpm()));
      }
    // Unlike a controller line, the tempo line of the first bar starts at the default even when a
    // change follows.
    AddSteps(cell, bar, changes, GetLevelBefore(bar));
    return;
  }
  const int32_t controller = m_lane - 1;
  for (CMidiTrackEvent* event : measure.GetEvents()) {
    if (event->GetStatus() != nv::midi_status::kControlChange || !event->ShouldWrite(notated))
      continue;
    auto* control = static_cast<CMidiControlEvent*>(event);
    if (control->GetController() != controller) continue;
    const int32_t d = event->GetTimeInMode(GetValueMode()) - offset;
    if (d < 0 || d > length) continue;
    // Only the high part is drawn, which keeps the level inside the lane's 128 units for 14-bit
    // controllers too.
    changes.emplace_back(event, ValueToLaneY(control->GetMsb()));
  }
  // Before the first change of the first bar the line starts at that
  // change's own level rather than at an invented default.
  const int32_t first = bar == 0 && !changes.empty() ? changes.front().second : GetLevelBefore(bar);
  AddSteps(cell, bar, changes, first);
}
