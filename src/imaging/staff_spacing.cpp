#include "imaging/staff_spacing.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

#include "imaging/image_pixels.h"

namespace nv {
namespace {

constexpr int kHistogramBins = 150;
constexpr size_t kMaxCentresPerStrip = 32;
constexpr size_t kMaxStavesPerStrip = 20;
constexpr size_t kMaxStaffStrips = 20;
constexpr size_t kStaffStripsNeeded = 5;
constexpr int32_t kStripPitch = 17;  // columns from one strip to the next
constexpr int32_t kStripWidth = 16;
constexpr int32_t kDarkRowInk = 8;  // a row of a line has more ink pixels (of 16)
constexpr int32_t kMaxWindowRows = 1024;
constexpr int32_t kStaffGapTolerance = 3;  // rows by which the gaps of one staff may differ
constexpr int32_t kChainReach = 16;        // rows a staff may move from one strip to the next
constexpr size_t kMinChainForAngle = 5;
constexpr double kDegreesPerRadian = 57.29577950560105;

struct Strip {
  int32_t x0 = 0;
  std::vector<TStaffPoint> staves;
};

// Line centres of one strip over the window: runs of dark rows thinner than
// a fifth of an inch (thicker runs are beams, bars or noteheads in a row).
std::vector<int32_t> FindLineCentres(const std::vector<int32_t>& ink, int32_t windowStart,
                                     int32_t dpi) {
  std::vector<int32_t> centres;
  const int32_t maxRun = dpi / 5 + 1;
  const auto rows = static_cast<int32_t>(ink.size());
  int32_t first = -1;
  for (int32_t r = 0; r < rows && centres.size() < kMaxCentresPerStrip; ++r) {
    const bool dark = ink[static_cast<size_t>(r)] > kDarkRowInk;
    if (dark && first < 0) first = r;
    if (!dark && first >= 0) {
      const int32_t last = r - 1;
      if (last - first + 1 < maxRun) centres.push_back(windowStart + (first + last) / 2);
      first = -1;
    }
  }
  return centres;
}

// Five consecutive centres with nearly equal gaps make a staff, recorded at
// its second line.
std::vector<TStaffPoint> FindStaves(const std::vector<int32_t>& c, int32_t x0) {
  std::vector<TStaffPoint> staves;
  for (size_t k = 1; k + 3 < c.size() && staves.size() < kMaxStavesPerStrip; ++k) {
    const int32_t gap = c[k] - c[k - 1];
    bool even = true;
    for (size_t j = k; j < k + 3; ++j)
      even = even && std::abs(c[j + 1] - c[j] - gap) <= kStaffGapTolerance;
    if (even) staves.push_back({x0, c[k]});
  }
  return staves;
}

// The points of one staff followed across the strips from strip `from`.
std::vector<TStaffPoint> FollowStaff(const std::vector<Strip>& strips, size_t from,
                                     TStaffPoint start) {
  std::vector<TStaffPoint> chain{start};
  auto walk = [&](auto step, auto more) {
    TStaffPoint accepted = start;
    for (size_t s = step(from); more(s); s = step(s)) {
      TStaffPoint point = accepted;
      if (FindNearestStaff(strips[s].staves, &point) < kChainReach) {
        chain.push_back(point);
        accepted = point;
      }
    }
  };
  walk([](size_t s) { return s - 1; }, [](size_t s) { return s != static_cast<size_t>(-1); });
  walk([](size_t s) { return s + 1; }, [&](size_t s) { return s < strips.size(); });
  return chain;
}

double SkewOfChain(const std::vector<TStaffPoint>& chain) {
  double sx = 0, sy = 0, sxy = 0, sxx = 0;
  for (const TStaffPoint& p : chain) {
    sx += p.x;
    sy += p.y;
    sxy += static_cast<double>(p.x) * p.y;
    sxx += static_cast<double>(p.x) * p.x;
  }
  const double n = static_cast<double>(chain.size());
  const double denominator = n * sxx - sx * sx;
  if (denominator == 0) return 0;
  return -std::atan((n * sxy - sx * sy) / denominator) * kDegreesPerRadian;
}

// The most frequent line distance, each bin counted twice with its four
// neighbours; 0 when the histogram is empty.
int32_t SpacingOfHistogram(const int32_t (&bins)[kHistogramBins]) {
  int64_t best = 0;
  int32_t spacing = 0;
  for (int32_t i = 1; i < kHistogramBins; ++i) {
    int64_t smoothed = bins[i];
    for (int32_t j = i - 2; j <= i + 2; ++j)
      if (j > 0 && j < kHistogramBins) smoothed += bins[j];
    if (smoothed > best) {
      best = smoothed;
      spacing = i;
    }
  }
  return spacing;
}

}  // namespace

int32_t FindNearestStaff(const std::vector<TStaffPoint>& staves, TStaffPoint* point) {
  int32_t best = INT32_MAX;
  TStaffPoint nearest = *point;
  for (const TStaffPoint& staff : staves) {
    const int32_t distance = std::abs(staff.y - point->y);
    if (distance < best) {
      best = distance;
      nearest = staff;
    }
  }
  *point = nearest;
  return best;
}

void CountStripInk(const TImage* page, int32_t x0, int32_t firstRow, int32_t endRow,
                   std::vector<int32_t>& counts) {
  counts.assign(static_cast<size_t>(std::max(endRow - firstRow, 0)), 0);
  const int32_t a = x0 >> 3;
  const int32_t b = (x0 + 8) >> 3;
  for (int32_t r = firstRow; r < endRow; ++r) {
    const uint8_t* row = pixels::Row(page, r);
    counts[static_cast<size_t>(r - firstRow)] =
        std::popcount(static_cast<uint8_t>(~row[a])) + std::popcount(static_cast<uint8_t>(~row[b]));
  }
}

// The spacing out value while searching: the distance of the last two line
// centres of the last strip that had two; kept when the search gives up.
double MeasureStaffLineSpacing(TImageHandle handle, bool wantSpacing, int32_t* spacing,
                               int32_t dpi) {
  int32_t spacingSeen = 0;
  const TImage* page = handle ? *handle : nullptr;
  auto finish = [&](double angle) {
    if (spacing) *spacing = spacingSeen;
    return angle;
  };
  if (!page || !page->dib || GetImageBitCount(page) != 1) return finish(0);
  const int32_t width = GetImageWidth(page);
  const int32_t height = GetImageHeight(page);
  const int32_t firstX = (width / 4) & ~7;
  const int32_t stripsEnd = width - width / 4;
  const int32_t windowRows = std::min(height / 2, kMaxWindowRows);
  const int32_t searchEnd = height - height / 8;

  int32_t histogram[kHistogramBins] = {};
  std::vector<Strip> strips;
  std::vector<int32_t> ink;
  bool found = false;
  // Each window starts half a window further down; a window of one row
  // still moves on by a row, or a page of two or three rows never ends.
  for (int32_t y0 = height / 8, y1 = y0 + windowRows; y1 < searchEnd && windowRows > 0;
       y0 = std::max((y0 + y1) / 2, y0 + 1), y1 = y0 + windowRows) {
    strips.clear();
    for (int32_t x0 = firstX; x0 + kStripWidth < stripsEnd && strips.size() < kMaxStaffStrips;
         x0 += kStripPitch) {
      CountStripInk(page, x0, y0, y1, ink);
      const std::vector<int32_t> centres = FindLineCentres(ink, y0, dpi);
      for (size_t k = 1; k < centres.size(); ++k) {
        const int32_t d = centres[k] - centres[k - 1];
        if (d > 0 && d < kHistogramBins) ++histogram[d];
      }
      if (centres.size() >= 2) spacingSeen = centres.back() - centres[centres.size() - 2];
      if (std::vector<TStaffPoint> staves = FindStaves(centres, x0); !staves.empty())
        strips.push_back({x0, std::move(staves)});
    }
    if (strips.size() >= kStaffStripsNeeded) {
      found = true;
      break;
    }
  }
  if (!found) return finish(0);

  size_t best = 0;
  for (size_t s = 1; s < strips.size(); ++s)
    if (strips[s].staves.size() > strips[best].staves.size()) best = s;
  std::vector<TStaffPoint> longest;
  for (const TStaffPoint& staff : strips[best].staves) {
    std::vector<TStaffPoint> chain = FollowStaff(strips, best, staff);
    if (chain.size() > longest.size()) longest = std::move(chain);
  }
  if (wantSpacing) spacingSeen = SpacingOfHistogram(histogram);
  if (longest.size() < kMinChainForAngle) return finish(0);
  return finish(SkewOfChain(longest));
}

}  // namespace nv
