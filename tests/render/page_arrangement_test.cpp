/*
 * Checks where CSymbolPainter puts pages in each arrangement mode, what extent it reports and
 * which page it finds under a point. Each test picks a mode with Reset, registers pages one at a
 * time with AddPageRow, and reads the result back through GetRow, GetExtentX, GetExtentY or
 * RowAtPoint. Reset comes first, and the order of adding matters: a page's place depends on the
 * pages before it, and its index is its place in that order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "render/layout_painter.h"
#include "render/symbol_painter.h"

namespace {

constexpr int32_t kWidth = 77724;
constexpr int32_t kHeight = 100584;
constexpr int32_t kDistance = 3 * CSymbolPainter::kPageGap;
constexpr int32_t kStart = CSymbolPainter::kFirstPageOffset;

TPageSheet Sheet(bool endsRow, int32_t height = kHeight) {
  TPageSheet sheet;
  sheet.width = kWidth;
  sheet.height = height;
  sheet.headerOrRightPage = endsRow;
  return sheet;
}

// The page rectangle of a registered row, in layout units.
CRect Page(const CSymbolPainter& painter, size_t row) {
  // A missing row gives a default rectangle instead of a null access, so the test fails on a
  // comparison and goes on.
  const TPainterPageRow* page = painter.GetRow(static_cast<int32_t>(row));
  return page ? CRect(page->left, page->top, page->right, page->bottom) : CRect();
}

struct TArrangementCase {
  const char* name;
  int32_t mode;
  // One entry per page to add; true closes the page's row in facing mode and makes no difference
  // to the places in the other modes.
  std::vector<bool> endsRow;
  std::vector<CPoint> expected;  // top-left corner of each page
};

TEST(PageArrangementTest, PlacesPagesByMode) {
  const int32_t nextX = kStart + kWidth + kDistance;
  const int32_t nextY = kStart + kHeight + kDistance;
  const TArrangementCase cases[] = {
      {"one row",
       CSymbolPainter::kOneRow,
       {false, true, false},
       {{kStart, kStart}, {nextX, kStart}, {nextX + kWidth + kDistance, kStart}}},
      {"column",
       CSymbolPainter::kColumn,
       {true, false, true},
       {{kStart, kStart}, {kStart, nextY}, {kStart, nextY + kHeight + kDistance}}},
      {"column, second kind",
       CSymbolPainter::kColumn3,
       {false, false},
       {{kStart, kStart}, {kStart, nextY}}},
      // The first page is alone in its row; then left and right pages pair.
      {"facing pages",
       CSymbolPainter::kFacing,
       {true, false, true, false, true},
       {{kStart, kStart},
        {kStart, nextY},
        {nextX, nextY},
        {kStart, nextY + kHeight + kDistance},
        {nextX, nextY + kHeight + kDistance}}},
      // Pages that do not say their side still pair two by two.
      {"facing pages without sides",
       CSymbolPainter::kFacing,
       {false, false, false},
       {{kStart, kStart}, {nextX, kStart}, {kStart, nextY}}},
      {"printing", CSymbolPainter::kPrinting, {true, false, true}, {{0, 0}, {0, 0}, {0, 0}}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    CSymbolPainter arrangement;
    arrangement.Reset(test.mode);
    for (size_t i = 0; i < test.endsRow.size(); ++i)
      EXPECT_EQ(arrangement.AddPageRow(Sheet(test.endsRow[i]), test.endsRow[i]),
                static_cast<int32_t>(i));
    // A fatal check, because the loop below asks for as many rows as there are expected corners.
    ASSERT_EQ(arrangement.GetRowCount(), static_cast<int32_t>(test.expected.size()));
    for (size_t i = 0; i < test.expected.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(Page(arrangement, i).TopLeft(), test.expected[i]);
      EXPECT_EQ(Page(arrangement, i).Size(), CSize(kWidth, kHeight));
    }
  }
}

// The first page closes its row alone, pages 1 and 2 share the second row, and page 3 opens the
// third. The taller page is the left one, so the next row's top can't be taken from the page that
// closed the row.
TEST(PageArrangementTest, FacingRowsAreAsTallAsTheirTallestPage) {
  CSymbolPainter arrangement;
  arrangement.Reset(CSymbolPainter::kFacing);
  arrangement.AddPageRow(Sheet(true), true);
  arrangement.AddPageRow(Sheet(false, kHeight + 1000), false);
  arrangement.AddPageRow(Sheet(true), true);
  arrangement.AddPageRow(Sheet(false), false);
  const int32_t secondRow = kStart + kHeight + kDistance;
  EXPECT_EQ(Page(arrangement, 3).top, secondRow + kHeight + 1000 + kDistance);
  EXPECT_EQ(arrangement.GetExtentY(), Page(arrangement, 3).bottom);
  // The widest row counts, here the second with its two pages, though the last row holds only one.
  EXPECT_EQ(arrangement.GetExtentX(), kStart + 2 * kWidth + kDistance);
}

TEST(PageArrangementTest, FindsTheRowUnderAPointAndForgetsOnReset) {
  CSymbolPainter arrangement;
  arrangement.Reset(CSymbolPainter::kOneRow);
  arrangement.AddPageRow(Sheet(false), false);
  arrangement.AddPageRow(Sheet(false), false);
  EXPECT_EQ(arrangement.RowAtPoint({kStart, kStart}), 0);
  EXPECT_EQ(arrangement.RowAtPoint({kStart + kWidth + 1, kStart}), -1);  // between the pages
  EXPECT_EQ(arrangement.RowAtPoint({kStart + kWidth + kDistance, kStart + 5}), 1);
  EXPECT_EQ(arrangement.GetRow(2), nullptr);
  // Choosing the same mode again still drops the rows and extents, so the next page starts at
  // kStart.
  arrangement.Reset(CSymbolPainter::kOneRow);
  EXPECT_EQ(arrangement.GetRowCount(), 0);
  EXPECT_EQ(arrangement.GetExtentX(), 0);
  arrangement.AddPageRow(Sheet(false), false);
  EXPECT_EQ(Page(arrangement, 0).TopLeft(), CPoint(kStart, kStart));
}

}  // namespace
