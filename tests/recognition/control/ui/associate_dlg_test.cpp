// Associate Image Files on screen: score pages listed, image pages loaded,
// and Associate pairing the selected ones.
#include "recognition/control/ui/associate_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QTimer>
#include <QTreeWidget>

#include "imaging/image.h"
#include "imaging/image_file.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/profile_store.h"
#include "support/qt_app.h"
#include "support/test_support.h"

namespace nv {
namespace {

// Drives the Associate dialog through its real modal loop, with an image file written to the
// scratch folder and settings kept in a store there. The test fills the score pages before
// DoModal, queues the user's steps on a zero timer that fires once the loop runs, and checks the
// page list and settings after the dialog closes. The store is declared before the settings built
// on it, as members are constructed in that order.
class AssociateDialog : public test::ScratchDirTest {
 protected:
  AssociateDialog()
      : ScratchDirTest("associate_dialog"), store_(dir_ / "Notevander.conf"), settings_(store_) {
    test::QtApp<QApplication>();
    RegisterProgramOptions(settings_);
  }
  CProfileStore store_;
  IPropertiesOwner settings_;
};

TEST_F(AssociateDialog, AssociatePairsTheSelectedPagesAndMovesOn) {
  std::vector<TImagePtr> owned;
  // Borrowed pointers for SaveImages; the owners above must live until the file is written.
  std::vector<TImage*> raw;
  for (int k = 0; k < 3; ++k) {
    owned.emplace_back(CreateBilevelImage(200, 150));
    raw.push_back(owned.back().get());
  }
  const std::string tiff = (dir_ / "pages.tif").string();
  ASSERT_EQ(SaveImages(tiff, raw.data(), 3, kSaveTiffG4), 0);
  // Starts false so that the true read after closing can come from the box ticked below.
  settings_.SetSettingBool(opt::kAssociatePreview, false);

  CAssociateDlg dialog(settings_);
  dialog.m_partCount = 1;
  dialog.m_scorePages.AddItem("", 0, 0, 0, 0);
  dialog.m_scorePages.AddItem("", 0, 0, 0, 1);
  QTimer::singleShot(0, &dialog, [&dialog, tiff] {
    QTreeWidget* rows = dialog.GetScorePageView();
    QListWidget* images = dialog.GetImageList();
    ASSERT_TRUE(rows && images);
    ASSERT_EQ(rows->topLevelItemCount(), 2);
    EXPECT_EQ(rows->topLevelItem(1)->text(0).toStdString(), "page 2");
    EXPECT_EQ(rows->currentItem(), rows->topLevelItem(0));
    EXPECT_EQ(dialog.LoadImageFiles({tiff}), 3);
    ASSERT_EQ(images->count(), 3);
    EXPECT_EQ(images->item(0)->text().toStdString(), "pages.tif, p. 1");
    // Without a score page chosen nothing is paired.
    rows->setCurrentItem(nullptr);
    dialog.Associate();
    EXPECT_EQ(images->count(), 3);
    rows->setCurrentItem(rows->topLevelItem(0));
    // Row 1 is page 2 of the file. Pairing it takes it off the list, leaving two images with row 1
    // still current, while the score selection moves from the first page to the second.
    images->setCurrentRow(1);
    dialog.Associate();
    EXPECT_EQ(rows->topLevelItem(0)->text(1).toStdString(), "pages.tif, p. 2");
    ASSERT_EQ(images->count(), 2);
    EXPECT_EQ(images->currentRow(), 1);
    EXPECT_EQ(rows->currentItem(), rows->topLevelItem(1));
    dialog.GetDlgItem(1040)->setProperty("checked", true);
    QDialog& window = dialog;
    window.accept();
  });
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.m_scorePages.GetAt(0)->page, 2);
  EXPECT_EQ(dialog.m_scorePages.GetAt(0)->fileName, tiff);
  // The second score page was selected but not paired, so its count stays 0.
  EXPECT_EQ(dialog.m_scorePages.GetAt(1)->pageCount, 0);
  EXPECT_TRUE(settings_.GetSettingBool(opt::kAssociatePreview));
}

}  // namespace
}  // namespace nv
