// The Tempo dialog on screen: the edit, the slider and the base-note list
// kept in step, and the three values the caller reads back.
#include "dialogs/ui/tempo_dlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QSlider>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "platform/message_box.h"
#include "support/dialog_shot.h"
#include "support/qt_app.h"

namespace {

// OK or Cancel as the keyboard gives them (through the dialog's handlers).
void PressButton(QDialog& dialog, int button) {
  // The button goes through accept or reject instead of a click, so the dialog's own override of
  // either one runs.
  if (button == IDOK)
    dialog.accept();
  else
    dialog.reject();
}

struct TempoDialog : ::testing::Test {
  // Qt needs the application object before any widget exists, so the fixture sets it up before a
  // test body constructs its dialog.
  TempoDialog() { nv::test::QtApp<QApplication>(); }

  // Runs the dialog on the caller's values, does `inside` while it shows,
  // then presses the button.
  static int Run(CTempoDlg& dialog, const std::function<void()>& inside, int button = IDOK) {
    // The zero timer is queued before DoModal and fires once that call is processing events, so
    // the dialog is already running when the steps are done. Without the button press at the end
    // DoModal would never return.
    QTimer::singleShot(0, &dialog, [&dialog, inside, button] {
      inside();
      if (button == IDOK)
        PressButton(dialog, IDOK);
      else
        PressButton(dialog, IDCANCEL);
    });
    return dialog.DoModal();
  }
  static void Type(CTempoDlg& dialog, const char* text) {
    dialog.GetDlgItemAs<QLineEdit>(1152)->setText(QString::fromLatin1(text));
  }
};

TEST_F(TempoDialog, TypedTempoIsClampedAndMovesTheSlider) {
  struct Case {
    const char* typed;
    int slider;
    int32_t stored;
  };
  // The slider counts in tens, rounded to the nearest: 86 gives 8.6 and so position 9, while the
  // stored tempo stays 86. Values outside 30 to 200 are pulled to the nearer limit, so 10 becomes
  // 30 and 250 becomes 200.
  const Case cases[] = {{"10", 3, 30}, {"250", 20, 200}, {"86", 9, 86}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    CTempoDlg dialog;
    int slider = 0;
    int32_t kept = 0;
    EXPECT_EQ(Run(dialog,
                  [&] {
                    Type(dialog, c.typed);
                    slider = dialog.GetSlider()->value();
                    // The preview is read while the dialog is still open, which shows that the
                    // limit applies as the text changes and not only on OK.
                    kept = dialog.GetPreview()->GetMark().tempo;
                  }),
              IDOK);
    EXPECT_EQ(slider, c.slider);
    EXPECT_EQ(kept, c.stored);
    EXPECT_EQ(dialog.m_tempo, c.stored);
  }
}

TEST_F(TempoDialog, BaseNoteAndSliderRewriteTheEdit) {
  CTempoDlg dialog;
  dialog.m_noteCode = 3;
  dialog.m_tempo = 60;
  std::string afterQuarter, afterSlider;
  Run(dialog, [&] {
    EXPECT_EQ(dialog.GetDlgItemAs<QComboBox>(1136)->currentText(), "half");
    // Sixty half notes a minute are 120 quarters, so changing the base note rewrites the number
    // and keeps the speed. Slider position 15 then stands for 150.
    dialog.GetDlgItemAs<QComboBox>(1136)->setCurrentIndex(1);
    afterQuarter = dialog.GetDlgItemText(1152);
    dialog.GetSlider()->setValue(15);
    afterSlider = dialog.GetDlgItemText(1152);
    nv::test::SaveShot(dialog, "tempo.png");
  });
  EXPECT_EQ(afterQuarter, "120");
  EXPECT_EQ(afterSlider, "150");
  EXPECT_EQ(dialog.m_noteCode, 4);
  EXPECT_EQ(dialog.m_dots, 0);
  EXPECT_EQ(dialog.m_tempo, 150);
}

TEST_F(TempoDialog, AMarkNoEntryMatchesComesBackAsAQuarterAndCancelKeepsTheValues) {
  CTempoDlg dialog;
  // Two dots on the default note fit no entry of the list. The list falls back to the plain
  // quarter, and OK writes that choice back, which clears the dots but leaves the tempo at 90.
  dialog.m_dots = 2;
  dialog.m_tempo = 90;
  std::string shown;
  Run(dialog, [&] { shown = dialog.GetDlgItemAs<QComboBox>(1136)->currentText().toStdString(); });
  EXPECT_EQ(shown, "quarter");
  EXPECT_EQ(dialog.m_noteCode, 4);
  EXPECT_EQ(dialog.m_dots, 0);
  EXPECT_EQ(dialog.m_tempo, 90);

  CTempoDlg cancelled;
  cancelled.m_noteCode = 5;
  cancelled.m_tempo = 100;
  EXPECT_EQ(Run(
                cancelled, [&] { Type(cancelled, "180"); }, IDCANCEL),
            IDCANCEL);
  EXPECT_EQ(cancelled.m_noteCode, 5);
  EXPECT_EQ(cancelled.m_tempo, 100);
}

// The darkest grey inside the preview's frame: the mark's colour.
int DarkestGrey(CTempoCtrl& preview) {
  // The loops leave out the outermost pixel on each side, because a dark frame would otherwise
  // hide the colour of the mark.
  const QImage picture = preview.grab().toImage();
  int darkest = 255;
  for (int y = 1; y + 1 < picture.height(); ++y)
    for (int x = 1; x + 1 < picture.width(); ++x)
      darkest = std::min(darkest, qGray(picture.pixel(x, y)));
  return darkest;
}

TEST_F(TempoDialog, AHiddenMarkIsPreviewedInTheGreyTextColour) {
  CTempoCtrl preview;
  preview.resize(240, 60);
  // Both calls pass the same mark and differ only in the flag, so a difference in the darkest grey
  // comes from the text colour.
  preview.SetMark({4, 1, 96}, true);
  const int shown = DarkestGrey(preview);
  preview.SetMark({4, 1, 96}, false);
  const int hidden = DarkestGrey(preview);
  EXPECT_LT(shown, 80);  // drawn, in the text colour
  EXPECT_GT(hidden, shown + 40);
  EXPECT_LT(hidden, 250);  // drawn all the same
}

}  // namespace
