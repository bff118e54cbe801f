#include "midi/model/midi_note.h"

#include <ostream>

#include "history/operation_manager.h"
#include "midi/model/midi.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_operations.h"
#include "midi/model/midi_status.h"
#include "midi/model/midi_track.h"
#include "platform/string_ids.h"

using nv::midi_status::kNoteOff;
using nv::midi_status::kNoteOn;

CMidiNote::CMidiNote(int32_t id) : CMidiDurationEvent(id, kNoteOn, kNoteOff) {}

CMidiNote::CMidiNote(int32_t id, int32_t key, int32_t velocity, int32_t time, int32_t duration)
    : CMidiDurationEvent(id, kNoteOn, kNoteOff),
      m_key(key),
      m_velocity(velocity),
      m_notatedVelocity(velocity),
      m_releaseVelocity(velocity),
      m_notatedReleaseVelocity(velocity) {
  StoreTime(time);
  StoreNotatedTime(time);
  StoreDurations(duration, duration);
}

CMidiNote::CMidiNote(int32_t id, const CMidiNote& other)
    : CMidiDurationEvent(id, other.GetStatus(), other.GetData1()),
      m_key(other.m_key),
      m_velocity(other.m_velocity),
      m_notatedVelocity(other.m_notatedVelocity),
      m_releaseVelocity(other.m_releaseVelocity),
      m_notatedReleaseVelocity(other.m_notatedReleaseVelocity),
      m_voice(other.m_voice) {
  StoreTime(other.GetTime());
  StoreNotatedTime(other.GetNotatedTime());
  StoreDurations(other.GetDuration(), 0);
}

CMidiNote::~CMidiNote() {
  if (m_pTiePrev) m_pTiePrev->m_pTieNext = nullptr;
  if (m_pTieNext) m_pTieNext->m_pTiePrev = nullptr;
}

void CMidiNote::SetPitch(int32_t key) {
  m_key = ClampTo7Bit(key);
}

void CMidiNote::SetVelocities(int32_t velocity, int32_t notatedVelocity, bool wholeChain) {
  auto apply = [&](CMidiNote* note) {
    note->m_velocity = ClampTo7Bit(velocity);
    note->m_notatedVelocity = ClampTo7Bit(notatedVelocity);
  };
  apply(this);
  if (!wholeChain) return;
  for (CMidiNote* note = m_pTiePrev; note; note = note->m_pTiePrev) apply(note);
  for (CMidiNote* note = m_pTieNext; note; note = note->m_pTieNext) apply(note);
}

bool CMidiNote::IsSelected() const {
  for (const CMidiNote* note = this; note; note = note->m_pTiePrev)
    if (note->CMidiObject::IsSelected()) return true;
  for (const CMidiNote* note = m_pTieNext; note; note = note->m_pTieNext)
    if (note->CMidiObject::IsSelected()) return true;
  return false;
}

bool CMidiNote::IsMarked() const {
  for (const CMidiNote* note = this; note; note = note->m_pTiePrev)
    if (note->CMidiObject::IsMarked()) return true;
  for (const CMidiNote* note = m_pTieNext; note; note = note->m_pTieNext)
    if (note->CMidiObject::IsMarked()) return true;
  return false;
}

CMidiTrackEvent* CMidiNote::Clone() const {
  auto* copy = new CMidiNote(GetId(), *this);
  copy->SetNotatedDuration(GetNotatedDuration());
  copy->SetOneInstrument(GetInstrument());
  return copy;
}

void CMidiNote::SetInstrument(CMidiInstrument* instrument) {
  SetOneInstrument(instrument);
  for (CMidiNote* note = m_pTiePrev; note; note = note->m_pTiePrev)
    note->SetOneInstrument(instrument);
  for (CMidiNote* note = m_pTieNext; note; note = note->m_pTieNext)
    note->SetOneInstrument(instrument);
  if (CMidi* midi = GetMidi()) midi->UpdateInstrumentList();
}

CMidiNote* CMidiNote::GetTieHead() {
  CMidiNote* note = this;
  while (note->m_pTiePrev) note = note->m_pTiePrev;
  return note;
}

CMidiNote* CMidiNote::GetTieTail() {
  CMidiNote* note = this;
  while (note->m_pTieNext) note = note->m_pTieNext;
  return note;
}

int32_t CMidiNote::GetTotalDuration(bool notated) const {
  const CMidiNote* note = this;
  while (note->m_pTiePrev) note = note->m_pTiePrev;
  int32_t total = 0;
  for (; note; note = note->m_pTieNext)
    total += notated ? note->GetNotatedDuration() : note->GetDuration();
  return total;
}

void CMidiNote::GetWriteFlags(bool& ownsEnd, bool& needsEnd) const {
  ownsEnd = m_pTieNext == nullptr;
  needsEnd = true;
  // A score note whose chain lasts nothing sounds nothing and needs no end.
  if (!GetMeasure() || (HasScoreTwin() && GetTotalDuration() <= 0)) ownsEnd = needsEnd = false;
}

void CMidiNote::UpdateEndEvent() {
  if (!GetMeasure()) {
    if (GetEndEvent()) RemoveEndEvent();
    return;
  }
  CMidiNote* tail = GetTieTail();
  bool ownsEnd = false;
  bool needsEnd = false;
  GetWriteFlags(ownsEnd, needsEnd);
  if (CMidiDurationEndEvent* end = GetEndEvent(); end && !ownsEnd) {
    if (tail->GetEndEvent() || !needsEnd) {
      RemoveEndEvent();
      return;
    }
    ForgetEndEvent();
    if (CMidiMeasure* measure = end->GetMeasure(); measure && measure != tail->GetMeasure())
      end->DetachFromMeasure(measure, false);
    tail->LinkEndEvent(end);
  } else if (needsEnd && !tail->GetEndEvent()) {
    tail->LinkEndEvent(CreateEndEvent());
  }
}

void CMidiNote::SetTieNext(CMidiNote* note) {
  if (note == m_pTieNext || note == this) return;
  CMidiNote* oldNext = m_pTieNext;
  CMidiNote* oldPrevOfNote = note ? note->m_pTiePrev : nullptr;
  m_pTieNext = note;
  if (oldNext) oldNext->m_pTiePrev = nullptr;
  if (oldPrevOfNote && oldPrevOfNote != this) oldPrevOfNote->m_pTieNext = nullptr;
  if (note) note->m_pTiePrev = this;
  UpdateEndEvent();
  if (oldNext) oldNext->UpdateEndEvent();
  if (oldPrevOfNote && oldPrevOfNote != this) oldPrevOfNote->UpdateEndEvent();
  if (note) note->UpdateEndEvent();
}

void CMidiNote::SetTiePrev(CMidiNote* note) {
  if (note == m_pTiePrev || note == this) return;
  if (note) {
    note->SetTieNext(this);
    return;
  }
  CMidiNote* oldPrev = m_pTiePrev;
  m_pTiePrev = nullptr;
  oldPrev->m_pTieNext = nullptr;
  oldPrev->UpdateEndEvent();
  UpdateEndEvent();
}

bool CMidiNote::ChangeNote(COperationManager& manager, int32_t key, int32_t velocity) {
  if (key == m_key && velocity == m_velocity) return false;
  return manager.Add(new COpMidiNoteChg(this, key, velocity));
}

bool CMidiNote::ChangeDuration(COperationManager& manager, int32_t duration) {
  if (duration == GetTotalDuration()) return false;
  CMidiTrack* track = GetTrack();
  if (!track) return false;
  const int32_t start = GetAbsoluteTime();
  track->GetMeasureAt(manager, start + duration, true);
  return manager.Add(new COpMidiEventDurationChg(this, duration));
}

bool CMidiNote::Delete(COperationManager& manager) {
  if (!GetMeasure()) return false;
  manager.Begin(IDS_DELETE_MIDI_EVENT);
  if (manager.GetHistory()) {
    ChangeDuration(manager, 0);
    ChangeNote(manager, 0, 0);
  }
  const bool deleted = CMidiEvent::Delete(manager);
  manager.End();
  return deleted;
}

void CMidiNote::DumpValues(std::ostream& out) const {
  CMidiDurationEvent::DumpValues(out);
  out << " key=" << m_key << " velocity=" << m_velocity << '/' << m_notatedVelocity
      << " release=" << m_releaseVelocity << '/' << m_notatedReleaseVelocity;
  if (m_voice >= 0) out << " voice=" << m_voice;
  if (m_pTiePrev) out << " tie-prev=#" << m_pTiePrev->GetId();
  if (m_pTieNext) out << " tie-next=#" << m_pTieNext->GetId();
}
