// Begin Recognition on screen: the pages of the opened file listed, the
// buttons following the selection, the tabs, and the job Begin hands over.
#include "recognition/control/ui/recognition_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <functional>

#include "app/file_filters.h"
#include "imaging/image.h"
#include "imaging/image_file.h"
#include "imaging/ui/preview_wnd.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/profile_store.h"
#include "support/dialog_shot.h"
#include "support/document_app.h"
#include "support/qt_app.h"
#include "support/test_support.h"

namespace nv {
namespace {

class RecognitionDialog : public test::ScratchDirTest {
 protected:
  RecognitionDialog()
      : ScratchDirTest("recognition_dialog"), store_(dir_ / "Notevander.conf"), settings_(store_) {
    test::QtApp<QApplication>();
    RegisterProgramOptions(settings_);
  }

  std::string WritePages(const std::string& name, int pages) {
    std::vector<TImagePtr> owned;
    std::vector<TImage*> raw;
    for (int k = 0; k < pages; ++k) {
      owned.emplace_back(CreateBilevelImage(300, 240));
      FillImageRect(owned.back().get(), 20, 40 + 30 * k, 200, 3, 1);
      raw.push_back(owned.back().get());
    }
    const std::string path = (dir_ / name).string();
    EXPECT_EQ(SaveImages(path, raw.data(), pages, kSaveTiffG4), 0);
    return path;
  }

  // Shows the dialog, does `inside` while it is up, then closes it with
  // Begin (OK) or Cancel as the keyboard would.
  int Run(CRecognitionDlg& dialog, const std::function<void(CRecognitionDlg&)>& inside,
          bool begin) {
    QTimer::singleShot(0, &dialog, [&dialog, inside, begin] {
      inside(dialog);
      QDialog& window = dialog;
      if (begin)
        window.accept();
      else
        window.reject();
      // A list that cannot be started keeps the dialog open.
      if (window.isVisible()) window.reject();
    });
    return dialog.DoModal();
  }

  static bool Enabled(CRecognitionDlg& dialog, int id) {
    return dialog.GetDlgItem(id)->isEnabled();
  }

  CProfileStore store_;
  IPropertiesOwner settings_;
};

TEST_F(RecognitionDialog, TheOpenedFilesPagesAreListedAndBegun) {
  CRecogList job;
  CRecognitionDlg dialog(settings_, job, WritePages("sonata.tif", 3));
  const int result = Run(
      dialog,
      [](CRecognitionDlg& d) {
        QListWidget* list = d.GetList();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count(), 3);
        EXPECT_EQ(list->item(0)->text().toStdString(), "sonata.tif p  1");
        // The Options tab first; nothing selected, nothing to move.
        EXPECT_EQ(d.GetTabs()->currentIndex(), CRecognitionDlg::kOptionsTab);
        EXPECT_TRUE(d.GetDlgItem(1043)->isVisible());
        EXPECT_FALSE(Enabled(d, 1025));
        EXPECT_TRUE(Enabled(d, IDOK));
        list->item(0)->setSelected(true);
        EXPECT_FALSE(Enabled(d, 1026));
        EXPECT_TRUE(Enabled(d, 1027));
        EXPECT_TRUE(Enabled(d, 1029));
        d.GetTabs()->setCurrentIndex(CRecognitionDlg::kPreviewTab);
        EXPECT_FALSE(d.GetDlgItem(1043)->isVisible());
        EXPECT_TRUE(d.GetPreview()->isVisible());
        test::SaveShot(d, "recognition-11007-preview.png");
        // Down by one, then it is the second entry.
        static_cast<QPushButton*>(d.GetDlgItem(1027))->click();
        EXPECT_EQ(list->item(1)->text().toStdString(), "sonata.tif p  1");
        EXPECT_TRUE(list->item(1)->isSelected());
        EXPECT_TRUE(Enabled(d, 1026));
      },
      true);
  EXPECT_EQ(result, IDOK);
  ASSERT_EQ(job.GetCount(), 4);
  EXPECT_EQ(job.GetAt(0)->GetFileName(), "sonata");
  EXPECT_EQ(job.GetAt(1)->GetPageNumber(), 2);
  EXPECT_EQ(job.GetAt(2)->GetPageNumber(), 1);
}

TEST_F(RecognitionDialog, CancelHandsNothingOverAndRemoveKeepsAnEntrySelected) {
  CRecogList job;
  CRecognitionDlg dialog(settings_, job, WritePages("etude.tif", 2));
  const int result = Run(
      dialog,
      [](CRecognitionDlg& d) {
        QListWidget* list = d.GetList();
        list->item(1)->setSelected(true);
        static_cast<QPushButton*>(d.GetDlgItem(1025))->click();
        ASSERT_EQ(list->count(), 1);
        EXPECT_TRUE(list->item(0)->isSelected());
        static_cast<QPushButton*>(d.GetDlgItem(1025))->click();
        EXPECT_EQ(list->count(), 0);
        EXPECT_FALSE(Enabled(d, IDOK));
        EXPECT_FALSE(Enabled(d, 1028));
      },
      false);
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(job.GetCount(), 0);
}

// Add Files, with the program's settings and the file-open dialog answered.
class RecognitionDialogInApp : public test::DocumentAppTest {
 protected:
  RecognitionDialogInApp() : DocumentAppTest("recognition_dialog_app") {
    test::QtApp<QApplication>();
  }

  std::string WritePages(const std::string& name, int pages) {
    std::vector<TImagePtr> owned;
    std::vector<TImage*> raw;
    for (int k = 0; k < pages; ++k) {
      owned.emplace_back(CreateBilevelImage(64, 48));
      raw.push_back(owned.back().get());
    }
    const std::string path = PathOf(name);
    EXPECT_EQ(SaveImages(path, raw.data(), pages, kSaveTiffG4), 0);
    return path;
  }

  // Opens Begin Recognition on `start`, presses Add Files, and answers
  // what the list shows then.
  std::vector<std::string> AddFiles(const std::string& start) {
    CRecogList job;
    CRecognitionDlg dialog(*GetProgramOptions(), job, start);
    std::vector<std::string> rows;
    QTimer::singleShot(0, &dialog, [&dialog, &rows] {
      static_cast<QPushButton*>(dialog.GetDlgItem(1024))->click();
      for (int i = 0; i < dialog.GetList()->count(); ++i)
        rows.push_back(dialog.GetList()->item(i)->text().toStdString());
      static_cast<QDialog&>(dialog).reject();
    });
    dialog.DoModal();
    return rows;
  }
};

// The chosen files' pages join the list in name order; the filter and folder
// chosen are offered again next time, and the files join the recent files.
TEST_F(RecognitionDialogInApp, AddFilesListsTheChosenPagesAndRemembersFilterAndFolder) {
  const std::string first = WritePages("b.tif", 1);
  std::filesystem::create_directories(dir_ / "more");
  const std::string second = WritePages("more/a.tif", 2);
  shell_.openAnswer = {second};
  shell_.openFilter = 2;
  EXPECT_EQ(AddFiles(first), (std::vector<std::string>{"a.tif p  1", "a.tif p  2", "b.tif"}));
  ASSERT_EQ(shell_.openDialogs.size(), 1u);
  EXPECT_EQ(shell_.openDialogs[0].filterIndex, 1);
  EXPECT_EQ(shell_.openDialogs[0].filters.size(), 2u);
  EXPECT_EQ(GetProgramOptions()->GetSettingInt(opt::kRecogAddFilesChoice), 3);
  EXPECT_EQ(app_.GetRecentFiles().front(), second);

  // Cancelled: nothing joins, the remembered choices stay.
  shell_.openAnswer.clear();
  EXPECT_EQ(AddFiles(first), (std::vector<std::string>{"b.tif"}));
  ASSERT_EQ(shell_.openDialogs.size(), 2u);
  EXPECT_EQ(shell_.openDialogs[1].filterIndex, 2);
  EXPECT_EQ(shell_.openDialogs[1].startFolder, (dir_ / "more").string());
  EXPECT_EQ(GetProgramOptions()->GetSettingInt(opt::kRecogAddFilesChoice), 3);
}

// The file kinds Add Files (and Load Image of Associate) and Save As offer.
TEST(RecognitionFileKinds, AddFilesAndSaveAsOfferTheirFileKinds) {
  EXPECT_EQ(LoadFileDialogFilters(67),
            (std::vector<TFileDialogFilter>{{"Image Files", "*.tif;*.pdf;*.bmp"},
                                            {"All files (*.*)", "*.*"}}));
  EXPECT_EQ(LoadFileDialogFilters(68),
            (std::vector<TFileDialogFilter>{{"Tiff Uncompressed (*.tif)", "*.tif"},
                                            {"Tiff CCITT G4 (*.tif)", "*.tif"}}));
}

}  // namespace
}  // namespace nv
