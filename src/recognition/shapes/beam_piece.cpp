// Beam shape measurements on the run-length page: tracing a beam edge away
// from a stem, counting the parallel lines, fitting the slope, and the
// operations that chain pieces into beams.
#include "recognition/shapes/beam_piece.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "recognition/control/run_image.h"
#include "recognition/control/stave_params.h"
#include "recognition/control/stave_table.h"

namespace {

constexpr double kBeamSlopeLimit = 0.9;
constexpr int kBeamMaxLines = 4;
// Every second window moves on by a quarter of the band, so the 20 windows search about two and a
// half band heights from y1.
constexpr int kBeamLineWindows = 20;
constexpr double kBeamDeterminantFloor = 1e-06;

// Pixel colour through the column runs; the run [start, end) around y.
struct TColumnRun {
  bool white;
  int start, end;
};
TColumnRun BeamRunAt(const CRunImage& image, int x, int y) {
  int start = y, end = y;
  const bool white = image.GetColumnRunAt(x, &start, &end);
  return {white, start, end};
}

// Only the part of a run inside [top, bottom) counts: a black run of rows 10 to 19 seen from 15 to
// 18 adds 3.
int BlackInColumn(const CRunImage& image, int x, int top, int bottom) {
  int count = 0;
  for (int y = std::max(top, 0); y < bottom;) {
    const TColumnRun run = BeamRunAt(image, x, y);
    if (run.end <= y) break;
    if (!run.white) count += std::min(run.end, bottom) - y;
    y = run.end;
  }
  return count;
}

int LineInk(const CLocStaveParams& params) {
  return params.GetStave() ? params.GetStave()->lineInk : 0;
}

// The shortest black run the edge trace takes for the beam; thinner ones
// are staff lines or specks crossing the edge.
int MinEdgeRun(const CLocStaveParams& params) {
  const int h = params.GetHeight(), cut = params.GetCut();
  return std::max({(cut + 1) / 2, (h + 8) / 16, (3 * LineInk(params) + 5) / 10});
}

// Rounds to the nearest on both sides of zero: -2.7 gives -3, where RoundToPixel gives -2.
int RoundAwayFromZero(double value) {
  return static_cast<int>(value < 0 ? value - 0.5 : value + 0.5);
}

}  // namespace

int RoundToPixel(double value) {
  return static_cast<int>(value + 0.5);
}

int YOnLine(int x, int px, int py, double slope) {
  return RoundToPixel((x - px) * slope) + py;
}

bool TLocBeamPiece::SlopesClose(double a, double b) {
  return std::fabs(a - b) < kBeamSlopeLimit;
}

int TLocBeamPiece::LineDistance(int qx, int qy, int ox, int oy, double slope) {
  return std::abs(RoundToPixel((qx - ox) * slope) + oy - qy);
}

void TLocBeamPiece::BlendSlope(const TLocBeamPiece& other) {
  // Lengths of 30 and 10 columns keep 3/4 of this slope. A piece of no length takes the other's
  // values whole, which also avoids 0 / 0.
  const int a = std::abs(x1 - x0), r = std::abs(other.x1 - other.x0);
  const double w = a <= 0 ? 0.0 : r <= 0 ? 1.0 : static_cast<double>(a) / (a + r);
  slope = (1 - w) * other.slope + w * slope;
  coefficient = (1 - w) * other.coefficient + w * coefficient;
}

void TLocBeamPiece::Merge(const TLocBeamPiece& left, const TLocBeamPiece& right) {
  present = 0;
  if (left.present && !right.present) {
    *this = left;
    return;
  }
  if (right.present && !left.present) {
    *this = right;
    return;
  }
  if (!left.present || !SlopesClose(left.slope, right.slope)) return;
  TLocBeamPiece blended = left;
  blended.BlendSlope(right);
  // Both pieces start at the stem with x0, so the joined ends are their two x1. Opposite signs of
  // thickness mean one trace followed the top edge and the other the bottom, and those rows do not
  // form one line.
  const bool outward = left.x1 < left.x0 && right.x0 < right.x1;
  const bool sameSign = (left.thickness < 0) == (right.thickness < 0);
  if (!outward || !sameSign) return;
  *this = left;
  slope = blended.slope;
  coefficient = blended.coefficient;
  x0 = left.x1;
  y0 = left.y1;
  x1 = right.x1;
  y1 = right.y1;
  thickness = (left.thickness + right.thickness + 1) / 2;
  lineCount = std::max(left.lineCount, right.lineCount);
  present = 1;
}

bool TLocBeamPiece::TryMerge(const TLocBeamPiece& p, int tolerance, const CLocStaveParams& params,
                             const CRunImage& image) {
  // Expects normalised pieces: x0 is taken as the left end and y0, y1 as the top edge. The piece
  // is not changed until every test has passed, so a refusal leaves it as it was.
  if (x0 > p.x1 + tolerance || p.x0 > x1 + tolerance) return false;
  if (std::min(p.y0, p.y1) > std::max(y0, y1) + thickness ||
      std::min(y0, y1) > std::max(p.y0, p.y1) + p.thickness)
    return false;
  if (thickness < p.thickness / 2 || p.thickness < thickness / 2) return false;
  if (!SlopesClose(slope, p.slope)) return false;
  // The ends of each piece must lie near the other's line, because slopes that pass SlopesClose
  // can still drift far apart over a long beam. A thickness of 8 allows 7 rows.
  const int limit = (3 * thickness) / 4 + 1;
  if (LineDistance(p.x0, p.y0, x0, y0, slope) > limit ||
      LineDistance(p.x1, p.y1, x0, y0, slope) > limit ||
      LineDistance(x0, y0, p.x0, p.y0, p.slope) > limit ||
      LineDistance(x1, y1, p.x0, p.y0, p.slope) > limit)
    return false;
  CRect r1, r2;
  bool gap = true;
  if (x0 > p.x1) {
    r1 = CRect(p.x1, p.y1, p.x1 + 1, p.y1 + p.thickness);
    r2 = CRect(x0 - 1, y0, x0, y0 + thickness);
  } else if (p.x0 > x1) {
    r1 = CRect(x1, y1, x1 + 1, y1 + thickness);
    r2 = CRect(p.x0 - 1, p.y0, p.x0, p.y0 + p.thickness);
  } else {
    gap = false;
  }
  if (gap) {
    r1.NormalizeRect();
    r2.NormalizeRect();
    CRect u;
    u.UnionRect(r1, r2);
    // IsRectMostlyBlack accepts anything narrower than 3 columns, so a short gap is widened to 4
    // or 5 to be really tested: ends at 100 and 101 give a width of 1, grown by 2 on both sides.
    if (u.Width() <= 3) {
      const int grow = (5 - u.Width()) / 2;
      u.left -= grow;
      u.right += grow;
    }
    if (!IsRectMostlyBlack(u, params.GetWorkBuffer(4), image)) return false;
  }
  // Must come before the ends move, since the weights are taken from the current lengths.
  BlendSlope(p);
  if (p.x0 < x0) {
    x0 = p.x0;
    y0 = p.y0;
  }
  if (p.x1 > x1) {
    x1 = p.x1;
    y1 = p.y1;
  }
  thickness = (thickness + p.thickness + 1) / 2;
  return true;
}

void TLocBeamPiece::SetExtent(int newX0, int newX1) {
  // The copy keeps both new ends on the old line, whatever has been assigned already. An end that
  // does not move keeps its measured row, even where the slope would put it elsewhere.
  const TLocBeamPiece old = *this;
  if (newX0 != x0) y0 = old.YAt(newX0);
  if (newX1 != x1) y1 = old.YAt(newX1);
  x0 = newX0;
  x1 = newX1;
}

void TLocBeamPiece::UpdateSlope() {
  if (x1 != x0) slope = static_cast<double>(y1 - y0) / (x1 - x0);
}

void TLocBeamPiece::Normalise() {
  if (x0 > x1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  // A negative thickness leads from the bottom edge up to the top: y0 = 120 with -8 becomes 112
  // with 8.
  if (thickness < 0) {
    y0 = std::max(y0 + thickness, 0);
    y1 = std::max(y1 + thickness, 0);
    thickness = -thickness;
  }
}

void TLocBeamPiece::RecountLines(const CLocStaveParams& params) {
  if (!present || lineCount < 2 || thickness == 0) return;
  // The total height is kept, apart from rounding, and the count moves by at most one. With a cut
  // of 10, two lines of 7 (14 rows) become one of 14, and two of 13 (26 rows) become three of 9.
  const int total = lineCount * std::abs(thickness), cut = params.GetCut();
  int count = lineCount;
  if (count * cut > total + cut / 2)
    --count;
  else if (count * cut < total - cut / 2)
    ++count;
  if (count == lineCount || count <= 0) return;
  lineCount = count;
  thickness = (total + count / 2) / count;
}

// ---------------------------------------------------------------- measuring

bool TLocBeamPiece::MeasureBeamPiece(int x, int y, int targetX, int targetY,
                                     const CLocStaveParams& params, const CRunImage& image) {
  present = 0;
  x0 = x;
  y0 = y;
  const int dx = x < targetX ? 1 : -1;
  const bool down = y < targetY;
  // Holds the traced edge until y1 is set below. TryMerge and FindBeamLine use the same buffer, so
  // neither may run in between.
  int16_t* values = params.GetWorkBuffer(4);
  const int least = params.GetHeight() / 3;
  int n = 0;
  // Going down follows the beam's top edge, going up its bottom edge. The trace sets n, and the
  // count and the fit can only shorten it, which is why it is held against the minimum after each
  // step.
  TraceBeamEdge(x, y, dx, down, n, values, params, image);
  if (n < least) return false;
  // A stem bridged across the few white rows beyond its beam may end on a
  // staff line there; the trace leaves such a thin run in every later
  // column, and the piece starts where a stem ending at the beam would:
  // on its top edge, or the row below its bottom edge.
  if (const TColumnRun start = BeamRunAt(image, x, values[0]);
      !start.white && start.end - start.start < MinEdgeRun(params)) {
    values[0] = values[1];
    y0 = down ? values[1] : values[1] + 1;
  }
  if (!CountBeamLines(x, dx, n, values, down, params, image) || n < least) return false;
  FitBeamLine(x, dx, n, values, params);
  if (n < least) return false;
  if (n > params.GetHeight() / 2)
    const_cast<CLocStaveParams&>(params).AddWeightedSample(std::abs(thickness), lineCount);
  x1 = x + (n - 1) * dx;
  // The end row is the mean of the fitted line and the trace: from y0 = 100, 40 columns at slope
  // 0.1 give 104, and a traced 106 makes it 105. The factor dx turns the page slope into rows per
  // step when moving left.
  y1 = (y0 + RoundToPixel((n - 1) * slope * dx) + values[n - 1] + 1) / 2;
  if (!down) thickness = -thickness;
  present = 1;
  return true;
}

void TLocBeamPiece::TraceBeamEdge(int x, int y, int dx, bool down, int& n, int16_t* values,
                                  const CLocStaveParams& params, const CRunImage& image) const {
  const int maxJump = (params.GetHeight() + 4) / 8, minRun = MinEdgeRun(params);
  const int width = image.Width(), height = image.Height();
  int first = y;
  if (const TColumnRun run = BeamRunAt(image, x, y); run.white)
    first = y - run.start < run.end - y ? run.start - 1 : run.end;
  values[0] = static_cast<int16_t>(first);
  n = 1;
  int prev = y, delta = 0;
  for (int c = x + dx; c >= 0 && c < width; c += dx) {
    const int e = values[n - 1];
    int cur = e, v = e;
    // Two attempts let one thin run be stepped over on the way to the beam's edge. If the second
    // also ends on a thin run, v keeps that run's edge and the jump tests below decide.
    for (int attempt = 0; attempt < 2; ++attempt) {
      TColumnRun run = BeamRunAt(image, c, cur);
      if (run.white) {
        v = down ? run.end : run.start - 1;
        if (v <= 0 || v >= height - 1) break;
        const TColumnRun black = BeamRunAt(image, c, v);
        if (black.end - black.start >= minRun) break;
        cur = down ? black.end : black.start - 1;
        continue;
      }
      v = down ? run.start : run.end - 1;
      if (v <= 0 || v >= height - 1) break;
      if (run.end - run.start >= minRun) break;
      // A thin run (a staff line under the edge): the black beyond the
      // next white run.
      const int beyond = down ? run.end : run.start - 1;
      if (beyond < 0 || beyond >= height) break;
      const TColumnRun white = BeamRunAt(image, c, beyond);
      cur = down ? white.end : white.start - 1;
      if (cur < 0 || cur >= height) break;
    }
    if (v < 0 || v >= height || std::abs(v - prev) > maxJump) break;
    // Stops where the step changes too sharply, even if each step alone is small enough: with
    // maxJump 5, 3 rows down followed by 3 up differ by 6.
    if (n >= 2 && std::abs(values[n - 1] - v + delta) > maxJump) break;
    delta = v - values[n - 1];
    values[n++] = static_cast<int16_t>(v);
    prev = v;
  }
}

bool TLocBeamPiece::CountBeamLines(int x, int dx, int& n, const int16_t* values, bool down,
                                   const CLocStaveParams& params, const CRunImage& image) {
  const int cut = std::max(params.GetCut(), 1);
  const int w = std::min((LineInk(params) + 3) / 5, 4);
  const int thin = (3 * w + 1) / 2;
  // A run shorter than 2/5 of a line gap is no beam line, unless the stave's
  // beams are expected thinner than that: our own pages draw them 0.37 gaps
  // thick, 7 to 9 rows at 300 dpi as their edges fall, and the cut size
  // follows the thicker ones (and the staff lines some lie on); 2/3 of it
  // keeps the thinner ones.
  const int minLen =
      std::max((9 * w + 3) / 5, std::min((2 * params.GetLineGap() + 3) / 5, (2 * cut + 1) / 3));
  int sum[kBeamMaxLines + 1] = {}, count[kBeamMaxLines + 1] = {};
  int misses = 0, consecutive = 0;
  for (int i = 1; i < n; ++i) {
    const int c = x + i * dx;
    const TColumnRun run = BeamRunAt(image, c, values[i]);
    if (run.white) return false;
    int len = run.end - run.start;
    if (len < thin) {
      // A thin run split off by a hair of white belongs to the next one.
      const TColumnRun gap = BeamRunAt(image, c, down ? run.end : run.start - 1);
      if (gap.white && gap.end - gap.start < 3 && gap.end > gap.start) {
        const TColumnRun next = BeamRunAt(image, c, down ? gap.end : gap.start - 1);
        if (!next.white) len = down ? next.end - run.start : run.end - next.start;
      }
    }
    int k = 0;
    if (len >= minLen) {
      // With a cut of 10, runs of 6 to 14 rows that reach minLen count as one line and 15 to 24 as
      // two. Above two the count is taken again with a cut and a quarter for each further line: 40
      // rows give 4 at first, then (30 + 160) / 50 = 3.
      k = len < cut ? (len + cut / 3 + 1) / cut : (len + cut / 2) / cut;
      if (k > 2) k = (3 * cut + 4 * len) / (5 * cut);
    }
    if (k > 0) {
      // Columns that look thicker than four lines are neither counted nor missed, and they do not
      // break a row of misses.
      if (k <= kBeamMaxLines) {
        sum[k] += len;
        ++count[k];
        consecutive = 0;
      }
      continue;
    }
    ++misses;
    // Three misses in a row are taken as the end of the beam: the piece is cut after them and only
    // one of the three stays in the tally, which may not exceed a sixteenth of the columns.
    if (++consecutive == 3) {
      misses -= 2;
      n = i + 1;
      break;
    }
  }
  if (misses > n / 16) return false;
  // The lowest count seen in at least five columns wins, not the most frequent: 6 columns of one
  // line and 30 of two give one line.
  for (int k = 1; k <= kBeamMaxLines; ++k) {
    if (count[k] < 5) continue;
    lineCount = k;
    thickness = (sum[k] + count[k] / 2) / count[k];
    if (k > 1) thickness /= k;
    return true;
  }
  return false;
}

bool TLocBeamPiece::FitBeamLine(int x, int dx, int& n, const int16_t* values,
                                const CLocStaveParams& params) {
  if (n < 17) return true;
  slope = coefficient = 0;
  double fit[2];
  FitEdgeLine(x + 2 * dx, dx, 5, values + 2, fit);
  const double s0 = fit[0];
  double lo = s0, hi = s0, sumSlope = fit[0], sumCoefficient = fit[1];
  int good = 1, bad = 0, last = n - 7;
  for (int i = 2; i <= n - 12; i += 2) {
    FitEdgeLine(x + (2 + i) * dx, dx, 5, values + 2 + i, fit);
    const double s = fit[0];
    // A window is used only if its slope lies within 1 of the first, the lowest and the highest
    // accepted so far. Two rejected in a row are skipped; a third ends the piece near it.
    if (std::fabs(s - s0) > 1 || std::fabs(s - lo) > 1 || std::fabs(s - hi) > 1) {
      if (++bad > 2) {
        last = i + 3;
        break;
      }
      continue;
    }
    sumSlope += s;
    sumCoefficient += fit[1];
    ++good;
    bad = 0;
    lo = std::min(lo, s);
    hi = std::max(hi, s);
  }
  slope = sumSlope / good;
  coefficient = sumCoefficient / good;
  const int tolerance = (params.GetCut() + 1) / 2;
  int steps = 0;
  // Takes up to five columns off the end while they lie more than about half a cut from the line
  // through values[2]. With n = 40 and no early stop, k starts at 37, the last value; two steps
  // back leave n = 38.
  for (int k = last + 4; steps < 5 && k >= 0; --k, ++steps)
    if (std::abs(values[2] + RoundToPixel(k * dx * slope) - values[2 + k]) <= tolerance) break;
  n = last + 7 - steps;
  return true;
}

void TLocBeamPiece::FitEdgeLine(int firstX, int dx, int count, const int16_t* values,
                                double out[2]) {
  long double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (int i = 0; i < count; ++i) {
    const long double xi = firstX + i * dx, yi = values[i];
    sx += xi;
    sy += yi;
    sxx += xi * xi;
    sxy += xi * yi;
  }
  // Absolute page columns make the two products large and nearly equal: five neighbouring columns
  // give 50 wherever they lie, though near column 3000 each product is about 225 million.
  const long double d = count * sxx - sx * sx;
  if (std::fabs(static_cast<double>(d)) < kBeamDeterminantFloor) {
    out[0] = out[1] = 0;
    return;
  }
  out[0] = static_cast<double>((count * sxy - sx * sy) / d);
  out[1] = static_cast<double>((sy * sxx - sxy * sx) / d);
}

bool IsRectMostlyBlack(const CRect& rect, int16_t* values, const CRunImage& image) {
  if (rect.Width() < 3 || rect.Height() < 3) return true;
  TShortRect area;
  area.Set(rect.left, rect.top, rect.right, rect.bottom);
  if (area.left < 0 || area.top < 0 || area.right > image.Width() || area.bottom > image.Height())
    return false;
  int lo = 0, hi = 0, mean = 0;
  image.GetRowProfile(area, &lo, &hi, &mean, values);
  long sum = 0;
  for (int i = 0; i < area.Height(); ++i) sum += values[i];
  return sum >= (5L * rect.Width() * rect.Height() + 4) / 8;
}

void MeasureSlantedBand(int x, int top, int columns, int height, double slope, int16_t* values,
                        int* min, int* max, int* mean, const CRunImage& image) {
  *min = *max = *mean = 0;
  // Skips the columns left of the page and follows the slope to column 0, which values[0] then
  // describes: x = -4 at slope 0.5 lowers the top by 2.
  if (x < 0) {
    columns += x;
    top += RoundToPixel(-x * slope);
    x = 0;
  }
  columns = std::min(columns, image.Width() - x);
  if (columns <= 0 || height <= 0) return;
  int lo = INT32_MAX, hi = 0;
  long sum = 0;
  for (int i = 0; i < columns; ++i) {
    const int y = top + RoundToPixel(slope * i);
    const int count = BlackInColumn(image, x + i, y, std::min(y + height, image.Height()));
    values[i] = static_cast<int16_t>(count);
    lo = std::min(lo, count);
    hi = std::max(hi, count);
    sum += count;
  }
  *min = lo;
  *max = hi;
  *mean = static_cast<int>((sum + columns / 2) / columns);
}

bool FindBeamLine(int& y1, int& y2, int& yEdge, int x1, int x2, double slope,
                  const CLocStaveParams& params, const CRunImage& image) {
  if (std::abs(y1 - y2) < 4 || std::abs(x1 - x2) < 4) return false;
  int16_t* values = params.GetWorkBuffer(4);
  const int left = std::min(x1, x2), columns = std::abs(x2 - x1);
  // The bands are measured from the left column, but y1 belongs to x1. With x1 on the right, shift
  // carries y1 along the slope to the left end, and is taken off the results again.
  const int shift = x1 > x2 ? RoundAwayFromZero((x2 - x1) * slope) : 0;
  const int reference = std::clamp(y1 + shift, 0, image.Height() - 1);
  const int dir = y2 > y1 ? 1 : -1;
  const int m = (y2 - y1 + 2 * dir) / 4, v = std::abs(m);
  if (v == 0) return false;
  int means[kBeamLineWindows] = {};
  int tops[kBeamLineWindows] = {};
  for (int j = 0; j < kBeamLineWindows; ++j) {
    const int base = reference + (m < 0 ? m : 0) + (j % 2 ? m / 2 : 0);
    tops[j] = base + (j / 2) * m;
    int lo = 0, hi = 0;
    MeasureSlantedBand(left, tops[j], columns, v, slope, values, &lo, &hi, &means[j], image);
  }
  bool found = false;
  int near = 0;
  for (int j = 4; j < kBeamLineWindows; ++j) {
    // Windows j, j - 2 and j - 4 adjoin and cover 3v rows, of which about four fifths must be
    // black: 12 of 15 for v = 5.
    const bool full = means[j] + means[j - 2] + means[j - 4] >= (12 * v + 4) / 5;
    if (!full) {
      if (found) break;
      continue;
    }
    // The near edge is that of window j - 4: its top when searching down, its bottom when
    // searching up.
    if (!found) near = m > 0 ? tops[j] - 2 * m : tops[j] - 3 * m;
    found = true;
    yEdge = m > 0 ? tops[j] + v : tops[j];
  }
  if (!found) return false;
  // The results are overwritten from here on, so a caller may use them only when the checks below
  // pass too.
  const int height = y2 - y1;
  y1 = near - shift;
  y2 = y1 + height;
  yEdge -= shift;

  // The line must go on beside the stem and then end cleanly.
  const int far = std::clamp(2 * x2 - x1, 0, image.Width());
  const int checkLeft = std::min(x1, far), checkColumns = std::abs(far - x1);
  if (checkColumns <= 0) return true;
  int checkTop = std::min(y1, y2);
  if (checkLeft != x1) checkTop += RoundAwayFromZero((checkLeft - x1) * slope);
  int lo = 0, hi = 0, mean = 0;
  MeasureSlantedBand(checkLeft, checkTop, checkColumns, std::abs(y2 - y1), slope, values, &lo, &hi,
                     &mean, image);
  const int half = (std::abs(y2 - y1) + 1) / 2, third = (checkColumns + 2) / 3;
  int count = 0, below = 0;
  bool ended = false;
  for (int step = 0; step < checkColumns; ++step) {
    const int value = values[x1 <= far ? step : checkColumns - 1 - step];
    if (!ended) {
      if (value >= half) continue;
      // Columns are read outward from x1. One weak column is forgiven; the second, adjacent or
      // not, marks the end, which must not come within the first third. A line that never ends
      // also passes.
      if (++below == 1) {
        count = 1;
        continue;
      }
      --count;
      ended = true;
      if (step < third + 1) return false;
      continue;
    }
    if (value > half) ++count;
  }
  // Past the end, about an eighth of the columns may still be more than half black: 8 of 60.
  return count <= (checkColumns + 4) / 8;
}
