// Volta endings: a thin straight line above a stave with a hook hanging
// from its start, its end or both. The line is followed beyond the
// candidate run along its own thickness; the hooks decide which barlines
// are marked.
#include <algorithm>
#include <cstdlib>

#include "recognition/control/run_image.h"
#include "recognition/freesymbols/loc_arcs.h"
#include "recognition/freesymbols/page_localizer.h"

namespace {
// The widest breaks the line follower crosses, going left and going right.
constexpr int kGapCrossedLeftwards = 2;
constexpr int kGapCrossedRightwards = 4;
}  // namespace

TLineEnds CLocArcs::ExtendSegment(TArcSegment& segment, bool bridgeGaps) const {
  const int thin = 2 * m_lineWeight / 5 + 2;
  // One end at a time: among the rows of the thin column run at the end,
  // the row run reaching furthest out becomes the new end.
  const auto extend = [&](int x, int row, int dir, int maxGap, int* lastRow) {
    for (;;) {
      int cs = 0, ce = 0;
      if (!ColumnRun(x, row, &cs, &ce) || ce - cs >= thin) return x;
      int best = x, bestRow = row;
      for (int r = cs; r < ce; ++r) {
        int s = 0, e = 0;
        if (!RowRun(x, r, &s, &e)) continue;
        int reach = dir < 0 ? s : e - 1;
        // A break right beside a hook is the space between two brackets
        // meeting at a barline, not a crack in one line.
        int hs = 0, he = 0;
        if (bridgeGaps && !(ColumnRun(reach, r, &hs, &he) && he - hs >= thin)) {
          int gs = 0, ge = 0;
          const int beyond = reach + dir;
          if (beyond >= 0 && beyond < m_image.Width() && !RowRun(beyond, r, &gs, &ge) &&
              ge - gs <= maxGap) {
            int bs = 0, be = 0;
            const int next = dir < 0 ? gs - 1 : ge;
            if (next >= 0 && next < m_image.Width() && RowRun(next, r, &bs, &be))
              reach = dir < 0 ? bs : be - 1;
          }
        }
        if (dir * (reach - best) > 0) best = reach, bestRow = r;
      }
      if (best == x) return x;
      x = best, row = bestRow;
      *lastRow = row;
    }
  };
  int leftRow = segment.row, rightRow = segment.row;
  segment.left = extend(segment.left, segment.row, -1, kGapCrossedLeftwards, &leftRow);
  segment.right = extend(segment.right - 1, segment.row, 1, kGapCrossedRightwards, &rightRow) + 1;
  return {leftRow, rightRow};
}

double CLocArcs::MeanLineThickness(const TArcSegment& segment) const {
  int total = 0, columns = 0;
  for (int x = segment.left; x < segment.right; ++x) {
    int cs = 0, ce = 0;
    if (!ColumnRun(x, segment.row, &cs, &ce)) continue;
    total += std::min(ce - cs, m_cut);
    ++columns;
  }
  return columns ? static_cast<double>(total) / (segment.right - segment.left) : 0;
}

int CLocArcs::HookBelow(int x, int step, int count, int y) const {
  int longest = 0;
  for (int i = 0; i < count; ++i, x += step) {
    // Where the line is black on its row, its column run is the line and
    // whatever hangs from it: a line thinned by wear, or a candidate taken
    // on the line's lowest row, has white right under it and no hook there.
    int cs = 0, ce = 0;
    if (!ColumnRun(x, y, &cs, &ce)) {
      // A crack the line was followed across is still the line.
      int gs = 0, ge = 0;
      RowRun(x, y, &gs, &ge);
      if (ge - gs <= kGapCrossedRightwards) continue;
      // The line is missing: whatever starts next must be a hook cut off
      // by a break, close under it; a lone speck counts as nothing.
      if (ce - y >= m_cut) return -1;
      int ns = 0, ne = 0;
      if (!ColumnRun(x, ce, &ns, &ne) || ne - ns <= 1) continue;
      cs = ns, ce = ne;
    }
    longest = std::max(longest, HookEnd(x, ce) - std::max(y, cs));
  }
  return longest;
}

int CLocArcs::HookEnd(int x, int end) const {
  // A hook on a page turned and levelled again steps a column aside along
  // its length, as a turned stroke does within an eighth of a line gap of
  // its column; the run it steps into carries it on down.
  const int reach = std::max(1, m_lineGap / 8);
  for (int column = x;;) {
    int side = 0, s = 0, e = 0;
    for (const int d : {-1, 1}) {
      const int next = column + d;
      if (std::abs(next - x) > reach || next < 0 || next >= m_image.Width()) continue;
      if (ColumnRun(next, end, &s, &e)) {
        side = d;
        break;
      }
    }
    if (side == 0) return end;
    column += side;
    end = e;
  }
}

bool CLocArcs::FindEnding(const TArcSegment& candidate) {
  const int saved = m_stave;
  struct TRestore {
    CLocArcs& arcs;
    int stave;
    ~TRestore() { arcs.SelectStave(*arcs.m_table, stave); }
  } restore{*this, saved};
  TArcSegment segment = candidate;
  const int y = segment.row;
  const auto nearStave = [&] {
    const int b = segment.MiddleX();
    return y >= TopLineAt(b) - m_lineGap && y <= BottomLineAt(b) + m_lineGap;
  };
  if (nearStave()) return false;
  if (y > BottomLineAt(segment.left)) {
    // Below the stave: the ending stands above the next one.
    if (m_stave + 1 >= m_staveCount || !SelectStave(*m_table, m_stave + 1)) return false;
    if (nearStave()) return false;
  }
  if (MeanLineThickness(segment) >= 0.9 * m_cut) return false;
  const TLineEnds ends = ExtendSegment(segment, true);
  // A piece shorter than a notehead is offered for the line it belongs
  // to; a line no longer than that is none (a letter's top at a barline).
  if (segment.right - segment.left <= m_noteheadWidth) return false;
  // A slanted line: from its lowest to its highest row, the row it was
  // found on and those of its ends, it rises more than a cut size.
  const int highest = std::min({y, ends.leftRow, ends.rightRow});
  if (std::max({y, ends.leftRow, ends.rightRow}) - highest > m_cut) return false;
  if (m_stave > 0 && highest < BottomLineOf(m_stave - 1, segment.left)) return false;
  const CRect line(segment.left, y, segment.right, y + 1);
  const bool shortLine = segment.right - segment.left < 5 * m_noteheadWidth;
  if (IsOnEnding(line)) return false;

  const int half = m_noteheadWidth / 2;
  // Each hook hangs from the row the line reached at its end: on a turned
  // page that is not the row the line was found on.
  const int startHook = HookBelow(segment.left, 1, half, ends.leftRow);
  if (startHook < 0 || ends.leftRow + startHook > TopLineAt(segment.left)) return false;
  const int endHook = HookBelow(segment.right - 1, -1, half - 1, ends.rightRow);
  if (endHook < 0) return false;
  const bool hasStart = startHook >= 1.5 * m_lineGap, hasEnd = endHook >= 1.5 * m_lineGap;
  if (!hasStart && !hasEnd) return false;
  // Our own engraving draws an ending as its hooks alone, each with a line
  // two spaces long leaving it: too short for a bracket line. Such a piece
  // is an ending only with a single hook standing at a barline of the
  // stave; short lines hooked elsewhere (a ledger line over a stem, a box
  // round a word) stay refused.
  const int hookX = hasStart ? segment.left : segment.right - 1;
  if (shortLine && (hasStart == hasEnd || !IsAtBarline(hookX))) return false;

  const int bottom = std::max(ends.leftRow + startHook, ends.rightRow + endHook);
  const CRect rect(segment.left, y, segment.right, bottom);
  CRect frame = rect;
  if (m_localizer.IsOnGuitarFrame(frame) && frame.left <= rect.left && frame.top <= rect.top &&
      frame.right >= rect.right && frame.bottom >= rect.bottom)
    return false;
  if (rect.bottom > TopLineAt(segment.left)) return false;
  auto ending = std::make_unique<CEnding>();
  ending->stave = m_stave;
  ending->rect = rect;
  ending->startHook = hasStart;
  ending->endHook = hasEnd;
  m_endings.push_back(std::move(ending));
  return true;
}

bool CLocArcs::IsAtBarline(int x) const {
  const int reach = m_noteheadWidth / 2;
  // The stave's lines end at its closing barline, found or not: on a worn
  // page the barline search may lose it.
  if (m_record && std::abs(x - m_record->right) < reach) return true;
  const CLocMgrBarline& barlines = m_localizer.Barlines();
  for (int i = 0; i < barlines.GetCount(); ++i) {
    const TLocMgrData& barline = barlines.GetAt(i);
    const CRect& r = barline.rect;
    if (barline.stave == m_stave && x >= r.left - reach && x < r.right + reach) return true;
  }
  return false;
}

bool CLocArcs::IsOnEnding(const CRect& rect) const {
  return std::any_of(m_endings.begin(), m_endings.end(), [&](const auto& ending) {
    const CRect& e = ending->rect;
    return rect.left >= e.left && rect.right <= e.right && rect.top >= e.top &&
           rect.bottom <= e.bottom;
  });
}
