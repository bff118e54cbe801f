// A bar paste in the running program asks for the paste options over the
// main window first: Cancel pastes nothing, OK pastes as chosen (here
// inserted before the bar).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <filesystem>

#include "app/notevander4_doc.h"
#include "app/ui/score_view.h"
#include "dialogs/ui/paste_dlg.h"
#include "editor/score_edit_context.h"
#include "history/undo_history.h"
#include "model/part.h"
#include "model/score.h"
#include "model/score_clipboard.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/barline_chunk.h"
#include "support/modal_window.h"
#include "support/ui_app.h"

namespace {
namespace fs = std::filesystem;

// One note in its first bar: a copy keeps that bar.
const fs::path kOneNoteScore = fs::path(NV_TEST_DATA_DIR) / "vaz" / "replay-quarter-note.vaz";

struct BarPasteOptionsTest : nv::test::UiAppTest {
  BarPasteOptionsTest() : UiAppTest("bar_paste_options") {}
};

TEST_F(BarPasteOptionsTest, ABarPasteAsksFirstAndCancelPastesNothing) {
  Start();
  const fs::path copy = dir_ / "song.vaz";
  // The test works on a copy in its own folder; overwriting lets a copy left there by an earlier
  // run be replaced instead of making copy_file throw.
  fs::copy_file(kOneNoteScore, copy, fs::copy_options::overwrite_existing);
  ASSERT_NE(app_.OpenDocumentFile(copy.string()), nullptr);
  CNotevander4View* view = Frame().GetActiveScoreView();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->OnCommand(57642));  // Select All
  ASSERT_TRUE(view->OnCommand(CScoreEditContext::kCopyCommand));
  ASSERT_TRUE(app_.GetScoreClipboard().HasContent());

  CNotevander4Doc& document = view->GetDocument();
  CSystemManager& bars = *document.GetScore()->GetParts()[0]->GetSystemManager();
  // Taken once, before both rounds: Cancel runs first and must change neither count, so the same
  // starting values still hold for OK.
  const int barCount = bars.GetSystemCount();
  const int copiedBars = app_.GetScoreClipboard().GetPart()->GetSystemManager()->GetSystemCount();
  // With no bars copied, the bar count below would come out the same for OK and Cancel.
  ASSERT_GT(copiedBars, 0);
  const int steps = document.GetUndoHistory().CountUndoSteps();
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    bool asked = false;
    // Set up before the paste, because the paste call returns only after this handler has closed
    // the dialog.
    nv::test::WhenModal<CDialogPaste>([&](CDialogPaste& dialog) {
      asked = true;
      EXPECT_EQ(static_cast<QWidget&>(dialog).parentWidget(), &Frame());
      // Chosen in both rounds, so Cancel has to drop a choice already made.
      dialog.GetDlgItemAs<QAbstractButton>(CDialogPaste::kInsertBars)->click();
      QDialog& modal = dialog;
      if (ok)
        modal.accept();
      else
        modal.reject();
    });
    view->GetEditContext()->PasteAtTarget(bars.GetSystem(0)->GetBarline(true), false);
    EXPECT_TRUE(asked);
    // However many bars go in, OK adds a single undo step. With 4 bars and 1 copied, Cancel leaves
    // 4 and OK gives 5.
    EXPECT_EQ(document.GetUndoHistory().CountUndoSteps(), steps + (ok ? 1 : 0));
    EXPECT_EQ(bars.GetSystemCount(), barCount + (ok ? copiedBars : 0));
  }
}

}  // namespace
