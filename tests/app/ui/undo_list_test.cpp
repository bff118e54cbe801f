/*
 * Checks the drop-down lists of Undo and Redo from plain arithmetic up to real mouse events. The
 * first two tests cover the placement, the row under the pointer and the label text as free
 * functions. The fixture then fills a document with steps, opens the list through the main frame
 * and sends events to the list's viewport. The effect is read from the label, the selection and
 * the step counts of the document's history.
 */
#include "app/undo_list.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include "app/notevander4_doc.h"
#include "app/ui/main_frame.h"
#include "app/ui/menu_list_box.h"
#include "app/ui/undo_redo_dialog.h"
#include "history/operation_manager.h"
#include "history/undo_history.h"
#include "model/score.h"
#include "platform/string_ids.h"
#include "support/qt_app.h"

namespace {

TEST(UndoListPlacement, HangsUnderTheButtonWithAtMostFifteenRows) {
  // The window hangs from the button's lower left corner, (100, 64). Its height is one row more
  // than the rows shown, plus 19: for 1200 steps of 16 pixels, 15 rows show and (15 + 1) * 16 + 19
  // = 275. The label starts 8 pixels below the list and is 14 high, so a list of 240 gives 248 to
  // 262.
  const CRect button(100, 40, 124, 64);
  const struct {
    int count, rowHeight;
    CRect window, list, label;
  } cases[] = {
      {1200, 16, {100, 64, 250, 64 + 16 * 16 + 19}, {0, 0, 150, 240}, {0, 248, 150, 262}},
      {3, 16, {100, 64, 250, 64 + 16 * 4 + 19}, {0, 0, 150, 48}, {0, 56, 150, 70}},
      {15, 20, {100, 64, 250, 64 + 20 * 16 + 19}, {0, 0, 150, 300}, {0, 308, 150, 322}},
      {0, 16, {100, 64, 250, 64 + 16 + 19}, {0, 0, 150, 0}, {0, 8, 150, 22}},
  };
  for (const auto& c : cases) {
    const nv::TUndoListPlacement place = nv::PlaceUndoList(button, c.count, c.rowHeight);
    EXPECT_EQ(place.window, c.window) << c.count;
    EXPECT_EQ(place.list, c.list) << c.count;
    EXPECT_EQ(place.label, c.label) << c.count;
  }
}

TEST(UndoListChoice, RowsLabelsAndAboveTheList) {
  EXPECT_EQ(nv::UndoListRowAt(-1, 0, 16), -1);
  EXPECT_EQ(nv::UndoListRowAt(0, 0, 16), 0);
  EXPECT_EQ(nv::UndoListRowAt(47, 0, 16), 2);
  // 47 / 16 gives row 2 of the visible part, and the first visible row, 10, is added.
  EXPECT_EQ(nv::UndoListRowAt(47, 10, 16), 12);  // scrolled
  const struct {
    int command, row;
    const char* label;
  } labels[] = {
      {nv::kUndoCommandId, 0, "Undo 1 action"},
      {nv::kRedoCommandId, 0, "Redo 1 action"},
      {nv::kUndoCommandId, 4, "Undo 5 actions"},
      {nv::kRedoCommandId, 1, "Redo 2 actions"},
      {nv::kUndoCommandId, -1, ""},
  };
  // Rows count from 0, so row 4 stands for 5 actions; -1 means no row and gives an empty label.
  for (const auto& c : labels) EXPECT_EQ(nv::UndoListLabel(c.command, c.row), c.label) << c.row;
}

class UndoDropDown : public ::testing::Test {
 protected:
  void SetUp() override {
    nv::test::QtApp<QApplication>();
    document.SetScore(std::make_unique<CScore>());
  }
  // Each Begin and End pair makes one undo step. The value alternates between 1 and 0, so a step
  // always differs from the one before it.
  void Steps(int count) {
    COperationManager& manager = *document.GetOperationManager();
    for (int i = 0; i < count; ++i) {
      manager.Begin(IDS_INSERT_PART);
      document.GetScore()->SetParamUndoable(manager, 0, (i + 1) % 2);
      manager.End();
    }
  }
  // Moves over the list at the row's middle, then releases there.
  static void HoverRow(CMenuListBox& list, int row, bool release) {
    // Item rectangles are in viewport coordinates, and the viewport is also where an item view
    // receives its mouse events.
    const int y = list.visualItemRect(list.item(row)).center().y();
    QMouseEvent move(QEvent::MouseMove, QPointF(10, y), list.mapToGlobal(QPointF(10, y)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &move);
    if (!release) return;
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(10, y), list.mapToGlobal(QPointF(10, y)),
                   Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &up);
  }

  CNotevander4Doc document;
};

TEST_F(UndoDropDown, ThousandOfTwelveHundredStepsInFifteenRowsAndAClickUndoesFive) {
  CMainFrame frame;
  frame.show();
  Steps(1200);
  ASSERT_TRUE(frame.ShowUndoRedoList(nv::kUndoCommandId, &document));
  CDialogUndoRedo& dropDown = *frame.GetUndoRedoList();
  CMenuListBox& list = *dropDown.GetList();
  EXPECT_TRUE(dropDown.isVisible());
  // The history holds all 1200 steps; only the list is capped.
  EXPECT_EQ(list.count(), nv::kMaxListedSteps);
  const int rowHeight = list.sizeHintForRow(0);
  // Fifteen full rows must fit, with one pixel of tolerance, but not a sixteenth.
  EXPECT_GE(list.viewport()->height() + 1, 15 * rowHeight);
  EXPECT_LT(list.viewport()->height(), 16 * rowHeight);
  // The first row gives the single form; the fifth the plural with 5.
  HoverRow(list, 0, false);
  EXPECT_EQ(dropDown.GetLabelText().toStdString(), "Undo 1 action");
  HoverRow(list, 4, false);
  EXPECT_EQ(dropDown.GetLabelText().toStdString(), "Undo 5 actions");
  // Hovering selects from the top down to the pointer: rows 0 to 4.
  EXPECT_EQ(list.selectedItems().size(), 5);
  HoverRow(list, 4, true);
  EXPECT_FALSE(dropDown.isVisible());
  EXPECT_EQ(document.GetUndoHistory().CountUndoSteps(), 1195);
  EXPECT_EQ(document.GetUndoHistory().CountRedoSteps(), 5);
  // Right after, the Redo list holds those five, the last undone first.
  ASSERT_TRUE(frame.ShowUndoRedoList(nv::kRedoCommandId, &document));
  // The reference taken for the Undo list still serves, as the frame uses the same drop-down for
  // both commands.
  EXPECT_EQ(list.count(), 5);
  HoverRow(list, 1, true);
  // Row 1 redoes two steps, which leaves 5 - 2 = 3.
  EXPECT_EQ(document.GetUndoHistory().CountRedoSteps(), 3);
  frame.close();
}

TEST_F(UndoDropDown, NoDocumentOrAnotherCommandOpensNothing) {
  CMainFrame frame;
  EXPECT_FALSE(frame.ShowUndoRedoList(nv::kUndoCommandId, nullptr));
  EXPECT_FALSE(frame.ShowUndoRedoList(57600, &document));
  // The drop-down object exists even when nothing was opened, so it can be asked without a null
  // check.
  EXPECT_FALSE(frame.GetUndoRedoList()->isVisible());
}

TEST_F(UndoDropDown, PointerAboveTheListChoosesNothing) {
  CMainFrame frame;
  frame.show();
  Steps(3);
  ASSERT_TRUE(frame.ShowUndoRedoList(nv::kUndoCommandId, &document));
  CMenuListBox& list = *frame.GetUndoRedoList()->GetList();
  HoverRow(list, 2, false);
  EXPECT_EQ(list.selectedItems().size(), 3);
  // A negative y lies above the first row. It must clear the earlier selection of three rows, the
  // hot row and the label together, so that no stale choice remains.
  list.HoverAt(-4);
  EXPECT_TRUE(list.selectedItems().isEmpty());
  EXPECT_EQ(list.GetHotRow(), -1);
  EXPECT_TRUE(frame.GetUndoRedoList()->GetLabelText().isEmpty());
}

}  // namespace
