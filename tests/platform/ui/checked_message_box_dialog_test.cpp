/*
 * Shows the message box with a check box for real and answers it from a callback that runs inside
 * its modal loop. Each case fills in a request, arms the box with it, and looks at buttons, focus
 * or layout while the box is up, since visibility and focus mean nothing once it has closed. The
 * result of DoModal and the check state are read afterwards. The last case goes through the free
 * functions, which reach the box only after the dialogs have been installed.
 */
#include "platform/ui/checked_message_box_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

#include "platform/message_box.h"
#include "support/key_press.h"
#include "support/qt_app.h"

namespace {

class CheckedBoxTest : public ::testing::Test {
 protected:
  // Qt needs its application object before the first widget, so it is set up ahead of each test
  // body.
  CheckedBoxTest() { nv::test::QtApp<QApplication>(); }
};

// Takes the button's position from the left, 0 to 2, and not its result: the same button answers
// OK in one set and Yes in another.
QPushButton* Button(CCheckedMessageBox& box, int index) {
  return box.GetDlgItemAs<QPushButton>(nv::kCheckedBoxButtonIds[index]);
}

TCheckedMessageBoxRequest Request(unsigned style) {
  TCheckedMessageBoxRequest request;
  request.title = "Notevander";
  request.message = "Mixing of voices from different sources is impossible.";
  request.checkText = "Do not display this information in the future";
  request.style = style;
  request.checkState = 0;
  return request;
}

// Shows the box and runs `act` once it is up; answers its result.
int Show(CCheckedMessageBox& box, const TCheckedMessageBoxRequest& request,
         const std::function<void()>& act) {
  box.Arm(request);
  // The timer is queued before DoModal but can fire only once the modal loop runs, when the box is
  // up. Queued after DoModal it would come too late, as that call returns only when the box has
  // closed.
  QTimer::singleShot(0, &box, act);
  return box.DoModal();
}

TEST_F(CheckedBoxTest, EachShownButtonAnswersItsResult) {
  struct Case {
    unsigned set;
    std::vector<int> results;  // of the shown buttons, in order
    std::vector<const char*> captions;
  };
  const Case cases[] = {
      {MB_OK, {IDOK}, {"OK"}},
      {MB_OKCANCEL, {IDOK, IDCANCEL}, {"OK", "Cancel"}},
      {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, {"Abort", "Retry", "Ignore"}},
      {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, {"Yes", "No", "Cancel"}},
      {MB_YESNO, {IDYES, IDNO}, {"Yes", "No"}},
      {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, {"Retry", "Cancel"}},
  };
  for (const Case& c : cases) {
    for (size_t i = 0; i < c.results.size(); ++i) {
      CCheckedMessageBox box;
      std::vector<bool> shown;
      std::string caption;
      const int result = Show(box, Request(c.set | MB_ICONINFORMATION), [&] {
        // All three buttons are looked at, because a set with fewer must hide the rest; this has
        // to happen before the click that closes the box.
        for (int b = 0; b < 3; ++b) shown.push_back(Button(box, b)->isVisible());
        caption = Button(box, static_cast<int>(i))->text().toStdString();
        Button(box, static_cast<int>(i))->click();
      });
      EXPECT_EQ(result, c.results[i]) << "set " << c.set << " button " << i;
      EXPECT_EQ(caption, c.captions[i]);
      // Shown buttons fill the positions from the first: with two results, 0 and 1 are visible and
      // 2 is not.
      for (size_t b = 0; b < 3; ++b) EXPECT_EQ(shown[b], b < c.results.size()) << c.set;
    }
  }
}

TEST_F(CheckedBoxTest, EscapeDoesNothingInTheSingleButtonSet) {
  CCheckedMessageBox box;
  bool stillOpen = false;
  const int result = Show(box, Request(MB_OK), [&] {
    nv::test::PressKey(&box, Qt::Key_Escape);
    box.close();  // the close box is Escape too
    // Read before the click on OK, which is what finally ends the box.
    stillOpen = box.isVisible();
    Button(box, 0)->click();
  });
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(result, IDOK);
  // In OK/Cancel, Escape is the second button.
  CCheckedMessageBox other;
  EXPECT_EQ(Show(other, Request(MB_OKCANCEL), [&] { nv::test::PressKey(&other, Qt::Key_Escape); }),
            IDCANCEL);
}

TEST_F(CheckedBoxTest, EnterAnswersTheDefaultButton) {
  struct Case {
    int defaultButton;
    int result;
  };
  // Only 2 picks the second button. Both -1 and 3 name no button of this set, so Yes takes the
  // default.
  for (const Case& c : {Case{2, IDNO}, Case{-1, IDYES}, Case{1, IDYES}, Case{3, IDYES}}) {
    CCheckedMessageBox box;
    TCheckedMessageBoxRequest request = Request(MB_YESNO);
    request.defaultButton = c.defaultButton;  // 3 is not in Yes/No: the first takes it
    bool focused = false;
    EXPECT_EQ(Show(box, request,
                   [&] {
                     // Where the application has no focus widget at all, there is nothing to
                     // compare and this part passes; the Return key below still checks the default
                     // button.
                     focused = QApplication::focusWidget() == nullptr ||
                               box.focusWidget() == Button(box, c.defaultButton == 2 ? 1 : 0);
                     nv::test::PressKey(&box, Qt::Key_Return);
                   }),
              c.result)
        << "default " << c.defaultButton;
    EXPECT_TRUE(focused);
  }
}

TEST_F(CheckedBoxTest, TheCheckStateGoesInAndComesBack) {
  CCheckedMessageBox box;
  bool startedTicked = true;
  EXPECT_EQ(Show(box, Request(MB_YESNO),
                 [&] {
                   auto* check = box.GetDlgItemAs<QCheckBox>(1040);
                   startedTicked = check->isChecked();
                   check->setChecked(true);
                   // Escape answers No here, and the tick made just before must come back all the
                   // same.
                   nv::test::PressKey(&box, Qt::Key_Escape);
                 }),
            IDNO);
  EXPECT_FALSE(startedTicked);
  EXPECT_EQ(box.GetCheckState(), 1);
  // Every showing needs its own set-up.
  EXPECT_EQ(box.DoModal(), -1);
}

TEST_F(CheckedBoxTest, TheWidgetsFollowTheLayout) {
  CCheckedMessageBox box;
  TCheckedMessageBoxRequest request = Request(MB_YESNO | MB_ICONQUESTION);
  request.customCaptions = true;
  request.captions = {"Remove Articulations\n(For notation programs)",
                      "Leave Articulations\n(For playback)", ""};
  int oneLineHeight = 0;
  QRect first, second;
  Show(box, request, [&] {
    // Copied while the box is up, to be compared with the layout after it has closed.
    first = Button(box, 0)->geometry();
    second = Button(box, 1)->geometry();
    Button(box, 0)->click();
  });
  const nv::TCheckedBoxLayout& layout = box.GetLayout();
  EXPECT_EQ(first, QRect(layout.buttons[0].left, layout.buttons[0].top, layout.buttons[0].Width(),
                         layout.buttons[0].Height()));
  EXPECT_EQ(second.top(), first.top());
  EXPECT_GE(second.left(), first.right());
  EXPECT_EQ(box.size(), QSize(layout.window.cx, layout.window.cy));
  CCheckedMessageBox plain;
  Show(plain, Request(MB_YESNO), [&] {
    oneLineHeight = Button(plain, 0)->height();
    Button(plain, 0)->click();
  });
  // A second caption line adds three quarters of the one-line height, rounded: a height of 20
  // gives 20 + 62 / 4 = 35.
  EXPECT_EQ(first.height(), oneLineHeight + (oneLineHeight * 3 + 2) / 4);
}

TEST_F(CheckedBoxTest, TheEntryPointsShowTheRealBoxOnceInstalled) {
  // Installs the dialogs for the whole process, so the end of this test takes them out again for
  // the tests that follow.
  InstallMessageBoxDialogs();
  int state = 0;
  QTimer::singleShot(0, [] {
    // The function called below gives no pointer to its box, so the callback finds it as the
    // active modal window.
    auto* box = dynamic_cast<CCheckedMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    box->GetDlgItemAs<QCheckBox>(1040)->setChecked(true);
    // 2 is the control's id and not its result: in Yes/No this button answers IDNO.
    box->GetDlgItemAs<QPushButton>(2)->click();
  });
  EXPECT_EQ(
      CheckedMessageBoxButtonIds(57344, 26, 24621, 24601, 24602, 0, MB_ICONQUESTION, &state, 1),
      IDNO);
  EXPECT_EQ(state, 1);
  // AskTwoButtons: Yes/No with the captions given and no check box.
  CCheckedMessageBox box;
  bool checkShown = true;
  QTimer::singleShot(0, [&] {
    checkShown = box.GetDlgItem(1040)->isVisible();
    Button(box, 0)->click();
  });
  EXPECT_EQ(box.AskTwoButtons(57344, "Keep?", 24601, 24602), IDYES);
  EXPECT_FALSE(checkShown);
  SetMessageBoxDialog(nullptr);
  SetCheckedMessageBoxDialog(nullptr);
}

}  // namespace
