// The Save As dialog as a user works it: a "Files of type" chosen in the
// list is the type the dialog reports, a name typed without an extension
// takes that type's, one typed with another extension has it replaced, and
// the question about an existing file names the file that will be written.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/file_filters.h"
#include "app/ui/app_shell_ui.h"
#include "support/dialog_shot.h"
#include "support/modal_window.h"
#include "support/qt_app.h"
#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;

constexpr uint32_t kScoreSaveFilters = 66;

class SaveFileDialog : public nv::test::ScratchDirTest {
 protected:
  SaveFileDialog() : ScratchDirTest("save_file_dialog"), folder(dir_) {
    nv::test::QtApp<QApplication>();
  }

  // Runs the dialog: the user types the name, then picks the filter of
  // that index in the list (as a click in it does) and confirms; with
  // asked, the question about an existing file that comes then is answered
  // Yes and its text kept.
  bool Run(TSaveFileDialogRequest& request, int filter, const std::string& typed,
           bool asked = false) {
    nv::test::WhenModal<QFileDialog>([&, filter, typed, asked](QFileDialog& dialog) {
      dialog.setDirectory(QString::fromStdString(folder.string()));
      auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
      auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
      ASSERT_NE(name, nullptr);
      ASSERT_NE(types, nullptr);
      name->setText(QString::fromStdString(typed));
      types->setCurrentIndex(filter);
      emit types->activated(filter);
      emit types->textActivated(types->currentText());
      nv::test::SaveShot(dialog, "save-as-dialog.png");
      if (asked)
        nv::test::WhenModal<QMessageBox>([this](QMessageBox& box) {
          question = box.text().toStdString();
          box.button(QMessageBox::Yes)->click();
        });
      QMetaObject::invokeMethod(&dialog, "accept", Qt::QueuedConnection);
    });
    return shell.ShowSaveFileDialog(request);
  }
  void Touch(const std::string& name) { std::ofstream(folder / name) << "x"; }

  CAppShellUi shell;
  const fs::path folder;
  std::string question;
};

TEST_F(SaveFileDialog, TheChosenTypeGivesTheFileItsExtension) {
  const std::vector<TFileDialogFilter> filters = LoadFileDialogFilters(kScoreSaveFilters);
  ASSERT_EQ(filters.size(), 6u);
  struct Case {
    int filter;  // 0-based in the list
    const char* typed;
    const char* written;
  };
  const Case cases[] = {
      {0, "song2", "song2.vaz"},     {1, "song2", "song2.mid"},     {2, "song2", "song2.mid"},
      {3, "song2", "song2.xml"},     {4, "song2", "song2.nif"},     {2, "song2.vaz", "song2.mid"},
      {3, "song2.mid", "song2.xml"}, {0, "song2.xml", "song2.vaz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " as " + filters[static_cast<size_t>(c.filter)].name);
    TSaveFileDialogRequest request;
    request.defaultExtension = "vaz";
    request.proposedName = "song2";
    request.filters = filters;
    ASSERT_TRUE(Run(request, c.filter, c.typed));
    EXPECT_EQ(request.chosenFilterIndex, c.filter + 1);
    EXPECT_EQ(fs::path(request.path).filename().string(), c.written);
  }
}

// A VAZ file of the name is there; saving as MusicXML asks about the
// MusicXML file of the name, which is the one written.
TEST_F(SaveFileDialog, TheOverwriteQuestionNamesTheFileOfTheChosenType) {
  Touch("song2.vaz");
  Touch("song2.xml");
  TSaveFileDialogRequest request;
  request.defaultExtension = "vaz";
  request.proposedName = "song2";
  request.filters = LoadFileDialogFilters(kScoreSaveFilters);
  ASSERT_TRUE(Run(request, 3, "song2", true));
  EXPECT_NE(question.find("song2.xml"), std::string::npos) << question;
  EXPECT_EQ(question.find("song2.vaz"), std::string::npos) << question;
  EXPECT_EQ(request.path, (folder / "song2.xml").string());
  EXPECT_EQ(request.chosenFilterIndex, 4);
}

}  // namespace
