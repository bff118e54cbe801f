#include "history/midi_atom_operation.h"

#include "model/score_document.h"

void CMidiAtomOperation::Bind(IScoreDocument* document) {
  m_pMidi = document ? document->GetMidi() : nullptr;
}

bool CMidiAtomOperation::SameTarget(const COperation& other) const {
  if (!CAtomOperation::SameTarget(other)) return false;
  const auto* atom = dynamic_cast<const CMidiAtomOperation*>(&other);
  return atom && atom->m_targetIds == m_targetIds;
}

bool CMidiAtomOperation::Resolve(CMidi* midi, const IdPath& ids, TargetPath& targets) const {
  targets.fill(nullptr);
  if (!midi) return false;
  if (ids[0] == 0 || m_depth < 0) return true;
  targets[0] = FindPart(midi, ids[0]);
  if (!targets[0]) return false;

  const bool wantTrack = ids[2] != 0 && m_depth >= 2;
  const bool wantBar = ids[1] != 0 && m_depth >= 1;
  if (wantTrack) targets[2] = FindInContainer(PathLink::kTrackInPart, targets[0], ids[2]);
  if (wantBar) targets[1] = FindInContainer(PathLink::kBarInPart, targets[0], ids[1]);
  if ((wantTrack && !targets[2]) || (wantBar && !targets[1])) return false;

  if (ids[3] != 0 && m_depth >= 3) {
    // A measure is found through its bar, or else through its track.
    if (targets[1])
      targets[3] = FindInContainer(PathLink::kMeasureInBar, targets[1], ids[3]);
    else if (targets[2])
      targets[3] = FindInContainer(PathLink::kMeasureInTrack, targets[2], ids[3]);
    if (!targets[3]) return false;
  }

  if (m_depth >= 4 && ids[4] != 0) {
    // An event needs its measure; without one it cannot be found.
    if (targets[3]) targets[4] = FindInContainer(PathLink::kEventInMeasure, targets[3], ids[4]);
    if (!targets[4]) return false;
  }
  return true;
}

// The MIDI model does not offer its find-by-id services yet, so every lookup
// answers "not found" and an addressed atom fails instead of acting on the
// wrong object. Each is to call:
//   FindPart         CMidi::FindPart (id)
//   kTrackInPart     CMidiPart::FindTrack (id)
//   kBarInPart       CMidiPart::FindSystem (id)
//   kMeasureInBar    CMidiSystem::FindMeasure (id)
//   kMeasureInTrack  CMidiTrack::FindMeasure (id)
//   kEventInMeasure  CMidiMeasure::FindEvent (id)
CMidiObject* CMidiAtomOperation::FindPart(CMidi* midi, ObjectId id) const {
  (void)midi;
  (void)id;
  return nullptr;
}

CMidiObject* CMidiAtomOperation::FindInContainer(PathLink link, CMidiObject* container,
                                                 ObjectId id) const {
  (void)link;
  (void)container;
  (void)id;
  return nullptr;
}
