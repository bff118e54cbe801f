#include "app/ui/main_frame.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "platform/string_table.h"
#include "support/qt_app.h"

namespace {

TEST(MainFrame, ShowsWithTheTitleFromTheStringTable) {
  nv::test::QtApp<QApplication>();
  CMainFrame frame;
  frame.show();
  QApplication::processEvents();
  EXPECT_TRUE(frame.isVisible());
  EXPECT_EQ(frame.windowTitle().toStdString(), nv::LoadResString(128));
  EXPECT_EQ(frame.windowTitle().toStdString(), "Notevander");
  frame.close();
  QApplication::processEvents();
  EXPECT_FALSE(frame.isVisible());
}

}  // namespace
