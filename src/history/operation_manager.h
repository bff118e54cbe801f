#pragma once
// The edit transaction of a document. Editing code opens a transaction named
// by the string resource of the user's action, adds atoms (each executes at
// once) and ends it; the outermost End turns everything added into one step
// of the undo history. Transactions nest: a nested routine contributes to the
// caller's step. The manager is also the source of new object ids.
//
// Managers without a history only nest, override the score and hand out ids:
// editing routines test GetHistory() and, without one, apply their changes
// directly instead of building atoms.
#include <cstdint>
#include <memory>

#include "model/score_types.h"

class CAtomOperation;
class CMultiOperation;
class IScoreDocument;
class CScore;
class CUndoHistory;

class COperationManager {
 public:
  // `history` may be null (finished steps are then discarded). With a null
  // `counter` the manager hands out ids from a private counter starting at 0.
  COperationManager(IScoreDocument* document, CUndoHistory* history, TObjectIdCounter* counter);
  COperationManager(const COperationManager&) = delete;
  COperationManager& operator=(const COperationManager&) = delete;
  // A step still open is freed without being reverted or recorded.
  ~COperationManager();

  // Opens a transaction, or one more nesting level. Only the outermost call
  // names the step; the ids of nested calls are ignored.
  void Begin(int nameStringId);
  // Binds and executes the atom and keeps it in the open step (appended or
  // folded into an earlier atom). Takes ownership in every case: an atom that
  // is refused (no open transaction, or its Execute fails) is deleted, and
  // then false is answered.
  bool Add(CAtomOperation* atom);
  // What the model's undoable setters call: with a history, Add; without
  // one the atom is bound, executed at once and freed, so the change is made
  // (whether or not a transaction is open) and recorded nowhere. Takes
  // ownership; answers whether the change was made.
  bool Apply(CAtomOperation* atom);
  // Closes one nesting level; the outermost End records a non-empty step in
  // the history and marks the document modified. Ignored when no level is
  // open (a nested Cancel has already closed them all).
  void End();
  // Reverts everything the open transaction did and closes it at every level;
  // does nothing when no transaction is open.
  void Cancel();

  // The next id from the counter (pre-increment: a fresh counter gives 1).
  ObjectId NewObjectId() { return m_pCounter->NewId(); }

  IScoreDocument* GetDocument() const { return m_pDocument; }
  CUndoHistory* GetHistory() const { return m_pHistory; }
  // When set, every score atom added acts on this score instead of the
  // document's.
  CScore* GetScoreOverride() const { return m_pScoreOverride; }
  void SetScoreOverride(CScore* score) { m_pScoreOverride = score; }
  int GetDepth() const { return m_depth; }
  // How many atoms this manager has run (executed, folded in, cancelled):
  // a caller that remembers it knows whether anything ran since.
  uint64_t GetExecutedCount() const { return m_executed; }
  // The step being built; null when no transaction is open.
  const CMultiOperation* GetOpenStep() const { return m_pOpenStep.get(); }

 private:
  void BindAtom(CAtomOperation& atom) const;

  int m_depth = 0;
  uint64_t m_executed = 0;
  IScoreDocument* m_pDocument;
  CScore* m_pScoreOverride = nullptr;
  std::unique_ptr<CMultiOperation> m_pOpenStep;
  CUndoHistory* m_pHistory;
  TObjectIdCounter m_ownCounter;
  TObjectIdCounter* m_pCounter;
};
