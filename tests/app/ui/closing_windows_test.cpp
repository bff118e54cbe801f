// Documents closed while a dialog waits for the user: their windows go
// with them, so that nothing the dialog's own event loop delivers (a mouse
// leaving a view, a paint, Tile) can reach a closed document; and a scan to
// be recognised is saved before the open scores are closed.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFileDialog>
#include <QMdiArea>
#include <filesystem>

#include "app/doc_template.h"
#include "app/ui/scan_commands.h"
#include "app/ui/score_view.h"
#include "imaging/image_file.h"
#include "imaging/image_ops.h"
#include "imaging/ui/scan_dialogs.h"
#include "recognition/control/ui/recog_opt.h"
#include "support/modal_window.h"
#include "support/ui_app.h"

namespace {
namespace fs = std::filesystem;

const fs::path kClosingScore = fs::path(NV_TEST_DATA_DIR) / "vaz" / "golden-staves-530.vaz";

struct ClosingWindowsTest : nv::test::UiAppTest {
  ClosingWindowsTest() : UiAppTest("closing_windows") {}

  std::string OpenScore(const std::string& name) {
    const fs::path copy = dir_ / name;
    fs::copy_file(kClosingScore, copy, fs::copy_options::overwrite_existing);
    EXPECT_NE(app_.OpenDocumentFile(copy.string()), nullptr);
    return copy.string();
  }

  // What a modal dialog's event loop may deliver to every score view there
  // is: the mouse leaving it and a paint.
  static void DisturbScoreViews() {
    for (QWidget* widget : QApplication::allWidgets())
      if (auto* view = qobject_cast<CNotevander4View*>(widget)) {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(view, &leave);
        view->viewport()->repaint();
      }
  }
};

TEST_F(ClosingWindowsTest, ARecognisedScanIsSavedFirstAndTheScoresCloseWithTheirWindows) {
  Start();
  OpenScore("one.vaz");
  OpenScore("two.vaz");
  ASSERT_EQ(Frame().GetMdiArea()->subWindowList().size(), 2);
  const fs::path scan = dir_ / "scan1.tif";
  std::vector<TImage*> pages = {nv::CreateBilevelImage(200, 300), nv::CreateBilevelImage(200, 300)};

  bool savedBeforeClosing = false;
  int windowsWhileRecognising = -1;
  nv::test::WhenModal<QFileDialog>([&](QFileDialog& dialog) {
    dialog.selectFile(QString::fromStdString(scan.string()));
    static_cast<QDialog&>(dialog).accept();
    nv::test::WhenModal<CPostScanCloseVAZDlg>([&](CPostScanCloseVAZDlg& question) {
      savedBeforeClosing = fs::exists(scan);
      question.GetDlgItemAs<QAbstractButton>(IDOK)->click();
      // The recognition's first dialog runs its own event loop over what
      // is left of the closed scores.
      nv::test::WhenModal<CRecogOpt>([&](CRecogOpt& options) {
        windowsWhileRecognising = static_cast<int>(Frame().GetMdiArea()->subWindowList().size());
        DisturbScoreViews();
        Frame().OnCommand(57651);  // Tile
        static_cast<QDialog&>(options).reject();
      });
    });
  });
  ASSERT_TRUE(SaveScansForRecognition(Frame(), app_, pages, true));
  EXPECT_TRUE(pages.empty());
  EXPECT_TRUE(savedBeforeClosing);
  EXPECT_EQ(windowsWhileRecognising, 0);
  EXPECT_TRUE(app_.GetTemplateByMask(CNotevander4App::kScoreView)->GetDocuments().empty());
  int count = 0;
  EXPECT_EQ(nv::CountImageFilePages(scan, &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(app_.GetRecentFiles().front(), scan.string());
}

// Whoever closes a document through its template, its windows go first.
TEST_F(ClosingWindowsTest, ADocumentClosedThroughItsTemplateTakesItsWindows) {
  Start();
  OpenScore("one.vaz");
  CMultiExtDocTemplate& scores = *app_.GetTemplateByMask(CNotevander4App::kScoreView);
  ASSERT_EQ(scores.GetDocuments().size(), 1u);
  scores.CloseDocument(scores.GetDocuments().front().get());
  EXPECT_TRUE(Frame().GetMdiArea()->subWindowList().isEmpty());
  DisturbScoreViews();
  Frame().OnCommand(57651);
}

}  // namespace
