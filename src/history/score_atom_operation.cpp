/*
 * Keeps the address of the object an atom changes as an array of ids and a parallel array of
 * pointers. The path setters climb from a live object to its part and fill both arrays, so such an
 * atom needs no lookup. An atom rebuilt from ids alone, or one whose targets were released, goes
 * through EnsureResolved, which has Resolve descend from the score one container at a time. The
 * ids stay usable after an object is gone, while the pointers may be used only as long as the atom
 * counts as resolved.
 */
#include "history/score_atom_operation.h"

#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/score_document.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/duration_chunk.h"
#include "notation/measure_chunk.h"
#include "notation/vertical_event_chunk.h"

// Without a document the score becomes null and a later lookup fails. The resolved state is left
// alone, so targets captured from live objects stay in use.
void CScoreAtomOperation::Bind(IScoreDocument* document) {
  m_pScore = document ? document->GetScore() : nullptr;
}

// Paths are compared by id and not by pointer, so an atom that is resolved and one that is not can
// still match.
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

// The own path is recognized by the address of `ids`, so filling a second path leaves the resolved
// state alone. The atom's own ids must therefore be passed together with its own targets.
void CScoreAtomOperation::SetPathFromPart(CPart* part, IdPath& ids, TargetPath& targets) {
  ids[0] = part ? part->GetId() : 0;
  targets[0] = part;
  if (IsOwnPath(ids)) m_resolved = true;
}

void CScoreAtomOperation::SetPathFromStaff(CStaff* staff, IdPath& ids, TargetPath& targets) {
  ids[2] = staff ? staff->GetId() : 0;
  targets[2] = staff;
  SetPathFromPart(staff ? staff->GetPart() : nullptr, ids, targets);
}

void CScoreAtomOperation::SetPathFromBar(CSystem* bar, IdPath& ids, TargetPath& targets,
                                         bool withPart) {
  ids[1] = bar ? bar->GetId() : 0;
  targets[1] = bar;
  if (withPart) SetPathFromPart(bar ? bar->GetPart() : nullptr, ids, targets);
}

void CScoreAtomOperation::SetBarlinePath(CPart* part, ObjectId barlineId) {
  SetPathFromPart(part, m_targetIds, m_targets);
  m_targetIds[kBarlineLevel] = barlineId;
}

// The bar is written without its part because the staff supplies level 0. A null measure clears
// levels 0 to 3.
void CScoreAtomOperation::SetPathFromMeasure(CMeasure* measure, IdPath& ids, TargetPath& targets) {
  ids[3] = measure ? measure->GetId() : 0;
  targets[3] = measure;
  SetPathFromBar(measure ? measure->GetBar() : nullptr, ids, targets, false);
  SetPathFromStaff(measure ? measure->GetStaff() : nullptr, ids, targets);
}

void CScoreAtomOperation::SetPathFromMeasureChunk(CMeasureChunk* chunk, IdPath& ids,
                                                  TargetPath& targets) {
  SetPathFromMeasure(chunk ? chunk->GetMeasure() : nullptr, ids, targets);
  ids[4] = chunk ? chunk->GetId() : 0;
  targets[4] = chunk;
}

void CScoreAtomOperation::SetPathFromDurationChunk(CDurationChunk* chunk, IdPath& ids,
                                                   TargetPath& targets) {
  SetPathFromMeasureChunk(chunk ? chunk->GetVe() : nullptr, ids, targets);
  ids[5] = chunk ? chunk->GetId() : 0;
  targets[5] = chunk;
}

void CScoreAtomOperation::SetPathFromEventChild(CMeasureChunk* event, CScoreObject* child,
                                                IdPath& ids, TargetPath& targets) {
  SetPathFromMeasureChunk(event, ids, targets);
  ids[5] = child ? child->GetId() : 0;
  targets[5] = child;
}

// The casts in these getters are unchecked: they rely on each level holding the type that the path
// layout gives it, which SetTargetLevel does not verify.
CPart* CScoreAtomOperation::TargetPart() const {
  return static_cast<CPart*>(m_targets[0]);
}
CSystem* CScoreAtomOperation::TargetBar() const {
  return static_cast<CSystem*>(m_targets[1]);
}
CStaff* CScoreAtomOperation::TargetStaff() const {
  return static_cast<CStaff*>(m_targets[2]);
}
CMeasure* CScoreAtomOperation::TargetMeasure() const {
  return static_cast<CMeasure*>(m_targets[3]);
}
CChunk* CScoreAtomOperation::TargetChunk(int level) const {
  return level >= 4 && level < kPathLevels ? static_cast<CChunk*>(m_targets[level]) : nullptr;
}

bool CScoreAtomOperation::Resolve(CScore* score, const IdPath& ids, TargetPath& targets,
                                  int depth) const {
  // Pointers left from an earlier lookup must never survive a failed one.
  targets.fill(nullptr);
  if (!score) return false;
  // No part: the atom acts on the score itself.
  if (ids[0] == 0) return true;
  targets[0] = FindPart(score, ids[0]);
  if (!targets[0]) return false;
  CScoreObject* part = targets[0];

  // Staff and bar both hang directly under the part, so neither lookup needs the other. An id of 0
  // means the level is unused; only a non-zero id that finds nothing is a failure.
  if (ids[2] != 0) targets[2] = FindInContainer(PathLink::kStaffInPart, part, ids[2]);
  if (ids[1] != 0) targets[1] = FindInContainer(PathLink::kBarInPart, part, ids[1]);
  if ((ids[2] != 0 && !targets[2]) || (ids[1] != 0 && !targets[1])) return false;

  // A path made by SetBarlinePath alone ends here, so the barline id at level 4 is not looked up
  // as an object of a measure.
  if (ids[3] == 0) return true;
  // A measure is found through its bar, or else through its staff.
  if (targets[1])
    targets[3] = FindInContainer(PathLink::kMeasureInBar, targets[1], ids[3]);
  else if (targets[2])
    targets[3] = FindInContainer(PathLink::kMeasureInStaff, targets[2], ids[3]);
  // This also fails a path that names a measure but neither a bar nor a staff to find it in.
  if (!targets[3]) return false;

  if (ids[4] == 0 || depth == 0) return true;
  targets[4] = FindInContainer(PathLink::kChunkInMeasure, targets[3], ids[4]);
  if (!targets[4]) return false;

  // Levels 5 and 6 are looked up only as deep as the atom's depth reaches.
  for (int level = 5; level < kPathLevels && depth >= level - 3; ++level) {
    // Depth 2 reaches level 5 (2 >= 5 - 3) and depth 3 reaches level 6. With depth 1 the loop does
    // not run, so level 5 may hold the id of an object that does not exist yet, as in COpStemIns.
    if (ids[level] == 0) return true;
    targets[level] = FindInContainer(PathLink::kChildInChunk, targets[level - 1], ids[level]);
    if (!targets[level]) return false;
  }
  return true;
}

// A failed lookup leaves the atom unresolved, so the next call tries again.
bool CScoreAtomOperation::EnsureResolved() {
  if (!m_resolved) m_resolved = Resolve(m_pScore, m_targetIds, m_targets);
  return m_resolved;
}

CPart* CScoreAtomOperation::FindPart(CScore* score, ObjectId id) const {
  return score->FindPartById(id);
}

// One lookup per level.
CScoreObject* CScoreAtomOperation::FindInContainer(PathLink link, CScoreObject* container,
                                                   ObjectId id) const {
  // The link decides which type the container is cast to, so the caller must pass the container
  // that belongs to it. A part without a system manager counts as not found.
  switch (link) {
    case PathLink::kStaffInPart: {
      const CSystemManager* manager = static_cast<CPart*>(container)->GetSystemManager();
      return manager ? manager->FindStaffById(id) : nullptr;
    }
    case PathLink::kBarInPart: {
      const CSystemManager* manager = static_cast<CPart*>(container)->GetSystemManager();
      return manager ? manager->FindSystemById(id) : nullptr;
    }
    case PathLink::kMeasureInBar: return static_cast<CSystem*>(container)->FindMeasureById(id);
    case PathLink::kMeasureInStaff: return static_cast<CStaff*>(container)->FindMeasureById(id);
    case PathLink::kChunkInMeasure: return static_cast<CMeasure*>(container)->FindChunkById(id);
    case PathLink::kChildInChunk: return static_cast<CChunk*>(container)->FindChildById(id);
  }
  return nullptr;
}
