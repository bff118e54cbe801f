// The chord edit sheet on screen: the diagram edited with the mouse, "Add"
// offered only for a new diagram and asking for a known label, the diagram
// clipboard between sheets, and the Guitar Chord dialog opened straight
// into its Change sheet.
#include "dialogs/ui/guitar_chord_sheet.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "dialogs/ui/guitar_chord_ctrl.h"
#include "dialogs/ui/guitar_chord_dlg.h"
#include "platform/message_box.h"
#include "support/dialog_shot.h"
#include "support/guitar_chords.h"
#include "support/modal_window.h"
#include "support/qt_app.h"
#include "support/test_document.h"

namespace {

// Edits chord diagrams in the Add and Change sheets as a user would, with synthetic mouse events
// and button clicks, and checks the chord, the library and the count of added chords afterwards.
// The work is handed to WhenModal before the blocking call that opens the sheet. Message boxes go
// to the fixture, which records the question and gives a prepared answer. The later tests replace
// the sheet with a function, or let a popup close without help, to check how the surrounding
// dialogs end.
CGuitarChunkData SheetChord(uint8_t root, const char* quality, uint16_t firstString) {
  return nv::test::GuitarChord(root, quality, {firstString, 0, 0, 0x22});
}

// Sends one mouse event to the middle of a string and fret cell. Fret 2, for example, lies halfway
// between ys[1] and ys[2], while fret 0 is the strip 3 pixels above the first line.
void Press(CGuchCtrl& ctrl, QEvent::Type type, Qt::MouseButton button, int32_t string,
           int32_t fret) {
  // The line positions are read straight after rendering, so they match the diagram's present size
  // and chord.
  ctrl.Render();
  const std::vector<int32_t>& xs = ctrl.GetStringXs();
  const std::vector<int32_t>& ys = ctrl.GetFretYs();
  const QPointF at(xs[static_cast<size_t>(string)],
                   fret == 0
                       ? ys[0] - 3
                       : (ys[static_cast<size_t>(fret) - 1] + ys[static_cast<size_t>(fret)]) / 2);
  // The last button argument is the state after the event, so a release reports none held, while a
  // press or a drag reports the button. sendEvent() delivers at once, so the result can be checked
  // on the next line.
  QMouseEvent event(type, at, ctrl.mapToGlobal(at), button,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
  QApplication::sendEvent(&ctrl, &event);
}

class GuchEditSheetTest : public ::testing::Test {
 protected:
  GuchEditSheetTest() {
    nv::test::QtApp<QApplication>();
    // The handler reads `answer` when a box is raised, so a test can change the reply between two
    // clicks. It holds `this`, which is why the destructor puts the previous handler back.
    previousBox = SetMessageBoxHandler([this](const std::string& text, unsigned) {
      asked.push_back(text);
      return answer;
    });
  }
  ~GuchEditSheetTest() override {
    SetMessageBoxHandler(previousBox);
    std::filesystem::remove(CGuchLibrary::GetDefaultPath());
  }

  nv::test::CTestDocument doc;
  MessageBoxHandler previousBox;
  std::vector<std::string> asked;
  int answer = IDNO;
};

TEST_F(GuchEditSheetTest, AddOffersOnlyNewDiagramsAndAsksForAKnownLabel) {
  CGuchLibrary library;
  library.SetRecords({SheetChord(1, "", 0x11)});
  // The chord equals the library's one record, so Add must start out disabled.
  CGuitarChunkData chord = SheetChord(1, "", 0x11);
  int32_t added = 0;
  nv::test::WhenModal<CGuchEditSheet>([this, &library](CGuchEditSheet& sheet) {
    EXPECT_EQ(sheet.windowTitle(), "Add Guitar Chords");
    ASSERT_EQ(sheet.GetTabs()->count(), 2);
    QPushButton* add = sheet.GetButtons()->button(QDialogButtonBox::Ok);
    EXPECT_EQ(add->text(), "Add");
    EXPECT_EQ(sheet.GetButtons()->button(QDialogButtonBox::Cancel)->text(), "Done");
    EXPECT_FALSE(add->isEnabled());
    nv::test::SaveShot(sheet, "guitar_chord_sheet_label.png");
    sheet.GetTabs()->setCurrentIndex(1);
    CGuchFretsDlg& frets = *sheet.GetFretsPage();
    // A barre from string 1 to string 4 at fret 2, drawn with the mouse.
    frets.GetDlgItemAs<QPushButton>(CGuchFretsDlg::kBarreMarker)->click();
    CGuchCtrl& ctrl = *frets.GetDiagram();
    // A barre takes three events: a press on its first string, a move to its last and a release.
    // The whole barre is then held in the entry of the string where it began, strings[1].
    Press(ctrl, QEvent::MouseButtonPress, Qt::LeftButton, 1, 2);
    Press(ctrl, QEvent::MouseMove, Qt::LeftButton, 4, 2);
    Press(ctrl, QEvent::MouseButtonRelease, Qt::LeftButton, 4, 2);
    EXPECT_EQ(sheet.GetForm().GetChord().GetChord().strings[1], 0x4280);
    nv::test::SaveShot(sheet, "guitar_chord_sheet_frets.png");
    ASSERT_TRUE(add->isEnabled());
    // The label is known with another diagram: No keeps the library.
    add->click();
    // The label C is in the library with another diagram, so Add asks first. With the fixture's
    // IDNO the size stays 1; after IDYES the same click makes it 2, and Add goes grey because this
    // diagram is now known.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("label 'C' already exists"), std::string::npos) << asked[0];
    EXPECT_EQ(library.GetSize(), 1);
    answer = IDYES;
    add->click();
    EXPECT_EQ(library.GetSize(), 2);
    EXPECT_FALSE(add->isEnabled());
    // A right click clears a string: the chord is new once more.
    Press(ctrl, QEvent::MouseButtonPress, Qt::RightButton, 0, 3);
    EXPECT_TRUE(add->isEnabled());
    // The copy outlives this sheet; the Change sheet opened further down pastes it.
    frets.GetDlgItemAs<QPushButton>(CGuchFretsDlg::kCopy)->click();
    sheet.reject();
  });
  // The sheet is left with Done, so the call returns false although a chord was added. Callers
  // learn of additions from `added`, and the chord passed in carries the edits, including the
  // string cleared after the addition.
  EXPECT_FALSE(RunGuchEditSheet(true, chord, library, added, &doc, nullptr));
  EXPECT_EQ(added, 1);
  EXPECT_EQ(library.GetAt(1).strings[1], 0x4280);
  EXPECT_EQ(chord.strings[0], 0);
  EXPECT_EQ(chord.strings[1], 0x4280);

  // Change mode: the Frets page only; Paste brings the copied diagram, the
  // label stays.
  CGuitarChunkData other = SheetChord(2, "min", 0x13);
  // Set apart from the 0x65 expected after the paste, to show that the frame size travels with the
  // diagram while root and suffix stay those of D minor.
  other.stringsAndFrets = 0x45;
  nv::test::WhenModal<CGuchEditSheet>([](CGuchEditSheet& sheet) {
    EXPECT_EQ(sheet.windowTitle(), "Change Guitar Chord");
    EXPECT_EQ(sheet.GetTabs()->count(), 1);
    CGuchFretsDlg& frets = *sheet.GetFretsPage();
    ASSERT_TRUE(frets.GetDlgItem(CGuchFretsDlg::kPaste)->isEnabled());
    frets.GetDlgItemAs<QPushButton>(CGuchFretsDlg::kPaste)->click();
    EXPECT_EQ(frets.GetDlgItemText(CGuchFretsDlg::kFrameSize), "6 × 4");
    EXPECT_EQ(frets.GetDlgItemText(CGuchTabDlg::kPreview), "Dmin");
    sheet.accept();
  });
  EXPECT_TRUE(RunGuchEditSheet(false, other, library, added, &doc, nullptr));
  EXPECT_EQ(other.root, 2);
  EXPECT_EQ(other.stringsAndFrets, 0x65);
  EXPECT_EQ(other.strings[0], 0);
  EXPECT_EQ(other.strings[1], 0x4280);
  EXPECT_EQ(other.strings[3], 0x22);
  // Accepting a Change sheet edits the chord passed in and adds nothing to the library.
  EXPECT_EQ(library.GetSize(), 2);
}

TEST_F(GuchEditSheetTest, TheMuteToolOnAFretPlacesAStringMarker) {
  CGuchLibrary library;
  CGuitarChunkData chord = SheetChord(3, "", 0);
  // The helper always fills string 3, so it is emptied here to start from a blank diagram.
  chord.strings[3] = 0;
  int32_t added = 0;
  nv::test::WhenModal<CGuchEditSheet>([](CGuchEditSheet& sheet) {
    CGuchFretsDlg& frets = *sheet.GetFretsPage();
    frets.GetDlgItemAs<QPushButton>(CGuchFretsDlg::kMuteMarker)->click();
    Press(*frets.GetDiagram(), QEvent::MouseButtonPress, Qt::LeftButton, 5, 0);
    // Pressing on a fret with the mute tool switches the tool itself to the string marker. The
    // change has to show on both pages, because they edit with the same tool.
    Press(*frets.GetDiagram(), QEvent::MouseButtonPress, Qt::LeftButton, 2, 3);
    EXPECT_EQ(frets.GetDiagram()->GetEditor()->GetTool(), CGuchDiagramEditor::kStringMarker);
    // The Label page's diagram edits with the same tool.
    EXPECT_EQ(sheet.GetLabelPage()->GetDiagram()->GetEditor()->GetTool(),
              CGuchDiagramEditor::kStringMarker);
    frets.GetDlgItemAs<QPushButton>(CGuchFretsDlg::kClearAll)->click();
    EXPECT_EQ(sheet.GetForm().GetChord().GetChord().strings[5], 0);
    // Clear All wiped the first two marks, so the values checked after the sheet closes come from
    // this second pair of presses.
    Press(*frets.GetDiagram(), QEvent::MouseButtonPress, Qt::LeftButton, 5, 0);
    Press(*frets.GetDiagram(), QEvent::MouseButtonPress, Qt::LeftButton, 2, 3);
    // A larger sheet gives the diagram the room; a diagram up the neck
    // stands at the left with its position beside it.
    sheet.GetTabs()->setCurrentIndex(1);
    auto* positions = frets.GetDlgItemAs<QComboBox>(CGuchFretsDlg::kPosition);
    positions->setCurrentIndex(2);
    // The list counts from 0 and frets from 1, so index 2 gives base fret 3. The signal is emitted
    // by hand because setting the index from code does not send it.
    emit positions->activated(2);
    EXPECT_EQ(sheet.GetForm().GetChord().GetChord().baseFret, 3);
    const QSize small = frets.GetDiagram()->size();
    sheet.resize(sheet.size() + QSize(200, 100));
    // Lets the pending layout work run before the size is read. The diagram must take up all of
    // the extra 200 by 100 pixels.
    QApplication::processEvents();
    EXPECT_EQ(frets.GetDiagram()->size(), small + QSize(200, 100));
    frets.GetDiagram()->Render();
    EXPECT_EQ(frets.GetDiagram()->GetStringXs().front(), 9);
    nv::test::SaveShot(sheet, "guitar_chord_sheet_position.png");
    sheet.reject();
  });
  // The result is ignored since the sheet is rejected; the marks still arrive in `chord`, while
  // `added` stays 0.
  RunGuchEditSheet(true, chord, library, added, &doc, nullptr);
  EXPECT_EQ(chord.strings[5], 0x10);
  EXPECT_EQ(chord.strings[2], 0x13);
  EXPECT_EQ(added, 0);
}

TEST_F(GuchEditSheetTest, TheDialogOpenedOnChangeEndsWithTheSheet) {
  struct Case {
    CGuitarChunkData chord;
    bool sheetOk;
    int result;
  };
  const Case cases[] = {{SheetChord(5, "", 0x12), true, IDOK},
                        {SheetChord(5, "", 0x12), false, IDCANCEL},
                        {SheetChord(4, "", 0x12), true, IDCANCEL}};  // no record: no sheet
  for (const Case& c : cases) {
    CGuchLibrary library;
    library.SetRecords({SheetChord(1, "", 0x11), SheetChord(5, "", 0x12)});
    CGuchMainDlg dialog(c.chord, 0, &doc, library);
    // The dialog goes straight to Change when it opens and ends with the sheet's outcome, so no
    // queued function is needed to close it.
    dialog.SetStartCommand(CGuchMainDlg::kChange);
    int sheets = 0;
    // Stands in for the real sheet. It edits string 5 even when it reports Cancel, so the test can
    // see that the library takes the edit on OK alone.
    dialog.SetChordSheet([&](bool, CGuitarChunkData& edited, CGuchLibrary&, int32_t&) {
      ++sheets;
      edited.strings[5] = 0x12;
      return c.sheetOk;
    });
    EXPECT_EQ(dialog.DoModal(), c.result);
    // The condition before the question mark is the whole "or". It gives 1 for the first two cases
    // and 0 for F, which has no record and therefore opens no sheet.
    EXPECT_EQ(sheets, c.result == IDOK || !c.sheetOk ? 1 : 0);
    EXPECT_EQ(library.GetAt(1).strings[5], c.result == IDOK ? 0x12 : 0);
  }
}

TEST_F(GuchEditSheetTest, TheReadyBoxEndsByItself) {
  EXPECT_EQ(ShowReadyPopup(0), IDOK);
  // The function just looks at the box and never closes it. IDOK must therefore come from the
  // popup's own ending; its OK button is hidden.
  nv::test::WhenModal<CGuchPopupDlg>([](CGuchPopupDlg& box) {
    EXPECT_EQ(box.GetDlgItemText(1088), "Ready");
    EXPECT_FALSE(box.GetDlgItem(IDOK)->isVisible());
    nv::test::SaveShot(box, "guitar_chord_ready.png");
  });
  EXPECT_EQ(ShowReadyPopup(150), IDOK);
}

}  // namespace
