#include <gtest/gtest.h>

#include <vector>

#include "render/layout_painter.h"
#include "render/page_arrangement.h"

namespace {

constexpr int32_t kWidth = 77724;
constexpr int32_t kHeight = 100584;
constexpr int32_t kDistance = 3 * CPageArrangement::kPageGap;
constexpr int32_t kStart = CPageArrangement::kSurfaceOffset;

TPageSheet Sheet(bool endsRow, int32_t height = kHeight) {
  TPageSheet sheet;
  sheet.width = kWidth;
  sheet.height = height;
  sheet.headerOrRightPage = endsRow;
  return sheet;
}

struct TArrangementCase {
  const char* name;
  int32_t mode;
  std::vector<bool> endsRow;
  std::vector<CPoint> expected;  // top-left corner of each page
};

TEST(PageArrangementTest, PlacesPagesByMode) {
  const int32_t nextX = kStart + kWidth + kDistance;
  const int32_t nextY = kStart + kHeight + kDistance;
  const TArrangementCase cases[] = {
      {"one row", CPageArrangement::kOneRow, {false, true, false},
       {{kStart, kStart}, {nextX, kStart}, {nextX + kWidth + kDistance, kStart}}},
      {"column", CPageArrangement::kColumn, {true, false, true},
       {{kStart, kStart}, {kStart, nextY}, {kStart, nextY + kHeight + kDistance}}},
      {"column, second kind", CPageArrangement::kColumnAlt, {false, false},
       {{kStart, kStart}, {kStart, nextY}}},
      // The first page is alone in its row; then left and right pages pair.
      {"facing pages", CPageArrangement::kFacingPages, {true, false, true, false, true},
       {{kStart, kStart},
        {kStart, nextY},
        {nextX, nextY},
        {kStart, nextY + kHeight + kDistance},
        {nextX, nextY + kHeight + kDistance}}},
      // Pages that do not say their side still pair two by two.
      {"facing pages without sides", CPageArrangement::kFacingPages, {false, false, false},
       {{kStart, kStart}, {nextX, kStart}, {kStart, nextY}}},
      {"printing", CPageArrangement::kPrinting, {true, false, true}, {{0, 0}, {0, 0}, {0, 0}}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    CPageArrangement arrangement;
    arrangement.Reset(test.mode);
    for (size_t i = 0; i < test.endsRow.size(); ++i)
      EXPECT_EQ(arrangement.AddPage(Sheet(test.endsRow[i])), static_cast<int>(i));
    ASSERT_EQ(arrangement.GetRows().size(), test.expected.size());
    for (size_t i = 0; i < test.expected.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(arrangement.GetRows()[i].page.TopLeft(), test.expected[i]);
      EXPECT_EQ(arrangement.GetRows()[i].page.Size(), CSize(kWidth, kHeight));
    }
  }
}

TEST(PageArrangementTest, FacingRowsAreAsTallAsTheirTallestPage) {
  CPageArrangement arrangement;
  arrangement.Reset(CPageArrangement::kFacingPages);
  arrangement.AddPage(Sheet(true));
  arrangement.AddPage(Sheet(false, kHeight + 1000));
  arrangement.AddPage(Sheet(true));
  arrangement.AddPage(Sheet(false));
  const int32_t secondRow = kStart + kHeight + kDistance;
  EXPECT_EQ(arrangement.GetRows()[3].page.top, secondRow + kHeight + 1000 + kDistance);
  EXPECT_EQ(arrangement.GetExtentY(), arrangement.GetRows()[3].page.bottom);
  EXPECT_EQ(arrangement.GetExtentX(), kStart + 2 * kWidth + kDistance);
}

TEST(PageArrangementTest, FindsTheRowUnderAPointAndForgetsOnReset) {
  CPageArrangement arrangement;
  arrangement.Reset(CPageArrangement::kOneRow);
  arrangement.AddPage(Sheet(false));
  arrangement.AddPage(Sheet(false));
  EXPECT_EQ(arrangement.RowAtPoint({kStart, kStart}), 0);
  EXPECT_EQ(arrangement.RowAtPoint({kStart + kWidth + 1, kStart}), -1);  // between the pages
  EXPECT_EQ(arrangement.RowAtPoint({kStart + kWidth + kDistance, kStart + 5}), 1);
  EXPECT_EQ(arrangement.GetRow(2), nullptr);
  arrangement.Reset(CPageArrangement::kOneRow);
  EXPECT_TRUE(arrangement.GetRows().empty());
  EXPECT_EQ(arrangement.GetExtentX(), 0);
  arrangement.AddPage(Sheet(false));
  EXPECT_EQ(arrangement.GetRows()[0].page.TopLeft(), CPoint(kStart, kStart));
}

}  // namespace
