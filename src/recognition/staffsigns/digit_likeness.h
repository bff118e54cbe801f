#pragma once
// Time-signature digits read by their likeness to the digits of many faces:
// the ink of the digit's box on a coarse grid, compared with the grids of
// digits drawn in a mix of music and text faces. It reads shapes that the
// profile procedure was not made for, such as a wide 6 or a 9 whose bowl
// is narrow at the top, where the procedure reads nothing.
#include <cstdint>
#include <span>

#include "recognition/control/run_image.h"

inline constexpr int kDigitGridColumns = 5, kDigitGridRows = 8;
inline constexpr int kDigitGridCells = kDigitGridColumns * kDigitGridRows;

// A digit's grid: each cell's share of ink over the box's mean share, on a
// scale where 16 is the mean, so that bold and light faces compare alike;
// rows of the staff line across the box are left out. Then the box's
// width over its height in sixteenths.
struct TDigitShape {
  uint8_t cells[kDigitGridCells + 1] = {};
};

struct TDigitPrototype {
  uint8_t face;  // which face it was drawn in: kept to leave one face out
  uint8_t digit;
  TDigitShape shape;
};

// The shape of the digit in `box`, crossed by the staff line at `middle`;
// false when the box holds too little ink to say.
bool DigitShapeOf(const CRunImage& image, const TShortRect& box, int middle, TDigitShape* shape);

// The digit whose prototype is nearest, or 0 when the nearest is far or a
// prototype of another digit is nearly as near. Prototypes of `skipFace`
// are passed over (-1: none).
int NearestDigit(const TDigitShape& shape, std::span<const TDigitPrototype> prototypes,
                 int skipFace = -1);

// The prototypes the reader uses, drawn by bench/digit_faces.
std::span<const TDigitPrototype> DigitPrototypes();
