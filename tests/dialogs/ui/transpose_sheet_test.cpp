// The Transpose sheet on screen: its first-time state, the scroll bar's key
// labels, the key kept across a change of mode, the voice list's enabling
// and the values read back on OK.
#include "dialogs/ui/transpose_sheet.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <functional>

#include "platform/message_box.h"
#include "support/dialog_shot.h"
#include "support/modal_window.h"
#include "support/qt_app.h"

namespace {

// Ids are unique only within a page: 1056 is the clef radio on one page and the entire score on
// the other, and 1136 and 1152 are shared in the same way. A control must therefore be looked up
// on its own page.
constexpr int kClefRadio = 1056, kKeyRadio = 1057, kPitchRadio = 1058, kMoveNotes = 1040,
              kClosest = 1061;
constexpr int kHalfSteps = 1152, kOctaves = 1153, kSymbols = 1043, kAsk = 1044, kStrategy = 1136;
constexpr int kEntireScore = 1056, kSelectedArea = 1057, kPartList = 1136, kVoiceList = 1137;

struct TransposeSheetWindow : ::testing::Test {
  TransposeSheetWindow() { nv::test::QtApp<QApplication>(); }

  // Opens the sheet on the first-time settings of a score in the key and
  // clef, does `inside` while it shows and presses OK or Cancel.
  bool Run(int32_t key, int32_t clef, bool hasSelection,
           const std::function<void(CTransposeSheet&)>& inside, bool ok = true) {
    // Both forms are built anew for each run, so nothing chosen in one run reaches the next. They
    // are members because the tests read the results after the sheet has closed.
    type.emplace(TTransposeSettings{}, key, clef);
    // The first argument is the number of bars, which is the upper limit the messages about bar
    // numbers name.
    range.emplace(8, hasSelection, 2, 3);
    range->SetChangeType(type->GetChangeType());
    // The range form takes its mode and part from the type form before the sheet opens, so both
    // pages start from the same state.
    range->SetPart(type->Open(2));
    // The steps are registered before the sheet runs, because Run does not return until the sheet
    // is closed.
    nv::test::WhenModal<CTransposeSheet>([inside, ok](CTransposeSheet& sheet) {
      inside(sheet);
      if (ok)
        sheet.accept();
      else
        sheet.reject();
    });
    CTransposeSheet sheet;
    return sheet.Run(*type, *range, {"Violin", "Cello"});
  }
  static QAbstractButton* Button(const CDialog* page, int id) {
    return page->GetDlgItemAs<QAbstractButton>(id);
  }

  // Optional lets Run replace the forms with emplace, and they are empty until Run has been
  // called.
  std::optional<CTransposeTypeForm> type;
  std::optional<CTransposeRangeForm> range;
};

TEST_F(TransposeSheetWindow, OpensOnTheFirstTimeChoicesAndReadsThemBack) {
  EXPECT_TRUE(Run(0, 1, false, [](CTransposeSheet& sheet) {
    const CTransposeTypePage* page = sheet.GetTypePage();
    EXPECT_EQ(sheet.windowTitle(), "Transpose");
    EXPECT_TRUE(Button(page, kKeyRadio)->isChecked());
    EXPECT_TRUE(Button(page, kMoveNotes)->isChecked());
    EXPECT_TRUE(Button(page, kClosest)->isChecked());
    EXPECT_TRUE(Button(page, kClosest)->isEnabled());
    EXPECT_EQ(page->GetDlgItemText(kHalfSteps), "0");
    EXPECT_EQ(page->GetDlgItemText(kOctaves), "0");
    // The half-step field belongs to the pitch mode, so it is disabled while the key mode is
    // chosen and becomes enabled with the pitch radio further down.
    EXPECT_FALSE(page->GetDlgItem(kHalfSteps)->isEnabled());
    EXPECT_TRUE(Button(page, kSymbols)->isChecked());
    EXPECT_TRUE(Button(page, kAsk)->isEnabled());
    EXPECT_EQ(page->GetDlgItemAs<QComboBox>(kStrategy)->currentText(), "Keep Line-Space");
    EXPECT_EQ(page->GetDlgItemText(1089), "C Major");
    EXPECT_EQ(page->GetDlgItemText(1090), "A Minor");
    const CTransposeRangePage* limits = sheet.GetRangePage();
    EXPECT_FALSE(limits->GetDlgItem(kSelectedArea)->isEnabled());
    EXPECT_TRUE(Button(limits, kEntireScore)->isChecked());
    EXPECT_FALSE(limits->GetDlgItem(1152)->isEnabled());

    // The button starts checked, so this click clears it, and the button for asking, which depends
    // on it, is disabled with it.
    Button(page, kSymbols)->click();
    EXPECT_FALSE(Button(page, kAsk)->isEnabled());
    Button(page, kPitchRadio)->click();
    EXPECT_TRUE(page->GetDlgItem(kHalfSteps)->isEnabled());
    EXPECT_FALSE(page->GetDlgItem(1168)->isEnabled());
    page->GetDlgItemAs<QLineEdit>(kHalfSteps)->setText("20");
    nv::test::SaveShot(sheet, "transpose-pitch.png");
  }));
  EXPECT_EQ(type->GetChangeType(), kTransposeChangePitch);
  // The form hands back 20 exactly as typed, so code that takes the value from the form must not
  // expect it to be limited already.
  EXPECT_EQ(type->Settings().halfSteps, 20) << "clamped by the command";
  EXPECT_FALSE(type->Settings().transposeSymbols);
}

TEST_F(TransposeSheetWindow, ScrollBarKeyLabelsAndTheKeyKeptAcrossModes) {
  // Key -2 means two flats, B flat major. The scroll bar runs the other way round, with flats
  // below the middle, so its value is the key negated: 2 here, and -7 for the seven sharps of C
  // sharp major.
  Run(-2, 2, true, [](CTransposeSheet& sheet) {
    CTransposeTypePage* page = sheet.GetTypePage();
    EXPECT_EQ(page->GetDlgItemText(1089), "Bb Major");
    EXPECT_EQ(page->GetScrollBar()->value(), 2);
    nv::test::SaveShot(sheet, "transpose-key-bass.png");
    page->GetScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);  // changes nothing
    EXPECT_EQ(page->GetDlgItemText(1089), "Bb Major");
    // A page step goes to the next of the stops, not a fixed distance: from 2 to 0, then from 0 to
    // -7.
    page->GetScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);  // to the middle
    EXPECT_EQ(page->GetDlgItemText(1089), "C Major");
    page->GetScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);  // to the top
    EXPECT_EQ(page->GetScrollBar()->value(), -7);
    EXPECT_EQ(page->GetDlgItemText(1089), "C# Major");
    EXPECT_EQ(page->GetDlgItemText(1090), "A# Minor");
    // One step down from -7 gives -6, which is six sharps, F sharp major.
    page->GetScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(page->GetDlgItemText(1089), "F# Major");
    nv::test::SaveShot(sheet, "transpose-key.png");

    Button(page, kClefRadio)->click();
    // The one scroll bar serves both modes, so a change of mode replaces its range as well as its
    // value. Clefs count from 1, keys from -7.
    EXPECT_EQ(page->GetScrollBar()->minimum(), 1);
    EXPECT_EQ(page->GetScrollBar()->value(), 2) << "the score's clef";
    EXPECT_EQ(page->GetDlgItemText(1089), "Bb Major") << "the score's key";
    EXPECT_EQ(sheet.GetRangePage()->GetDlgItemAs<QComboBox>(kPartList)->currentIndex(), 2);
    // Moves the clef from 2 to 3 so that it differs from the score's, otherwise the return to this
    // mode below could not tell a kept choice from a fresh start.
    page->GetScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    nv::test::SaveShot(sheet, "transpose-clef.png");
    // Each mode remembers its own choice: the key returns as F sharp although the clef mode showed
    // the score's B flat in between.
    Button(page, kKeyRadio)->click();
    EXPECT_EQ(page->GetDlgItemText(1089), "F# Major") << "the key chosen before";
    Button(page, kClefRadio)->click();
    EXPECT_EQ(page->GetScrollBar()->value(), 3) << "the clef chosen before";
  });
  EXPECT_EQ(type->GetClef(), 3);
}

TEST_F(TransposeSheetWindow, AVoiceIsChosenForOneStaffInChangePitchOnly) {
  Run(0, 1, true, [](CTransposeSheet& sheet) {
    CTransposeTypePage* page = sheet.GetTypePage();
    CTransposeRangePage* limits = sheet.GetRangePage();
    auto* parts = limits->GetDlgItemAs<QComboBox>(kPartList);
    auto* voices = limits->GetDlgItemAs<QComboBox>(kVoiceList);
    EXPECT_TRUE(Button(limits, kSelectedArea)->isChecked());
    EXPECT_FALSE(parts->isEnabled()) << "the selection names its staves";
    // Once the range is given by bars, the selection no longer says which staves are meant, so the
    // part list becomes available.
    Button(limits, 1058)->click();  // Measure
    EXPECT_TRUE(parts->isEnabled());
    // Two names were passed in, and the list puts one entry of its own before them, so Cello is
    // entry 2.
    EXPECT_EQ(parts->count(), 3);
    EXPECT_EQ(parts->itemText(2), "Cello");
    // A voice can be chosen only when both conditions hold, the pitch mode and a single part, so
    // the test sets both before it looks at the list.
    Button(page, kPitchRadio)->click();
    parts->setCurrentIndex(2);
    EXPECT_TRUE(voices->isEnabled());
    voices->setCurrentIndex(3);
    sheet.GetTabs()->setCurrentIndex(1);
    nv::test::SaveShot(sheet, "transpose-limits.png");
    // Leaving the pitch mode disables the voice list and also puts it back to all voices, so voice
    // 3 does not stay behind as a hidden setting.
    Button(page, kKeyRadio)->click();
    EXPECT_FALSE(voices->isEnabled());
    EXPECT_EQ(voices->currentText(), "All Voices");
    Button(page, kPitchRadio)->click();
    // Part and voice are chosen again, and differently from before, so the values read after OK
    // are known to come from this last choice.
    parts->setCurrentIndex(1);
    voices->setCurrentIndex(2);
    // Bars outside the part are refused with a message and the sheet stays.
    std::vector<std::string> messages;
    const MessageBoxHandler previous = SetMessageBoxHandler([&](const std::string& text, unsigned) {
      messages.push_back(text);
      return IDOK;
    });
    struct Bars {
      const char *first, *last;
      const char* message;
    };
    // The first bar is checked against 1 to 8, the last against the first bar to 8. So 0 to 6
    // fails on the first field, and 4 to 9 and 4 to 3 both fail on the second, whose message names
    // 4 as the lower limit.
    for (const Bars& b : {Bars{"0", "6", "Please enter an integer between 1 and 8."},
                          Bars{"4", "9", "Please enter an integer between 4 and 8."},
                          Bars{"4", "3", "Please enter an integer between 4 and 8."}}) {
      limits->GetDlgItemAs<QLineEdit>(1152)->setText(b.first);
      limits->GetDlgItemAs<QLineEdit>(1153)->setText(b.last);
      sheet.accept();
      EXPECT_TRUE(sheet.isVisible()) << b.first << "-" << b.last;
      ASSERT_FALSE(messages.empty());
      EXPECT_EQ(messages.back(), b.message);
    }
    SetMessageBoxHandler(previous);
    // Leaves valid bars behind, because the accept that follows these steps would otherwise be
    // refused too and the sheet would never close.
    limits->GetDlgItemAs<QLineEdit>(1152)->setText("4");
    limits->GetDlgItemAs<QLineEdit>(1153)->setText("6");
  });
  EXPECT_EQ(range->GetRange(), CTransposeRangeForm::kMeasure);
  EXPECT_EQ(range->GetPart(), 1);
  EXPECT_EQ(range->GetVoice(), 2);
  EXPECT_EQ(range->GetFirstBar(), 4);
  EXPECT_EQ(range->GetLastBar(), 6);
}

TEST_F(TransposeSheetWindow, ThePreviewDrawsInKeyAndClefModesOnly) {
  for (const int32_t mode : {kTransposeKey, kTransposeChangePitch}) {
    Run(
        3, 1, false,
        [mode](CTransposeSheet& sheet) {
          CTransposeTypePage* page = sheet.GetTypePage();
          // The first-time settings already stand on the key mode, so only the pitch mode needs a
          // click.
          if (mode == kTransposeChangePitch) Button(page, kPitchRadio)->click();
          const QImage picture = page->GetThumb()->grab().toImage();
          const QColor face = page->GetThumb()->palette().color(QPalette::Button);
          // Counts the pixels that differ from the plain button colour. Exactly none may differ in
          // the pitch mode, while a drawn staff has to cover more than five full rows' worth.
          int other = 0;
          for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
              if (picture.pixelColor(x, y) != face) ++other;
          if (mode == kTransposeChangePitch)
            EXPECT_EQ(other, 0) << "an empty face";
          else
            EXPECT_GT(other, picture.width() * 5) << "the staff, clef and key";
        },
        false);
  }
}

}  // namespace
