#pragma once
// Where the pages of a laid-out score lie on the drawing surface: in one
// row, in one column, as facing pairs, or each at the origin for printing.
// Lengths are layout units (1/360 mm).
#include <cstdint>
#include <vector>

#include "platform/geometry.h"

struct TPageSheet;

// One placed page.
struct TPageRow {
  CRect page;  // on the surface
  int32_t leftMargin = 0;
  int32_t topMargin = 0;
  int32_t rightMargin = 0;
  int32_t bottomMargin = 0;
};

class CPageArrangement {
 public:
  // The distance between pages is three gaps; the page shadow is one.
  static constexpr int32_t kPageGap = 457;
  // Where the first page lies on a screen surface (a tenth of an inch
  // from both edges), and the x every new row of facing pages starts at.
  static constexpr int32_t kSurfaceOffset = 3600;
  enum Mode : int32_t { kOneRow = 0, kColumn = 1, kFacingPages = 2, kColumnAlt = 3, kPrinting = 4 };

  // Forgets every page; the next page goes to the surface offset (the
  // origin when printing).
  void Reset(int32_t mode);
  // Places the page and answers its row. A page that ends its row (the
  // first page and right-hand pages, with facing pages) starts a new row
  // after it.
  int AddPage(const TPageSheet& sheet);

  int32_t GetMode() const { return m_mode; }
  const std::vector<TPageRow>& GetRows() const { return m_rows; }
  // Null for an index out of range.
  const TPageRow* GetRow(int row) const;
  // The first row whose page holds the point; -1 when none.
  int RowAtPoint(CPoint point) const;
  // The bottom and right edge of the pages placed so far.
  int32_t GetExtentX() const { return m_extentX; }
  int32_t GetExtentY() const { return m_extentY; }

 private:
  std::vector<TPageRow> m_rows;
  int32_t m_mode = kOneRow;
  int32_t m_nextX = kSurfaceOffset;
  int32_t m_nextY = kSurfaceOffset;
  int32_t m_rowHeight = 0;
  int32_t m_pagesInRow = 0;
  int32_t m_extentX = 0;
  int32_t m_extentY = 0;
};
