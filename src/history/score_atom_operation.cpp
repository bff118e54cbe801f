#include "history/score_atom_operation.h"

#include "model/score_document.h"
#include "model/part.h"
#include "model/score.h"

void CScoreAtomOperation::Bind(IScoreDocument* document) {
  m_pScore = document ? document->GetScore() : nullptr;
}

bool CScoreAtomOperation::SameTarget(const COperation& other) const {
  if (!CAtomOperation::SameTarget(other)) return false;
  const auto* atom = dynamic_cast<const CScoreAtomOperation*>(&other);
  return atom && atom->m_targetIds == m_targetIds;
}

void CScoreAtomOperation::SetTargetLevel(int level, CScoreObject* object) {
  if (level < 0 || level >= kPathLevels) return;
  m_targetIds[level] = object ? object->GetId() : 0;
  m_targets[level] = object;
  if (level == 0) m_resolved = true;
}

void CScoreAtomOperation::SetPathFromPart(CPart* part, IdPath& ids, TargetPath& targets) {
  ids[0] = part ? part->GetId() : 0;
  targets[0] = part;
  if (IsOwnPath(ids)) m_resolved = true;
}

bool CScoreAtomOperation::Resolve(CScore* score, const IdPath& ids, TargetPath& targets) const {
  // Pointers left from an earlier lookup must never survive a failed one.
  targets.fill(nullptr);
  if (!score) return false;
  // No part: the atom acts on the score itself.
  if (ids[0] == 0) return true;
  targets[0] = FindPart(score, ids[0]);
  if (!targets[0]) return false;
  CScoreObject* part = targets[0];

  if (ids[2] != 0) targets[2] = FindInContainer(PathLink::kStaffInPart, part, ids[2]);
  if (ids[1] != 0) targets[1] = FindInContainer(PathLink::kBarInPart, part, ids[1]);
  if ((ids[2] != 0 && !targets[2]) || (ids[1] != 0 && !targets[1])) return false;

  if (ids[3] == 0) return true;
  // A measure is found through its bar, or else through its staff.
  if (targets[1])
    targets[3] = FindInContainer(PathLink::kMeasureInBar, targets[1], ids[3]);
  else if (targets[2])
    targets[3] = FindInContainer(PathLink::kMeasureInStaff, targets[2], ids[3]);
  if (!targets[3]) return false;

  if (ids[4] == 0 || m_depth == 0) return true;
  targets[4] = FindInContainer(PathLink::kChunkInMeasure, targets[3], ids[4]);
  if (!targets[4]) return false;

  // Levels 5 and 6 are looked up only as deep as the atom's depth reaches.
  for (int level = 5; level < kPathLevels && m_depth >= level - 3; ++level) {
    if (ids[level] == 0) return true;
    targets[level] = FindInContainer(PathLink::kChildInChunk, targets[level - 1], ids[level]);
    if (!targets[level]) return false;
  }
  return true;
}

bool CScoreAtomOperation::EnsureResolved() {
  if (!m_resolved) m_resolved = Resolve(m_pScore, m_targetIds, m_targets);
  return m_resolved;
}

CPart* CScoreAtomOperation::FindPart(CScore* score, ObjectId id) const {
  return score->FindPartById(id);
}

// The score containers below the part do not offer their find-by-id services
// yet, so every lookup below the part answers "not found": an atom addressing
// a staff, bar, measure or chunk fails to resolve rather than acting on the
// wrong object. Each link is to call, on the container:
//   kStaffInPart     CPart::FindStaff (id)
//   kBarInPart       CPart::FindBar (id)
//   kMeasureInBar    CSystem::FindMeasure (id)
//   kMeasureInStaff  CStaff::FindMeasure (id)
//   kChunkInMeasure  CMeasure::FindChunkById (id)
//   kChildInChunk    CChunk::FindChildById (id)
CScoreObject* CScoreAtomOperation::FindInContainer(PathLink link, CScoreObject* container,
                                                   ObjectId id) const {
  (void)link;
  (void)container;
  (void)id;
  return nullptr;
}
