// A font chooser opened for a style shows the face and size the style is
// drawn in, and answering it unchanged gives the style back unchanged.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontInfo>

#include "platform/draw/font_faces.h"
#include "platform/gdi_types.h"
#include "support/qt_app.h"

namespace {

TEST(FontChooser, ShowsTheDrawnFaceAndSizeAndKeepsTheStyleOnOk) {
  nv::test::QtApp<QApplication>();
  struct TCase {
    const char* face;
    int32_t height;
    const char* shownFamily;
    double points;
  };
  const TCase cases[] = {
      {"Times New Roman", -13, "Liberation Serif", 9.75},  // the lyric style
      {"Arial", -16, "Liberation Sans", 12},
      {"DejaVu Serif", -24, "DejaVu Serif", 18},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.face);
    LOGFONTA style;
    style.SetFaceName(c.face);
    style.lfHeight = c.height;
    style.lfWeight = 700;
    style.lfItalic = 1;
    const QFont shown = nv::FontForChooser(style);
    EXPECT_EQ(shown.family().toStdString(), c.shownFamily);
    EXPECT_DOUBLE_EQ(shown.pointSizeF(), c.points);
    EXPECT_TRUE(shown.bold());
    EXPECT_TRUE(shown.italic());
    // The chooser answers the font in points, as it showed it.
    EXPECT_EQ(nv::ChosenPixelHeight(shown), c.height);
    EXPECT_EQ(nv::ChosenFace(shown, c.face), c.face);
  }
  // Another face chosen is taken as it is named.
  LOGFONTA style;
  style.SetFaceName("Times New Roman");
  QFont other = nv::FontForChooser(style);
  other.setFamily("DejaVu Sans");
  EXPECT_EQ(nv::ChosenFace(other, "Times New Roman"), "DejaVu Sans");
}

}  // namespace
