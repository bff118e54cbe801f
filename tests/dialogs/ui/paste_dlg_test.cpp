// The Paste options dialog on screen: it opens on the clipboard's options,
// writes every choice at once (Cancel keeps them and only cancels the
// paste), and enables the barline choice for inserted bars only.
// NV_DIALOG_SHOTS=<folder> saves a picture of it there.
#include "dialogs/ui/paste_dlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <functional>
#include <vector>

#include "platform/message_box.h"
#include "support/dialog_shot.h"
#include "support/qt_app.h"

namespace {

// Shows the dialog on the clipboard, does `inside`, then presses the button.
int ShowPasteDialog(CScoreClipboard& clipboard, int button,
                    const std::function<void(CDialogPaste&)>& inside) {
  CDialogPaste dialog(clipboard);
  // Queued before DoModal blocks, so `inside` works on a dialog that is already running. IDOK
  // accepts, and any other value rejects.
  QTimer::singleShot(0, &dialog, [&dialog, inside, button] {
    inside(dialog);
    if (button == IDOK)
      static_cast<QDialog&>(dialog).accept();
    else
      static_cast<QDialog&>(dialog).reject();
  });
  return dialog.DoModal();
}

void Click(CDialogPaste& dialog, int id) {
  // click() does nothing on a disabled button, so a barline choice can be clicked only while
  // inserting is selected.
  dialog.GetDlgItemAs<QAbstractButton>(id)->click();
}

class PasteDialog : public ::testing::Test {
 protected:
  PasteDialog() { nv::test::QtApp<QApplication>(); }
  // New for each test, but shared by the dialogs a test opens one after another, so a later one
  // starts from what the earlier one wrote.
  CScoreClipboard clipboard;
};

TEST_F(PasteDialog, OpensOnTheStoredChoice) {
  struct Case {
    const char* name;
    bool insert, replace, before;
    int checked;
    bool barlineEnabled;
  };
  // With neither insert nor replace set, the stored choice is merge.
  const std::vector<Case> cases = {
      {"insert after", true, false, false, CDialogPaste::kInsertBars, true},
      {"merge", false, false, true, CDialogPaste::kMergeBars, false},
      {"replace, as Paste Replace leaves it", false, true, true, CDialogPaste::kReplaceBars, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clipboard.GetOptions().insert = c.insert;
    clipboard.GetOptions().replace = c.replace;
    clipboard.GetOptions().beforeBarline = c.before;
    // Off beforehand, so the ticked box checked below cannot have come from the flag.
    clipboard.SetShowDialog(false);
    ShowPasteDialog(clipboard, IDOK, [&](CDialogPaste& dialog) {
      for (int id :
           {CDialogPaste::kInsertBars, CDialogPaste::kMergeBars, CDialogPaste::kReplaceBars})
        EXPECT_EQ(dialog.IsDlgButtonChecked(id), id == c.checked ? 1 : 0) << id;
      // The stored side of the barline is shown even when its buttons are disabled.
      EXPECT_EQ(dialog.IsDlgButtonChecked(CDialogPaste::kBeforeBarline), c.before ? 1 : 0);
      EXPECT_EQ(dialog.IsDlgButtonChecked(CDialogPaste::kAfterBarline), c.before ? 0 : 1);
      EXPECT_EQ(dialog.GetDlgItem(CDialogPaste::kBeforeBarline)->isEnabled(), c.barlineEnabled);
      EXPECT_EQ(dialog.GetDlgItem(CDialogPaste::kAfterBarline)->isEnabled(), c.barlineEnabled);
      // The box always starts ticked, whatever the flag.
      EXPECT_EQ(dialog.IsDlgButtonChecked(CDialogPaste::kShowAgain), 1);
    });
  }
}

TEST_F(PasteDialog, ChoicesAreWrittenAtOnceAndCancelKeepsThem) {
  const int result = ShowPasteDialog(clipboard, IDCANCEL, [&](CDialogPaste& dialog) {
    // The clipboard is checked while the dialog is still open, which proves that a click writes at
    // once and does not wait for OK.
    Click(dialog, CDialogPaste::kInsertBars);
    EXPECT_TRUE(clipboard.GetOptions().insert);
    EXPECT_TRUE(dialog.GetDlgItem(CDialogPaste::kAfterBarline)->isEnabled());
    // Clicked before switching to replace, which disables this button.
    Click(dialog, CDialogPaste::kAfterBarline);
    EXPECT_FALSE(clipboard.GetOptions().beforeBarline);
    nv::test::SaveShot(dialog, "paste_options.png");
    Click(dialog, CDialogPaste::kReplaceBars);
    EXPECT_FALSE(clipboard.GetOptions().insert);
    EXPECT_TRUE(clipboard.GetOptions().replace);
    EXPECT_FALSE(dialog.GetDlgItem(CDialogPaste::kAfterBarline)->isEnabled());
    // The box opens ticked, so one click clears it and turns the show flag off.
    Click(dialog, CDialogPaste::kShowAgain);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_FALSE(clipboard.GetShowDialog());
  EXPECT_TRUE(clipboard.GetOptions().replace);
  // Switching to replace disabled the barline buttons but did not reset the choice made earlier.
  EXPECT_FALSE(clipboard.GetOptions().beforeBarline);

  // Merge clears both.
  ShowPasteDialog(clipboard, IDOK,
                  [&](CDialogPaste& dialog) { Click(dialog, CDialogPaste::kMergeBars); });
  // The first dialog left replace set, so this shows that merge really clears it.
  EXPECT_FALSE(clipboard.GetOptions().insert);
  EXPECT_FALSE(clipboard.GetOptions().replace);
}

}  // namespace
