/*
 * Drives the MIDI-to-score and MIDI file settings dialogs without running them modally, and checks
 * how their controls react to one another. Each test prepares the model first, then creates the
 * dialog and calls OnInitDialog, since the opening state is taken from that model. Input is
 * simulated by setting a control and, where the test needs it, calling the dialog's handler
 * directly. Results are read back from the controls, the dialog's choice or its getters.
 */
#include "midi/ui/midi_to_score_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <cstdlib>

#include "midi/model/midi.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_system.h"
#include "midi/ui/midi_file_dialog.h"
#include "support/qt_app.h"

namespace {

// The constructor sets up the QApplication before a test body builds a dialog, because Qt widgets
// can't exist without one. GoogleTest makes a new fixture for each test, so a file format or part
// set on midi doesn't carry over.
class MidiToScoreDialogTest : public testing::Test {
 protected:
  MidiToScoreDialogTest() { nv::test::QtApp<QApplication>(); }
  CMidi midi;

  static QComboBox* Combo(CMidi2ScoreDialog& dialog, int id) {
    return dialog.GetDlgItemAs<QComboBox>(id);
  }
  // A failed ASSERT here returns only from this helper; the calling test still runs on.
  static void Init(CMidi2ScoreDialog& dialog) {
    ASSERT_TRUE(dialog.Create());
    ASSERT_TRUE(dialog.OnInitDialog());
  }
};

TEST_F(MidiToScoreDialogTest, GridsStayCoupledAndNoneSetsBoth) {
  midi.SetFileFormat(1);
  CMidi2ScoreDialog dialog(midi);
  Init(dialog);
  QComboBox* onset = Combo(dialog, 1136);
  QComboBox* duration = Combo(dialog, 1137);
  ASSERT_EQ(onset->count(), 10);
  EXPECT_EQ(onset->currentText(), "1/16");
  EXPECT_EQ(duration->currentText(), "1/16");
  EXPECT_EQ(Combo(dialog, 1140)->currentText(), "1");
  EXPECT_EQ(Combo(dialog, 1138)->currentText(), "4");
  // A format-1 model is not split by channel.
  EXPECT_EQ(dialog.IsDlgButtonChecked(1042), 0);
  EXPECT_FALSE(dialog.GetDlgItem(1042)->isEnabled());

  struct Step {
    int id;     // the list changed
    int index;  // to this item
    const char* onset;
    const char* duration;
    bool tuplets;
  };
  // The steps build on each other, so their order matters. Onset item 5 picked over a duration of
  // 1/4 ends as 1/8 in both lists; item 6 then moves the onset alone to 1/16; duration item 5
  // finally turns that pair into 1/16 Triplet and 1/8 Triplet.
  const Step steps[] = {
      {1137, 3, "1/16", "1/4", false},  // a coarser duration may stay
      {1136, 3, "1/4", "1/4", false},
      {1136, 5, "1/8", "1/8", false},  // triplet onset over a plain duration: both plain
      {1136, 6, "1/16", "1/8", false},
      {1137, 5, "1/16 Triplet", "1/8 Triplet", true},  // triplet duration: the onset follows
  };
  for (const Step& step : steps) {
    Combo(dialog, step.id)->setCurrentIndex(step.index);
    EXPECT_EQ(onset->currentText(), step.onset) << step.id << " " << step.index;
    EXPECT_EQ(duration->currentText(), step.duration) << step.id << " " << step.index;
    EXPECT_EQ(dialog.IsDlgButtonChecked(1041), step.tuplets ? 1 : 0);
  }

  onset->setCurrentIndex(0);  // "1/128"
  EXPECT_EQ(dialog.IsDlgButtonChecked(1040), 1);
  EXPECT_EQ(duration->currentText(), "1/128");
  EXPECT_FALSE(onset->isEnabled());
  // Leaving this state doesn't bring back the earlier triplet pair: both lists return to 1/16.
  dialog.CheckDlgButton(1040, 0);
  dialog.OnNone();
  EXPECT_EQ(onset->currentText(), "1/16");
  EXPECT_EQ(duration->currentText(), "1/16");
  EXPECT_TRUE(onset->isEnabled());

  // NV_SCREENSHOT_DIR asks for a picture of the dialog as a user sees it.
  if (const char* folder = std::getenv("NV_SCREENSHOT_DIR")) {
    dialog.show();
    dialog.grab().save(QString(folder) + "/midi_to_vaz.png");
  }
}

TEST_F(MidiToScoreDialogTest, NoteModeSwitchesLabelAndLengthChoice) {
  // Format 0 is the counterpart of the format 1 case above: box 1042 starts checked and can be
  // changed.
  midi.SetFileFormat(0);
  CMidi2ScoreDialog dialog(midi);
  Init(dialog);
  EXPECT_EQ(dialog.IsDlgButtonChecked(1042), 1);
  EXPECT_TRUE(dialog.GetDlgItem(1042)->isEnabled());
  EXPECT_EQ(dialog.GetDlgItemText(1088), "NoteOff");
  EXPECT_FALSE(dialog.GetDlgItem(1061)->isEnabled());
  dialog.CheckDlgButton(1060, 1);
  dialog.OnNoteModeChange();
  EXPECT_EQ(dialog.GetDlgItemText(1088), "NoteDuration");
  EXPECT_TRUE(dialog.GetDlgItem(1061)->isEnabled());
  dialog.CheckDlgButton(1062, 1);
  dialog.OnLengthModeChange();
  EXPECT_EQ(dialog.GetChoice().lengthMode, 1);
  EXPECT_EQ(dialog.GetChoice().noteMode, 1);
}

TEST_F(MidiToScoreDialogTest, FileSettingsTempoAndTimeBase) {
  CMidiPart* part = midi.CreatePart(0);
  part->AppendSystem(true);
  part->GetFirstSystem()->SetTimeSignature(3, 8, 24, 8);
  midi.EnsureDefaultTempo();
  CMidiFileDialog dialog(midi, 0);
  ASSERT_TRUE(dialog.Create());
  ASSERT_TRUE(dialog.OnInitDialog());
  EXPECT_EQ(dialog.GetDlgItemAs<QComboBox>(20949)->currentText(), "3");
  EXPECT_EQ(dialog.GetDlgItemAs<QComboBox>(20950)->currentText(), "8");
  EXPECT_EQ(dialog.GetDlgItemAs<QComboBox>(20951)->currentText(), "key of C");
  EXPECT_EQ(dialog.GetTempo(), 120);

  // A typed tempo beyond the bar widens it; "0" is refused.
  auto* tempo = dialog.GetDlgItemAs<QLineEdit>(20959);
  auto* bar = dialog.GetDlgItemAs<QScrollBar>(21013);
  ASSERT_NE(bar, nullptr);
  // setText doesn't count as user editing in Qt, so the handler is called by hand.
  tempo->setText("400");
  dialog.OnTempoEdited();
  EXPECT_EQ(dialog.GetTempo(), 400);
  EXPECT_EQ(bar->minimum(), 20);
  EXPECT_EQ(bar->maximum(), 400);
  tempo->setText("0");
  dialog.OnTempoEdited();
  EXPECT_EQ(dialog.GetTempo(), 400);
  EXPECT_EQ(tempo->text(), "400");

  // Time bases: what the model takes, 24 to 15360; text that is no number
  // is refused rather than taken as 0.
  auto* timeBase = dialog.GetDlgItemAs<QComboBox>(20948);
  EXPECT_EQ(timeBase->currentText(), "120");
  struct Case {
    const char* text;
    bool accepted;
  };
  // Both limits are tried from either side: 24 and 15360 pass, 23 and 15361 fail.
  for (const Case& c : {Case{"480", true}, Case{"24", true}, Case{"15360", true}, Case{"23", false},
                        Case{"15361", false}, Case{"abc", false}, Case{"", false}}) {
    timeBase->setEditText(c.text);
    EXPECT_EQ(dialog.IsTimeBaseAccepted(), c.accepted) << c.text;
  }

  if (const char* folder = std::getenv("NV_SCREENSHOT_DIR")) {
    // The last case left the field empty, so a valid value is put in for the picture.
    timeBase->setEditText("480");
    dialog.show();
    dialog.grab().save(QString(folder) + "/file_settings.png");
  }
}

}  // namespace
