#include "app/ui/command_labels.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include "app/ui/main_frame.h"
#include "support/qt_app.h"

namespace {

bool IsNumber(const QString& text) {
  bool number = false;
  text.toUInt(&number);
  return number;
}

// Every button of every bar shows a drawable icon, a tool tip and a status
// bar text; none shows a bare command number.
TEST(CommandLabels, EveryButtonHasAnIconATipAndAStatusText) {
  nv::test::QtApp<QApplication>();
  CMainFrame frame;
  int buttons = 0;
  for (QToolBar* bar : frame.findChildren<QToolBar*>()) {
    for (QAction* action : bar->actions()) {
      if (action->isSeparator() || !action->data().isValid()) continue;
      const uint32_t command = action->data().toUInt();
      ++buttons;
      EXPECT_FALSE(action->icon().pixmap(24, 24).isNull()) << "no icon for " << command;
      EXPECT_FALSE(action->toolTip().isEmpty()) << command;
      EXPECT_FALSE(IsNumber(action->toolTip())) << command;
      EXPECT_FALSE(IsNumber(action->text())) << command;
      EXPECT_FALSE(action->statusTip().isEmpty()) << command;
    }
  }
  EXPECT_GT(buttons, 60);
}

// The name shows in the status bar while the mouse is over the button; the
// tool tip carries the key.
TEST(CommandLabels, HoverShowsTheNameInTheStatusBar) {
  nv::test::QtApp<QApplication>();
  CMainFrame frame;
  frame.show();
  QApplication::processEvents();
  QAction* open = nullptr;
  QToolBar* holder = nullptr;
  for (QToolBar* bar : frame.findChildren<QToolBar*>())
    for (QAction* action : bar->actions())
      if (action->data().toUInt() == 57601 && bar->isVisible()) open = action, holder = bar;
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->toolTip(), "Open (Ctrl+O)");
  QWidget* button = holder->widgetForAction(open);
  ASSERT_NE(button, nullptr);
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QApplication::sendEvent(button, &enter);
  EXPECT_EQ(frame.statusBar()->currentMessage(), "Open an existing document");
}

}  // namespace
