// The scale labels of the rulers, drawn with the system's fonts: each
// stays inside its 20-pixel strip, the left ruler's reading upwards.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include "app/view_ruler.h"
#include "platform/draw/dc.h"
#include "support/qt_app.h"

namespace {

// The box of the pixels that differ from the background.
QRect InkBox(const QImage& image, QRgb background) {
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != background) box |= QRect(x, y, 1, 1);
  return box;
}

TEST(ViewRulerLabels, ATurnedLineOfTextIsAlignedAlongItsTurn) {
  nv::test::QtApp<QApplication>();
  const QRgb white = qRgb(255, 255, 255);
  struct TCase {
    int escapement;
    bool upright;  // taller than wide
  };
  const TCase cases[] = {{0, false}, {900, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.escapement);
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(white);
    {
      CDC dc(&image);
      LOGFONTA logFont;
      logFont.SetFaceName("Arial");
      logFont.lfHeight = 20;
      logFont.lfEscapement = logFont.lfOrientation = c.escapement;
      CFont font;
      font.CreateFontIndirect(&logFont);
      dc.SelectObject(&font);
      dc.SetBkMode(TRANSPARENT);
      dc.SetTextAlign(TA_CENTER | TA_BASELINE);
      ASSERT_TRUE(dc.TextOut(100, 100, "20904"));
    }
    const QRect ink = InkBox(image, white);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_EQ(ink.height() > ink.width(), c.upright) << ink.width() << "x" << ink.height();
    // Centred along the line, the glyphs on the ascent's side of the baseline.
    const QPoint centre = ink.center();
    if (c.upright) {
      EXPECT_NEAR(centre.y(), 100, 3);
      EXPECT_LE(ink.right(), 100 + 6);
      EXPECT_LT(ink.left(), 100 - 8);
    } else {
      EXPECT_NEAR(centre.x(), 100, 3);
      EXPECT_LE(ink.bottom(), 100 + 6);
      EXPECT_LT(ink.top(), 100 - 8);
    }
  }
}

TEST(ViewRulerLabels, LabelsOfBothRulersStayInsideTheirStrip) {
  nv::test::QtApp<QApplication>();
  const QRgb sentinel = qRgb(255, 0, 0);
  for (bool vertical : {false, true}) {
    SCOPED_TRACE(vertical ? "left ruler" : "top ruler");
    TRulerGeometry g;
    g.pageOrigin = 10;
    g.pageLength = 3000;
    g.zoom = 100;
    g.clientExtent = 600;
    const TViewRuler ruler(vertical);
    // Twice the strip across: what is drawn past the strip shows.
    const int along = g.clientExtent + kRulerThickness;
    QImage image(vertical ? 2 * kRulerThickness : along, vertical ? along : 2 * kRulerThickness,
                 QImage::Format_RGB32);
    image.fill(sentinel);
    {
      CDC dc(&image);
      ruler.Draw(dc, g);
    }
    const QRect outside = vertical ? QRect(kRulerThickness, 0, kRulerThickness, along)
                                   : QRect(0, kRulerThickness, along, kRulerThickness);
    EXPECT_TRUE(InkBox(image.copy(outside), sentinel).isEmpty());
  }
}

}  // namespace
