// The small score-wide dialogs on screen, driven by control id: what they
// open with, what they refuse, and what OK hands back.
#include "dialogs/ui/score_wide_dlgs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <functional>

#include "dialogs/ui/part_name_dlg.h"
#include "platform/message_box.h"
#include "support/dialog_shot.h"
#include "support/qt_app.h"
#include "support/run_dialog.h"

namespace {

// A key typed into the control, as the keyboard gives it.
void TypeKey(QWidget* target, int key, const QString& text = QString()) {
  // A QLineEdit inserts the event's text, so a letter needs both key and text, while Backspace
  // acts by its key and can leave the text empty.
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(target, &press);
}

// Messages are recorded and answered with IDOK at once, so a refusal does not stop the test; the
// previous handler returns in the destructor because the installed one refers to this object.
class ScoreWideDialogs : public ::testing::Test {
 protected:
  ScoreWideDialogs() {
    nv::test::QtApp<QApplication>();
    previous_ = SetMessageBoxHandler([this](const std::string& text, unsigned) {
      messages_.push_back(text);
      return IDOK;
    });
  }
  ~ScoreWideDialogs() override { SetMessageBoxHandler(previous_); }

  MessageBoxHandler previous_;
  std::vector<std::string> messages_;
};

TEST_F(ScoreWideDialogs, AddEmptyPagesKeepsItsNumbersInTheSpinRanges) {
  CAddEmptyPagesDlg dialog;
  EXPECT_EQ(nv::test::RunDialogOnce(dialog,
                                    [&] {
                                      EXPECT_EQ(dialog.GetDlgItemText(CAddEmptyPagesDlg::kSystems),
                                                "3");
                                      // Each accept stops at the first bad field: 100000 systems
                                      // gives the message for 1 to 100, then, with systems
                                      // corrected to 4, the x in measures gives the one for 1 to
                                      // 10. Only the last pair, 4 and 10, may close the dialog
                                      // with IDOK.
                                      dialog.SetDlgItemText(CAddEmptyPagesDlg::kSystems, "100000");
                                      static_cast<QDialog&>(dialog).accept();
                                      dialog.SetDlgItemText(CAddEmptyPagesDlg::kSystems, "4");
                                      dialog.SetDlgItemText(CAddEmptyPagesDlg::kMeasures, "x");
                                      static_cast<QDialog&>(dialog).accept();
                                      EXPECT_TRUE(dialog.isVisible());
                                      dialog.SetDlgItemText(CAddEmptyPagesDlg::kMeasures, "10");
                                      nv::test::SaveShot(dialog, "add-empty-pages.png");
                                    }),
            IDOK);
  EXPECT_EQ(messages_, (std::vector<std::string>{"Please enter an integer between 1 and 100.",
                                                 "Please enter an integer between 1 and 10."}));
  EXPECT_EQ(dialog.m_form.systems, 4);
  EXPECT_EQ(dialog.m_form.measuresPerSystem, 10);
}

TEST_F(ScoreWideDialogs, RepeatsBoxesShowAndSetTheEndingMask) {
  CAltEndRepDlg dialog;
  // Box 1040 + n stands for bit n: 0x5 has bits 0 and 2, so 1040 and 1042 are ticked and 1041 is
  // not. Bits 8 and 9, the 0x300, are there to show that bits beyond the boxes tested survive.
  // Unticking 1042 clears bit 2 and turns 0x305 into 0x301.
  dialog.m_mask = 0x5 | 0x300;
  nv::test::RunDialogOnce(dialog, [&] {
    EXPECT_TRUE(dialog.IsDlgButtonChecked(1040));
    EXPECT_FALSE(dialog.IsDlgButtonChecked(1041));
    EXPECT_TRUE(dialog.IsDlgButtonChecked(1042));
    dialog.GetDlgItemAs<QAbstractButton>(1042)->click();
    nv::test::SaveShot(dialog, "repeats.png");
  });
  EXPECT_EQ(dialog.m_mask, 0x1u | 0x300u);
}

TEST_F(ScoreWideDialogs, FormatScoreEnablingAndRefusedLengths) {
  CFormatScoreDlg dialog;
  dialog.m_form.barsPerLine = 4;
  dialog.m_form.overStaff = 1.25;
  dialog.m_unit = "cm";
  nv::test::RunDialogOnce(dialog, [&] {
    // The unit is put in brackets into the label; the number beside it is shown as it stands in
    // the form, without conversion.
    EXPECT_EQ(dialog.GetDlgItemText(2080), "[cm]");
    EXPECT_EQ(dialog.GetDlgItemText(CFormatScoreDlg::kOverStaff), "1.25");
    // A value in the form does not enable its field: barsPerLine is 4 and overStaff 1.25, yet both
    // stay off until their box is ticked.
    for (int id : {CFormatScoreDlg::kOverStaff, CFormatScoreDlg::kBelowStaff,
                   CFormatScoreDlg::kBetweenSystems, 2083, 2084, 2085, CFormatScoreDlg::kMeasures,
                   CFormatScoreDlg::kIndent})
      EXPECT_FALSE(dialog.GetDlgItem(id)->isEnabled()) << id;
    dialog.GetDlgItemAs<QAbstractButton>(CFormatScoreDlg::kSpacing)->click();
    for (int id : {CFormatScoreDlg::kOverStaff, CFormatScoreDlg::kBelowStaff,
                   CFormatScoreDlg::kBetweenSystems, 2083, 2084, 2085, 2080, 2081, 2082})
      EXPECT_TRUE(dialog.GetDlgItem(id)->isEnabled()) << id;
    EXPECT_FALSE(dialog.GetDlgItem(CFormatScoreDlg::kIndent)->isEnabled());
    // Below the allowed 0 to 1000, so accept must refuse and leave the dialog open until 2.5
    // replaces it.
    dialog.SetDlgItemText(CFormatScoreDlg::kBelowStaff, "-2");
    static_cast<QDialog&>(dialog).accept();
    EXPECT_TRUE(dialog.isVisible());
    dialog.SetDlgItemText(CFormatScoreDlg::kBelowStaff, "2.5");
    // An unticked box's field is not read.
    dialog.SetDlgItemText(CFormatScoreDlg::kIndent, "-7");
    nv::test::SaveShot(dialog, "format-score.png");
  });
  // Exactly one message, for the -2. Had the -7 in the disabled indent field been read as well,
  // there would be a second one.
  EXPECT_EQ(messages_, std::vector<std::string>{"Please enter a number between 0 and 1000."});
  EXPECT_TRUE(dialog.m_form.setupSpacing);
  EXPECT_DOUBLE_EQ(dialog.m_form.belowStaff, 2.5);
  EXPECT_DOUBLE_EQ(dialog.m_form.overStaff, 1.25);
  EXPECT_DOUBLE_EQ(dialog.m_form.firstIndent, 0);
}

TEST_F(ScoreWideDialogs, HeaderFirstCharacterTicksItsBox) {
  CFirstPageDlg dialog;
  int fontsChosen = 0;
  // Stands in for the font dialog: it writes font and colour through its references, and true
  // reports that the choice was accepted.
  dialog.SetFontChooser([&](QWidget*, LOGFONTA& font, uint32_t& colour) {
    ++fontsChosen;
    font.SetFaceName("Serif");
    colour = 0x0000FF;
    return true;
  });
  dialog.m_title = "Sonata";
  nv::test::RunDialogOnce(dialog, [&] {
    auto* composer = dialog.GetDlgItemAs<QLineEdit>(CFirstPageDlg::kComposer);
    TypeKey(composer, Qt::Key_B, "b");
    EXPECT_TRUE(dialog.IsDlgButtonChecked(CFirstPageDlg::kPrintComposer));
    // The box is cleared by hand so that a second automatic tick would show.
    dialog.CheckDlgButton(CFirstPageDlg::kPrintComposer, 0);
    TypeKey(composer, Qt::Key_A, "a");  // a second character ticks nothing
    EXPECT_FALSE(dialog.IsDlgButtonChecked(CFirstPageDlg::kPrintComposer));
    // Two steps back remove the a and the b. What counts is that the field is empty before the
    // key, not that it is the first key ever typed.
    TypeKey(composer, Qt::Key_Backspace);
    TypeKey(composer, Qt::Key_Backspace);
    TypeKey(composer, Qt::Key_C, "c");  // typed into an empty field again
    EXPECT_TRUE(dialog.IsDlgButtonChecked(CFirstPageDlg::kPrintComposer));
    // The title was filled in before opening and not typed, so its box stays clear.
    EXPECT_FALSE(dialog.IsDlgButtonChecked(CFirstPageDlg::kPrintTitle));
    EXPECT_FALSE(dialog.GetDlgItem(CFirstPageDlg::kPrintPartName)->isVisibleTo(&dialog));
    dialog.GetDlgItemAs<QAbstractButton>(CFirstPageDlg::kComposerFont)->click();
    nv::test::SaveShot(dialog, "header.png");
  });
  EXPECT_EQ(fontsChosen, 1);
  EXPECT_EQ(dialog.m_composer, "c");
  EXPECT_EQ(dialog.m_title, "Sonata");
  EXPECT_TRUE(dialog.m_printComposer);
  EXPECT_EQ(dialog.m_composerFont.FaceName(), "Serif");
  EXPECT_EQ(dialog.m_composerColour, 0x0000FFu);
  // The chosen font must reach only the composer, whose button was pressed.
  EXPECT_EQ(dialog.m_titleFont.FaceName(), "");
}

TEST_F(ScoreWideDialogs, GoToClampsAndKeepsEachKindsNumber) {
  TGoToForm form;
  // One entry for each kind, picked by the choice: the page uses the second, 3 of 8, and the bar
  // the third, 20 of 40.
  form.current = {1, 3, 20};
  form.upper = {2, 8, 40};
  form.choice = TGoToForm::kPage;
  struct Case {
    const char* typed;
    int32_t value;
  };
  // Numbers outside 1 to 8 are moved to the nearer end instead of being refused: 0 becomes 1 and 9
  // becomes 8. Text that is no number ends as 1, the lower end, and not as the current page 3.
  const Case cases[] = {{"0", 1}, {"9", 8}, {"5", 5}, {"nothing", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // A new dialog for each case, so each must open with 3 again whatever was typed in the one
    // before.
    CGotoDlg dialog(form);
    nv::test::RunDialogOnce(dialog, [&] {
      EXPECT_TRUE(dialog.IsDlgButtonChecked(1057));
      EXPECT_EQ(dialog.GetDlgItemText(CGotoDlg::kRange), "1 ... 8");
      EXPECT_EQ(dialog.GetDlgItemText(CGotoDlg::kNumber), "3");
      dialog.SetDlgItemText(CGotoDlg::kNumber, c.typed);
    });
    EXPECT_EQ(dialog.m_form.choice, TGoToForm::kPage);
    EXPECT_EQ(dialog.m_form.value, c.value);
  }
  // Another kind shows its own range and number; coming back shows the
  // number typed before.
  CGotoDlg dialog(form);
  nv::test::RunDialogOnce(dialog, [&] {
    // The 6 is remembered for its kind while the other shows 20. Because the bar is chosen last,
    // OK hands back 20 and the 6 is dropped.
    dialog.SetDlgItemText(CGotoDlg::kNumber, "6");
    dialog.GetDlgItemAs<QAbstractButton>(1058)->click();
    EXPECT_EQ(dialog.GetDlgItemText(CGotoDlg::kRange), "1 ... 40");
    EXPECT_EQ(dialog.GetDlgItemText(CGotoDlg::kNumber), "20");
    dialog.GetDlgItemAs<QAbstractButton>(1057)->click();
    EXPECT_EQ(dialog.GetDlgItemText(CGotoDlg::kNumber), "6");
    dialog.GetDlgItemAs<QAbstractButton>(1058)->click();
    dialog.CheckDlgButton(CGotoDlg::kNewView, 1);
    nv::test::SaveShot(dialog, "go-to.png");
  });
  EXPECT_EQ(dialog.m_form.choice, TGoToForm::kBar);
  EXPECT_EQ(dialog.m_form.value, 20);
  EXPECT_TRUE(dialog.m_form.newWindow);
}

// The new-window box is usable only where the caller can open a window.
TEST_F(ScoreWideDialogs, GoToOffersANewWindowOnlyWhereOneCanOpen) {
  for (const bool available : {true, false}) {
    SCOPED_TRACE(available);
    TGoToForm form;
    form.current = {1, 1, 1};
    form.upper = {1, 1, 1};
    form.newWindowAvailable = available;
    CGotoDlg dialog(form);
    nv::test::RunDialogOnce(dialog, [&] {
      EXPECT_EQ(dialog.GetDlgItem(CGotoDlg::kNewView)->isEnabled(), available);
      EXPECT_FALSE(dialog.IsDlgButtonChecked(CGotoDlg::kNewView));
      // Ticked only in the pass where the box is enabled, so after OK newWindow must equal
      // available in both passes.
      if (available)
        dialog.CheckDlgButton(CGotoDlg::kNewView, 1);
      else
        nv::test::SaveShot(dialog, "go-to-without-new-window.png");
    });
    EXPECT_EQ(dialog.m_form.newWindow, available);
  }
}

TEST_F(ScoreWideDialogs, UnifyEnabling) {
  CUnifyScoreDlg dialog;
  // With this flag set the parse box starts disabled, and the test shows that ticking the clefs
  // box frees it.
  dialog.m_notAfterRecognition = true;
  nv::test::RunDialogOnce(dialog, [&] {
    EXPECT_TRUE(dialog.GetDlgItem(CUnifyScoreDlg::kTopmost)->isEnabled());
    EXPECT_FALSE(dialog.GetDlgItem(CUnifyScoreDlg::kParse)->isEnabled());
    EXPECT_TRUE(dialog.IsDlgButtonChecked(CUnifyScoreDlg::kTopmost));
    // This click unticks the keys box, which opened ticked, and the choices that depend on it must
    // go with it.
    dialog.GetDlgItemAs<QAbstractButton>(CUnifyScoreDlg::kKeys)->click();
    EXPECT_FALSE(dialog.GetDlgItem(CUnifyScoreDlg::kTopmost)->isEnabled());
    EXPECT_FALSE(dialog.GetDlgItem(CUnifyScoreDlg::kFirstMeasure)->isEnabled());
    dialog.GetDlgItemAs<QAbstractButton>(CUnifyScoreDlg::kClefs)->click();
    EXPECT_TRUE(dialog.GetDlgItem(CUnifyScoreDlg::kParse)->isEnabled());
    dialog.CheckDlgButton(CUnifyScoreDlg::kParse, 1);
    nv::test::SaveShot(dialog, "unify.png");
  });
  EXPECT_FALSE(dialog.m_unifyKeys);
  EXPECT_TRUE(dialog.m_unifyClefs);
  EXPECT_TRUE(dialog.m_parseForChanges);
  // The flag is input for the dialog and must come back as it was.
  EXPECT_TRUE(dialog.m_notAfterRecognition);
}

TEST_F(ScoreWideDialogs, PartNameRefusesA65thCharacter) {
  CPartNameDlg dialog;
  nv::test::RunDialogOnce(dialog, [&] {
    auto* edit = dialog.GetDlgItemAs<QLineEdit>(1152);
    // Seventy single keys are sent, and the last six must be dropped without closing or emptying
    // the field. OK then hands back exactly the 64 characters that were accepted.
    for (int i = 0; i < 70; ++i) TypeKey(edit, Qt::Key_X, "x");
    EXPECT_EQ(edit->text().size(), 64);
  });
  EXPECT_EQ(dialog.m_name, std::string(64, 'x'));
}

}  // namespace
