// Measurements over the run-length page: column scans and histograms of
// profiles, least-squares fits, rectangle growth and longest runs.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "recognition/control/run_image.h"

int CRunImage::LastColumnBelow(int limit, const TShortRect& rect, const int16_t* profile) {
  for (int i = rect.Width() - 1; i >= 0; --i)
    if (profile[i] < limit) return rect.left + i;
  return rect.left - 1;
}

int CRunImage::LastColumnAtLeast(int limit, const TShortRect& rect, const int16_t* profile) {
  for (int i = rect.Width() - 1; i >= 0; --i)
    if (profile[i] >= limit) return rect.left + i;
  return rect.left - 1;
}

void BuildLevelCounts(const TShortRect& rect, int firstX, int endX, const int16_t* profile,
                      int16_t* out) {
  const int height = rect.Height();
  std::fill(out, out + std::max(height, 0), int16_t{0});
  for (int x = std::max(firstX, static_cast<int>(rect.left));
       x < std::min(endX, static_cast<int>(rect.right)); ++x) {
    const int top = std::min(static_cast<int>(profile[x - rect.left]), height - 1);
    for (int k = 0; k <= top; ++k) ++out[k];
  }
}

int BuildProfileHistogram(const TShortRect& rect, const int16_t* profile, int16_t* record) {
  const int height = rect.Height();
  if (height < 3 || height > 32759) return 0;
  record[0] = rect.left;
  record[1] = rect.top;
  record[2] = rect.right;
  record[3] = rect.bottom;
  record[4] = record[5] = 0;
  std::fill(record + 8, record + 9 + height, int16_t{0});
  for (int i = 0; i < rect.Width(); ++i) {
    const int v = std::clamp(static_cast<int>(profile[i]), 0, height);
    ++record[8 + v];
  }
  int largest = 0;
  for (int v = 2; v < height; ++v) largest = std::max(largest, static_cast<int>(record[8 + v]));
  return largest;
}

int FindHistogramPeak(const int16_t* record) {
  const int reference = record[6];
  const int limit = reference + reference / 4 + 8;
  if (limit >= 4095) return 4087;
  const int largest = record[7];
  const int end = 8 + record[3] - record[1];  // one past the last value's word
  // The level drops by an eighth of the largest count per round, and by one
  // at least: with a largest count below 8 a fixed level would find the same
  // peak round after round without end.
  const int step = std::max(1, largest / 8);
  int level = largest - largest / 4;
  int peak = 4095;
  while (level >= largest / 2) {
    level -= step;
    int i = 10;
    while (i < end && record[i] <= level) ++i;
    if (i >= end - 1) {
      --peak;
    } else {
      int best = i + 1;
      for (int j = i + 2; j < end && record[j] > level; ++j)
        if (record[j] > record[best]) best = j;
      peak = best == peak ? best - 1 : best;
    }
    if (peak <= limit) break;
  }
  return peak - 8;
}

namespace {

// The sample points of a fit: x = 1 .. k - 1 with y = profile[x], k being the
// first zero entry from 1 on (or count).
int SamplePointCount(const int16_t* profile, int count) {
  int k = 1;
  while (k < count && profile[k] != 0) ++k;
  return std::min(k, count);
}

}  // namespace

int CRunImage::FitLine(const int16_t* profile, int count, float* slope, float* offset,
                       float* residual) const {
  const int k = SamplePointCount(profile, count);
  if (k < std::max(count / 4, 2 * Unit())) return 0;
  long double sx = 0, sxx = 0, sy = 0, sxy = 0;
  for (int x = 1; x < k; ++x) {
    const long double y = profile[x];
    sx += x;
    sxx += static_cast<long double>(x) * x;
    sy += y;
    sxy += x * y;
  }
  const long double d = k * sxx - sx * sx;
  if (std::fabs(static_cast<double>(d)) < 1e-10) return 0;
  *slope = static_cast<float>((k * sxy - sx * sy) / d);
  *offset = static_cast<float>((sy * sxx - sxy * sx) / d);
  long double squares = 0;
  for (int x = 1; x < k; ++x) {
    const long double dev = profile[x] - (static_cast<long double>(*slope) * x + *offset);
    squares += dev * dev;
  }
  *residual = static_cast<float>(squares / k);
  return k;
}

int CRunImage::FitLineQuadratic(const int16_t* profile, int count, float* a, float* b, float* c,
                                float* residual) const {
  const int k = SamplePointCount(profile, count);
  if (k < std::max(count / 4, 2 * Unit())) return 0;
  long double s1 = 0, s2 = 0, s3 = 0, s4 = 0, sy = 0, sxy = 0, sxxy = 0;
  for (int x = 1; x < k; ++x) {
    const long double xl = x, y = profile[x];
    s1 += xl;
    s2 += xl * xl;
    s3 += xl * xl * xl;
    s4 += xl * xl * xl * xl;
    sy += y;
    sxy += xl * y;
    sxxy += xl * xl * y;
  }
  const long double n = k;
  // The normal equations [s4 s3 s2; s3 s2 s1; s2 s1 n] (a b c) = (sxxy sxy sy)
  // by Cramer's rule.
  auto det3 = [](long double a11, long double a12, long double a13, long double a21,
                 long double a22, long double a23, long double a31, long double a32,
                 long double a33) {
    return a11 * (a22 * a33 - a23 * a32) - a12 * (a21 * a33 - a23 * a31) +
           a13 * (a21 * a32 - a22 * a31);
  };
  const long double d = det3(s4, s3, s2, s3, s2, s1, s2, s1, n);
  if (std::fabs(static_cast<double>(d)) < 1e-10) return 0;
  *a = static_cast<float>(det3(sxxy, s3, s2, sxy, s2, s1, sy, s1, n) / d);
  *b = static_cast<float>(det3(s4, sxxy, s2, s3, sxy, s1, s2, sy, n) / d);
  *c = static_cast<float>(det3(s4, s3, sxxy, s3, s2, sxy, s2, s1, sy) / d);
  long double squares = 0;
  for (int x = 1; x < k; ++x) {
    const long double dev = profile[x] - ((static_cast<long double>(*a) * x + *b) * x + *c);
    squares += dev * dev;
  }
  *residual = static_cast<float>(squares / k);
  return k;
}

bool CRunImage::ColumnWhiteOver(int x, int top, int bottom) const {
  int start = top, end = 0;
  return GetColumnRunAt(x, &start, &end) && end > bottom;
}

bool CRunImage::RowWhiteOver(int y, int left, int right) const {
  int start = left, end = 0;
  return GetRowRunAt(&start, &end, y) && end > right;
}

bool CRunImage::ExtendRectHorizontally(TShortRect* rect) const {
  while (rect->right < Width() - 1 && !ColumnWhiteOver(rect->right + 1, rect->top, rect->bottom))
    ++rect->right;
  while (rect->left > 0 && !ColumnWhiteOver(rect->left - 1, rect->top, rect->bottom)) --rect->left;
  return true;
}

bool CRunImage::ExtendRectDown(TShortRect* rect, int minRunLength) const {
  while (rect->bottom < Height() - 1) {
    const int y = rect->bottom + 1;
    int start = rect->left, end = 0;
    if (GetRowRunAt(&start, &end, y)) {
      if (end > rect->right) break;
      start = end;  // the black run that follows
      GetRowRunAt(&start, &end, y);
    }
    if (end - start < minRunLength) {
      int white = end, whiteEnd = 0;
      if (GetRowRunAt(&white, &whiteEnd, y) && whiteEnd > rect->right) break;
    }
    ++rect->bottom;
  }
  return true;
}

bool CRunImage::GrowRect(TShortRect* rect, int sizeLimit) const {
  while (rect->Width() < sizeLimit && rect->right + 1 < Width() &&
         !ColumnWhiteOver(rect->right + 1, rect->top, rect->bottom))
    ++rect->right;
  while (rect->Width() < sizeLimit && rect->left > 0 &&
         !ColumnWhiteOver(rect->left - 1, rect->top, rect->bottom))
    --rect->left;
  while (rect->Height() < sizeLimit && rect->top > 0 &&
         !RowWhiteOver(rect->top - 1, rect->left, rect->right))
    --rect->top;
  while (rect->Height() < sizeLimit && rect->bottom + 1 < Height() &&
         !RowWhiteOver(rect->bottom + 1, rect->left, rect->right))
    ++rect->bottom;
  return rect->Width() < sizeLimit && rect->Height() < sizeLimit;
}

// Rows: lines are rows and positions x; columns: lines are columns and
// positions y. `first` and `last` receive (x, y) of the two ends; the last
// end is exclusive along the line.
template <bool kRows>
bool CRunImage::FindLongestRun(const TShortRect& rect, int maxGap, int16_t first[2],
                               int16_t last[2]) const {
  struct TRun {
    int start = 0;
    int end = 0;
    int Length() const { return end - start; }
  };
  const int lineFirst = kRows ? rect.top : rect.left, lineEnd = kRows ? rect.bottom : rect.right;
  const int lo = kRows ? rect.left : rect.top, hi = kRows ? rect.right : rect.bottom;
  const int limit = kRows ? Width() : Height();
  auto record = [&](int line) { return kRows ? GetRowRecord(line) : GetColumnRecord(line); };
  // The run of the line at a position (black or not).
  auto runAt = [&](int line, int pos, TRun* run) {
    const TRunLine rec = record(line);
    if (!rec || pos < 0 || pos >= limit) return false;
    run->start = pos;
    return !FindRunInLine(&run->start, &run->end, rec, limit);
  };

  TRun best;
  int bestLine = lineFirst;
  for (int line = lineFirst; line < lineEnd; ++line) {
    const TRunLine rec = record(line);
    if (!rec) continue;
    for (int k = 0; k < rec.PairCount(); ++k) {
      TRun run{rec.Start(k), std::min(rec.End(k), limit)};
      if (run.Length() <= 0) {
        if (!kRows) break;  // the closing pair: the column ends
        continue;
      }
      if (run.end <= lo) continue;
      if (run.start >= hi) break;
      if (!kRows) {
        // A vertical run counts when it covers the rectangle, or sticks out
        // on one side by less than its part inside; one reaching below is
        // cut halfway between the bottom and its real end.
        const bool covers = run.start <= lo && run.end >= hi;
        const bool startsInside = run.start >= lo;
        const bool endsInside = run.end <= hi;
        if (!covers) {
          if (startsInside && !endsInside) {
            if (run.end - hi >= hi - run.start) continue;
            run.end = (hi + run.end) / 2;
          } else if (endsInside && !startsInside) {
            if (lo - run.start >= run.end - lo) continue;
          }
        }
      }
      if (run.Length() > best.Length()) {
        best = run;
        bestLine = line;
      }
    }
  }

  // Short gaps at each end are bridged to a run beyond that is not too short.
  if (maxGap > 0 && best.Length() > 0) {
    TRun next;
    if (runAt(bestLine, best.end, &next) == false && next.end - best.end < maxGap &&
        runAt(bestLine, next.end, &next) && next.Length() > std::max(best.Length(), 2 * Unit()) / 4)
      best.end = next.end;
    TRun previous;
    if (best.start > 0 && !runAt(bestLine, best.start - 1, &previous) &&
        best.start - previous.start < maxGap && previous.start > 0 &&
        runAt(bestLine, previous.start - 1, &previous) &&
        previous.Length() > std::max(best.Length(), 2 * Unit()) / 4)
      best.start = previous.start;
  }

  // Each end follows runs of the neighbouring lines that carry it further.
  const int eighth = Dpi() / 8;
  auto follow = [&](bool forward, int* endPos, int* endLine) {
    TRun current = best;
    for (;;) {
      const int pos = forward ? *endPos - 1 : *endPos;
      auto reach = [&](const TRun& r) { return forward ? r.end : r.start; };
      struct Candidate {
        TRun run;
        int line = 0;
        bool twoLines = false;
        bool found = false;
      };
      Candidate sides[2];
      for (int side = 0; side < 2; ++side) {
        const int dir = side == 0 ? -1 : 1;
        TRun near, far;
        if (!runAt(*endLine + dir, pos, &near)) continue;
        sides[side] = {near, *endLine + dir, false, true};
        if (runAt(*endLine + 2 * dir, pos, &far) && std::abs(reach(far) - reach(near)) > eighth &&
            (forward ? reach(far) > reach(near) : reach(far) < reach(near)))
          sides[side] = {far, *endLine + 2 * dir, true, true};
      }
      const Candidate* pick = nullptr;
      if (sides[0].found) pick = &sides[0];
      if (sides[1].found && (!pick || sides[1].run.Length() > pick->run.Length())) pick = &sides[1];
      if (!pick) return;
      const int beyond = forward ? reach(pick->run) - *endPos : *endPos - reach(pick->run);
      const int overlap =
          std::min(pick->run.end, current.end) - std::max(pick->run.start, current.start);
      if (beyond <= 0 || pick->run.Length() <= (pick->twoLines ? 2 * eighth : eighth) ||
          overlap <= pick->run.Length() / 4)
        return;
      *endPos = reach(pick->run);
      *endLine = pick->line;
      current = pick->run;
    }
  };
  int startPos = best.start, startLine = bestLine, endPos = best.end, endLine = bestLine;
  if (best.Length() > 0) {
    follow(false, &startPos, &startLine);
    follow(true, &endPos, &endLine);
  }
  auto put = [](int16_t* point, int x, int y) {
    point[0] = static_cast<int16_t>(x);
    point[1] = static_cast<int16_t>(y);
  };
  if (kRows) {
    put(first, startPos, startLine);
    put(last, endPos, endLine);
  } else {
    put(first, startLine, startPos);
    put(last, endLine, endPos);
  }
  return true;
}

bool CRunImage::FindLongestRowRun(const TShortRect& rect, int maxGap, int16_t left[2],
                                  int16_t right[2]) const {
  return FindLongestRun<true>(rect, maxGap, left, right);
}

bool CRunImage::FindLongestColumnRun(const TShortRect& rect, int maxGap, int16_t top[2],
                                     int16_t bottom[2]) const {
  return FindLongestRun<false>(rect, maxGap, top, bottom);
}

namespace {

// A piece of a black run, placed at its middle.
struct TInkPiece {
  int32_t x;
  int32_t y;
  int32_t length;
};

// The sum of squares of the rows' black when every piece is moved up by its
// distance from the middle column times the slope: largest when the slope
// follows the lines.
// `shifts` holds a place for every column of the page.
int64_t ProjectionEnergy(const std::vector<TInkPiece>& pieces, double slope, int middle, int margin,
                         std::vector<int32_t>& shifts, std::vector<int32_t>& bins) {
  // A piece moves by its column alone: the move is worked out once a
  // column, not once for each of the page's many pieces.
  for (size_t x = 0; x < shifts.size(); ++x)
    shifts[x] = static_cast<int32_t>(std::lround(slope * (static_cast<int>(x) - middle)));
  std::fill(bins.begin(), bins.end(), 0);
  const int last = static_cast<int>(bins.size()) - 1;
  for (const TInkPiece& piece : pieces) {
    const int bin = piece.y + margin - shifts[static_cast<size_t>(piece.x)];
    bins[static_cast<size_t>(std::clamp(bin, 0, last))] += piece.length;
  }
  int64_t energy = 0;
  for (const int32_t b : bins) energy += static_cast<int64_t>(b) * b;
  return energy;
}

}  // namespace

int CRunImage::ProjectedSkew() const {
  const int width = Width(), height = Height();
  if (width < 2 || height < 2 || m_rows.empty()) return 0;
  // Pieces no longer than a thirtieth of an inch, so that a long run on a
  // turned page falls into the rows it crosses, not all into its middle.
  const int pieceLength = std::max(4, Dpi() / 30);
  std::vector<TInkPiece> pieces;
  for (int y = 0; y < height; ++y) {
    const TRunLine row = GetRowRecord(y);
    if (!row) break;
    for (int p = 0; p < row.PairCount(); ++p) {
      const int end = std::min(row.End(p), width);
      for (int x = row.Start(p); x < end; x += pieceLength) {
        const int length = std::min(pieceLength, end - x);
        pieces.push_back({x + length / 2, y, length});
      }
    }
  }
  if (pieces.empty()) return 0;
  // Turns up to five degrees, first in steps of four pixels of drift over
  // the page's width, then in steps of one around the best.
  constexpr double kMostSlope = 0.0875;
  const int middle = width / 2;
  const int margin = static_cast<int>(kMostSlope * middle) + 2;
  std::vector<int32_t> bins(static_cast<size_t>(height + 2 * margin), 0);
  std::vector<int32_t> shifts(static_cast<size_t>(width));
  const double step = 1.0 / width;
  const int reach = static_cast<int>(kMostSlope / step);
  int bestStep = 0;
  int64_t best = ProjectionEnergy(pieces, 0, middle, margin, shifts, bins);
  const int64_t level = best;
  auto tryStep = [&](int k) {
    const int64_t energy = ProjectionEnergy(pieces, k * step, middle, margin, shifts, bins);
    if (energy > best) {
      best = energy;
      bestStep = k;
    }
  };
  for (int k = -reach; k <= reach; k += 4) tryStep(k);
  const int coarse = bestStep;
  for (int k = coarse - 3; k <= coarse + 3; ++k)
    if (k != coarse && k != 0) tryStep(k);
  // A slope that gathers the black barely better than the level rows is
  // noise, not a turn.
  if (bestStep == 0 || best * 4 < level * 5) return 0;
  return static_cast<int>(std::lround(1.0 / (bestStep * step)));
}
