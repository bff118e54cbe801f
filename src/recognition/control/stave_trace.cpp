// Stave traces: five (and a few more) staff lines started from neighbouring
// long runs, completed by searching missing lines, trimmed and padded, their
// ends clustered and followed outward along the row table.
#include "recognition/control/stave_trace.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "recognition/control/long_runs.h"
#include "recognition/control/recog_engine.h"

using namespace nv::recognition;

namespace {

// Slope x 1024 of the segment from a to b (0 for a vertical one).
int SegmentSlope(int ax, int ay, int bx, int by) {
  if (bx == ax) return 0;
  // The 64-bit product keeps large row differences from overflowing. Both divisions truncate
  // toward zero: 3 rows over 600 columns give 327, then 5.
  return static_cast<int>((static_cast<int64_t>(by - ay) * 65536 / (bx - ax)) / 64);
}

int EntrySlope(const TLongRunEntry& e) {
  return SegmentSlope(e.left, e.leftRow, e.right, e.rightRow);
}

// The row correction of a centre offset (sum of the two core edges of one
// line minus those of another) along a slope x 1024: r / 2048 rounded half
// away from zero. Rounding the negative side by an arithmetic shift of
// r - 1024 would give -1 for r = 0 and make every level stave's gap one row
// too large.
int SlopeCorrection(int centreOffset, int slope) {
  // The sum of two edges holds the centre distance twice, hence 2048 instead of 1024: a sum of 400
  // at slope 10 gives 4000, which rounds to 2 rows.
  const int r = centreOffset * slope;
  return r >= 0 ? (r + 1024) >> 11 : -((-r + 1024) >> 11);
}

// Relies on the point order that MakeTraceLine writes: the second and third points are the core's
// left and right edges.
int CoreSum(const TTraceLine& line) {
  return line.points[kMadeLineFirstPoint + 1].x + line.points[kMadeLineFirstPoint + 2].x;
}

}  // namespace

// Lays a run down as four points: left end, both core edges on the best row, right end. They start
// at kMadeLineFirstPoint, so any slots before it stay free for ExtendTraceLines to put points in
// front.
void CRecogEngine::MakeTraceLine(TStaveTrace& trace, int slot, const TLongRunEntry& entry,
                                 int extension) const {
  TTraceLine& line = trace.Line(slot);
  line = TTraceLine{};
  int left = entry.left, right = entry.right;
  // An end close to the core is likely cut short by a symbol: reach beyond.
  if (entry.coreLeft - left <= extension / 2) left = std::max(0, left - extension);
  if (right - entry.coreRight <= extension / 2) right = std::min(Width(), right + extension);
  TTracePoint* p = line.points + kMadeLineFirstPoint;
  p[0] = {static_cast<int16_t>(left), entry.leftRow};
  p[1] = {entry.coreLeft, entry.bestRow};
  p[2] = {entry.coreRight, entry.bestRow};
  p[3] = {static_cast<int16_t>(right), entry.rightRow};
  line.first = kMadeLineFirstPoint;
  line.end = kMadeLineFirstPoint + kMadeLinePoints;
  line.slope = entry.slope;
}

// Returns the offset of the first row that yields more than one entry, so that callers can read
// scratch.Entry(1). Any result of at least rows means nothing was found. Rows above the page are
// skipped, while a missing row further down ends the search.
int CRecogEngine::SearchLongRunNear(int startRow, int rows, int c, int b, TLongRunList& scratch) {
  int consumed = 0;
  for (; consumed < rows; ++consumed) {
    const int y = startRow + consumed;
    const TRunLine row = m_runImage.GetRowRecord(y);
    if (!row) {
      if (y < 0) continue;
      break;
    }
    // Cleared for each row, or entries left from the row before would count as a find.
    scratch.header = TLongRunHeader{};
    if (CollectLongRunGroup(y, row, scratch, c, b) > 0 && scratch.header.count > 1) return consumed;
  }
  return std::max(consumed, rows);
}

// Starts from entries i and i + 1 in slots 4 and 5, which leaves slots 1 to 3 for lines found
// above. It then walks down the list, fills holes by searching the image, and finally searches
// outward on both sides. The result counts only the list entries taken, not the searched lines,
// and is 0 when no third entry fits.
int CRecogEngine::BuildStaveTrace(int /*mode*/, int i, TStaveTrace& trace, TLongRunList& list) {
  const int unit = m_unit, q = m_sixth, dpi = m_resolution, width = Width(), height = Height();
  const int count = list.header.count;
  if (i + 1 >= count) return 0;
  int dmin = list.header.secondGap != 0 ? list.header.secondGap : list.header.minDistance;
  // With dpi 300, dmin 20 and a list gap of 22 this is max(4 + 40, 22 + 4) = 44.
  int dmax = std::max(dpi / 64 + 2 * dmin, list.header.gap + std::max(3, dpi / 64));

  // The distances of the next few lines, when they agree, narrow the bounds.
  {
    struct TMean {
      int sum = 0;
      int count = 0;
      int Value() const { return (sum + count / 2) / count; }
    };
    // Each distance joins the first cluster whose rounded mean lies within unit of it, else opens
    // a new one. Five equal votes end the scan early, and a distance of 2 * dmax or more ends it
    // as a break between staves.
    std::vector<TMean> clusters;
    for (int k = i; k + 1 < count; ++k) {
      const int d = list.Entry(k + 1).leftRow - list.Entry(k).leftRow;
      if (std::abs(d) >= 2 * dmax) break;
      auto it = std::find_if(clusters.begin(), clusters.end(),
                             [&](const TMean& m) { return std::abs(m.Value() - d) <= unit; });
      if (it == clusters.end()) {
        if (clusters.size() == 20) break;
        clusters.push_back({d, 1});
        it = clusters.end() - 1;
      } else {
        it->sum += d;
        ++it->count;
      }
      if (it->count >= 5) break;
    }
    const TMean* largest = nullptr;
    for (const TMean& m : clusters)
      if (!largest || m.count > largest->count) largest = &m;
    // At least four distances must agree. The bounds can only tighten: a mean of 22 with unit 3
    // turns 20 to 44 into 20 to 25.
    if (largest && largest->count > 3) {
      dmin = std::max(dmin, largest->Value() - unit);
      dmax = std::min(dmax, largest->Value() + unit);
    }
  }

  TLongRunEntry& a = list.Entry(i);
  TLongRunEntry& b = list.Entry(i + 1);
  const int slopeA = EntrySlope(a), slopeB = EntrySlope(b);
  // A slope of 64 is one row in 16 columns. The limit also keeps the casts to 16 bits below from
  // losing anything.
  if (std::abs(slopeA) >= 64 || std::abs(slopeB) >= 64) return 0;
  a.slope = static_cast<int16_t>(slopeA);
  b.slope = static_cast<int16_t>(slopeB);
  const bool endsApart = std::abs(a.left - b.left) > 4 * q || std::abs(a.right - b.right) > 4 * q;
  // Runs whose ends lie far apart cover different stretches of the page, so their slopes may
  // differ by up to 8 instead of 4.
  if (std::abs(slopeA - slopeB) >= (endsApart ? 9 : 5)) return 0;
  const int p = (slopeA + slopeB) / 2;

  // Takes out the part of the row distance that comes only from the slope between the two core
  // centres: rows 100 and 125, with b centred 200 columns further right at slope 10, are 25 - 2 =
  // 23 apart.
  const int e = b.bestRow - a.bestRow -
                SlopeCorrection((b.coreLeft + b.coreRight) - (a.coreLeft + a.coreRight), p);
  if (e < dmin || e > dmax + (unit + 2) / 4) return 0;
  int gap = e;
  MakeTraceLine(trace, 4, a, q);
  MakeTraceLine(trace, 5, b, q);
  trace.Line(4).source = static_cast<int16_t>(i);
  trace.Line(5).source = static_cast<int16_t>(i + 1);
  int last = 5;
  int taken = 2;

  TLongRunList scratch;
  auto search = [&](int startRow, int rows) {
    return SearchLongRunNear(startRow, rows, q, width / 2, scratch) < rows;
  };
  auto takeEntry = [&](int j) {
    MakeTraceLine(trace, ++last, list.Entry(j), q);
    trace.Line(last).source = static_cast<int16_t>(j);
    ++taken;
  };
  // Entries that fit none of the cases below are passed over; one that is too far down or too
  // steep ends the walk. The bound on last keeps takeEntry inside the slots.
  for (int j = i + 2; j < count && last < kTraceLineSlots - 1; ++j) {
    TLongRunEntry& candidate = list.Entry(j);
    const TTraceLine& lastLine = trace.Line(last);
    const int bestDistance = candidate.bestRow - lastLine.BestRow();
    const int slope = EntrySlope(candidate);
    if (bestDistance > 2 * gap + dmin / 4 || std::abs(slope) >= 64) break;
    candidate.slope = static_cast<int16_t>(slope);
    const int s =
        SlopeCorrection((candidate.coreLeft + candidate.coreRight) - CoreSum(lastLine), p);
    const int d = bestDistance - s;
    // With gap 22 and dmin 20, a corrected distance of 16 to 28 is the next line, and 37 to 51
    // means that one was skipped. The gap then follows the lines by averaging in each new
    // distance.
    if (std::abs(slope - p) <= 15 && std::abs(d - gap) <= dmin / 4 + 1) {
      takeEntry(j);
      gap = (d + gap) / 2;
    } else if (std::abs(d - 2 * gap) <= dmin / 4 + 2) {
      // One line is missing between: look for it where it should be.
      if (last + 1 < kTraceLineSlots - 1 &&
          search(lastLine.BestRow() + gap - dmin / 4, dmin / 2 + 1)) {
        // The found line must take its slot before the entry does, so that the slots stay in order
        // from top to bottom.
        MakeTraceLine(trace, ++last, scratch.Entry(1), q);
        takeEntry(j);
        // Here d spans two gaps, so d and gap together hold three: (46 + 22) / 3 = 22.
        gap = (d + gap) / 3;
      } else if (d - gap <= dmin / 2 + 1) {
        takeEntry(j);
        gap = (d + gap) / 2;
      }
    } else if (std::abs(bestDistance - gap) <= dmin / 2 + 1) {
      // The plain row distance fits although the corrected one or the slope did not. The gap still
      // averages in the corrected distance, since bestDistance - s is d.
      takeEntry(j);
      gap = (bestDistance + gap - s) / 2;
    }
  }
  trace.header.gap = static_cast<int16_t>(gap);
  // Only the starting pair was found, so the header is cleared to leave an empty trace.
  if (taken == 2) {
    trace.header.first = trace.header.end = trace.header.gap = 0;
    return 0;
  }

  // Lines above and below that left no long run of their own.
  int first = 4;
  for (int slot = 3; slot >= 1; --slot) {
    // Centres the search one gap above the topmost line: from row 300 with gap 22 and dmin 20 it
    // tries rows 273 to 284. The first failure stops it, which keeps the used slots contiguous.
    const int row = trace.Line(slot + 1).BestRow() - dmin / 4 - gap;
    if (row < unit || !search(row, dmin / 2 + 2)) break;
    MakeTraceLine(trace, slot, scratch.Entry(1), q);
    first = slot;
  }
  trace.header.first = static_cast<int16_t>(first);
  for (int slot = last + 1; slot <= 10; ++slot) {
    const int row = trace.Line(slot - 1).BestRow() - dmin / 4 + gap;
    // The same window one gap below the last line, given up when it would come too close to the
    // page's bottom.
    if (row + dmin + 4 > height || !search(row, dmin / 2 + 2)) break;
    MakeTraceLine(trace, slot, scratch.Entry(1), q);
    last = slot;
  }
  trace.header.end = static_cast<int16_t>(last + 1);
  return taken >= 3 ? taken : 0;
}

// Cuts the trace to at most five lines and, in mode 1 only, pads it outward toward seven. Returns
// the number of lines then in the trace.
int CRecogEngine::TrimTrace(TStaveTrace& trace, int mode) const {
  TTraceHeader& h = trace.header;
  // Drops the outer line with the smaller extent. On a tie both go if more than six lines are
  // left, so seven become five; with exactly six the bottom one goes.
  while (h.end - h.first > 5) {
    const int top = trace.Line(h.first).Extent();
    const int bottom = trace.Line(h.end - 1).Extent();
    if (top == bottom && h.end - h.first > 6) {
      ++h.first;
      --h.end;
    } else if (top < bottom) {
      ++h.first;
    } else {
      --h.end;
    }
  }
  if (mode != 1) return h.end - h.first;

  const int gap = h.gap, unit = m_unit, width = Width(), height = Height();
  // A copy of an outer line one gap further out, with four points.
  auto pad = [&](int from, int to, int dy) {
    const TTraceLine& source = trace.Line(from);
    TTraceLine copy = source;
    // The copy is reset to the four made points, whatever range the source line uses, because only
    // these are shifted.
    copy.first = kMadeLineFirstPoint;
    copy.end = kMadeLineFirstPoint + kMadeLinePoints;
    TTracePoint* p = copy.points + kMadeLineFirstPoint;
    for (int k = 0; k < kMadeLinePoints; ++k) p[k].y = static_cast<int16_t>(p[k].y + dy);
    const auto [lo, hi] = std::minmax({p[0].y, p[1].y, p[2].y, p[3].y});
    // A nearly level line is placed around the middle of the page, four gaps wide. Any other keeps
    // its core and gets short level ends, one unit beyond each core edge.
    if (hi - lo <= unit) {
      const int xs[4] = {width / 2 - 2 * gap, width / 2 - gap, width / 2 + gap,
                         width / 2 + 2 * gap};
      for (int k = 0; k < kMadeLinePoints; ++k) p[k].x = static_cast<int16_t>(xs[k]);
    } else {
      p[0] = {static_cast<int16_t>(p[1].x - unit), p[1].y};
      p[3] = {static_cast<int16_t>(p[2].x + unit), p[2].y};
    }
    trace.Line(to) = copy;
  };
  int assumed = 0;  // slots above the first that count as taken
  while (h.end - h.first + assumed < 7) {
    bool grown = false;
    if (h.first > 1) {
      if (trace.Line(h.first).BestRow() > gap + unit) {
        pad(h.first, h.first - 1, -gap);
        --h.first;
        grown = true;
      }
    } else {
      // No slot is left above, so the missing line is only counted. Five lines in slots 1 to 5
      // thus get one line below, and the function returns 6.
      ++assumed;
      grown = true;
    }
    if (h.end - h.first + assumed < 7 && h.end < 12 &&
        trace.Line(h.end - 1).BestRow() + gap < height - unit) {
      pad(h.end - 1, h.end, gap);
      ++h.end;
      grown = true;
    }
    // Each pass that grows raises the sum in the loop condition; without room on either side the
    // loop would never end.
    if (!grown) break;
  }
  return h.end - h.first;
}

// Sorts the line ends of one side into the outermost cluster, main, and the next one inward,
// second. A cluster keeps the x of the end that opened it. With a tolerance of 3, left ends at
// 100, 101 and 140 give main 100 with two lines and second 140 with one.
void CRecogEngine::FindTraceEndClusters(TStaveTrace& trace, int side) const {
  const int b = (m_unit + 1) / 2 + 1;
  const bool right = side != 0;
  TTraceCluster& main = right ? trace.header.rightMain : trace.header.leftMain;
  TTraceCluster& second = right ? trace.header.rightSecond : trace.header.leftSecond;
  main = second = TTraceCluster{};
  // Both start at the inner extreme for their side, so that real ends count as lying outward of
  // them.
  main.x = second.x = right ? 0 : 32767;
  // How far o lies outward of a cluster.
  auto outward = [right](int o, int x) { return right ? o - x : x - o; };
  for (int slot = trace.header.first; slot < trace.header.end; ++slot) {
    const TTraceLine& line = trace.Line(slot);
    const int o = right ? line.LastPoint().x : line.FirstPoint().x;
    const TTraceCluster opened{static_cast<int16_t>(o), 1, static_cast<int16_t>(slot), 0};
    if (std::abs(o - main.x) <= b) {
      ++main.count;
      // On the left the cluster names the last slot that joined it, on the right the slot that
      // opened it.
      if (!right) main.line = static_cast<int16_t>(slot);
    } else if (std::abs(o - second.x) <= b) {
      ++second.count;
      if (!right) second.line = static_cast<int16_t>(slot);
    } else if (outward(o, main.x) > b) {
      // A new outermost end pushes main down to second, and the former second is lost.
      second = main;
      main = opened;
    } else if (outward(o, second.x) > b) {
      second = opened;
    }
  }
}

// Interpolates between the two points around x and holds the end rows beyond them: points (100,
// 50) and (300, 54) give 52 at x 200. The points must run from left to right.
int CRecogEngine::TraceLineYAt(const TStaveTrace& trace, int x, int slot) {
  const TTraceLine& line = trace.Line(slot);
  if (x <= line.FirstPoint().x) return line.FirstPoint().y;
  for (int k = line.first; k + 1 < line.end; ++k) {
    const TTracePoint& a = line.points[k];
    const TTracePoint& b = line.points[k + 1];
    if (x <= b.x) {
      if (b.x == a.x) return a.y;
      return a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
    }
  }
  return line.LastPoint().y;
}

// Tries to move one end of a line outward along the ink, once going up and once going down from
// its row, then keeps the better end if its direction suits the line. On false the segment is
// unchanged.
bool CRecogEngine::FollowLineEnd(TTraceSegment& segment, int side, int type) const {
  const bool right = side != 0;
  const int dpi = m_resolution, q = m_sixth, unit = m_unit;
  const TTracePoint start = right ? segment.right : segment.left;
  const int outward = right ? 1 : -1;
  auto beyond = [&](int x, int end) { return right ? x - end : end - x; };
  TTracePoint ends[2] = {start, start};
  for (int copy = 0; copy < 2; ++copy) {
    const int direction = copy == 0 ? -1 : 1;
    TTracePoint& end = ends[copy];
    // At 300 dpi this covers 7 rows, the starting row included, in each direction.
    for (int i = 0, y = start.y; i < dpi / 32 - dpi / 128 && y >= 0 && y < Height();
         ++i, y += direction) {
      const TRunLine line = m_runImage.GetRowRecord(y);
      bool moved = true;
      while (moved) {
        moved = false;
        struct TProbe {
          int x;
          int minLength;
          bool bridged;
        };
        // The first probe sits two pixels inside the current end and needs an unbridged run; the
        // others reach up to q beyond it, nearest first, and accept bridged runs. The first
        // success restarts the probes from the new end.
        const TProbe probes[4] = {{end.x - outward * 2, dpi / 64, false},
                                  {end.x + outward * (q / 8), q / 2, true},
                                  {end.x + outward * (q / 2), q / 2, true},
                                  {end.x + outward * q, q, true}};
        for (const TProbe& probe : probes) {
          int runEnd = 0;
          const int length = probe.bridged ? BridgedRunLength(line, probe.x, &runEnd)
                                           : RunLengthAt(line, probe.x, &runEnd);
          if (length <= probe.minLength) continue;
          const int far = right ? runEnd : runEnd - length;
          // Each accepted step must gain more than dpi / 64 outward, which also guarantees that
          // the while loop ends.
          if (beyond(far, end.x) <= dpi / 64) continue;
          end = {static_cast<int16_t>(far), static_cast<int16_t>(y)};
          moved = true;
          break;
        }
      }
    }
  }
  const bool movedUp = ends[0].x != start.x, movedDown = ends[1].x != start.x;
  if (!movedUp && !movedDown) return false;
  const int v = SegmentSlope(segment.neighbour.x, segment.neighbour.y, start.x, start.y);
  bool passes[2];
  for (int copy = 0; copy < 2; ++copy) {
    const int moved = std::abs(ends[copy].x - start.x);
    // An end that moved by unit or less has no reliable direction; 4095 makes it fail the tests
    // below unless the line itself is about that steep.
    const int slope =
        moved > unit ? SegmentSlope(start.x, start.y, ends[copy].x, ends[copy].y) : 4095;
    const int difference = std::abs(slope - v);
    // Types 1 and 2 accept a looser direction, a difference of up to 62 instead of 14, once the
    // end has moved more than 2 * q or q. Other types get -1 and only the strict test.
    const int farEnough = type == 1 ? 2 * q : type == 2 ? q : -1;
    passes[copy] = difference < 15 || (farEnough >= 0 && difference < 63 && moved > farEnough);
  }
  // If both ends pass, the one further out wins, and the downward one on a tie. A single passing
  // end must also lie further out than the failed one, else neither is taken.
  int winner = -1;
  if (passes[0] && passes[1])
    winner = beyond(ends[0].x, ends[1].x) > 0 ? 0 : 1;
  else if (passes[0] && beyond(ends[0].x, ends[1].x) > 0)
    winner = 0;
  else if (passes[1] && beyond(ends[1].x, ends[0].x) > 0)
    winner = 1;
  if (winner < 0) return false;
  (right ? segment.right : segment.left) = ends[winner];
  return true;
}

// Repeats FollowLineEnd for each line up to nine times, reading the end and its neighbour again
// each round because the points change. Lines of fewer than two points have no neighbour to give a
// direction, and left ends already near the page edge are left alone.
void CRecogEngine::ExtendTraceLines(TStaveTrace& trace, int type, int side) {
  const bool right = side != 0;
  const int unit = m_unit, q = m_sixth, dpi = m_resolution;
  for (int slot = trace.header.first; slot < trace.header.end; ++slot) {
    TTraceLine& line = trace.Line(slot);
    if (line.PointCount() < 2) continue;
    if (!right && line.FirstPoint().x <= dpi / 64 + dpi / 128) continue;
    for (int round = 0; round < 9; ++round) {
      const TTracePoint& neighbour =
          right ? line.points[line.end - 2] : line.points[line.first + 1];
      TTraceSegment segment{line.FirstPoint(), line.LastPoint(), neighbour};
      if (!FollowLineEnd(segment, right ? 2 : 0, type)) break;
      if (right) {
        const TTracePoint& old = line.LastPoint();
        // A step of at least unit becomes a new last point while the array has room; a shorter one
        // just moves the last point.
        if (segment.right.x - old.x >= unit && line.end < kTracePoints)
          line.points[line.end++] = segment.right;
        else
          line.LastPoint() = segment.right;
        continue;
      }
      const TTracePoint old = line.FirstPoint();
      const int moved = old.x - segment.left.x;
      // Small steps move the first point, as does any step once no slot is free in front.
      if (moved <= q || line.first == 0) {
        line.FirstPoint() = segment.left;
        continue;
      }
      // A far new end joins in front when it keeps to the line's direction,
      // else it replaces the first point.
      const TTracePoint& second = line.points[line.first + 1];
      const double a = second.x == old.x ? 0.0 : double(second.y - old.y) / (second.x - old.x);
      const double b = double(old.y - segment.left.y) / (second.x - segment.left.x);
      // True when b has the sign of a and is less than twice its size; a level first segment has a
      // = 0 and so always gets its point replaced.
      if (std::fabs(a) > std::fabs(a - b))
        line.points[--line.first] = segment.left;
      else
        line.FirstPoint() = segment.left;
    }
  }
}
