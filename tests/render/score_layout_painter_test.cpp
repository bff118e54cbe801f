// The page and system furniture the layout painter draws: page sheets and
// their shadows, page numbers, braces and drag handles, measured on an
// image at scale 100 (a device unit per layout unit).
#include "render/score_layout_painter.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include "notation/item_pools.h"
#include "platform/draw/dc.h"
#include "render/symbol_painter.h"
#include "support/qt_app.h"

namespace {

constexpr COLORREF kPage = RGB(250, 250, 200);

// Two registered staves on a page of 600 x 400 at the origin.
class FurnitureTest : public ::testing::Test {
 public:
  FurnitureTest() : image(1200, 1000, QImage::Format_RGB32), dc(&image) {
    nv::test::QtApp<QGuiApplication>();
    image.fill(Qt::white);
    layout.Reset(CSymbolPainter::kPrinting);
    TPageSheet sheet;
    sheet.width = 600;
    sheet.height = 400;
    sheet.leftMargin = 50;
    layout.RegisterPage(sheet);
    for (const IStaffLine* staff : {&first, &second}) {
      TStaffRow row;
      row.staffLine = staff;
      row.spaceAbove = 40;
      row.spaceBelow = 40;
      row.staffSpace = 10;
      row.lineStaffCount = 2;
      layout.RegisterStaffRow(row);
    }
    symbols.BeginDraw(&dc, true);
    TSymbolColours colours = symbols.GetColours();
    colours.pageBackground = kPage;
    symbols.SetColours(colours);
  }
  ~FurnitureTest() override { symbols.EndDraw(); }

  bool Ink(int x, int y) const { return qGray(image.pixel(x, y)) < 160; }
  // The bounds of the dark pixels.
  QRect InkBounds() const {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (Ink(x, y)) bounds |= QRect(x, y, 1, 1);
    return bounds;
  }

  struct TStaff : IStaffLine {
    void RemoveDisplayItem(int32_t, uint8_t) override {}
    void RemoveHandle(int32_t) override {}
    CMeasure* GetFirstMeasure() const override { return nullptr; }
    CMeasure* GetLastMeasure() const override { return nullptr; }
  };
  TStaff first, second;
  QImage image;
  CDC dc;
  CSymbolPainter symbols;
  CScoreLayoutPainter layout{symbols, nullptr};
};

TEST_F(FurnitureTest, PageSheetAndItsShadow) {
  layout.DrawPageSheet();
  EXPECT_EQ(image.pixel(300, 200), qRgb(250, 250, 200));
  // The shadow is 1 + 457 units wide at scale 100, below and right of the
  // page, offset by its width.
  EXPECT_EQ(layout.GetShadowWidth(), 458);
  EXPECT_EQ(image.pixel(600 + 457, 458), qRgb(0x88, 0x88, 0x88));
  EXPECT_EQ(image.pixel(600 + 458, 458), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(600 + 100, 457), qRgb(0x88, 0x88, 0x88));
  EXPECT_EQ(image.pixel(600 + 100, 300), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(458, 400 + 457), qRgb(0x88, 0x88, 0x88));
  EXPECT_EQ(image.pixel(458, 400 + 458), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(457, 400 + 100), qRgb(255, 255, 255));
}

TEST_F(FurnitureTest, PageNumbersAlignBetweenTheInsets) {
  // At scale 10 the number's font is a tenth of its size at 100: the insets
  // 1000 and 9000 fall on device x 100 and 900, the line on y 500.
  symbols.SetScale(10.0);
  struct {
    TTextAlign align;
    int x;  // where the ink starts, ends or has its middle
  } const cases[] = {
      {TTextAlign::kLeft, 100}, {TTextAlign::kRight, 900}, {TTextAlign::kCentre, 500}};
  for (const auto& test : cases) {
    SCOPED_TRACE(static_cast<int>(test.align));
    image.fill(Qt::white);
    layout.DrawPageNumber("12", test.align, 1000, 9000, 5000);
    const QRect ink = InkBounds();
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(ink.bottom(), 500, 3);  // on the baseline
    EXPECT_LT(ink.width(), 300);
    const int at = test.align == TTextAlign::kLeft    ? ink.left()
                   : test.align == TTextAlign::kRight ? ink.right()
                                                      : ink.center().x();
    EXPECT_NEAR(at, test.x, 15);
  }
}

TEST_F(FurnitureTest, BraceRunsFromTheFirstTopLineToTheLastBottomLine) {
  // The staves' lines: 40..80 and 160..200.
  int32_t top = 0, space = 0;
  ASSERT_TRUE(layout.GetStaffRow(&first, top, space));
  EXPECT_EQ(top, 40);
  ASSERT_TRUE(layout.GetStaffRow(&second, top, space));
  EXPECT_EQ(top, 160);
  layout.DrawBrace(&first, &second, false);
  const QRect ink = InkBounds();
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_NEAR(ink.top(), 40, 1);
  EXPECT_NEAR(ink.bottom(), 200, 2);
  EXPECT_LE(ink.right(), 50);  // right-aligned at the staves' left edge
}

TEST_F(FurnitureTest, HandleIsASquareAroundItsPointWhichItKeeps) {
  TDragHandle handle;
  handle.staffLine = &first;
  handle.x = 100;
  handle.y = 0x8800000;  // the bottom line
  handle.partner = -1;
  layout.DrawHandle(handle);
  EXPECT_EQ(handle.deviceX, 150);
  EXPECT_EQ(handle.deviceY, 80);
  EXPECT_TRUE(Ink(148, 78));
  EXPECT_TRUE(Ink(152, 82));
  EXPECT_FALSE(Ink(153, 80));
  EXPECT_FALSE(Ink(147, 80));
  // Only the square: nothing else on the image.
  EXPECT_EQ(InkBounds(), QRect(148, 78, 5, 5));
}

}  // namespace
