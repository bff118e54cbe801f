// Digits by likeness: a coarse grid of the box's ink against the grids of
// the same digits in many faces. The grid is taken relative to the box's
// own mean ink, so that a face's stroke weight and the page's wear, which
// darken or lighten every cell alike, change little.
#include "recognition/staffsigns/digit_likeness.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace {

// Far: the summed cell differences of a digit unlike every prototype.
// Close call: a second digit's prototype within this much of the nearest.
// Both were set on faces left out of the prototypes in turn, and kept
// tight: a digit whose corner the column trim cut off is better left
// unread, to be read again untrimmed.
constexpr int kFarthestMatch = 220;
constexpr int kLeastLead = 12;
// The width over height counts this many times a cell's difference.
constexpr int kAspectWeight = 4;

bool IsBlack(const CRunImage& image, int x, int y) {
  if (x < 0 || y < 0 || x >= image.Width() || y >= image.Height()) return false;
  int start = x, end = 0;
  return !image.GetRowRunAt(&start, &end, y);
}

}  // namespace

bool DigitShapeOf(const CRunImage& image, const TShortRect& box, int middle, TDigitShape* shape) {
  const int W = box.Width(), H = box.Height();
  if (W < 2 || H < kDigitGridRows) return false;
  // The staff line runs on past the box on both sides; a digit's stroke
  // near the middle does not.
  std::vector<bool> lineRow(static_cast<size_t>(H), false);
  const int reach = std::max(1, H / 8);
  for (int y = std::max<int>(box.top, middle - reach);
       y <= std::min(box.bottom - 1, middle + reach); ++y)
    lineRow[static_cast<size_t>(y - box.top)] =
        IsBlack(image, box.left - 1, y) && IsBlack(image, box.right, y);
  std::array<long, kDigitGridCells> ink{}, area{};
  for (int i = 0; i < kDigitGridColumns; ++i) {
    const int x0 = box.left + i * W / kDigitGridColumns,
              x1 = box.left + (i + 1) * W / kDigitGridColumns;
    if (x1 <= x0) continue;
    const TRunProfile rows = RowProfileOf(image, x0, box.top, x1, box.bottom);
    for (int y = 0; y < H && y < rows.Size(); ++y) {
      if (lineRow[static_cast<size_t>(y)]) continue;
      const int j = y * kDigitGridRows / H;
      ink[static_cast<size_t>(j * kDigitGridColumns + i)] += rows[y];
      area[static_cast<size_t>(j * kDigitGridColumns + i)] += x1 - x0;
    }
  }
  long totalInk = 0, totalArea = 0;
  for (int c = 0; c < kDigitGridCells; ++c) totalInk += ink[c], totalArea += area[c];
  if (totalInk * 10 < totalArea) return false;
  for (int c = 0; c < kDigitGridCells; ++c) {
    // (ink / area) / (totalInk / totalArea) in sixteenths.
    const long value =
        area[c] == 0 ? 16
                     : (16 * ink[c] * totalArea + area[c] * totalInk / 2) / (area[c] * totalInk);
    shape->cells[c] = static_cast<uint8_t>(std::min(255L, value));
  }
  shape->cells[kDigitGridCells] = static_cast<uint8_t>(std::min(255, (16 * W + H / 2) / H));
  return true;
}

int NearestDigit(const TDigitShape& shape, std::span<const TDigitPrototype> prototypes,
                 int skipFace) {
  constexpr int kNone = 1 << 30;
  std::array<int, 10> nearest;
  nearest.fill(kNone);
  for (const TDigitPrototype& p : prototypes) {
    if (p.face == skipFace || p.digit > 9) continue;
    int distance = 0;
    for (int c = 0; c < kDigitGridCells; ++c)
      distance += std::abs(shape.cells[c] - p.shape.cells[c]);
    distance +=
        kAspectWeight * std::abs(shape.cells[kDigitGridCells] - p.shape.cells[kDigitGridCells]);
    nearest[p.digit] = std::min(nearest[p.digit], distance);
  }
  int best = 0, second = 0;
  for (int d = 1; d <= 9; ++d) {
    if (nearest[d] < nearest[best] || best == 0) {
      second = best;
      best = d;
    } else if (second == 0 || nearest[d] < nearest[second]) {
      second = d;
    }
  }
  if (best == 0 || nearest[best] > kFarthestMatch) return 0;
  if (second != 0 && nearest[second] - nearest[best] < kLeastLead) return 0;
  return best;
}
