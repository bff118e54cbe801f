// Stave ends: while a stave is traced, its left or right end moves to where
// the staff lines really end (row and column profiles of a window around the
// end); once all staves are stored, the end check re-measures the lines at
// every sample and corrects both ends.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "recognition/control/recog_engine.h"
#include "recognition/control/stave_trace.h"

using namespace nv::recognition;

namespace {

TShortRect RectOf(int left, int top, int right, int bottom) {
  TShortRect r;
  r.Set(left, top, right, bottom);
  return r;
}

}  // namespace

// On entry row is the top of a span one line gap high; on success it is the row where the band was
// met, peak its highest count, and the result its thickness in rows. A result of 0 also clears
// both, so callers must test it before using row.
int CRecogEngine::FindLineBand(int* row, int* peak, int gap, int profileMax, int threshold,
                               const int16_t* profile, int rows, int unit) {
  const int pos = std::max(0, *row);
  const int last = std::min(pos + gap, rows - 1);
  // The search starts just under the profile's maximum and comes down by half a line gap: with
  // maximum 160, unit 3 and gap 20 it tries 154, 144, 134. Strong lines are therefore met before
  // weaker ink nearer the centre.
  int level = profileMax - (unit > 1 ? 2 * unit : 4);
  while (level <= 8 * gap && level > threshold + gap / 2) {
    const int centre = pos + (gap + 1) / 2;
    for (int down = centre, up = centre; down <= last || up >= pos; ++down, --up) {
      // The downward cursor is tested first; a band runs on in the
      // direction of the cursor that met it.
      for (int direction : {1, -1}) {
        const int start = direction > 0 ? down : up;
        if (start < pos || start > last || profile[start] <= level) continue;
        int best = profile[start];
        int r = start;
        // Only rows beyond the meeting point are counted, because the rows nearer the centre were
        // tried before it at this level.
        while (r + direction >= pos && r + direction <= last && profile[r + direction] > level) {
          r += direction;
          best = std::max(best, static_cast<int>(profile[r]));
        }
        *row = start;
        *peak = best;
        return std::abs(r - start) + 1;
      }
    }
    if (gap / 2 >= level) break;
    level -= gap / 2;
    // A gap below 2 makes the step 0, and the level would never fall.
    if (gap / 2 == 0) break;
  }
  *row = 0;
  *peak = 0;
  return 0;
}

// Walks outward from position, left for side 0 and right otherwise, to the first nearly white
// column, and counts how many follow it without a break. On -1 the position is unchanged and the
// count is 0. The window must not be empty, or the clamp has no valid range.
int CRecogEngine::FindEmptyColumns(int* position, int* count, int side, const TShortRect& window,
                                   const int16_t* profile) const {
  // At least 2, so a column with a single black pixel still counts as empty.
  const int threshold = std::max(static_cast<int>(m_unit), 2);
  const int step = side == 0 ? -1 : 1;
  int x = std::clamp(*position, static_cast<int>(window.left), window.right - 1);
  while (x >= window.left && x < window.right && profile[x - window.left] >= threshold) x += step;
  *count = 0;
  if (x < window.left || x >= window.right) return -1;
  *position = x;
  for (int y = x; y >= window.left && y < window.right && profile[y - window.left] < threshold;
       y += step)
    ++*count;
  return x;
}

int CRecogEngine::ImproveEnds(TStaveTrace& trace, int* endX, TShortRect* window, int side) {
  const bool right = side != 0;
  TTraceHeader& h = trace.header;
  const int gap = h.gap, unit = m_unit, width = Width(), height = Height();
  TTraceCluster& main = right ? h.rightMain : h.leftMain;
  TTraceCluster& second = right ? h.rightSecond : h.leftSecond;
  const int lineSlot = main.line;
  const int yL = right ? trace.Line(lineSlot).LastPoint().y : trace.Line(lineSlot).FirstPoint().y;
  // The column profile is taken over the staff lines with a quarter gap to spare: for the third of
  // five lines at row 500 and gap 20, rows 455 to 545. The window is widened for the caller only
  // afterwards.
  window->top = static_cast<int16_t>(std::max(0, yL - (lineSlot - h.first) * gap - gap / 4));
  window->bottom =
      static_cast<int16_t>(std::min(height, yL + (h.end - lineSlot - 1) * gap + gap / 4));
  const TRunProfile profile = ColumnProfileOf(m_runImage, *window);
  window->top = static_cast<int16_t>(std::max(0, window->top - gap / 2));
  window->bottom = static_cast<int16_t>(std::min(height, window->bottom + gap / 2));
  if (profile.Size() > 0 && profile.min < unit) {
    // The walk starts about one line gap inside the stave, so an end traced slightly too far out
    // is found from within.
    int position = right ? main.x - gap : main.x + gap - 1;
    int count = 0;
    const int x = FindEmptyColumns(&position, &count, side, profile.rect, profile.values.data());
    if (x >= 0) {
      // When the white column lies inside the main end, the second cluster takes over as main. The
      // swap must come first, because the line corrected next is looked up through main.line.
      if (second.count > 0 && (right ? main.x > x : main.x < x)) std::swap(main, second);
      main.x = static_cast<int16_t>(x);
      TTraceLine& line = trace.Line(main.line);
      (right ? line.LastPoint() : line.FirstPoint()).x = static_cast<int16_t>(x);
      if (!right) {
        // The window is laid anew from two gaps outside the found end, and is kept at least 8 gaps
        // wide unless the page edge cuts it.
        window->left = static_cast<int16_t>(std::max(0, x - 2 * gap));
        window->right = static_cast<int16_t>(
            std::min(width, std::max(window->right - 2 * gap, window->left + 8 * gap)));
      } else {
        window->left = static_cast<int16_t>(window->left + 2 * gap);
        window->right = static_cast<int16_t>(std::min(width, x + 2 * gap));
        window->left =
            static_cast<int16_t>(std::max(0, std::min<int>(window->left, window->right - 8 * gap)));
      }
      *endX = x;
      return 1;
    }
  }
  *endX = window->right;
  return 0;
}

// Measures the staff lines near one end and moves their end points. The result is -1 when the
// measured end differs by more than a unit, plus 1 when the lines are too weak or too few; in mode
// 1 a white column found by ImproveEnds counts as 1 unless the difference replaces it.
int CRecogEngine::ReachStaveEnds(TStaveTrace& trace, int mode, int side) {
  const bool right = side != 0;
  TTraceHeader& h = trace.header;
  const int gap = h.gap, unit = m_unit, width = Width(), height = Height();
  const TTraceCluster& main = right ? h.rightMain : h.leftMain;
  if (gap <= 0 || main.count == 0 || main.line < h.first || main.line >= h.end) return 1;
  const int lineSlot = main.line;
  const TTracePoint endPoint =
      right ? trace.Line(lineSlot).LastPoint() : trace.Line(lineSlot).FirstPoint();
  // Four gaps to each side of the end point, and two gaps above the first line and below the last.
  TShortRect window = RectOf(std::max(0, endPoint.x - 4 * gap),
                             std::max(0, endPoint.y - (lineSlot - h.first + 2) * gap),
                             std::min(width, endPoint.x + 4 * gap),
                             std::min(height, endPoint.y + (h.end - lineSlot + 1) * gap));
  int result = 0;
  int oldX = endPoint.x;
  if (mode == 0) {
    // The window moves two gaps towards the stave.
    if (!right) {
      // With the end at 300 and gap 20 the window becomes 260 to 420: two gaps outside the stave
      // and six inside.
      window.left = static_cast<int16_t>(std::min(width, window.left + 2 * gap));
      window.right = static_cast<int16_t>(std::min(width, window.right + 2 * gap));
    } else {
      window.left = static_cast<int16_t>(std::max(0, window.left - 2 * gap));
      window.right = static_cast<int16_t>(std::max(0, window.right - 2 * gap));
    }
  } else {
    result = ImproveEnds(trace, &oldX, &window, side);
    window.top = static_cast<int16_t>(std::max(0, window.top - gap / 2));
    window.bottom = static_cast<int16_t>(std::min(height, window.bottom + gap / 2));
  }
  const TRunProfile rows = RowProfileOf(m_runImage, window);
  if (rows.Size() == 0) return result + 1;
  const int threshold = rows.mean - rows.min / 4;

  // The staff lines in the window, from the cluster's line outward.
  std::vector<int> bandRow(static_cast<size_t>(h.end), -1), bandPeak(static_cast<size_t>(h.end), 0);
  int found = 0, smallestPeak = 0, peakSum = 0;
  auto search = [&](int slot, int centre) {
    // The span for FindLineBand is one gap high and centred on the expected row, hence the half
    // gap taken off.
    int row = centre - window.top - gap / 2, peak = 0;
    if (FindLineBand(&row, &peak, gap, rows.max, threshold, rows.values.data(), rows.Size(),
                     unit) == 0)
      return -1;
    bandRow[static_cast<size_t>(slot)] = window.top + row;
    bandPeak[static_cast<size_t>(slot)] = peak;
    // The shortest band decides the common end below, so that no line is carried past its own ink.
    smallestPeak = found == 0 ? peak : std::min(smallestPeak, peak);
    ++found;
    peakSum += peak;
    return window.top + row;
  };
  std::vector<bool> searched(static_cast<size_t>(h.end), false);
  int centre = endPoint.y;
  searched[static_cast<size_t>(lineSlot)] = true;
  const int atLine = search(lineSlot, centre);
  // A line that is not found leaves its expected row as the base for the next, so one gap in the
  // print does not stop the walk. Found lines correct the base, which follows uneven spacing.
  int from = atLine >= 0 ? atLine : centre;
  for (int slot = lineSlot - 1; slot >= h.first; --slot) {
    const int c = from - gap;
    if (c < window.top) break;
    searched[static_cast<size_t>(slot)] = true;
    const int band = search(slot, c);
    from = band >= 0 ? band : c;
  }
  from = atLine >= 0 ? atLine : centre;
  for (int slot = lineSlot + 1; slot < h.end; ++slot) {
    const int c = from + gap;
    if (c - gap / 2 + gap > window.bottom) break;
    searched[static_cast<size_t>(slot)] = true;
    const int band = search(slot, c);
    from = band >= 0 ? band : c;
  }

  int peak = smallestPeak;
  // When even the emptiest column holds more than one and a half units of ink, the lines are taken
  // to cross the whole window.
  if (mode == 1) {
    const TRunProfile columns = ColumnProfileOf(m_runImage, window);
    if (columns.Size() > 0 && columns.min > unit + unit / 2) peak = window.Width();
  }
  int endX = oldX;
  if (found > 0) {
    // The peak is laid off from the window's inner edge: a left window 260 to 420 with a peak of
    // 130 puts the end at 290. An end at 300 moves out to it; a measured end further inside gives
    // -1 but does not pull the end in.
    const int newX = right ? window.left + peak : window.right - peak;
    if (std::abs(newX - oldX) > unit) {
      result = -1;
      if (right ? newX > oldX : newX < oldX) endX = newX;
    }
  }

  const int lines = h.end - h.first;
  if (!right && mode == 1 && found < 5) {
    // Too few lines near the end: when the line's first segment is long, the
    // lines give up their doubtful first stretch. Only the lines that end
    // with the main cluster are in doubt: a line followed alone into a word
    // left of the stave must not drag the others' good ends 16 gaps in.
    const TTraceLine& mainLine = trace.Line(lineSlot);
    const int tolerance = (unit + 1) / 2 + 1;
    if (mainLine.PointCount() >= 2 &&
        mainLine.points[mainLine.first + 1].x - mainLine.FirstPoint().x > 16 * gap) {
      for (int slot = h.first; slot < h.end; ++slot) {
        if (!searched[static_cast<size_t>(slot)]) continue;
        TTraceLine& line = trace.Line(slot);
        if (std::abs(line.FirstPoint().x - main.x) > tolerance) continue;
        if (line.PointCount() < 2) continue;
        TTracePoint& p1 = line.FirstPoint();
        const TTracePoint& p2 = line.points[line.first + 1];
        if (p2.x - p1.x > 17 * gap) {
          // The row follows the segment's slope, and must be worked out before x changes: from
          // (100, 200) towards (900, 208) with gap 20 the point moves to (420, 203). The limit of
          // 17 gaps leaves it short of the second point.
          p1.y = static_cast<int16_t>(p1.y + 16 * gap * (p1.y - p2.y) / (p1.x - p2.x));
          p1.x = static_cast<int16_t>(p1.x + 16 * gap);
        } else if (line.PointCount() > 2) {
          ++line.first;
        }
      }
      // 0 lets the caller's loop search again from the shortened lines.
      return 0;
    }
  }

  // Lines not found count as zero: four peaks of 100 among five lines average 80, which just
  // reaches the half of a window 160 wide.
  const int average = lines > 0 ? peakSum / lines : 0;
  const int half = (std::min(static_cast<int>(window.Width()), 8 * gap) + 1) / 2;
  bool failed;
  // The left end may lack two lines; the right end needs all of them.
  if (!right)
    failed = average < half || (mode == 0 && window.left <= unit) || found < lines - 2;
  else
    failed = average < half || (mode == 0 && window.right + unit <= width) || found < lines;
  if (!failed) {
    for (int slot = h.first; slot < h.end; ++slot) {
      const int band = bandRow[static_cast<size_t>(slot)];
      if (band < 0) continue;
      TTraceLine& line = trace.Line(slot);
      if (!right) {
        // A band more than about half a gap off means the traced end left its line, so the points
        // restart at kMadeLineFirstPoint before the end point is written. The guard keeps the
        // range from becoming empty.
        if (std::abs(line.FirstPoint().y - band) > (gap - 1) / 2 &&
            line.end > kMadeLineFirstPoint + 1)
          line.first = kMadeLineFirstPoint;
        line.FirstPoint() = {static_cast<int16_t>(endX), static_cast<int16_t>(band)};
      } else {
        if (std::abs(line.LastPoint().y - band) > (gap - 1) / 2 &&
            line.first < kMadeLineFirstPoint + 3)
          line.end = kMadeLineFirstPoint + 4;
        line.LastPoint() = {static_cast<int16_t>(endX), static_cast<int16_t>(band)};
      }
    }
  }
  return result + (failed ? 1 : 0);
}

void CRecogEngine::RelocateStaffLines(const TShortRect& rect, int profileMax, int gap,
                                      TStaveSample& sample, const int16_t* profile) const {
  const int unit = m_unit;
  const int level = profileMax - 4 * unit;
  const int rows = rect.Height();
  auto above = [&](int r) { return r >= 0 && r < rows && profile[r] > level; };
  auto atLeast = [&](int r) { return r >= 0 && r < rows && profile[r] >= level; };
  for (int line = 0; line < kStaffLines; ++line) {
    // The first line is sought at its stored row, each later one a gap below the line before it,
    // so a correction at the top carries down. A line not met keeps its old row.
    const int expected = (line == 0 ? sample.y[0] : sample.y[line - 1] + gap) - rect.top;
    // With gap 20 the search widens to 9 rows on either side, upward first; below a gap of 4 only
    // the expected row is tried.
    const int widenings = gap / 2 < 2 ? 0 : gap / 2 - 1;
    int met = -1;
    for (int w = 0; w <= widenings && met < 0; ++w) {
      if (above(expected - w))
        met = expected - w;
      else if (above(expected + w))
        met = expected + w;
    }
    if (met < 0) continue;
    int top = met, bottom = met;
    while (atLeast(top - 1)) --top;
    while (atLeast(bottom + 1)) ++bottom;
    // Only a thin band is accepted as a line: at unit 3, rows 40 to 44 give 42, while a band of 6
    // rows or more is left alone.
    if (bottom - top + 1 < 2 * unit) sample.y[line] = rect.top + (top + bottom) / 2;
  }
}

void CRecogEngine::FindStaveStart(const TShortRect& rect, int profileMax, TStaveRecord& stave,
                                  const int16_t* profile) const {
  const int level = profileMax - (m_unit + 1) / 2;
  const int n = rect.Width();
  int i = 0;
  while (i < n && profile[i] < level) ++i;
  // The scan marks four columns: a where the tall stroke begins, b where it drops, c where the
  // white begins, d where ink returns. White from 8 and ink again at 12 in a window starting at
  // 200 put the stave start at 212.
  const int a = i;
  while (i < n && profile[i] >= level) ++i;
  const int b = i;
  while (i < n && profile[i] != 0) ++i;
  const int c = i;
  while (i < n && profile[i] == 0) ++i;
  const int d = i;
  // A tall stroke, a white gap, then the lines: the stave starts after the gap.
  if (a < b && b <= c && c < d && d < n && rect.left + d < rect.right - 1) {
    stave.left = stave.First().x = rect.left + d;
  }
}

void CRecogEngine::FindStaveEnd(const TShortRect& rect, int profileMax, TStaveRecord& stave,
                                const int16_t* profile) const {
  const int unit = m_unit, gap = stave.lineGap;
  const int level = profileMax + (unit + 2) / 4 - unit;
  const int n = rect.Width();
  auto reaches = [&](int i) { return i >= 0 && i < n && profile[i] >= level; };
  int a = n - 1;
  while (a >= 0 && !reaches(a)) --a;
  if (a < 0) return;
  // Dips of up to three columns inside the stroke are bridged; b stops where four in a row stay
  // below the level.
  int b = a - 1;
  while (b >= 0 && (reaches(b) || reaches(b - 1) || reaches(b - 2) || reaches(b - 3))) --b;
  int c = -1, d = -1;
  if (b >= 0) {
    c = b;
    while (c >= 0 && profile[c] != 0) --c;
    if (c >= 0) {
      const int thin = std::max((unit + 1) / 2, 1);
      int sum = 0;
      // Thin specks are ignored and the other columns added up until they exceed two units, so
      // stray dirt left of the white gap is not taken for the lines resuming.
      for (d = c - 1; d >= 0; --d) {
        if (profile[d] > thin) sum += profile[d];
        if (sum > 2 * unit) break;
      }
    }
  }
  auto setRight = [&](int x) { stave.right = stave.Last().x = x; };
  // The mirror image of FindStaveStart: a stroke parted from the lines by white is left outside,
  // and the stave ends at d.
  if (c >= 0 && d > 0 && d < c && c <= b && b < a) {
    setRight(rect.left + d);
  } else if (c < 0 && b > 0 && b < a) {
    // No white column was met left of the stroke, so the lines run into it. The end is the stroke,
    // or the window's first pair of sparse columns if that lies beyond it.
    const int sparse = std::max(unit, (gap + 2) / 4);
    int x = a;
    for (int i = 0; i + 1 < n; ++i)
      if (profile[i] <= sparse && profile[i + 1] <= sparse) {
        x = std::max(i, a);
        break;
      }
    setRight(rect.left + x);
  }
}

int CRecogEngine::CheckRightEndBlock(TStaveRecord& stave, int extension) {
  const int q = m_sixth, unit = m_unit, gap = stave.lineGap, width = Width();
  // linesStopX at 0 marks an end not yet settled; CheckStaveEnds picks the staves for its second
  // pass by it.
  stave.value15 = stave.value16 = stave.linesStopX = stave.checkedRight = 0;
  const TStaveSample& last = stave.Last();
  TShortRect band =
      Clipped(std::max(0, last.x) - 4 * q, last.y[0] - 2 * gap, last.x, last.y[4] + 2 * gap);
  TRunProfile rows = RowProfileOf(m_runImage, band);
  // A band that is almost solid black says nothing about the lines, so it is extended left by 4 *
  // q, at most twice.
  for (int moves = 0; moves < 2 && rows.Size() > 0 && band.Width() - rows.mean < (gap + 1) / 2;
       ++moves) {
    band = Clipped(band.left - 4 * q, band.top, band.right, band.bottom);
    rows = RowProfileOf(m_runImage, band);
  }
  if (band.IsEmpty()) return 0;
  const TShortRect wide =
      Clipped(band.left, band.top, std::min(width, band.right + extension), band.bottom);
  const TRunProfile columns = ColumnProfileOf(m_runImage, wide);
  const int height = wide.Height();
  const int needed = std::min((unit + 1) / 2, 3);
  int met = 0, i = columns.Size() - 1;
  for (; i >= 0; --i) {
    // Columns black over the full height are passed over from the right; the scan stops at the
    // second other column for unit 3, and these need not be adjacent.
    if (columns[i] + 1 < height && ++met >= needed) break;
  }
  const int x = wide.left + std::max(i, 0);
  if (x < wide.right - 2 * gap) {
    stave.linesStopX = x;
    int j = x - wide.left;
    // From there the end slides left while the ink does not exceed the largest of the three
    // columns to its right, which settles it at a low point of the profile.
    auto largestRight = [&](int k) {
      int m = 0;
      for (int r = k + 1; r <= k + 3 && r < columns.Size(); ++r) m = std::max(m, columns[r]);
      return m;
    };
    while (j > 0 && columns[j - 1] <= largestRight(j - 1)) --j;
    stave.checkedRight = stave.right = stave.Last().x = wide.left + j;
    return 1;
  }
  // The widened search met no block, so the right end is confirmed unchanged and the stave counts
  // as settled.
  if (extension != 0) {
    stave.linesStopX = wide.right;
    stave.checkedRight = stave.right;
    return 1;
  }
  if (rows.min > 2 * gap || rows.mean > 4 * gap) {
    // A dark block at the end: measure how far it reaches into the lines.
    const int right = band.right;
    TShortRect moved = Clipped(right - rows.mean, band.top, right, band.bottom);
    TRunProfile again = RowProfileOf(m_runImage, moved);
    const int excess = std::max(0, again.mean - moved.Width());
    moved = Clipped(moved.left - excess, moved.top, moved.right - gap, moved.bottom);
    again = RowProfileOf(m_runImage, moved);
    if (!moved.IsEmpty() && again.mean > 7 * moved.Width() / 8) {
      // With the strip's right edge at 1000 and rows of at most 100, on average 92 and at least
      // 80, checkedRight is 904 and linesStopX 914. The stave then ends two gaps before
      // checkedRight, but never further right than before nor left of its start.
      stave.checkedRight = moved.right - (again.max + again.mean + 1) / 2;
      stave.linesStopX = moved.right - (again.min + again.mean + 1) / 2;
      stave.right = stave.Last().x =
          std::max(stave.left, std::min(stave.checkedRight - 2 * gap, stave.right));
      return 1;
    }
  }
  return 0;
}

void CRecogEngine::CheckStaveEnds(TStaveTable& table) {
  const int q = m_sixth, unit = m_unit;
  const int r = unit > 2 ? (unit + 1) / 2 : 2;
  for (int s = 0; s < table.count; ++s) {
    TStaveRecord& stave = table.records[s];
    const int gap = stave.lineGap;
    auto relocate = [&](TStaveSample& sample, const TShortRect& rect, bool onlyWhenLinesCross) {
      const TRunProfile rows = RowProfileOf(m_runImage, rect);
      // An inner sample is corrected only if some row is black over more than half the width,
      // otherwise there is no line to go by. The two end samples are always tried.
      if (rows.Size() == 0 || (onlyWhenLinesCross && rows.max <= rect.Width() / 2)) return;
      RelocateStaffLines(rect, rows.max, gap, sample, rows.values.data());
    };
    TStaveSample& first = stave.First();
    relocate(first, Clipped(first.x, first.y[0] - 4 * unit, first.x + 2 * q, first.y[4] + 4 * unit),
             false);
    {
      // Built after the first sample was relocated, because its height comes from the corrected
      // lines. It reaches 8 units left of the start, to take in a stroke standing before the
      // lines.
      const TShortRect rect = Clipped(first.x - 8 * unit, first.y[0] - 4 * unit, first.x + 2 * q,
                                      first.y[4] + 4 * unit);
      const TRunProfile columns = ColumnProfileOf(m_runImage, rect);
      if (columns.Size() > 0) FindStaveStart(rect, columns.max, stave, columns.values.data());
    }
    for (int k = 1; k + 1 < stave.sampleCount; ++k) {
      TStaveSample& sample = stave.samples[k];
      relocate(sample,
               Clipped(sample.x - q, sample.y[0] - 4 * unit, sample.x + q, sample.y[4] + 4 * unit),
               true);
    }
    TStaveSample& last = stave.Last();
    relocate(last, Clipped(last.x - 2 * q, last.y[0] - 4 * unit, last.x, last.y[4] + 4 * unit),
             false);
    const TShortRect rect =
        Clipped(last.x - 2 * q, last.y[0] - r, last.x + 8 * unit, last.y[4] + r);
    const TRunProfile columns = ColumnProfileOf(m_runImage, rect);
    if (columns.Size() > 0) FindStaveEnd(rect, columns.max, stave, columns.values.data());
  }
  bool changed = false;
  // The call is made for every stave even once changed is true; a short-circuiting form would
  // leave later staves unchecked. Only if one end changed are the unsettled staves searched again,
  // 2 * q past their ends.
  for (int s = 0; s < table.count; ++s) changed |= CheckRightEndBlock(table.records[s], 0) != 0;
  if (changed)
    for (int s = 0; s < table.count; ++s)
      if (table.records[s].linesStopX == 0) CheckRightEndBlock(table.records[s], 2 * q);
}
