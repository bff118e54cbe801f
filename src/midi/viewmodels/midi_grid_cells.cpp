/*
 * Builds and searches the rectangles that a bar grid shows for the events of a part. A build walks
 * the systems and their bars, places one cell per bar along the tick axis and fills it with event
 * rectangles, linking tied notes through a shared registry. The piano roll replaces the whole walk
 * and stacks every key in one cell list, whereas the overview keeps the shared walk and only
 * prepares pitch windows before it. Lookups read the cells of the last build, so a changed part,
 * track or value mode shows only after building again.
 */
#include "midi/viewmodels/midi_grid_cells.h"

#include "midi/model/midi.h"
#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_instrument.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_status.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_track.h"

using namespace nv::midi_grid;

// Destroys the cells, so pointers and references to them end here. A derived class empties its own
// lists itself.
void CMidiGridCells::Clear() {
  m_cells.clear();
}

// The list must already exist in m_cells. The returned reference survives later appends because
// each cell lives in its own allocation.
CMidiMeasureRect& CMidiGridCells::AppendCell(size_t list, CMidiMeasure* measure,
                                             const CRect& rect) {
  m_cells[list].push_back(std::make_unique<CMidiMeasureRect>(measure, rect, &m_registry));
  return *m_cells[list].back();
}

void CMidiGridCells::BuildMeasureRects() {
  Clear();
  if (!m_pPart) return;
  const int32_t first = GetFirstRow();
  const int32_t end = GetRowEnd();
  if (end <= 0) return;
  // Sized to the row end, not to the number of shown rows, so a row number indexes its list
  // directly. If the first row is 1, list 0 stays empty, and the lookups skip it.
  m_cells.resize(static_cast<size_t>(end));
  int32_t x = 0;
  for (CMidiSystem* system = m_pPart->GetFirstSystem(); system; system = system->GetNextSystem()) {
    const int32_t length = system->GetBarLength();
    for (int32_t bar = 0; bar < system->GetBarCount(); ++bar) {
      int32_t y = 0;
      for (int32_t row = std::max(first, 0); row < end; ++row) {
        CMidiMeasure* measure = GetRowMeasure(*system, row);
        const int32_t height = GetRowHeight(row);
        // A cell is added even without a measure, which keeps the bars of all rows aligned. With a
        // bar length of 1920, the cells of three bars start at 0, 1920 and 3840.
        CMidiMeasureRect& cell = AppendCell(row, measure, {x, y, x + length, y + height});
        if (measure) InitMeasureRect(cell, *measure, row);
        y += height;
      }
      x += length;
    }
  }
}

int32_t CMidiGridCells::GetTotalLength(const CMidi* midi) const {
  if (m_pPart) return m_pPart->GetEndTime();
  return midi ? midi->GetLength() : 0;
}

int32_t CMidiGridCells::GetTotalHeight() const {
  int32_t height = 0;
  // Starts at the same row as the build, so the sum equals the bottom of the last stacked row.
  for (int32_t row = std::max(GetFirstRow(), 0); row < GetRowEnd(); ++row)
    height += GetRowHeight(row);
  return height;
}

const CMidiCellList* CMidiGridCells::GetBarCells() const {
  for (const CMidiCellList& list : m_cells)
    if (!list.empty()) return &list;
  return nullptr;
}

int32_t CMidiGridCells::FindRowAtY(int32_t unitY) const {
  for (int32_t row = std::max(GetFirstRow(), 0);
       row < GetRowEnd() && row < static_cast<int32_t>(m_cells.size()); ++row) {
    const CMidiCellList& list = m_cells[row];
    if (list.empty()) continue;
    // The first cell speaks for the whole row, as all its cells share top and bottom. On a common
    // border the upper row wins because it is tested first.
    if (unitY >= list.front()->top && unitY <= list.front()->bottom) return row;
  }
  return -1;
}

CMidiRect* CMidiGridCells::FindRectAt(CPoint scaled, double sx, double sy) const {
  for (const CMidiCellList& list : m_cells) {
    for (const auto& cell : list) {
      const CRect r = cell->GetScaledRect(sx, sy);
      // Edges count as inside, so neighbouring cells can both qualify; the search goes on when the
      // first one holds no rectangle there.
      if (scaled.x < r.left || scaled.x > r.right || scaled.y < r.top || scaled.y > r.bottom)
        continue;
      if (CMidiRect* rect = cell->FindRectAt(scaled, sx, sy)) return rect;
    }
  }
  return nullptr;
}

const CMidiMeasureRect* CMidiGridCells::FindBarCellAt(int32_t tick) const {
  const CMidiCellList* bars = GetBarCells();
  if (!bars) return nullptr;
  for (const auto& cell : *bars)
    if (tick >= cell->left && tick < cell->right) return cell.get();
  return nullptr;
}

// In a system starting at 3840 with bars of 1920, the third cell has left 7680 and offset 3840. An
// event at 4000 in the measure then lies 160 into that bar.
int32_t CMidiGridCells::CellOffsetInMeasure(const CMidiMeasureRect& cell,
                                            const CMidiMeasure& measure) {
  const CMidiSystem* system = measure.GetSystem();
  return system ? cell.left - system->GetStart() : 0;
}

CMidiRect* CMidiGridCells::AddNoteRect(CMidiMeasureRect& cell, CMidiNote& note,
                                       std::unique_ptr<CMidiRect> rect) {
  CMidiRect* added = cell.Add(std::move(rect));
  // Tied notes without a rectangle in this view are stepped over, and the link goes to the nearest
  // one that has one.
  for (CMidiNote* before = note.GetTiePrev(); before; before = before->GetTiePrev()) {
    if (CMidiRect* previous = m_registry.Find(before)) {
      added->LinkAfter(previous);
      break;
    }
  }
  // Needed when a later note of the tie already has its rectangle; that one is then hooked behind
  // the new one.
  for (CMidiNote* after = note.GetTieNext(); after; after = after->GetTieNext()) {
    if (CMidiRect* next = m_registry.Find(after)) {
      next->LinkAfter(added);
      break;
    }
  }
  return added;
}

// --- Piano roll

int32_t CPianoRollCells::GetRowEnd() const {
  // Without a track there are no rows, so the total height is 0 too.
  return m_pTrack ? kKeyCount : 0;
}
int32_t CPianoRollCells::GetRowHeight(int32_t row) const {
  (void)row;
  return kKeyRowUnits;
}

CMidiMeasure* CPianoRollCells::GetRowMeasure(const CMidiSystem& system, int32_t row) const {
  (void)row;
  return m_pTrack ? system.GetMeasure(m_pTrack) : nullptr;
}

void CPianoRollCells::BuildMeasureRects() {
  Clear();
  // Clear empties only the shared cell lists, so the program cells must be dropped separately or
  // old ones would remain.
  m_programCells.clear();
  if (!GetPart() || !m_pTrack) return;
  Cells().resize(1);
  int32_t x = 0;
  for (CMidiSystem* system = GetPart()->GetFirstSystem(); system;
       system = system->GetNextSystem()) {
    const int32_t length = system->GetBarLength();
    CMidiMeasure* measure = system->GetMeasure(m_pTrack);
    for (int32_t bar = 0; bar < system->GetBarCount(); ++bar) {
      CMidiMeasureRect& cell = AppendCell(0, measure, {x, 0, x + length, kKeyCount * kKeyRowUnits});
      cell.drawFrames = true;
      // Pushed in step with the note cells, so the same index means the same bar in both lists.
      m_programCells.push_back(std::make_unique<CMidiMeasureRect>(
          measure, CRect{x, 0, x + length, kKeyRowUnits}, &GetRegistry()));
      m_programCells.back()->drawFrames = true;
      if (measure) BuildNoteRects(cell, *m_programCells.back(), *measure);
      x += length;
    }
  }
}

void CPianoRollCells::BuildNoteRects(CMidiMeasureRect& cell, CMidiMeasureRect& programCell,
                                     CMidiMeasure& measure) {
  const int32_t offset = CellOffsetInMeasure(cell, measure);
  for (CMidiTrackEvent* event : measure.GetEvents()) {
    if (event->GetStatus() != nv::midi_status::kProgramChange) continue;
    const int32_t d = event->GetTimeInMode(GetValueMode()) - offset;
    // The half-open test gives each program change to one bar only: at d equal to the width it
    // falls to the next bar.
    if (d < 0 || d >= cell.Width()) continue;
    // Left and right are equal because a program change has a position but no duration.
    auto rect = std::make_unique<CMidiPChRect>(event, CRect{d, 0, d, kKeyRowUnits});
    if (CMidiInstrument* instrument = static_cast<CMidiEvent*>(event)->GetInstrument())
      rect->normalColor = instrument->GetColour();
    programCell.Add(std::move(rect));
  }
  ForEachNoteInCell(
      cell, measure, [&](CMidiNote& note, int32_t e, int32_t duration, int32_t velocity) {
        // Velocity takes part in the band as well as the key, so a build is needed to show a
        // changed velocity.
        const TUnitBand band = PianoRollNoteBand(note.GetKey(), velocity);
        auto rect =
            std::make_unique<CMidiRect>(&note, CRect{e, band.top, e + duration, band.bottom});
        if (CMidiInstrument* instrument = note.GetInstrument())
          rect->normalColor = instrument->GetColour();
        AddNoteRect(cell, note, std::move(rect));
      });
}

// --- Overview

int32_t COverviewCells::GetRowEnd() const {
  return GetPart() ? GetPart()->GetTrackCount() : 0;
}

int32_t COverviewCells::GetRowHeight(int32_t row) const {
  (void)row;
  return kKeyRowUnits;
}

CMidiMeasure* COverviewCells::GetRowMeasure(const CMidiSystem& system, int32_t row) const {
  return row < 0 ? nullptr : system.GetMeasureAt(row);
}

void COverviewCells::BuildMeasureRects() {
  // Has to be filled before the shared build below, which calls InitMeasureRect for the cells and
  // reads these windows. Rows without a track keep the starting window.
  m_keyRanges.assign(static_cast<size_t>(std::max(GetRowEnd(), 0)), TKeyWindow{1.0, 0, 0});
  if (CMidiPart* part = GetPart()) {
    for (int32_t row = std::max(GetFirstRow(), 0); row < GetRowEnd(); ++row)
      if (CMidiTrack* track = part->GetTrack(row)) {
        // Refreshes the range first, since the lowest and highest key are read from the track
        // right after.
        track->UpdateKeyRange();
        m_keyRanges[row] = OverviewKeyWindow(track->GetLowestKey(), track->GetHighestKey());
      }
  }
  CMidiGridCells::BuildMeasureRects();
}

void COverviewCells::InitMeasureRect(CMidiMeasureRect& cell, CMidiMeasure& measure, int32_t row) {
  // Emptying first lets a cell be filled again without doubling its notes. The pitch window still
  // comes from the last full build.
  cell.Clear();
  if (row < 0 || row >= static_cast<int32_t>(m_keyRanges.size())) return;
  const TKeyWindow window = m_keyRanges[row];
  ForEachNoteInCell(cell, measure, [&](CMidiNote& note, int32_t e, int32_t duration, int32_t) {
    const TUnitBand band = OverviewNoteBand(note.GetKey(), window);
    auto rect = std::make_unique<CMidiRect>(&note, CRect{e, band.top, e + duration, band.bottom});
    if (CMidiInstrument* instrument = note.GetInstrument())
      rect->normalColor = instrument->GetColour();
    AddNoteRect(cell, note, std::move(rect));
  });
}
