#pragma once
// A document's undo history: the executed steps in order with a current
// position. The steps up to the current one are undoable (the current one is
// the next to undo); the steps after it are redoable.
#include <memory>
#include <string>
#include <vector>

class COperation;
class IScoreDocument;

namespace nv {
// The Undo and Redo commands; their ids also choose the side of the step list.
inline constexpr int kUndoCommandId = 57643;
inline constexpr int kRedoCommandId = 57644;
// The Undo and Redo drop-downs list at most this many steps.
inline constexpr int kMaxListedSteps = 1000;
}  // namespace nv

class CUndoHistory {
 public:
  CUndoHistory();
  CUndoHistory(const CUndoHistory&) = delete;
  CUndoHistory& operator=(const CUndoHistory&) = delete;
  ~CUndoHistory();

  // Set by the owning document; null for a private history. Steps pushed,
  // undone and redone are counted for autosave only on a document that has a
  // score, each once it is done.
  void SetDocument(IScoreDocument* document) { m_pDocument = document; }
  IScoreDocument* GetDocument() const { return m_pDocument; }

  // Appends a finished step as the current one, dropping the redoable steps.
  // Called by the edit transaction only.
  void Push(std::unique_ptr<COperation> step);
  // Executes the inverse of the current step and steps back; false when there
  // is nothing to undo. The document is told whether it is back where it
  // was last saved (IScoreDocument::OnCleanStateChanged).
  bool Undo();
  // Steps forward and executes that step again; false when there is nothing
  // to redo. The document is told as after Undo.
  bool Redo();

  // The document was saved (or read) here: undoing or redoing back to this
  // step leaves it unmodified.
  void MarkClean() { m_clean = m_current; }
  // The document changed outside the history (or the saved state was
  // dropped with the redo steps): no step gives it back.
  void ForgetClean() { m_clean = kNoClean; }
  bool IsClean() const { return m_clean == m_current; }

  bool CanUndo() const { return m_current > 0; }
  bool CanRedo() const { return m_current < m_steps.size(); }
  int CountUndoSteps() const { return static_cast<int>(m_current); }
  int CountRedoSteps() const { return static_cast<int>(m_steps.size() - m_current); }
  // The step Undo (Redo) would run next; null when there is none.
  const COperation* GetNextUndoStep() const {
    return CanUndo() ? m_steps[m_current - 1].get() : nullptr;
  }
  const COperation* GetNextRedoStep() const {
    return CanRedo() ? m_steps[m_current].get() : nullptr;
  }

  // The texts of the steps' name strings for the Undo list (command
  // kUndoCommandId: the next step to undo first) or the Redo list
  // (kRedoCommandId: the next step to redo first), at most kMaxListedSteps;
  // a step without a text gives an empty entry. Other commands: no entries.
  std::vector<std::string> GetNameList(int command) const;

 private:
  void CountStepForAutosave();

  void TellCleanState();

  static constexpr size_t kNoClean = static_cast<size_t>(-1);
  std::vector<std::unique_ptr<COperation>> m_steps;
  // Number of undoable steps; m_steps[m_current - 1] is the next to undo.
  size_t m_current = 0;
  // The value of m_current at which the document was last saved.
  size_t m_clean = 0;
  IScoreDocument* m_pDocument = nullptr;
};
