// The bracketing dialog on screen: groups set over the list's selection,
// the buttons' state, the barline groups, and OK's group check with its
// Retry and Cancel.
#include "dialogs/ui/bracket_dlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QListWidget>
#include <QTimer>
#include <functional>

#include "dialogs/ui/edit_dialogs.h"
#include "history/undo_history.h"
#include "platform/message_box.h"
#include "support/dialog_shot.h"
#include "support/modal_window.h"
#include "support/qt_app.h"
#include "support/score_fixture.h"
#include "support/test_document.h"

namespace {

using L = TStaffBracketList;

class BracketDialog : public nv::test::ScoreTest {
 protected:
  // Qt needs its application object before the first widget is created.
  BracketDialog() { nv::test::QtApp<QApplication>(); }

  // The table of a part whose staves carry the words, named by their order.
  TBracketTable& Table(const std::vector<uint32_t>& words) {
    // One staff for each word, in a part with a single bar. A second call adds another part and
    // rebuilds the same table from it.
    CPart* part = nv::test::AddPart(score(), static_cast<int>(words.size()), 1);
    for (size_t i = 0; i < words.size(); ++i) {
      CStaff* staff = part->GetSystemManager()->GetStaff(static_cast<int>(i));
      staff->SetBracketing(words[i]);
      staff->SetName("Staff " + std::string(1, static_cast<char>('A' + i)));
    }
    table_.BuildFromPart(*part);
    // The dialogs edit this member in place, which is why the tests can read results while a
    // dialog is still open as well as after it closes.
    return table_;
  }
  // Builds a new list over the table for every call, so the values are the current ones. In the
  // results 3 starts a group, 1 continues it, 5 ends it, 7 is a group of one staff and 0 is no
  // group.
  std::vector<uint32_t> Values(L::Field field) {
    const L list(table_);
    std::vector<uint32_t> values;
    for (int i = 0; i < list.GetCount(); ++i) values.push_back(list.FieldValue(i, field));
    return values;
  }
  static void Select(CBracketDlg& dialog, std::initializer_list<int> rows) {
    auto* view = dialog.GetDlgItemAs<QListWidget>(CBracketDlg::kList);
    // Cleared first, so the rows given replace the selection; an empty list selects nothing.
    view->clearSelection();
    for (int row : rows) view->item(row)->setSelected(true);
  }
  static void Click(CBracketDlg& dialog, int id) {
    dialog.GetDlgItemAs<QAbstractButton>(id)->click();
  }
  // DoModal blocks, so the test's steps are queued first and run once its event loop is turning.
  // If they leave the dialog open, it is closed as with OK, and the result is what DoModal
  // returns.
  static int Run(CBracketDlg& dialog, const std::function<void()>& inside) {
    QTimer::singleShot(0, &dialog, [&dialog, inside] {
      inside();
      // Called through QDialog, where accept is public; it is virtual, so the dialog's own
      // handling of OK still runs.
      if (dialog.isVisible()) static_cast<QDialog&>(dialog).accept();
    });
    return dialog.DoModal();
  }

  TBracketTable table_;
};

// Braces, brackets and barlines are separate groupings of the same eight staves, and setting one
// must leave the other two intact.
TEST_F(BracketDialog, SetSelectionAndTheButtonsState) {
  CBracketDlg dialog(Table(std::vector<uint32_t>(8, 0x007)));
  EXPECT_EQ(Run(dialog,
                [&] {
                  // Nothing is selected yet, so there is nothing to set a group on, while clearing
                  // all barlines needs no selection.
                  EXPECT_FALSE(dialog.GetDlgItem(CBracketDlg::kBraceSet)->isEnabled());
                  EXPECT_FALSE(dialog.GetDlgItem(CBracketDlg::kBarlineSet)->isEnabled());
                  EXPECT_TRUE(dialog.GetDlgItem(CBracketDlg::kBarlineClearAll)->isEnabled());
                  EXPECT_TRUE(dialog.IsDlgButtonChecked(CBracketDlg::kCorrection));
                  Select(dialog, {1, 2, 3});
                  EXPECT_TRUE(dialog.GetDlgItem(CBracketDlg::kBraceSet)->isEnabled());
                  Click(dialog, CBracketDlg::kBraceSet);
                  // A group over one row gives the single value 7 in row 6, unlike the 3, 1, 1, 5
                  // that rows 0 to 3 receive.
                  Select(dialog, {6});
                  Click(dialog, CBracketDlg::kBracketSet);
                  Select(dialog, {0, 1, 2, 3});
                  Click(dialog, CBracketDlg::kBracketSet);
                  Select(dialog, {4, 5});
                  Click(dialog, CBracketDlg::kBarlineSet);
                  Select(dialog, {});
                  nv::test::SaveShot(dialog, "bracketing.png");
                }),
            IDOK);
  EXPECT_EQ(Values(L::kBraceField), (std::vector<uint32_t>{0, 3, 1, 5, 0, 0, 0, 0}));
  EXPECT_EQ(Values(L::kBracketField), (std::vector<uint32_t>{3, 1, 1, 5, 0, 0, 7, 0}));
  // The barline groups stay sound around the new one.
  EXPECT_EQ(Values(L::kBarlineField), (std::vector<uint32_t>{7, 7, 7, 7, 3, 5, 7, 7}));
}

// The break button is a toggle. While it is on, barline groups follow the brackets, and the
// buttons that edit barlines by hand are off.
TEST_F(BracketDialog, BreakBarlinesAndClearAll) {
  CBracketDlg dialog(Table({0x037, 0x057, 0x007, 0x007}));
  Run(dialog, [&] {
    Select(dialog, {2});
    Click(dialog, CBracketDlg::kBreakBarlines);
    // The bracketed pair 0 and 1 forms one group, and the two staves without a bracket form
    // another.
    EXPECT_EQ(Values(L::kBarlineField), (std::vector<uint32_t>{3, 5, 3, 5}));
    EXPECT_FALSE(dialog.GetDlgItem(CBracketDlg::kBarlineSet)->isEnabled());
    EXPECT_FALSE(dialog.GetDlgItem(CBracketDlg::kBarlineClearAll)->isEnabled());
    // Every change rebuilds the barline groups from the brackets.
    Click(dialog, CBracketDlg::kBracketSet);
    // Row 2 is still selected and now has a bracket of its own, which splits the second pair into
    // two single groups.
    EXPECT_EQ(Values(L::kBarlineField), (std::vector<uint32_t>{3, 5, 7, 7}));
    // The second click switches the mode off, so barlines can be cleared by hand again.
    Click(dialog, CBracketDlg::kBreakBarlines);
    EXPECT_TRUE(dialog.GetDlgItem(CBracketDlg::kBarlineClearAll)->isEnabled());
    Click(dialog, CBracketDlg::kBarlineClearAll);
    EXPECT_EQ(Values(L::kBarlineField), (std::vector<uint32_t>{0, 0, 0, 0}));
    Select(dialog, {0});
    Click(dialog, CBracketDlg::kClearSelected);
  });
  // Clearing row 0 takes the start away from the group of rows 0 and 1. The correction turns the
  // end left in row 1 into a single group, 5 to 7, and row 2 keeps the bracket it was given.
  EXPECT_EQ(Values(L::kBracketField), (std::vector<uint32_t>{0, 7, 7, 0}));
}

TEST_F(BracketDialog, AGroupFaultAsksRetryOrCancel) {
  std::vector<std::string> messages;
  int answer = IDRETRY;
  // The handler reads answer at the time of the call, so the test can reply Retry first and Cancel
  // later. It captures locals, so the previous handler is restored at the end.
  const MessageBoxHandler previous = SetMessageBoxHandler([&](const std::string& text, unsigned) {
    messages.push_back(text);
    return answer;
  });
  {
    // The middle staff continues a bracket that no staff starts.
    CBracketDlg dialog(Table({0x000, 0x010, 0x000}));
    dialog.CheckDlgButton(CBracketDlg::kCorrection, 0);
    EXPECT_EQ(Run(dialog,
                  [&] {
                    dialog.CheckDlgButton(CBracketDlg::kCorrection, 0);
                    // The first OK finds the fault. Retry keeps the dialog open and selects the
                    // faulty row, 1 counted from zero, which the message calls part 2.
                    static_cast<QDialog&>(dialog).accept();
                    EXPECT_TRUE(dialog.isVisible());  // Retry
                    EXPECT_EQ(dialog.GetSelection(), std::vector<int>{1});
                    // Run presses OK again after these steps. The same fault is reported a second
                    // time, and Cancel now ends the dialog.
                    answer = IDCANCEL;
                  }),
              IDCANCEL);
    EXPECT_EQ(messages, (std::vector<std::string>{"Error at part 2 (\"Staff B\")",
                                                  "Error at part 2 (\"Staff B\")"}));
  }
  {
    // Ticking the correction repairs at once; OK then passes.
    messages.clear();
    CBracketDlg dialog(Table({0x000, 0x010, 0x000}));
    EXPECT_EQ(Run(dialog,
                  [&] {
                    dialog.CheckDlgButton(CBracketDlg::kCorrection, 0);
                    // The box was unticked just before, so this click ticks it and the stray
                    // member becomes a single group, 1 to 7.
                    Click(dialog, CBracketDlg::kCorrection);
                  }),
              IDOK);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Values(L::kBracketField), (std::vector<uint32_t>{0, 7, 0}));
  }
  SetMessageBoxHandler(previous);
}

// A selection of 150 rows must arrive whole: the group starts in the first row, still continues in
// row 100 and ends in the last.
TEST_F(BracketDialog, EverySelectedStaffIsRead) {
  CBracketDlg dialog(Table(std::vector<uint32_t>(150, 0)));
  Run(dialog, [&] {
    dialog.GetDlgItemAs<QListWidget>(CBracketDlg::kList)->selectAll();
    EXPECT_EQ(dialog.GetSelection().size(), 150u);
    Click(dialog, CBracketDlg::kBracketSet);
  });
  const std::vector<uint32_t> values = Values(L::kBracketField);
  EXPECT_EQ(values.front(), 3u);
  EXPECT_EQ(values[100], 1u);
  EXPECT_EQ(values.back(), 5u);
}

// Through the editor's dialogs: OK is one "Change bracketing" step whose
// undo gives back the saved bytes; Cancel after a group fault is none.
TEST_F(BracketDialog, OkIsOneStepAndCancelAfterAFaultIsNone) {
  TBracketTable& table = Table({0x007, 0x007, 0x007});
  // Taken after the part is built, so the comparison covers the bracketing change alone.
  const nv::test::Bytes before = nv::test::SaveBytes(score());
  CEditDialogs dialogs;
  // Registered before RunBracketing, which blocks until the dialog has closed.
  nv::test::WhenModal<CBracketDlg>([](CBracketDlg& dialog) {
    Select(dialog, {0, 1});
    Click(dialog, CBracketDlg::kBraceSet);
    static_cast<QDialog&>(dialog).accept();
  });
  ASSERT_TRUE(dialogs.RunBracketing(table));
  // The dialog changes just the table; this call writes it to the score as an undoable step.
  table.ApplyUndoable(*doc.GetOperationManager());
  EXPECT_NE(nv::test::SaveBytes(score()), before);
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(score()), before), "");
  // With one Undo the history is empty, which shows the change was a single step.
  EXPECT_FALSE(doc.GetUndoHistory().CanUndo());

  const MessageBoxHandler previous =
      SetMessageBoxHandler([](const std::string&, unsigned) { return IDCANCEL; });
  table.SetFlags(1, 0x107);  // a brace member without a start
  nv::test::WhenModal<CBracketDlg>([](CBracketDlg& dialog) {
    // With the correction off, the fault reaches the check made on OK. Cancel is the needed reply,
    // since Retry would leave the dialog open with nothing left to close it.
    dialog.CheckDlgButton(CBracketDlg::kCorrection, 0);
    static_cast<QDialog&>(dialog).accept();
  });
  EXPECT_FALSE(dialogs.RunBracketing(table));
  SetMessageBoxHandler(previous);
  EXPECT_FALSE(doc.GetUndoHistory().CanUndo());
}

}  // namespace
