// Notehead measurement: how wide the head beside a stem really is, whether
// it is hollow or filled, and how well it matches, from fuzzy feature
// tables over its column and row profiles.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "recognition/control/run_image.h"
#include "recognition/control/stave_params.h"
#include "recognition/control/stave_table.h"
#include "recognition/shapes/loc_stem.h"

namespace {

// Rows of the fuzzy tables: weight, zero below, zero above, one from, one to.
struct TTrapezoid {
  double weight, zeroBelow, oneFrom, oneTo, zeroAbove;
};
constexpr TTrapezoid kHollowTable[] = {
    {1.0, 0.66, 0.75, 1.25, 1.5},  // width / hollow mean
    {1.0, 0.2, 0.25, 0.75, 0.9},   // fill per column
    {1.0, 0.44, 0.66, 1.0, 1.0},   // balance of the halves
    {1.0, 0, 0, 0.25, 0.33},       // open rows
    {1.0, 0.33, 0.5, 0.95, 1.0},   // hole inside
    {1.0, 0.1, 0.25, 1.0, 1.0},    // hole top
    {1.0, 0.1, 0.25, 1.0, 1.0},    // hole bottom
};
constexpr TTrapezoid kFilledTable[] = {
    {1.15, 0.6, 0.75, 1.3, 1.55},  // width / black mean
    {1.0, -0.2, -0.15, 1.0, 1.0},  // column rises
    {1.0, -0.15, 0, 1.0, 1.0},     // row shape
    {0.5, 0.6, 0.8, 1.0, 1.0},     // central columns fill
    {1.75, 0.91, 0.96, 1.0, 1.0},  // central block fill
    {1.0, 0, 0, 1.5, 1.5},         // defects
    {1.15, 0, 0, 0.425, 0.525},    // thin middle
};
constexpr double kHollowStage1 = 0.75;
constexpr double kHollowAccept = 0.9;
constexpr double kFilledAccept = 0.85;
constexpr double kSolidShare = 0.975;
// The scores a head needs where the far head of a second beside it says a
// head must be there: wear that breaks a hollow head's outline or leaves
// specks in a filled one costs these tables a little.
constexpr double kPartnerHollowAccept = 0.8;
constexpr double kPartnerFilledAccept = 0.75;

template <size_t N>
double Score(const TTrapezoid (&table)[N], const double* values, size_t count) {
  TFuzzyFeature rows[N + 1];
  for (size_t i = 0; i < count; ++i)
    rows[i] = {table[i].weight,
               table[i].zeroBelow,
               table[i].zeroAbove,
               table[i].oneFrom,
               table[i].oneTo,
               values[i],
               0};
  return ComputeFuzzyScore(rows, static_cast<int>(count) + 1);
}

// Black pixels per row of the rectangle (clipped to the page; rows outside
// count 0).
std::vector<int> RowCounts(const CRunImage& image, const CRect& r) {
  std::vector<int> counts(static_cast<size_t>(std::max(r.Height(), 0)), 0);
  const int left = std::max(r.left, 0), right = std::min(r.right, image.Width());
  for (int y = std::max(r.top, 0); y < std::min(r.bottom, image.Height()); ++y)
    if (TRunLine line = image.GetRowRecord(y))
      counts[static_cast<size_t>(y - r.top)] = CountBlackInRun(left, right, line);
  return counts;
}

std::vector<int> ColumnCounts(const CRunImage& image, const CRect& r) {
  std::vector<int> counts(static_cast<size_t>(std::max(r.Width(), 0)), 0);
  const int top = std::max(r.top, 0), bottom = std::min(r.bottom, image.Height());
  for (int x = std::max(r.left, 0); x < std::min(r.right, image.Width()); ++x)
    if (TRunLine line = image.GetColumnRecord(x))
      counts[static_cast<size_t>(x - r.left)] = CountBlackInRun(top, bottom, line);
  return counts;
}

}  // namespace

int CLocNote::EstimateBlackWidth(const int16_t* values, int n, int blackMean, int boxHeight) const {
  if (n < 1) return 0;
  long sum = 0;
  for (int i = 0; i < n; ++i) sum += values[i];
  const int mean = static_cast<int>((sum + n / 2) / n);
  const int b = std::min(mean, (boxHeight + 1) / 2 + 1);
  const auto at = [&](int k) { return values[leftOfStem ? n - 1 - k : k]; };
  int k = std::min((boxHeight + 2) / 4, n - 1);
  while (k < n - 1 && at(k) >= b) ++k;
  const int width = k + 1;
  if (width < (4 * blackMean) / 3) return width;
  // Two heads side by side: the valley between them.
  const int last = std::min((5 * blackMean + 2) / 4, n - 4);
  for (int p = std::max((3 * blackMean + 2) / 4, 3); p < last; ++p) {
    int greater = 0, smaller = 0;
    for (int d = 1; d <= 3; ++d)
      for (int q : {p - d, p + d}) {
        if (at(q) > at(p))
          ++greater;
        else if (at(q) < at(p))
          ++smaller;
      }
    if (greater - smaller > 3) return p + 1;
  }
  return width;
}

int CLocNote::EstimateHollowWidth(const int16_t* values, int n, int hollowMean) const {
  if (n <= 0) return 0;
  long sum = 0;
  for (int i = 0; i < n; ++i) sum += values[i];
  const int mean = static_cast<int>((sum + n / 2) / n);
  const auto at = [&](int k) { return values[leftOfStem ? n - 1 - k : k]; };
  bool armed = true;
  int d = 0, stop = n - 1;
  for (int k = 0; k < n - 1; ++k) {
    if (at(k) >= mean - 1) {
      armed = true;
    } else if (armed) {
      armed = false;
      if (d != 0 && k >= (3 * hollowMean + 3) / 5) {
        stop = k;
        break;
      }
      d = k;
    }
  }
  int width = stop;
  if (d > 0 && std::abs(width - hollowMean) >= std::abs(d - hollowMean) - 1) width = d;
  if (width < (3 * hollowMean - 1) / 2) return width;
  for (int k = std::max((3 * hollowMean + 2) / 4, 1); k < n; ++k)
    if (at(k) > at(k - 1)) return k;
  return width;
}

int CLocNote::MeasureHead(const CRunImage& image, int leftSide, int code, CRect& box,
                          const CLocStaveParams& params, int partnerFill) {
  keep = 0;
  int16_t* values = params.GetWorkBuffer(4);
  const int width = box.Width(), height = box.Height();
  if (width <= 0 || height <= 0) return 0;
  CRect wide = box;
  if (leftSide)
    wide.left = std::max(0, box.left - 3 * width / 4);
  else
    wide.right = std::min(image.Width() - 1, box.right + 3 * width / 4);
  const std::vector<int> columns = ColumnCounts(image, wide);
  const int n = static_cast<int>(columns.size());
  if (n <= 0) return 0;
  for (int i = 0; i < n; ++i) values[i] = static_cast<int16_t>(columns[static_cast<size_t>(i)]);
  for (int i = 1; i < n; ++i) values[i] = static_cast<int16_t>((values[i - 1] + values[i]) / 2);
  leftOfStem = leftSide;
  position = code;

  int hB = EstimateBlackWidth(values, n, params.GetMeanA(), height);
  const int hH = EstimateHollowWidth(values, n, params.GetMeanB());
  const int low = width / 2, high = (3 * width - 1) / 2 + 1;
  if (hB <= low || hB > high) hB = hH;
  const CRect original = box;
  const auto attempt = [&](int w, bool hollow) {
    w = std::min(w, n);
    CRect head = original;
    const int16_t* headValues = values;
    if (leftSide) {
      head.left = head.right - w;
      headValues = values + (n - w);
    } else {
      head.right = head.left + w;
    }
    headRect = head;
    box = head;
    if (partnerFill >= 0 && (partnerFill == 0) != hollow) return false;
    score = 0;
    bool accepted = hollow ? HollowHeadTest(image, headValues, params)
                           : FilledHeadTest(image, headValues, params);
    if (!accepted && partnerFill >= 0 &&
        score > (hollow ? kPartnerHollowAccept : kPartnerFilledAccept)) {
      accepted = true;
      filled = hollow ? 0 : 1;
    }
    keep = accepted ? 1 : 0;
    return accepted;
  };
  if (hH > low && hH <= high && attempt(hH, true)) return keep;
  if (hB > low && hB <= high && attempt(hB, false)) return keep;
  if (hH - hB > height / 6 && hB > 0) attempt(hB, true);
  return keep;
}

bool CLocNote::FilledHeadTest(const CRunImage& image, const int16_t* values,
                              const CLocStaveParams& params) {
  const CRect& r = headRect;
  const int w = r.Width(), h = r.Height(), mean = params.GetMeanA(),
            staveHeight = params.GetHeight();
  if (w <= 1 || h <= 1 || mean <= 1) return false;
  long s = 0;
  for (int i = 1; i <= w - 3; ++i) s += values[i];
  const long cells = static_cast<long>(w - 3) * h;
  if (cells > 0 && s > kSolidShare * static_cast<double>(cells)) {
    score = 1.0;
    filled = 1;
    return true;
  }
  if (s < cells / 2) return false;
  double f[7];
  const int u = w < staveHeight / 4 ? staveHeight / 4 + mean - w - 1 : mean;
  f[0] = u != 0 ? static_cast<double>(w) / u : 0;
  if (w < (3 * h) / 4 || w < staveHeight / 6) return false;
  // Column rises from both ends towards the centre.
  int rises = 0, falls = 0;
  const int centre = w / 2;
  for (int i = 1; i <= centre; ++i) {
    if (values[i] > values[i - 1])
      ++rises;
    else if (values[i] < values[i - 1])
      ++falls;
  }
  for (int i = w - 2; i >= centre; --i) {
    if (values[i] > values[i + 1])
      ++rises;
    else if (values[i] < values[i + 1])
      ++falls;
  }
  f[1] = static_cast<double>(rises - falls) / w;
  // The row shape: widening to the peak row, narrowing after it.
  const int K = r.top + (h + 5) / 8, E = r.bottom - (h + 5) / 8;
  int good = 0, bad = 0;
  if (E - K >= 2) {
    const std::vector<int> rows = RowCounts(image, CRect(r.left, K, r.right, E));
    const int L = leftOfStem ? E - ((E - K + 2) * 3) / 8 : K + ((E - K + 2) * 3) / 8;
    const int O = (K + 1 + E) / 2;
    for (int i = K + 1; i < E; ++i) {
      const int d = rows[static_cast<size_t>(i - K)] - rows[static_cast<size_t>(i - K - 1)];
      if (i < L) {
        if (d > 0)
          ++good;
        else if (d < 0 && i < O)
          ++bad;
      } else {
        if (d < 0)
          ++good;
        else if (d > 0 && i > L && i > O)
          ++bad;
      }
    }
    if (bad < 3) good += 3 - bad;
  } else {
    good = 3;
  }
  f[2] = static_cast<double>(good - 2 * bad) / w;
  const int c0 = w / 4, c1 = w - w / 4;
  long central = 0;
  for (int i = c0; i < c1; ++i) central += values[i];
  f[3] = c1 > c0 ? static_cast<double>(central) / (static_cast<double>(h) * (c1 - c0)) : 0;
  const CRect block(r.left + w / 4, r.top + 2 * (h / 8), r.right - w / 4,
                    r.bottom - 2 * (h / 8) - 1);
  long blockSum = 0;
  for (int v : RowCounts(image, block)) blockSum += v;
  f[4] = block.Width() > 0 && block.Height() > 0
             ? static_cast<double>(blockSum) / (block.Width() * block.Height())
             : 0;
  // Defects: a tall stroke beside the head, rows broken into pieces.
  CRect grown(r.left - w / 8, r.top - h / 2, r.right + w / 8, r.bottom + h / 2);
  grown.left = std::max(grown.left, 0);
  grown.top = std::max(grown.top, 0);
  grown.right = std::min(grown.right, image.Width());
  grown.bottom = std::min(grown.bottom, image.Height());
  const std::vector<int> cols = ColumnCounts(image, grown);
  const int gn = static_cast<int>(cols.size()), gh = grown.Height();
  int defects = 0;
  for (int i = std::max((w + 2) / 4 + 1, 2); i + 1 < gn - (w + 2) / 4; ++i) {
    const auto c = [&](int k) { return cols[static_cast<size_t>(k)]; };
    if (8 * c(i) >= 7 * gh && 8 * c(i - 1) < 7 * gh &&
        (c(i) + c(i + 1)) / 2 > (c(i - 2) + c(i - 1)) / 2 + h / 2)
      defects += 2;
  }
  for (int y = r.top; y < r.bottom; ++y) {
    int whiteRuns = 0;
    for (int x = r.left; x < r.right;) {
      int s0 = x, e0 = 0;
      const bool white = image.GetRowRunAt(&s0, &e0, y);
      if (white) ++whiteRuns;
      x = std::max(e0, x + 1);
    }
    if (whiteRuns >= 3) ++defects;
  }
  f[5] = defects;
  // A thin middle next to the stem.
  const int middle = (grown.top + grown.bottom) / 2, margin = (h + 4) / 8;
  int thin = 0;
  for (int k = 0; k <= w / 4; ++k) {
    const int x = leftOfStem ? r.right - 1 - k : r.left + k;
    int s0 = middle, e0 = 0;
    image.GetColumnRunAt(x, &s0, &e0);
    if (s0 > r.top + margin && e0 < r.bottom - margin) ++thin;
  }
  f[6] = 2.0 * thin / h;
  score = Score(kFilledTable, f, 7);
  if (score <= kFilledAccept) return false;
  filled = 1;
  return true;
}

bool CLocNote::HollowHeadTest(const CRunImage& image, const int16_t* values,
                              const CLocStaveParams& params) {
  const CRect& r = headRect;
  const int w = r.Width(), h = r.Height(), mean = params.GetMeanB();
  if (w <= 1 || h <= 1 || mean <= 1) return false;
  const bool onLine = position % 2 == 0;
  const int lineInk = params.GetStave() ? params.GetStave()->lineInk : 0;
  double f[7];
  f[0] = static_cast<double>(w) / mean;
  const int a0 = w / 8, a1 = w - w / 8;
  long fill = 0;
  for (int i = a0; i < a1; ++i) fill += values[i];
  if (onLine) fill = std::max(0L, fill - static_cast<long>((lineInk + 3) / 10) * (a1 - a0));
  f[1] = a1 > a0 ? std::floor(static_cast<double>(fill) / (a1 - a0) + 0.5) / h : 0;
  const auto halfMean = [&](int from, int to) {
    long sum = 0;
    for (int i = from; i < to; ++i) sum += values[i];
    return to > from ? static_cast<double>(sum) / (to - from) : 0.0;
  };
  const double leftHalf = halfMean(a0, w / 2), rightHalf = halfMean(w / 2, a1);
  f[2] = leftHalf > 0 && rightHalf > 0
             ? std::min(leftHalf, rightHalf) / std::max(leftHalf, rightHalf)
             : 0;
  // Open rows: the hole reaching out of the head.
  const int inset = (w + 3) / 5;
  const int B = leftOfStem ? r.right - 1 - inset : r.left + inset;
  const int J = leftOfStem ? r.left + inset : r.right - 1 - inset;
  const int centreX = (r.left + r.right) / 2, centreY = (r.top + r.bottom) / 2;
  int open = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    int ws = B, we = 0;
    const bool white = image.GetRowRunAt(&ws, &we, y);
    if (white) {
      const bool farOut = leftOfStem ? ws < r.left - 2 : we > r.right + 2;
      const bool stemOut =
          leftOfStem ? (we > r.right + 2 && ws < centreX) : (ws < r.left - 2 && we > centreX);
      if (farOut) ++open;
      if (stemOut) ++open;
      const bool endsBeforeJ = leftOfStem ? ws > J : we < J;
      if (endsBeforeJ) {
        int bs = leftOfStem ? ws - 1 : we, be = 0;
        image.GetRowRunAt(&bs, &be, y);
        if (leftOfStem ? bs > J : be < J) ++open;
      }
    } else if (!leftOfStem && y > centreY && ws > r.left + 2) {
      ++open;
    }
  }
  f[3] = static_cast<double>(open) / h;
  score = Score(kHollowTable, f, 4);
  if (score < kHollowStage1) return false;

  // The hole, column by column.
  std::vector<int> tops, bottoms;
  int y = r.bottom - h / 4, retries = 0, started = -1;
  for (int x = r.left + 3; x < r.right; ++x) {
    int s0 = y, e0 = 0;
    bool white = image.GetColumnRunAt(x, &s0, &e0);
    if (!white && y > centreY + 2) {
      s0 = y - 1;
      white = image.GetColumnRunAt(x, &s0, &e0);
      if (white) ++retries;
    }
    if (!white) {
      if (started >= 0) break;
      continue;
    }
    if (started < 0) started = x;
    tops.push_back(s0);
    bottoms.push_back(e0);
    // The middle of the run's part inside the box: where wear broke the
    // outline the hole's run leaks out, and following it out there would
    // lose the hole.
    y = std::clamp(
        (std::max(s0, static_cast<int>(r.top)) + std::min(e0, static_cast<int>(r.bottom))) / 2,
        static_cast<int>(r.top), static_cast<int>(r.bottom) - 1);
  }
  if (started < 0 || started - r.left >= w / 2) {
    score = 0;  // no hole: no head, whatever the profile said
    return false;
  }
  int fills = 0, upperOnly = 0;
  // The hole's top edge right of the columns traced from below, as the
  // trace from the right saw it (left to right).
  std::vector<int> topsBeyond;
  if (onLine) {
    // The line crosses the hole: the trace from below saw its lower part
    // only. The upper part is traced from the right, below the head's top.
    for (int& t : tops) t = centreY;
    std::vector<std::pair<int, int>> upper;  // (column, top) from the right
    int yy = r.top + h / 4, reach = -1;
    for (int x = r.right - 4; x >= r.left; --x) {
      int s0 = yy, e0 = 0;
      if (!image.GetColumnRunAt(x, &s0, &e0) || e0 - s0 > h) {
        if (!upper.empty()) break;
        continue;
      }
      upper.emplace_back(x, s0);
      reach = x;
      yy = std::clamp((std::max(s0, static_cast<int>(r.top)) + e0) / 2, static_cast<int>(r.top),
                      centreY);
    }
    // The upper part is the hole's if it reaches over the head's middle, or
    // back over the lower part's last columns: where the line crosses a
    // slanting hole as its lower part ends, wear that thickens the outline
    // and the line leaves the upper part wholly right of the middle.
    const int lowerEnd = started + static_cast<int>(tops.size());
    if (reach >= 0 && reach < std::max(centreX, lowerEnd)) {
      const bool lowerInside =
          std::all_of(bottoms.begin(), bottoms.end(), [&r](int b) { return b <= r.bottom + 2; });
      for (const auto& [x, t] : upper)
        if (const int i = x - started; i >= 0 && i < static_cast<int>(tops.size())) {
          tops[static_cast<size_t>(i)] = t;
          ++fills;
        } else if (lowerInside && t >= r.top - 2) {
          ++upperOnly;
          if (i >= static_cast<int>(tops.size())) topsBeyond.insert(topsBeyond.begin(), t);
        }
      // A line thick beside the head (a ledger line on a coarse scan)
      // leaves little of the hole below it: the hole's columns seen only
      // above the line are the hole's too. The hole rises aslant, so its
      // upper part leaves some of the lower part's columns; the hole of a
      // head over the line spans all the columns of the one under it.
      if (fills >= static_cast<int>(tops.size())) {
        upperOnly = 0;
        topsBeyond.clear();
      }
      // The edge goes on right of the lower part only where the upper part
      // rose aslant off it: over a third of the lower part's columns not
      // seen above the line.
      if (3 * fills >= 2 * static_cast<int>(tops.size())) topsBeyond.clear();
    }
  }
  const int k = static_cast<int>(tops.size());
  if (k == 0) {
    score = 0;
    return false;
  }
  const int L = std::clamp(w / 20, 1, 2);
  int inside = 0;
  for (int i = 0; i < k; ++i) {
    if (bottoms[static_cast<size_t>(i)] <= r.bottom + 2) ++inside;
    if (tops[static_cast<size_t>(i)] >= r.top - 2) ++inside;
  }
  double f4count = inside / 2.0;
  if (onLine) f4count += (w + 4) / 8 + upperOnly;
  f[4] = f4count / w;
  if (onLine) f[4] = std::min(f[4], 0.95);
  const int strayLimit = (3 * h + 4) / 8;
  int good = (fills + 1) / 2, bad = 0, strays = 0;
  // The top edge's shape: over the line, the hole's upper part may lie
  // right of its lower part (a thick line on a turned or coarse page), and
  // its edge goes on there.
  std::vector<int> edge = tops;
  edge.insert(edge.end(), topsBeyond.begin(), topsBeyond.end());
  const int ke = static_cast<int>(edge.size());
  for (int i = ke - 2; i >= 0; --i) {
    const int t = edge[static_cast<size_t>(i)], next = edge[static_cast<size_t>(i + 1)];
    if (t < r.top - strayLimit) {
      ++strays;
      continue;
    }
    const bool nearEnd = i >= ke - 1 - (L + 1);
    if (next < t)
      (nearEnd ? bad : good)++;
    else if (next > t)
      (nearEnd ? good : bad)++;
  }
  if (onLine && bad < 3) good = std::min(good + 3 - bad, ke);
  f[5] = (good - bad - 1.5 * strays) / h;
  good = (retries + (onLine ? fills : 0) + 1) / 2;
  bad = strays = 0;
  for (int i = 1; i < k; ++i) {
    const int b = bottoms[static_cast<size_t>(i)], previous = bottoms[static_cast<size_t>(i - 1)];
    if (b > r.bottom + strayLimit) {
      ++strays;
      continue;
    }
    const bool nearStart = i < L;
    if (b < previous)
      (nearStart ? bad : good)++;
    else if (b > previous)
      (nearStart ? good : bad)++;
  }
  f[6] = (good - bad - 1.5 * strays) / h;
  score = Score(kHollowTable, f, 7);
  if (score <= kHollowAccept) return false;
  filled = 0;
  return true;
}
