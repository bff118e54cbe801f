// The drum set dialog: dragging a drum to another position, the question
// about an incomplete set, Default, and one shared preview instrument.
#include "midi/ui/drum_set_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>

#include "midi/model/midi_instrument.h"
#include "platform/message_box.h"
#include "support/qt_app.h"

namespace {

QPoint Centre(const TDrumField& field) {
  return {(field.box.left + field.box.right) / 2, (field.box.top + field.box.bottom) / 2};
}

// Builds the event by hand and delivers it with sendEvent, which returns after the widget has
// handled it, so the model can be checked on the next line. A release reports no button as still
// held, while a press or a move reports the given one.
void Mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button) {
  QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button),
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

TEST(DrumSetDialog, DragRelinksAndOkAsksAboutEmptyPositions) {
  nv::test::QtApp<QApplication>();
  CDrumSetDlg dialog;
  ASSERT_TRUE(dialog.Create());
  dialog.OnInitDialogForTest();
  CDrumStatic* canvas = dialog.GetCanvas();
  CDrumSetModel& model = canvas->GetModel();
  // Drum 38 from position 6 to position 3.
  Mouse(canvas, QEvent::MouseButtonPress, Centre(*model.FindDrum(38)), Qt::LeftButton);
  Mouse(canvas, QEvent::MouseMove, Centre(model.GetPositions()[3]), Qt::LeftButton);
  Mouse(canvas, QEvent::MouseButtonRelease, Centre(model.GetPositions()[3]), Qt::LeftButton);
  // The key moves rather than being copied: position 6 is left with 0, the value of an empty
  // position.
  EXPECT_EQ(model.GetMap().keys[3], 38);
  EXPECT_EQ(model.GetMap().keys[6], 0);

  if (const char* folder = std::getenv("NV_SCREENSHOT_DIR")) {
    dialog.show();
    dialog.grab().save(QString(folder) + "/drum_set.png");
  }

  // The gap at position 6 makes OK ask. The canvas model holds the working map and m_map the
  // result, so after No the result still has its default key.
  dialog.SetQuestionAnswer(IDNO);
  dialog.OnOKForTest();
  EXPECT_EQ(dialog.m_map.keys[3], TPercussionMap::kDefaultKeys[3]) << "No keeps editing";
  dialog.SetQuestionAnswer(IDYES);
  dialog.OnOKForTest();
  EXPECT_EQ(dialog.m_map.keys[3], 38);
  EXPECT_EQ(dialog.m_map.keys[6], 0) << "Yes takes the map with its gap";

  // Right click unlinks; Default brings all back.
  Mouse(canvas, QEvent::MouseButtonPress, Centre(model.GetPositions()[0]), Qt::RightButton);
  EXPECT_EQ(model.GetMap().keys[0], 0);
  dialog.GetDlgItemAs<QAbstractButton>(1024)->click();
  EXPECT_EQ(model.GetMap().keys, TPercussionMap::kDefaultKeys);
}

TEST(DrumSetDialog, CanvasesShareOnePreviewInstrument) {
  nv::test::QtApp<QApplication>();
  // Holds only if no canvas is alive here, so the dialog of an earlier test must have released its
  // own.
  EXPECT_EQ(CDrumStatic::GetPreviewInstrument(), nullptr);
  auto first = std::make_unique<CDrumStatic>();
  CMidiInstrument* shared = CDrumStatic::GetPreviewInstrument();
  ASSERT_NE(shared, nullptr);
  EXPECT_TRUE(shared->IsDrum());
  auto second = std::make_unique<CDrumStatic>();
  EXPECT_EQ(CDrumStatic::GetPreviewInstrument(), shared);
  // The instrument outlives the canvas that first brought it into being; it goes with the last
  // one.
  first.reset();
  EXPECT_EQ(CDrumStatic::GetPreviewInstrument(), shared);
  second.reset();
  EXPECT_EQ(CDrumStatic::GetPreviewInstrument(), nullptr);
}

}  // namespace
