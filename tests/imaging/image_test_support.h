#pragma once
// Images for the imaging tests: bilevel images from rows of '#' (ink) and
// '.', gray images from values, comparisons, and a page of printed music
// drawn with a known staff-line spacing.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "imaging/image.h"

namespace nv::test {

inline bool Pixel(const TImage* image, int32_t row, int32_t col) {
  return (GetImageRow(image, row)[col >> 3] >> (7 - (col & 7))) & 1;
}

// A bilevel image whose '#' are set bits, rows from the top.
inline TImagePtr BilevelFromArt(const std::vector<std::string>& rows) {
  const auto height = static_cast<int32_t>(rows.size());
  const auto width = static_cast<int32_t>(rows.empty() ? 0 : rows[0].size());
  TImagePtr image(CreateBilevelImage(height, width));
  for (int32_t r = 0; r < height; ++r)
    for (int32_t c = 0; c < width; ++c)
      if (rows[static_cast<size_t>(r)][static_cast<size_t>(c)] == '#') FillImageRect(image.get(), c, r, 1, 1, 1);
  return image;
}

inline std::vector<std::string> ArtOf(const TImage* image) {
  std::vector<std::string> rows;
  for (int32_t r = 0; r < GetImageHeight(image); ++r) {
    std::string row;
    for (int32_t c = 0; c < GetImageWidth(image); ++c) row += Pixel(image, r, c) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

inline TImagePtr GrayFromValues(const std::vector<std::vector<uint8_t>>& rows) {
  TImagePtr image(AllocImage());
  const auto height = static_cast<int32_t>(rows.size());
  const auto width = static_cast<int32_t>(rows.empty() ? 0 : rows[0].size());
  EXPECT_EQ(InitImage(image.get(), height, width, kImageGray), 0);
  for (int32_t r = 0; r < height; ++r)
    for (int32_t c = 0; c < width; ++c) GetImageRow(image.get(), r)[c] = rows[static_cast<size_t>(r)][static_cast<size_t>(c)];
  return image;
}

inline std::vector<std::vector<uint8_t>> ValuesOf(const TImage* image) {
  std::vector<std::vector<uint8_t>> rows;
  for (int32_t r = 0; r < GetImageHeight(image); ++r) {
    const uint8_t* row = GetImageRow(image, r);
    rows.emplace_back(row, row + GetImageWidth(image));
  }
  return rows;
}

// Same size, type and pixels (padding not compared).
inline bool SamePixels(const TImage* a, const TImage* b) {
  if (GetImageWidth(a) != GetImageWidth(b) || GetImageHeight(a) != GetImageHeight(b) ||
      GetImageBitCount(a) != GetImageBitCount(b))
    return false;
  const int32_t width = GetImageWidth(a);
  for (int32_t r = 0; r < GetImageHeight(a); ++r)
    for (int32_t c = 0; c < width; ++c) {
      if (GetImageBitCount(a) == 1 ? Pixel(a, r, c) != Pixel(b, r, c)
                                   : GetImageRow(a, r)[c] != GetImageRow(b, r)[c])
        return false;
    }
  return true;
}

inline void FillEllipse(TImage* image, int32_t cx, int32_t cy, int32_t rx, int32_t ry) {
  for (int32_t dy = -ry; dy <= ry; ++dy)
    for (int32_t dx = -rx; dx <= rx; ++dx)
      if (dx * dx * ry * ry + dy * dy * rx * rx <= rx * rx * ry * ry) FillImageRect(image, cx + dx, cy + dy, 1, 1, 1);
}

// A page of printed music at 300 dpi, ink as set bits: staves of five
// 3-pixel lines `spacing` rows apart across the page, noteheads with stems on
// lines and spaces, and lines of text between the staves.
inline TImagePtr DrawMusicPage(int32_t spacing, int32_t width = 2480, int32_t height = 3508) {
  TImagePtr page(CreateBilevelImage(height, width));
  SetImageXDpi(page.get(), 300);
  SetImageYDpi(page.get(), 300);
  std::mt19937 random(12345);
  const int32_t left = width / 16, right = width - width / 16;
  const int32_t staffPitch = 11 * spacing;
  for (int32_t top = height / 12; top + 5 * spacing < height - height / 12; top += staffPitch) {
    for (int line = 0; line < 5; ++line) FillImageRect(page.get(), left, top + line * spacing, right - left, 3, 1);
    FillImageRect(page.get(), left, top, 3, 4 * spacing + 3, 1);  // barlines
    FillImageRect(page.get(), right - 3, top, 3, 4 * spacing + 3, 1);
    for (int32_t x = left + 4 * spacing; x < right - 2 * spacing; x += 3 * spacing + static_cast<int32_t>(random() % spacing)) {
      const int32_t step = static_cast<int32_t>(random() % 9);  // line or space, top to bottom
      const int32_t y = top + 1 + step * spacing / 2;
      FillEllipse(page.get(), x, y, spacing * 2 / 3, spacing / 2);
      FillImageRect(page.get(), x + spacing * 2 / 3 - 2, y - 7 * spacing / 2, 3, 7 * spacing / 2, 1);
    }
    // A line of text below the staff.
    const int32_t textTop = top + 4 * spacing + 3 * spacing;
    for (int32_t x = left; x < right - 40; x += 30 + static_cast<int32_t>(random() % 20))
      FillImageRect(page.get(), x, textTop, 18 + static_cast<int32_t>(random() % 8), 24, 1);
  }
  return page;
}

}  // namespace nv::test
