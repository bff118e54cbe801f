// The editor's symbol and score-wide requests open their dialogs on what
// the editor passes in and bring back what OK leaves; Cancel brings back
// nothing.
#include "dialogs/ui/edit_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <filesystem>
#include <memory>

#include "dialogs/ui/guitar_chord_dlg.h"
#include "dialogs/ui/score_wide_dlgs.h"
#include "support/guitar_chords.h"
#include "support/modal_window.h"
#include "support/qt_app.h"
#include "support/test_document.h"

namespace {

// Drives CEditDialogs, the object through which an editor asks for a dialog, and checks the
// caller's data after OK and after Cancel. Since each Run call blocks while its dialog is open,
// the test first hands WhenModal a function that acts inside the dialog and closes it, and then
// makes the call. Results come back through the reference arguments, and the bool tells OK from
// Cancel. The chord tests also share the global LastUsedGuitarChord() and the library's default
// file, so they set up that state themselves before using it.
class EditDialogsTest : public ::testing::Test {
 protected:
  EditDialogsTest() { nv::test::QtApp<QApplication>(); }
  CEditDialogs dialogs;
};

TEST_F(EditDialogsTest, EndingsKeepTheBitsAboveTheBoxes) {
  // Bit 0 belongs to the first box, while 0x100 belongs to no box the test touches. Checking box
  // kFirstBox + 2 adds 1 << 2, so 0x101 becomes 0x105, and the high bit must survive the trip
  // through the dialog.
  int32_t mask = 0x100 | 0x1;
  nv::test::WhenModal<CAltEndRepDlg>([](CAltEndRepDlg& dialog) {
    dialog.CheckDlgButton(CAltEndRepDlg::kFirstBox + 2, 1);
    static_cast<QDialog&>(dialog).accept();
  });
  ASSERT_TRUE(dialogs.RunEndings(mask));
  EXPECT_EQ(mask, 0x100 | 0x1 | 0x4);
  // The first box is cleared here but the dialog is rejected, so the mask must still be 0x105.
  // Without the change before the reject, an edit leaking out on Cancel would go unnoticed.
  nv::test::WhenModal<CAltEndRepDlg>([](CAltEndRepDlg& dialog) {
    dialog.CheckDlgButton(CAltEndRepDlg::kFirstBox, 0);
    static_cast<QDialog&>(dialog).reject();
  });
  EXPECT_FALSE(dialogs.RunEndings(mask));
  EXPECT_EQ(mask, 0x100 | 0x1 | 0x4);
}

TEST_F(EditDialogsTest, UnifyAndHeaderShowTheFormAndBringBackTheEdits) {
  TUnifyScoreForm unify;
  unify.unifyKeys = false;
  unify.keyBasis = TUnifyScoreForm::kFirstMeasure;
  unify.unifyClefs = true;
  unify.doNotLaunch = true;
  // The form is accepted untouched, so the checks below compare what the dialog loaded with what
  // it stored. unifyTimes is left at its default to show that a box nobody set comes back off.
  nv::test::WhenModal<CUnifyScoreDlg>(
      [](CUnifyScoreDlg& dialog) { static_cast<QDialog&>(dialog).accept(); });
  ASSERT_TRUE(dialogs.RunUnifyScore(unify));
  EXPECT_FALSE(unify.unifyKeys);
  EXPECT_EQ(unify.keyBasis, TUnifyScoreForm::kFirstMeasure);
  EXPECT_TRUE(unify.unifyClefs);
  EXPECT_FALSE(unify.unifyTimes);
  EXPECT_TRUE(unify.doNotLaunch);

  TScoreHeaderForm header;
  header.title = "Sonata";
  header.composer = "Anon.";
  header.showComposer = true;
  header.titleStyle.color = 0x0000CC;
  header.composerStyle.font.lfHeight = -40;
  // Just the title is edited. The composer, its visibility and both styles must come back as they
  // went in, including the negative font height and the colour.
  nv::test::WhenModal<CFirstPageDlg>([](CFirstPageDlg& dialog) {
    dialog.SetDlgItemText(CFirstPageDlg::kTitle, "Nocturne");
    static_cast<QDialog&>(dialog).accept();
  });
  ASSERT_TRUE(dialogs.RunScoreHeader(header));
  EXPECT_EQ(header.title, "Nocturne");
  EXPECT_EQ(header.composer, "Anon.");
  EXPECT_TRUE(header.showComposer);
  EXPECT_EQ(header.titleStyle.color, 0x0000CCu);
  EXPECT_EQ(header.composerStyle.font.lfHeight, -40);
}

TEST_F(EditDialogsTest, FormatScoreAndTheSymbolDialogsPassTheirFormsThrough) {
  TFormatScoreForm format;
  format.setBarsPerLine = true;
  format.barsPerLine = 4;
  nv::test::WhenModal<CFormatScoreDlg>(
      [](CFormatScoreDlg& dialog) { static_cast<QDialog&>(dialog).accept(); });
  ASSERT_TRUE(dialogs.RunFormatScore(format));
  EXPECT_TRUE(format.setBarsPerLine);
  EXPECT_EQ(format.barsPerLine, 4);

  // The same tempo goes through Cancel and then through an unedited OK. The first shows that
  // nothing is written, the second that loading and storing the three values gives the same ones
  // back.
  CTempoMarkChunk::TTempo tempo{5, 0, 72};
  nv::test::WhenModal<QDialog>([](QDialog& dialog) { dialog.reject(); });
  EXPECT_FALSE(dialogs.RunTempoMark(tempo));
  EXPECT_EQ(tempo, (CTempoMarkChunk::TTempo{5, 0, 72}));
  nv::test::WhenModal<QDialog>([](QDialog& dialog) { dialog.accept(); });
  ASSERT_TRUE(dialogs.RunTempoMark(tempo));
  EXPECT_EQ(tempo, (CTempoMarkChunk::TTempo{5, 0, 72}));
}

// Builds a chord with an empty suffix whose first string entry tells the records apart. In these
// tests root 1 is shown as C, 2 as D and 5 as G.
CGuitarChunkData EditedChord(uint8_t root, uint16_t firstString) {
  return nv::test::GuitarChord(root, "", {firstString, 0, 0x12});
}

// The chord dialog runs on the library's default file; the first new chord
// of a run starts from its second record, and the chord left in the dialog
// is the next one's start, on OK and Cancel alike.
TEST_F(EditDialogsTest, ChordSymbolsAreChosenInTheChordDialog) {
  CGuchLibrary library;
  library.SetRecords({EditedChord(1, 0x11), EditedChord(5, 0x13), EditedChord(2, 0x12)});
  // The records have to be on disk before RunGuitarChord is called, because the dialog reads the
  // default file and not this library object.
  ASSERT_TRUE(library.WriteFile(CGuchLibrary::GetDefaultPath()));
  nv::test::CTestDocument doc;
  // The last used chord is global and may hold what another test left. Emptying it and then
  // writing "undefined" into suffix2 recreates the state at the start of a run.
  LastUsedGuitarChord() = {};
  CGuitarChordChunk::SetText(LastUsedGuitarChord().suffix2, "undefined",
                             sizeof LastUsedGuitarChord().suffix2);
  ASSERT_TRUE(IsUndefinedGuitarChord(dialogs.GetLastGuitarChord()));

  std::unique_ptr<CGuitarChordChunk> chord(CGuitarChordChunk::CreateStandalone());
  chord->SetChord(dialogs.GetLastGuitarChord());
  chord->SetOptionOwner(&doc);
  nv::test::WhenModal<CGuchMainDlg>([](CGuchMainDlg& dialog) {
    EXPECT_EQ(dialog.GetDlgItemText(CGuchMainDlg::kPreview), "G");
    dialog.GetDlgItemAs<QComboBox>(CGuchMainDlg::kDisplay)->setCurrentIndex(2);
    // Qt does not emit activated() when the index is set from code, so the test emits it to stand
    // for the user's choice.
    emit dialog.GetDlgItemAs<QComboBox>(CGuchMainDlg::kDisplay)->activated(2);
    static_cast<QDialog&>(dialog).accept();
  });
  ASSERT_TRUE(dialogs.RunGuitarChord(*chord, true));
  EXPECT_EQ(chord->GetChord(), EditedChord(5, 0x13));
  EXPECT_EQ(chord->GetDisplayMode(), 2);
  EXPECT_EQ(dialogs.GetLastGuitarChord(), EditedChord(5, 0x13));

  // Cancel brings nothing back to the symbol; the dialog's chord is kept
  // as the last one.
  chord->SetChord(EditedChord(2, 0x12));
  nv::test::WhenModal<CGuchMainDlg>([](CGuchMainDlg& dialog) {
    EXPECT_EQ(dialog.GetDlgItemText(CGuchMainDlg::kPreview), "D");
    // Typing index 1 moves the dialog to the first record, C. After the reject the symbol still
    // holds D, but the last used chord has become C.
    dialog.SetDlgItemText(CGuchMainDlg::kIndexEdit, "1");
    static_cast<QDialog&>(dialog).reject();
  });
  EXPECT_FALSE(dialogs.RunGuitarChord(*chord, false));
  EXPECT_EQ(chord->GetChord(), EditedChord(2, 0x12));
  EXPECT_EQ(dialogs.GetLastGuitarChord(), EditedChord(1, 0x11));
  std::filesystem::remove(CGuchLibrary::GetDefaultPath());
}

// Each case starts from the marked chord and removes the mark in one of two ways. With two records
// the library route takes the second one; with a single record there is no second, so an empty
// chord results. The editing route also gives an empty chord, however many records there are.
TEST(LastUsedGuitarChord, TheUndefinedMarkGoesOnFirstUseOrOnEditing) {
  struct Case {
    std::vector<CGuitarChunkData> records;
    bool editing;
    CGuitarChunkData expected;
  };
  const Case cases[] = {
      {{EditedChord(1, 0x11), EditedChord(5, 0x13)}, false, EditedChord(5, 0x13)},
      {{EditedChord(1, 0x11)}, false, CGuitarChunkData{}},
      {{EditedChord(1, 0x11), EditedChord(5, 0x13)}, true, CGuitarChunkData{}},
  };
  for (const Case& c : cases) {
    LastUsedGuitarChord() = {};
    CGuitarChordChunk::SetText(LastUsedGuitarChord().suffix2, "undefined",
                               sizeof LastUsedGuitarChord().suffix2);
    CGuchLibrary library;
    library.SetRecords(c.records);
    if (c.editing)
      ClearUndefinedGuitarChordMark();
    else
      DefineLastUsedGuitarChord(library);
    EXPECT_FALSE(IsUndefinedGuitarChord(LastUsedGuitarChord()));
    EXPECT_EQ(LastUsedGuitarChord(), c.expected) << c.records.size() << c.editing;
    // A defined chord stays.
    DefineLastUsedGuitarChord(library);
    // In the editing case this call has a library with two records at hand, yet the empty chord
    // stays. It is the missing mark that stops the replacement, not a lack of records.
    EXPECT_EQ(LastUsedGuitarChord(), c.expected);
  }
}

}  // namespace
