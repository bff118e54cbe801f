/*
 * Checks two colour helpers of the dialogs: the swatch column that stands beside a list of voices,
 * and the colour dialog that feeds a shared table of custom colours. The first test renders real
 * widgets and reads pixels back, so layout and scrolling count. The second answers a modal dialog
 * from a timer and then looks at the shared table, which outlives each dialog and is therefore
 * reset before and after.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>

#include "app/shell_helpers.h"
#include "app/ui/color_dialog.h"
#include "app/ui/voice_colors_list.h"
#include "platform/message_box.h"
#include "support/qt_app.h"

namespace {

TEST(VoiceColorsList, SwatchesLevelWithTheVisibleRowsAndClicksReachTheDialog) {
  nv::test::QtApp<QApplication>();
  QWidget dialog;
  dialog.resize(300, 200);
  auto* list = new CVoiceColorsListBox(&dialog);
  list->setGeometry(10, 10, 150, 70);
  auto* swatch = new CVoiceColorsStatic(*list, &dialog);
  swatch->setGeometry(170, 10, 40, 70);
  list->SetSwatch(swatch);
  const uint32_t colours[] = {0x0000CC, 0x00CC00, 0xCC0000, 0x00CCCC, 0xCC00CC, 0xCCCC00};
  for (uint32_t colour : colours) list->AddVoice("Voice", colour);
  dialog.show();
  QApplication::processEvents();
  // The two widgets have their own origins, so the row's middle goes from the list's viewport to
  // the screen and from there to the swatch. The pixel is repacked with red in the low byte, the
  // order AddVoice takes: 0x0000CC is a red of 204.
  const auto colourAt = [&](int row) {
    const QRect rect = list->visualItemRect(list->item(row));
    const int y =
        swatch->mapFromGlobal(list->viewport()->mapToGlobal(QPoint(0, rect.center().y()))).y();
    const QRgb c = swatch->grab().toImage().pixel(swatch->width() / 2, y);
    return static_cast<uint32_t>(qRed(c) | qGreen(c) << 8 | qBlue(c) << 16);
  };
  EXPECT_EQ(colourAt(0), colours[0]);
  EXPECT_EQ(colourAt(1), colours[1]);
  // Scrolled down by two rows, the swatches follow.
  list->scrollToItem(list->item(5));
  QApplication::processEvents();
  const int top = list->indexAt(QPoint(0, 0)).row();
  // At row 0 the next check would only repeat the unscrolled case.
  ASSERT_GT(top, 0);
  EXPECT_EQ(colourAt(top), colours[top]);
  list->SetVoiceColor(top, 0x123456);
  QApplication::processEvents();
  EXPECT_EQ(colourAt(top), 0x123456u);

  QPoint clicked(-1, -1);
  QObject::connect(list, &CVoiceColorsListBox::clickedInParent, [&](QPoint p) { clicked = p; });
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &press);
  // The press lands at (5, 5) of the viewport, but the signal must carry the point in the parent's
  // coordinates.
  EXPECT_EQ(clicked, list->viewport()->mapTo(&dialog, QPoint(5, 5)));
}

// The colour the dialog opens on, and the one chosen, join the shared
// custom colours; Cancel adds only the first.
TEST(ColorDialog, InitialAndChosenColoursJoinTheCustomColours) {
  nv::test::QtApp<QApplication>();
  nv::CustomColors() = nv::DefaultCustomColors();
  {
    // The top byte is dropped: 0xFF123456 becomes 0x123456.
    CNVColorDlg dialog(0xFF123456, nullptr);
    EXPECT_EQ(dialog.GetColor(), 0x123456u);
    // Queued beforehand because DoModal blocks; the timer fires once the dialog's event loop runs.
    QTimer::singleShot(0, &dialog, [&dialog] {
      dialog.setCurrentColor(QColor(0x11, 0x22, 0x33));
      dialog.accept();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetColor(), 0x332211u);
  }
  const nv::TCustomColors& colors = nv::CustomColors();
  EXPECT_EQ(colors[7], 0x123456u);  // the first empty entry
  EXPECT_EQ(colors[8], 0x332211u);
  EXPECT_EQ(colors[9], nv::kNoCustomColor);
  {
    CNVColorDlg dialog(0x00ABCDEF, nullptr);
    QTimer::singleShot(0, &dialog, [&dialog] {
      dialog.setCurrentColor(QColor(1, 2, 3));
      dialog.reject();
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  }
  // The opening colour took entry 9; the rejected (1, 2, 3) would have followed in entry 10.
  EXPECT_EQ(colors[9], 0xABCDEFu);
  EXPECT_EQ(colors[10], nv::kNoCustomColor);
  nv::CustomColors() = nv::DefaultCustomColors();
}

}  // namespace
