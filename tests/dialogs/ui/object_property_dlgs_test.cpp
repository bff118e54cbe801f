// The property dialogs of single objects on screen, driven by control id:
// what they open with, what OK hands back, and the settings their default
// buttons and the staff question change.
#include "dialogs/ui/object_property_dlgs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "dialogs/ui/note_properties_dlg.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/checked_message_box.h"
#include "platform/message_box.h"
#include "support/dialog_shot.h"
#include "support/property_forms.h"
#include "support/qt_app.h"
#include "support/run_dialog.h"
#include "support/test_support.h"

namespace {

// Opens each property dialog on a form filled by the test, works its controls while it is shown,
// and checks what the form holds once the dialog has closed. The settings live in an options owner
// over a scratch file, registered before a test touches them, so default buttons can be checked
// against real settings without reaching the user's own. The lambda given to RunDialogOnce runs
// while the dialog is open, and the closing button, OK unless a test names another, comes after
// it. Tests that replace a message box handler put the old one back before their locals go.
class ObjectPropertyDialogs : public nv::test::ScratchDirTest {
 protected:
  ObjectPropertyDialogs()
      : ScratchDirTest("object_property_dialogs"), store_(dir_ / "options.conf"), options_(store_) {
    nv::test::QtApp<QApplication>();
    RegisterProgramOptions(options_);
    DefineProgramPreferencesTree(options_);
  }

  // Must stay declared above options_, which is constructed from it; members are built in order of
  // declaration.
  nv::CProfileStore store_;
  IPropertiesOwner options_;
};

TEST_F(ObjectPropertyDialogs, ArpeggioSliderAndItsDefaults) {
  CArpeggioPropDlg dialog(&options_);
  dialog.m_form.playStyle = 48;
  // Differs from the form's 48 on purpose: the slider must open on the object's own value, not on
  // the setting.
  options_.SetSettingInt(nv::opt::kArpeggioPlayStyle, 128);
  EXPECT_EQ(nv::test::RunDialogOnce(dialog,
                                    [&] {
                                      auto* slider =
                                          dialog.GetDlgItemAs<QSlider>(CArpeggioPropDlg::kSlider);
                                      // The slider moves in steps of 32. 48 lies halfway between 1
                                      // and 2 and shows as 2, so OK without touching anything
                                      // gives 2 * 32 = 64 back.
                                      EXPECT_EQ(slider->value(), 2);
                                      nv::test::SaveShot(dialog, "arpeggio.png");
                                    }),
            IDOK);
  EXPECT_EQ(dialog.m_form.playStyle, 64);

  CArpeggioPropDlg again(&options_);
  again.m_form.playStyle = 0;
  nv::test::RunDialogOnce(again, [&] {
    auto* slider = again.GetDlgItemAs<QSlider>(CArpeggioPropDlg::kSlider);
    again.GetDlgItemAs<QAbstractButton>(1164)->click();  // Back to default
    // The setting is 128, and 128 / 32 = 4.
    EXPECT_EQ(slider->value(), 4);
    again.GetDlgItemAs<QAbstractButton>(1165)->click();  // Reset Defaults: the setting at once
    EXPECT_EQ(options_.GetSettingInt(nv::opt::kArpeggioPlayStyle), 32);
    EXPECT_EQ(slider->value(), 4);
    again.CheckDlgButton(1158, 1);
    again.CheckDlgButton(1178, 1);
  });
  // Position 4 comes back as 4 * 32 = 128, although the object opened with 0.
  EXPECT_EQ(again.m_form.playStyle, 128);
  EXPECT_TRUE(again.m_form.applyToAll);
  EXPECT_TRUE(again.m_form.forFutureFiles);
}

TEST_F(ObjectPropertyDialogs, BarlineRowsFollowTheirFlags) {
  CBarlinePropertiesDlg dialog;
  dialog.m_form.repeatEnabled = false;
  dialog.m_form.playbackEnabled = false;
  dialog.m_form.pageLayoutIndex = 1;
  dialog.m_form.repeatIndex = 3;
  // The ids here are shared between dialogs and mean something else in each: 1158 is "invisible"
  // for a barline, and the courtesy flag of a key signature further down.
  nv::test::RunDialogOnce(dialog, [&] {
    EXPECT_FALSE(dialog.GetDlgItem(2047)->isEnabled());
    EXPECT_FALSE(dialog.GetDlgItem(2091)->isEnabled());
    EXPECT_FALSE(dialog.GetDlgItem(2036)->isEnabled());
    EXPECT_FALSE(dialog.GetDlgItem(2092)->isEnabled());
    EXPECT_TRUE(dialog.GetDlgItem(1182)->isEnabled());
    // A disabled row still shows its value. Index 3 reads "5", and the same index must come back
    // from OK although the row could not be used.
    EXPECT_EQ(dialog.GetDlgItemText(2047), "5");
    EXPECT_EQ(dialog.GetDlgItemText(2037), "Break page at this barline");
    dialog.GetDlgItemAs<QComboBox>(2037)->setCurrentIndex(2);
    dialog.CheckDlgButton(1158, 1);
    dialog.CheckDlgButton(1182, 1);
    nv::test::SaveShot(dialog, "barline.png");
  });
  EXPECT_EQ(dialog.m_form.pageLayoutIndex, 2);
  EXPECT_EQ(dialog.m_form.repeatIndex, 3);
  EXPECT_TRUE(dialog.m_form.invisible);
  EXPECT_TRUE(dialog.m_form.splitSystems);
}

TEST_F(ObjectPropertyDialogs, KeyAndTimeSignatures) {
  CKeySignaturePropertiesDlg key;
  key.m_form.index = 9;
  nv::test::RunDialogOnce(key, [&] {
    // Index 9 is two sharps; the form holds the position in the list, not a count of accidentals.
    EXPECT_EQ(key.GetDlgItemText(2036), "2#");
    key.GetDlgItemAs<QComboBox>(2036)->setCurrentIndex(4);
    key.CheckDlgButton(1158, 1);
    nv::test::SaveShot(key, "key-signature.png");
  });
  EXPECT_EQ(key.m_form.index, 4);
  EXPECT_TRUE(key.m_form.hideCourtesy);

  // One row per run: the signature the dialog opens with, the text it shows, the text typed over
  // it, and the signature expected after OK.
  struct Case {
    int32_t numerator, denominator;
    const char* shown;
    const char* typed;
    int32_t expectedNumerator, expectedDenominator;
  };
  // Denominator 0 marks the signs: {4, 0} is C and {2, 0} is C|. A lone "3" leaves the old
  // signature in place, while a lone "4" gives 4/4.
  const Case cases[] = {
      {3, 4, "3/4", "6/8", 6, 8},
      {2, 0, "C|", "3", 2, 0},  // refused without a message
      {4, 0, "C", "4", 4, 4},
      {5, 8, "5/8", "C|", 2, 0},
  };
  for (const Case& c : cases) {
    // Names the typed text in a failure, since the rows share the same checks.
    SCOPED_TRACE(c.typed);
    CTimeSignaturePropertiesDlg time;
    time.m_form.numerator = c.numerator;
    time.m_form.denominator = c.denominator;
    nv::test::RunDialogOnce(time, [&] {
      EXPECT_EQ(time.GetDlgItemText(2036), c.shown);
      // Sets the text without choosing an entry, so the dialog has to read the signature from what
      // was typed.
      time.GetDlgItemAs<QComboBox>(2036)->setEditText(c.typed);
      nv::test::SaveShot(time, "time-signature.png");
    });
    EXPECT_EQ(time.m_form.numerator, c.expectedNumerator);
    EXPECT_EQ(time.m_form.denominator, c.expectedDenominator);
  }
}

TEST_F(ObjectPropertyDialogs, StaffEnablingAndTheHidingQuestion) {
  // The handler below holds these by reference, so the test can change the answer while the dialog
  // is open and must restore the old handler before it returns.
  int asked = 0;
  int answer = IDNO;
  int leaveChecked = 0;
  const CheckedMessageBoxDialog previous =
      SetCheckedMessageBoxDialog([&](TCheckedMessageBoxRequest& request) {
        ++asked;
        EXPECT_NE(request.message.find("Removing visibility"), std::string::npos);
        // The box opens ticked both times; the handler then leaves it as the test wants.
        EXPECT_EQ(request.checkState, 1);
        request.checkState = leaveChecked;
        return answer;
      });
  options_.SetPrefBool(nv::opt::kNotifyStaffPropertiesLoss, true);
  {
    CStaffPropDlg dialog(&options_);
    dialog.m_form.staffName = "Violin";
    dialog.m_form.staffLineHit = true;
    // Hide, answer No with the box unticked (the dialog stays and so does
    // the question), then Yes leaving it ticked.
    nv::test::RunDialogOnce(dialog, [&] {
      EXPECT_EQ(dialog.GetDlgItemText(2054), "Violin");
      EXPECT_TRUE(dialog.IsDlgButtonChecked(CStaffPropDlg::kVisibility));
      EXPECT_TRUE(dialog.IsDlgButtonChecked(CStaffPropDlg::kShowStaff));
      EXPECT_TRUE(dialog.GetDlgItem(CStaffPropDlg::kLineSpacing)->isEnabled());
      EXPECT_FALSE(dialog.GetDlgItem(CStaffPropDlg::kMeasures)->isEnabled());
      dialog.GetDlgItemAs<QAbstractButton>(CStaffPropDlg::kSetMeasures)->click();
      EXPECT_TRUE(dialog.GetDlgItem(CStaffPropDlg::kMeasures)->isEnabled());
      // Every part of every system: the staff can only be shown.
      dialog.GetDlgItemAs<QAbstractButton>(CStaffPropDlg::kHideStaff)->click();
      dialog.GetDlgItemAs<QComboBox>(CStaffPropDlg::kApplyTo)->setCurrentIndex(0);
      EXPECT_FALSE(dialog.GetDlgItem(CStaffPropDlg::kHideStaff)->isEnabled());
      EXPECT_TRUE(dialog.IsDlgButtonChecked(CStaffPropDlg::kShowStaff));
      // Leaving "every part" makes hiding possible again but does not bring the earlier choice
      // back, so Hide is clicked a second time.
      dialog.GetDlgItemAs<QComboBox>(CStaffPropDlg::kApplyTo)->setCurrentIndex(1);
      dialog.GetDlgItemAs<QAbstractButton>(CStaffPropDlg::kHideStaff)->click();
      dialog.SetDlgItemText(CStaffPropDlg::kMeasures, "6");
      nv::test::SaveShot(dialog, "staff.png");
      static_cast<QDialog&>(dialog).accept();
      EXPECT_TRUE(dialog.isVisible());
      EXPECT_EQ(asked, 1);
      EXPECT_TRUE(options_.GetPrefBool(nv::opt::kNotifyStaffPropertiesLoss));
      // Set for the OK that RunDialogOnce gives after this lambda: the second question is answered
      // Yes with the tick left on.
      answer = IDYES;
      leaveChecked = 1;
    });
    // One question for the refused OK and one for the OK that closed the dialog.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(dialog.m_form.visibility, TStaffPropertiesForm::kHidden);
    EXPECT_EQ(dialog.m_form.range, TStaffPropertiesForm::kEntirePart);
    EXPECT_TRUE(dialog.m_form.setMeasureCount);
    EXPECT_EQ(dialog.m_form.measureCount, 6);
    // Yes with the box ticked turns the question off for later dialogs; the next block relies on
    // it.
    EXPECT_FALSE(options_.GetPrefBool(nv::opt::kNotifyStaffPropertiesLoss));
  }
  {
    // With the preference off, hiding closes without asking.
    CStaffPropDlg dialog(&options_);
    dialog.m_form.visibility = TStaffPropertiesForm::kHidden;
    EXPECT_EQ(nv::test::RunDialogOnce(dialog, [] {}), IDOK);
    // Still 2 from the first dialog, so no question was asked.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(dialog.m_form.visibility, TStaffPropertiesForm::kHidden);
    EXPECT_FALSE(dialog.m_form.applyLineSpacing);
  }
  SetCheckedMessageBoxDialog(previous);
}

TEST_F(ObjectPropertyDialogs, StaffMeasuresOutsideTheRangeAreRefused) {
  std::vector<std::string> messages;
  const MessageBoxHandler previous = SetMessageBoxHandler([&](const std::string& text, unsigned) {
    messages.push_back(text);
    return IDOK;
  });
  // The dialog is given no options owner here; the range check does not need one.
  CStaffPropDlg dialog(nullptr);
  nv::test::RunDialogOnce(dialog, [&] {
    dialog.CheckDlgButton(CStaffPropDlg::kSetMeasures, 1);
    // One above the limit of 20. The lambda puts in a valid number before it ends, so the closing
    // OK succeeds and exactly one message is left to compare.
    dialog.SetDlgItemText(CStaffPropDlg::kMeasures, "21");
    static_cast<QDialog&>(dialog).accept();
    EXPECT_TRUE(dialog.isVisible());
    dialog.SetDlgItemText(CStaffPropDlg::kMeasures, "20");
  });
  SetMessageBoxHandler(previous);
  EXPECT_EQ(messages, std::vector<std::string>{"Please enter an integer between 1 and 20."});
  EXPECT_EQ(dialog.m_form.measureCount, 20);
}

TEST_F(ObjectPropertyDialogs, TrillExamplesFollowTheSlider) {
  CTrillPropDlg dialog(&options_);
  // 0x40 | 3 is 67, yet the label must read 3.
  dialog.m_form.value = 0x40 | 3;  // bits above the level are not the level's
  nv::test::RunDialogOnce(dialog, [&] {
    EXPECT_EQ(dialog.GetDlgItemText(CTrillPropDlg::kLevel), "3");
    dialog.GetDlgItemAs<QSlider>(CTrillPropDlg::kSlider)->setValue(5);
    std::vector<std::string> examples;
    for (int id = 2101; id <= 2105; ++id) examples.push_back(dialog.GetDlgItemText(id));
    EXPECT_EQ(examples, (std::vector<std::string>{"20", "10", "6", "4", "2"}));
    EXPECT_EQ(dialog.GetDlgItemText(CTrillPropDlg::kLevel), "5");
    dialog.GetDlgItemAs<QAbstractButton>(1165)->click();
    // Reset stores the level shown by the slider at once, before OK.
    EXPECT_EQ(options_.GetSettingInt(nv::opt::kTrillValue), 5);
    // 0x80 | 7 is 135; going back to the default must take only the level, 7, from it.
    options_.SetSettingInt(nv::opt::kTrillValue, 0x80 | 7);
    dialog.GetDlgItemAs<QAbstractButton>(1164)->click();
    EXPECT_EQ(dialog.GetDlgItemText(CTrillPropDlg::kLevel), "7");
    dialog.CheckDlgButton(1178, 1);
    nv::test::SaveShot(dialog, "trill.png");
  });
  EXPECT_EQ(dialog.m_form.value, 7);
  // The setting still had its high bit when the dialog was open. With 1178 ticked, OK writes the
  // plain level, so 135 becomes 7.
  EXPECT_EQ(options_.GetSettingInt(nv::opt::kTrillValue), 7);
}

TEST_F(ObjectPropertyDialogs, TupletNumbersAndScopes) {
  CTupletPropertiesDlg dialog;
  dialog.m_form.count = 5;
  dialog.m_form.inTheTimeOf = 4;
  dialog.m_form.hideNumber = true;
  nv::test::RunDialogOnce(dialog, [&] {
    EXPECT_EQ(dialog.GetDlgItemText(1185), "5");
    EXPECT_EQ(dialog.GetDlgItemText(1162), "4");
    EXPECT_TRUE(dialog.IsDlgButtonChecked(1158));
    dialog.SetDlgItemText(1185, "0");
    dialog.CheckDlgButton(1182, 1);
    dialog.GetDlgItemAs<QComboBox>(2036)->setCurrentIndex(1);
    dialog.GetDlgItemAs<QComboBox>(2037)->setCurrentIndex(1);
    nv::test::SaveShot(dialog, "tuplet.png");
  });
  EXPECT_EQ(dialog.m_form.count, 0);  // the editor stores it as 1
  EXPECT_TRUE(dialog.m_form.hideSymbol);
  EXPECT_EQ(dialog.m_form.ratioApply, 1);
  EXPECT_EQ(dialog.m_form.hiddenApply, 1);
  // Cancel hands nothing back.
  CTupletPropertiesDlg cancelled;
  EXPECT_EQ(nv::test::RunDialogOnce(
                cancelled, [&] { cancelled.SetDlgItemText(1185, "9"); }, IDCANCEL),
            IDCANCEL);
  // A new form starts at 3, and the typed 9 must not reach it.
  EXPECT_EQ(cancelled.m_form.count, 3);
}

// "Reset defaults" on a note's tab takes effect at once, like the other
// dialogs' reset buttons: leaving with Cancel keeps it.
TEST_F(ObjectPropertyDialogs, NoteTabResetWritesItsSettingAtOnce) {
  using Tab = TDurationPropertiesForm::TTab;
  // Both settings start with bit 0x80 set, so a written setting can be told from an untouched one:
  // 0x9E without that bit is 0x1E, the 30 expected below.
  options_.SetSettingInt(nv::opt::kStemArticulation2, 0x9E);
  options_.SetSettingInt(nv::opt::kStemArticulation1, 0x90);
  CStemPropDlg dialog(&options_);
  dialog.m_form = nv::test::NotePropertiesForm(true);
  // Each tab names the setting its reset button writes, so the two tabs must point to different
  // ones for the last check to mean anything.
  dialog.m_form.tabs[Tab::kTenuto].setting = nv::opt::kStemArticulation2;
  dialog.m_form.tabs[Tab::kStaccato].setting = nv::opt::kStemArticulation1;
  nv::test::RunDialogOnce(
      dialog,
      [&] {
        // The reset acts on the tab in front, so the tenuto tab is brought up first.
        dialog.ShowTab(Tab::kTenuto);
        dialog.GetDlgItemAs<QAbstractButton>(CStemPropDlg::kResetDefaults)->click();
      },
      IDCANCEL);
  EXPECT_EQ(options_.GetSettingInt(nv::opt::kStemArticulation2), 30);
  EXPECT_EQ(options_.GetSettingInt(nv::opt::kStemArticulation1), 0x90);  // another tab
}

}  // namespace
