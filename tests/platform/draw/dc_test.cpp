/*
 * Draws through CDC into small in-memory images and then reads pixels back, so that edges, clips,
 * origins and saved state are checked exactly. At turns one pixel into a COLORREF and Count adds
 * up the matches in a rectangle; most expected totals are width times height of the area that
 * should be inked. The context usually lives in an inner block that closes before the image is
 * examined. One test instead compares a thousand random lines with what QPainter itself draws.
 */
#include "platform/draw/dc.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <random>

namespace dc_test {
namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// The fill is needed because a new QImage of a given size starts with undefined pixels.
QImage WhiteImage(int w = 40, int h = 40) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}

// Rebuilding the colour from its three channels drops the alpha byte, so the result compares equal
// to the RGB constants.
COLORREF At(const QImage& image, int x, int y) {
  const QRgb c = image.pixel(x, y);
  return RGB(static_cast<uint8_t>(qRed(c)), static_cast<uint8_t>(qGreen(c)),
             static_cast<uint8_t>(qBlue(c)));
}

// Counts the pixels of the colour in the rectangle.
int Count(const QImage& image, COLORREF colour, const CRect& r = CRect(0, 0, 1000, 1000)) {
  int n = 0;
  // The rectangle is half-open and cut to the image, so the default of 1000 by 1000 simply counts
  // a whole 40 by 40 canvas.
  for (int y = std::max(0, r.top); y < std::min(image.height(), r.bottom); ++y)
    for (int x = std::max(0, r.left); x < std::min(image.width(), r.right); ++x)
      n += At(image, x, y) == colour;
  return n;
}

TEST(DeviceContext, RectangleOutlinesWithThePenAndFillsWithTheBrushExcludingRightAndBottom) {
  QImage image = WhiteImage();
  {
    CDC dc(&image);
    CPen pen(PS_SOLID, 1, kBlack);
    CBrush brush(kRed);
    dc.SelectObject(&pen);
    dc.SelectObject(&brush);
    ASSERT_TRUE(dc.Rectangle(5, 5, 15, 12));
  }
  EXPECT_EQ(At(image, 5, 5), kBlack);
  EXPECT_EQ(At(image, 14, 11), kBlack);
  EXPECT_EQ(At(image, 10, 8), kRed);
  EXPECT_EQ(At(image, 15, 8), kWhite);
  EXPECT_EQ(At(image, 10, 12), kWhite);
  // Columns 5 to 14 and rows 5 to 11 make 70 pixels: a black outline of 30 around 8 * 5 = 40 red
  // ones. The sum shows that nothing spilled outside and no pixel inside stayed white.
  EXPECT_EQ(Count(image, kBlack) + Count(image, kRed), 10 * 7);
}

TEST(DeviceContext, LinesOfOnePixelLeaveOutTheirEndPointAndWidePensAreThick) {
  QImage image = WhiteImage();
  {
    CDC dc(&image);
    dc.MoveTo(2, 5);
    dc.LineTo(8, 5);
    // The position moves to the end point although that pixel is not drawn, so a following LineTo
    // would start there.
    EXPECT_EQ(dc.GetCurrentPosition(), CPoint(8, 5));
    CPen wide(PS_SOLID, 5, kBlue);
    dc.SelectObject(&wide);
    dc.MoveTo(10, 20);
    dc.LineTo(30, 20);
  }
  // Six pixels, x from 2 to 7, in the single row 5 that the half-open rectangle selects.
  EXPECT_EQ(Count(image, kBlack, CRect(0, 5, 40, 6)), 6);
  EXPECT_EQ(At(image, 8, 5), kWhite);
  // A width of 5 centred on y = 20 covers rows 18 to 22.
  for (int y = 18; y <= 22; ++y) EXPECT_EQ(At(image, 20, y), kBlue) << y;
  EXPECT_EQ(At(image, 20, 16), kWhite);
  EXPECT_EQ(At(image, 20, 24), kWhite);
}

// Lines along a pixel row or column take a quicker way on raster devices:
// they must cover exactly the pixels the painter's own line drawing does,
// in both directions, with no length, under viewport origins and clips,
// and lines that do not qualify (wide, slanted, on a scaled painter) must
// still be drawn.
TEST(DeviceContext, LinesAlongRowsAndColumnsCoverThePaintersOwnPixels) {
  // A fixed seed repeats the same trials on each run with the same standard library, so a failing
  // trial number can be run again.
  std::mt19937 random(7);
  // Both ends are included: pick(0, 3) answers 0, 1, 2 or 3.
  const auto pick = [&](int from, int to) {
    return std::uniform_int_distribution<int>(from, to)(random);
  };
  for (int trial = 0; trial < 1000; ++trial) {
    SCOPED_TRACE(trial);
    // Braces evaluate their elements from left to right, which keeps the order of the random draws
    // fixed.
    const CPoint origin{pick(-10, 10), pick(-10, 10)};
    // Left and top stop at 20 where right and bottom begin, so the clip is never inverted, though
    // it can be empty.
    const CRect clip{pick(0, 20), pick(0, 20), pick(20, 64), pick(20, 64)};
    // The range runs past the 64-pixel image on both sides, so lines also start, end or lie wholly
    // outside it.
    const CPoint from{pick(-8, 72), pick(-8, 72)};
    CPoint to = from;
    switch (pick(0, 3)) {
      case 0: to.x = pick(-8, 72); break;
      case 1: to.y = pick(-8, 72); break;
      case 2: to = {pick(-8, 72), pick(-8, 72)}; break;
      default: break;  // no length
    }
    // One trial in six uses a wide pen; the others use width 0 or 1, which must look the same.
    const int width = pick(0, 5) == 0 ? 3 : pick(0, 1);
    const double scale = pick(0, 7) == 0 ? 1.5 : 1.0;
    QImage ours = WhiteImage(64, 64), qts = WhiteImage(64, 64);
    {
      QPainter painter(&ours);
      painter.scale(scale, scale);
      CDC dc(&painter);
      CPen pen(PS_SOLID, width, kRed);
      dc.SelectObject(&pen);
      // The clip is set before the origin so that the origin does not move it. The reference below
      // keeps the same order with setClipRect and translate.
      dc.IntersectClipRect(clip.left, clip.top, clip.right, clip.bottom);
      dc.SetViewportOrg(origin.x, origin.y);
      dc.MoveTo(from.x, from.y);
      EXPECT_TRUE(dc.LineTo(to.x, to.y));
    }
    {
      QPainter painter(&qts);
      painter.scale(scale, scale);
      painter.setClipRect(QRect(clip.left, clip.top, clip.Width(), clip.Height()));
      painter.translate(origin.x, origin.y);
      QPen pen(QColor(255, 0, 0));
      // Qt draws a pen of width 0 one device pixel wide at any scale. Raising it to 1 makes the
      // reference line grow with the painter's scale.
      pen.setWidth(std::max(1, width));
      // Qt's flat cap does not cover the end point, which matches the rule that thin lines leave
      // it out.
      pen.setCapStyle(width > 1 ? Qt::RoundCap : Qt::FlatCap);
      pen.setJoinStyle(width > 1 ? Qt::RoundJoin : Qt::MiterJoin);
      painter.setPen(pen);
      painter.drawLine(from.x, from.y, to.x, to.y);
    }
    ASSERT_EQ(ours, qts) << from.x << "," << from.y << " -> " << to.x << "," << to.y << " width "
                         << width << " origin " << origin.x << "," << origin.y << " scale "
                         << scale;
  }
}

TEST(DeviceContext, SelectionAnswersThePreviousObjectStartingWithTheStockOnes) {
  QImage image = WhiteImage();
  CDC dc(&image);
  CPen a(PS_DOT, 1, kRed), b(PS_SOLID, 2, kBlue);
  // Objects are compared by address: the answer is the very object that was selected before, so a
  // caller can select it again when done.
  EXPECT_EQ(dc.SelectObject(&a), dc.StockPen());
  EXPECT_EQ(dc.SelectObject(&b), &a);
  EXPECT_EQ(dc.CurrentPen().Width(), 2);
  CBrush brush;
  brush.CreateNullBrush();
  EXPECT_EQ(dc.SelectObject(&brush), dc.StockBrush());
  CFont font;
  LOGFONTA lf;
  lf.lfHeight = 20;
  lf.SetFaceName("Arial");
  font.CreateFontIndirect(&lf);
  EXPECT_EQ(dc.SelectObject(&font), dc.StockFont());
  EXPECT_EQ(dc.CurrentLogFont().lfHeight, 20);
  // The setters answer the old value, which here shows the defaults of a new context.
  EXPECT_EQ(dc.SetTextAlign(TA_BASELINE | TA_CENTER), TA_LEFT | TA_TOP);
  EXPECT_EQ(dc.SetBkMode(TRANSPARENT), OPAQUE);
}

TEST(DeviceContext, PolygonsFillWithTheBrushOrOnlyOutlineWithANullBrush) {
  QImage image = WhiteImage();
  const CPoint square[] = {{2, 2}, {12, 2}, {12, 12}, {2, 12}};
  const CPoint other[] = {{20, 2}, {30, 2}, {30, 12}, {20, 12}};
  {
    CDC dc(&image);
    CBrush red(kRed), none;
    none.CreateNullBrush();
    // With a null pen there is no outline, so the red found in the square can only come from the
    // brush.
    CPen noPen(PS_NULL, 1, 0);
    dc.SelectObject(&red);
    dc.SelectObject(&noPen);
    dc.Polygon(square, 4);
    CPen black(PS_SOLID, 1, kBlack);
    dc.SelectObject(&black);
    dc.SelectObject(&none);
    dc.Polygon(other, 4);
  }
  EXPECT_EQ(At(image, 7, 7), kRed);
  EXPECT_EQ(At(image, 25, 7), kWhite);
  EXPECT_EQ(At(image, 20, 7), kBlack);
  // The right edge at x = 30 is inked, unlike in Rectangle, which leaves out its right and bottom
  // coordinates.
  EXPECT_EQ(At(image, 30, 7), kBlack);
}

TEST(DeviceContext, ClipsIntersectAndSaveRestoreBringsBackClipPenAndAlignment) {
  QImage image = WhiteImage();
  {
    CDC dc(&image);
    const int level = dc.SaveDC();
    EXPECT_EQ(level, 1);
    dc.IntersectClipRect(5, 5, 30, 30);
    dc.IntersectClipRect(10, 0, 40, 20);
    // Each edge takes the tighter value: left max(5, 10), top max(5, 0), right min(30, 40), bottom
    // min(30, 20).
    EXPECT_EQ(dc.GetClipBox(), CRect(10, 5, 30, 20));
    CPen red(PS_SOLID, 1, kRed);
    dc.SelectObject(&red);
    dc.SetTextAlign(TA_RIGHT);
    dc.SaveDC();
    dc.IntersectClipRect(0, 0, 12, 12);
    // -1 undoes only the latest save, so the cut to (0, 0, 12, 12) goes and the clip of 20 by 15
    // is back for the blue fill.
    EXPECT_TRUE(dc.RestoreDC(-1));
    dc.FillSolidRect(CRect(0, 0, 40, 40), kBlue);
    EXPECT_TRUE(dc.RestoreDC(level));
    EXPECT_EQ(dc.CurrentPen().Color(), kBlack);
    EXPECT_EQ(dc.GetTextAlign(), TA_LEFT | TA_TOP);
    EXPECT_EQ(dc.GetClipBox(), CRect(0, 0, 40, 40));
    // Restoring to the level used up the first save as well, so nothing is left to restore.
    EXPECT_FALSE(dc.RestoreDC(-1));
    // These rows lay outside the old clip; the red strip proves that drawing, and not just
    // GetClipBox, is free of it.
    dc.FillSolidRect(CRect(0, 35, 40, 40), kRed);
  }
  EXPECT_EQ(Count(image, kBlue), 20 * 15);
  EXPECT_EQ(At(image, 10, 5), kBlue);
  EXPECT_EQ(At(image, 9, 5), kWhite);
  EXPECT_EQ(Count(image, kRed), 40 * 5);
}

// A clip of several rectangles lets ink through each of them and nowhere
// between; a rectangle intersected with it cuts every part, and a saved
// state brings the parts back.
TEST(DeviceContext, AClipOfSeveralRectanglesKeepsTheGapsBetweenThemClean) {
  QImage image = WhiteImage();
  {
    CDC dc(&image);
    dc.SetViewportOrg(2, 0);
    // With the origin at 2, the parts cover device columns 2 to 11 and 22 to 26.
    dc.SelectClipRects({CRect(0, 0, 10, 40), CRect(20, 0, 25, 40)});
    // The box is the hull of both parts and so includes the gap between them.
    EXPECT_EQ(dc.GetClipBox(), CRect(0, 0, 25, 40));
    const int level = dc.SaveDC();
    dc.IntersectClipRect(0, 0, 40, 10);
    dc.FillSolidRect(CRect(-2, 0, 38, 40), kRed);
    EXPECT_TRUE(dc.RestoreDC(level));
    dc.FillSolidRect(CRect(-2, 30, 38, 40), kBlue);
  }
  EXPECT_EQ(Count(image, kRed), (10 + 5) * 10);
  EXPECT_EQ(Count(image, kBlue), (10 + 5) * 10);
  EXPECT_EQ(At(image, 1, 0), kWhite);
  EXPECT_EQ(At(image, 2, 0), kRed);
  EXPECT_EQ(At(image, 11, 0), kRed);
  EXPECT_EQ(At(image, 12, 0), kWhite);
  EXPECT_EQ(At(image, 22, 35), kBlue);
  EXPECT_EQ(At(image, 26, 35), kBlue);
  EXPECT_EQ(At(image, 27, 35), kWhite);
}

TEST(DeviceContext, TheViewportOriginShiftsDrawingAndClipsStayOnTheDevice) {
  QImage image = WhiteImage();
  {
    CDC dc(&image);
    dc.IntersectClipRect(0, 0, 20, 40);
    dc.SetViewportOrg(10, 0);
    // The clip stays on device columns 0 to 19; seen from an origin of 10, these are -10 to 9.
    EXPECT_EQ(dc.GetClipBox(), CRect(-10, 0, 10, 40));
    dc.FillSolidRect(CRect(0, 0, 20, 10), kRed);
    dc.SetPixel(-10, 20, kBlue);
    EXPECT_EQ(dc.GetPixel(-10, 20), kBlue);
  }
  // The fill covers device columns 10 to 29, and the clip ends it at 20, leaving 10 columns.
  EXPECT_EQ(Count(image, kRed), 10 * 10);
  EXPECT_EQ(At(image, 10, 0), kRed);
  EXPECT_EQ(At(image, 20, 0), kWhite);
  EXPECT_EQ(At(image, 0, 20), kBlue);
}

TEST(DeviceContext, XorDrawingTwiceRestoresThePicture) {
  QImage image = WhiteImage();
  {
    CDC dc(&image);
    dc.FillSolidRect(CRect(0, 0, 20, 40), kRed);
    const QImage before = image.copy();
    // White 255 xor 128 gives 127, and 127 xor 128 gives 255 again. The line crosses from red to
    // white at x = 20, so both backgrounds are tried.
    CPen pen(PS_SOLID, 1, RGB(128, 128, 128));
    dc.SelectObject(&pen);
    EXPECT_EQ(dc.SetROP2(R2_XORPEN), R2_COPYPEN);
    for (int pass = 0; pass < 2; ++pass) {
      dc.MoveTo(5, 10);
      dc.LineTo(35, 10);
      // Without this check a context that drew nothing at all would pass.
      if (pass == 0) {
        EXPECT_NE(image, before);
      }
    }
    EXPECT_EQ(image, before);
  }
}

TEST(DeviceContext, BezierAndEllipseDrawInsideTheirPointsAndAContextWithoutImageOnlyAnswers) {
  QImage image = WhiteImage();
  {
    CDC dc(&image);
    const CPoint curve[] = {{2, 30}, {10, 5}, {25, 5}, {35, 30}};
    EXPECT_TRUE(dc.PolyBezier(curve, 4));
    // A curve takes a start point and three more points for each segment, so 4 points fit and 3 do
    // not.
    EXPECT_FALSE(dc.PolyBezier(curve, 3));
    CBrush red(kRed);
    dc.SelectObject(&red);
    dc.Ellipse(14, 20, 24, 30);
  }
  // At its middle the curve reaches y = (30 + 15 + 15 + 30) / 8, about 11. The ellipse begins at
  // row 20, so only the curve's ink is counted here.
  EXPECT_GT(Count(image, kBlack, CRect(0, 0, 40, 18)), 20);
  EXPECT_EQ(At(image, 19, 25), kRed);
  EXPECT_EQ(At(image, 24, 25), kWhite);

  // The cast chooses between the image and the painter, since a context can be made from either
  // pointer.
  CDC measuring(static_cast<QImage*>(nullptr));
  EXPECT_FALSE(measuring.IsDrawing());
  EXPECT_FALSE(measuring.LineTo(3, 3));
  EXPECT_FALSE(measuring.Rectangle(0, 0, 3, 3));
}

TEST(DeviceContext, AContextOverACallersPainterLeavesThePainterAsItFoundIt) {
  QImage image = WhiteImage();
  QPainter painter(&image);
  painter.translate(5, 5);
  const QTransform before = painter.transform();
  {
    CDC dc(&painter);
    dc.SetViewportOrg(10, 10);
    dc.IntersectClipRect(0, 0, 3, 3);
    dc.FillSolidRect(CRect(0, 0, 10, 10), kRed);
  }
  EXPECT_EQ(painter.transform(), before);
  EXPECT_FALSE(painter.hasClipping());
  painter.end();
  // The painter's shift of 5 and the origin of 10 add up to device (15, 15), where the clip lets 3
  // * 3 pixels through.
  EXPECT_EQ(Count(image, kRed), 9);
  EXPECT_EQ(At(image, 15, 15), kRed);
}

}  // namespace
}  // namespace dc_test
