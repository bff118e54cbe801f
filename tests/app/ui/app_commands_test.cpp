/*
 * Runs application commands by number against a main frame and checks their effect on settings and
 * open documents. RunAppCommand carries a command out and returns whether it was one of its own;
 * UpdateAppCommand puts the matching checked or enabled state on a QAction. The second test also
 * goes through a modal dialog, from the open score files to the new documents made from them.
 */
#include "app/ui/app_commands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>

#include "app/ui/main_frame.h"
#include "dialogs/ui/score_structure_dlg.h"
#include "options/option_ids.h"
#include "support/document_app.h"
#include "support/modal_window.h"
#include "support/qt_app.h"

namespace {

struct AppCommandsTest : nv::test::DocumentAppTest {
  AppCommandsTest() : DocumentAppTest("app_commands") { nv::test::QtApp<QApplication>(); }
};

// Each display format sets its setting and is checked while it holds.
TEST_F(AppCommandsTest, DisplayFormatsSetTheirSettingsAndShowWhichHolds) {
  CMainFrame frame;
  const struct {
    uint32_t command;
    int32_t setting;
    int32_t value;
  } cases[] = {{22416, nv::opt::kMidiTimeDisplay, 1},
               {22417, nv::opt::kMidiTimeDisplay, 0},
               {22415, nv::opt::kMidiVelocityDisplay, 0},
               {22414, nv::opt::kMidiVelocityDisplay, 1}};
  // The commands come in pairs on one setting, so the second of a pair undoes the first; each is
  // therefore checked right after it ran.
  for (const auto& c : cases) {
    ASSERT_TRUE(RunAppCommand(frame, c.command));
    EXPECT_EQ(app_.GetSettingInt(c.setting), c.value) << c.command;
    QAction action;
    ASSERT_TRUE(UpdateAppCommand(action, c.command));
    EXPECT_TRUE(action.isChecked()) << c.command;
  }
  QAction ticks;
  UpdateAppCommand(ticks, 22416);
  // 22417 ran after 22416 and set the shared setting to 0, so the mark of 22416 follows the
  // setting and is gone.
  EXPECT_FALSE(ticks.isChecked());
  // False means that the command is not handled here.
  EXPECT_FALSE(RunAppCommand(frame, 57601));
}

// Score Structure shows every open score, its parts and staves; what it
// builds is made into new documents.
TEST_F(AppCommandsTest, ScoreStructureShowsTheOpenScoresAndMakesNewDocuments) {
  CMainFrame frame;
  ASSERT_NE(app_.OpenDocumentFile(WriteScore("Suite.vaz", 2)), nullptr);
  ASSERT_NE(app_.OpenDocumentFile(WriteScore("Chorale.vaz", 1)), nullptr);
  std::vector<std::string> documents;
  size_t scoreParts = 0;
  // Has to be set up before the command runs, because the command does not return until the dialog
  // is closed; accept at the end lets it go on.
  nv::test::WhenModal<CScrStrucDlg>([&](CScrStrucDlg& dialog) {
    for (const TScrStrucNode& node : dialog.GetEditor().GetModel().GetLevel(0).nodes)
      documents.push_back(node.names.front());
    // Level 0 holds the documents and level 1 their score parts: 2 + 1 = 3.
    scoreParts = dialog.GetEditor().GetModel().GetLevel(1).nodes.size();
    // Called through QDialog, where accept is public; being virtual, it still reaches an override
    // in the dialog.
    static_cast<QDialog&>(dialog).accept();
  });
  messages_.clear();
  ASSERT_TRUE(RunAppCommand(frame, 32820));
  EXPECT_EQ(documents, (std::vector<std::string>{"Suite.vaz", "Chorale.vaz"}));
  EXPECT_EQ(scoreParts, 3u);
  // One new document per document of the structure, with its score parts.
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  // Two opened documents and two new ones; the new ones come last, at 2 and 3.
  ASSERT_EQ(ScoreTemplate().GetDocuments().size(), 4u);
  std::vector<int> partCounts;
  for (size_t i = 2; i < 4; ++i)
    if (auto* made = dynamic_cast<CNotevander4Doc*>(ScoreTemplate().GetDocuments()[i].get());
        made && made->GetScore())
      partCounts.push_back(made->GetScore()->GetPartCount());
  // A document without a score adds nothing to the list, so it would show as a missing number.
  EXPECT_EQ(partCounts, (std::vector<int>{2, 1}));
  QAction action;
  ASSERT_TRUE(UpdateAppCommand(action, 32820));
  EXPECT_TRUE(action.isEnabled());
}

}  // namespace
