#pragma once
// The stretch (black run or white gap) of the page that holds a pixel,
// along its row or its column, as the free-symbol matchers read them.
#include "recognition/control/run_image.h"

namespace nv::recognition {

// [start, end) of the row stretch holding (x, y); true when it is black.
inline bool RowStretchAt(const CRunImage& image, int x, int y, int& start, int& end) {
  start = x;
  end = x;
  return !image.GetRowRunAt(&start, &end, y);
}

// [start, end) of the column stretch holding (x, y); true when it is black.
inline bool ColumnStretchAt(const CRunImage& image, int x, int y, int& start, int& end) {
  start = y;
  end = y;
  return !image.GetColumnRunAt(x, &start, &end);
}

}  // namespace nv::recognition
