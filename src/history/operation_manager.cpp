/*
 * Runs each atom as it is added and gathers the successful ones in an open step. Begin and End
 * count the nesting, and the outermost End passes a non-empty step to the history, while Cancel
 * runs the step's inverse and drops it.
 */
#include "history/operation_manager.h"

#include "history/operation.h"
#include "history/score_atom_operation.h"
#include "history/undo_history.h"
#include "model/score_document.h"

COperationManager::COperationManager(IScoreDocument* document, CUndoHistory* history,
                                     TObjectIdCounter* counter)
    : m_pDocument(document), m_pHistory(history), m_pCounter(counter ? counter : &m_ownCounter) {}

COperationManager::~COperationManager() = default;

void COperationManager::Begin(int nameStringId) {
  if (++m_depth == 1) m_pOpenStep = std::make_unique<CMultiOperation>(nameStringId);
}

void COperationManager::BindAtom(CAtomOperation& atom) const {
  atom.Bind(m_pDocument);
  if (m_pScoreOverride) {
    if (auto* scoreAtom = dynamic_cast<CScoreAtomOperation*>(&atom))
      scoreAtom->SetScore(m_pScoreOverride);
  }
}

bool COperationManager::Add(CAtomOperation* atom) {
  std::unique_ptr<CAtomOperation> owned(atom);
  if (!owned || !m_pOpenStep) return false;
  BindAtom(*owned);
  // Counted before the run, so an atom whose Execute fails counts too.
  ++m_executed;
  if (!owned->Execute()) return false;
  m_pOpenStep->Add(std::move(owned));
  return true;
}

bool COperationManager::Apply(CAtomOperation* atom) {
  if (m_pHistory) return Add(atom);
  std::unique_ptr<CAtomOperation> owned(atom);
  if (!owned) return false;
  BindAtom(*owned);
  ++m_executed;
  return owned->Execute();
}

void COperationManager::End() {
  if (m_depth == 0) return;
  if (--m_depth != 0) return;
  // The depth is 0 and the open step is gone before the document and the history are called.
  std::unique_ptr<CMultiOperation> step = std::move(m_pOpenStep);
  if (step && step->GetCount() > 0 && m_pHistory) {
    if (m_pDocument) m_pDocument->OnStepDone();
    m_pHistory->Push(std::move(step));
  }
  // Otherwise the step is freed here: an empty step leaves no trace, and
  // without a history the edits stay done but cannot be undone.
}

void COperationManager::Cancel() {
  if (!m_pOpenStep) return;
  std::unique_ptr<CMultiOperation> step = std::move(m_pOpenStep);
  ++m_executed;
  // The inverse runs directly rather than through Add, so it is not recorded itself.
  if (std::unique_ptr<COperation> inverse = step->Invert()) inverse->Execute();
  m_depth = 0;
}
