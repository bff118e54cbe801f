/*
 * Drives COperationManager as the transaction layer over the undo history. An atom passed to Add
 * runs at once and joins the open step; the outermost End hands that step to the history and marks
 * the document modified, while Cancel reverts it. The fixture supplies a document with a score and
 * a store holding cell 1 at value 0. Results are read from the cell, the history, the modified
 * flag and a count of living atoms.
 */
#include "history/operation_manager.h"

#include <gtest/gtest.h>

#include <string>

#include "history/operation.h"
#include "history/undo_history.h"
#include "test_atoms.h"

using nv::test::Cell;
using nv::test::CellAtom;
using nv::test::CellStore;
using nv::test::CountingDoc;
using nv::test::SetCell;

namespace {

class Transaction : public testing::Test {
 protected:
  void SetUp() override {
    doc.SetScore(std::make_unique<CScore>());
    store.Create(1, 0);
    aliveBefore = CellAtom::alive;
  }
  COperationManager& manager() { return *doc.GetOperationManager(); }
  CUndoHistory& history_() { return doc.GetUndoHistory(); }
  bool SetValue(ObjectId id, int value, int mergeKey = 0) {
    // Add takes over the raw pointer even when it returns false, so callers must not delete the
    // atom or touch it after a refusal.
    return manager().Add(new SetCell(store, store.cells[id].get(), value, mergeKey));
  }

  CountingDoc doc;
  CellStore store;
  int aliveBefore = 0;
};

// A script of transaction calls: B = Begin, A = Add (cell 1 takes the next
// value 1, 2, ...), E = End, C = Cancel.
struct ScriptCase {
  const char* name;
  const char* script;
  int steps;      // steps in the history afterwards
  int value;      // value of cell 1 afterwards
  int depth;      // nesting depth afterwards
  bool modified;  // document's modified flag afterwards
};
void PrintTo(const ScriptCase& c, std::ostream* os) {
  *os << c.name;
}

class TransactionScript : public Transaction, public testing::WithParamInterface<ScriptCase> {};

TEST_P(TransactionScript, Run) {
  const ScriptCase& c = GetParam();
  int next = 0;
  int begins = 0;
  for (const char* op = c.script; *op; ++op) {
    switch (*op) {
      case 'B': manager().Begin(100 + begins++); break;
      // The value advances even when Add refuses the atom. In BAEA the second A would write 2, so
      // a final value of 1 shows that it did not run.
      case 'A': SetValue(1, ++next); break;
      case 'E': manager().End(); break;
      case 'C': manager().Cancel(); break;
    }
  }
  EXPECT_EQ(history_().CountUndoSteps(), c.steps);
  EXPECT_EQ(store.Value(1), c.value);
  EXPECT_EQ(manager().GetDepth(), c.depth);
  EXPECT_EQ(manager().GetOpenStep() != nullptr, c.depth > 0);
  EXPECT_EQ(doc.IsModified(), c.modified);
  // Every recorded edit is undoable, nested ones with their outer step.
  while (history_().Undo()) {
  }
  // With BBAE one level is still open, so the edit sits in the open step and not in the history;
  // Undo cannot reach it and the cell stays at 1.
  if (c.depth == 0) {
    EXPECT_EQ(store.Value(1), 0);
  }
}

// Cancel closes all levels at once: in BABAC the values 1 and 2 are reverted and the depth drops
// from 2 to 0, which is why a following C or E finds nothing to close. End closes one level: in
// BBAE the depth goes 1, 2, 2, 1 and no step is recorded.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransactionScript,
    testing::Values(ScriptCase{"NestedLevelsMakeOneStep", "BBAEE", 1, 1, 0, true},
                    ScriptCase{"NestedAddsJoinTheOuterStep", "BABAEAE", 1, 3, 0, true},
                    ScriptCase{"EmptyTransactionLeavesNoTrace", "BE", 0, 0, 0, false},
                    ScriptCase{"InnerEndDoesNotFinishTheStep", "BBAE", 0, 1, 1, false},
                    ScriptCase{"AddOutsideTransactionIsRefused", "A", 0, 0, 0, false},
                    ScriptCase{"AddAfterOutermostEndIsRefused", "BAEA", 1, 1, 0, true},
                    ScriptCase{"CancelRevertsEveryLevel", "BABAC", 0, 0, 0, false},
                    ScriptCase{"OuterCancelAfterNestedCancelDoesNothing", "BABACC", 0, 0, 0, false},
                    ScriptCase{"EndAfterNestedCancelIsIgnored", "BABACE", 0, 0, 0, false},
                    // Had the stray End driven the depth below 0, this transaction would
                    // open no step and its edit would be refused.
                    ScriptCase{"TransactionAfterStrayEndWorks", "BABACEBAE", 1, 3, 0, true},
                    ScriptCase{"CancelWithoutTransactionDoesNothing", "CBAE", 1, 1, 0, true},
                    ScriptCase{"CancelOfLaterTransactionKeepsEarlierStep", "BAEBAC", 1, 1, 0,
                               true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Transaction, StepIsNamedByTheOutermostBegin) {
  manager().Begin(57643);
  manager().Begin(57644);
  SetValue(1, 5);
  manager().End();
  manager().End();
  ASSERT_EQ(history_().CountUndoSteps(), 1);
  EXPECT_EQ(history_().GetNameList(nv::kUndoCommandId),
            std::vector<std::string>{"Undo the last action\nUndo"});
}

TEST_F(Transaction, FailingAtomIsRefusedAndFreed) {
  manager().Begin(1);
  // This constructor names the cell by id instead of by pointer, so the missing cell shows up when
  // the atom runs inside Add.
  EXPECT_FALSE(manager().Add(new SetCell(store, doc.GetScore(), 9, 0, 5, 0)));  // no cell 9
  EXPECT_EQ(CellAtom::alive, aliveBefore);
  EXPECT_EQ(manager().GetOpenStep()->GetCount(), 0);
  manager().End();
  EXPECT_FALSE(history_().CanUndo());  // the only atom failed: the step is discarded
  EXPECT_FALSE(doc.IsModified());

  manager().Begin(1);
  EXPECT_TRUE(SetValue(1, 4));
  EXPECT_FALSE(manager().Add(new SetCell(store, doc.GetScore(), 9, 0, 5, 0)));
  manager().End();
  EXPECT_EQ(history_().CountUndoSteps(), 1);
  EXPECT_TRUE(history_().Undo());
  EXPECT_EQ(store.Value(1), 0);
}

TEST_F(Transaction, AtomAddedOutsideTransactionIsNotExecutedAndFreed) {
  EXPECT_FALSE(SetValue(1, 5));
  EXPECT_EQ(store.Value(1), 0);
  EXPECT_EQ(CellAtom::alive, aliveBefore);
  EXPECT_FALSE(manager().Add(nullptr));
}

TEST_F(Transaction, ModifiedFlagIsSetOnlyWhenAStepIsRecorded) {
  // With a null history the edits still run, but End has nowhere to record them, so neither the
  // modified flag nor the autosave count may move.
  COperationManager noHistory(&doc, nullptr, &doc.GetIdCounter());
  noHistory.Begin(1);
  EXPECT_TRUE(noHistory.Add(new SetCell(store, store.cells[1].get(), 3)));
  noHistory.End();
  EXPECT_EQ(store.Value(1), 3);  // done, but not undoable
  EXPECT_FALSE(history_().CanUndo());
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(doc.counted, 0);

  manager().Begin(1);
  manager().Begin(2);
  SetValue(1, 4);
  manager().End();
  EXPECT_FALSE(doc.IsModified());
  manager().End();
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(doc.counted, 1);  // the push counts one step for autosave
}

TEST_F(Transaction, FoldingAtomsMergeWithinTheStep) {
  manager().Begin(1);
  // Three edits with key 4 fold into one atom from 0 to 3 and the two absorbed atoms are freed.
  // Undo therefore goes straight to 0, not to 2.
  for (int value : {1, 2, 3}) SetValue(1, value, 4);
  EXPECT_EQ(manager().GetOpenStep()->GetCount(), 1);
  EXPECT_EQ(CellAtom::alive, aliveBefore + 1);
  manager().End();
  EXPECT_TRUE(history_().Undo());
  EXPECT_EQ(store.Value(1), 0);
}

TEST_F(Transaction, AtomsActOnTheScoreOverride) {
  CScore pageScore;
  COperationManager builder(&doc, nullptr, nullptr);
  builder.SetScoreOverride(&pageScore);
  builder.Begin(1);
  auto* atom = new SetCell(store, store.cells[1].get(), 2);
  // The atom is read after Add, which is valid only because it was accepted and did not fold. A
  // refused atom is already freed, so a failed assertion has to stop the test here.
  ASSERT_TRUE(builder.Add(atom));
  EXPECT_EQ(atom->GetScore(), &pageScore);
  builder.End();

  manager().Begin(1);
  atom = new SetCell(store, store.cells[1].get(), 3);
  ASSERT_TRUE(manager().Add(atom));
  EXPECT_EQ(atom->GetScore(), doc.GetScore());
  manager().End();
}

TEST_F(Transaction, CancelAfterFoldingRestoresTheFirstValue) {
  manager().Begin(1);
  // The two edits with key 4 fold into 0 to 6; key 0 adds 6 to 7 as a second atom. Cancel has to
  // run backwards, from 7 to 6 and then to 0.
  SetValue(1, 5, 4);
  SetValue(1, 6, 4);
  SetValue(1, 7, 0);
  manager().Cancel();
  EXPECT_EQ(store.Value(1), 0);
  EXPECT_EQ(CellAtom::alive, aliveBefore);
}

TEST(OperationManager, ObjectIdsComeFromTheCounterByPreIncrement) {
  // Without a shared counter the manager counts on its own from 0, so its first id is 1.
  COperationManager own(nullptr, nullptr, nullptr);
  EXPECT_EQ(own.NewObjectId(), 1u);
  EXPECT_EQ(own.NewObjectId(), 2u);

  nv::test::CTestDocument doc;
  doc.GetIdCounter().Reset(41);
  EXPECT_EQ(doc.GetOperationManager()->NewObjectId(), 42u);
  // A second manager on the document's counter continues at 43 instead of issuing 42 again, so ids
  // stay unique across managers that share it.
  COperationManager shared(&doc, nullptr, &doc.GetIdCounter());
  EXPECT_EQ(shared.NewObjectId(), 43u);
  EXPECT_EQ(doc.GetIdCounter().Last(), 43u);
}

TEST(OperationManager, DocumentWiresItsManagerToItsHistory) {
  nv::test::CTestDocument doc;
  COperationManager* manager = doc.GetOperationManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->GetDocument(), &doc);
  EXPECT_EQ(manager->GetHistory(), &doc.GetUndoHistory());
  EXPECT_EQ(doc.GetUndoHistory().GetDocument(), &doc);
}

TEST(OperationManager, ManagerDestroyedWithOpenStepFreesIt) {
  const int before = CellAtom::alive;
  CellStore store;
  CScore score;
  Cell* cell = store.Create(1, 0);
  auto manager = std::make_unique<COperationManager>(nullptr, nullptr, nullptr);
  manager->Begin(1);
  manager->Add(new SetCell(store, cell, 5));
  // Destroyed explicitly while the store still lives, so both the atom count and the cell can be
  // checked afterwards.
  manager.reset();
  EXPECT_EQ(CellAtom::alive, before);
  EXPECT_EQ(store.Value(1), 5);  // not reverted
}

}  // namespace
