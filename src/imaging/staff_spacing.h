#pragma once
// Staff-line spacing and skew of a bilevel page of printed music, measured
// on narrow vertical strips in the middle of the page. The page is in the
// holder's polarity: ink is the clear bits.
#include <cstdint>
#include <vector>

#include "imaging/image_handle.h"

namespace nv {

// A staff found in one strip: the strip's start column and the row of its
// second line.
struct TStaffPoint {
  int32_t x = 0;
  int32_t y = 0;
};

// The skew angle in degrees (0 when no reliable staff was found; negative
// when the staves fall towards the right). `spacing` receives the distance of
// staff lines in rows (see the source for what it holds when nothing is
// found). `dpi` bounds the thickness of a line.
double MeasureStaffLineSpacing(TImageHandle handle, bool wantSpacing, int32_t* spacing,
                               int32_t dpi);

// The smallest |y - point y| over the staves of one strip; the point moves
// to that staff (the first of equal ones).
int32_t FindNearestStaff(const std::vector<TStaffPoint>& staves, TStaffPoint* point);

// Ink pixels (clear bits) per row of rows [firstRow, endRow) in the two bytes
// holding column x0 and column x0 + 8.
void CountStripInk(const TImage* page, int32_t x0, int32_t firstRow, int32_t endRow,
                   std::vector<int32_t>& counts);

}  // namespace nv
