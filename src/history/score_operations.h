#pragma once
// Undoable changes of the score's own settings. They address no path: each
// atom acts on the score it was built for, and its Execute never fails.
#include <memory>

#include "history/score_atom_operation.h"

// A score parameter (CScore::GetParam / SetParam); index 0 is the score's
// flag, other indexes change nothing.
class COpScoreParam : public CScoreAtomOperation {
 public:
  // Records the score's current value of `index` as the old value.
  COpScoreParam(CScore* score, int index, int value);

  // Keeps the score the atom was built for.
  void Bind(IScoreDocument* document) override { (void)document; }
  bool Execute() override;
  // Sets the old value back, taking the score's current value as its old one.
  std::unique_ptr<COperation> Invert() override;

  int GetIndex() const { return m_index; }
  int GetOldValue() const { return m_oldValue; }
  int GetNewValue() const { return m_newValue; }

 private:
  int m_index;
  int m_oldValue;
  int m_newValue;
};
