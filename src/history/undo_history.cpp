#include "history/undo_history.h"

#include <algorithm>

#include "history/operation.h"
#include "model/score_document.h"
#include "platform/string_table.h"

CUndoHistory::CUndoHistory() = default;

CUndoHistory::~CUndoHistory() = default;

// Counted once the step is done and the modified flag set: the count may
// write the recovery copy, which must hold the state after the step (a copy
// taken before an undo would bring the undone edit back after a crash).
void CUndoHistory::CountStepForAutosave() {
  if (m_pDocument && m_pDocument->GetScore()) m_pDocument->OnUndoStepCounted();
}

void CUndoHistory::TellCleanState() {
  if (m_pDocument) m_pDocument->OnCleanStateChanged(IsClean());
}

void CUndoHistory::Push(std::unique_ptr<COperation> step) {
  if (!step) return;
  // The saved state, undone and now overwritten, cannot come back.
  if (m_clean != kNoClean && m_clean > m_current) m_clean = kNoClean;
  m_steps.resize(m_current);  // drops the redo tail
  m_steps.push_back(std::move(step));
  m_current = m_steps.size();
  CountStepForAutosave();
}

bool CUndoHistory::Undo() {
  if (!CanUndo()) return false;
  std::unique_ptr<COperation> inverse = m_steps[m_current - 1]->Invert();
  if (!inverse) {
    CountStepForAutosave();
    return false;
  }
  inverse->Execute();
  --m_current;
  TellCleanState();
  CountStepForAutosave();
  return true;
}

bool CUndoHistory::Redo() {
  if (!CanRedo()) return false;
  ++m_current;
  m_steps[m_current - 1]->Execute();
  TellCleanState();
  CountStepForAutosave();
  return true;
}

std::vector<std::string> CUndoHistory::GetNameList(int command) const {
  std::vector<std::string> names;
  auto add = [&names](const COperation& step) {
    names.push_back(nv::LoadResString(static_cast<uint32_t>(step.GetNameStringId())));
  };
  if (command == nv::kUndoCommandId) {
    const size_t n = std::min(m_current, static_cast<size_t>(nv::kMaxListedSteps));
    for (size_t i = 0; i < n; ++i) add(*m_steps[m_current - 1 - i]);
  } else if (command == nv::kRedoCommandId) {
    const size_t n = std::min(m_steps.size() - m_current, static_cast<size_t>(nv::kMaxListedSteps));
    for (size_t i = 0; i < n; ++i) add(*m_steps[m_current + i]);
  }
  return names;
}
