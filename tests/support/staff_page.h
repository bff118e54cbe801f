#pragma once
// Pages of printed music drawn for the tests, ink as set bits: staves of
// five lines, barlines, braces and brackets at known places, and a whole
// page of music with a known staff-line spacing.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <random>

#include "imaging/image.h"
#include "imaging/image_ops.h"

namespace nv::test {

inline void FillEllipse(TImage* image, int32_t cx, int32_t cy, int32_t rx, int32_t ry) {
  for (int32_t dy = -ry; dy <= ry; ++dy)
    for (int32_t dx = -rx; dx <= rx; ++dx)
      if (dx * dx * ry * ry + dy * dy * rx * rx <= rx * rx * ry * ry)
        FillImageRect(image, cx + dx, cy + dy, 1, 1, 1);
}

// A hollow head as engraved: a black ellipse 24 pixels wide and 2 * ry + 1
// tall, its hole a narrow ellipse rising to the right (turned by 30
// degrees, 9 pixels long and holeHalfWidth across either side).
inline void FillHollowHead(TImage* image, int32_t cx, int32_t cy, int32_t ry,
                           double holeHalfWidth) {
  FillEllipse(image, cx, cy, 12, ry);
  const double c = 0.866, s = -0.5;
  for (int32_t dy = -8; dy <= 8; ++dy)
    for (int32_t dx = -10; dx <= 10; ++dx) {
      const double u = (dx * c + dy * s) / 9.0, v = (-dx * s + dy * c) / holeHalfWidth;
      if (u * u + v * v <= 1) FillImageRect(image, cx + dx, cy + dy, 1, 1, 0);
    }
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
    for (int line = 0; line < 5; ++line)
      FillImageRect(page.get(), left, top + line * spacing, right - left, 3, 1);
    FillImageRect(page.get(), left, top, 3, 4 * spacing + 3, 1);  // barlines
    FillImageRect(page.get(), right - 3, top, 3, 4 * spacing + 3, 1);
    for (int32_t x = left + 4 * spacing; x < right - 2 * spacing;
         x += 3 * spacing + static_cast<int32_t>(random() % spacing)) {
      const int32_t step = static_cast<int32_t>(random() % 9);  // line or space, top to bottom
      const int32_t y = top + 1 + step * spacing / 2;
      FillEllipse(page.get(), x, y, spacing * 2 / 3, spacing / 2);
      FillImageRect(page.get(), x + spacing * 2 / 3 - 2, y - 7 * spacing / 2, 3, 7 * spacing / 2,
                    1);
    }
    // A line of text below the staff.
    const int32_t textTop = top + 4 * spacing + 3 * spacing;
    for (int32_t x = left; x < right - 40; x += 30 + static_cast<int32_t>(random() % 20))
      FillImageRect(page.get(), x, textTop, 18 + static_cast<int32_t>(random() % 8), 24, 1);
  }
  return page;
}

// Five staff lines `thickness` rows thick, `spacing` rows apart from their
// tops, from column left to right (exclusive).
inline void DrawStaff(TImage* page, int32_t left, int32_t top, int32_t right, int32_t spacing,
                      int32_t thickness = 3) {
  for (int line = 0; line < 5; ++line)
    FillImageRect(page, left, top + line * spacing, right - left, thickness, 1);
}

// The bottom (exclusive) of a staff drawn at top.
inline int32_t StaffBottom(int32_t top, int32_t spacing, int32_t thickness = 3) {
  return top + 4 * spacing + thickness;
}

inline void DrawBarline(TImage* page, int32_t x, int32_t top, int32_t bottom, int32_t width = 3) {
  FillImageRect(page, x, top, width, bottom - top, 1);
}

// A curly brace whose right edge is at x, from top to bottom: two bows of a
// stroke thickest at their middles, meeting at a point towards the left.
inline void DrawBrace(TImage* page, int32_t x, int32_t top, int32_t bottom) {
  const int32_t height = bottom - top, depth = height / 12;
  for (int32_t y = top; y < bottom; ++y) {
    // t runs 0..1 over each half; the stroke bows right and meets at the cusp.
    const double t =
        (y - top) < height / 2 ? double(y - top) / (height / 2) : double(bottom - y) / (height / 2);
    const double bow = 4 * t * (1 - t);
    const int32_t centre =
        x - depth + static_cast<int32_t>(depth * (1 - t) * 0.6 + bow * depth * 0.4);
    const int32_t thickness = 2 + static_cast<int32_t>(bow * depth / 2);
    FillImageRect(page, centre - thickness, y, thickness, 1, 1);
  }
}

// A square bracket whose right edge is at x: a thick bar from top to bottom
// with short hooks to the right at both ends.
inline void DrawBracket(TImage* page, int32_t x, int32_t top, int32_t bottom,
                        int32_t thickness = 10) {
  FillImageRect(page, x - thickness, top, thickness, bottom - top, 1);
  FillImageRect(page, x - thickness, top - thickness / 2, 3 * thickness, thickness / 2, 1);
  FillImageRect(page, x - thickness, bottom, 3 * thickness, thickness / 2, 1);
}

// Sets a share of the page's pixels at places a seeded generator picks, as
// the dust of a scan does.
inline void AddSpecks(TImage* page, double share, unsigned seed) {
  std::mt19937 random(seed);
  const int32_t width = GetImageWidth(page), height = GetImageHeight(page);
  const auto count = static_cast<int64_t>(share * width * height);
  for (int64_t i = 0; i < count; ++i) {
    // Two statements: as two arguments of one call, the draws would come in
    // the compiler's order, and the same seed would wear the page otherwise.
    const auto x = static_cast<int32_t>(random() % width);
    const auto y = static_cast<int32_t>(random() % height);
    FillImageRect(page, x, y, 1, 1, 1);
  }
}

// The page turned by `degrees` about its centre; null when turning fails.
inline TImagePtr TurnPage(const TImage* page, double degrees) {
  TImage turned;
  if (RotateAnyAngle(1, &turned, page, degrees) != 0) return nullptr;
  TImagePtr result(AllocImage());
  const bool copied = CopyImage(result.get(), &turned) == 0;
  FreeImageDib(&turned);
  return copied ? std::move(result) : nullptr;
}

// A page of two system lines at 300 dpi with known bars: a grand staff
// joined by its opening barline with bars ending at 700, 1100, 1500 and the
// right end, then a single staff with bars ending at 900, 1600 and the right
// end; lines 20 rows apart.
inline constexpr int kKnownBarsPageStaves = 3;
inline constexpr int kKnownBarsPageBars = 7;
inline TImagePtr DrawKnownBarsPage(int32_t width = 2480, int32_t height = 1800) {
  constexpr int32_t gap = 20, left = 200, right = 2300;
  TImagePtr page(CreateBilevelImage(height, width));
  SetImageXDpi(page.get(), 300);
  SetImageYDpi(page.get(), 300);
  const auto staff = [&](int32_t top, std::initializer_list<int32_t> bars) {
    DrawStaff(page.get(), left, top, right, gap);
    for (int32_t x : bars) DrawBarline(page.get(), x, top, StaffBottom(top, gap));
    DrawBarline(page.get(), right - 3, top, StaffBottom(top, gap));
  };
  staff(500, {700, 1100, 1500});
  staff(700, {700, 1100, 1500});
  DrawBarline(page.get(), left, 500, StaffBottom(700, gap));
  staff(1400, {900, 1600});
  DrawBarline(page.get(), left, 1400, StaffBottom(1400, gap));
  return page;
}

// A page of four single staves of thin lines worn into dashes, as a light
// engraving comes out of a worn scan: lines two rows thick and 21 apart,
// broken every 50 columns, each stave in three bars.
inline constexpr int kWornThinStavesPageStaves = 4;
inline constexpr int kWornThinStavesPageBars = 12;
inline TImagePtr DrawWornThinStavesPage() {
  TImagePtr page(CreateBilevelImage(1800, 2480));
  SetImageXDpi(page.get(), 300);
  SetImageYDpi(page.get(), 300);
  for (int32_t top = 300; top < 1500; top += 300) {
    for (int32_t line = 0; line < 5; ++line)
      for (int32_t x = 250 + 7 * line; x < 2250; x += 50)
        FillImageRect(page.get(), x, top + 21 * line, std::min(42, 2250 - x), 2, 1);
    for (int32_t x : {250, 900, 1600, 2247}) DrawBarline(page.get(), x, top, top + 86);
  }
  return page;
}

}  // namespace nv::test
