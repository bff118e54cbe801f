// What a user meets when the program starts: the main window first, then
// the task window (when its preference is on), whose New VAZ button makes
// a new score through the New document dialog; and the notices about
// missing MIDI devices, only over the main window and silenced for good by
// their check box.
#include <gtest/gtest.h>

#include <QAbstractButton>

#include "app/notevander4_doc.h"
#include "app/ui/about_box.h"
#include "app/ui/score_view.h"
#include "dialogs/ui/new_emf_dlg.h"
#include "midi/timer/midi_device_system.h"
#include "model/score.h"
#include "platform/checked_message_box.h"
#include "support/modal_window.h"
#include "support/ui_app.h"

namespace {

struct ProgramStartTest : nv::test::UiAppTest {
  ProgramStartTest() : UiAppTest("program_start") {}
};

TEST_F(ProgramStartTest, TheTaskWindowFollowsTheMainWindowAndMakesANewScore) {
  bool mainWindowShown = false;
  nv::test::WhenModal<CTaskDlg>([&](CTaskDlg& task) {
    mainWindowShown = Frame().isVisible();
    nv::test::WhenModal<CNewEmfDlg>(
        [](CNewEmfDlg& dialog) { dialog.GetDlgItemAs<QAbstractButton>(IDOK)->click(); });
    task.FindButton(57600)->click();  // "New VAZ file"
  });
  Start(true);
  ASSERT_TRUE(nv::test::ProcessEventsUntil([&] { return Frame().GetActiveScoreView() != nullptr; },
                                           120000));
  EXPECT_TRUE(mainWindowShown);
  const CNotevander4Doc& document = Frame().GetActiveScoreView()->GetDocument();
  ASSERT_NE(document.GetScore(), nullptr);
  EXPECT_EQ(document.GetScore()->GetPartCount(), 1);
}

TEST_F(ProgramStartTest, DeviceNoticesWaitForTheMainWindowAndCanBeSilenced) {
  TakeMidiDeviceNotices();  // what earlier tests of the process left
  const std::string notice = "The test device is not there.";
  AddMidiDeviceNotice(notice);
  std::vector<std::string> shown;
  bool overMainWindow = true;
  const CheckedMessageBoxDialog previous =
      SetCheckedMessageBoxDialog([&](TCheckedMessageBoxRequest& request) {
        shown.push_back(request.message);
        overMainWindow = overMainWindow && Frame().isVisible();
        EXPECT_TRUE(request.withCheckBox);
        EXPECT_EQ(request.checkState, 0);
        request.checkState = 1;  // "Do not display this information in the future"
        return IDOK;
      });
  Start();
  EXPECT_TRUE(nv::test::ProcessEventsUntil([&] { return !shown.empty(); }, 60000));
  EXPECT_EQ(shown, std::vector<std::string>{notice});
  EXPECT_TRUE(overMainWindow);
  EXPECT_FALSE(app_.GetSettingBool(nv::opt::kShowMidiDeviceNotices));
  // Silenced: a later notice is not shown.
  AddMidiDeviceNotice("Another test device is not there.");
  ShowMidiDeviceNotices();
  EXPECT_EQ(shown.size(), 1u);
  SetCheckedMessageBoxDialog(previous);
}

}  // namespace
