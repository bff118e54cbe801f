// The flags at a stem's free end, counted two ways: dark stretches in a
// band right of the stem (for the heavy flags of hymnal fonts), or humps
// of the run lengths right of the stroke, each traced as a slanted
// segment.
#include <algorithm>
#include <cstdlib>

#include "recognition/control/recog_engine.h"
#include "recognition/control/stave_params.h"
#include "recognition/control/stave_table.h"
#include "recognition/shapes/loc_stem.h"

namespace {

constexpr int kMostFlagSegments = 6;
constexpr int kFlagJump = 5;
// How far right of its rectangle's last column a thin stem is followed.
constexpr int kFlagStemStep = 2;
constexpr int16_t kInvalidValue = -1;

TShortRect FlagRect(int left, int top, int right, int bottom) {
  TShortRect r;
  r.Set(left, top, right, bottom);
  return r;
}

CRect FromShort(const TShortRect& r) {
  return CRect(r.left, r.top, r.right, r.bottom);
}

// Wear rags a flag's edge: a row or two a pixel or so short of the rows
// around them, where the flag still widens towards its root. Returns the
// row where the profile is back at least as wide as at `top` within `rows`
// rows without falling by more than a quarter, else -1. The paper between
// two flags of a stack falls much further.
int RaggedDipEnd(const int16_t* p, int top, int n, int rows) {
  const int floor = p[top] - std::max(1, p[top] / 4);
  for (int k = top + 1; k < n && k <= top + rows; ++k) {
    if (p[k] < floor) return -1;
    if (p[k] >= p[top]) return k;
  }
  return -1;
}

}  // namespace

int CRecogEngine::CheckStemProfile(const CRect& stem, bool headsAtBottom, CRect& flags,
                                   const CLocStaveParams& params) const {
  const int h = params.GetHeight(), w = params.GetMeanA();
  const int top = headsAtBottom ? stem.top : stem.top + h / 4;
  const int bottom = headsAtBottom ? stem.bottom - h / 4 : stem.bottom;
  const TShortRect band =
      FlagRect(stem.right, top, std::min(stem.right + w, RunImage().Width()), bottom);
  if (band.IsEmpty() || band.top < 0 || band.bottom > RunImage().Height() || w <= 0) return 0;
  int16_t* rows = params.GetWorkBuffer(4);
  int lo = 0, hi = 0, mean = 0;
  RunImage().GetRowProfile(band, &lo, &hi, &mean, rows);
  int count = 0;
  bool found = false;
  const int n = band.Height();
  for (int i = 0; i < n;) {
    if (rows[i] * 3 <= w) {
      ++i;
      continue;
    }
    const int start = i;
    while (i < n && rows[i] * 3 >= w) ++i;
    const int length = i - start;
    if (length <= h / 8) continue;
    long sum = 0;
    for (int k = start; k < i; ++k) sum += rows[k];
    // A solid blob (a notehead) fills more than 3/4 of its stretch.
    if (sum * 4 > 3L * length * w) continue;
    const CRect group(band.left, band.top + start, band.right, band.top + i);
    flags = found ? UnionOf(flags, group) : group;
    found = true;
    count += (length + h / 8) / std::max(h / 4, 1);
  }
  return count;
}

void CRecogEngine::RunLengthProfile(int x, int top, int bottom, int clipX, int16_t* buffer) const {
  for (int y = top; y < bottom; ++y) {
    int start = x, end = x;
    const bool white = RunImage().GetRowRunAt(&start, &end, y);
    buffer[y - top] = static_cast<int16_t>(white ? 0 : std::max(0, std::min(end, clipX) - x));
  }
}

void CRecogEngine::CleanProfile(int16_t* p, int count, int limit, bool clean) {
  if (count <= 0) return;
  if (clean) {
    int last = p[0] > limit ? kInvalidValue : p[0];
    if (p[0] > limit) p[0] = kInvalidValue;
    for (int i = 1; i < count; ++i) {
      if (p[i] > limit) {
        p[i] = kInvalidValue;
        continue;
      }
      if (last != kInvalidValue && std::abs(p[i] - last) > kFlagJump) {
        p[i] = kInvalidValue;
        // The value after a jump is compared with the one before it.
        if (i + 1 < count) ++i, last = p[i] > limit ? kInvalidValue : p[i];
        continue;
      }
      last = p[i];
    }
    const auto lone = [&](int i, int side, int other) {
      if (p[i] == kInvalidValue || p[side] != kInvalidValue) return false;
      return other < 0 || other >= count || p[other] == kInvalidValue || p[other] * 3 < p[i] * 2;
    };
    for (int i = 1; i < count; ++i)
      if (lone(i, i - 1, i + 1)) p[i] = kInvalidValue;
    for (int i = count - 2; i >= 0; --i)
      if (lone(i, i + 1, i - 1)) p[i] = kInvalidValue;
  }
  for (int i = 0; i < count;) {
    if (p[i] != kInvalidValue) {
      ++i;
      continue;
    }
    const int start = i;
    while (i < count && p[i] == kInvalidValue) ++i;
    const int before = start > 0 ? p[start - 1] : 0, after = i < count ? p[i] : 0;
    const int span = i - start + 1;
    for (int k = start; k < i; ++k)
      p[k] = static_cast<int16_t>(before + (after - before) * (k - start + 1) / span);
  }
}

bool CRecogEngine::TraceFlag(TShortRect& box, int humpRow, int humpValue, int stemWidth,
                             const CLocStaveParams& params, bool headsAtBottom) const {
  const CRunImage& image = RunImage();
  const int h = params.GetHeight();
  const int x0 = box.left, stemTop = box.top, stemBottom = box.top + box.bottom;
  const int weight = params.GetStave() ? params.GetStave()->lineInk : h / 16;
  const int lineWeight = std::max(1, (weight + 4) / 5);
  const int step = headsAtBottom ? 1 : -1;
  const int middle = x0 - stemWidth / 2;
  int x = x0, length = std::max(humpValue, 1);
  // The first probe goes where the flag extends further beyond the row.
  const auto extent = [&](int column, int y) {
    int start = y + step, end = start;
    if (column < 0 || column >= image.Width() || start < 0 || start >= image.Height()) return 0;
    return image.GetColumnRunAt(column, &start, &end) ? 0 : end - start;
  };
  bool preferEnd = extent(x0 + length, humpRow) > extent(x0 + length / 2, humpRow);
  int traced = 0, missing = 0, consecutive = 0, reach = 0, offStem = 0;
  double slope = 0;
  int lastCentre = -1;
  for (int y = humpRow; y >= 0 && y < image.Height(); y += step) {
    const int probes[3] = {preferEnd ? x + length : x + length / 2,
                           preferEnd ? x + length / 2 : x + length,
                           preferEnd ? x + length : x + length / 2};
    int runStart = -1, runEnd = -1, besideStart = -1, besideEnd = -1;
    for (int probe : probes) {
      if (probe < 0 || probe >= image.Width()) continue;
      int start = probe, end = probe;
      if (image.GetRowRunAt(&start, &end, y)) {
        // White: the black run just beside the gap, when its edge lies in
        // the flag's span. The span stays beside the stem, except on the
        // rows after a miss (a staff line crossed): there it lies where the
        // trace has followed the flag, as a thin flag that has left the
        // stem is found again only there. The flag runs away from the
        // stem, so the run beyond the gap comes first: the one before it
        // is on the stem's side, where the next flag's root grows beside a
        // flag that has left the stem. That one waits for the other
        // probes: a broad flag's edge leaves the stem faster than the trace
        // follows it, and the next probe may still stand in its ink.
        const int from = consecutive > 0 ? x : x0;
        if (end >= from && end <= from + length) {
          int s = end, e = end;
          if (!image.GetRowRunAt(&s, &e, y)) runStart = s, runEnd = e;
        }
        if (runStart < 0 && besideStart < 0 && start - 1 >= from && start - 1 <= from + length) {
          int s = start - 1, e = s;
          image.GetRowRunAt(&s, &e, y);
          besideStart = s, besideEnd = e;
        }
        if (runStart >= 0) break;
        continue;
      }
      runStart = start, runEnd = end;
      break;
    }
    if (runStart < 0) runStart = besideStart, runEnd = besideEnd;
    if (runStart < 0) break;
    // Past a staff line, a run less than half the flag's width is a pixel
    // of the line's step on a levelled page, which would pull the trace
    // back onto the stem: the flag is taken up again by the longest run
    // the probes stand in.
    if (consecutive > 0 && 2 * (runEnd - std::max(runStart, middle)) < length)
      for (int probe : probes) {
        int start = probe, end = probe;
        if (probe < 0 || probe >= image.Width() || image.GetRowRunAt(&start, &end, y)) continue;
        const int longer = end - std::max(start, middle);
        if (longer > runEnd - std::max(runStart, middle) && longer <= humpValue + 1 &&
            2 * longer <= 3 * length)
          runStart = start, runEnd = end;
      }
    if (runStart < middle) runStart = middle;
    const int run = runEnd - runStart;
    const bool miss = run <= 0 || run > humpValue + 1 || 2 * run > 3 * length;
    if (!miss) {
      x = (x + 3 * runStart) / 4;
      length = (length + 3 * run) / 4;
      traced += consecutive + 1;
      // A run that ends within a staff line's weight of the stem's edge is
      // the stroke itself (leaning a column on a turned page), which the
      // trace follows where the flag thins out.
      if (runEnd - x0 > lineWeight) ++offStem;
      missing += consecutive;
      consecutive = 0;
      const int centre = (runStart + runEnd) / 2;
      if (lastCentre >= 0) slope = (slope + (centre - lastCentre)) / 2;
      lastCentre = centre;
      reach = std::max(reach, runEnd - x0);
      continue;
    }
    ++consecutive;
    if (missing + consecutive > weight) break;
    if (consecutive % 3 != 0)
      x += slope > 0 ? 1 : slope < 0 ? -1 : 0;
    else
      ++length;
  }
  const int first = headsAtBottom ? humpRow : humpRow - traced;
  const int last = headsAtBottom ? humpRow + traced : humpRow;
  // Wear breaks a flag's tail off and loses rows along it, but what is
  // left still reaches as far from the stem as a flag does; a slur's end,
  // a beam's end or a dot beside the stem gives a short trace that stays
  // close to it.
  const bool longEnough = traced > h / 5 || (20 * traced > 3 * h && 5 * reach >= h);
  // A piece of a worn staff line on the stem's end leaves the stem for a
  // row or so, and its trace goes on down the stem; a flag leaves it over
  // more rows than half a staff line's weight, even a small flag at a low
  // resolution.
  const bool counts = longEnough && first >= stemTop - h / 4 && last <= stemBottom + h / 4 &&
                      2 * missing <= traced && reach >= h / 8 && 2 * offStem > lineWeight;
  if (counts) box = FlagRect(x0, first, x0 + reach, last);
  return counts;
}

int CRecogEngine::CheckStemSegment(const CRect& stem, bool headsAtBottom, CRect& flags,
                                   const CLocStaveParams& params) const {
  const int h = params.GetHeight();
  const int n = stem.Height();
  if (n <= 2 || h <= 0) return 0;
  int16_t* p = params.GetWorkBuffer(4);
  const int x = stem.right - 1, stemWidth = stem.Width();
  RunLengthProfile(x, stem.top, stem.bottom, RunImage().Width(), p);
  // A thin stem on a turned and levelled page steps a column or two to the
  // right along its length, and a flag's root then begins beyond a white x:
  // the row's run is read where the stroke went.
  for (int i = 0; i < n; ++i)
    for (int side = x + 1; p[i] == 0 && side <= x + kFlagStemStep && side < RunImage().Width();
         ++side) {
      int start = side, end = side;
      if (!RunImage().GetRowRunAt(&start, &end, stem.top + i))
        p[i] = static_cast<int16_t>(end - side);
    }
  // The stroke's own width is no flag.
  for (int i = 0; i < n; ++i) p[i] = static_cast<int16_t>(std::max(0, p[i] - 1));
  CleanProfile(p, n, h / 5, true);
  int count = 0, position = 0;
  bool found = false;
  const int lineWeight = std::max(1, params.GetLineWeight());
  const int raggedRows = std::max(2, h / 20);
  // A hump whose trace was cut short, kept until the next hump is traced.
  int shortTop = -1, shortValue = 0;
  for (int segment = 0; segment < kMostFlagSegments && position < n - 1; ++segment) {
    int i = position + 1;
    // The climb to the hump's widest row goes on past a ragged edge.
    for (;;) {
      while (i + 1 < n && p[i + 1] >= p[i]) ++i;
      const int on = RaggedDipEnd(p, i, n, raggedRows);
      if (on < 0) break;
      i = on;
    }
    const int top = i, value = p[i];
    // The hump ends where the profile rises again from low down: a flag
    // of a down stem thins out along the stroke into the next flag's
    // widest row, so the rise starts from a few pixels, not from white.
    while (i + 1 < n && (p[i + 1] <= p[i] || p[i] > value / 3 + 1) && p[i + 1] > 1) ++i;
    const int humpStart = position + 1;
    position = i;
    if (value <= 1 || top == 0 || top == humpStart - 1) continue;
    // The flag thins out towards the stem's free end without breaking off.
    bool smooth = true;
    const int away = headsAtBottom ? -1 : 1;
    for (int k = top; k + away >= 0 && k + away < n; k += away) {
      const int now = p[k], next = p[k + away];
      if (next > now || next * 2 <= value) break;
      if (now - next > std::max(now / 2, 1)) {
        smooth = false;
        break;
      }
    }
    if (!smooth) continue;
    TShortRect box = FlagRect(stem.right, stem.top, stem.right + 1, n);
    if (!TraceFlag(box, stem.top + top, value, stemWidth, params, headsAtBottom)) {
      // A flag's root is thicker than a staff line where it is widest; a
      // piece of a worn staff line beside the stem is as thick as the line.
      int first = top, last = top;
      while (first > 0 && 2 * p[first - 1] >= value) --first;
      while (last + 1 < n && 2 * p[last + 1] >= value) ++last;
      if (last - first + 1 > 2 * lineWeight) shortTop = top, shortValue = value;
      continue;
    }
    flags = found ? UnionOf(flags, FromShort(box)) : FromShort(box);
    found = true;
    ++count;
    // At a low resolution the paper between two flags of a stack is a
    // pixel or two, and where a staff line crosses a flag just beside the
    // next flag's root, its trace stops after a few rows. A hump as wide as
    // this flag, less than a staff space before it, is its neighbour in the
    // stack.
    if (shortTop >= 0 && top - shortTop <= h / 4 && 4 * shortValue >= 3 * value) ++count;
    shortTop = -1;
  }
  return count;
}
