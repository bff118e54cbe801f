#pragma once
// What the seven note-entry palettes hold: their buttons in reading order,
// the flyouts that open from some buttons, and how a tool box lays its
// controls out in rows.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/geometry.h"

namespace nv {

inline constexpr int kFillerCommand = -1;  // an inert button that fills a row

struct TPaletteFlyout {
  int id = 0;                // window id and caption string
  int perRow = 0;            // 0: one row
  std::vector<int> members;  // tool ids; kFillerCommand for a filler
};

struct TPaletteButton {
  int tool = 0;
  CSize size;
  const TPaletteFlyout* flyout = nullptr;
};

struct TPaletteContents {
  int id = 0;
  int perRow = 0;
  std::vector<TPaletteButton> buttons;
};

// The seven palettes, index = id - 16384.
std::span<const TPaletteContents> PaletteContents();

// Row layout of a tool box: from (2, 2), `perRow` controls to a row, a row
// as high as the control that ends it; the places and the box's size
// (rightmost edge + 2, lowest edge + 2).
struct TToolBoxLayout {
  std::vector<CPoint> places;
  CSize size;
};
TToolBoxLayout LayOutRows(std::span<const CSize> controls, int perRow);

}  // namespace nv
