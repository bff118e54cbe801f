#pragma once
// The cells of a row-and-bar grid view: for every row, one CMidiMeasureRect
// per bar of the shown part, holding the rectangles of the events shown in
// it. The grid views differ in what their rows are and which rectangles a
// cell gets; the walk over the bars, the row lookup and the hit test are
// shared here, apart from any window.
#include <cstdint>
#include <memory>
#include <vector>

#include "midi/model/midi_measure.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_status.h"
#include "midi/viewmodels/midi_grid_rows.h"
#include "midi/viewmodels/midi_hit_rects.h"

class CMidi;
class CMidiMeasure;
class CMidiNote;
class CMidiPart;
class CMidiSystem;
class CMidiTrack;

using CMidiCellList = std::vector<std::unique_ptr<CMidiMeasureRect>>;

class CMidiGridCells {
 public:
  CMidiGridCells() = default;
  virtual ~CMidiGridCells() = default;
  CMidiGridCells(const CMidiGridCells&) = delete;
  CMidiGridCells& operator=(const CMidiGridCells&) = delete;

  CMidiPart* GetPart() const { return m_pPart; }
  void SetPart(CMidiPart* part) { m_pPart = part; }
  // 1 notated values, 0 sounding ones (the views' value mode).
  int32_t GetValueMode() const { return m_valueMode; }
  void SetValueMode(int32_t mode) { m_valueMode = mode; }

  // --- What the rows are.
  virtual int32_t GetFirstRow() const { return 0; }
  virtual int32_t GetRowEnd() const { return 0; }
  virtual int32_t GetRowHeight(int32_t row) const {
    (void)row;
    return 0;
  }
  virtual CMidiMeasure* GetRowMeasure(const CMidiSystem& system, int32_t row) const {
    (void)system;
    (void)row;
    return nullptr;
  }
  // Fills one cell with the rectangles of its measure's events.
  virtual void InitMeasureRect(CMidiMeasureRect& cell, CMidiMeasure& measure, int32_t row) {
    (void)cell;
    (void)measure;
    (void)row;
  }
  // Every row gets one cell per bar, rows stacked from the first.
  virtual void BuildMeasureRects();
  void Clear();

  // Ticks: the part's end, the model's length without a part.
  int32_t GetTotalLength(const CMidi* midi) const;
  // Row units of the rows from the first to the last.
  int32_t GetTotalHeight() const;

  const std::vector<CMidiCellList>& GetCells() const { return m_cells; }
  // The cells of the row that carries the bars: the first row's, or the
  // only list of a view that builds one.
  const CMidiCellList* GetBarCells() const;
  CMidiRectRegistry& GetRegistry() { return m_registry; }
  const CMidiRectRegistry& GetRegistry() const { return m_registry; }

  // The row whose band holds the logical y (edges included); -1 when none.
  int32_t FindRowAtY(int32_t unitY) const;
  // The first rectangle under a point in scaled logical pixels: rows in
  // order, cells in bar order, rectangles in the order added.
  CMidiRect* FindRectAt(CPoint scaled, double sx, double sy) const;
  // The cell of the bar list that spans a tick; null past the end.
  const CMidiMeasureRect* FindBarCellAt(int32_t tick) const;

 protected:
  std::vector<CMidiCellList>& Cells() { return m_cells; }
  CMidiMeasureRect& AppendCell(size_t list, CMidiMeasure* measure, const CRect& rect);
  // A note's rectangle joins its cell and the rectangles of the note's tie
  // neighbours in this view.
  CMidiRect* AddNoteRect(CMidiMeasureRect& cell, CMidiNote& note, std::unique_ptr<CMidiRect> rect);
  // Calls `visit` for each shown note-on that starts in the bar of `cell`
  // (offset in the bar, duration, velocity in the value mode). Notes that
  // last less than a tick are passed over, not taken as the end of the bar.
  template <class Visit>
  void ForEachNoteInCell(const CMidiMeasureRect& cell, CMidiMeasure& measure, Visit visit) const;
  // The bar offset of the cell inside its measure (a system of several
  // bars has one measure for all of them).
  static int32_t CellOffsetInMeasure(const CMidiMeasureRect& cell, const CMidiMeasure& measure);

 private:
  CMidiPart* m_pPart = nullptr;
  int32_t m_valueMode = 1;
  CMidiRectRegistry m_registry;
  std::vector<CMidiCellList> m_cells;
};

template <class Visit>
void CMidiGridCells::ForEachNoteInCell(const CMidiMeasureRect& cell, CMidiMeasure& measure,
                                       Visit visit) const {
  const int32_t offset = CellOffsetInMeasure(cell, measure);
  const int32_t length = cell.Width();
  const bool notated = m_valueMode == 1;
  for (CMidiTrackEvent* event : measure.GetEvents()) {
    if (event->GetStatus() != nv::midi_status::kNoteOn) continue;
    if (!event->ShouldWrite(notated)) continue;
    auto* note = static_cast<CMidiNote*>(event);
    const int32_t e = note->GetTimeInMode(m_valueMode) - offset;
    const int32_t duration = notated ? note->GetNotatedDuration() : note->GetDuration();
    // The events are in sounding order, which the notated times need not
    // follow, so a note outside the bar or without length is passed over
    // rather than taken as the end of the walk.
    if (e < 0 || e >= length || duration < 1) continue;
    visit(*note, e, duration, note->GetVelocityInMode(m_valueMode));
  }
}

// The piano roll: one cell list whose cells span all 128 key rows, and one
// program-change cell per bar for the ruler.
class CPianoRollCells : public CMidiGridCells {
 public:
  CMidiTrack* GetTrack() const { return m_pTrack; }
  void SetTrack(CMidiTrack* track) { m_pTrack = track; }

  int32_t GetRowEnd() const override;
  int32_t GetRowHeight(int32_t row) const override;
  CMidiMeasure* GetRowMeasure(const CMidiSystem& system, int32_t row) const override;
  void BuildMeasureRects() override;
  const CMidiCellList& GetProgramChangeCells() const { return m_programCells; }

 private:
  void BuildNoteRects(CMidiMeasureRect& cell, CMidiMeasureRect& programCell, CMidiMeasure& measure);

  CMidiTrack* m_pTrack = nullptr;
  CMidiCellList m_programCells;
};

// The overview: one row per track, notes placed in the track's own pitch
// window.
class COverviewCells : public CMidiGridCells {
 public:
  bool GetShowTrack0() const { return m_showTrack0; }
  void SetShowTrack0(bool show) { m_showTrack0 = show; }

  int32_t GetFirstRow() const override { return m_showTrack0 ? 0 : 1; }
  int32_t GetRowEnd() const override;
  int32_t GetRowHeight(int32_t row) const override;
  CMidiMeasure* GetRowMeasure(const CMidiSystem& system, int32_t row) const override;
  void InitMeasureRect(CMidiMeasureRect& cell, CMidiMeasure& measure, int32_t row) override;
  void BuildMeasureRects() override;

 private:
  bool m_showTrack0 = false;
  std::vector<nv::midi_grid::TKeyWindow> m_keyRanges;
};
