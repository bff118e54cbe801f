#pragma once
// The program as a user meets it, in the test's own process: the
// application object over the real user interface (main window, document
// windows, dialogs), its settings in the test's own folder. A test starts it
// when its settings are ready, and answers the windows that wait for an
// answer (WhenModal).
#include <gtest/gtest.h>

#include <QApplication>

#include "app/notevander4_app.h"
#include "app/ui/app_shell_ui.h"
#include "app/ui/main_frame.h"
#include "options/option_ids.h"
#include "options/property_item.h"
#include "platform/profile_store.h"
#include "platform/ui/main_wnd.h"
#include "support/qt_app.h"
#include "support/test_support.h"

namespace nv::test {

class UiAppTest : public ScratchDirTest {
 protected:
  explicit UiAppTest(const std::string& folder) : ScratchDirTest(folder) {}
  ~UiAppTest() override {
    // The windows go before the documents they show.
    shell_.DestroyDocumentWindows();
    if (started_) app_.ExitInstance();
  }

  // Starts the program; the task window shows at start only when asked.
  void Start(bool taskWindow = false) {
    store_.WriteProfileInt(kSettingsSection, OptionProfileName(opt::kShowTaskWindowOnStart),
                           taskWindow ? 1 : 0);
    ASSERT_TRUE(app_.InitInstance({}));
    started_ = true;
  }
  CMainFrame& Frame() const { return *shell_.GetMainFrame(); }

  ScopedEnv data_{"XDG_DATA_HOME", (dir_ / "share").string()};
  ScopedEnv cache_{"XDG_CACHE_HOME", (dir_ / "cache").string()};
  // The widgets need the application object first.
  bool qt_ = (QtApp<QApplication>(), true);
  CProfileStore store_{dir_ / "Notevander.conf"};
  CAppShellUi shell_;
  CNotevander4App app_{shell_, nullptr, &store_};
  bool started_ = false;
};

}  // namespace nv::test
