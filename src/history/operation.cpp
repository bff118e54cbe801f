/*
 * Runs, inverts and folds the atoms of one step. Invert builds its result through Add, which drops
 * a null inverse.
 */
#include "history/operation.h"

bool CAtomOperation::SameTarget(const COperation& other) const {
  return GetMergeKey() != 0 && GetMergeKey() == other.GetMergeKey();
}

std::unique_ptr<COperation> CMultiOperation::Invert() {
  auto inverse = std::make_unique<CMultiOperation>(GetName() + " - inverted");
  // Inverses run in reverse order; adding them one by one lets them merge
  // among themselves like any other atoms.
  for (auto it = m_atoms.rbegin(); it != m_atoms.rend(); ++it) inverse->Add((*it)->Invert());
  return inverse;
}

bool CMultiOperation::Execute() {
  for (auto& atom : m_atoms) {
    atom->Execute();
    atom->ReleaseTargets();
  }
  return true;
}

void CMultiOperation::Add(std::unique_ptr<COperation> operation) {
  if (!operation) return;
  operation->ReleaseTargets();
  if (operation->GetMergeKey() != 0) {
    for (auto it = m_atoms.rbegin(); it != m_atoms.rend(); ++it) {
      COperation& earlier = **it;
      if (!earlier.CanMerge(*operation)) continue;
      // The search goes from newest to oldest. A refused merge leaves the operation intact, so it
      // goes on to older atoms; if none takes it, the operation is appended.
      if (earlier.Merge(operation)) {
        earlier.ReleaseTargets();
        return;
      }
    }
  }
  m_atoms.push_back(std::move(operation));
}
