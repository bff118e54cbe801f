#include "app/ui/main_frame.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "platform/string_table.h"

namespace {

TEST(MainFrame, ShowsWithTheTitleFromTheStringTable) {
  int argc = 1;
  char name[] = "app_tests";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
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
