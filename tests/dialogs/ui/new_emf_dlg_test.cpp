// The New document dialog on screen: enabling by system type, part mode, the
// range message, the Tempo button, and File > New making a score from the
// dialog whose model dump equals the checked-in one.
// NV_WRITE_NEW_DOCUMENT_FIXTURE=1 writes the expected dump again;
// NV_DIALOG_SHOTS=<folder> saves pictures of the dialogs there.
#include "dialogs/ui/new_emf_dlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/system_templates.h"
#include "dialogs/ui/tempo_dlg.h"
#include "model/new_part_settings.h"
#include "model_dump.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "support/dialog_shot.h"
#include "support/document_app.h"
#include "support/qt_app.h"

namespace {

// OK or Cancel as the keyboard gives them (through the dialog's handlers).
void Press(QDialog& dialog, int button) {
  // Any button other than IDOK counts as Cancel. An OK may be refused, so callers check whether
  // the dialog is still visible.
  if (button == IDOK)
    dialog.accept();
  else
    dialog.reject();
}
namespace fs = std::filesystem;

// Serves twice: loaded straight into templates_ for the dialog tests, and copied to the user's
// place for the File > New test.
const fs::path kTemplates = fs::path(NV_TEST_DATA_DIR) / "app" / "new_document" / "SysTempl.dat";
const fs::path kGolden = fs::path(NV_TEST_DATA_DIR) / "app" / "new_document" / "piano.model.txt";
// Control ids count within one dialog only: the Tempo dialog has a combo box of its own under
// 1136.
constexpr int kTypeList = 1136, kClefBox = 1040, kTempoButton = 1025;
constexpr int kNumberEdits[] = {1152, 1153, 1157, 1154, 1155, 1156};

using nv::test::SaveShot;

// Shows the New document dialog against templates loaded from the test data, with the settings and
// messages of the application fixture. Run works the dialog from inside its modal loop, and
// OnNextModal does the same for a dialog opened from there.
class NewDocumentDialog : public nv::test::DocumentAppTest {
 protected:
  NewDocumentDialog() : DocumentAppTest("new_emf_dlg") {
    nv::test::QtApp<QApplication>();
    // A constructor cannot use the ASSERT macros, which return from the function, so a failed load
    // is reported and the test still runs.
    EXPECT_EQ(templates_.Load(kTemplates), TSystemTemplates::LoadResult::kLoaded);
  }

  // Shows the dialog, does `inside`, then presses OK (Cancel once OK has
  // not closed it); answers the dialog's result.
  static int Run(CNewEmfDlg& dialog, const std::function<void()>& inside) {
    // The second press is what lets DoModal return after a refused OK; without it a test of bad
    // input would hang.
    QTimer::singleShot(0, &dialog, [&dialog, inside] {
      inside();
      Press(dialog, IDOK);
      if (dialog.isVisible()) Press(dialog, IDCANCEL);
    });
    return dialog.DoModal();
  }
  // Runs `inside` on the modal dialog opened next (a nested dialog).
  static void OnNextModal(const std::function<void(CDialog&)>& inside) {
    QTimer::singleShot(0, [inside] {
      if (auto* dialog = dynamic_cast<CDialog*>(QApplication::activeModalWidget())) inside(*dialog);
    });
  }
  void Choose(CNewEmfDlg& dialog, int entry) {
    dialog.GetDlgItemAs<QComboBox>(kTypeList)->setCurrentIndex(entry);
  }

  TSystemTemplates templates_;
};

TEST_F(NewDocumentDialog, OnlyCustomEnablesTheNumbersAndTheClefBox) {
  CNewEmfDlg dialog(templates_, app_);
  Run(dialog, [&] {
    // Entry 14 is Custom. Visiting it twice checks the change in both directions, from fixed to
    // custom and back.
    for (const auto& [entry, custom] :
         {std::pair{14, true}, std::pair{1, false}, std::pair{14, true}, std::pair{0, false}}) {
      Choose(dialog, entry);
      for (int edit : kNumberEdits)
        EXPECT_EQ(dialog.GetDlgItem(edit)->isEnabled(), custom) << entry << " " << edit;
      EXPECT_EQ(dialog.GetDlgItem(kClefBox)->isEnabled(), custom) << entry;
    }
    Choose(dialog, 1);
    // A fixed type fills the disabled edits with its own numbers, here those of entry 1.
    EXPECT_EQ(dialog.GetDlgItemText(1152), "2");
    EXPECT_EQ(dialog.GetDlgItemText(1155), "420");
    SaveShot(dialog, "new_document.png");
  });
  EXPECT_EQ(dialog.GetInfo().systemTypeIndex, 1);
  // OK also keeps the chosen type in the program settings.
  EXPECT_EQ(app_.GetSettingInt(nv::opt::kNewDocSystemType), 1);
}

TEST_F(NewDocumentDialog, PartModeOffersFourTypesAndKeepsTheScoresTexts) {
  CNewEmfDlg dialog(templates_, app_, false);
  dialog.SetScoreTexts("Suite", "Anon");
  EXPECT_EQ(Run(dialog,
                [&] {
                  auto* list = dialog.GetDlgItemAs<QComboBox>(kTypeList);
                  ASSERT_EQ(list->count(), 4);
                  EXPECT_EQ(list->itemText(3), "Organ");
                  EXPECT_EQ(dialog.windowTitle(), "New Part Settings");
                  EXPECT_EQ(dialog.GetDlgItemText(1088), "System Type in Part");
                  EXPECT_FALSE(dialog.GetDlgItem(1162)->isEnabled());
                  EXPECT_FALSE(dialog.GetDlgItem(kTempoButton)->isEnabled());
                  list->setCurrentIndex(3);
                }),
            IDOK);
  // The part list is shorter than the full one, so entry 3 must be translated to system type 9 and
  // not handed out as 3.
  EXPECT_EQ(dialog.GetInfo().systemTypeIndex, 9);
  // The title edit is disabled in part mode, yet OK must still return the score's title.
  EXPECT_EQ(dialog.GetInfo().title, "Suite");
}

TEST_F(NewDocumentDialog, ANumberOutOfRangeKeepsTheDialogOpenWithTheRangeMessage) {
  CNewEmfDlg dialog(templates_, app_);
  bool open = false;
  const int result = Run(dialog, [&] {
    Choose(dialog, 14);
    dialog.SetDlgItemText(1155, "1300");
    Press(dialog, IDOK);
    // Noted here because Run goes on to press OK again, which is refused too, and then Cancel;
    // that gives the IDCANCEL checked below.
    open = dialog.isVisible();
  });
  EXPECT_TRUE(open);
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(nv::test::AnyMessageHas(messages_, "Please enter an integer between 120 and 1200."));
}

TEST_F(NewDocumentDialog, TheTempoButtonTakesAConfirmedTempoOnly) {
  CNewEmfDlg dialog(templates_, app_);
  Run(dialog, [&] {
    OnNextModal([](CDialog& tempo) {
      tempo.GetDlgItemAs<QComboBox>(1136)->setCurrentIndex(3);  // half 60
      SaveShot(tempo, "tempo.png");
      Press(tempo, IDCANCEL);
    });
    dialog.GetDlgItemAs<QAbstractButton>(kTempoButton)->click();
  });
  // The nested choice was cancelled, so the dialog's opening tempo stays: a plain quarter at 120.
  EXPECT_EQ(dialog.GetInfo().tempo, (std::array<int32_t, 3>{4, 0, 120}));

  CNewEmfDlg confirmed(templates_, app_);
  Run(confirmed, [&] {
    OnNextModal([](CDialog& tempo) {
      tempo.GetDlgItemAs<QComboBox>(1136)->setCurrentIndex(2);  // dotted quarter 80
      Press(tempo, IDOK);
    });
    confirmed.GetDlgItemAs<QAbstractButton>(kTempoButton)->click();
  });
  // Note value, dots and beats: a dotted quarter at 80 is {4, 1, 80}.
  EXPECT_EQ(confirmed.GetInfo().tempo, (std::array<int32_t, 3>{4, 1, 80}));
}

TEST_F(NewDocumentDialog, FileNewWithThePianoTypeMakesTheCheckedInScore) {
  // OnNewDocument gets no templates from the test, so the file is put where the program keeps the
  // user's copy before the document is made.
  fs::create_directories(TSystemTemplates::UserFile().parent_path());
  fs::copy_file(kTemplates, TSystemTemplates::UserFile(), fs::copy_options::overwrite_existing);
  shell_.newDocumentDialog = [this](TNewScoreSetup& setup) {
    // Queued before RunNewScoreDialog, which blocks until the dialog closes.
    OnNextModal([](CDialog& dialog) {
      dialog.GetDlgItemAs<QComboBox>(kTypeList)->setCurrentIndex(1);
      dialog.SetDlgItemText(1162, "Sonatina");
      dialog.SetDlgItemText(1163, "Anon");
      Press(dialog, IDOK);
    });
    return RunNewScoreDialog(setup, app_, nullptr);
  };
  CNotevander4Doc document;
  ASSERT_TRUE(document.OnNewDocument());
  ASSERT_NE(document.GetScore(), nullptr);
  std::ostringstream dump;
  DumpScoreModel(document, dump);
  // When the variable is set, the dump is written first and then read back below, so the
  // comparison passes in that run. The temporary stream closes at the end of the statement, before
  // the file is opened for reading.
  if (std::getenv("NV_WRITE_NEW_DOCUMENT_FIXTURE"))
    std::ofstream(kGolden, std::ios::binary) << dump.str();
  // Binary mode on both sides keeps line ends as they are, so the comparison is byte for byte.
  std::ifstream in(kGolden, std::ios::binary);
  ASSERT_TRUE(in) << kGolden;
  const std::string expected((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  EXPECT_EQ(dump.str(), expected);
}

}  // namespace
