// The virtual drum kit dialog: adding rows, capturing keys (Escape keeps
// the old key, Space is refused) and OK refusing duplicated keys.
#include "midi/ui/vdrum_kit_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "midi/performance/midi_keyboard_map.h"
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

}  // namespace
