#pragma once
// Channel-voice events other than notes that the containers handle
// themselves: the control change (the sustain pedal orders events at one
// time) and the program change, which can follow its instrument's program
// (the track keeps one such program change per instrument in use).
#include <cstdint>

#include "midi/model/midi_status.h"
#include "midi/model/midi_track_event.h"

class CMidiControlEvent : public CMidiEvent {
 public:
  explicit CMidiControlEvent(int32_t id) : CMidiEvent(id, nv::midi_status::kControlChange) {}

  int32_t GetController() const { return GetData1(); }
  int32_t GetSubType() const override { return GetData1(); }
  int32_t GetValue() const { return m_value; }
  void SetValue(int32_t value) { m_value = value; }

  CMidiTrackEvent* Clone() const override;
  void DumpValues(std::ostream& out) const override;

 private:
  int32_t m_value = 0;
};

class CMidiProgramChange : public CMidiEvent {
 public:
  explicit CMidiProgramChange(int32_t id) : CMidiEvent(id, nv::midi_status::kProgramChange) {}

  // With the follow flag the program is the instrument's (0 without one).
  int32_t GetProgram() const;
  // Stores the program byte; with the follow flag the instrument takes it.
  void SetProgram(int32_t program);
  bool IsFollowingInstrument() const { return ((GetData1() >> 8) & 0xFF) != 0; }
  void SetFollowInstrument(bool follow);

  CMidiTrackEvent* Clone() const override;
  void DumpValues(std::ostream& out) const override;
};
