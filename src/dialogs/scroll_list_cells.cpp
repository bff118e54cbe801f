/*
 * Works out the geometry, cut text and ink of list cells from plain values, keeping no state and
 * drawing nothing. Tab stops give first a column for a point, then a rectangle for that column,
 * and that rectangle gives the place of the editor. Text is measured through a callback, so the
 * cut follows whatever font the caller measures with.
 */
#include "dialogs/scroll_list_cells.h"

#include <algorithm>

namespace {

constexpr std::string_view kListEllipsis = "...";

// The length of the UTF-8 character that starts at byte i.
size_t ListCharLength(std::string_view text, size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  // A stray continuation byte counts as a character of one byte, so the cutting loop moves on even
  // through malformed text.
  size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return std::min(length, text.size() - i);
}

}  // namespace

int ListColumnAt(const std::vector<int>& tabStops, int x) {
  int column = 0;
  // A stop belongs to the column on its right: with stops 50 and 120, x = 50 gives column 1 and x
  // = 130 gives column 2.
  while (column < static_cast<int>(tabStops.size()) && x >= tabStops[static_cast<size_t>(column)])
    ++column;
  return column;
}

CRect ListCellRect(const std::vector<int>& tabStops, int column, const CRect& row) {
  const int count = static_cast<int>(tabStops.size());
  CRect cell = row;
  if (column > 0 && column - 1 < count)
    cell.left = row.left + tabStops[static_cast<size_t>(column - 1)];
  if (column < count) cell.right = row.left + tabStops[static_cast<size_t>(column)];
  return cell;
}

CRect ListEditorRect(const CRect& cell) {
  return CRect(cell.left - 2, cell.top - 2, cell.right - 3, cell.bottom + 2);
}

std::string CutListText(std::string_view text, int width,
                        const std::function<int(std::string_view)>& extent) {
  if (width <= 0) return {};
  if (extent(text) <= width) return std::string(text);
  std::string prefix;
  for (size_t i = 0; i < text.size();) {
    const size_t length = ListCharLength(text, i);
    std::string longer = prefix;
    longer.append(text.substr(i, length));
    // The prefix is measured together with the dots, so the returned text fits unless the dots
    // alone are too wide.
    if (extent(longer + std::string(kListEllipsis)) > width) break;
    prefix = std::move(longer);
    i += length;
  }
  return prefix + std::string(kListEllipsis);
}

TListInk ListCellInk(int styleFlags, bool listEnabled, const TListCellStyle& row,
                     const TListCellStyle& column, bool selected) {
  if (!listEnabled) return {TListInk::kGrayText, 0};
  const bool rowColour = (styleFlags & kListRowColour) != 0;
  TListInk ink{TListInk::kColour, rowColour ? row.colour : column.colour};
  if (selected && !(styleFlags & kListKeepSelectedColour)) ink = {TListInk::kHighlightText, 0};
  // Later tests win: a row colour differing from the column's replaces even the highlight ink of a
  // selected cell.
  if (rowColour && row.colour != column.colour) ink = {TListInk::kColour, row.colour};
  const bool shown = (styleFlags & kListEitherEnabled) ? (row.enabled || column.enabled)
                                                       : (row.enabled && column.enabled);
  return shown ? ink : TListInk{TListInk::kGrayText, 0};
}

bool IsListRowDrawnSelected(int styleFlags, bool listEnabled, bool itemSelected,
                            const TListCellStyle& row) {
  return listEnabled && itemSelected && !(!row.enabled && (styleFlags & kListNoDisabledSelection));
}
