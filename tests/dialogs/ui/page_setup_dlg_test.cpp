/*
 * Drives the page setup dialog as a user would: each test builds it on an A4 setup or one derived
 * from it, shows it modally and works its controls by id from a callback. Results are read from
 * the dialog's setup, from the page library file in the scratch folder and from the program
 * options. The fixture stands in for the message box, so questions are recorded and answered
 * without anything on screen. A dialog opened on top of this one needs its handler armed before
 * the click that opens it.
 */
#include "dialogs/ui/page_setup_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <fstream>
#include <functional>

#include "dialogs/ui/page_template_dlg.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/message_box.h"
#include "platform/profile_store.h"
#include "support/modal_window.h"
#include "support/qt_app.h"
#include "support/test_support.h"

namespace {

// The message box handler is installed in the constructor and the one it displaced is put back in
// the destructor. It captures `this`, so it must not stay installed once the fixture is gone.
struct PageSetupDialog : nv::test::ScratchDirTest {
  std::vector<std::string> messages;
  // Read each time a box is raised, so a test can change it just before the step that asks.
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
    // The timer is queued before DoModal blocks, so `inside` runs in the dialog's own event loop.
    // Run itself never closes the dialog; that is left to the buttons `inside` clicks.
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
    // The first four rows are the defaults, so Edit (2061) and Remove (2062) must stay disabled on
    // each of them.
    for (int row = 0; row < 4; ++row) {
      list->setCurrentRow(row);
      EXPECT_FALSE(dialog.GetDlgItem(2061)->isEnabled()) << row;
      EXPECT_FALSE(dialog.GetDlgItem(2062)->isEnabled()) << row;
    }
    // Armed before the click, because click() does not return until the editor it opens has
    // closed.
    nv::test::WhenModal<CPageTemplateSettings>(
        [](CPageTemplateSettings& editor) { static_cast<QDialog&>(editor).accept(); });
    dialog.GetDlgItemAs<QPushButton>(2060)->click();  // Add, the editor confirmed
    // The new layout is appended and selected, which is what makes Remove available.
    EXPECT_EQ(list->currentRow(), list->count() - 1);
    EXPECT_TRUE(dialog.GetDlgItem(2062)->isEnabled());
    answer = IDOK;
    dialog.GetDlgItemAs<QPushButton>(2062)->click();  // Remove, confirmed
    // One message in all: Remove asked once, and Add did not ask.
    EXPECT_EQ(messages.size(), 1u);
    dialog.GetDlgItemAs<QPushButton>(2)->click();
  });
  // Cancel saves nothing.
  EXPECT_FALSE(std::filesystem::exists(Library()));
}

TEST_F(PageSetupDialog, OkSavesTheLibraryAndTheChosenPages) {
  CDialogDocumentPageSetup dialog(A4Setup(), 1, Library());
  const int result = Run(dialog, [&] {
    // The entry is looked up by its data, so the test does not depend on the order of the list.
    dialog.GetDlgItemAs<QComboBox>(2038)->setCurrentIndex(
        dialog.GetDlgItemAs<QComboBox>(2038)->findData(TPageFormatList::kFacing));
    // isHidden() tells whether the control itself was hidden, whatever the state of its parents.
    // Choosing facing pages swaps control 2049 for 2073.
    EXPECT_TRUE(dialog.GetDlgItem(2049)->isHidden());
    EXPECT_FALSE(dialog.GetDlgItem(2073)->isHidden());
    dialog.GetDlgItemAs<QPushButton>(1)->click();
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dialog.GetSetup().GetLayoutKind(), TPageFormatList::kFacing);
  EXPECT_EQ(dialog.GetSetup().GetPositionFormat(TPageFormatList::kRight).role,
            TPageFormat::kRoleRight);
  const nv::TPageTemplates saved = nv::LoadPageTemplates(Library());
  EXPECT_EQ(saved.status, nv::TPageTemplates::kLoaded);
  // The library as saved with no layout added; the Add test below expects one more.
  EXPECT_EQ(saved.layouts.size(), 24u);
}

// A library of another version is replaced only when the user agrees.
TEST_F(PageSetupDialog, AForeignLibraryIsKeptUnlessTheUserAgrees) {
  { std::ofstream(Library(), std::ios::binary) << "VER 006 from an older program"; }
  // The order matters. IDNO leaves the foreign file in place for the second pass, where IDYES
  // replaces it.
  for (int choice : {IDNO, IDYES}) {
    answer = choice;
    // Cleared so that the count below covers this pass alone.
    messages.clear();
    CDialogDocumentPageSetup dialog(A4Setup(), 1, Library());
    Run(dialog, [&] { dialog.GetDlgItemAs<QPushButton>(3)->click(); });  // Apply
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(nv::LoadPageTemplates(Library()).status,
              choice == IDYES ? nv::TPageTemplates::kLoaded : nv::TPageTemplates::kForeign);
  }
}

// The paper list's row is kept as a program option when the dialog opens
// and whenever another paper is chosen.
TEST_F(PageSetupDialog, ThePaperRowIsKeptForTheProgram) {
  nv::CProfileStore store(dir_ / "options.conf");
  IPropertiesOwner options(store);
  RegisterProgramOptions(options);
  SetProgramOptions(&options);
  // No row has this value, so the first number read back proves that opening the dialog wrote the
  // option.
  options.SetSettingInt(nv::opt::kPageSetupValue, -7);
  TPageFormatList setup = A4Setup();
  setup.SetPaper(TPageFormat::kLetter);
  CDialogDocumentPageSetup dialog(setup, 1, Library());
  std::vector<int32_t> stored;
  Run(dialog, [&] {
    stored.push_back(options.GetSettingInt(nv::opt::kPageSetupValue));
    auto* papers = dialog.GetDlgItemAs<QComboBox>(2036);
    // Legal is the third entry, row 2; the Letter setup opened on row 1. That gives the expected
    // {1, 2}.
    papers->setCurrentIndex(papers->findData(TPageFormat::kLegal));
    stored.push_back(options.GetSettingInt(nv::opt::kPageSetupValue));
    dialog.GetDlgItemAs<QPushButton>(2)->click();
  });
  // The global pointer refers to a local object, so it is reset before that object goes out of
  // scope.
  SetProgramOptions(nullptr);
  // A4, Letter, Legal, Custom.
  EXPECT_EQ(stored, (std::vector<int32_t>{1, 2}));
}

// Add and Edit go through the page layout editor; what it confirms joins or
// replaces the library entry, and its paper and orientation are chosen.
TEST_F(PageSetupDialog, AddAndEditOpenThePageLayoutEditor) {
  CDialogDocumentPageSetup dialog(A4Setup(), 1, Library());
  Run(dialog, [&] {
    auto* list = dialog.GetDlgItemAs<QListWidget>(2056);
    const int before = list->count();
    // A row count of 0 or a null `selected` means that check is skipped for the step.
    struct Step {
      int button;
      bool confirm;
      const char* name;
      int paper;  // list entry of the editor's paper list
      int rows;   // the library list's rows afterwards
      const char* selected;
    };
    // The steps build on each other: a cancelled Add changes nothing, a confirmed one selects its
    // new row, the first Edit replaces that row, and the cancelled Edit leaves it as it was.
    const Step steps[] = {
        {2060, false, "Cancelled", 0, before, nullptr},
        {2060, true, "Wide margins", 1, before + 1, "Wide margins (A4, Portrait)"},
        {2061, true, "Letter now", 0, 0, "Letter now (Letter, Portrait)"},
        {2061, false, "Not kept", 1, 0, "Letter now (Letter, Portrait)"},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.name);
      nv::test::WhenModal<CPageTemplateSettings>([&](CPageTemplateSettings& editor) {
        editor.GetDlgItemAs<QComboBox>(1137)->setCurrentIndex(step.paper);
        editor.GetDlgItemAs<QLineEdit>(1185)->setText(QString::fromUtf8(step.name));
        editor.GetDlgItemAs<QLineEdit>(1154)->setText("2");  // left margin, inches
        if (step.confirm)
          static_cast<QDialog&>(editor).accept();
        else
          static_cast<QDialog&>(editor).reject();
      });
      dialog.GetDlgItemAs<QPushButton>(step.button)->click();
      if (step.rows > 0) EXPECT_EQ(list->count(), step.rows);
      if (step.selected) EXPECT_EQ(list->currentItem()->text().toStdString(), step.selected);
    }
    // Still Letter, although the last, cancelled edit had picked A4.
    EXPECT_EQ(dialog.GetDlgItemAs<QComboBox>(2036)->currentData().toInt(), TPageFormat::kLetter);
    dialog.GetDlgItemAs<QPushButton>(1)->click();
  });
  const nv::TPageTemplates saved = nv::LoadPageTemplates(Library());
  // The 24 layouts of an untouched library plus the one added; the edit replaced it and did not
  // add another.
  ASSERT_EQ(saved.layouts.size(), 25u);
  EXPECT_EQ(saved.layouts.back().name, "Letter now");
  EXPECT_EQ(saved.layouts.back().paper, TPageFormat::kLetter);
  // Letter is 8.5 in wide, and 8.5 x 9144 units per inch = 77724.
  EXPECT_EQ(saved.layouts.back().width, 77724);
  EXPECT_EQ(saved.layouts.back().leftMargin, 2 * 9144);
}

}  // namespace
