#include "app/ui/app_commands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>

#include "app/ui/main_frame.h"
#include "history/option_ids.h"
#include "support/document_app.h"
#include "support/qt_app.h"

namespace {

struct AppCommandsTest : nv::test::DocumentAppTest {
  AppCommandsTest() : DocumentAppTest("app_commands") { nv::test::QtApp<QApplication>(); }
};

// Each display format sets its setting and is checked while it holds.
TEST_F(AppCommandsTest, DisplayFormatsSetTheirSettingsAndShowWhichHolds) {
  CMainFrame frame;
  const struct {
    uint32_t command;
    int32_t setting;
    int32_t value;
  } cases[] = {{22416, nv::opt::kMidiTimeDisplay, 1}, {22417, nv::opt::kMidiTimeDisplay, 0},
               {22415, nv::opt::kMidiVelocityDisplay, 0}, {22414, nv::opt::kMidiVelocityDisplay, 1}};
  for (const auto& c : cases) {
    ASSERT_TRUE(RunAppCommand(frame, c.command));
    EXPECT_EQ(app_.GetSettingInt(c.setting), c.value) << c.command;
    QAction action;
    ASSERT_TRUE(UpdateAppCommand(action, c.command));
    EXPECT_TRUE(action.isChecked()) << c.command;
  }
  QAction ticks;
  UpdateAppCommand(ticks, 22416);
  EXPECT_FALSE(ticks.isChecked());
  EXPECT_FALSE(RunAppCommand(frame, 57601));
}

}  // namespace
