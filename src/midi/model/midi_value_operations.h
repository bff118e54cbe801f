#pragma once
// The undoable value changes of single events: each atom addresses its event
// by the event path, keeps the old and the new value and is inverted into the
// same class with the two swapped. Also the moves that change an event's
// measure, and the channel change.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "midi/model/midi_atom_operation.h"
#include "midi/model/midi_id_replay.h"
#include "midi/model/midi_operations.h"

class CMidiChannelPressure;
class CMidiControlEvent;
class CMidiEvent;
class CMidiInstrumentNameText;
class CMidiKeyPressure;
class CMidiMetaData;
class CMidiMetaNumber;
class CMidiMetaSMPTE;
class CMidiMetaText;
class CMidiNote;
class CMidiPitchBend;
class CMidiProgramChange;
class CMidiSysExEvent;
class CMidiTempo;
class CMidiInstrument;

// The shared form: `Derived::Apply(model, event, value)` performs the change
// on the event found by the path and answers whether it could.
template <class Derived, class Event, class Value>
class TMidiEventValueChg : public CMidiAtomOperation {
 public:
  // The replay form that Invert builds.
  TMidiEventValueChg(CMidi* midi, const IdPath& ids, Value oldValue, Value newValue)
      : m_old(std::move(oldValue)), m_new(std::move(newValue)) {
    SetMidi(midi);
    m_targetIds = ids;
  }

  bool Execute() override {
    if (!ResolveOwnPath()) return false;
    auto* event = dynamic_cast<Event*>(TargetEvent());
    return event && Derived::Apply(*GetMidi(), *event, m_new);
  }
  std::unique_ptr<COperation> Invert() override {
    return std::unique_ptr<COperation>(new Derived(GetMidi(), m_targetIds, m_new, m_old));
  }

  const Value& GetOldValue() const { return m_old; }
  const Value& GetNewValue() const { return m_new; }

 protected:
  TMidiEventValueChg(const CMidiTrackEvent* event, Value oldValue, Value newValue)
      : m_old(std::move(oldValue)), m_new(std::move(newValue)) {
    SetPathFromEvent(event);
  }

 private:
  Value m_old;
  Value m_new;
};

// Data 1 of a channel-pressure event: the pressure.
class COpMidiChannelPressureChg
    : public TMidiEventValueChg<COpMidiChannelPressureChg, CMidiChannelPressure, int32_t> {
 public:
  COpMidiChannelPressureChg(CMidiChannelPressure* event, int32_t pressure);
  using TMidiEventValueChg::TMidiEventValueChg;
  static bool Apply(CMidi& midi, CMidiChannelPressure& event, int32_t pressure);
};

struct TControllerValue {
  int32_t controller;
  int32_t value;
};
// Controller number, then the value masked to the controller's width.
class COpMidiControlChg
    : public TMidiEventValueChg<COpMidiControlChg, CMidiControlEvent, TControllerValue> {
 public:
  COpMidiControlChg(CMidiControlEvent* event, int32_t controller, int32_t value);
  using TMidiEventValueChg::TMidiEventValueChg;
  static bool Apply(CMidi& midi, CMidiControlEvent& event, const TControllerValue& value);
};

struct TKeyPressureValue {
  int32_t pressure;
  int32_t key;
};
// The pressure, then the key (limited to 0..127).
class COpMidiKeyPressureChg
    : public TMidiEventValueChg<COpMidiKeyPressureChg, CMidiKeyPressure, TKeyPressureValue> {
 public:
  COpMidiKeyPressureChg(CMidiKeyPressure* event, int32_t pressure, int32_t key);
  using TMidiEventValueChg::TMidiEventValueChg;
  static bool Apply(CMidi& midi, CMidiKeyPressure& event, const TKeyPressureValue& value);
};

class COpMidiPitchBendChg
    : public TMidiEventValueChg<COpMidiPitchBendChg, CMidiPitchBend, int32_t> {
 public:
  COpMidiPitchBendChg(CMidiPitchBend* event, int32_t value);
  using TMidiEventValueChg::TMidiEventValueChg;
  static bool Apply(CMidi& midi, CMidiPitchBend& event, int32_t value);
};

struct TProgramValue {
  int32_t program;
  bool follow;
};
// The follow flag, then the program (the instrument's too when following).
class COpMidiPChChg : public TMidiEventValueChg<COpMidiPChChg, CMidiProgramChange, TProgramValue> {
 public:
  COpMidiPChChg(CMidiProgramChange* event, int32_t program, bool follow);
  using TMidiEventValueChg::TMidiEventValueChg;
  static bool Apply(CMidi& midi, CMidiProgramChange& event, const TProgramValue& value);
};

// The data bytes of a meta event without class of its own.
class COpMidiMetaDataChg
    : public TMidiEventValueChg<COpMidiMetaDataChg, CMidiMetaData, std::vector<uint8_t>> {
 public:
  COpMidiMetaDataChg(CMidiMetaData* event, std::vector<uint8_t> bytes);
  using TMidiEventValueChg::TMidiEventValueChg;
  static bool Apply(CMidi& midi, CMidiMetaData& event, const std::vector<uint8_t>& bytes);
};

class COpMidiMetaNumberChg
    : public TMidiEventValueChg<COpMidiMetaNumberChg, CMidiMetaNumber, uint32_t> {
 public:
  COpMidiMetaNumberChg(CMidiMetaNumber* event, uint32_t value);
  using TMidiEventValueChg::TMidiEventValueChg;
  static bool Apply(CMidi& midi, CMidiMetaNumber& event, uint32_t value);
};

// Microseconds per quarter note.
class COpMidiTempoChg : public TMidiEventValueChg<COpMidiTempoChg, CMidiTempo, int32_t> {
 public:
  COpMidiTempoChg(CMidiTempo* event, int32_t microseconds);
  using TMidiEventValueChg::TMidiEventValueChg;
  static bool Apply(CMidi& midi, CMidiTempo& event, int32_t microseconds);
};

// The model's default tempo, which stands in no measure in a score
// document: found through the model itself.
class COpMidiDefaultTempoChg : public CMidiAtomOperation {
 public:
  COpMidiDefaultTempoChg(CMidi* midi, int32_t oldMicroseconds, int32_t newMicroseconds);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  int32_t m_old;
  int32_t m_new;
};

struct TSmpteValue {
  uint32_t time;  // hours, minutes, seconds, frames; the first byte lowest
  uint8_t fraction;
};
class COpMidiSMPTEChg : public TMidiEventValueChg<COpMidiSMPTEChg, CMidiMetaSMPTE, TSmpteValue> {
 public:
  COpMidiSMPTEChg(CMidiMetaSMPTE* event, uint32_t time, uint8_t fraction);
  using TMidiEventValueChg::TMidiEventValueChg;
  static bool Apply(CMidi& midi, CMidiMetaSMPTE& event, const TSmpteValue& value);
};

class COpMidiTextChg : public TMidiEventValueChg<COpMidiTextChg, CMidiMetaText, std::string> {
 public:
  COpMidiTextChg(CMidiMetaText* event, std::string text);
  using TMidiEventValueChg::TMidiEventValueChg;
  static bool Apply(CMidi& midi, CMidiMetaText& event, const std::string& text);
};

// The instrument an instrument-name event names, by id (0 = none).
class COpMidiTextInstrChg
    : public TMidiEventValueChg<COpMidiTextInstrChg, CMidiInstrumentNameText, ObjectId> {
 public:
  COpMidiTextInstrChg(CMidiInstrumentNameText* event, CMidiInstrument* instrument);
  using TMidiEventValueChg::TMidiEventValueChg;
  static bool Apply(CMidi& midi, CMidiInstrumentNameText& event, ObjectId instrument);
};

class COpMidiSysExChg
    : public TMidiEventValueChg<COpMidiSysExChg, CMidiSysExEvent, std::vector<uint8_t>> {
 public:
  COpMidiSysExChg(CMidiSysExEvent* event, std::vector<uint8_t> bytes);
  using TMidiEventValueChg::TMidiEventValueChg;
  static bool Apply(CMidi& midi, CMidiSysExEvent& event, const std::vector<uint8_t>& bytes);
};

// The channel of a channel event: it takes the model's first instrument on
// the new channel, created when none has it. The inverse gives the event
// back the very instrument it had, found by its id, not merely one of the
// old channel.
class COpMidiEventChanChg : public CMidiAtomOperation {
 public:
  COpMidiEventChanChg(CMidiEvent* event, int32_t channel);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  COpMidiEventChanChg(CMidi* midi, const IdPath& ids, int32_t oldChannel, int32_t newChannel,
                      ObjectId oldInstrument, bool restore);
  int32_t m_oldChannel;
  int32_t m_newChannel;
  ObjectId m_oldInstrument;
  // The inverse: the old instrument by its id.
  bool m_restore = false;
};

// Moves a note to an absolute tick and gives its chain a duration.
class COpMidiEventTimeDurationChg : public CMidiEventMoveAtom {
 public:
  COpMidiEventTimeDurationChg(CMidiNote* note, int32_t tick, int32_t duration);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  COpMidiEventTimeDurationChg(CMidi* midi, const IdPath& ids, int32_t oldTick, int32_t newTick,
                              int32_t oldDuration, int32_t newDuration, ObjectId measureAfter,
                              ObjectId barAfter, TMidiIdReplays replays);
  int32_t m_oldTick;
  int32_t m_newTick;
  int32_t m_oldDuration;
  int32_t m_newDuration;
};
