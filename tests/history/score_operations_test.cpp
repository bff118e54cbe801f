/*
 * Runs COpScoreParam, mostly through real transactions, on a document with a fresh score. The atom
 * writes one indexed score parameter, and the tests follow that value through Add, Undo, Redo and
 * Cancel. The old value is not passed in but is already known once the atom is built, so changes
 * within one step have to be built in the order they run.
 */
#include "history/score_operations.h"

#include <gtest/gtest.h>

#include "history/operation_manager.h"
#include "history/undo_history.h"
#include "model/score.h"
#include "support/test_document.h"

namespace {

class ScoreParam : public testing::Test {
 protected:
  void SetUp() override { doc.SetScore(std::make_unique<CScore>()); }
  CScore& score() { return *doc.GetScore(); }
  COperationManager& manager() { return *doc.GetOperationManager(); }
  CUndoHistory& history() { return doc.GetUndoHistory(); }

  nv::test::CTestDocument doc;
};

TEST_F(ScoreParam, UndoAndRedoRestoreTheValue) {
  manager().Begin(0);
  EXPECT_TRUE(manager().Add(new COpScoreParam(&score(), 0, 5)));
  manager().End();
  EXPECT_EQ(score().GetParam(0), 1);  // the flag is stored as 0 or 1
  EXPECT_TRUE(history().Undo());
  EXPECT_EQ(score().GetParam(0), 0);
  EXPECT_TRUE(history().Redo());
  EXPECT_EQ(score().GetParam(0), 1);
  EXPECT_TRUE(history().Undo());
  EXPECT_EQ(score().GetParam(0), 0);
}

TEST_F(ScoreParam, TwoChangesInOneStepUndoToTheFirstValue) {
  manager().Begin(0);
  // Add runs the atom at once, so the next one is built on the new value: 0 to 1, 1 to 0, 0 to 1.
  // Undo walks this back to 0.
  manager().Add(new COpScoreParam(&score(), 0, 1));
  manager().Add(new COpScoreParam(&score(), 0, 0));
  manager().Add(new COpScoreParam(&score(), 0, 1));
  manager().End();
  history().Undo();
  EXPECT_EQ(score().GetParam(0), 0);
  history().Redo();
  EXPECT_EQ(score().GetParam(0), 1);
}

TEST_F(ScoreParam, InverseTakesTheScoresCurrentValueAsItsOld) {
  COpScoreParam op(&score(), 0, 1);
  EXPECT_EQ(op.GetOldValue(), 0);
  ASSERT_TRUE(op.Execute());
  auto inverse = op.Invert();
  const auto& back = static_cast<const COpScoreParam&>(*inverse);
  EXPECT_EQ(back.GetIndex(), 0);
  EXPECT_EQ(back.GetOldValue(), 1);
  EXPECT_EQ(back.GetNewValue(), 0);
  EXPECT_EQ(back.GetScore(), &score());
}

TEST_F(ScoreParam, OtherIndexesRunAndChangeNothing) {
  manager().Begin(0);
  // Index 1 changes no value, yet the atom succeeds, so a step is recorded and its undo reports
  // success as well.
  EXPECT_TRUE(manager().Add(new COpScoreParam(&score(), 1, 7)));
  manager().End();
  EXPECT_EQ(score().GetParam(1), 0);
  EXPECT_EQ(score().GetParam(0), 0);
  EXPECT_TRUE(history().Undo());
}

TEST_F(ScoreParam, ActsOnTheScoreItWasBuiltFor) {
  CScore other;
  manager().Begin(0);
  // The atom keeps the score it was given; the manager does not replace it with the document's, so
  // undo reaches the other score too.
  EXPECT_TRUE(manager().Add(new COpScoreParam(&other, 0, 1)));
  manager().End();
  EXPECT_EQ(other.GetParam(0), 1);
  EXPECT_EQ(score().GetParam(0), 0);
  history().Undo();
  EXPECT_EQ(other.GetParam(0), 0);
}

TEST_F(ScoreParam, CancelledPreviewRestoresTheValue) {
  manager().Begin(0);
  manager().Add(new COpScoreParam(&score(), 0, 1));
  EXPECT_EQ(score().GetParam(0), 1);
  manager().Cancel();
  EXPECT_EQ(score().GetParam(0), 0);
  EXPECT_FALSE(history().CanUndo());
}

TEST_F(ScoreParam, WithoutScoreTheAtomIsRefused) {
  manager().Begin(0);
  EXPECT_FALSE(manager().Add(new COpScoreParam(nullptr, 0, 1)));
  manager().End();
  EXPECT_FALSE(history().CanUndo());
}

}  // namespace
