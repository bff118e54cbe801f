// Score Structure on screen: a part dragged to another row, Apply handing
// the structure back or refusing it with its message, and the scroll bar's
// page keys jumping to the ends.
#include "dialogs/ui/score_structure_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <functional>

#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "support/dialog_shot.h"
#include "support/qt_app.h"
#include "support/structure_nodes.h"

namespace {

using Model = CScrStrucLevelModel;

// The parent is an index into the level above, counted in the order of adding; documents have none
// and pass -1.
void Add(Model& model, int level, int parent, const std::string& name, uint32_t colour = 0) {
  nv::test::AddStructureNode(model, level, parent, {name}, 0, colour);
}

// Two documents; the first with strings and winds, the second with a choir.
Model Source(int extraParts = 0) {
  // The order of the calls fixes the indices the tests use. Soprano, for example, names parent 2,
  // the third node added on level 1, which is Choir, and Choir names parent 1, Chorale.vaz. Cello
  // is node 1 of level 2.
  Model model;
  Add(model, 0, -1, "Suite.vaz");
  Add(model, 0, -1, "Chorale.vaz");
  Add(model, 1, 0, "Strings");
  Add(model, 1, 0, "Winds");
  Add(model, 1, 1, "Choir");
  Add(model, 2, 0, "Violin");
  Add(model, 2, 0, "Cello");
  Add(model, 2, 1, "Flute");
  Add(model, 2, 2, "Soprano");
  Add(model, 2, 2, "Bass");
  for (int i = 0; i < extraParts; ++i) Add(model, 2, 2, "Tenor " + std::to_string(i + 1));
  Add(model, 3, 0, "Violin 1");
  Add(model, 3, 0, "Violin 2", 0x0000CC);
  return model;
}

// Collects message texts instead of showing them and puts the previous handler back at the end,
// since the installed one captures this object.
class ScoreStructureDialog : public ::testing::Test {
 protected:
  ScoreStructureDialog() {
    nv::test::QtApp<QApplication>();
    previous_ = SetMessageBoxHandler([this](const std::string& text, unsigned) {
      messages_.push_back(text);
      return IDOK;
    });
  }
  ~ScoreStructureDialog() override { SetMessageBoxHandler(previous_); }

  int Run(CScrStrucDlg& dialog, const std::function<void(CScrStrucDlg&)>& inside) {
    // Queued so that it runs inside DoModal's event loop. A dialog still open afterwards is
    // rejected, which gives IDCANCEL and keeps a refused Apply from hanging the test. The call
    // goes through QDialog, yet being virtual it still reaches the dialog's own override.
    QTimer::singleShot(0, &dialog, [&dialog, inside] {
      inside(dialog);
      if (dialog.isVisible()) static_cast<QDialog&>(dialog).reject();
    });
    return dialog.DoModal();
  }

  // The buttons argument is the state after the event: the left button for a press or a drag, none
  // for the release. sendEvent delivers at once and does not take ownership, so an event on the
  // stack is enough.
  static void Mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }

  // Uses the node's present position, so a point has to be taken before a drag moves the node.
  static QPoint CentreOf(CScrStrucDlg& dialog, int level, int index) {
    const TScrStrucNode& node =
        dialog.GetEditor().GetModel().GetLevel(level).nodes[static_cast<size_t>(index)];
    return dialog.GetTree()->BoxOf(level, node).center();
  }

  std::vector<std::string> messages_;
  MessageBoxHandler previous_;
};

TEST_F(ScoreStructureDialog, ADraggedPartTradesRowsAndApplyHandsTheStructureBack) {
  Model initial = Source();
  // The dialog edits a model of its own; initial changes only when the structure is accepted,
  // which is why the checks after the run read initial.
  CScrStrucDlg dialog(initial, nullptr);
  int violinRow = -1, celloRow = -1;
  const int result = Run(dialog, [&](CScrStrucDlg& d) {
    ASSERT_NE(d.GetTree(), nullptr);
    const Model& model = d.GetEditor().GetModel();
    // Both rows are noted before the drag, because the model reference shows the changed rows
    // afterwards.
    violinRow = model.GetLevel(2).nodes[0].row;
    celloRow = model.GetLevel(2).nodes[1].row;
    const QPoint cello = CentreOf(d, 2, 1), violin = CentreOf(d, 2, 0);
    QWidget* tree = d.GetTree();
    Mouse(tree, QEvent::MouseButtonPress, cello, Qt::LeftButton);
    Mouse(tree, QEvent::MouseMove, violin, Qt::LeftButton);
    Mouse(tree, QEvent::MouseButtonRelease, violin, Qt::NoButton);
    // During editing only the row changes. The cello keeps index 1 here and moves to index 0 only
    // through the sorting on accept.
    EXPECT_EQ(model.GetLevel(2).nodes[1].row, violinRow);
    EXPECT_TRUE(model.GetLevel(2).nodes[1].IsSelected());
    nv::test::SaveShot(d, "score-structure-132.png");
    static_cast<QDialog&>(d).accept();
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_TRUE(messages_.empty());
  // Apply sorts by row: the cello now comes first.
  ASSERT_EQ(initial.GetLevel(2).nodes.size(), 5u);
  EXPECT_EQ(initial.GetLevel(2).nodes[0].names[0], "Cello");
  EXPECT_EQ(initial.GetLevel(2).nodes[0].row, violinRow);
  // The violin holds the cello's former row, so the drag was an exchange and not an insertion.
  EXPECT_EQ(initial.GetLevel(2).nodes[1].row, celloRow);
}

TEST_F(ScoreStructureDialog, ApplyRefusesAnEmptyScorePartAndStaysOpen) {
  Model initial = Source();
  CScrStrucDlg dialog(initial, nullptr);
  const int result = Run(dialog, [&](CScrStrucDlg& d) {
    // With nothing selected beforehand, the selection found after the refusal can only come from
    // the insertion or the refusal itself.
    d.GetEditor().GetModel().ClearSelection();
    d.OnCommand(256);  // Insert > Document, with its score part
    static_cast<QDialog&>(d).accept();
    EXPECT_TRUE(d.isVisible());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], nv::LoadResString(IDS_SCRSTRUC_NO_CHILD));
    // The selected node is on level 1, the score part that has no child, so the user is shown what
    // the message is about.
    const TScrStrucPos offender = d.GetEditor().GetModel().FindFirstSelected();
    EXPECT_EQ(offender.level, 1);
  });
  EXPECT_EQ(result, IDCANCEL);
  // The inserted third document stayed in the editor's model and never reached the caller's.
  EXPECT_EQ(initial.GetLevel(0).nodes.size(), 2u);
}

TEST_F(ScoreStructureDialog, PageKeysOfTheScrollBarJumpToTheEnds) {
  // Forty more parts make 45 on level 2, enough rows for the scroll bar to be enabled.
  Model initial = Source(40);
  CScrStrucDlg dialog(initial, nullptr);
  Run(dialog, [&](CScrStrucDlg& d) {
    QScrollBar* bar = d.GetScrollBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isEnabled());
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(d.GetTree()->GetScroll(), CScrStrucEditor::kRowHeight);
    // One page step goes straight to the maximum wherever the bar stands, here one row below the
    // top. Tree and bar are both checked, as they must not drift apart.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(d.GetTree()->GetScroll(), bar->maximum());
    EXPECT_EQ(bar->value(), bar->maximum());
    nv::test::SaveShot(d, "score-structure-132-scrolled.png");
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(d.GetTree()->GetScroll(), 0);
  });
}

}  // namespace
