// The scanning commands of the application over the scanner library's test
// device, or over no backend at all.
#include "app/ui/scan_commands.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QTreeWidget>

#include "../../imaging/scanner_backends.h"
#include "app/ui/main_frame.h"
#include "imaging/ui/scan_dialogs.h"
#include "options/option_ids.h"
#include "platform/message_box.h"
#include "support/document_app.h"
#include "support/modal_window.h"
#include "support/qt_app.h"

namespace {

// The scanner library keeps the configuration folder of its first start,
// which the program's start-up makes: set before any test runs.
const std::filesystem::path& kScannerConfig = nv::test::ScannerConfigFolder();

struct ScanCommandsTest : nv::test::DocumentAppTest {
  ScanCommandsTest() : DocumentAppTest("scan_commands") {
    nv::test::QtApp<QApplication>();
    nv::test::WriteScannerBackends("test\n");
    nv::test::PinScannerTestBackend();
  }
};

TEST_F(ScanCommandsTest, TheInterfaceChoiceAndWhenScanningIsOffered) {
  CMainFrame frame;
  struct Case {
    uint32_t command;
    bool ownWindow;
  };
  for (const Case c : {Case{32950, true}, Case{32949, false}, Case{32950, true}}) {
    ASSERT_TRUE(RunScanCommand(frame, c.command));
    EXPECT_EQ((app_.GetSettingDword(nv::opt::kScanFlags) & kScanOwnWindow) != 0, c.ownWindow)
        << c.command;
    EXPECT_EQ(app_.GetSettingDword(nv::opt::kScanFlags) & ~kScanOwnWindow,
              406u);  // the other flags stay
    QAction dialog, own;
    UpdateScanCommand(dialog, 32949);
    UpdateScanCommand(own, 32950);
    EXPECT_EQ(own.isChecked(), c.ownWindow);
    EXPECT_EQ(dialog.isChecked(), !c.ownWindow);
  }
  for (const bool present : {false, true}) {
    if (present) app_.SetFlags(CNotevander4App::TwainPresent);
    for (const uint32_t command : {32867u, 32868u}) {
      QAction action;
      ASSERT_TRUE(UpdateScanCommand(action, command));
      EXPECT_EQ(action.isEnabled(), present) << command;
    }
  }
  EXPECT_FALSE(RunScanCommand(frame, 32869));
}

// Select Scanner keeps the choice as a program setting.
TEST_F(ScanCommandsTest, SelectScannerKeepsTheChoice) {
  CMainFrame frame;
  nv::test::WhenModal<CSelectScannerDlg>([](CSelectScannerDlg& dialog) {
    auto* list = dialog.GetDlgItemAs<QTreeWidget>(CSelectScannerDlg::kList);
    ASSERT_GE(list->topLevelItemCount(), 2);
    list->setCurrentItem(list->topLevelItem(1));
    dialog.GetDlgItemAs<QAbstractButton>(IDOK)->click();
  });
  ASSERT_TRUE(RunScanCommand(frame, 32868));
  EXPECT_EQ(app_.GetSettingString(nv::opt::kScanDevice), "test:1");
}

// With no backend, Acquire by either way and Select Scanner only say so.
TEST_F(ScanCommandsTest, NoScannerOnlySaysSo) {
  nv::test::WriteScannerBackends("# no backend\n");
  std::vector<std::string> texts;
  const MessageBoxHandler previous =
      SetMessageBoxHandler([&](const std::string& text, unsigned type) {
        texts.push_back(text);
        return DefaultMessageBoxAnswer(type);
      });
  CMainFrame frame;
  RunScanCommand(frame, 32867);
  RunScanCommand(frame, 32950);
  RunScanCommand(frame, 32867);
  RunScanCommand(frame, 32868);
  SetMessageBoxHandler(previous);
  ASSERT_EQ(texts.size(), 3u);
  for (const std::string& text : texts)
    EXPECT_EQ(text.rfind("No scanner was found.", 0), 0u) << text;
  EXPECT_TRUE(app_.GetSettingString(nv::opt::kScanDevice).empty());
}

}  // namespace
