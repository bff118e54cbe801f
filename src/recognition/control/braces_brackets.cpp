// Braces and brackets left of the staves: the dark strokes left of every
// stave and left of every gap between joined staves are found by walking
// the column profile from the right, and told apart by the shape of their
// column-height distribution: a brace's curved stroke gives heights that
// fall off evenly, a bracket's straight bar and hooks a steeper step.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "recognition/control/recog_engine.h"

using namespace nv::recognition;

namespace {

// A dark run of the profile: first column and one past the last.
struct TValleyPair {
  int left = 0;
  int right = 0;
};

// At most four pairs fit the work slots of one region.
constexpr size_t kMaxPairs = 4;

struct TShapeLimits {
  float slopeLow, slopeHigh;
  float bLow, bHigh;
  float cLow, cHigh;
};
constexpr TShapeLimits kBraceShape{-0.55f, -0.1f, -1.2f, -0.2f, 10.0f, 30.0f};
constexpr TShapeLimits kBracketShape{-0.5f, -0.1f, -1.2f, -0.12f, 10.0f, 40.0f};

// The dark runs of a profile from x leftwards, the nearest first: columns
// at or above t, each end widened while the profile keeps falling beyond
// it. A run that reaches the box's left edge is closed there.
std::vector<TValleyPair> WalkValleys(const TRunProfile& p, int fromX, int t, size_t room) {
  std::vector<TValleyPair> pairs;
  const int left = p.rect.left;
  int i = std::min(fromX - left, p.Size()) - 1;
  while (pairs.size() < room) {
    while (i >= 0 && p[i] < t) --i;
    if (i < 0) break;
    int right = i;
    while (right + 1 < p.Size() && p[right + 1] > 0 && p[right + 1] < p[right]) ++right;
    while (i >= 0 && p[i] >= t) --i;
    int first = i + 1;
    while (first > 0 && p[first - 1] > 0 && p[first - 1] < p[first]) --first;
    pairs.push_back({left + first, left + right + 1});
    i = first - 1;
  }
  return pairs;
}

// The height distribution of the profile's columns [from, to).
std::vector<int16_t> Levels(const TRunProfile& p, int from, int to) {
  std::vector<int16_t> levels(static_cast<size_t>(std::max(1, p.rect.Height())), 0);
  BuildLevelCounts(p.rect, from, to, p.values.data(), levels.data());
  return levels;
}

}  // namespace

static bool FitsShape(const CRunImage& image, const TShortRect& box, const int16_t* levels,
                      const TShapeLimits& limits, bool quarterForParabola) {
  const int h = box.Height();
  float slope = 0, offset = 0, residual = 0;
  const int k = image.FitLine(levels, h, &slope, &offset, &residual);
  if (k > 0 && 4 * k > h && slope > limits.slopeLow && slope < limits.slopeHigh) {
    const float off = std::abs(offset - levels[1]);
    if ((off < 4 && residual < 4) || off + residual < 8) return true;
  }
  float a = 0, b = 0, c = 0, curved = 0;
  const int kq = image.FitLineQuadratic(levels, h, &a, &b, &c, &curved);
  if (kq == 0 || (quarterForParabola && 4 * kq <= h)) return false;
  if (k > 0 && curved >= residual) return false;
  return a > 0 && a < 0.05f && b > limits.bLow && b < limits.bHigh && c > limits.cLow &&
         c < limits.cHigh;
}

bool CRecogEngine::IsBraceProfile(const TShortRect& box, const int16_t* levels) const {
  return box.Height() > 1 && FitsShape(m_runImage, box, levels, kBraceShape, true);
}

bool CRecogEngine::IsBracketProfile(const TShortRect& box, const int16_t* levels) const {
  return box.Height() > 1 && FitsShape(m_runImage, box, levels, kBracketShape, false);
}

bool CRecogEngine::FindBracesAndBrackets() {
  TStaveTable& table = *m_staveTable;
  const int staves = std::clamp(table.count, 0, kMaxStaves);
  const int unit = m_unit;
  for (int s = 0; s < staves; ++s) {
    TStaveRecord& stave = table.records[s];
    stave.bracketFlags = stave.leftJoinFlags = stave.braceFlags = stave.value6 = 0;
  }
  auto shapeOf = [&](const TRunProfile& p, int from, int to, bool bracket) {
    if (from >= to) return false;
    const std::vector<int16_t> levels = Levels(p, from, to);
    return bracket ? IsBracketProfile(p.rect, levels.data())
                   : IsBraceProfile(p.rect, levels.data());
  };
  // The strong strokes one by one, the outermost first; then, when there is
  // room left of them, the fainter strokes there together.
  auto strongStroke = [&](const TRunProfile& p, const std::vector<TValleyPair>& pairs,
                          bool bracket) {
    for (auto pair = pairs.rbegin(); pair != pairs.rend(); ++pair)
      if (shapeOf(p, pair->left, pair->right, bracket)) return true;
    return false;
  };
  auto faintLeftOf = [&](const TRunProfile& p, const std::vector<TValleyPair>& pairs, int t) {
    std::vector<TValleyPair> faint = WalkValleys(p, pairs.back().left, t, kMaxPairs - pairs.size());
    return faint.empty() ? false : shapeOf(p, faint.front().left, pairs.back().left, false);
  };
  auto roomLeft = [&](const TRunProfile& p, const std::vector<TValleyPair>& pairs) {
    return pairs.size() < kMaxPairs && (pairs.empty() || pairs.back().left - p.rect.left > 3);
  };

  std::vector<bool> brace(static_cast<size_t>(staves), false),
      gapResult(static_cast<size_t>(staves), false);
  for (int m = 0; m < staves; ++m) {
    const TStaveRecord& stave = table.records[m];
    const int x0 = stave.First().x, h = stave.First().y[4] - stave.First().y[0];
    if (h <= 0) continue;
    const TRunProfile p = ColumnProfileOf(
        m_runImage, Clipped(x0 - h, stave.First().y[0], x0 + unit, stave.First().y[4]));
    if (p.Size() == 0) continue;
    const std::vector<TValleyPair> pairs = WalkValleys(p, p.rect.right, h - (h + 4) / 8, kMaxPairs);
    bool found = strongStroke(p, pairs, false);
    if (!found && roomLeft(p, pairs)) {
      const int t = (h + 2) / 4;
      if (!pairs.empty()) {
        found = faintLeftOf(p, pairs, t);
      } else {
        const std::vector<TValleyPair> faint = WalkValleys(p, p.rect.right, t, kMaxPairs);
        if (faint.empty()) {
          found = shapeOf(p, p.rect.left, p.rect.right, false);
        } else if (faint.size() >= 2 && stave.left - faint.front().left <= 2 * unit) {
          // An opening line: the strokes left of it.
          found = shapeOf(p, faint[1].left, faint.front().left, false);
        } else {
          found = shapeOf(p, faint.front().left, p.rect.right, false);
        }
      }
    }
    brace[static_cast<size_t>(m)] = found;
  }

  for (int m = 1; m < staves; ++m) {
    TStaveRecord& upper = table.records[m - 1];
    TStaveRecord& stave = table.records[m];
    if ((stave.systemFlags & kJoinedToPrevious) == 0) continue;
    const int hu = upper.First().y[4] - upper.First().y[0],
              hs = stave.First().y[4] - stave.First().y[0];
    const int x0 = std::max(upper.First().x, stave.First().x), e = std::max(hu, hs);
    const TRunProfile p = ColumnProfileOf(
        m_runImage,
        Clipped(x0 - e, upper.First().y[4] + unit, x0 + unit, stave.First().y[0] - unit));
    if (p.Size() == 0) continue;
    const int g = p.rect.Height();
    const std::vector<TValleyPair> pairs = WalkValleys(p, p.rect.right, g - (g + 4) / 8, kMaxPairs);
    bool result = strongStroke(p, pairs, true);
    if (!result && pairs.empty()) {
      result = shapeOf(p, p.rect.left, p.rect.right, true);
    } else if (!result && roomLeft(p, pairs)) {
      std::vector<TValleyPair> faint =
          WalkValleys(p, pairs.back().left, (g + 2) / 4, kMaxPairs - pairs.size());
      result = !faint.empty() && shapeOf(p, faint.front().left, pairs.back().left, true);
    }
    gapResult[static_cast<size_t>(m)] = result;

    // A bracket: a narrow bar left of both staves, or left of the opening
    // line close by.
    if (pairs.empty()) continue;
    const int q = std::max((hu + 2) / 4, (hs + 2) / 4);
    auto atStart = [&](int x) {
      return std::abs(x - upper.left) <= unit || std::abs(x - stave.left) <= unit;
    };
    const TValleyPair nearest = pairs.front();
    bool link = false;
    if (!atStart(nearest.left) && !atStart(nearest.right)) {
      const int w = nearest.right - nearest.left;
      link = nearest.right <= std::min(upper.left, stave.left) && w >= 1 && w <= q;
    } else if (pairs.size() >= 2) {
      const TValleyPair outer = pairs[1];
      const int w = outer.right - outer.left;
      link = nearest.left - outer.right <= q && w >= 1 && w <= q;
    }
    if (link) {
      upper.bracketFlags |= 4;
      stave.bracketFlags |= 8;
    }
  }

  for (int m = 1; m < staves; ++m) {
    if (!brace[static_cast<size_t>(m - 1)] || !brace[static_cast<size_t>(m)] ||
        !gapResult[static_cast<size_t>(m)])
      continue;
    table.records[m - 1].braceFlags |= 4;
    table.records[m].braceFlags |= 8;
  }
  return true;
}
