#include "history/undo_history.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "history/operation.h"
#include "history/operation_manager.h"
#include "platform/string_table.h"
#include "test_atoms.h"

using nv::test::Cell;
using nv::test::CellAtom;
using nv::test::CellStore;
using nv::test::CountingDoc;
using nv::test::DeleteCell;
using nv::test::SetCell;

namespace {

class History : public testing::Test {
 protected:
  void SetUp() override {
    doc.SetScore(std::make_unique<CScore>());
    store.Create(1, 0);
    store.Create(2, 0);
  }
  COperationManager& manager() { return *doc.GetOperationManager(); }
  CUndoHistory& history() { return doc.GetUndoHistory(); }
  // One step that sets the cell, named by the string id.
  void Step(int value, ObjectId cell = 1, int nameId = 0) {
    manager().Begin(nameId);
    manager().Add(new SetCell(store, store.cells[cell].get(), value));
    manager().End();
  }

  CountingDoc doc;
  CellStore store;
};

TEST_F(History, UndoAndRedoMoveThroughTheSteps) {
  EXPECT_FALSE(history().CanUndo());
  EXPECT_FALSE(history().CanRedo());
  EXPECT_EQ(history().CountRedoSteps(), 0);
  for (int value : {1, 2, 3}) Step(value);
  EXPECT_EQ(history().CountUndoSteps(), 3);
  EXPECT_FALSE(history().CanRedo());

  EXPECT_TRUE(history().Undo());
  EXPECT_EQ(store.Value(1), 2);
  EXPECT_EQ(history().CountUndoSteps(), 2);
  EXPECT_EQ(history().CountRedoSteps(), 1);
  EXPECT_TRUE(history().Undo());
  EXPECT_TRUE(history().Undo());
  EXPECT_EQ(store.Value(1), 0);
  EXPECT_FALSE(history().CanUndo());
  EXPECT_EQ(history().CountRedoSteps(), 3);  // all steps when nothing is undoable

  EXPECT_TRUE(history().Redo());
  EXPECT_TRUE(history().Redo());
  EXPECT_EQ(store.Value(1), 2);
  EXPECT_TRUE(history().Redo());
  EXPECT_EQ(store.Value(1), 3);
  EXPECT_FALSE(history().Redo());
}

TEST_F(History, NewStepAfterUndoDropsTheRedoTail) {
  const int before = CellAtom::alive;
  for (int value : {1, 2, 3, 4}) Step(value);
  for (int i = 0; i < 3; ++i) history().Undo();
  Step(9, 2);
  EXPECT_FALSE(history().CanRedo());
  EXPECT_EQ(history().CountUndoSteps(), 2);
  EXPECT_EQ(CellAtom::alive, before + 2);  // the dropped steps' atoms are freed
  history().Undo();
  history().Undo();
  EXPECT_EQ(store.Value(1), 0);
  EXPECT_EQ(store.Value(2), 0);
}

TEST_F(History, NothingToUndoOrRedoChangesNothingAndIsNotCounted) {
  EXPECT_FALSE(history().Undo());
  EXPECT_FALSE(history().Redo());
  EXPECT_EQ(doc.counted, 0);
  Step(1);
  EXPECT_FALSE(history().Redo());
  EXPECT_EQ(doc.counted, 1);
  EXPECT_EQ(store.Value(1), 1);
}

TEST_F(History, PushUndoAndRedoEachCountOneStepOnADocumentWithScore) {
  Step(1);
  Step(2);
  history().Undo();
  history().Redo();
  EXPECT_EQ(doc.counted, 4);

  CountingDoc midiOnly;  // no score: nothing is counted
  COperationManager& manager = *midiOnly.GetOperationManager();
  manager.Begin(1);
  manager.Add(new SetCell(store, store.cells[1].get(), 5));
  manager.End();
  midiOnly.GetUndoHistory().Undo();
  EXPECT_EQ(midiOnly.counted, 0);
}

// A count may write the recovery copy: it comes after the step, so the copy
// holds the state the push, undo or redo left, and its modified flag.
TEST_F(History, EachStepIsCountedOnceItIsDone) {
  int seenValue = -1;
  bool seenModified = false;
  doc.whenCounted = [&] {
    seenValue = store.Value(1);
    seenModified = doc.IsModified();
  };
  const struct {
    const char* name;
    std::function<void()> run;
    int value;
    bool modified;
  } cases[] = {
      {"push", [&] { Step(1); }, 1, true},
      {"second push", [&] { Step(2); }, 2, true},
      {"undo", [&] { history().Undo(); }, 1, true},
      {"undo to the start", [&] { history().Undo(); }, 0, false},
      {"redo", [&] { history().Redo(); }, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.run();
    EXPECT_EQ(seenValue, c.value);
    EXPECT_EQ(seenModified, c.modified);
  }
}

// The document is unmodified exactly at the step where it was saved: undo
// and redo tell it when they arrive there or leave it; a step pushed over
// an undone saved step leaves no way back to it.
TEST_F(History, TheModifiedFlagFollowsTheStepLastSaved) {
  EXPECT_TRUE(history().IsClean());
  Step(1);
  EXPECT_TRUE(doc.IsModified());
  history().MarkClean();  // saved after step 1
  doc.SetModifiedFlag(false);
  Step(2);
  EXPECT_TRUE(doc.IsModified());
  history().Undo();
  EXPECT_FALSE(doc.IsModified());
  history().Undo();
  EXPECT_TRUE(doc.IsModified());
  history().Redo();
  EXPECT_FALSE(doc.IsModified());
  history().Undo();
  Step(3);  // replaces the saved step 1
  history().Undo();
  EXPECT_TRUE(doc.IsModified());
  EXPECT_FALSE(history().IsClean());
  // Saved again here, then changed outside the history.
  history().MarkClean();
  history().ForgetClean();
  Step(4);
  history().Undo();
  EXPECT_TRUE(doc.IsModified());
}

TEST_F(History, DeletedObjectComesBackUnderItsIdForEarlierSteps) {
  Step(7);
  manager().Begin(0);
  manager().Add(new DeleteCell(store, store.cells[1].get()));
  manager().End();
  ASSERT_EQ(store.Value(1), -1);
  // Undoing the deletion re-creates the cell elsewhere in memory; the earlier
  // step must find it by id rather than through a pointer it kept.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(history().Undo());
    EXPECT_EQ(store.Value(1), 7);
    ASSERT_TRUE(history().Undo());
    EXPECT_EQ(store.Value(1), 0);
    ASSERT_TRUE(history().Redo());
    EXPECT_EQ(store.Value(1), 7);
    ASSERT_TRUE(history().Redo());
    EXPECT_EQ(store.Value(1), -1);
  }
}

TEST_F(History, ReplayedStepSkipsAtomsWhoseTargetIsGone) {
  manager().Begin(0);
  manager().Add(new SetCell(store, store.cells[1].get(), 5));
  manager().Add(new SetCell(store, store.cells[2].get(), 6));
  manager().End();
  store.cells.erase(1);  // gone through no step of this history
  EXPECT_TRUE(history().Undo());
  EXPECT_EQ(store.Value(2), 0);
  EXPECT_FALSE(history().CanUndo());
  EXPECT_TRUE(history().Redo());
  EXPECT_EQ(store.Value(2), 6);
}

TEST_F(History, NameListsStartWithTheNextStepOnTheirSide) {
  Step(1, 1, 34110);
  Step(2, 1, 34111);
  Step(3, 1, 57643);
  history().Undo();
  history().Undo();
  const std::string& first = nv::LoadResString(34110);
  const std::string& second = nv::LoadResString(34111);
  const std::string& third = nv::LoadResString(57643);
  EXPECT_EQ(history().GetNameList(nv::kUndoCommandId), std::vector<std::string>{first});
  // The later-undone step is the next to redo.
  EXPECT_EQ(history().GetNameList(nv::kRedoCommandId), (std::vector<std::string>{second, third}));
  EXPECT_TRUE(history().GetNameList(12345).empty());
}

TEST_F(History, NameListsHoldAtMostAThousandEntries) {
  for (int i = 0; i < 1200; ++i) Step(i + 1, 1, i == 1199 ? 61602 : 999999);
  std::vector<std::string> names = history().GetNameList(nv::kUndoCommandId);
  ASSERT_EQ(names.size(), 1000u);
  EXPECT_EQ(names.front(), "Undo 1 action");  // the newest step first
  EXPECT_EQ(names.back(), "");                // no text for the id: empty entry
  for (int i = 0; i < 1200; ++i) history().Undo();
  EXPECT_EQ(store.Value(1), 0);
  names = history().GetNameList(nv::kRedoCommandId);
  ASSERT_EQ(names.size(), 1000u);
  EXPECT_EQ(names.front(), "");
}

TEST(UndoHistory, PrivateHistoryWorksWithoutDocument) {
  CellStore store;
  CScore score;
  Cell* cell = store.Create(1, 0);
  CUndoHistory history;
  COperationManager recorder(nullptr, &history, nullptr);
  recorder.SetScoreOverride(&score);
  recorder.Begin(1);
  recorder.Add(new SetCell(store, cell, 4));
  recorder.End();
  EXPECT_TRUE(history.Undo());
  EXPECT_EQ(store.Value(1), 0);
  EXPECT_TRUE(history.Redo());
  EXPECT_EQ(store.Value(1), 4);
}

}  // namespace
