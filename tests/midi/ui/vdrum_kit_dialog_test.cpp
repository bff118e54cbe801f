// The virtual drum kit dialog: adding rows, capturing keys (Escape keeps
// the old key, Space is refused) and OK refusing duplicated keys.
#include "midi/ui/vdrum_kit_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>

#include "midi/playback/midi_keyboard_map.h"
#include "support/qt_app.h"

namespace {

void Press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent event(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(widget, &event);
}

TEST(VdrumKitDialog, CaptureKeepsTheKeyOnEscapeAndOkRefusesDuplicates) {
  nv::test::QtApp<QApplication>();
  CMidiKeyboardMap map;
  CMidiVDrumKitDialog dialog(map);
  ASSERT_TRUE(dialog.InitForTest());
  ASSERT_TRUE(dialog.GetAssignments().GetRows().empty());

  dialog.OnCommand(1027);  // Add: key A, pitch 0, capturing
  EXPECT_TRUE(dialog.IsCapturing());
  Press(&dialog, Qt::Key_Space);
  EXPECT_TRUE(dialog.IsCapturing()) << "Space is never assigned";
  Press(&dialog, Qt::Key_Escape);
  EXPECT_FALSE(dialog.IsCapturing());
  EXPECT_EQ(dialog.GetAssignments().GetRows()[0].key, 'A') << "the old key stays";
  EXPECT_TRUE(dialog.IsChoosing()) << "adding goes on with the drum";
  dialog.OnCommand(2);  // Cancel ends the choice only
  EXPECT_FALSE(dialog.IsChoosing());

  dialog.OnCommand(1027);
  Press(&dialog, Qt::Key_Escape);
  dialog.OnCommand(2);
  dialog.OnOK();
  EXPECT_NE(dialog.GetLastError().find("These keys are duplicated"), std::string::npos);
  EXPECT_NE(dialog.GetLastError().find("   A"), std::string::npos);

  // A new key for the selected row ends the duplicate.
  dialog.OnCommand(1025);
  Press(&dialog, Qt::Key_K, Qt::ShiftModifier);
  const uint16_t shiftK = 'K' | kVdkShift;
  EXPECT_EQ(dialog.GetAssignments().GetRows()[dialog.GetSelectedRow()].key, shiftK);
  EXPECT_EQ(map.NoteOf(shiftK), 0) << "the map follows the list";
  dialog.OnOK();
  EXPECT_NE(dialog.GetLastError().find("more than one key"), std::string::npos)
      << "both rows still play drum 0";

  if (const char* folder = std::getenv("NV_SCREENSHOT_DIR")) {
    dialog.OnCommand(1024);
    dialog.show();
    dialog.grab().save(QString(folder) + "/virtual_drum_kit.png");
  }
}

// A double click on a row left of the "Key" heading chooses its drum, from
// the heading on it captures its key; a click off the rows does nothing.
TEST(VdrumKitDialog, DoubleClicksPickTheColumnsAction) {
  nv::test::QtApp<QApplication>();
  CMidiKeyboardMap map;
  map.Assign('B', 38);
  map.Assign('C', 42);
  CMidiVDrumKitDialog dialog(map);
  ASSERT_TRUE(dialog.InitForTest());
  dialog.show();
  auto* list = dialog.GetDlgItemAs<QListWidget>(1120);
  ASSERT_TRUE(list && list->count() == 2);
  const int headingX = dialog.GetDlgItem(1089)->x();
  auto doubleClick = [&](int row, int dialogX) {
    const QRect item = list->visualItemRect(list->item(row));
    const QPoint at(list->viewport()->mapFrom(&dialog, QPoint(dialogX, 0)).x(), item.center().y());
    QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(at),
                      list->viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &event);
  };
  doubleClick(1, headingX - 20);
  EXPECT_TRUE(dialog.IsChoosing());
  EXPECT_EQ(dialog.GetSelectedRow(), 1);
  dialog.OnCommand(2);
  doubleClick(0, headingX + 5);
  EXPECT_TRUE(dialog.IsCapturing());
  EXPECT_EQ(dialog.GetSelectedRow(), 0);
  Press(&dialog, Qt::Key_Escape);
  EXPECT_FALSE(dialog.IsCapturing());

  QMouseEvent below(QEvent::MouseButtonDblClick, QPointF(5, list->viewport()->height() - 2),
                    list->viewport()->mapToGlobal(QPointF(5, list->viewport()->height() - 2)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &below);
  EXPECT_FALSE(dialog.IsCapturing() || dialog.IsChoosing());
}

}  // namespace
