/*
 * Turns small readable pictures into images and back, so that a test can state its input and its
 * expected result as text or numbers. A test builds an image with BilevelFromArt or
 * GrayFromValues, runs the code under test on it, and compares what ArtOf or ValuesOf reads back.
 * Pixels are reached through GetImageRow with row 0 at the top, so the bottom-up storage does not
 * show. SamePixels compares two images directly where writing out the content would be too long.
 */
#pragma once
// Images for the imaging tests: bilevel images from rows of '#' (ink) and
// '.', gray images from values and comparisons; pages of printed music come
// from support/staff_page.h.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/image.h"
#include "support/staff_page.h"

namespace nv::test {

inline bool Pixel(const TImage* image, int32_t row, int32_t col) {
  return (GetImageRow(image, row)[col >> 3] >> (7 - (col & 7))) & 1;
}

// A bilevel image whose '#' are set bits, rows from the top.
inline TImagePtr BilevelFromArt(const std::vector<std::string>& rows) {
  const auto height = static_cast<int32_t>(rows.size());
  // The first row sets the width; the others must be at least as long, because the loop below
  // indexes them up to it.
  const auto width = static_cast<int32_t>(rows.empty() ? 0 : rows[0].size());
  TImagePtr image(CreateBilevelImage(height, width));
  for (int32_t r = 0; r < height; ++r)
    for (int32_t c = 0; c < width; ++c)
      if (rows[static_cast<size_t>(r)][static_cast<size_t>(c)] == '#')
        FillImageRect(image.get(), c, r, 1, 1, 1);
  return image;
}

inline std::vector<std::string> ArtOf(const TImage* image) {
  std::vector<std::string> rows;
  for (int32_t r = 0; r < GetImageHeight(image); ++r) {
    std::string row;
    // A width of 0 still gives one empty string per row, while a height of 0 gives an empty list.
    for (int32_t c = 0; c < GetImageWidth(image); ++c) row += Pixel(image, r, c) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

inline TImagePtr GrayFromValues(const std::vector<std::vector<uint8_t>>& rows) {
  TImagePtr image(AllocImage());
  const auto height = static_cast<int32_t>(rows.size());
  const auto width = static_cast<int32_t>(rows.empty() ? 0 : rows[0].size());
  // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
  // function that returns one.
  EXPECT_EQ(InitImage(image.get(), height, width, kImageGray), 0);
  for (int32_t r = 0; r < height; ++r)
    for (int32_t c = 0; c < width; ++c)
      GetImageRow(image.get(), r)[c] = rows[static_cast<size_t>(r)][static_cast<size_t>(c)];
  return image;
}

inline std::vector<std::vector<uint8_t>> ValuesOf(const TImage* image) {
  std::vector<std::vector<uint8_t>> rows;
  for (int32_t r = 0; r < GetImageHeight(image); ++r) {
    const uint8_t* row = GetImageRow(image, r);
    // Takes one byte per pixel and stops at the width, which leaves the row's padding out; the
    // image must have 8 bits per pixel.
    rows.emplace_back(row, row + GetImageWidth(image));
  }
  return rows;
}

// Same size, type and pixels (padding not compared).
inline bool SamePixels(const TImage* a, const TImage* b) {
  // These checks come first because the loop takes its bounds and its way of reading from the
  // first image alone.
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

}  // namespace nv::test
