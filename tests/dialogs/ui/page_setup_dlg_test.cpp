#include "dialogs/ui/page_setup_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <fstream>
#include <functional>

#include "platform/message_box.h"
#include "support/qt_app.h"
#include "support/test_support.h"

namespace {

struct PageSetupDialog : nv::test::ScratchDirTest {
  std::vector<std::string> messages;
  int answer = IDOK;
  MessageBoxHandler previous;

  PageSetupDialog() : ScratchDirTest("page_setup_dlg") {
    nv::test::QtApp<QApplication>();
    previous = SetMessageBoxHandler([this](const std::string& text, unsigned) {
      messages.push_back(text);
      return answer;
    });
  }
  ~PageSetupDialog() override { SetMessageBoxHandler(previous); }

  std::filesystem::path Library() const { return dir_ / "pages.nvp"; }

  // Opens the dialog on an A4 portrait loose-leaf setup, runs `inside`
  // while it shows, answers its result.
  int Run(CDialogDocumentPageSetup& dialog, const std::function<void()>& inside) {
    QTimer::singleShot(0, &dialog, inside);
    return dialog.DoModal();
  }

  static TPageFormatList A4Setup() {
    TPageFormatList setup;
    setup.SetLayoutKind(TPageFormatList::kLooseLeaf);
    setup.SetPaper(TPageFormat::kA4);
    setup.SetOrientation(TPageFormat::kPortrait);
    return setup;
  }
};

TEST_F(PageSetupDialog, DefaultLayoutsOfAStandardPaperCannotBeEditedOrRemoved) {
  CDialogDocumentPageSetup dialog(A4Setup(), 1, Library());
  Run(dialog, [&] {
    auto* list = dialog.GetDlgItemAs<QListWidget>(2056);
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->count(), 4);
    for (int row = 0; row < 4; ++row) {
      list->setCurrentRow(row);
      EXPECT_FALSE(dialog.GetDlgItem(2061)->isEnabled()) << row;
      EXPECT_FALSE(dialog.GetDlgItem(2062)->isEnabled()) << row;
    }
    dialog.GetDlgItemAs<QPushButton>(2060)->click();  // Add
    EXPECT_EQ(list->currentRow(), list->count() - 1);
    EXPECT_TRUE(dialog.GetDlgItem(2062)->isEnabled());
    answer = IDOK;
    dialog.GetDlgItemAs<QPushButton>(2062)->click();  // Remove, confirmed
    EXPECT_EQ(messages.size(), 1u);
    dialog.GetDlgItemAs<QPushButton>(2)->click();
  });
  // Cancel saves nothing.
  EXPECT_FALSE(std::filesystem::exists(Library()));
}

TEST_F(PageSetupDialog, OkSavesTheLibraryAndTheChosenPages) {
  CDialogDocumentPageSetup dialog(A4Setup(), 1, Library());
  const int result = Run(dialog, [&] {
    dialog.GetDlgItemAs<QComboBox>(2038)->setCurrentIndex(
        dialog.GetDlgItemAs<QComboBox>(2038)->findData(TPageFormatList::kFacing));
    EXPECT_TRUE(dialog.GetDlgItem(2049)->isHidden());
    EXPECT_FALSE(dialog.GetDlgItem(2073)->isHidden());
    dialog.GetDlgItemAs<QPushButton>(1)->click();
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dialog.GetSetup().GetLayoutKind(), TPageFormatList::kFacing);
  EXPECT_EQ(dialog.GetSetup().GetPositionFormat(TPageFormatList::kRight).role, TPageFormat::kRoleRight);
  const nv::TPageTemplates saved = nv::LoadPageTemplates(Library());
  EXPECT_EQ(saved.status, nv::TPageTemplates::kLoaded);
  EXPECT_EQ(saved.layouts.size(), 24u);
}

// A library of another version is replaced only when the user agrees.
TEST_F(PageSetupDialog, AForeignLibraryIsKeptUnlessTheUserAgrees) {
  {
    std::ofstream(Library(), std::ios::binary) << "VER 006 from an older program";
  }
  for (int choice : {IDNO, IDYES}) {
    answer = choice;
    messages.clear();
    CDialogDocumentPageSetup dialog(A4Setup(), 1, Library());
    Run(dialog, [&] { dialog.GetDlgItemAs<QPushButton>(3)->click(); });  // Apply
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(nv::LoadPageTemplates(Library()).status,
              choice == IDYES ? nv::TPageTemplates::kLoaded : nv::TPageTemplates::kForeign);
  }
}

}  // namespace
