/*
 * Checks the faces of the voice buttons and how the main frame keeps them up to date. The faces
 * are rendered at 24 by 24 and searched or compared as images. The frame's buttons are found
 * through the command id stored in their actions, and their icons are compared before and after a
 * change of state.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QToolBar>

#include "app/bar_layouts.h"
#include "app/ui/main_frame.h"
#include "app/ui/voice_button_faces.h"
#include "support/qt_app.h"

namespace {

constexpr uint32_t kVoiceVisibility = 33189;
constexpr uint32_t kVoiceColor = 32839;

// Wants an exact match on a fully opaque pixel, so blended edges do not count. Alpha is masked out
// of both colours before they are compared.
bool HasColour(const QIcon& icon, QRgb colour) {
  const QImage image = icon.pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) == 255 && (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
        return true;
  return false;
}

// Null when the bar has no action with that command; callers assert on it before use.
QAction* VazAction(CMainFrame& frame, uint32_t command) {
  for (QAction* action : frame.GetBar(nv::kBarVaz)->actions())
    if (action->data().toUInt() == command) return action;
  return nullptr;
}

TEST(VoiceButtons, FacesShowTheVoiceColourAndTheColouringMode) {
  nv::test::QtApp<QApplication>();
  // Colours are 0x00BBGGRR.
  EXPECT_TRUE(HasColour(VoiceColorFace(0x0000CC), qRgb(204, 0, 0)));
  // 0xCC sits in the high of the three bytes here, which is blue.
  EXPECT_TRUE(HasColour(VoiceColorFace(0xCC0000), qRgb(0, 0, 204)));
  EXPECT_FALSE(HasColour(VoiceColorFace(0xCC0000), qRgb(204, 0, 0)));
  const QImage open = VoiceVisibilityFace(true).pixmap(24, 24).toImage();
  const QImage crossed = VoiceVisibilityFace(false).pixmap(24, 24).toImage();
  EXPECT_FALSE(open.isNull());
  EXPECT_NE(open, crossed);
}

TEST(VoiceButtons, StatesOutsideOneToFourLeaveTheColourButton) {
  nv::test::QtApp<QApplication>();
  CMainFrame frame;
  QAction* colour = VazAction(frame, kVoiceColor);
  QAction* visibility = VazAction(frame, kVoiceVisibility);
  ASSERT_TRUE(colour && visibility);
  // State 2 gives the faces to compare with; the loop then changes state and flag together, so
  // each button shows which of the two it follows.
  frame.SetVoiceButtons(2, true);
  const QImage before = colour->icon().pixmap(24, 24).toImage();
  const QImage coloured = visibility->icon().pixmap(24, 24).toImage();
  for (int state : {0, 5, -1}) {
    frame.SetVoiceButtons(state, false);
    EXPECT_EQ(colour->icon().pixmap(24, 24).toImage(), before) << state;
  }
  // The visibility button follows the flag whatever the state.
  EXPECT_NE(visibility->icon().pixmap(24, 24).toImage(), coloured);
}

TEST(VoiceButtons, ColourButtonRectOnScreenOnlyWhileShown) {
  nv::test::QtApp<QApplication>();
  CMainFrame frame;
  // Wide enough that no bar folds its buttons away.
  frame.resize(2400, 700);
  frame.show();
  QApplication::processEvents();
  QToolBar* vaz = frame.GetBar(nv::kBarVaz);
  vaz->show();
  QApplication::processEvents();
  const CRect shown = frame.GetVoiceColorButtonRect();
  EXPECT_GT(shown.Width(), 0);
  EXPECT_GT(shown.Height(), 0);
  vaz->hide();
  // Hidden bars have no place on screen, and the answer is an empty rectangle rather than the last
  // known one.
  EXPECT_EQ(frame.GetVoiceColorButtonRect(), CRect());
  frame.close();
}

}  // namespace
