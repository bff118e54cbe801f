// Long horizontal runs: candidate staff lines collected from rows whose
// middle is mostly black, their ends followed outward, short and doubled
// entries dropped, and the line gap estimated.
#include "recognition/control/long_runs.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "recognition/control/recog_engine.h"

using namespace nv::recognition;

namespace {

// A cluster of distances: its value and how many joined it.
struct TCluster {
  // EstimateLineDistance halves this with each newcomer, so recent distances weigh more, while
  // EstimateLineGap keeps a true mean weighted by count.
  int value = 0;
  int count = 0;
};

}  // namespace

// Tests consecutive rows from start against a middle window of width 2c at b and a flank of width
// c on either side. All accepted rows share one new entry, whose ends are then traced outward.
// Returns the number of rows taken, 0 when the first row already fails, or kLongRunListFull with
// the count cleared. The caller uses the result to step past the group.
int CRecogEngine::CollectLongRunGroup(int start, TRunLine row, TLongRunList& list, int c, int b) {
  const int q = m_sixth;
  const int height = Height();
  int index = 0;  // the entry the group opened
  bool halfSeen = false;
  int rows = 0;
  // The row limit keeps a thick black area from being taken as one endless group: with q = 50 a
  // group has at most 6 rows.
  for (int l = start; l < height && l < start + q / 8 && row;
       ++l, row = l < height ? row.Next() : TRunLine()) {
    const int core = CountBlackInRun(b, b + 2 * c, row);
    const int total =
        core + CountBlackInRun(b + 2 * c, b + 3 * c, row) + CountBlackInRun(b - c, b, row);
    // The flag stays set for the rest of the group. With c = 100, a row with core 80 and total 170
    // sets it (160 < 170) and passes on its total; a later row with core 95 and total 110 then
    // passes too, though its core is below c.
    if (2 * core < total) halfSeen = true;
    if (!(core > c || (total > c && halfSeen))) break;
    const int u = core > c ? core : total / 2;
    // The estimate is centred in the window. With b = 300, c = 100 and u = 150 it spans 325 to
    // 475.
    const int coreLeft = b + (2 * c - u) / 2;
    const int coreRight = b + 2 * c - (2 * c - u) / 2;
    if (index == 0) {
      // The count is one more than the number of entries, so it is also the next free index. An
      // empty list with count 0 starts at 1, since there is no entry 0.
      index = list.header.count == 0 ? 1 : list.header.count;
      if (index > kMaxLongRuns) {
        list.header.count = 0;
        return kLongRunListFull;
      }
      list.header.count = static_cast<int16_t>(index + 1);
      TLongRunEntry& e = list.Entry(index);
      e = TLongRunEntry{};
      e.left = e.coreLeft = static_cast<int16_t>(coreLeft);
      e.right = e.coreRight = static_cast<int16_t>(coreRight);
      e.leftRow = e.rightRow = e.bestRow = e.firstRow = static_cast<int16_t>(l);
    } else {
      TLongRunEntry& e = list.Entry(index);
      // A wider row replaces the estimate and its rows, but firstRow keeps the top of the group,
      // where the outward search starts.
      if (u > e.coreRight - e.coreLeft) {
        e.left = e.coreLeft = static_cast<int16_t>(coreLeft);
        e.right = e.coreRight = static_cast<int16_t>(coreRight);
        e.leftRow = e.rightRow = e.bestRow = static_cast<int16_t>(l);
      }
    }
    ++rows;
  }
  if (index == 0) return rows;

  // The ends of the new entry follow the bridged runs of its rows outward.
  TLongRunEntry& e = list.Entry(index);
  // The search goes up to one unit below the best row, so a slightly sloping line can still be
  // picked up where its ends lie lower than its middle.
  const int lastRow = std::min(e.bestRow + static_cast<int>(m_unit), height - 1);
  // Where the runs that moved each end reach into the middle window, and
  // whether a run beyond the window confirmed each end.
  int leftRunEnd = 0, rightRunStart = 0;
  // These flags tell an end backed by a real run from one that is still the centred guess; the
  // correction after the loop depends on that difference.
  bool leftFollowed = false, rightFollowed = false;
  TRunLine line = m_runImage.GetRowRecord(e.firstRow);
  for (int y = e.firstRow; y <= lastRow && line;
       ++y, line = y < height ? line.Next() : TRunLine()) {
    auto longest = [&](std::initializer_list<int> probes) {
      int bestLength = 0, bestEnd = 0;
      bool first = true;
      for (int x : probes) {
        int end = 0;
        int length = BridgedRunLength(line, x, &end);
        // A run broken by a step of a row looks short on a single row, so the neighbouring rows
        // are consulted before the probe is given up.
        if (length <= c) {
          int joggedEnd = 0;
          const int jogged = JoggedRunLength(line, y, x, &joggedEnd);
          if (jogged > length) {
            length = jogged;
            end = joggedEnd;
          }
        }
        if (length > bestLength) {
          bestLength = length;
          bestEnd = end;
        }
        // The further probes only when the first run is not long already.
        if (first && length > c) break;
        first = false;
      }
      return std::pair{bestLength, bestEnd};
    };
    // The returned end is exclusive, so end minus length is the start of the run. Just runs longer
    // than c that reach further left than before move the end, which makes e.left the outermost
    // start over all rows searched.
    const auto [leftLength, leftEnd] = longest({b - m_unit, b - c / 4, b - c / 2});
    if (leftLength > c && leftEnd - leftLength < e.left) {
      e.left = static_cast<int16_t>(leftEnd - leftLength);
      e.leftRow = static_cast<int16_t>(y);
      leftRunEnd = leftEnd;
      leftFollowed = true;
    }
    const auto [rightLength, rightEnd] =
        longest({b + 2 * c + m_unit, b + 2 * c + c / 4, b + 2 * c + c / 2});
    if (rightLength > c && rightEnd > e.right) {
      e.right = static_cast<int16_t>(rightEnd);
      e.rightRow = static_cast<int16_t>(y);
      rightRunStart = rightEnd - rightLength;
      rightFollowed = true;
    }
  }
  // The core estimate is centred in the middle window, a guess at where the
  // black lies. A line that ends inside the window, its black lying to one
  // side, ends where the run followed into the window ends, not in the white
  // beyond it: else a short stave there grows by up to half the window.
  if (leftFollowed && !rightFollowed && leftRunEnd < e.right) {
    // For example, with an estimate of 325 to 475 and a followed run from 120 to 410, the right
    // end becomes 410 and the entry spans 120 to 410.
    e.right = static_cast<int16_t>(leftRunEnd);
    e.rightRow = e.leftRow;
    // The core must stay inside the entry and must not turn inside out, so its right edge is
    // limited first and its left edge then follows.
    e.coreRight = std::min(e.coreRight, e.right);
    e.coreLeft = std::min(e.coreLeft, e.coreRight);
  }
  if (rightFollowed && !leftFollowed && rightRunStart > e.left) {
    e.left = static_cast<int16_t>(rightRunStart);
    e.leftRow = e.rightRow;
    e.coreLeft = std::max(e.coreLeft, e.left);
    e.coreRight = std::max(e.coreRight, e.coreLeft);
  }
  // Neither end row lies above firstRow, so the product is positive only if the left end lies
  // below bestRow. With unit 4, best row 100, first row 99 and end rows 103 and 101 it is 3 * 2 =
  // 6, and both rows become the middle, 102.
  if ((e.leftRow - e.bestRow) * (e.rightRow - e.firstRow) >= m_unit) {
    e.bestRow = e.firstRow = static_cast<int16_t>((e.leftRow + e.rightRow) / 2);
  }
  return rows;
}

// Scans the page downward with a window centred on its middle and opens an entry for each group of
// rows found. Returns the list count, which is one more than the number of entries, 0 when nothing
// was found, or kLongRunListFull after emptying the list.
int CRecogEngine::CollectLongRuns(TLongRunList& list, int c) {
  const int q = m_sixth, unit = m_unit, width = Width(), height = Height();
  list.header = TLongRunHeader{};
  int y = 4 * unit;
  // A black border at the top of the scan is skipped, but never further
  // than a sixth of an inch and two units.
  while (y < q + 2 * unit && y < height && m_runImage.GetRowRecord(y).BlackCount() > 3 * width / 4)
    ++y;
  // Both calls share y, so the second band goes on where the first stopped. A missing row ends the
  // band without an error; only a full list makes it return false.
  auto band = [&](int end, bool skipBlackRows) {
    for (; y < end; ++y) {
      const TRunLine row = m_runImage.GetRowRecord(y);
      if (!row) return true;
      // A row with less than q black in total is passed over before the costlier window counts.
      // Mostly black rows are skipped only in the bottom band, where a scan border may lie.
      if (row.BlackCount() < q || (skipBlackRows && row.BlackCount() > 3 * width / 4)) continue;
      const int rows = CollectLongRunGroup(y, row, list, c, width / 2 - c);
      if (rows == kLongRunListFull) return false;
      // Moves past the group so that its rows don't open a second entry; the loop's own increment
      // then passes one row more.
      y += rows;
    }
    return true;
  };
  if (!band(std::max(0, height - 2 * unit - q), false) || !band(height - unit, true)) {
    list.header.count = 0;
    list.header.collected = 0;
    return kLongRunListFull;
  }
  if (list.header.count > 1 && list.Entry(1).right != 0) {
    list.header.collected = list.header.count;
  } else {
    list.header.count = 0;
  }
  return list.header.count;
}

// A last system of a bar or two ends short of the page's middle, where the
// first collection looks, and engravers leave it unjustified at the left.
// Below the lowest stave found, rows are looked at again through a window
// just inside the staves' left end.
bool CRecogEngine::CollectShortLastSystemRuns(TLongRunList& list, int c) {
  // Needs a filled stave table and a list whose count is at least 1. From count 0 the first new
  // entry would raise the count to 2, and the number of additions worked out from the old count
  // would be one too high.
  const TStaveTable& table = *m_staveTable;
  if (table.count <= 0 || list.header.count < 1) return false;
  int bottom = 0, left = Width(), gap = 0;
  for (int s = 0; s < table.count; ++s) {
    const TStaveRecord& stave = table.records[s];
    for (int j = 0; j < stave.sampleCount; ++j)
      bottom = std::max(bottom, stave.samples[j].y[kStaffLines - 1]);
    left = std::min(left, stave.left);
    gap = std::max(gap, stave.lineGap);
  }
  // The left flank of the window then starts exactly at the leftmost stave end, and the window
  // itself covers left + c to left + 3c.
  const int b = left + c;
  // A window reaching the middle one saw these rows already.
  if (b + 2 * c >= Width() / 2 - c) return false;
  const int q = m_sixth, height = Height();
  // New entries go in from this index on and leave the earlier ones alone, so putting the count
  // back is enough to undo the whole search.
  const int before = list.header.count;
  for (int y = bottom + 4 * gap; y < height - m_unit; ++y) {
    const TRunLine row = m_runImage.GetRowRecord(y);
    if (!row) break;
    if (row.BlackCount() < q) continue;
    const int rows = CollectLongRunGroup(y, row, list, c, b);
    if (rows == kLongRunListFull) {
      // The group collector has cleared the count by now; restoring it brings the first collection
      // back.
      list.header.count = static_cast<int16_t>(before);
      return false;
    }
    y += rows;
  }
  // Fewer new runs than a stave has lines can't form a system, so they are all discarded.
  if (list.header.count - before < kStaffLines) {
    list.header.count = static_cast<int16_t>(before);
    return false;
  }
  for (int i = before; i < list.header.count; ++i) {
    ExtendLongRunEnd(list.Entry(i), 2);
    ExtendLongRunEnd(list.Entry(i), 0);
  }
  return true;
}

// Returns the length of the black run that covers x, cut off at the page width, and sets end to
// its exclusive right edge. In white it returns 0 and leaves end untouched, so callers preset it.
// The search relies on runs ordered from left to right.
int CRecogEngine::RunLengthAt(TRunLine row, int x, int* end) const {
  if (!row || x >= Width() || row.PairCount() == 0 || x < row.Start(0)) return 0;
  for (int k = 0; k < row.PairCount(); ++k) {
    if (x < row.Start(k)) return 0;
    if (x < row.End(k)) {
      *end = std::min(row.End(k), Width());
      return *end - row.Start(k);
    }
  }
  return 0;
}

// Measures a line that steps by one row: starting from the run at x, it joins touching runs of the
// rows above and below. It returns 0 without setting end when x itself is white.
int CRecogEngine::JoggedRunLength(TRunLine row, int y, int x, int* end) const {
  const int width = Width();
  int stop = 0;
  const int length = RunLengthAt(row, x, &stop);
  if (length == 0) return 0;
  int start = stop - length;
  const TRunLine rows[3] = {y > 0 ? row.Previous() : TRunLine(), row,
                            y + 1 < Height() ? row.Next() : TRunLine()};
  // The runs of the three rows that touch the span, corners included, join
  // it, the rows taken in turn until none reaches beyond it. Each row's runs
  // are passed once on either side.
  int next[3] = {0, 0, 0};
  // A run starting exactly at stop counts as touching. From a run 100 to 160, a run 160 to 220 in
  // the next row moves stop to 220, and the other rows are then tried again against the new stop.
  for (bool grew = true; grew;) {
    grew = false;
    for (int i = 0; i < 3; ++i) {
      const TRunLine& r = rows[i];
      for (; r && next[i] < r.PairCount() && r.Start(next[i]) <= stop; ++next[i]) {
        const int runEnd = std::min(r.End(next[i]), width);
        grew |= runEnd > stop;
        stop = std::max(stop, runEnd);
      }
    }
  }
  int before[3];
  for (int i = 0; i < 3; ++i) before[i] = rows[i] ? rows[i].PairCount() - 1 : -1;
  // The same growth towards the left, walking each row's runs from the last one backward.
  for (bool grew = true; grew;) {
    grew = false;
    for (int i = 0; i < 3; ++i) {
      const TRunLine& r = rows[i];
      for (; before[i] >= 0 && r.End(before[i]) >= start; --before[i]) {
        grew |= r.Start(before[i]) < start;
        start = std::min(start, r.Start(before[i]));
      }
    }
  }
  *end = stop;
  return stop - start;
}

// Measures the run at x together with close neighbours across small white gaps, so that a line
// with specks missing still counts as one. The result includes the bridged white. It returns 0
// when x lies in a gap too wide to bridge.
int CRecogEngine::BridgedRunLength(TRunLine row, int x, int* end) const {
  const int width = Width();
  if (!row || x >= width || row.PairCount() == 0 || x < row.Start(0)) return 0;
  const int d8 = m_resolution / 8, d16 = m_resolution / 16, d32 = m_resolution / 32;
  const int pairs = row.PairCount();
  auto length = [&](int k) { return row.End(k) - row.Start(k); };
  auto plain = [&](int k) {
    *end = std::min(row.End(k), width);
    return *end - row.Start(k);
  };
  // Stops at the first run that ends beyond x: either it covers x, or x lies in the gap before it.
  // In the second case k is at least 1, because x left of run 0 was turned away above.
  int k = 0;
  while (k < pairs && row.End(k) <= x) ++k;
  if (k == pairs) return 0;
  if (x < row.Start(k)) {
    // A white gap between runs k - 1 and k.
    if (k == 1) return 0;
    const int gap = row.Start(k) - row.End(k - 1);
    const int span = row.End(k) - row.Start(k - 1);
    // At 300 dpi d32 is 9: runs 100 to 120 and 126 to 150 have a gap of 6 and lengths 20 and 24,
    // so a probe at 123 gives length 50 and end 150.
    if (gap < d32 && length(k - 1) >= 2 * gap && length(k) >= 2 * gap && span >= 4 * gap) {
      *end = std::min(row.End(k), width);
      return *end - row.Start(k - 1);
    }
    return 0;
  }
  // The bridging below reads two runs on either side, so a run nearer to the row's ends is
  // returned as it is.
  if (k < 2 || k >= pairs - 2) return plain(k);
  const int len = length(k);
  // A run this long stands on its own; bridging is meant for fragments.
  if (len > d8) return plain(k);
  int first = k, last = k;
  const int gapBefore = row.Start(k) - row.End(k - 1);
  // At 300 dpi d16 is 18. Runs 40 to 70, 80 to 100 and 110 to 130 with x in the last have gaps of
  // 10, so both earlier runs join and the span starts at 40.
  if (gapBefore < d16 && gapBefore < 2 * len && gapBefore < 2 * length(k - 1)) {
    first = k - 1;
    const int gapBeyond = row.Start(k - 1) - row.End(k - 2);
    if (length(k - 1) >= d16 && gapBeyond < d16 && gapBeyond < 2 * length(k - 1)) first = k - 2;
  }
  // The limits to the right differ from those to the left: the first gap must be under d32 instead
  // of d16, and the second step checks the length of the far run rather than the near one.
  const int gapAfter = row.Start(k + 1) - row.End(k);
  if (gapAfter < d32 && gapAfter < 2 * len && gapAfter < 2 * length(k + 1)) {
    last = k + 1;
    const int gapBeyond = row.Start(k + 2) - row.End(k + 1);
    if (length(k + 2) >= d16 && gapBeyond < 2 * length(k + 1) && gapBeyond < d16 &&
        gapBeyond < 2 * length(k + 2))
      last = k + 2;
  }
  int black = 0, gaps = 0;
  for (int j = first; j <= last; ++j) {
    black += length(j);
    if (j > first) gaps += row.Start(j) - row.End(j - 1);
  }
  // The joined stretch must hold more black than white, otherwise a row of dots would pass for a
  // line.
  if (gaps >= black) return plain(k);
  *end = std::min(row.End(last), width);
  return *end - row.Start(first);
}

// Follows one end of an entry outward, the right one for a nonzero side and the left one for 0.
// One copy of the end climbs and the other descends from the end's row, up to m_unit rows each.
// Returns false and leaves the entry unchanged if neither gets further.
bool CRecogEngine::ExtendLongRunEnd(TLongRunEntry& entry, int side) {
  const bool right = side != 0;
  const int q = m_sixth;
  const int startRow = right ? entry.rightRow : entry.leftRow;
  const int startX = right ? entry.right : entry.left;
  // Whether x lies further out than the current end.
  auto beyond = [right](int x, int end) { return right ? x > end : x < end; };
  struct TEnd {
    int x;
    int row;
  };
  TEnd ends[2];
  for (int copy = 0; copy < 2; ++copy) {
    const int direction = copy == 0 ? -1 : 1;
    TEnd& end = ends[copy];
    end = {startX, startRow};
    TRunLine line = m_runImage.GetRowRecord(startRow);
    for (int i = 0, y = startRow; i < m_unit && line; ++i) {
      bool moved = true;
      // Repeats on the same row as long as the end moves. Each move must go strictly outward,
      // which is what ends the loop.
      while (moved) {
        moved = false;
        const int outward = right ? 1 : -1;
        // Each probe is a position and the length its run must exceed; the farthest asks for more.
        // With q = 50 and a right end at 400, a run 410 to 470 is missed at 400 but hit at 425,
        // and its length 60 exceeds 25, so the end jumps the gap to 470.
        const int probes[3][2] = {
            {end.x, q / 2}, {end.x + outward * q / 2, q / 2}, {end.x + outward * q, q}};
        for (const auto& probe : probes) {
          int runEnd = 0;
          const int length = RunLengthAt(line, probe[0], &runEnd);
          if (length <= probe[1]) continue;
          const int far = right ? runEnd : runEnd - length;
          if (!beyond(far, end.x)) continue;
          end = {far, y};
          moved = true;
          break;
        }
      }
      y += direction;
      if (y < 0 || y >= Height()) break;
      line = direction < 0 ? line.Previous() : line.Next();
    }
  }
  // The copy reaching further wins, the downward one on a tie.
  const TEnd& best = beyond(ends[0].x, ends[1].x) ? ends[0] : ends[1];
  if (best.x == startX) return false;
  if (right) {
    entry.right = static_cast<int16_t>(best.x);
    entry.rightRow = static_cast<int16_t>(best.row);
  } else {
    entry.left = static_cast<int16_t>(best.x);
    entry.leftRow = static_cast<int16_t>(best.row);
  }
  return true;
}

// Bit 1 of which extends the right ends and bit 2 the left ends. Returns whether any end moved;
// the mean length is refreshed only then.
bool CRecogEngine::ExtendLongRuns(TLongRunList& list, int which) {
  bool any = false;
  for (int i = 1; i < list.header.count; ++i) {
    // The |= still makes the call when any is already true; a short-circuiting || would leave the
    // remaining ends unextended.
    if (which & 1) any |= ExtendLongRunEnd(list.Entry(i), 2);
    if (which & 2) any |= ExtendLongRunEnd(list.Entry(i), 0);
  }
  if (any) {
    long sum = 0;
    for (int i = 1; i < list.header.count; ++i) sum += list.Entry(i).Length();
    list.header.meanLength = static_cast<int16_t>(sum / list.header.count);
  }
  return any;
}

// Keeps entries strictly longer than threshold, moving them down in place and in order. With none
// left the count becomes 1, not 0, so an empty list has to be recognised by a count below 2.
void CRecogEngine::DropShortLongRuns(TLongRunList& list, int threshold) {
  int kept = 0;
  for (int i = 1; i < list.header.count; ++i)
    if (list.Entry(i).Length() > threshold) list.Entry(++kept) = list.Entry(i);
  list.header.count = static_cast<int16_t>(kept + 1);
}

// Returns about three quarters of the most common distance between successive long entries, as a
// lower bound for the spacing of lines, or 0 when no pair qualifies.
int CRecogEngine::EstimateLineDistance(const TLongRunList& list) const {
  const int unit = m_unit, width = Width();
  std::vector<TCluster> clusters;
  for (int k = 1; k + 1 < list.header.count && clusters.size() < 20; ++k) {
    const TLongRunEntry& a = list.Entry(k);
    const TLongRunEntry& b = list.Entry(k + 1);
    if (a.Length() <= width / 4 || b.Length() <= width / 4) continue;
    // The mean of the distances at both ends, which evens out a slight tilt: 19 at the left and 22
    // at the right give 41 / 2 = 20.
    const int e = ((b.leftRow + b.rightRow) - (a.leftRow + a.rightRow)) / 2;
    if (e <= unit || e >= m_resolution / 8) continue;
    auto it = std::find_if(clusters.begin(), clusters.end(), [&](const TCluster& c) {
      return std::abs(c.value - e) <= (unit + 1) / 2;
    });
    if (it != clusters.end()) {
      it->value = (it->value + e + 1) / 2;
      ++it->count;
    } else {
      clusters.push_back({e, 1});
    }
  }
  // Sorting by value lets the strict count comparison below settle ties in favour of the smallest
  // distance.
  std::stable_sort(clusters.begin(), clusters.end(),
                   [](const TCluster& a, const TCluster& b) { return a.value < b.value; });
  const TCluster* best = nullptr;
  for (const TCluster& c : clusters)
    if (c.value + (c.value + 1) / 2 > unit && (!best || c.count > best->count)) best = &c;
  // A distance of 20 gives 20 - 22 / 4 = 15.
  return best ? best->value - (best->value + 2) / 4 : 0;
}

// Joins successive entries that are too close to be separate staff lines. The limit comes from the
// measured distance, or from the resolution when none was found. Returns the new count, which is 1
// for an empty list.
int CRecogEngine::MergeCloseLongRuns(TLongRunList& list) {
  const int dpi = m_resolution, unit = m_unit;
  int b;
  const int a = EstimateLineDistance(list);
  if (a > 0) {
    list.header.minDistance = static_cast<int16_t>(a);
    b = a - unit;
  } else {
    int k = 0;
    if (dpi > 512)
      k = (dpi / 64) & ~7;
    else if (dpi >= 306)
      k = (dpi / 64) & ~3;
    else if (dpi < 206)
      k = -2;
    // This gives 9 at 200 dpi, 2 + 9 = 11 at 300, 3 + 12 - 4 = 11 at 400 and 4 + 18 - 8 = 14 at
    // 600.
    b = dpi / 128 + dpi / 32 - k;
    list.header.minDistance = static_cast<int16_t>(b);
  }
  const int m = std::max(b - b / 4, 5);
  // Each of the three row distances earns 0 to 2 points, and 5 are needed to stay separate. With b
  // = 11, m is 9: distances 12, 12 and 9 score 5 and stay apart, while 12, 12 and 8 score 4 and
  // merge.
  auto score = [&](int d) { return d < m ? 0 : d < b ? 1 : 2; };
  int kept = list.header.count > 1 ? 1 : 0;
  for (int i = 2; i < list.header.count; ++i) {
    TLongRunEntry& p = list.Entry(kept);
    const TLongRunEntry& q = list.Entry(i);
    const int total = score(q.leftRow - p.leftRow) + score(q.rightRow - p.rightRow) +
                      score(q.bestRow - p.bestRow);
    if (total < 5) {
      if (q.Length() > p.Length()) p = q;  // one thick line: the longer entry stays
    } else {
      list.Entry(++kept) = q;
    }
  }
  list.header.count = static_cast<int16_t>(kept + 1);
  return list.header.count;
}

// Groups the row distances of successive entries, takes the most frequent as the gap, then removes
// isolated entries. It stores gap and secondGap in the header, 0 where none qualifies, and returns
// the new count.
int CRecogEngine::EstimateLineGap(TLongRunList& list) {
  const int unit = m_unit, q = m_sixth, dpi = m_resolution;
  const int t = unit > 2 ? unit : 3;
  std::vector<TCluster> clusters;
  for (int k = 1; k + 1 < list.header.count; ++k) {
    const TLongRunEntry& a = list.Entry(k);
    const TLongRunEntry& b = list.Entry(k + 1);
    const int diffs[3] = {b.bestRow - a.bestRow, b.rightRow - a.rightRow, b.leftRow - a.leftRow};
    const int d = (diffs[0] + diffs[1] + diffs[2] + 1) / 3;
    // All three distances must fit the cluster, not just their mean, so a pair of lines that
    // converge strongly doesn't support a gap.
    auto it = std::find_if(clusters.begin(), clusters.end(), [&](const TCluster& c) {
      return std::all_of(std::begin(diffs), std::end(diffs),
                         [&](int v) { return std::abs(v - c.value) <= t; });
    });
    if (it != clusters.end()) {
      it->value = (d + it->value * it->count) / (it->count + 1);
      ++it->count;
      continue;
    }
    if (clusters.size() == 10) {
      // The least frequent cluster (the first of equal ones) makes room.
      auto smallest =
          std::min_element(clusters.begin(), clusters.end(),
                           [](const TCluster& x, const TCluster& y) { return x.count < y.count; });
      clusters.erase(smallest);
    }
    clusters.push_back({d, 1});
  }
  // The most frequent cluster, the later one on ties.
  auto mostFrequent = [&](const TCluster* skip) {
    const TCluster* best = nullptr;
    for (const TCluster& c : clusters)
      if (&c != skip && (!best || c.count >= best->count)) best = &c;
    return best;
  };
  auto qualifies = [&](const TCluster* c) {
    // At least five distances have to agree, more than the four that a single five-line stave
    // yields.
    return c && c->count > 4 && c->value > unit && c->value < q;
  };
  const TCluster* first = mostFrequent(nullptr);
  int gap = 0;
  list.header.secondGap = 0;
  if (qualifies(first)) {
    gap = first->value;
    // The first cluster is skipped by address, which works because the vector no longer changes
    // from here on.
    const TCluster* second = mostFrequent(first);
    if (qualifies(second))
      list.header.secondGap = static_cast<int16_t>(std::min(gap, second->value));
  }
  list.header.gap = static_cast<int16_t>(gap);

  // Entries far from both neighbours are not staff lines.
  const int v = std::max(gap, dpi / 8) + dpi / 16;
  const int count = list.header.count;
  // Leading entries with no close successor are passed over, so the first one kept has a near
  // neighbour or is the last of the list.
  int i = 1;
  while (i + 1 < count && list.Entry(i + 1).bestRow - list.Entry(i).bestRow > v) ++i;
  int kept = 0;
  if (i < count) list.Entry(++kept) = list.Entry(i);
  for (int j = i + 1; j < count; ++j) {
    // Measured from the last entry kept, not from the one just before j, which may have been
    // dropped.
    const int fromKept = list.Entry(j).bestRow - list.Entry(kept).bestRow;
    const bool last = j + 1 == count;
    if (last) {
      if (fromKept <= v) list.Entry(++kept) = list.Entry(j);
    } else if (fromKept <= v || list.Entry(j + 1).bestRow - list.Entry(j).bestRow <= v) {
      list.Entry(++kept) = list.Entry(j);
    }
  }
  // A single entry has no neighbour to support it, so fewer than two leave the list empty with
  // count 0.
  list.header.count = static_cast<int16_t>(kept >= 2 ? kept + 1 : 0);
  return list.header.count;
}
