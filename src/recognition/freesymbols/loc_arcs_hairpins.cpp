// Hairpins: two straight thin legs meeting at an apex, opening to the right
// (crescendo) or to the left (decrescendo). The candidate run is the top of
// the upper leg at the open end; the upper leg is followed down to the
// apex, the lower leg from the apex's rows outwards, and the wedge's body
// must be white between the legs.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "recognition/control/run_image.h"
#include "recognition/control/stave_table.h"
#include "recognition/freesymbols/loc_arcs.h"

using nv::recognition::kArcCrescendo;
using nv::recognition::kArcDecrescendo;

bool CLocArcs::FollowLeg(CPoint& p, CPoint q, bool byStart) const {
  const int t = static_cast<int>(0.2 * m_noteheadWidth);
  int ps = 0, pe = 0;
  if (!RowRun(p.x, p.y, &ps, &pe)) {
    ps = byStart ? p.x : q.x;
    pe = byStart ? q.x : p.x + 1;
  }
  int stall = 0, rs = 0, re = 0;
  for (int row = p.y + 1; row < m_image.Height(); ++row) {
    int s = 0, e = 0;
    const int probe = byStart ? ps : pe - 1;
    bool bridge = RowRun(probe, row, &s, &e);
    if (!bridge) {
      // White below: the leg goes on with a run just beside it, turning
      // steeper, or with one just beyond it in the way the leg travels: a
      // leg one row thick steps from row to row corner to corner, and a
      // crack across the leg may lie right under the run's end.
      const int ws = s, we = e, width = m_image.Width();
      const bool steeper = byStart ? we - ps < t && we < width && RowRun(we, row, &s, &e)
                                   : probe - (ws - 1) < t && ws > 0 && RowRun(ws - 1, row, &s, &e);
      bridge = !steeper && (byStart ? ps - ws < t && ws > 0 && RowRun(ws - 1, row, &s, &e)
                                    : we - pe < t && we < width && RowRun(we, row, &s, &e));
      if (!steeper && !bridge) return p.y != q.y;
    }
    if (bridge) {
      // Bridge a narrow break on the far side of the run.
      int gs = 0, ge = 0, bs = 0, be = 0;
      if (byStart && s > 0 && !RowRun(s - 1, row, &gs, &ge) && ge - gs < t && gs > 0 &&
          RowRun(gs - 1, row, &bs, &be))
        s = bs;
      if (!byStart && e < m_image.Width() && !RowRun(e, row, &gs, &ge) && ge - gs < t &&
          ge < m_image.Width() && RowRun(ge, row, &bs, &be))
        e = be;
    }
    const bool nearStart = std::abs(s - ps) <= t, nearEnd = std::abs(e - pe) <= t;
    if (!nearStart && !nearEnd) {
      stall = 0;
    } else if (stall == 0) {
      rs = ps, re = pe;
      stall = 1;
    } else if (std::abs(s - rs) > t && std::abs(e - re) > t) {
      stall = 0;
    } else {
      ++stall;
      const bool vertical = e - s < 2 * t && std::abs(s - rs) <= t && std::abs(e - re) <= t;
      if (vertical || stall > 0.6 * m_cut) return false;
    }
    p = CPoint(byStart ? s : e - 1, row);
    ps = s, pe = e;
  }
  return p.y != q.y;
}

bool CLocArcs::LiesOnStaffLine(CPoint a, CPoint b) const {
  const int tolerance = StaffLineTolerance();
  for (int k = std::max(m_stave - 1, 0); k <= std::min(m_stave + 1, m_staveCount - 1); ++k) {
    int32_t at[6] = {a.x}, bt[6] = {b.x};
    TStaveTableRef::GetStaffLinesAt(at, m_table->records[k]);
    TStaveTableRef::GetStaffLinesAt(bt, m_table->records[k]);
    for (int line = 1; line <= 5; ++line)
      if (std::abs(a.y - at[line]) <= tolerance && std::abs(b.y - bt[line]) <= tolerance)
        return true;
  }
  return false;
}

int CLocArcs::AssignHairpinStave(const CRect& box) const {
  const int c = box.CenterPoint().x, cy = box.CenterPoint().y;
  const int margin = static_cast<int>(0.1 * m_lineGap);
  const auto nearer = [cy](int a, int b) { return std::abs(cy - a) < std::abs(cy - b); };
  if (box.bottom > BottomLineAt(c)) {
    const int upper = BottomLineAt(c) + margin;
    if (m_stave + 1 >= m_staveCount) return box.top > upper ? m_stave : -1;
    const int lower = TopLineOf(m_stave + 1, c) - margin;
    if (box.top <= upper || box.bottom >= lower) return -1;
    return nearer(upper, lower) ? m_stave : m_stave + 1;
  }
  const int lower = TopLineAt(c) - margin;
  if (m_stave == 0) return box.bottom < lower ? 0 : -1;
  const int upper = BottomLineOf(m_stave - 1, c) + margin;
  if (box.top <= upper || box.bottom >= lower) return -1;
  return nearer(upper, lower) ? m_stave - 1 : m_stave;
}

bool CLocArcs::FindCrescendo(const TArcSegment& segment) {
  return FindHairpin(segment, true);
}

bool CLocArcs::FindDecrescendo(const TArcSegment& segment) {
  return FindHairpin(segment, false);
}

bool CLocArcs::FindHairpin(const TArcSegment& segment, bool crescendo) {
  const int x = segment.MiddleX(), y0 = segment.row;
  if (y0 > TopLineAt(x) && y0 < BottomLineAt(x)) return false;
  const int nw = m_noteheadWidth;
  // dir: the way from the open end to the apex.
  const int dir = crescendo ? -1 : 1;
  const CPoint open = crescendo ? CPoint(segment.right - 1, y0) : CPoint(segment.left, y0);
  CPoint apex = crescendo ? CPoint(segment.left, y0) : CPoint(segment.right - 1, y0);
  if (!FollowLeg(apex, open, crescendo) || apex.y < y0 + 1) return false;
  if (dir * (apex.x - open.x) < 2 * nw) return false;

  // The lower leg leaves from one of the apex's rows; the one reaching
  // furthest wins.
  CPoint lowerStart, lowerEnd;
  bool found = false;
  int cs = apex.y, ce = 0;
  const bool apexBlack = ColumnRun(apex.x, apex.y, &cs, &ce);
  if (apexBlack)
    for (int r = cs; r < ce && std::abs(r - apex.y) <= 0.8 * m_cut; ++r) {
      int s = 0, e = 0;
      if (!RowRun(apex.x, r, &s, &e)) continue;
      CPoint p = crescendo ? CPoint(e - 1, r) : CPoint(s, r);
      if (!FollowLeg(p, CPoint(apex.x, r), !crescendo)) continue;
      if (!found || -dir * (p.x - lowerEnd.x) > 0) {
        lowerStart = CPoint(apex.x, r);
        lowerEnd = p;
        found = true;
      }
    }
  if (!found) {
    if (apexBlack && ce - 1 > apex.y) return false;
    if (crescendo && open.x - apex.x <= 3 * nw) return false;
    const int row = apex.y + 2;
    int s = 0, e = 0;
    const bool black = RowRun(apex.x, row, &s, &e);
    if (crescendo) {
      // The run there, or the next one when the apex row is white there,
      // must come within a notehead of the apex.
      if (e > apex.x + nw) return false;
      if (!black && !RowRun(e, row, &s, &e)) return false;
    } else {
      if (black && s < apex.x - nw) return false;
      if (!black && (s < apex.x - nw || s <= 0 || !RowRun(s - 1, row, &s, &e))) return false;
    }
    lowerStart = CPoint(apex.x, row);
    lowerEnd = crescendo ? CPoint(e - 1, row) : CPoint(s, row);
    if (!FollowLeg(lowerEnd, lowerStart, !crescendo)) return false;
  }

  CArcheInfo hairpin(&m_image, &m_localizer);
  hairpin.kind = crescendo ? kArcCrescendo : kArcDecrescendo;
  CPoint* upper = crescendo ? hairpin.lineA : hairpin.lineB;
  CPoint* lower = crescendo ? hairpin.lineB : hairpin.lineA;
  upper[0] = apex, upper[1] = open;
  lower[0] = lowerStart, lower[1] = lowerEnd;
  const auto length = [](const CPoint* line) {
    return std::hypot(line[1].x - line[0].x, line[1].y - line[0].y);
  };
  hairpin.lengthA = length(hairpin.lineA);
  hairpin.lengthB = length(hairpin.lineB);
  const int openX = crescendo ? std::min(open.x, lowerEnd.x) : std::max(open.x, lowerEnd.x);
  if (dir * (apex.x - openX) < 2 * nw) return false;
  const int upperY = crescendo ? hairpin.LineAAt(openX) : hairpin.LineBAt(openX);
  const int lowerY = crescendo ? hairpin.LineBAt(openX) : hairpin.LineAAt(openX);
  if (lowerY - upperY < 0.6 * m_lineWeight) return false;
  hairpin.middle =
      crescendo ? CRect(apex.x, upperY, openX, lowerY) : CRect(openX, upperY, apex.x, lowerY);
  hairpin.bounds = hairpin.middle;
  hairpin.leftEnd = CPoint(hairpin.middle.left, hairpin.middle.CenterPoint().y);
  hairpin.rightEnd = CPoint(hairpin.middle.right, hairpin.middle.CenterPoint().y);
  // A leg lying along a staff line is that line, whatever the box says:
  // on a page turned and levelled again the stave's lines may sit a row or
  // two off their ink, and a box bounded by a line then seems to clear it.
  if (LiesOnStaffLine(upper[0], upper[1]) || LiesOnStaffLine(lower[0], lower[1])) return false;
  const int stave = AssignHairpinStave(hairpin.middle);
  if (stave < 0) return false;
  hairpin.stave = stave;
  if (std::abs(hairpin.lengthA - hairpin.lengthB) >
      std::max<double>(nw, 0.4 * std::min(hairpin.lengthA, hairpin.lengthB)))
    return false;
  if (!(crescendo ? hairpin.CheckCrescendoBody(nw, m_cut)
                  : hairpin.CheckDecrescendoBody(nw, m_cut)))
    return false;
  // Two candidate runs of one decrescendo find it twice.
  if (!crescendo &&
      std::any_of(m_arcs.begin(), m_arcs.end(), [&](const auto& a) { return a->IsSame(hairpin); }))
    return true;
  Append(hairpin);
  return true;
}
