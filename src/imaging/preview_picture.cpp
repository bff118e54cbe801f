#include "imaging/preview_picture.h"

#include <algorithm>
#include <bit>

#include "imaging/image_pixels.h"

namespace nv {
namespace {

// A row or column group holds content when its share of set bits is
// neither (almost) none nor (almost) all.
constexpr double kLowestContentShare = 0.005;
constexpr double kHighestContentShare = 0.995;
// Runs of content rows shorter than this are noise (specks, scan edges).
constexpr int32_t kRowsBeforeContent = 6;

bool IsContent(double share) {
  return share > kLowestContentShare && share < kHighestContentShare;
}

// Set bits of an image row between columns x0 and x1, both included.
int64_t CountSet(const uint8_t* row, int32_t x0, int32_t x1) {
  int64_t count = 0;
  int32_t x = x0;
  while (x <= x1 && (x & 7)) count += pixels::GetBit(row, x++);
  while (x + 7 <= x1) {
    count += std::popcount(row[x >> 3]);
    x += 8;
  }
  while (x <= x1) count += pixels::GetBit(row, x++);
  return count;
}

// The first row index (from the given end) met while at least
// kRowsBeforeContent content rows went just before it; -1 when none.
template <typename RowIsContent>
int32_t FirstSteadyContent(int32_t count, RowIsContent isContent) {
  int32_t run = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (!isContent(i)) {
      run = 0;
      continue;
    }
    if (run >= kRowsBeforeContent) return i;
    ++run;
  }
  return -1;
}

// One pass: the rectangle (edges included) narrowed to its content. False
// when it is empty or nothing changed.
bool DetectionPass(const TImage* page, CRect& rect) {
  if (rect.right < rect.left || rect.bottom < rect.top || rect.IsRectNull()) return false;
  const int32_t rows = rect.bottom - rect.top + 1;
  // Groups of 8 columns start left of the right edge; the last may be
  // narrower.
  const int32_t groups = (rect.right - rect.left + 7) / 8;
  std::vector<int64_t> groupSet(static_cast<size_t>(groups), 0);
  std::vector<bool> rowContent(static_cast<size_t>(rows));
  const int32_t columns = rect.right - rect.left + 1;
  for (int32_t r = 0; r < rows; ++r) {
    const uint8_t* row = pixels::Row(page, rect.top + r);
    rowContent[static_cast<size_t>(r)] =
        IsContent(static_cast<double>(CountSet(row, rect.left, rect.right)) / columns);
    for (int32_t g = 0; g < groups; ++g) {
      const int32_t x0 = rect.left + 8 * g;
      groupSet[static_cast<size_t>(g)] += CountSet(row, x0, std::min(x0 + 7, rect.right - 1));
    }
  }
  int32_t firstGroup = -1, lastGroup = -1;
  for (int32_t g = 0; g < groups; ++g) {
    const int32_t x0 = rect.left + 8 * g;
    const int32_t groupWidth = std::min(x0 + 7, rect.right - 1) - x0 + 1;
    if (IsContent(static_cast<double>(groupSet[static_cast<size_t>(g)]) /
                  (int64_t{groupWidth} * rows))) {
      if (firstGroup < 0) firstGroup = g;
      lastGroup = g;
    }
  }
  const int32_t top =
      FirstSteadyContent(rows, [&](int32_t i) { return rowContent[static_cast<size_t>(i)]; });
  // From the last row upwards, down to the second row.
  const int32_t fromBottom = FirstSteadyContent(
      rows - 1, [&](int32_t i) { return rowContent[static_cast<size_t>(rows - 1 - i)]; });
  CRect found;
  if (firstGroup >= 0) {
    found.left = rect.left + 8 * firstGroup;
    found.right = rect.left + 8 * lastGroup;
  }
  if (top >= 0) found.top = rect.top + top;
  if (fromBottom >= 0) found.bottom = rect.top + (rows - 1 - fromBottom);
  if (found.right <= found.left || found.bottom <= found.top) {
    rect = CRect();
    return false;
  }
  const bool changed = !(found == rect);
  rect = found;
  return changed;
}

}  // namespace

int32_t ComputePreviewReduction(CSize client, int32_t width, int32_t height) {
  if (client.cx <= 0 || client.cy <= 0) return 1;
  int32_t f = std::max({height / client.cy, width / client.cx, 1});
  while (width / f > client.cx || height / f > client.cy) ++f;
  return f;
}

uint8_t DensityGray(int32_t value, int32_t max) {
  if (max <= 0) return 255;
  const double x = 1.0 - static_cast<double>(value) / max;
  return static_cast<uint8_t>(255 - static_cast<int32_t>((1.0 - x * x) * 255));
}

TDensityPicture MakeDensityPicture(const uint8_t* bits, int32_t width, int32_t height,
                                   int32_t stride, CSize client) {
  TDensityPicture picture;
  if (!bits || width <= 0 || height <= 0 || stride <= 0) return picture;
  // The layout counts whole stored rows (rounded up to 32 bits).
  const int32_t rowPixels = stride * 8;
  const int32_t f = ComputePreviewReduction(client, rowPixels, height);
  picture.reduction = f;
  picture.width = rowPixels / f;
  picture.height = height / f;
  picture.gray.assign(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height),
                      255);
  std::vector<int32_t> values(picture.gray.size());
  int32_t max = 0;
  for (int32_t i = 0; i < picture.height; ++i) {
    for (int32_t k = 0; k < picture.width; ++k) {
      int32_t clear = 0;
      for (int32_t r = f * i; r < std::min(f * i + f, height); ++r) {
        const uint8_t* row = bits + static_cast<ptrdiff_t>(r) * stride;
        for (int32_t c = f * k; c < std::min(f * k + f, rowPixels); ++c)
          clear += !pixels::GetBit(row, c);
      }
      const int32_t value = clear * 255 / (f * f);
      // Stored row i is drawn as preview row height - 1 - i: upright.
      values[static_cast<size_t>(picture.height - 1 - i) * static_cast<size_t>(picture.width) +
             static_cast<size_t>(k)] = value;
      max = std::max(max, value);
    }
  }
  for (size_t p = 0; p < values.size(); ++p) picture.gray[p] = DensityGray(values[p], max);
  return picture;
}

bool DetectContentArea(const TImage* page, int32_t reduction, CRect* area) {
  if (!page || !page->dib || GetImageBitCount(page) != 1 || reduction <= 0) return false;
  const int32_t width = GetImageWidth(page);
  const int32_t height = GetImageHeight(page);
  if (width <= 0 || height <= 0) return false;
  CRect rect(0, 0, width - 1, height - 1);
  if (DetectionPass(page, rect)) DetectionPass(page, rect);
  if (rect.IsRectNull()) {
    if (area) *area = CRect();
    return false;
  }
  const int32_t margin = std::min(width >> 5, height >> 5);
  CRect found(std::max(rect.left - margin, 0), std::max(rect.top - margin, 0),
              std::min(rect.right + margin, width - 1), std::min(rect.bottom + margin, height - 1));
  found = CRect(found.left / reduction, found.top / reduction, found.right / reduction,
                found.bottom / reduction);
  if (area) *area = found;
  return !found.IsRectEmpty();
}

}  // namespace nv
