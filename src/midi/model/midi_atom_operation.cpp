/*
 * Addresses objects of the MIDI model by id rather than by pointer, so that an atom can find its
 * targets again each time it runs. The path setters record the ids of an object and its
 * containers. Resolve walks those ids down from the part and fills an array of pointers, which the
 * Target accessors cast to their types. A model must be set beforehand, since Resolve fails
 * without one.
 */
#include "midi/model/midi_atom_operation.h"

#include "midi/model/midi.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_track.h"
#include "midi/model/midi_track_event.h"
#include "model/score_document.h"

// Null objects and ids of 0 or below become 0, which Resolve takes as a level to leave out.
ObjectId PathId(const CMidiObject* object) {
  return object && object->GetId() > 0 ? static_cast<ObjectId>(object->GetId()) : 0;
}

void CMidiAtomOperation::Bind(IScoreDocument* document) {
  m_pMidi = document ? document->GetMidi() : nullptr;
}

bool CMidiAtomOperation::SameTarget(const COperation& other) const {
  if (!CAtomOperation::SameTarget(other)) return false;
  const auto* atom = dynamic_cast<const CMidiAtomOperation*>(&other);
  return atom && atom->m_targetIds == m_targetIds;
}

// True does not mean that every target is set: an unused level stays null, and a part id of 0
// succeeds with all five null. With depth 2 and ids {5, 7, 3, 9, 0}, part, bar and track are
// looked up and measure 9 is ignored. After a failure the levels already found stay filled.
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
  // Bar and track are siblings under the part: each one asked for must exist, although the measure
  // lookup below goes through just one of them.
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

CMidiObject* CMidiAtomOperation::FindPart(CMidi* midi, ObjectId id) const {
  return midi ? midi->FindPartById(static_cast<int32_t>(id)) : nullptr;
}

// The link must name the container's real type, because static_cast does not check it.
CMidiObject* CMidiAtomOperation::FindInContainer(PathLink link, CMidiObject* container,
                                                 ObjectId id) const {
  const auto key = static_cast<int32_t>(id);
  switch (link) {
    case PathLink::kTrackInPart: return static_cast<CMidiPart*>(container)->FindTrackById(key);
    case PathLink::kBarInPart: return static_cast<CMidiPart*>(container)->FindSystemById(key);
    case PathLink::kMeasureInBar: return static_cast<CMidiSystem*>(container)->FindMeasureById(key);
    case PathLink::kMeasureInTrack:
      return static_cast<CMidiTrack*>(container)->FindMeasureById(key);
    case PathLink::kEventInMeasure:
      return static_cast<CMidiMeasure*>(container)->FindEventById(key);
  }
  return nullptr;
}

void CMidiAtomOperation::SetPathFromPart(const CMidiPart* part) {
  m_targetIds[0] = PathId(part);
}

void CMidiAtomOperation::SetPathFromBar(const CMidiSystem* bar) {
  SetPathFromPart(bar ? bar->GetPart() : nullptr);
  m_targetIds[1] = PathId(bar);
}

void CMidiAtomOperation::SetPathFromTrack(const CMidiTrack* track) {
  SetPathFromPart(track ? track->GetPart() : nullptr);
  m_targetIds[2] = PathId(track);
}

// Stores both bar and track, so resolving down to the measure needs both to be found; the measure
// itself is then looked up in the bar.
void CMidiAtomOperation::SetPathFromMeasure(const CMidiMeasure* measure) {
  SetPathFromPart(measure ? measure->GetPart() : nullptr);
  m_targetIds[1] = PathId(measure ? measure->GetSystem() : nullptr);
  m_targetIds[2] = PathId(measure ? measure->GetTrack() : nullptr);
  m_targetIds[3] = PathId(measure);
}

void CMidiAtomOperation::SetPathFromEvent(const CMidiTrackEvent* event) {
  SetPathFromMeasure(event ? event->GetMeasure() : nullptr);
  m_targetIds[4] = PathId(event);
}

// Like the other accessors, null before the first resolve and for a level not used.
CMidiPart* CMidiAtomOperation::TargetPart() const {
  return static_cast<CMidiPart*>(m_targets[0]);
}

CMidiSystem* CMidiAtomOperation::TargetBar() const {
  return static_cast<CMidiSystem*>(m_targets[1]);
}

CMidiTrack* CMidiAtomOperation::TargetTrack() const {
  return static_cast<CMidiTrack*>(m_targets[2]);
}

CMidiMeasure* CMidiAtomOperation::TargetMeasure() const {
  return static_cast<CMidiMeasure*>(m_targets[3]);
}

CMidiTrackEvent* CMidiAtomOperation::TargetEvent() const {
  return static_cast<CMidiTrackEvent*>(m_targets[4]);
}
