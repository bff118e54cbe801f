/*
 * Keeps two lists in step, the notes a group binds and the measures that hold them, and gives the
 * sort orders both use. Joining and leaving go through the note: it changes its own list of groups
 * first and calls back, and that second pass changes the member list. The measures follow from the
 * members, so a note that comes or goes also registers or drops its measure where needed. ActsOn
 * decides whether the group may change a note that other groups claim too.
 */
#include "midi/model/midi_note_group.h"

#include <algorithm>

#include "midi/model/midi_measure.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_track.h"

namespace {
int32_t BarIndexOf(const CMidiMeasure* measure) {
  // A null measure, or one in no system, gets -1 and so sorts ahead of bar 0.
  return measure && measure->GetSystem() ? measure->GetSystem()->GetBarIndex() : -1;
}
}  // namespace

bool MeasureLessByBar(const CMidiMeasure* a, const CMidiMeasure* b) {
  if (BarIndexOf(a) != BarIndexOf(b)) return BarIndexOf(a) < BarIndexOf(b);
  const int32_t trackA = a && a->GetTrack() ? a->GetTrack()->GetGlobalIndex() : -1;
  const int32_t trackB = b && b->GetTrack() ? b->GetTrack()->GetGlobalIndex() : -1;
  return trackA < trackB;
}

bool EventLessByBar(const CMidiTrackEvent* a, const CMidiTrackEvent* b) {
  const int32_t barA = BarIndexOf(a->GetMeasure());
  const int32_t barB = BarIndexOf(b->GetMeasure());
  if (barA != barB) return barA < barB;
  return SoundsBefore(*a, *b);
}

bool NoteGroupLess(const CMidiNoteGroup* a, const CMidiNoteGroup* b) {
  if (a->GetKind() != b->GetKind()) return a->GetKind() < b->GetKind();
  return a->GetStartTime() < b->GetStartTime();
}

CMidiNoteGroup::~CMidiNoteGroup() {
  // In a destructor the virtual calls below reach the base versions, so an override of
  // CollectMeasures or RemoveNote plays no part here.
  RemoveAll();
  while (!m_measures.empty()) UnregisterMeasure(m_measures.back());
}

bool CMidiNoteGroup::HasMemberIn(const CMidiMeasure* measure) const {
  return std::any_of(m_members.begin(), m_members.end(),
                     [&](const CMidiTrackEvent* event) { return event->GetMeasure() == measure; });
}

bool CMidiNoteGroup::IsRegisteredWith(const CMidiMeasure* measure) const {
  return std::find(m_measures.begin(), m_measures.end(), measure) != m_measures.end();
}

void CMidiNoteGroup::CollectMeasures(std::vector<CMidiMeasure*>& out) const {
  out.clear();
  const CMidiMeasure* previous = nullptr;
  for (const CMidiTrackEvent* member : m_members) {
    CMidiMeasure* measure = member->GetMeasure();
    // Members are sorted by bar, so neighbours often share a measure; this test saves the search
    // for them.
    if (!measure || measure == previous) continue;
    if (std::find(out.begin(), out.end(), measure) == out.end()) out.push_back(measure);
    previous = measure;
  }
}

void CMidiNoteGroup::RegisterWithMeasures() {
  UnregisterStaleMeasures();
  std::vector<CMidiMeasure*> measures;
  CollectMeasures(measures);
  for (CMidiMeasure* measure : measures) RegisterMeasure(measure);
}

void CMidiNoteGroup::SortMembers() {
  std::stable_sort(m_members.begin(), m_members.end(), EventLessByBar);
}

void CMidiNoteGroup::AddEvent(CMidiNote* note) {
  if (!note) return;
  if (!note->HasGroup(this)) {
    // The note lists the group and calls back.
    note->JoinGroup(this);
    return;
  }
  if (std::find(m_members.begin(), m_members.end(), note) != m_members.end()) return;
  CMidiMeasure* measure = note->GetMeasure();
  if (!measure) return;
  // Asked before the note is added, which would otherwise count itself as a member there and leave
  // the measure unregistered.
  const bool measureKnown = HasMemberIn(measure);
  m_members.push_back(note);
  SortMembers();
  if (!measureKnown) RegisterMeasure(measure);
}

void CMidiNoteGroup::RemoveNote(CMidiNote* note) {
  if (!note) return;
  if (note->HasGroup(this)) {
    note->LeaveGroup(this);
    return;
  }
  std::erase(m_members, note);
  // Without a measure the note cannot tell which one it left, so the whole list is compared with
  // the members that remain.
  CMidiMeasure* measure = note->GetMeasure();
  if (!measure)
    UnregisterStaleMeasures();
  else if (!HasMemberIn(measure))
    UnregisterMeasure(measure);
}

void CMidiNoteGroup::RemoveAll() {
  while (!m_members.empty()) {
    CMidiTrackEvent* first = m_members.front();
    if (auto* note = dynamic_cast<CMidiNote*>(first))
      RemoveNote(note);
    else
      m_members.erase(m_members.begin());
  }
}

void CMidiNoteGroup::MarkMeasuresChanged() {
  const CMidiMeasure* previous = nullptr;
  for (CMidiTrackEvent* member : m_members) {
    CMidiMeasure* measure = member->GetMeasure();
    if (measure && measure != previous) measure->MarkChanged(false);
    previous = measure;
  }
}

void CMidiNoteGroup::OnMeasureChanged(CMidiMeasure* measure) {
  if (measure) measure->MarkChanged(false);
}

int32_t CMidiNoteGroup::GetStartTime() const {
  return m_members.empty() ? 0 : m_members.front()->GetAbsoluteTime();
}

bool CMidiNoteGroup::RegisterMeasure(CMidiMeasure* measure) {
  if (!measure || IsRegisteredWith(measure)) return false;
  // Listed here before the measure is told, so that a call back from it finds the group registered
  // and stops.
  m_measures.push_back(measure);
  std::stable_sort(m_measures.begin(), m_measures.end(), MeasureLessByBar);
  measure->ListNoteGroup(this);
  return true;
}

bool CMidiNoteGroup::UnregisterMeasure(CMidiMeasure* measure) {
  if (!IsRegisteredWith(measure)) return false;
  std::erase(m_measures, measure);
  measure->UnlistNoteGroup(this);
  return true;
}

void CMidiNoteGroup::UnregisterStaleMeasures() {
  std::vector<CMidiMeasure*> current;
  CollectMeasures(current);
  // A copy, since UnregisterMeasure erases from m_measures during the walk.
  const std::vector<CMidiMeasure*> registered = m_measures;
  for (CMidiMeasure* measure : registered)
    if (std::find(current.begin(), current.end(), measure) == current.end())
      UnregisterMeasure(measure);
}

bool CMidiNoteGroup::ActsOn(const CMidiNote& note) const {
  using namespace nv::note_group;
  if (m_kind < kGlissando || m_kind >= kSwing) return true;
  // The note's groups come in joining order. With a trill (12) before a turn (17), the trill finds
  // itself first and acts, while the turn meets the trill and does not. A glissando (11) after a
  // trill still acts; only a group of kind 18 or more ahead of it stops it.
  for (const CMidiNoteGroup* other : note.GetGroups()) {
    if (other == this) return true;
    if (other->GetKind() >= kSwing) return false;
    if (m_kind != kGlissando && other->GetKind() >= kGlissando) return false;
  }
  return true;
}
