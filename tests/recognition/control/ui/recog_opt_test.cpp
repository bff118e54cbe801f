// The Recognition Options dialog on screen: what it shows of the settings,
// the boxes that follow Text and Triplets, and what it stores on closing.
#include "recognition/control/ui/recog_opt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTimer>
#include <functional>

#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/profile_store.h"
#include "support/dialog_shot.h"
#include "support/qt_app.h"
#include "support/test_support.h"

namespace nv {
namespace {

// Opens the Recognition Options dialog on settings prepared by each test, works its controls while
// it is modal, and compares the settings afterwards. Values must be set before Run, which builds a
// new dialog each time and returns the DoModal result. The settings outlive the dialog, so what it
// stored can still be read once it is gone.
class RecogOptDialog : public test::ScratchDirTest {
 protected:
  RecogOptDialog()
      : ScratchDirTest("recog_opt_dialog"), store_(dir_ / "Notevander.conf"), settings_(store_) {
    test::QtApp<QApplication>();
    RegisterProgramOptions(settings_);
  }

  // Shows the dialog, does `inside` while it is up, then closes it with OK
  // or Cancel as the keyboard would.
  int Run(const std::function<void(CRecogOpt&)>& inside, bool ok) {
    CRecogOpt dialog(settings_);
    // The timer is queued before DoModal blocks and fires inside its event loop. Capturing the
    // dialog by reference works because it lives until DoModal returns.
    QTimer::singleShot(0, &dialog, [&dialog, inside, ok] {
      inside(dialog);
      // Through QDialog, as the keyboard's Enter and Escape reach it.
      QDialog& window = dialog;
      if (ok)
        window.accept();
      else
        window.reject();
    });
    return dialog.DoModal();
  }

  CProfileStore store_;
  IPropertiesOwner settings_;
};

TEST_F(RecogOptDialog, TripletsAndTextEnableTheirDependentBoxes) {
  // Set on beforehand to show that disabling the box neither unticks it nor clears its setting.
  settings_.SetSettingBool(opt::kRecogImpliedTriplets, true);
  Run(
      [](CRecogOpt& dialog) {
        auto* triplets = dialog.GetDlgItemAs<QCheckBox>(1043);
        auto* implied = dialog.GetDlgItemAs<QCheckBox>(1050);
        auto* text = dialog.GetDlgItemAs<QCheckBox>(1041);
        ASSERT_TRUE(triplets && implied && text);
        EXPECT_TRUE(implied->isEnabled());
        triplets->click();
        EXPECT_FALSE(implied->isEnabled());
        EXPECT_TRUE(implied->isChecked());
        // The first click turns Text off and disables both boxes; the second turns it on again and
        // 1051 comes back.
        text->click();
        EXPECT_FALSE(dialog.GetDlgItem(1051)->isEnabled());
        EXPECT_FALSE(dialog.GetDlgItem(1054)->isEnabled());
        text->click();
        EXPECT_TRUE(dialog.GetDlgItem(1051)->isEnabled());
      },
      true);
  EXPECT_FALSE(settings_.GetSettingBool(opt::kRecogTriplets));
  EXPECT_TRUE(settings_.GetSettingBool(opt::kRecogImpliedTriplets));
}

TEST_F(RecogOptDialog, CancelKeepsTheChangedBoxesAndChoices) {
  // The setting is the list index: 3 selects the fourth of five entries, and choosing index 4
  // stores 4 even though the dialog is cancelled.
  settings_.SetSettingInt(opt::kRecogJoinOffsetVoices, 3);
  const int result = Run(
      [](CRecogOpt& dialog) {
        auto* join = dialog.GetDlgItemAs<QComboBox>(1138);
        ASSERT_TRUE(join);
        test::SaveShot(dialog, "recognition-options-20783.png");
        EXPECT_EQ(join->count(), 5);
        EXPECT_EQ(join->currentIndex(), 3);
        join->setCurrentIndex(4);
        dialog.GetDlgItemAs<QCheckBox>(1044)->click();
      },
      false);
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(settings_.GetSettingInt(opt::kRecogJoinOffsetVoices), 4);
  EXPECT_TRUE(settings_.GetSettingBool(opt::kRecogEndings));
}

TEST_F(RecogOptDialog, FretboardStringsHiddenWhileNotAskedFor) {
  // Zero hides 1140 and 1173, six shows them.
  for (const int32_t strings : {0, 6}) {
    SCOPED_TRACE(strings);
    settings_.SetSettingInt(opt::kRecogFretboardStrings, strings);
    Run(
        [strings](CRecogOpt& dialog) {
          EXPECT_EQ(dialog.GetDlgItem(1140)->isVisible(), strings > 0);
          EXPECT_EQ(dialog.GetDlgItem(1173)->isVisible(), strings > 0);
          dialog.ShowOptionControls(false);
          EXPECT_FALSE(dialog.GetDlgItem(1043)->isVisible());
          EXPECT_FALSE(dialog.GetDlgItem(1140)->isVisible());
          // Showing the options again must not reveal everything: with 0 strings 1139 returns but
          // 1140 stays hidden.
          dialog.ShowOptionControls(true);
          EXPECT_TRUE(dialog.GetDlgItem(1139)->isVisible());
          EXPECT_EQ(dialog.GetDlgItem(1140)->isVisible(), strings > 0);
        },
        true);
    // Closing with OK must leave the number as it was, including 0 while the control is hidden.
    EXPECT_EQ(settings_.GetSettingInt(opt::kRecogFretboardStrings), strings);
  }
}

}  // namespace
}  // namespace nv
