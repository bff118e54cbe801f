// Barlines through the gaps of joined staves: the pieces of barline found in
// the gap above a stave, told apart from stems, arpeggios and beam ends, and
// the merge of every gap's pieces into one list on the system's first stave,
// in that stave's coordinates so that drifting staves still agree.
#include <algorithm>
#include <cstdlib>

#include "recognition/control/recog_engine.h"

using namespace nv::recognition;

namespace {

// The drift ratio of a stave: pixels along it per pixel of vertical drift.
int DriftRatio(const TStaveRecord& stave, int level) {
  // The drift is read from the top staff line and keeps its sign: a stave 2000 pixels long whose
  // top line ends 10 rows lower gives 200. A level stave would divide by zero, so it gets the
  // level argument back.
  const int d = stave.Last().y[0] - stave.First().y[0];
  return d == 0 ? level : RoundedDiv(stave.right - stave.left, d);
}

// So large a divisor that a row distance below about 16000 rounds to a shift of 0: a level stave
// moves nothing in drift mode.
constexpr int kNoDrift = 0x7fff;

}  // namespace

void CRecogEngine::FindSpaceBarlines(int t) {
  if (t < 1 || t >= m_staveTable->count || t >= kMaxStaves) return;
  const TStaveRecord& above = m_staveTable->records[t - 1];
  const TStaveRecord& stave = m_staveTable->records[t];
  TBarlineRow& row = m_spaceBarlines->rows[t];
  // Slot 0 holds no piece, so a count of 1 means an empty row. Setting it before the early returns
  // leaves no stale pieces when the zone or the runs come to nothing.
  row.SetCount(1);
  const int unit = m_unit, gap = stave.lineGap;
  int top = std::max(0, std::min(above.First().y[4], above.Last().y[4]) - unit);
  int bottom = std::min(Height(), std::max(stave.First().y[0], stave.Last().y[0]) + unit);
  const int space = std::min(stave.First().y[0], stave.Last().y[0]) -
                    std::max(above.First().y[4], above.Last().y[4]);
  // A tall gap loses a slice at both ends, the lower one worked from the new top: 100 to 260 with
  // gap 20 becomes 120 to 245. More than four line gaps of height remain.
  if (m_resolution > 192 && space > 2 * gap && bottom - top > 4 * gap) {
    top += (bottom - 4 * gap - top) / 4;
    bottom -= (bottom - 4 * gap - top) / 4;
  }
  const TShortRect zone = Clipped(stave.First().x - 4 * gap, top, stave.right + 2 * gap, bottom);
  if (zone.IsEmpty()) return;
  const TRunProfile profile = ColumnProfileOf(m_runImage, zone);
  // At low resolution the mean pulls the threshold down or up: height 100 and mean 10 give 30
  // instead of 50.
  const int threshold =
      m_resolution > 192 ? zone.Height() / 2 : (zone.Height() / 2 + profile.mean) / 2;
  if (FindColumnRuns(threshold, zone, profile.values.data(), m_columnRuns) == 0) return;

  const int runs = m_columnRuns.Size();
  int next = 1, run = 0, joining = 0;
  // ClassifySpaceBarline takes the run from m_columnRuns and the two staves from m_searchStave,
  // not from t, so m_searchStave must equal t here.
  auto classify = [&](int r) {
    TBarlineRecord record;
    const int code = ClassifySpaceBarline(r, next, gap, record);
    return std::pair{record, code};
  };
  // A full row drops further pieces silently. A piece kept with flags 0 stays in the row, but
  // AlignSpaceBarlines passes over it.
  auto keep = [&](TBarlineRecord record, int flags) {
    if (!TBarlineRow::Fits(next)) return;
    record.flags = static_cast<uint16_t>(flags);
    row[next++] = record;
  };
  // Strokes left of the stave start: bracket lines.
  for (; run < runs && m_columnRuns.End(run) <= stave.left - unit / 2; ++run) {
    const auto [record, code] = classify(run);
    keep(record, code == 2 || code == 4 ? kBarlineWideStroke : 0);
  }
  // The opening line; a wide run (the bracket's hook) is cut to the
  // width of a line at the stave start.
  if (run < runs && m_columnRuns.Start(run) <= stave.left + unit) {
    const int w = std::max(2 * unit, 6);
    if (m_columnRuns.Width(run) > w) {
      // The cut is written into m_columnRuns before classify reads it there. With unit 4 and a
      // stave start of 200, a run 30 wide becomes 8 wide from column 196.
      m_columnRuns.runs[2 * run] = static_cast<int16_t>(stave.left - (w + 1) / 2);
      m_columnRuns.runs[2 * run + 1] = static_cast<int16_t>(w);
    }
    const auto [record, code] = classify(run);
    // The opening line counts as joining even when unclassed, so one further barline is enough to
    // join the staves.
    keep(record, code == 0 ? kBarlineUnclassed : code);
    ++joining;
    ++run;
  }
  for (; run < runs; ++run) {
    if (m_columnRuns.Width(run) >= gap) continue;
    const auto [record, code] = classify(run);
    if (code != 0 && record.left > stave.left + unit) {
      keep(record, code);
      ++joining;
    }
  }
  row.SetCount(next);
  // Bracket strokes and the opening line alone do not join the staves: their
  // barlines are searched stave by stave.
  if (joining >= 2) {
    // Bit 4 marks the upper stave of a joined gap, bit 8 the lower; a stave joined on both sides
    // carries both.
    m_staveTable->records[t - 1].barlineFlags |= 4;
    m_staveTable->records[t].barlineFlags |= 8;
  }
}

// Returns 0 for no barline, otherwise a class from 1 to 6. Strokes crossing nearly the whole gap
// are classed by width alone, shorter ones by comparing their widths at three heights.
int CRecogEngine::ClassifySpaceBarline(int run, int, int gap, TBarlineRecord& record) const {
  if (run < 0 || run >= m_columnRuns.Size() || m_searchStave < 1) return 0;
  const TStaveRecord& above = m_staveTable->records[m_searchStave - 1];
  const TStaveRecord& below = m_staveTable->records[m_searchStave];
  const int unit = m_unit;
  const int s = m_columnRuns.Start(run), w = m_columnRuns.Width(run);
  const bool hasPrevious = run > 0, hasNext = run + 1 < m_columnRuns.Size();
  const int previousEnd = hasPrevious ? m_columnRuns.End(run - 1) : 0;
  const int nextStart = hasNext ? m_columnRuns.Start(run + 1) : Width();
  // The box reaches half a line gap to each side but stops at the neighbouring runs, so that their
  // ink does not enter the profile.
  int left = std::max(s - gap / 2, previousEnd);
  int right = std::min({s + w + gap / 2, nextStart, Width()});
  if (left >= right) {
    const int h = std::max(1, unit / 2);
    std::tie(left, right) = std::pair{right - h, left + h};
  }
  // Element 0 carries the column in and the staff lines are read from 1 to 5: upper[5] is the
  // bottom line above, lower[1] the top line below.
  int32_t upper[6] = {s}, lower[6] = {s};
  TStaveTableRef::GetStaffLinesAt(upper, above);
  TStaveTableRef::GetStaffLinesAt(lower, below);
  const TShortRect box = Clipped(left, upper[5] + unit, right, lower[1] - unit);
  if (box.IsEmpty()) return 0;
  // The connecting stroke test is applied only with three clear columns on both sides; closer
  // neighbours leave the decision to the profile.
  const bool apart =
      (!hasPrevious || s - previousEnd >= 3) && (!hasNext || nextStart - (s + w) >= 3);
  if (apart && TestConnectingStroke(below, box, (above.lineGap + below.lineGap) / 2) != 1) return 0;
  const TRunProfile p = CandidateColumnProfile(box.left, box.top, box.right, box.bottom);
  if (p.Size() == 0 || IsVerticalStroke(box)) return 0;
  // Filled before the remaining tests, so a run they refuse still has its position, which the
  // bracket lines kept with flags 0 rely on.
  record.left = static_cast<int16_t>(s);
  record.right = static_cast<int16_t>(s + w);
  record.top = box.top;
  record.bottom = static_cast<int16_t>(box.top + p.max);
  const int h = box.Height(), max = p.max;
  if (max < h / 4 || p.min > max / 2 || (p.mean > 2 * p.min && p.mean > 3 * max / 4)) return 0;
  if (m_resolution > 192 && max < h / 2 + h / 8) return 0;
  const int at = std::clamp(s - box.left, 0, p.Size() - 1);
  // Columns around s above a level, as one band.
  auto bandAbove = [&](int level) {
    // Column at is counted in the second loop only, so it is not counted twice.
    int n = 0;
    for (int i = at + 1; i < p.Size() && p[i] > level; ++i) ++n;
    for (int i = at; i >= 0 && p[i] > level; --i) ++n;
    return n;
  };
  // With unit 3 the tolerance is 6: a band up to 6 columns wide gives 2, up to 15 gives 4, and a
  // wider one is refused.
  if (h - max < h / 4) {
    const int width = bandAbove(max / 2);
    const int tol = std::max(4, 2 * unit);
    if (width <= tol) return 2;
    return width <= std::max(3, unit) + 2 * tol ? 4 : 0;
  }
  // A piece that stops inside the gap: a stem or a beam's end rather than
  // a barline, unless it is straight and narrow.
  if (max < 6 * unit) return 0;
  // Since max is at least 6 units, the three levels rise in order and the widths can only shrink
  // from all to above2 to nearTop.
  int all = 0, above2 = 0, nearTop = 0;
  for (int i = at; i < p.Size() && p[i] > 2 * unit; ++i) {
    ++all;
    above2 += p[i] > max / 2;
    nearTop += p[i] > max - 2 * unit;
  }
  for (int i = at - 1; i >= 0 && p[i] > 2 * unit; --i) {
    ++all;
    above2 += p[i] > max / 2;
    nearTop += p[i] > max - 2 * unit;
  }
  const int W = all, A = above2, B = nearTop;
  // A straight stroke is about as wide at its top as at its foot: with unit 4, widths of 10 and 5
  // differ by more than a unit and give 5.
  if (W - B > unit || std::abs(A - W) + std::abs(B - A) + std::abs(B - W) > 2 * unit) return 5;
  const bool wideRun = w > 4 * unit;
  // With unit 4, three widths of 10 lie between 8 and 16 and give 2, or 3 when the run itself is
  // wider than 16; three of 20 give 6.
  if (B > 2 * unit) {
    if (A > 2 * unit && W > 2 * unit && A <= 4 * unit && B <= 4 * unit && W <= 4 * unit)
      return wideRun ? 3 : 2;
    return 6;
  }
  if (A > 2 * unit || W > 2 * unit) return 6;
  return wideRun ? 3 : 1;
}

void CRecogEngine::AlignSpaceBarlines() {
  TStaveTable& table = *m_staveTable;
  const int staves = std::clamp(table.count, 0, kMaxStaves);
  const int unit = m_unit;
  for (int a = 0; a < staves;) {
    int end = a + 1;
    while (end < staves && (table.records[end].systemFlags & kJoinedToPrevious) != 0) ++end;
    const int first = a;
    a = end;
    if (end - first < 2) continue;
    TStaveRecord& lead = table.records[first];
    lead.leftOffset = lead.rightOffset = 0;
    lead.drift = DriftRatio(lead, 0);
    int mode = kMergeByOffsets;
    for (int e = first + 1; e < end; ++e) {
      TStaveRecord& stave = table.records[e];
      // Each stave is compared with the one before it, not with the first: at unit 4, offsets 0,
      // 6, 12 stay in offset mode, while a step of 8 switches the whole system to drift.
      const int previousLeft = table.records[e - 1].leftOffset,
                previousRight = table.records[e - 1].rightOffset;
      stave.leftOffset = stave.left - lead.left;
      stave.rightOffset = stave.right - lead.right;
      stave.drift = DriftRatio(stave, kNoDrift);
      if (std::abs(stave.leftOffset - previousLeft) >= 2 * unit ||
          std::abs(stave.rightOffset - previousRight) >= 2 * unit)
        mode = kMergeByDrift;
    }
    lead.mergeMode = mode;
    const int tx = unit + (end - first >= 3 ? unit / 2 : 0);
    const int y0 = lead.First().y[0] - unit;

    // Where a piece of stave e's gap lies in the first stave's columns, and
    // how far the two differ there.
    auto shiftAt = [&](int e, const TBarlineRecord& r) {
      const TStaveRecord& stave = table.records[e];
      if (mode == kMergeByDrift) return -RoundedDiv(r.top - y0, stave.drift);
      const int length = stave.right - stave.left;
      if (length <= 0) return 0;
      // The offsets of both ends are weighted by nearness: 4 at the left and 8 at the right give 6
      // in the middle of the stave.
      return (stave.leftOffset * std::max(0, stave.right - r.left) +
              stave.rightOffset * std::max(0, r.left - stave.left)) /
             length;
    };
    auto mapped = [&](int e, const TBarlineRecord& r) {
      if (mode == kMergeByDrift) return r.left + RoundedDiv(r.top - y0, table.records[e].drift);
      return r.left - shiftAt(e, r);
    };
    int cursor[kMaxStaves] = {};
    for (int e = first + 1; e < end; ++e) cursor[e] = 1;
    // The merge reads only the rows after first, so writing into this row cannot overwrite a piece
    // still waiting.
    TBarlineRow& merged = m_spaceBarlines->rows[first];
    int count = 0;
    bool haveLast = false;
    int lastX = 0;
    for (;;) {
      bool left = false;
      int bestStave = -1, bestX = 0, lastMapped = -1;
      for (int e = first + 1; e < end; ++e) {
        const TBarlineRow& row = m_spaceBarlines->rows[e];
        const TStaveRecord& stave = table.records[e];
        while (cursor[e] < row.Count() && TBarlineRow::Fits(cursor[e])) {
          const TBarlineRecord& r = row[cursor[e]];
          if (r.right <= stave.left || r.flags == 0) {
            ++cursor[e];
            continue;
          }
          const int x = mapped(e, r);
          lastMapped = e;
          // A piece within tx of the last one taken, or of this round's best, is the same barline
          // seen in another gap and is used up here. Otherwise the cursor stays on it for a later
          // round.
          if ((haveLast && std::abs(x - lastX) <= tx) ||
              (bestStave >= 0 && std::abs(x - bestX) <= tx)) {
            ++cursor[e];
            continue;
          }
          if (bestStave < 0 || x < bestX) {
            bestStave = e;
            bestX = x;
          }
          break;
        }
        left |= cursor[e] < row.Count() && TBarlineRow::Fits(cursor[e]);
      }
      if (bestStave < 0) {
        if (!left) break;
        continue;
      }
      const TBarlineRecord piece = m_spaceBarlines->rows[bestStave][cursor[bestStave]++];
      lastX = bestX;
      haveLast = true;
      if (!TBarlineRow::Fits(count + 1)) continue;
      TBarlineRecord record = piece;
      const int shift =
          mode == kMergeByDrift ? shiftAt(lastMapped, piece) : shiftAt(bestStave, piece);
      // The height is kept by moving bottom as far as top moves, so this must come before top is
      // overwritten.
      record.bottom = static_cast<int16_t>(record.bottom - (record.top - y0));
      record.left = static_cast<int16_t>(record.left - std::abs(shift));
      record.right = static_cast<int16_t>(record.right + std::abs(shift));
      record.top = static_cast<int16_t>(y0);
      record.flags = kBarlineThick;
      // Pieces closer than 8 units are pushed one unit apart: a negative shift moves the earlier
      // one left, a positive shift the new one right.
      if (count > 0 && record.left - merged[count].left < 8 * unit) {
        TBarlineRecord& moved = shift < 0 ? merged[count] : record;
        const int by = shift < 0 ? -unit : shift > 0 ? unit : 0;
        moved.left = static_cast<int16_t>(moved.left + by);
        moved.right = static_cast<int16_t>(moved.right + by);
      }
      merged[++count] = record;
    }
    if (count > 0) merged.SetCount(count + 1);
  }
}
