// The value-range dialog and the note properties dialog on screen, driven
// by control id.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QSlider>
#include <QTabBar>
#include <QTimer>
#include <functional>

#include "dialogs/ui/note_properties_dlg.h"
#include "dialogs/ui/value_range_dlg.h"
#include "platform/message_box.h"
#include "support/dialog_shot.h"
#include "support/property_forms.h"
#include "support/qt_app.h"
#include "support/run_dialog.h"

namespace {

using Tab = TDurationPropertiesForm::TTab;

// Widgets need a QApplication, so it is obtained before a test body constructs its dialog.
struct RangeAndNoteDialogs : ::testing::Test {
  RangeAndNoteDialogs() { nv::test::QtApp<QApplication>(); }
};

TEST_F(RangeAndNoteDialogs, HairpinSlidersKeepTheirOrderAndTheDefaults) {
  CDynaChunkPropDlg dialog;
  dialog.m_form = nv::test::GrowingHairpinForm();
  dialog.m_form.uncommonName = "x";
  // The callback runs while the dialog is open. The form is checked after the run, when OK has
  // handed the values back.
  nv::test::RunDialogOnce(dialog, [&] {
    EXPECT_EQ(dialog.windowTitle(), "Hairpin Properties");
    EXPECT_EQ(dialog.GetDlgItemText(1158), "Apply this velocity range to all Hairpins?");
    EXPECT_FALSE(dialog.GetDlgItem(CDynaChunkPropDlg::kNone)->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.GetDlgItem(CDynaChunkPropDlg::kName)->isVisibleTo(&dialog));
    auto* start = dialog.GetDlgItemAs<QSlider>(CDynaChunkPropDlg::kStartSlider);
    auto* end = dialog.GetDlgItemAs<QSlider>(CDynaChunkPropDlg::kEndSlider);
    // Start may never exceed end, and the slider being moved wins: end at 30 pulls start down to
    // 30, then start at 110 pushes end up to 110. The value texts must follow the slider that was
    // dragged along.
    end->setValue(30);
    EXPECT_EQ(start->value(), 30);
    EXPECT_EQ(dialog.GetDlgItemText(CDynaChunkPropDlg::kStartValue), "30");
    start->setValue(110);
    EXPECT_EQ(end->value(), 110);
    EXPECT_EQ(dialog.GetDlgItemText(CDynaChunkPropDlg::kEndValue), "110");
    // This button moves no slider, so end stays at 110; its effect is only seen in the form's
    // reset flag after OK.
    dialog.GetDlgItemAs<QAbstractButton>(CDynaChunkPropDlg::kResetDefaults)->click();
    EXPECT_EQ(end->value(), 110);
    // Unlike the button before it, this one does move the sliders, to the saved pair 50 and 105.
    dialog.GetDlgItemAs<QAbstractButton>(CDynaChunkPropDlg::kBackToDefault)->click();
    EXPECT_EQ(start->value(), 50);
    EXPECT_EQ(end->value(), 105);
    dialog.CheckDlgButton(CDynaChunkPropDlg::kFutureFiles, 1);
    nv::test::SaveShot(dialog, "value-range-hairpin.png");
  });
  EXPECT_EQ(dialog.m_form.start, 50);
  EXPECT_EQ(dialog.m_form.end, 105);
  EXPECT_TRUE(dialog.m_form.reset);
  EXPECT_TRUE(dialog.m_form.forFutureFiles);
  EXPECT_EQ(dialog.m_form.uncommonName, "x");  // hidden, kept
}

TEST_F(RangeAndNoteDialogs, TempoMarkWithNoneAndAName) {
  CDynaChunkPropDlg dialog;
  // A reference into the dialog, so the checks after the run read what OK wrote and not the values
  // set here.
  TSliderPropertiesForm& form = dialog.m_form;
  form.caption = 61456;
  form.startLabel = 0;
  form.endLabel = 61455;
  form.noneText = 63508;
  form.minimum = 20;
  form.maximum = 400;
  // The current value 96 and the saved 120 differ from the 150 set later, so the result can only
  // come from the slider.
  form.start = form.end = 96;
  form.savedStart = form.savedEnd = 120;
  // Opening with none set leaves the slider disabled; one click on the box must clear the flag and
  // free the slider.
  form.none = true;
  form.applyAll = true;
  form.showUncommonName = true;
  nv::test::RunDialogOnce(dialog, [&] {
    EXPECT_FALSE(dialog.GetDlgItem(CDynaChunkPropDlg::kStartSlider)->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.GetDlgItemText(CDynaChunkPropDlg::kNone), "Back to default");
    EXPECT_FALSE(dialog.GetDlgItem(CDynaChunkPropDlg::kEndSlider)->isEnabled());
    dialog.GetDlgItemAs<QAbstractButton>(CDynaChunkPropDlg::kNone)->click();
    EXPECT_TRUE(dialog.GetDlgItem(CDynaChunkPropDlg::kEndSlider)->isEnabled());
    dialog.GetDlgItemAs<QSlider>(CDynaChunkPropDlg::kEndSlider)->setValue(150);
    // The spaces around the name are there to be trimmed, while the one between the words has to
    // survive.
    dialog.SetDlgItemText(CDynaChunkPropDlg::kName, "  Presto assai ");
    nv::test::SaveShot(dialog, "value-range-tempo.png");
  });
  EXPECT_FALSE(form.none);
  EXPECT_EQ(form.end, 150);
  // Nothing in the dialog touches this flag, so it must come back as it went in.
  EXPECT_TRUE(form.applyAll);
  EXPECT_EQ(form.uncommonName, "Presto assai");
}

TEST_F(RangeAndNoteDialogs, ARestShowsOnlyTheFermataTab) {
  CStemPropDlg dialog;
  dialog.m_form = nv::test::NotePropertiesForm(false);
  nv::test::RunDialogOnce(dialog, [&] {
    auto* tabs = dialog.GetDlgItemAs<QTabBar>(CStemPropDlg::kTabs);
    ASSERT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->tabText(0), "Fermata");
    for (int id :
         {CStemPropDlg::kHalfBeam, CStemPropDlg::kAccidentalGroup, CStemPropDlg::kAccidentalUp,
          CStemPropDlg::kAccidentalDown, CStemPropDlg::kHeadStyle})
      EXPECT_FALSE(dialog.GetDlgItem(id)->isVisibleTo(&dialog)) << id;
    // The fermata's right end slows down the most.
    auto* slider = dialog.GetDlgItemAs<QSlider>(CStemPropDlg::kSlider);
    // Taking the slider's own maximum keeps the test independent of its position range; only the
    // resulting value 25 is fixed.
    slider->setValue(slider->maximum());
    EXPECT_EQ(dialog.GetDlgItemText(CStemPropDlg::kValue), "25");
    // The list index is the number of dots, so index 2 comes back as 2.
    dialog.GetDlgItemAs<QComboBox>(CStemPropDlg::kDots)->setCurrentIndex(2);
  });
  EXPECT_EQ(dialog.m_form.tabs[Tab::kFermata].value, 25);
  EXPECT_EQ(dialog.m_form.dots, 2);
}

TEST_F(RangeAndNoteDialogs, NoteTabsKeepTheirValuesAndDefaults) {
  CStemPropDlg dialog;
  dialog.m_form = nv::test::NotePropertiesForm(true);
  dialog.m_form.ornament = TDurationPropertiesForm::kTurn;
  dialog.m_form.showHeadStyle = true;
  dialog.m_form.duration = 4;
  dialog.m_form.halfBeamEnabled = true;
  dialog.m_form.accidentalUp = 2;
  // An absent articulation keeps its place in the tab bar, so there are still four tabs, but the
  // dialog opens on the next one that is present.
  dialog.m_form.tabs[Tab::kStaccato].present = false;
  // One number carries both the value and the don't-use state: after a return to the default, 0x9E
  // shows as 130 with the box ticked and the slider disabled, and OK must hand back 0x9E
  // unchanged.
  dialog.m_form.tabs[Tab::kTenuto].saved = 0x9E;
  nv::test::RunDialogOnce(dialog, [&] {
    auto* tabs = dialog.GetDlgItemAs<QTabBar>(CStemPropDlg::kTabs);
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(dialog.GetShownTab(), Tab::kTenuto);  // the first present
    EXPECT_EQ(dialog.GetDlgItemText(CStemPropDlg::kAccidentalGroup), "Turn accidentals:");
    EXPECT_EQ(dialog.GetDlgItemText(CStemPropDlg::kAccidentalUp), "Flat");
    EXPECT_TRUE(dialog.GetDlgItem(CStemPropDlg::kHalfBeam)->isEnabled());
    dialog.GetDlgItemAs<QAbstractButton>(CStemPropDlg::kBackToDefault)->click();
    EXPECT_EQ(dialog.GetDlgItemText(CStemPropDlg::kValue), "130");
    EXPECT_TRUE(dialog.IsDlgButtonChecked(CStemPropDlg::kDontUse));
    EXPECT_FALSE(dialog.GetDlgItem(CStemPropDlg::kSlider)->isEnabled());
    // Set while the tenuto tab is shown, so it belongs to that tab alone: it must be clear on the
    // staccato tab and ticked again on return.
    dialog.CheckDlgButton(CStemPropDlg::kApplyToAll, 1);
    nv::test::SaveShot(dialog, "note-properties.png");
    // Another tab keeps the tenuto's flags; a tab without its
    // articulation offers nothing.
    tabs->setCurrentIndex(0);
    EXPECT_EQ(dialog.GetShownTab(), Tab::kStaccato);
    EXPECT_FALSE(dialog.GetDlgItem(CStemPropDlg::kDontUse)->isEnabled());
    EXPECT_FALSE(dialog.IsDlgButtonChecked(CStemPropDlg::kApplyToAll));
    tabs->setCurrentIndex(1);
    EXPECT_TRUE(dialog.IsDlgButtonChecked(CStemPropDlg::kApplyToAll));
    // Clicked after the return to index 1, so the reset flag must land in the tenuto's entry.
    dialog.GetDlgItemAs<QAbstractButton>(CStemPropDlg::kResetDefaults)->click();
  });
  const Tab& tenuto = dialog.m_form.tabs[Tab::kTenuto];
  EXPECT_EQ(tenuto.value, 0x9E);
  EXPECT_TRUE(tenuto.applyAll);
  EXPECT_TRUE(tenuto.reset);
  EXPECT_EQ(dialog.m_form.accidentalUp, 2);
}

TEST_F(RangeAndNoteDialogs, CancelHandsNothingBack) {
  CStemPropDlg dialog;
  dialog.m_form = nv::test::NotePropertiesForm(true);
  // IDCANCEL as the last argument closes the dialog by Cancel, so the index 7 picked in the list
  // is dropped and the form keeps the duration 3 it was opened with.
  EXPECT_EQ(
      nv::test::RunDialogOnce(
          dialog,
          [&] { dialog.GetDlgItemAs<QComboBox>(CStemPropDlg::kDuration)->setCurrentIndex(7); },
          IDCANCEL),
      IDCANCEL);
  EXPECT_EQ(dialog.m_form.duration, 3);
}

}  // namespace
