// Arc tracing: a candidate run is taken as the flattest part of a curve,
// its middle; two tracers follow the line outwards from the run's ends row
// by row until it ends, and shape tests tell a thin curve from a beam, a
// staff line, a text stroke or a closed loop.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <utility>
#include <vector>

#include "recognition/control/run_image.h"
#include "recognition/control/stave_table.h"
#include "recognition/freesymbols/loc_arcs.h"
#include "recognition/freesymbols/page_localizer.h"

using nv::recognition::kArcSlur;
using nv::recognition::kArcTie;

namespace {

// A white gap of up to this many pixels inside an outer arm is crossed.
constexpr int kArcArmGapCrossed = 3;
// Rows of a line's thickness behind the row its arm was traced on, where
// the line goes on past a notch worn into that row.
constexpr int kNotchRows = 2;

}  // namespace

// --- End tracers

void CLocArcs::OuterWindow(int x, int y, int* top, int* bottom) const {
  const int margin = static_cast<int>(0.1 * m_lineGap);
  if (y > BottomLineAt(x)) {
    *top = BottomLineAt(x) + margin;
    *bottom = m_stave + 1 < m_staveCount ? TopLineOf(m_stave + 1, x) - margin : m_image.Height();
  } else {
    *top = m_stave > 0 ? BottomLineOf(m_stave - 1, x) + margin : 0;
    *bottom = TopLineAt(x) - margin;
  }
}

// Wear cracks a thin line across its whole thickness: the row run then
// stops at the crack as if the line turned there. A crack no wider than the
// gap an outer arm crosses is part of the arm: the run goes on beyond it. A
// notch in one row's run, with ink above or below it, is no crack.
void CLocArcs::BridgeCracks(int r, int dirX, int* s, int* e) const {
  const auto acrossTheLine = [&](int x) {
    int cs = 0, ce = 0;
    return !ColumnRun(x, r, &cs, &ce) && cs < r && ce > r + 1;
  };
  for (;;) {
    int gs = 0, ge = 0, bs = 0, be = 0;
    const int beyond = dirX < 0 ? *s - 1 : *e;
    if (beyond < 0 || beyond >= m_image.Width() || RowRun(beyond, r, &gs, &ge)) return;
    const int next = dirX < 0 ? gs - 1 : ge;
    if (ge - gs > kArcArmGapCrossed || next < 0 || next >= m_image.Width()) return;
    if (!RowRun(next, r, &bs, &be)) return;
    if (!acrossTheLine(gs) || !acrossTheLine(ge - 1)) return;
    (dirX < 0 ? *s : *e) = dirX < 0 ? bs : be;
  }
}

// Wear cuts a thin line right across; a crack wider than the gap an arm
// crosses ends the trace, and the arc so traced ends over the wrong chord.
// The line goes on beyond the crack: a thin piece starting within half a
// notehead, on the end's row, further along the arm or on the rows of the
// line's own thickness behind it (where only the traced row was notched),
// and traced on from there in the arm's direction. An arm only grows
// steeper towards its end, so the piece must lie no flatter, seen from the
// end, than the arm did from the middle: a straight stroke running on more
// gently (a wedge's leg, a line) or a curve turning back (the next arc's
// start) is no part of it.
CPoint CLocArcs::ArmBeyondCracks(CPoint start, CPoint end, int dirX, int dirY,
                                 const TArcSegment& segment) const {
  const int reach = m_noteheadWidth / 2;
  int top = 0, bottom = 0;
  OuterWindow(end.x, end.y, &top, &bottom);
  // The middle is met on its outer edge and an arm ends on its inner one:
  // measured from the middle's outer edge, the line's own thickness would
  // pass for the arm's rise, and the level line beyond a crack at the crest
  // for a flatter stroke.
  if (int cs = 0, ce = 0; ColumnRun(start.x, start.y, &cs, &ce) && ce - cs < m_cut)
    start.y = dirY > 0 ? ce - 1 : cs;
  const auto slope = [&](CPoint from, CPoint to) {
    return dirY * (to.y - from.y) / static_cast<double>(std::max(std::abs(to.x - from.x), 1));
  };
  // The end a piece beyond a crack was traced to; the line followed along
  // a ragged row moves `end` only on the way to the next piece.
  CPoint settled = end;
  for (;;) {
    int s = 0, e = 0;
    if (!RowRun(end.x, end.y, &s, &e)) return settled;
    const int beyond = dirX < 0 ? s - 1 : e;
    CPoint restart(-1, -1);
    for (int d = 0; d <= reach && restart.x < 0; ++d)
      for (int j = -kNotchRows; j <= d && restart.x < 0; ++j) {
        if (std::abs(j) > d) continue;
        const int x = beyond + dirX * (d - std::abs(j)), y = end.y + dirY * j;
        if (y < top || y > bottom || !IsBlack(x, y) || OnStaffLine(x, y)) continue;
        restart = CPoint(x, y);
      }
    if (restart.x < 0) return settled;
    int cs = 0, ce = 0;
    ColumnRun(restart.x, restart.y, &cs, &ce);
    if (ce - cs >= m_cut) return settled;
    CPoint far;
    if (!TraceArm(restart.x, restart.y, dirX, dirY, true, segment, &far)) return settled;
    // A piece no wider than a head running from beside the end onto the
    // staff lines is a head's outline; an arm ending at a note on a line
    // runs a long way down to it.
    int farTop = 0, farBottom = 0;
    OuterWindow(far.x, end.y, &farTop, &farBottom);
    if ((far.y < farTop || far.y > farBottom) &&
        std::abs(far.x - restart.x) <= m_noteheadWidth * 3 / 2)
      return settled;
    const int piece = dirX * (far.x - restart.x) + dirY * (far.y - restart.y);
    // Within two rows: a gentle arm steps a row only every so many columns,
    // and a worn line's edge rows are ragged at either end of the measure.
    const bool flatter = dirY * (far.y - end.y) + 2 < slope(start, end) * std::abs(far.x - end.x);
    if (piece <= kArcArmGapCrossed && std::abs(restart.y - end.y) <= kNotchRows &&
        dirY * (restart.y - settled.y) >= -kNotchRows) {
      // Near a level crest an arm traced from a ragged row turns back onto
      // the row it came from, or runs out on it: the line goes on along
      // that row up to the next crack. A line turning back (the foot of the
      // next curve) leaves those rows.
      int rs = 0, re = 0;
      RowRun(restart.x, restart.y, &rs, &re);
      const CPoint along(dirX < 0 ? rs : re - 1, restart.y);
      if (dirX * (along.x - end.x) <= 0) return settled;
      end = along;
      continue;
    }
    if (piece <= kArcArmGapCrossed || flatter) return settled;
    // The line crosses the crack as it runs on beyond it: no step of more
    // than a row or two off that course (a ledger line or what is left of a
    // head beside the end lies so).
    const int across = std::abs(restart.x - end.x), rows = dirY * (restart.y - end.y);
    if (rows > 2 + across * std::max(slope(restart, far), 0.0)) return settled;
    end = settled = far;
  }
}

bool CLocArcs::TraceArm(int x, int y, int dirX, int dirY, bool outer, const TArcSegment& segment,
                        CPoint* end) const {
  int ps = 0, pe = 0;
  if (!RowRun(x, y, &ps, &pe)) return false;
  int windowTop = 0, windowBottom = m_image.Height();
  if (outer) OuterWindow(x, y, &windowTop, &windowBottom);
  const bool left = dirX < 0;
  // The right arm going up calls a run of exactly twice the previous one a
  // turn into the steep part; the others need more than twice.
  const bool steepAtTwice = !left && dirY < 0;
  const int edge = dirY < 0 ? windowTop : windowBottom;
  const int lineBand = m_lineWeight / 5;
  bool useSegmentEnd = true;
  int tracked = left ? ps : pe - 1;
  int stall = 0, rs = -1, re = -1;
  // How far the arm moved outwards on its last row, or on the row before
  // when more: the row where an arm merges with a staff line's top edge
  // stops with the line's crack, not where the arm goes.
  int shift = 0, lastMove = 0;
  *end = CPoint(tracked, y);
  for (int r = y;; r += dirY) {
    if (r < 0 || r >= m_image.Height()) return true;
    int s = 0, e = 0;
    if (!RowRun(tracked, r, &s, &e) && !TurnsCorner(ps, pe, r, dirX, &s, &e)) {
      if (!outer) return true;
      // A short break in an outer arm (where a stem or a note was erased
      // across it) is crossed when the line goes on just beside it.
      if (left) {
        if (e - ps > kArcArmGapCrossed || e >= m_image.Width()) return true;
        if (!RowRun(e, r, &s, &e)) return true;
      } else {
        if (pe - s > kArcArmGapCrossed || s <= 0) return true;
        if (!RowRun(s - 1, r, &s, &e)) return true;
      }
    }
    if (outer) BridgeCracks(r, dirX, &s, &e);
    const int length = e - s, previous = pe - ps;
    const bool nearEdge = dirY < 0 ? r <= edge + 1 : r >= edge - 1;
    const bool longer = steepAtTwice ? length >= 2 * previous : length > 2 * previous;
    const bool steepAllowed =
        !outer || nearEdge || previous < (dirY < 0 ? m_noteheadWidth : m_noteheadWidth * 3 / 2);
    const bool pastEdge = dirY < 0 ? r <= edge + lineBand : r >= edge - lineBand;
    if ((longer && steepAllowed) || (outer && length > 3 * m_noteheadWidth && pastEdge)) {
      // What stops an outer arm here is mostly a staff line, and a curve
      // ending on a note inside the stave goes on beyond it: a flat arm, or a
      // crest lying on the line (no arm above it at all), is followed there.
      // The straight continuation is left for an arm that does not come out.
      int row = r, cs = ps, ce = pe;
      if (outer && CrossStaffLine(dirX, dirY, shift, &row, &cs, &ce)) {
        ps = cs, pe = ce, r = row;
        tracked = left ? ps : pe - 1;
        *end = CPoint(tracked, r);
        stall = 0, rs = re = -1;
        useSegmentEnd = false;
        continue;
      }
      CPoint steep = *end;
      if (!SteepArm(left ? ps : pe - 1, r - dirY, dirX, dirY, outer, useSegmentEnd, segment,
                    &steep))
        return true;
      // Only an end the straight continuation moved (2 rows and columns
      // further at least) is traced on from; else the arm ends here.
      const bool moved = !(steep == *end);
      *end = steep;
      if (!outer || !moved || RowRunLength(steep.x, steep.y) >= m_noteheadWidth) return true;
      // An outer arm goes on from where the straight continuation ended.
      useSegmentEnd = false;
      if (!RowRun(steep.x, steep.y, &ps, &pe)) return true;
      tracked = left ? ps : pe - 1;
      stall = 0, rs = re = -1;
      r = steep.y;
      continue;
    }
    if (std::abs(e - pe) <= 1 || std::abs(s - ps) <= 1) {
      // One side of the line has turned vertical: a line standing still
      // for half a cut size ends where it began to.
      if (std::abs(e - re) <= 1 || std::abs(s - rs) <= 1) {
        if (++stall > m_cut / 2) {
          *end = CPoint(left ? rs : re - 1, r - dirY * stall);
          return true;
        }
      } else {
        rs = ps, re = pe;
        stall = 1;
      }
    }
    *end = CPoint(left ? s : e - 1, r);
    const int move = std::max(left ? ps - s : e - pe, 0);
    shift = std::max(move, lastMove);
    lastMove = move;
    ps = s, pe = e;
    tracked = left ? s : e - 1;
  }
}

bool CLocArcs::TurnsCorner(int ps, int pe, int r, int dirX, int* s, int* e) const {
  // A run as long as a notehead is a level stretch, whose rows step so too:
  // there the arm ends as the white pixel says, and a curve flat on that
  // side keeps the one arm the shape tests judge it by.
  if (pe - ps >= m_noteheadWidth) return false;
  const int beside = dirX < 0 ? ps - 1 : pe;
  if (beside < 0 || beside >= m_image.Width() || (dirX < 0 ? *s != ps : *e != pe)) return false;
  return RowRun(beside, r, s, e);
}

bool CLocArcs::CrossStaffLine(int dirX, int dirY, int shift, int* row, int* ps, int* pe) const {
  const bool left = dirX < 0;
  int nearingRows = 0, lineRows = 0;
  for (int r = *row;; r += dirY) {
    if (r < 0 || r >= m_image.Height()) return false;
    const int tracked = left ? *ps : *pe - 1;
    int s = 0, e = 0;
    if (!RowRun(tracked, r, &s, &e)) {
      // Beyond the line the arm comes out further on by as much as it
      // moved per row on its way in, a few columns more as a gap in an
      // outer arm is crossed.
      if (lineRows == 0) return false;
      const int reach = kArcArmGapCrossed + shift * (lineRows + 1);
      int x = tracked + dirX;
      const auto within = [&](int at) {
        return std::abs(at - tracked) <= reach && at >= 0 && at < m_image.Width();
      };
      while (within(x) && !IsBlack(x, r)) x += dirX;
      if (!within(x) || !RowRun(x, r, &s, &e)) return false;
    }
    const int length = e - s;
    // The curve widens or moves on gently row by row down to the line; the
    // line's own rows run on far beyond it.
    if (lineRows == 0 && length <= 2 * (*pe - *ps)) {
      if (++nearingRows > m_cut) return false;
      shift = std::max(left ? *ps - s : e - *pe, 0);
      *ps = s, *pe = e;
      continue;
    }
    const bool steppedRow = lineRows > 0 && IsSteppedLineRow(s, e, r, dirX, dirY);
    const bool lineRow = LineRunAcrossCracks(s, e, r) > 3 * m_noteheadWidth;
    if ((lineRow || steppedRow) && OnStaffLine(tracked, r)) {
      if (++lineRows > m_cut) return false;
      continue;
    }
    if (lineRows == 0 || length > 3 * m_noteheadWidth) return false;
    if (IsLineEdgeStub(s, e, r, dirY) && OnStaffLine(tracked, r)) {
      if (++lineRows > m_cut) return false;
      continue;
    }
    // Beside the tip of a short tie hugging the line the line merges with a
    // head, whose column is thick: the arm ends in the line.
    if (!IsThinAt(left ? s : e - 1, r)) return false;
    *ps = s, *pe = e, *row = r;
    return true;
  }
}

// Wear cracks a staff line into short runs as it cracks an arm: the line's
// row is as long as the cracks it crosses let it be, where the arm merging
// with a stretch of it is only that stretch long.
int CLocArcs::LineRunAcrossCracks(int s, int e, int r) const {
  BridgeCracks(r, -1, &s, &e);
  BridgeCracks(r, 1, &s, &e);
  return e - s;
}

bool CLocArcs::IsLineEdgeStub(int s, int e, int r, int dirY) const {
  for (int x = s - 1; x <= e; ++x)
    if (IsBlack(x, r + dirY)) return false;
  return true;
}

bool CLocArcs::IsSteppedLineRow(int s, int e, int r, int dirX, int dirY) const {
  return e - s >= m_noteheadWidth && !IsBlack(dirX < 0 ? s : e - 1, r + dirY);
}

int CLocArcs::LineRowsBeyondTip(CPoint end, int dirX, int dirY) const {
  // The line's rows: long runs, as long as a notehead at least where a
  // turned page left only a stretch of a stepped row at the tip.
  const auto lineAt = [&](int x, int row) {
    return OnStaffLine(x, row) && RowRunLength(x, row) >= m_noteheadWidth;
  };
  // A tip is short; a run as long as a notehead beside the line is a level
  // stretch lying along it (a beam's edge, the line thickened by wear),
  // which goes no further into the line.
  if (RowRunLength(end.x, end.y) >= m_noteheadWidth) return 0;
  const int x = lineAt(end.x, end.y + dirY) ? end.x : end.x + dirX;
  int rows = 0;
  while (lineAt(x, end.y + dirY * (rows + 1))) ++rows;
  return rows;
}

bool CLocArcs::SteepArm(int x, int b, int dirX, int dirY, bool outer, bool useSegmentEnd,
                        const TArcSegment& segment, CPoint* end) const {
  int s = 0, e = 0;
  if (!RowRun(x, b, &s, &e)) return false;
  const int h = (s + e) / 2;
  // The column where the line comes in from the middle's side: from the
  // run's inner end outwards, at most to its middle.
  int c = dirX < 0 ? e - 1 : s, l = b;
  for (;; c += dirX) {
    if (dirX < 0 ? c < h : c > h) return true;
    int cs = 0, ce = 0;
    if (!ColumnRun(c, b, &cs, &ce)) continue;
    if (dirY < 0 && ce - 1 > b) {
      l = ce - 1;
      break;
    }
    if (dirY > 0 && cs < b) {
      l = cs;
      break;
    }
  }
  int ms = 0, me = 0;
  RowRun(c, l, &ms, &me);
  int m = (ms + me) / 2;
  const int segmentEnd = dirX < 0 ? segment.left : segment.right - 1;
  if (useSegmentEnd && (dirX < 0 ? segmentEnd < m : segmentEnd > m) && IsBlack(segmentEnd, l))
    m = segmentEnd;
  CPoint last(-1, -1);
  for (int px = h + dirX; px >= 0 && px < m_image.Width(); px += dirX) {
    const int py = h == m ? l : l + (b - l) * (px - m) / (h - m);
    if (!IsBlack(px, py)) break;
    last = CPoint(px, py);
  }
  if (last.x < 0 || dirY * (last.y - b) < 2 || dirX * (last.x - h) < 2) return true;
  if (!outer && RowRunLength(last.x, last.y) >= m_noteheadWidth) return true;
  *end = last;
  return true;
}

// --- The arc searches

bool CLocArcs::TraceArc(const TArcSegment& segment, bool outer, CArcheInfo* arc) const {
  const int x0 = segment.left, x1 = segment.right, y = segment.row;
  // A run met going down is the top of a curve bulging upwards.
  const bool down = !segment.topDown;
  const int dirY = down ? -1 : 1;
  CPoint le, re;
  if (!TraceArm(x0, y, -1, dirY, outer, segment, &le) ||
      !TraceArm(x1 - 1, y, 1, dirY, outer, segment, &re))
    return false;
  if (down) {
    if (le.x >= x0) le.x = x0;
    if (re.x <= x1 - 1) re.x = x1 - 1;
  } else {
    if (le.x >= x0) le = CPoint(x0, y);
    if (re.x <= x1 - 1) re = CPoint(x1 - 1, y);
  }
  // A long shallow curve worn into dashes: traced from its crest, the arms
  // stop at the first cracks on either side, and what is left looks as flat
  // as a line. Carried across the cracks, it shows its real rise.
  const auto runsOutFlat = [&] {
    const int rise = std::max(dirY * (le.y - y), dirY * (re.y - y));
    return rise < 0.6 * m_cut || (re.x - le.x > 10 * m_noteheadWidth && rise <= 1.2 * m_cut);
  };
  if (outer && runsOutFlat()) {
    const CPoint l = ArmBeyondCracks({x0, y}, le, -1, dirY, segment);
    const CPoint r = ArmBeyondCracks({x1 - 1, y}, re, 1, dirY, segment);
    // Only a whole curve, rising on both sides, is so made: a straight
    // stroke (a wedge's leg) carried on rises on one side alone, and a
    // stretch of line between two curves opening the other way, carried up
    // onto their crests, ends on them.
    if (std::min(dirY * (l.y - y), dirY * (r.y - y)) >= 0.6 * m_cut && !OnOppositeArc(l, down) &&
        !OnOppositeArc(r, down))
      le = l, re = r;
  }
  // A half running out flat to the line's end, on a page turned and
  // levelled again, steps a row right beside its middle's left end: the
  // tracer ends the arm there as at the step of a level stretch, and the
  // half would not rise at all. Its arm goes on from the step.
  const bool stepped = outer && m_table && le.x >= x0 && le.y == y &&
                       re.x >= m_table->records[m_stave].right - m_halfNoteheadWidth;
  if (stepped) le = ArmPastStep(segment, le);
  // A short tie drawn close to a staff line runs its tips into the line and
  // ends hidden in it, not where the tracer lost it: a curve as flat as a
  // line otherwise, whose rise the line's rows complete.
  const int riseL = dirY * (le.y - y) + LineRowsBeyondTip(le, -1, dirY);
  const int riseR = dirY * (re.y - y) + LineRowsBeyondTip(re, 1, dirY);
  // The first half of a slur over the break, below the notes, runs out at
  // the line's end where it is lowest: it has only the fall from its start,
  // which a page turned by a fraction of a degree shortens by a row or two.
  // (Above the notes the same looser bound would take the falling line of a
  // half below them for one opening downwards.)
  const bool cutAtLineEnd = outer && down && le.x < x0 && m_table &&
                            re.x >= m_table->records[m_stave].right - m_noteheadWidth / 2;
  if (std::max(riseL, riseR) < (cutAtLineEnd ? 0.4 : 0.6) * m_cut) return false;
  if (re.x - le.x > m_image.Width() / 2 && std::min(riseL, riseR) < m_cut) return false;
  if ((re.x - le.x) - (x1 - 1 - x0) < m_halfNoteheadWidth) return false;

  // The line's other edge at the middle: the first thin column from
  // either side.
  const auto thinEdge = [&](int x, int* value) {
    int cs = 0, ce = 0;
    if (!ColumnRun(x, y, &cs, &ce) || ce - cs >= m_cut) return false;
    *value = down ? cs : ce - 1;
    return true;
  };
  int fromLeft = y, fromRight = y;
  bool foundLeft = false, foundRight = false;
  for (int x = x0; x < x1 && !foundLeft; ++x) foundLeft = thinEdge(x, &fromLeft);
  for (int x = x1 - 1; x >= x0 && !foundRight; --x) foundRight = thinEdge(x, &fromRight);
  int edge = foundLeft ? fromLeft : y;
  if (foundRight)
    edge = foundLeft ? (down ? std::min(edge, fromRight) : std::max(edge, fromRight)) : fromRight;

  arc->middle = down ? CRect(x0, edge, x1, y) : CRect(x0, y, x1, edge);
  // So traced, the half runs out flat at the cut, across any crack its arm
  // bridged: its middle runs on there, no arm beyond it as a tie's has.
  if (stepped && le.x < x0 && re.y == y) arc->middle.right = std::max<int>(x1, re.x + 1);
  arc->stave = m_stave;
  arc->kind = std::abs(le.y - re.y) < m_cut ? kArcTie : kArcSlur;
  arc->leftEnd = le;
  arc->rightEnd = re;
  arc->bulgeDown = down;
  arc->bounds = down ? CRect(le.x, std::min(le.y, re.y), re.x, y)
                     : CRect(le.x, y, re.x, std::max(le.y, re.y));
  return true;
}

bool CLocArcs::FindInnerArc(const TArcSegment& segment) {
  CArcheInfo arc(&m_image, &m_localizer);
  if (!IsThinSegment(segment) || !TraceArc(segment, false, &arc)) return false;
  if (JoinFoundArc(arc) || IsNoInnerArc(arc)) return false;
  Append(arc);
  return true;
}

bool CLocArcs::FindOuterArc(const TArcSegment& segment) {
  CArcheInfo arc(&m_image, &m_localizer);
  if (!TraceArc(segment, true, &arc)) return false;
  // A curve opening downwards above the stave is the stave above's (below
  // its notes); one opening upwards below the stave is the next stave's.
  if (arc.bulgeDown && arc.middle.top < TopLineAt(segment.left))
    arc.stave = std::max(m_stave - 1, 0);
  if (!arc.bulgeDown && arc.middle.bottom > BottomLineAt(segment.left))
    arc.stave = std::min(m_stave + 1, m_staveCount - 1);
  const TStaveRecord& line = m_table->records[arc.stave];
  if (MergesWithFoundArc(arc) || HasThickMiddle(arc)) return false;
  if (arc.IsNoOuterShape(m_noteheadWidth, m_cut, line.right)) return false;
  if (arc.IsShallowHalf(m_noteheadWidth, line.right) && CarryFlatEndToLineEnd(arc, line.right)) {
    // With its real end the half is held to the shape tests again.
    TakeKindAndBoxFromEnds(arc);
    if (arc.IsNoOuterShape(m_noteheadWidth, m_cut, line.right)) return false;
  }
  if (arc.IsShallowHalf(m_noteheadWidth, line.right)) {
    // Refused for its one arm alone, too gentle for an arc of its own: a
    // piece of a curve worn apart, perhaps, that the arc it continues
    // takes on once found.
    m_pieces.push_back(arc);
    return false;
  }
  if (FindArcTuplet(arc) || JoinAtMeetingEnds(arc)) return false;
  Append(arc);
  return true;
}

// The first half of a slur over the break, below the notes, runs out flat
// to its line's end; wear may crack it there and leave specks between the
// cracks, and the tracer stops at the first crack, short of the end, where
// the half would be one rising on one side only. Its row goes on in thin
// ink across cracks no wider than a quarter notehead to within half a
// notehead of the line's end: the half reaches the end.
bool CLocArcs::CarryFlatEndToLineEnd(CArcheInfo& arc, int lineRight) const {
  const CPoint end = arc.rightEnd;
  if (!arc.bulgeDown || arc.HasRightArm() || end.x < lineRight - m_noteheadWidth * 3 / 2)
    return false;
  // The ink of column x on the end's row or the row either side; -1 none.
  const auto inkRow = [&](int x) {
    for (int y = end.y - 1; y <= end.y + 1; ++y)
      if (IsBlack(x, y)) return y;
    return -1;
  };
  int last = end.x, white = 0;
  for (int x = end.x + 1; x < lineRight && white <= m_noteheadWidth / 4; ++x) {
    const int y = inkRow(x);
    if (y < 0) {
      ++white;
      continue;
    }
    if (!IsThinAt(x, y)) return false;
    last = x, white = 0;
  }
  if (last < lineRight - m_noteheadWidth / 2) return false;
  arc.rightEnd = CPoint(last, end.y);
  return true;
}

// --- Shape tests

bool CLocArcs::IsThinSegment(const TArcSegment& segment) const {
  const int width = segment.right - segment.left;
  if (width <= 0) return false;
  const int thick = static_cast<int>(0.8 * m_cut);
  double share = 0;
  for (int x = segment.left; x < segment.right; ++x) {
    int cs = 0, ce = 0;
    if (ColumnRun(x, segment.row, &cs, &ce) && ce - cs > thick) share += 1.0 / width;
  }
  return share <= 0.4;
}

bool CLocArcs::IsNoInnerArc(const CArcheInfo& arc) const {
  const int nw = m_noteheadWidth;
  if (arc.bounds.Width() > 10 * nw && arc.bounds.Height() <= 1.2 * m_cut) return true;
  const int middleHeight = arc.middle.Height();
  const int rise = arc.bulgeDown ? arc.middle.bottom - std::min(arc.leftEnd.y, arc.rightEnd.y)
                                 : std::max(arc.leftEnd.y, arc.rightEnd.y) - arc.middle.top;
  if (rise < 2 * middleHeight && arc.rightEnd.x - arc.leftEnd.x > 10 * nw) return true;
  return arc.ArmFill() > 0.9;
}

bool CLocArcs::HasThickMiddle(const CArcheInfo& arc) const {
  const int nw = m_noteheadWidth;
  const CRect& m = arc.middle;
  if (arc.rightEnd.x >= m.left + 2 * nw && arc.leftEnd.x <= m.right - 2 * nw) return false;
  if (arc.leftEnd.x < m.left - 2 && arc.rightEnd.x > m.right - 1 + 2) return false;
  const int width = m.Width();
  if (width <= 0) return false;
  const int row = arc.bulgeDown ? m.bottom : m.top;
  const int thick = static_cast<int>(0.8 * m_cut);
  double share = 0;
  for (int x = m.left; x < m.right; ++x) {
    int cs = 0, ce = 0;
    if (!ColumnRun(x, row, &cs, &ce)) continue;
    if (ce - cs > 2 * m_cut)
      share += 5.0 / width;
    else if (ce - cs > thick)
      share += 1.0 / width;
  }
  return share > 0.4;
}

// --- Joining with arcs found before

bool CLocArcs::MergesWithFoundArc(const CArcheInfo& arc) {
  for (const auto& found : m_arcs)
    if (found->IsTieOrSlur() && arc.MergeInto(*found)) return true;
  return false;
}

// Two arc ends meet within a cut size up or down and a notehead and a half
// across: the reach of a half cut by an obstacle.
bool CLocArcs::EndsMeet(CPoint a, CPoint b) const {
  return std::abs(a.y - b.y) <= m_cut && std::abs(a.x - b.x) <= m_noteheadWidth * 3 / 2;
}

bool CLocArcs::JoinFoundArc(const CArcheInfo& arc) {
  if (MergesWithFoundArc(arc)) return true;
  const bool hasLeft = arc.HasLeftArm(), hasRight = arc.HasRightArm();
  if (hasLeft == hasRight) return false;
  // Beyond the armless end: the first pixel past the run (or gap) right
  // outside it, where the other half of a curve cut by an obstacle goes on.
  const int cy = arc.middle.CenterPoint().y;
  int s = 0, e = 0;
  CPoint probe;
  if (!hasLeft) {
    RowRun(arc.middle.left - 1, cy, &s, &e);
    probe = CPoint(s - 1, cy);
  } else {
    RowRun(arc.middle.right, cy, &s, &e);
    probe = CPoint(e, cy);
  }
  for (const auto& found : m_arcs) {
    if (!found->IsTieOrSlur()) continue;
    CArcheInfo& f = *found;
    if (EndsMeet(f.leftEnd, arc.rightEnd)) {
      f.leftEnd = arc.leftEnd;
    } else if (EndsMeet(f.rightEnd, arc.leftEnd)) {
      f.rightEnd = arc.rightEnd;
    } else if (f.middle.PtInRect(probe)) {
      f.middle.UnionRect(f.middle, arc.middle);
      if (arc.leftEnd.x < f.leftEnd.x)
        f.leftEnd = arc.leftEnd;
      else
        f.rightEnd = arc.rightEnd;
    } else {
      continue;
    }
    f.UpdateBoundingRect();
    return true;
  }
  return false;
}

// Wear breaks a slur across its line where the break is wider than an arm
// crosses: each piece is traced as an arc of its own, with both arms, and
// the two meet end to end. The found piece takes the new one's far end (and
// the middle nearer the curve's crest), as a half cut by an obstacle joins
// its other half. Two ties meeting at a head are a chain of ties, not one
// curve.
bool CLocArcs::JoinAtMeetingEnds(const CArcheInfo& arc) {
  for (const auto& found : m_arcs) {
    CArcheInfo& f = *found;
    if (!f.IsTieOrSlur() || f.stave != arc.stave || f.bulgeDown != arc.bulgeDown) continue;
    if (f.kind == kArcTie && arc.kind == kArcTie) continue;
    if (EndsMeet(f.rightEnd, arc.leftEnd) && arc.rightEnd.x > f.rightEnd.x)
      f.rightEnd = arc.rightEnd;
    else if (EndsMeet(f.leftEnd, arc.rightEnd) && arc.leftEnd.x < f.leftEnd.x)
      f.leftEnd = arc.leftEnd;
    else
      continue;
    TakeOnPiece(f, arc);
    return true;
  }
  return false;
}

void CLocArcs::TakeKindAndBoxFromEnds(CArcheInfo& arc) const {
  arc.kind = std::abs(arc.leftEnd.y - arc.rightEnd.y) < m_cut ? kArcTie : kArcSlur;
  arc.UpdateBoundingRect();
}

void CLocArcs::TakeOnPiece(CArcheInfo& arc, const CArcheInfo& other) const {
  if (other.bulgeDown ? other.middle.bottom > arc.middle.bottom : other.middle.top < arc.middle.top)
    arc.middle = other.middle;
  TakeKindAndBoxFromEnds(arc);
}

// A curve worn apart on a turned page lies in pieces, each traced from the
// run where it is flattest: a piece cut near the crest runs out flat at the
// cut, its end no higher than its middle, as no end of a whole curve does.
// The curve goes on either in a piece whose end runs out flat at the same
// height, the line between them broken only by cracks no wider than two
// ends meet across, or in a piece whose arm passes where this one stopped.
bool CLocArcs::ContinuesIn(const CArcheInfo& piece, int dirX, const CArcheInfo& next,
                           bool overArm) const {
  const auto row = [](const CArcheInfo& arc) {
    return arc.bulgeDown ? arc.middle.bottom : arc.middle.top;
  };
  const auto rise = [&](const CArcheInfo& arc, CPoint end) {
    return arc.bulgeDown ? row(arc) - end.y : end.y - row(arc);
  };
  const auto flat = [&](const CArcheInfo& arc, CPoint end) { return rise(arc, end) < 0.6 * m_cut; };
  const CPoint end = dirX > 0 ? piece.rightEnd : piece.leftEnd;
  const CPoint near = dirX > 0 ? next.leftEnd : next.rightEnd;
  const CPoint far = dirX > 0 ? next.rightEnd : next.leftEnd;
  // The far end of the curve so made lies on the side its crest opens to.
  const CArcheInfo& crest = rise(piece, {0, row(next)}) < 0 ? next : piece;
  if (!flat(piece, end) || dirX * (far.x - end.x) <= 0 || rise(crest, far) < 0) return false;
  if (dirX * (near.x - end.x) >= 0)
    return flat(next, near) && std::abs(near.y - end.y) <= m_cut && InkRunsBetween(end, near);
  // The end lies over the next piece's arm or middle: the line there, on
  // the chord from the arm's end to the middle, passes within a cut size.
  if (!overArm) return false;
  const int edge = dirX > 0 ? next.middle.left : next.middle.right - 1;
  if (dirX * (end.x - edge) >= 0) return std::abs(end.y - row(next)) <= m_cut;
  const int y = near.y + (row(next) - near.y) * (end.x - near.x) / (edge - near.x);
  return std::abs(end.y - y) <= m_cut;
}

bool CLocArcs::InkRunsBetween(CPoint a, CPoint b) const {
  if (b.x < a.x) std::swap(a, b);
  const int band = m_cut / 2;
  int white = 0;
  for (int x = a.x; x <= b.x; ++x) {
    const int y = a.x == b.x ? a.y : a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
    bool black = false;
    for (int r = y - band; r <= y + band && !black; ++r) black = IsBlack(x, r);
    white = black ? 0 : white + 1;
    if (white > m_noteheadWidth * 3 / 2) return false;
  }
  return true;
}

void CLocArcs::ExtendEndsAcrossCracks() {
  std::vector<const CArcheInfo*> reshaped, moved;
  for (const auto& found : m_arcs) {
    CArcheInfo& arc = *found;
    if (!arc.IsTieOrSlur() || arc.stave != m_stave) continue;
    const int dirY = arc.bulgeDown ? -1 : 1;
    const int row = arc.bulgeDown ? arc.middle.bottom : arc.middle.top;
    const TArcSegment segment{arc.middle.left, row, arc.middle.right, !arc.bulgeDown};
    const CPoint left = arc.leftEnd, right = arc.rightEnd;
    arc.leftEnd = ArmBeyondCracks({segment.left, row}, arc.leftEnd, -1, dirY, segment);
    arc.rightEnd = ArmBeyondCracks({segment.right - 1, row}, arc.rightEnd, 1, dirY, segment);
    if (arc.leftEnd == left && arc.rightEnd == right) continue;
    moved.push_back(&arc);
    TakeKindAndBoxFromEnds(arc);
    const int x = arc.middle.left;
    if (arc.middle.bottom < TopLineAt(x) || arc.middle.top > BottomLineAt(x))
      reshaped.push_back(&arc);
  }
  // With its real ends the curve is held to the shape tests again: a line
  // whose arm a crack or a notch cut short ran on flat beyond it.
  const int lineRight = m_table->records[m_stave].right;
  const auto listed = [](const std::vector<const CArcheInfo*>& list, const CArcheInfo* arc) {
    return std::find(list.begin(), list.end(), arc) != list.end();
  };
  std::vector<const CArcheInfo*> gone;
  for (const auto& found : m_arcs)
    if (listed(reshaped, found.get()) && found->IsNoOuterShape(m_noteheadWidth, m_cut, lineRight))
      gone.push_back(found.get());
  // Two traces of one curve, each from its own middle, carried to a common
  // end are the curve once: the one the other spans goes (of two alike, the
  // one found later).
  for (size_t i = 0; i < m_arcs.size(); ++i)
    for (size_t j = 0; j < m_arcs.size(); ++j) {
      const CArcheInfo *a = m_arcs[i].get(), *b = m_arcs[j].get();
      if (i == j || !a->IsTieOrSlur() || !b->IsTieOrSlur() || a->stave != m_stave ||
          b->stave != m_stave || a->bulgeDown != b->bulgeDown || listed(gone, a) || listed(gone, b))
        continue;
      if ((!listed(moved, a) && !listed(moved, b)) ||
          (a->leftEnd != b->leftEnd && a->rightEnd != b->rightEnd))
        continue;
      const bool spans = b->leftEnd.x <= a->leftEnd.x && b->rightEnd.x >= a->rightEnd.x;
      const bool alike = a->leftEnd == b->leftEnd && a->rightEnd == b->rightEnd;
      if (spans && (!alike || j < i)) gone.push_back(a);
    }
  std::erase_if(m_arcs, [&](const auto& found) { return listed(gone, found.get()); });
}

bool CLocArcs::OnOppositeArc(CPoint end, bool bulgeDown) const {
  return std::any_of(m_arcs.begin(), m_arcs.end(), [&](const auto& arc) {
    const CRect& b = arc->bounds;
    return arc->IsTieOrSlur() && arc->bulgeDown != bulgeDown && end.x >= b.left &&
           end.x <= b.right && end.y >= b.top && end.y <= b.bottom;
  });
}

// A crack leaves the column beside the end white over the line's rows; a
// line stepping a row goes on in that column, a row up or down.
bool CLocArcs::CutAcross(CPoint end, int dirX) const {
  int cs = 0, ce = 0;
  if (!ColumnRun(end.x, end.y, &cs, &ce)) return false;
  const int beyond = end.x + dirX;
  for (int r = cs - 1; r <= ce; ++r)
    if (IsBlack(beyond, r)) return false;
  return true;
}

// Beyond a crack at the crest the line may still run level, or on towards
// the crest, before it turns into the arm: it is traced from its first column
// within half a notehead, from the edge a candidate run of its crest lies
// on, as the arm is traced from the middle.
CPoint CLocArcs::ArmBeyondCrest(CPoint end, int dirX, int dirY, const TArcSegment& segment) const {
  int cs = 0, ce = 0;
  ColumnRun(end.x, end.y, &cs, &ce);
  for (int d = 1; d <= m_noteheadWidth / 2; ++d) {
    const int x = end.x + dirX * d;
    for (int r = cs - 2; r <= ce + 1; ++r) {
      int rs = 0, re = 0;
      if (!ColumnRun(x, r, &rs, &re) || OnStaffLine(x, r)) continue;
      if (re - rs >= m_cut) return end;
      // The curve's outer edge, where a candidate run of its crest lies.
      const int row = dirY < 0 ? re - 1 : rs;
      CPoint far;
      if (!TraceArm(x, row, dirX, dirY, true, segment, &far)) return end;
      return dirX * (far.x - x) > kArcArmGapCrossed ? far : end;
    }
  }
  return end;
}

// A piece is one-armed where a crack cut the curve at its crest: its other
// arm lies beyond the crack, in runs too short or too gently rising to be
// traced as an arc of their own. Carried across the crack, the piece is the
// whole curve, and it is held to every rule a whole arc is.
void CLocArcs::ArmPiecesAcrossCracks() {
  const int lineRight = m_table->records[m_stave].right;
  for (const CArcheInfo& piece : m_pieces) {
    if (piece.stave != m_stave) continue;
    CArcheInfo arc = piece;
    const bool left = !arc.HasLeftArm();
    const int row = arc.bulgeDown ? arc.middle.bottom : arc.middle.top;
    const TArcSegment segment{arc.middle.left, row, arc.middle.right, !arc.bulgeDown};
    CPoint& end = left ? arc.leftEnd : arc.rightEnd;
    const int dirX = left ? -1 : 1;
    const auto rises = [&] { return std::abs(end.y - row) >= 0.6 * m_cut; };
    // Crack after crack along the crest, until the line turns into the arm.
    for (int hop = 0; hop < 8 && !rises() && CutAcross(end, dirX); ++hop) {
      const CPoint next = ArmBeyondCrest(end, dirX, arc.bulgeDown ? -1 : 1, segment);
      if (next == end) break;
      end = next;
    }
    // A piece carried only along its crest is still half a curve.
    if (!rises() || !arc.HasLeftArm() || !arc.HasRightArm()) continue;
    const int riseL = std::abs(arc.leftEnd.y - row), riseR = std::abs(arc.rightEnd.y - row);
    if (arc.rightEnd.x - arc.leftEnd.x > m_image.Width() / 2 && std::min(riseL, riseR) < m_cut)
      continue;
    TakeKindAndBoxFromEnds(arc);
    if (HasThickMiddle(arc) || arc.IsNoOuterShape(m_noteheadWidth, m_cut, lineRight) ||
        MergesWithFoundArc(arc))
      continue;
    Append(arc);
  }
}

void CLocArcs::JoinPiecesOfOneCurve() {
  for (bool joined = true; joined;) {
    joined = false;
    for (size_t i = 0; i < m_arcs.size() && !joined; ++i) {
      for (size_t j = 0; j < m_arcs.size() && !joined; ++j) {
        CArcheInfo& a = *m_arcs[i];
        const CArcheInfo& b = *m_arcs[j];
        if (i == j || !a.IsTieOrSlur() || !b.IsTieOrSlur() || a.stave != m_stave ||
            b.stave != m_stave || a.bulgeDown != b.bulgeDown || b.leftEnd.x <= a.leftEnd.x)
          continue;
        if (!ContinuesIn(a, 1, b) && !ContinuesIn(b, -1, a)) continue;
        a.rightEnd = b.rightEnd;
        TakeOnPiece(a, b);
        m_arcs.erase(m_arcs.begin() + static_cast<std::ptrdiff_t>(j));
        joined = true;
      }
    }
  }
  // A one-armed piece is taken on only facing the arc's flat end: a long
  // gentle line, whose arm may pass anywhere, is no part of it.
  for (const auto& found : m_arcs) {
    CArcheInfo& a = *found;
    if (!a.IsTieOrSlur() || a.stave != m_stave) continue;
    for (auto p = m_pieces.begin(); p != m_pieces.end();) {
      const bool right = p->leftEnd.x > a.leftEnd.x;
      if (p->stave != m_stave || p->bulgeDown != a.bulgeDown ||
          !(right ? ContinuesIn(a, 1, *p, false) : ContinuesIn(a, -1, *p, false))) {
        ++p;
        continue;
      }
      (right ? a.rightEnd : a.leftEnd) = right ? p->rightEnd : p->leftEnd;
      TakeKindAndBoxFromEnds(a);
      p = m_pieces.erase(p);
    }
  }
}
