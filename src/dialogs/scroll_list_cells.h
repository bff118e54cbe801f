#pragma once
// The cells of the per-system dialogs' multi-column list, apart from any
// toolkit: which column a point falls in, where the in-place editor goes,
// how a text too wide for its cell is cut, and the ink a cell is drawn in.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi_types.h"
#include "platform/geometry.h"

// Style bits of the list.
inline constexpr int kListRowColour = 0x01;      // text colour from the row, not the column
inline constexpr int kListEitherEnabled = 0x02;  // row or column enabled draws in colour
inline constexpr int kListNoDisabledSelection = 0x04;
inline constexpr int kListKeepSelectedColour = 0x08;
inline constexpr int kListCutWithEllipsis = 0x10;
inline constexpr int kListNoRepaint = 0x10000;  // SetStyleFlags: store only

// The colour and enabling of a row or of a column.
struct TListCellStyle {
  COLORREF colour = 0;
  bool enabled = true;
};

// Column c spans from tab stop c-1 (0 for the first) to tab stop c; the
// last runs from the last stop to the row's right edge. Tab stops in
// pixels from the row's left edge.
int ListColumnAt(const std::vector<int>& tabStops, int x);
// The cell of column c in a row rectangle.
CRect ListCellRect(const std::vector<int>& tabStops, int column, const CRect& row);
// Where the in-place editor of a cell goes: 2 pixels taller at the top and
// the bottom, 1 narrower at the right and 2 further left.
CRect ListEditorRect(const CRect& cell);
// The text that fits the width (the cell minus the column gap): kept when
// it fits, else as many whole characters as fit before "...", at least
// "..."; empty for a width of 0 or less.
std::string CutListText(std::string_view text, int width,
                        const std::function<int(std::string_view)>& extent);

// The ink of a cell's text.
struct TListInk {
  enum Kind { kColour, kHighlightText, kGrayText };
  Kind kind = kColour;
  COLORREF colour = 0;
  bool operator==(const TListInk&) const = default;
};
TListInk ListCellInk(int styleFlags, bool listEnabled, const TListCellStyle& row,
                     const TListCellStyle& column, bool selected);
// Whether a row is drawn selected.
bool IsListRowDrawnSelected(int styleFlags, bool listEnabled, bool itemSelected,
                            const TListCellStyle& row);
