#include "midi/model/midi_meta_events.h"

#include <ostream>

#include "history/operation_manager.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_operations.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_track.h"

CMidiMeasure* FirstMeasureOfBar(CMidiMeasure* measure) {
  CMidiSystem* bar = measure ? measure->GetSystem() : nullptr;
  CMidiMeasure* first = bar ? bar->GetFirstMeasure() : nullptr;
  return first ? first : measure;
}

// ---------------------------------------------------------------------------
// End of track

CMidiMetaEOT::~CMidiMetaEOT() {
  if (m_pOwnerTrack) m_pOwnerTrack->ForgetEndOfTrack(this);
}

CMidiTrackEvent* CMidiMetaEOT::Clone() const {
  auto* copy = new CMidiMetaEOT(GetId());
  copy->SetTimes(GetTime(), GetNotatedTime());
  return copy;
}

bool CMidiMetaEOT::AttachToMeasure(CMidiMeasure* measure) {
  if (!CMidiMetaEvent::AttachToMeasure(measure)) return false;
  if (CMidiTrack* track = GetTrack()) track->AdoptEndOfTrack(this);
  return true;
}

bool CMidiMetaEOT::DetachFromMeasure(CMidiMeasure* measure, bool deleteIt) {
  if (deleteIt && measure && GetMeasure() == measure && m_pOwnerTrack)
    m_pOwnerTrack->ForgetEndOfTrack(this);
  return CMidiMetaEvent::DetachFromMeasure(measure, deleteIt);
}

bool CMidiMetaEOT::ChangeTime(COperationManager& manager, int32_t tick) {
  if (!GetMeasure() || tick == GetAbsoluteTime()) return false;
  return manager.Add(new COpMidiEventTimeChg(this, tick, true));
}

bool CMidiMetaEOT::Delete(COperationManager& manager) {
  if (!GetMeasure()) return false;
  return manager.Add(new COpMidiEventDel(this));
}

// ---------------------------------------------------------------------------
// Key signature

CMidiTrackEvent* CMidiMetaKeySignature::Clone() const {
  auto* copy = new CMidiMetaKeySignature(GetId());
  copy->SetTimes(GetTime(), GetNotatedTime());
  copy->SetSharpsFlats(m_sharpsFlats);
  copy->SetTonality(m_tonality);
  return copy;
}

void CMidiMetaKeySignature::DumpValues(std::ostream& out) const {
  out << " key=" << m_sharpsFlats << " minor=" << m_tonality;
}

// ---------------------------------------------------------------------------
// Tempo

CMidiTrackEvent* CMidiTempo::Clone() const {
  auto* copy = new CMidiTempo(GetId());
  copy->SetTimes(GetTime(), GetNotatedTime());
  copy->m_microseconds = m_microseconds;
  return copy;
}

bool CMidiTempo::AttachToMeasure(CMidiMeasure* measure) {
  return CMidiMetaEvent::AttachToMeasure(FirstMeasureOfBar(measure));
}

void CMidiTempo::DumpValues(std::ostream& out) const {
  out << " microseconds=" << m_microseconds;
}

// ---------------------------------------------------------------------------
// Time signature

void CMidiTimeSignature::GetValues(int32_t& numerator, int32_t& denominator, int32_t& clocks,
                                   int32_t& thirtySeconds) const {
  const CMidiSystem* bar = GetMeasure() ? GetMeasure()->GetSystem() : nullptr;
  if (!bar) {
    numerator = denominator = 4;
    clocks = 120;
    thirtySeconds = 8;
    return;
  }
  numerator = bar->GetNumerator();
  denominator = bar->GetDenominator();
  clocks = bar->GetClocks();
  thirtySeconds = bar->GetThirtySeconds();
}

CMidiTrackEvent* CMidiTimeSignature::Clone() const {
  return new CMidiTimeSignature(GetId());
}

bool CMidiTimeSignature::SetTime(int32_t) {
  return CMidiMetaEvent::SetTime(0);
}

bool CMidiTimeSignature::SetNotatedTime(int32_t) {
  return CMidiMetaEvent::SetNotatedTime(0);
}

bool CMidiTimeSignature::AttachToMeasure(CMidiMeasure* measure) {
  return CMidiMetaEvent::AttachToMeasure(FirstMeasureOfBar(measure));
}

void CMidiTimeSignature::DumpValues(std::ostream& out) const {
  int32_t n = 0, d = 0, c = 0, t = 0;
  GetValues(n, d, c, t);
  out << " values=" << n << '/' << d << '/' << c << '/' << t;
}
