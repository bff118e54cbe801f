/*
 * Creates dialogs from their numeric ids and checks what the base class gives them: control
 * positions in dialog units, text, number and check helpers, closing by key or button, spin
 * buttons and list columns. Most cases call Create and work on the controls without showing the
 * dialog. Those about closing use DoModal, with the action queued beforehand so that it runs in
 * the modal loop.
 */
#include "platform/ui/dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "platform/message_box.h"
#include "platform/ui/spin_button.h"
#include "support/key_press.h"
#include "support/qt_app.h"

namespace {

class DialogTest : public ::testing::Test {
 protected:
  // Widgets, and the font measures behind the dialog units, need the Qt application first.
  DialogTest() { nv::test::QtApp<QApplication>(); }
};

TEST_F(DialogTest, ControlsStandWhereTheirDialogUnitsSayWithTheirIds) {
  CDialog dialog(309);
  ASSERT_TRUE(dialog.Create());
  const QSize units = dialog.GetBaseUnits();
  EXPECT_GT(units.width(), 3);
  EXPECT_GT(units.height(), 8);
  EXPECT_EQ(units, DialogBaseUnits(dialog.font()));
  // 235 x 114 dialog units; x by a quarter of the average width, y by an
  // eighth of the height, rounded.
  EXPECT_EQ(dialog.size(), QSize((235 * units.width() + 2) / 4, (114 * units.height() + 4) / 8));
  QWidget* bar = dialog.GetDlgItem(2042);
  ASSERT_NE(dynamic_cast<QProgressBar*>(bar), nullptr);
  EXPECT_EQ(bar->geometry(), dialog.MapDialogRect(CRect(7, 30, 228, 40)));
  // CRect holds two corners and QRect a corner and a size: 4 units across and 8 down are exactly
  // one base unit each way.
  EXPECT_EQ(dialog.MapDialogRect(CRect(4, 8, 8, 16)),
            QRect(units.width(), units.height(), units.width(), units.height()));
  EXPECT_NE(dynamic_cast<QPushButton*>(dialog.GetDlgItem(IDCANCEL)), nullptr);
  EXPECT_EQ(dialog.GetDlgItem(12345), nullptr);
  EXPECT_EQ(dialog.windowTitle(), " Please Wait");
  EXPECT_EQ(dialog.GetDlgItemText(2052), "Please Wait...");
  EXPECT_TRUE(dialog.Create());  // once only
}

TEST_F(DialogTest, TextIntAndCheckHelpersReadLikeTheControls) {
  CDialog dialog(180);
  ASSERT_TRUE(dialog.Create());
  dialog.SetDlgItemInt(1089, -42);
  EXPECT_EQ(dialog.GetDlgItemText(1089), "-42");
  bool translated = false;
  EXPECT_EQ(dialog.GetDlgItemInt(1089, &translated), -42);
  EXPECT_TRUE(translated);
  dialog.SetDlgItemText(1089, "12 bars");
  // Text after the digits spoils the whole number: the answer is 0, not 12, and only the flag
  // tells this from a real 0.
  EXPECT_EQ(dialog.GetDlgItemInt(1089, &translated), 0);
  EXPECT_FALSE(translated);
  dialog.SetDlgItemText(1, "Go");
  EXPECT_EQ(dialog.GetDlgItemText(1), "Go");

  EXPECT_EQ(dialog.IsDlgButtonChecked(1040), 0);
  dialog.CheckDlgButton(1040, 1);
  EXPECT_EQ(dialog.IsDlgButtonChecked(1040), 1);
  // 2 is the third state, neither ticked nor clear, and must not be read back as 1.
  dialog.CheckDlgButton(1040, 2);
  EXPECT_EQ(dialog.IsDlgButtonChecked(1040), 2);
  dialog.EnableDlgItem(1040, false);
  EXPECT_FALSE(dialog.GetDlgItem(1040)->isEnabled());
  EXPECT_EQ(dialog.IsDlgButtonChecked(9999), 0);  // no such control
}

TEST_F(DialogTest, ButtonsAndKeysEndTheDialogByTheirIds) {
  struct Case {
    const char* name;
    std::function<void(CDialog&)> act;
    int result;
  };
  const Case cases[] = {
      {"Escape", [](CDialog& d) { nv::test::PressKey(&d, Qt::Key_Escape); }, IDCANCEL},
      {"Cancel button", [](CDialog& d) { d.GetDlgItemAs<QPushButton>(IDCANCEL)->click(); },
       IDCANCEL},
      {"OK button", [](CDialog& d) { d.GetDlgItemAs<QPushButton>(IDOK)->click(); }, IDOK},
  };
  for (const Case& c : cases) {
    CDialog dialog(180);
    // The controls are looked up inside the callback, because the dialog has not been created when
    // the timer is queued.
    QTimer::singleShot(0, &dialog, [&] { c.act(dialog); });
    EXPECT_EQ(dialog.DoModal(), c.result) << c.name;
  }
  CDialog missing(4242);
  // No dialog has this id, so DoModal fails at once instead of waiting for an answer.
  EXPECT_EQ(missing.DoModal(), -1);
}

TEST_F(DialogTest, ASpinStepsTheEditBeforeItWithinItsRange) {
  CDialog dialog(275);
  ASSERT_TRUE(dialog.Create());
  CSpinButtonCtrl* spin = dialog.GetSpin(2026);
  ASSERT_NE(spin, nullptr);
  EXPECT_EQ(spin->GetBuddy(), dialog.GetDlgItem(2022));
  // 2022 is the edit field itself; an id of another kind of control gives null.
  EXPECT_EQ(dialog.GetSpin(2022), nullptr);
  spin->SetRange(9, 1);  // reversed: put in order
  EXPECT_EQ(spin->GetLower(), 1);
  EXPECT_EQ(spin->GetUpper(), 9);
  struct Case {
    const char* typed;
    int step;
    const char* shown;
  };
  const Case cases[] = {
      {"4", 1, "5"}, {"4", -1, "3"}, {"9", 1, "9"},   {"1", -1, "1"},
      {"x", 1, "2"}, {"", -1, "1"},  {"40", -1, "8"}, {" 3 ", 1, "4"},
  };
  // The typed value is brought into 1 to 9 before the step: 40 becomes 9 and then 8, where
  // stepping first would give 9. Text that is no number counts as the lower end, so x goes from 1
  // to 2, and an empty field stepped down stays at 1.
  for (const Case& c : cases) {
    dialog.SetDlgItemText(2022, c.typed);
    spin->Step(c.step);
    EXPECT_EQ(dialog.GetDlgItemText(2022), c.shown) << '"' << c.typed << "\" " << c.step;
  }
}

TEST_F(DialogTest, AListViewGetsItsColumnsWithWidthsAndAlignment) {
  CDialog dialog(275);
  ASSERT_TRUE(dialog.Create());
  // Widths are given in pixels and must come back unchanged from the view, without conversion from
  // dialog units.
  dialog.SetListViewColumns(1173, {{"Name", 130, Qt::AlignLeft}, {"Count", 50, Qt::AlignHCenter}});
  auto* view = dialog.GetDlgItemAs<QTreeWidget>(1173);
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->rootIsDecorated());
  EXPECT_TRUE(view->header()->sectionsClickable());
  ASSERT_EQ(view->columnCount(), 2);
  EXPECT_EQ(view->headerItem()->text(1), "Count");
  EXPECT_EQ(view->columnWidth(0), 130);
  EXPECT_EQ(view->columnWidth(1), 50);
  EXPECT_TRUE(view->headerItem()->textAlignment(1) & Qt::AlignHCenter);
}

}  // namespace
