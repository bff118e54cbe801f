// The editor's symbol and score-wide requests open their dialogs on what
// the editor passes in and bring back what OK leaves; Cancel brings back
// nothing.
#include "dialogs/ui/edit_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "dialogs/ui/score_wide_dlgs.h"
#include "support/modal_window.h"
#include "support/qt_app.h"

namespace {

class EditDialogsTest : public ::testing::Test {
 protected:
  EditDialogsTest() { nv::test::QtApp<QApplication>(); }
  CEditDialogs dialogs;
};

TEST_F(EditDialogsTest, EndingsKeepTheBitsAboveTheBoxes) {
  int32_t mask = 0x100 | 0x1;
  nv::test::WhenModal<CAltEndRepDlg>([](CAltEndRepDlg& dialog) {
    dialog.CheckDlgButton(CAltEndRepDlg::kFirstBox + 2, 1);
    static_cast<QDialog&>(dialog).accept();
  });
  ASSERT_TRUE(dialogs.RunEndings(mask));
  EXPECT_EQ(mask, 0x100 | 0x1 | 0x4);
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
  nv::test::WhenModal<CUnifyScoreDlg>([](CUnifyScoreDlg& dialog) { static_cast<QDialog&>(dialog).accept(); });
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
  nv::test::WhenModal<CFormatScoreDlg>([](CFormatScoreDlg& dialog) { static_cast<QDialog&>(dialog).accept(); });
  ASSERT_TRUE(dialogs.RunFormatScore(format));
  EXPECT_TRUE(format.setBarsPerLine);
  EXPECT_EQ(format.barsPerLine, 4);

  CTempoMarkChunk::TTempo tempo{5, 0, 72};
  nv::test::WhenModal<QDialog>([](QDialog& dialog) { dialog.reject(); });
  EXPECT_FALSE(dialogs.RunTempoMark(tempo));
  EXPECT_EQ(tempo, (CTempoMarkChunk::TTempo{5, 0, 72}));
  nv::test::WhenModal<QDialog>([](QDialog& dialog) { dialog.accept(); });
  ASSERT_TRUE(dialogs.RunTempoMark(tempo));
  EXPECT_EQ(tempo, (CTempoMarkChunk::TTempo{5, 0, 72}));

  // The chord dialog is not offered from here: Cancel.
  CGuitarChunkData chord;
  EXPECT_FALSE(dialogs.RunGuitarChord(chord));
}

}  // namespace
