// Downscaling of bilevel pages to gray by area (each output pixel tells how
// much of its block is clear) and enlarging of bilevel pages.
#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <vector>

#include "imaging/image_ops.h"
#include "imaging/image_pixels.h"

namespace nv {
namespace {

// Four output pixels of a 2 x 2 halving for each pair of source bytes
// (upper row byte x 256 + lower row byte): 256 KB, built on first use.
using HalvingTable = std::array<std::array<uint8_t, 4>, 65536>;

// The table is filled by the initialiser of a function-local static, so it is built once, on the
// first call, even when several threads arrive together. Later calls only return the reference,
// which stays valid until the program ends.
const HalvingTable& BuildDownscaleTable() {
  static const std::unique_ptr<HalvingTable> table = [] {
    auto t = std::make_unique<HalvingTable>();
    for (int upper = 0; upper < 256; ++upper)
      for (int lower = 0; lower < 256; ++lower)
        for (int k = 0; k < 4; ++k) {
          // k = 0 takes the two leftmost pixels of each byte (mask 0xC0) and k = 3 the two
          // rightmost (0x03). With upper 0xC0 and lower 0x80, k = 0 counts 3 set bits and stores
          // 255 * 1 / 4 = 63. The five possible levels are 255, 191, 127, 63 and 0.
          const int pairMask = 0xC0 >> (2 * k);
          const int set = std::popcount(static_cast<unsigned>(upper & pairMask)) +
                          std::popcount(static_cast<unsigned>(lower & pairMask));
          (*t)[static_cast<size_t>(upper * 256 + lower)][static_cast<size_t>(k)] =
              static_cast<uint8_t>(255 * (4 - set) / 4);
        }
    return t;
  }();
  return *table;
}

// Set bits of a row between columns x0 (included) and x1 (excluded).
int64_t CountSetBits(const uint8_t* row, int32_t x0, int32_t x1) {
  // Counts bit by bit up to a byte boundary, then whole bytes, then the bits left over. For x0 = 5
  // and x1 = 18 that is columns 5 to 7, the byte of columns 8 to 15, and columns 16 and 17. An
  // empty range gives 0.
  int64_t count = 0;
  while (x0 < x1 && (x0 & 7)) count += pixels::GetBit(row, x0++);
  while (x0 + 8 <= x1) {
    // Blank bytes add nothing, so they skip the count; the test changes speed, not the result.
    if (const uint8_t b = row[x0 >> 3]) count += std::popcount(b);
    x0 += 8;
  }
  while (x0 < x1) count += pixels::GetBit(row, x0++);
  return count;
}

}  // namespace

// Each output pixel covers a 2 x 2 block. The table serves four output pixels at a time, and the
// rest of the row is counted by single bits. An odd last column or row of the source is dropped by
// the division by 2.
int HalveBilevelToGray(TImage* target, const TImage* source) {
  if (GetImageType(source) != kImageBilevel) return kImageBadType;
  const int32_t w2 = GetImageWidth(source) / 2;
  const int32_t h2 = GetImageHeight(source) / 2;
  if (const int code = InitImage(target, h2, w2, kImageGray); code != 0) return code;
  const HalvingTable& table = BuildDownscaleTable();
  // One source byte holds eight pixels, hence four output pixels. With w2 = 10, two bytes per row
  // go through the table and output columns 8 and 9 are left for the second loop.
  const int32_t wholeBytes = w2 / 4;
  for (int32_t i = 0; i < h2; ++i) {
    const uint8_t* upper = pixels::Row(source, 2 * i);
    const uint8_t* lower = pixels::Row(source, 2 * i + 1);
    uint8_t* to = pixels::Row(target, i);
    for (int32_t b = 0; b < wholeBytes; ++b) {
      const auto& four = table[static_cast<size_t>(upper[b] * 256 + lower[b])];
      std::copy(four.begin(), four.end(), to + 4 * b);
    }
    // The formula must stay the same as the one that fills the table, or the last columns would
    // differ in tone from the rest of the row.
    for (int32_t j = 4 * wholeBytes; j < w2; ++j) {
      const int set = pixels::GetBit(upper, 2 * j) + pixels::GetBit(upper, 2 * j + 1) +
                      pixels::GetBit(lower, 2 * j) + pixels::GetBit(lower, 2 * j + 1);
      to[j] = static_cast<uint8_t>(255 * (4 - set) / 4);
    }
  }
  return 0;
}

// Divides the source into width x height blocks, counts the set bits of each block row by row, and
// turns the share of set bits into gray: 255 for a clear block, 0 for a full one.
int ScaleBilevelToGray(TImage* target, const TImage* source, int32_t width, int32_t height) {
  if (GetImageType(source) != kImageBilevel || width <= 0 || height <= 0) return kImageBadType;
  const int32_t w = GetImageWidth(source);
  const int32_t h = GetImageHeight(source);
  if (w <= 0 || h <= 0) return kImageBadType;
  // The shortcut rounds a little differently from the general path: three set bits of four give 63
  // there, but 255 - 765 / 4 = 64 below.
  if (width == w / 2 && height == h / 2) return HalveBilevelToGray(target, source);
  if (const int code = InitImage(target, height, width, kImageGray); code != 0) return code;
  // Output column j covers source columns bounds[j] up to, but not including, bounds[j + 1]. For w
  // = 10 and width = 4 the bounds are 0, 2, 5, 7, 10, so no column is lost or counted twice. The
  // product is taken in 64 bits because j * w can exceed 32.
  std::vector<int32_t> bounds(static_cast<size_t>(width) + 1);
  for (int32_t j = 0; j < width; ++j)
    bounds[static_cast<size_t>(j)] = static_cast<int32_t>(int64_t{j} * w / width);
  bounds[static_cast<size_t>(width)] = w;
  std::vector<int64_t> counts(static_cast<size_t>(width));
  int32_t rowEnd = 0;
  for (int32_t i = 0; i < height; ++i) {
    // Each band of rows starts where the one before ended. The limits keep it inside the source
    // and at least one row high, so the area below cannot become 0.
    const int32_t first = std::min(rowEnd, h - 1);
    rowEnd = std::max(std::min<int32_t>(h, static_cast<int32_t>(int64_t{i + 1} * h / height)),
                      first + 1);
    std::fill(counts.begin(), counts.end(), 0);
    for (int32_t r = first; r < rowEnd; ++r) {
      const uint8_t* row = pixels::Row(source, r);
      for (int32_t j = 0; j < width; ++j) {
        const int32_t x0 = bounds[static_cast<size_t>(j)];
        // A block is at least one column wide; the area further down uses the same maximum, so
        // count and area agree.
        const int32_t x1 = std::max(bounds[static_cast<size_t>(j) + 1], x0 + 1);
        counts[static_cast<size_t>(j)] += CountSetBits(row, x0, x1);
      }
    }
    uint8_t* to = pixels::Row(target, i);
    for (int32_t j = 0; j < width; ++j) {
      const int32_t x0 = bounds[static_cast<size_t>(j)];
      const int64_t area =
          int64_t{std::max(bounds[static_cast<size_t>(j) + 1], x0 + 1) - x0} * (rowEnd - first);
      // The count cannot exceed the area, so the result stays within 0 to 255. Five set bits in a
      // block of six give 255 - 1275 / 6 = 43.
      to[j] = static_cast<uint8_t>(255 - counts[static_cast<size_t>(j)] * 255 / area);
    }
  }
  return 0;
}

// Goes through a temporary gray image, whose pixels darker than the threshold become set bits. The
// caller owns the result; a failure at any stage returns null, and the gray bitmap is freed on
// each path.
TImage* CreateScaledBilevelImage(const TImage* source, int32_t width, int32_t height,
                                 int threshold) {
  TImage gray;
  if (ScaleBilevelToGray(&gray, source, width, height) != 0) {
    FreeImageDib(&gray);
    return nullptr;
  }
  TImage* scaled = AllocImage();
  if (scaled && ThresholdToBilevel(scaled, &gray, threshold) != 0) {
    DeleteImage(scaled);
    scaled = nullptr;
  }
  FreeImageDib(&gray);
  return scaled;
}

// Interpolates between the four nearest old pixels and sets a new pixel when at least half of the
// weight is ink. Shrinking in either direction, or keeping both sizes, is refused with null. The
// caller owns the result.
TImage* CreateEnlargedBilevelImage(const TImage* source, int32_t width, int32_t height) {
  if (!source || GetImageType(source) != kImageBilevel) return nullptr;
  const int32_t w = GetImageWidth(source);
  const int32_t h = GetImageHeight(source);
  if (w <= 0 || h <= 0 || width < w || height < h || (width == w && height == h)) return nullptr;
  std::unique_ptr<TImage, ImageDeleter> target(AllocImage());
  if (!target || InitImage(target.get(), height, width, kImageBilevel) != 0) return nullptr;
  // Where each new column and row lies among the old ones: the old pixel
  // before its centre and the weight (of 256) of the one after.
  struct TPlace {
    int32_t before;
    int32_t after;
    int32_t weight;
  };
  const auto places = [](int32_t to, int32_t from) {
    std::vector<TPlace> result(static_cast<size_t>(to));
    for (int32_t i = 0; i < to; ++i) {
      // Pixel centres are matched, in units of 1/256 of an old pixel. Going from 2 to 4, the
      // centres are -64, 64, 192 and 320: the first is clamped to pixel 0 with weight 0, and the
      // last lies in pixel 1, where before and after are the same pixel and the weight has no
      // effect.
      const int64_t centre = (int64_t{2 * i + 1} * from * 256) / (2 * int64_t{to}) - 128;  // x 256
      const int32_t before = static_cast<int32_t>(std::clamp<int64_t>(centre >> 8, 0, from - 1));
      const int32_t weight = centre < 0 ? 0 : static_cast<int32_t>(centre & 255);
      result[static_cast<size_t>(i)] = {before, std::min(before + 1, from - 1), weight};
    }
    return result;
  };
  const std::vector<TPlace> columns = places(width, w);
  const std::vector<TPlace> rows = places(height, h);
  for (int32_t y = 0; y < height; ++y) {
    const TPlace& row = rows[static_cast<size_t>(y)];
    const uint8_t* upper = pixels::Row(source, row.before);
    const uint8_t* lower = pixels::Row(source, row.after);
    // Only SetBit touches this row, so the pixels skipped below rely on InitImage having left them
    // clear.
    uint8_t* to = pixels::Row(target.get(), y);
    for (int32_t x = 0; x < width; ++x) {
      const TPlace& column = columns[static_cast<size_t>(x)];
      // Paper all round, the most of a page, is settled by two bytes.
      if ((upper[column.before >> 3] | lower[column.before >> 3] | upper[column.after >> 3] |
           lower[column.after >> 3]) == 0)
        continue;
      const int32_t top = (256 - column.weight) * pixels::GetBit(upper, column.before) +
                          column.weight * pixels::GetBit(upper, column.after);
      const int32_t bottom = (256 - column.weight) * pixels::GetBit(lower, column.before) +
                             column.weight * pixels::GetBit(lower, column.after);
      // Both pairs of weights add up to 256, so the sum runs from 0 to 65536 and 256 * 128 is the
      // half; a tie becomes ink. With row weight 64, top 256 and bottom 0, it is 192 * 256 =
      // 49152, and the pixel is set.
      if ((256 - row.weight) * top + row.weight * bottom >= 256 * 128) pixels::SetBit(to, x);
    }
  }
  // Resolution grows with the pixel count, so the page keeps its physical size: 7874 pixels per
  // metre at double width become 15748.
  const BITMAPINFOHEADER& header = *GetImageHeader(source);
  SetImageXResolution(target.get(),
                      static_cast<int32_t>(int64_t{header.biXPelsPerMeter} * width / w));
  SetImageYResolution(target.get(),
                      static_cast<int32_t>(int64_t{header.biYPelsPerMeter} * height / h));
  return target.release();
}

}  // namespace nv
