/*
 * Hands out positions for pages on a surface, one after another. Reset picks the mode and the
 * starting corner; each AddPage then puts a page at the running position, widens the extents to
 * cover it and moves the position on as the mode asks. Lookups read the placed rectangles and
 * change nothing.
 */
#include "render/page_arrangement.h"

#include <algorithm>

#include "render/layout_painter.h"

void CPageArrangement::Reset(int32_t mode) {
  m_rows.clear();
  m_mode = mode;
  m_nextX = m_nextY = mode == kPrinting ? 0 : kSurfaceOffset;
  m_rowHeight = 0;
  m_pagesInRow = 0;
  m_extentX = m_extentY = 0;
}

int CPageArrangement::AddPage(const TPageSheet& sheet) {
  TPageRow row;
  row.page = CRect(m_nextX, m_nextY, m_nextX + sheet.width, m_nextY + sheet.height);
  row.leftMargin = sheet.leftMargin;
  row.topMargin = sheet.topMargin;
  row.rightMargin = sheet.rightMargin;
  row.bottomMargin = sheet.bottomMargin;
  m_rows.push_back(row);
  m_extentY = std::max(m_extentY, m_nextY + sheet.height);
  m_extentX = std::max(m_extentX, m_nextX + sheet.width);
  m_rowHeight = std::max(m_rowHeight, sheet.height);
  ++m_pagesInRow;
  // The gap comes to 3 * 457 = 1371 units, so in one row a page 75600 wide at x 3600 puts the next
  // at 80571.
  const int32_t distance = 3 * kPageGap;
  switch (m_mode) {
    case kOneRow: m_nextX += distance + sheet.width; break;
    case kColumn:
    case kColumnAlt:
      m_nextY += distance + sheet.height;
      m_rowHeight = 0;
      break;
    case kFacingPages:
      // A right-hand page closes its pair; so does a second page of a row
      // when the pages do not say which side they belong to.
      if (sheet.headerOrRightPage || m_pagesInRow > 1) {
        m_nextX = kSurfaceOffset;
        // The taller page of the pair sets the step down, so the next row clears both.
        m_nextY += distance + m_rowHeight;
        m_pagesInRow = 0;
        m_rowHeight = 0;
      } else {
        m_nextX += distance + sheet.width;
      }
      break;
    case kPrinting:
      // With every page at the origin, the extents end up as the largest width and height.
      m_nextX = m_nextY = 0;
      m_pagesInRow = 0;
      m_rowHeight = 0;
      break;
    default: break;
  }
  return static_cast<int>(m_rows.size()) - 1;
}

const TPageRow* CPageArrangement::GetRow(int row) const {
  return row >= 0 && row < static_cast<int>(m_rows.size()) ? &m_rows[static_cast<size_t>(row)]
                                                           : nullptr;
}

// Printed pages overlap at the origin, so there the lowest index wins.
int CPageArrangement::RowAtPoint(CPoint point) const {
  for (size_t i = 0; i < m_rows.size(); ++i)
    if (m_rows[i].page.PtInRect(point)) return static_cast<int>(i);
  return -1;
}
