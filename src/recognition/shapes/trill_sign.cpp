#include "recognition/shapes/trill_sign.h"

#include <algorithm>
#include <vector>

#include "recognition/shapes/bilevel_image.h"

namespace nv::recognition {
namespace {

// Smaller prints have too few pixels to tell a t from an l.
constexpr int32_t kTrillLeastHeight = 12;
// Width over height of the two letters side by side.
constexpr double kTrillLeastAspect = 0.7;
constexpr double kTrillMostAspect = 2.2;
// The t's upright over the r, as a share of the height.
constexpr double kTrillLeastUpright = 1.0 / 6;
constexpr double kTrillMostUpright = 1.0 / 2;
// Where the upright stands across the width: clear of the left edge (the
// cross-stroke reaches out to that side under it), short of the right part
// where the r stands, and no wider than a stroke.
constexpr double kTrillUprightLeft = 1.0 / 6;
constexpr double kTrillUprightRight = 0.6;
constexpr double kTrillUprightWidth = 1.0 / 3;
constexpr double kTrillUprightRows = 0.75;
// The right end of the width where only the r's arm has ink, and how far
// down the letters' body that arm may reach.
constexpr double kTrillArmBand = 0.75;
constexpr double kTrillArmDepth = 0.6;
// Across the body's middle the two letters span at least this share of
// the width.
constexpr double kTrillBodySpan = 1.0 / 3;
// The t's foot stands in this share of the width from the left.
constexpr double kTrillFootBand = 0.4;
constexpr double kTrillFootRows = 0.25;

struct TRowSpan {
  int32_t left = -1;  // -1: no ink in the row
  int32_t right = -1;
};

}  // namespace

bool IsTrillSign(const CImage& ink) {
  std::vector<TRowSpan> rows(static_cast<size_t>(ink.Height()));
  for (int32_t y = 0; y < ink.Height(); ++y) {
    TRowSpan& row = rows[static_cast<size_t>(y)];
    for (int32_t x = 0; x < ink.Width(); ++x) {
      if (ink.GetPixel(x, y) == 0) continue;
      if (row.left < 0) row.left = x;
      row.right = x;
    }
  }
  // A mark over the sign, apart from it (a dot or a speck the text stage
  // joined to it as to the stem of an i), is no part of it.
  const auto blankAbove =
      std::find_if(rows.rbegin() + static_cast<std::ptrdiff_t>(rows.size() / 2), rows.rend(),
                   [](const TRowSpan& row) { return row.left < 0; });
  rows.erase(rows.begin(), blankAbove.base());
  const auto h = static_cast<int32_t>(rows.size());
  if (h < kTrillLeastHeight) return false;
  int32_t left = ink.Width(), right = -1;
  for (const TRowSpan& row : rows) {
    if (row.left < 0) continue;
    left = std::min(left, row.left);
    right = std::max(right, row.right);
  }
  for (TRowSpan& row : rows) {
    if (row.left < 0) continue;
    row.left -= left;
    row.right -= left;
  }
  const int32_t w = right - left + 1;
  const double aspect = static_cast<double>(w) / h;
  if (aspect < kTrillLeastAspect || aspect > kTrillMostAspect) return false;
  if (rows.front().left < 0 || rows.back().left < 0) return false;
  // The shoulder: the first row wider than half the image, where the
  // cross-stroke and the r's top begin the letters' body.
  int32_t shoulder = 0;
  while (shoulder < h &&
         rows[static_cast<size_t>(shoulder)].right - rows[static_cast<size_t>(shoulder)].left + 1 <=
             w / 2)
    ++shoulder;
  if (shoulder < kTrillLeastUpright * h || shoulder > kTrillMostUpright * h) return false;
  // The upright is measured over the top of the rows above the shoulder:
  // the r's top may rise a row or two into them.
  int32_t uprightLeft = w, uprightRight = -1;
  for (int32_t y = 0; y < shoulder; ++y) {
    const TRowSpan& row = rows[static_cast<size_t>(y)];
    if (row.left < 0) return false;  // the upright is one stroke
    if (y > kTrillUprightRows * shoulder) continue;
    uprightLeft = std::min(uprightLeft, row.left);
    uprightRight = std::max(uprightRight, row.right);
  }
  if (uprightLeft < kTrillUprightLeft * w || uprightRight > kTrillUprightRight * w ||
      uprightRight - uprightLeft + 1 > kTrillUprightWidth * w)
    return false;
  // The r's arm: ink at the right end, all of it near the body's top.
  const auto armBand = static_cast<int32_t>(kTrillArmBand * w);
  const auto armDepth = static_cast<int32_t>(shoulder + kTrillArmDepth * (h - shoulder));
  bool arm = false;
  for (int32_t y = 0; y < h; ++y) {
    if (rows[static_cast<size_t>(y)].right < armBand) continue;
    if (y > armDepth) return false;
    arm = true;
  }
  if (!arm) return false;
  // Below the cross-stroke the t and the r stand side by side: across
  // most of the body's middle third the ink reaches over a good share of
  // the width (a stem crossed by a thin stroke has one upright only).
  const int32_t body = h - shoulder;
  int32_t middleRows = 0, sideBySide = 0;
  for (int32_t y = shoulder + body / 3; y < shoulder + 2 * body / 3; ++y) {
    const TRowSpan& row = rows[static_cast<size_t>(y)];
    ++middleRows;
    sideBySide += row.left >= 0 && row.right - row.left + 1 >= kTrillBodySpan * w;
  }
  if (2 * sideBySide <= middleRows) return false;
  // The t's foot on the baseline, at the left.
  const auto footRows = static_cast<int32_t>(h - kTrillFootRows * (h - shoulder));
  for (int32_t y = footRows; y < h; ++y) {
    const TRowSpan& row = rows[static_cast<size_t>(y)];
    if (row.left >= 0 && row.left < kTrillFootBand * w) return true;
  }
  return false;
}

}  // namespace nv::recognition
