#include "midi/model/midi_channel_events.h"

#include <ostream>

#include "midi/model/midi_instrument.h"

CMidiTrackEvent* CMidiControlEvent::Clone() const {
  auto* copy = new CMidiControlEvent(GetId());
  copy->SetTimes(GetTime(), GetNotatedTime());
  copy->SetData1(GetData1());
  copy->m_value = m_value;
  copy->SetInstrument(GetInstrument());
  return copy;
}

void CMidiControlEvent::DumpValues(std::ostream& out) const {
  CMidiEvent::DumpValues(out);
  out << " value=" << m_value;
}

int32_t CMidiProgramChange::GetProgram() const {
  if (IsFollowingInstrument()) return GetInstrument() ? GetInstrument()->GetProgram() : 0;
  return GetData1() & 0xFF;
}

void CMidiProgramChange::SetProgram(int32_t program) {
  SetData1((GetData1() & ~0xFF) | (program & 0xFF));
  if (IsFollowingInstrument() && GetInstrument())
    GetInstrument()->SetProgram(static_cast<uint8_t>(program));
}

void CMidiProgramChange::SetFollowInstrument(bool follow) {
  SetData1((GetData1() & 0xFF) | (follow ? 0x100 : 0));
}

CMidiTrackEvent* CMidiProgramChange::Clone() const {
  auto* copy = new CMidiProgramChange(GetId());
  copy->SetTimes(GetTime(), GetNotatedTime());
  copy->SetData1(GetData1());
  copy->SetInstrument(GetInstrument());
  return copy;
}

void CMidiProgramChange::DumpValues(std::ostream& out) const {
  CMidiEvent::DumpValues(out);
  out << " program=" << GetProgram() << " follow=" << (IsFollowingInstrument() ? 1 : 0);
}
