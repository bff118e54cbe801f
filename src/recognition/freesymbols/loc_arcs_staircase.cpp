// Candidates drawn as staircases: a nearly flat line on a page turned and
// levelled again steps a row every few columns, so that no row of it holds
// a run as long as a notehead.
#include <algorithm>

#include "recognition/control/run_image.h"
#include "recognition/control/stave_table.h"
#include "recognition/freesymbols/loc_arcs.h"

bool CLocArcs::IsStaircaseAtLineEnd(const TArcSegment& run) const {
  const int length = run.right - run.left;
  if (!m_record || length > m_noteheadWidth || 2 * length < m_noteheadWidth) return false;
  if (run.right < m_record->right - m_halfNoteheadWidth) return false;
  // The line steps away from its crest: below the run for a curve met
  // top-down, above it for one met bottom-up. Over the two rows it runs on
  // unbroken.
  const int beside = run.topDown ? run.row + 1 : run.row - 1;
  const auto onLine = [&](int x) { return IsBlack(x, run.row) || IsBlack(x, beside); };
  int left = run.left, right = run.right;
  while (left > 0 && onLine(left - 1)) --left;
  while (right < m_image.Width() && onLine(right)) ++right;
  return right - left > m_noteheadWidth;
}

void CLocArcs::ExamineStaircase(const TArcSegment& run) {
  if (TouchesStaffLine(run) || InFoundMiddle(run)) return;
  // Only the halves over the break, outside the stave lines, are so drawn:
  // what steps so inside them is a beam's or a head's edge.
  const int x = run.MiddleX();
  if (run.row > TopLineAt(x) && run.row < BottomLineAt(x)) return;
  const CRect rect(run.left, run.row, run.right, run.row + 1);
  // A wedge's leg running to the line's end steps so too.
  const auto onWedge = [&](const auto& arc) {
    CRect box = arc->bounds, common;
    box.InflateRect(m_cut, m_cut);
    return arc->IsHairpin() && common.IntersectRect(box, rect);
  };
  if (IsOnEnding(rect) || std::any_of(m_arcs.begin(), m_arcs.end(), onWedge)) return;
  // The half ends at the barline closing the line: the barline's columns
  // are no part of its middle, where they would make it as thick as a beam.
  TArcSegment middle = run;
  for (int c = run.left; c < run.right; ++c) {
    int cs = 0, ce = 0;
    if (ColumnRun(c, run.row, &cs, &ce) && ce - cs > 2 * m_cut) {
      middle.right = c;
      break;
    }
  }
  if (2 * (middle.right - middle.left) < m_noteheadWidth) return;
  // Found, the half's middle runs on to the cut, as the line does: its end
  // there is no arm beyond the middle, as a tie's leaving the line has.
  if (FindArcAtSegment(middle)) m_arcs.back()->middle.right = run.right;
}

CPoint CLocArcs::ArmPastStep(const TArcSegment& segment, CPoint end) const {
  const int dirY = segment.topDown ? 1 : -1;
  int s = 0, e = 0;
  if (!RowRun(segment.left - 1, segment.row + dirY, &s, &e) || e != segment.left) return end;
  CPoint far;
  if (!TraceArm(segment.left - 1, segment.row + dirY, -1, dirY, true, segment, &far)) return end;
  return far.x < end.x ? far : end;
}
