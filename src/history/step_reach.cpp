/*
 * Flattens a step, nested steps included, into the distinct part and bar pairs of its score atoms,
 * giving up at the first atom that reaches past its bar.
 */
#include "history/step_reach.h"

#include <algorithm>

#include "history/operation.h"
#include "history/score_atom_operation.h"

namespace {

// False as soon as an atom reaches past its bar; counts the score atoms.
bool Collect(const COperation& operation, std::vector<TStepBar>& bars, int& scoreAtoms) {
  if (const auto* step = dynamic_cast<const CMultiOperation*>(&operation)) {
    for (const auto& atom : step->GetAtoms())
      if (atom && !Collect(*atom, bars, scoreAtoms)) return false;
    return true;
  }
  const auto* atom = dynamic_cast<const CScoreAtomOperation*>(&operation);
  // Other atoms are passed over without failing the step.
  if (!atom) return true;
  ++scoreAtoms;
  if (atom->ReachesPastItsBar()) return false;
  const TStepBar bar{atom->GetTargetIds()[0], atom->GetTargetIds()[1]};
  if (std::find(bars.begin(), bars.end(), bar) == bars.end()) bars.push_back(bar);
  return true;
}

}  // namespace

// After false the list may still hold bars met before the walk stopped, so use it only on true.
bool CollectStepBars(const COperation& step, std::vector<TStepBar>& bars) {
  bars.clear();
  int scoreAtoms = 0;
  return Collect(step, bars, scoreAtoms) && scoreAtoms > 0;
}
