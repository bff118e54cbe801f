#pragma once
// The channel-voice events other than notes: control change (14-bit values
// for controllers 0 to 31), program change (which can follow its
// instrument's program), pitch bend, channel pressure and polyphonic key
// pressure, with their undoable changes and insertions.
#include <cstdint>
#include <string>
#include <utility>

#include "midi/model/midi_status.h"
#include "midi/model/midi_track_event.h"
#include "notation/control_change.h"

// A control event may mirror one of the controller events of a score chunk
// (its source): then its voice, value and time are the chunk's, and edits go
// through the chunk.
class CMidiControlEvent : public CMidiEvent {
 public:
  explicit CMidiControlEvent(int32_t id) : CMidiEvent(id, nv::midi_status::kControlChange) {}
  // Detaches from its source.
  ~CMidiControlEvent() override;

  int32_t GetController() const { return m_controller; }
  int32_t GetSubType() const override { return m_controller; }
  int32_t GetData1() const final { return m_controller; }
  // Sets the controller.
  void SetData1(int32_t controller) { m_controller = static_cast<int16_t>(controller); }
  int32_t GetValue() const { return m_value; }
  // Controllers 0 to 31 hold 14 bits: the MSB in bits 7-13, the LSB (sent
  // as controller + 32) in bits 0-6.
  bool Is14Bit() const { return Is14BitController(GetController()); }
  static bool Is14BitController(int32_t controller) { return controller >= 0 && controller < 32; }
  // Controllers 0 to 63: an LSB controller read from a file joins the MSB
  // event at the same tick.
  bool IsPairedController() const { return GetController() >= 0 && GetController() < 64; }
  bool IsNotMsbController() const { return !Is14Bit(); }
  // Masked to 14 bits for a 14-bit controller, else to 7 bits.
  void SetValue(int32_t value);
  void SetMsb(int32_t value);
  void SetLsb(int32_t value);
  // The whole value beyond controller 63; the high 7 bits of a 14-bit one;
  // the low 7 bits for controllers 32 to 63.
  int32_t GetMsb() const;
  // Undoable: controller and value (nothing when both are the event's);
  // through the source when there is one.
  bool ChangeValue(COperationManager& manager, int32_t controller, int32_t value);
  IControlChange* GetControlChangeSource() const {
    return GetLink(nv::midi_links::kControlSource, &TMidiEventLinks::controlSource);
  }
  int32_t GetSourceIndex() const { return SourceAndIndex().second; }
  // Links both sides: a former source forgets the event, a new one takes it.
  void SetControlChangeSource(IControlChange* source, int32_t index) override;
  void RefreshFromSource() override;
  // The source's voice for the event; else the instrument's channel.
  int32_t GetChannel() const override;
  // A linked event is moved through its source, in the part's bar of the
  // tick.
  bool ChangeTime(COperationManager& manager, int32_t tick) override;
  // The source chunk, not a twin, takes the voice.
  bool SetScoreChannel(COperationManager& manager, int32_t voice) override;

  CMidiTrackEvent* Clone() const override;
  // One message: controller and MSB (7-bit value); selector 2 and more of a
  // 14-bit controller: the LSB message. Nothing for a negative selector.
  uint32_t GetMessage(int32_t selector) const override;
  int GetColumnCount() const override { return Is14Bit() ? 7 : 6; }
  std::string GetColumnTitle(int column) const override;
  std::string GetColumnText(int column, bool notated) const override;
  bool ReadData(CMidiByteReader& in) override;
  CMidiTrackEvent* CopyToMeasure(COperationManager& manager, CMidiMeasure* measure,
                                 int32_t tick) const override;
  bool Delete(COperationManager& manager) override;
  void DumpValues(std::ostream& out) const override;

 private:
  // The source is a rare link: no control change of a file read has one.
  void StoreSource(IControlChange* source, int32_t index);
  // The source and its index, from one look into the rare links; null and
  // -1 without a source.
  std::pair<IControlChange*, int32_t> SourceAndIndex() const;

  // The controller (-1 for none yet) and its value of at most 14 bits: two
  // bytes each keep a control change, of which a played file holds hundreds
  // of thousands, in forty bytes.
  int16_t m_controller = -1;
  int16_t m_value = 0;
};

class CMidiProgramChange : public CMidiDataEvent {
 public:
  explicit CMidiProgramChange(int32_t id) : CMidiDataEvent(id, nv::midi_status::kProgramChange) {}

  // With the follow flag the program is the instrument's (0 without one).
  int32_t GetProgram() const;
  // Stores the program byte; with the follow flag the instrument takes it.
  void SetProgram(int32_t program);
  bool IsFollowingInstrument() const { return ((GetData1() >> 8) & 0xFF) != 0; }
  void SetFollowInstrument(bool follow);
  // Undoable: through the instrument when following it, else the event's
  // own program.
  bool ChangeProgram(COperationManager& manager, int32_t program);

  // -1 without instrument; the voice of an instrument linked to a staff,
  // else its channel.
  int32_t GetChannel() const override;
  CMidiTrackEvent* Clone() const override;
  // The program byte whole in data 1.
  uint32_t GetMessage(int32_t selector) const override;
  // The instrument's program name; empty for drums or outside a list.
  std::string GetText() const override;
  // Status and program.
  void Write(CMidiByteWriter& out, bool forNotation) const override;
  std::string GetColumnTitle(int column) const override;
  std::string GetColumnText(int column, bool notated) const override;
  bool ReadData(CMidiByteReader& in) override;
  // The part takes the instruments of its program changes again.
  void OnUnlinkedEdit(COperationManager& manager) override;
  CMidiTrackEvent* CopyToMeasure(COperationManager& manager, CMidiMeasure* measure,
                                 int32_t tick) const override;
  // One that follows its instrument in a track linked to a staff stays.
  bool Delete(COperationManager& manager) override;
  void DumpValues(std::ostream& out) const override;
};

// Data 1 holds the bend, -8192..8191 (0 = centre).
class CMidiPitchBend : public CMidiDataEvent {
 public:
  explicit CMidiPitchBend(int32_t id) : CMidiDataEvent(id, nv::midi_status::kPitchBend) {}

  int32_t GetBend() const { return GetData1(); }
  bool ChangeBend(COperationManager& manager, int32_t value);

  CMidiTrackEvent* Clone() const override;
  // Bend + 8192: the low 7 bits in data 1, the next 7 in data 2.
  uint32_t GetMessage(int32_t selector) const override;
  std::string GetColumnTitle(int column) const override;
  std::string GetColumnText(int column, bool notated) const override;
  bool ReadData(CMidiByteReader& in) override;
  CMidiTrackEvent* CopyToMeasure(COperationManager& manager, CMidiMeasure* measure,
                                 int32_t tick) const override;
  bool Delete(COperationManager& manager) override;
};

// Data 1 holds the pressure, 0..127.
class CMidiChannelPressure : public CMidiDataEvent {
 public:
  explicit CMidiChannelPressure(int32_t id, uint32_t status = nv::midi_status::kChannelPressure)
      : CMidiDataEvent(id, status) {}

  int32_t GetPressure() const { return GetData1(); }
  bool ChangePressure(COperationManager& manager, int32_t pressure);

  CMidiTrackEvent* Clone() const override;
  uint32_t GetMessage(int32_t selector) const override;
  // Status and pressure.
  void Write(CMidiByteWriter& out, bool forNotation) const override;
  std::string GetColumnTitle(int column) const override;
  std::string GetColumnText(int column, bool notated) const override;
  bool ReadData(CMidiByteReader& in) override;
  CMidiTrackEvent* CopyToMeasure(COperationManager& manager, CMidiMeasure* measure,
                                 int32_t tick) const override;
  bool Delete(COperationManager& manager) override;
};

class CMidiKeyPressure : public CMidiChannelPressure {
 public:
  explicit CMidiKeyPressure(int32_t id) : CMidiChannelPressure(id, nv::midi_status::kKeyPressure) {}

  int32_t GetKey() const { return m_key; }
  // Limited to 0..127.
  void SetKey(int32_t key) { m_key = static_cast<uint32_t>(ClampTo7Bit(key)); }
  bool ChangeKey(COperationManager& manager, int32_t key);

  CMidiTrackEvent* Clone() const override;
  // Key in data 1, pressure in data 2.
  uint32_t GetMessage(int32_t selector) const override;
  // Status, the key the instrument's transposition gives, pressure.
  void Write(CMidiByteWriter& out, bool forNotation) const override;
  std::string GetColumnText(int column, bool notated) const override;
  bool ReadData(CMidiByteReader& in) override;
  CMidiTrackEvent* CopyToMeasure(COperationManager& manager, CMidiMeasure* measure,
                                 int32_t tick) const override;
  void DumpValues(std::ostream& out) const override;
};

// Undoable "Insert midi event" of each kind at a tick of the measure, on the
// instrument, with the values; null when none could be made.
CMidiControlEvent* InsertMidiControlEvent(COperationManager& manager, CMidiMeasure* measure,
                                          CMidiInstrument* instrument, int32_t tick,
                                          int32_t controller, int32_t value);
CMidiProgramChange* InsertMidiProgramChange(COperationManager& manager, CMidiMeasure* measure,
                                            CMidiInstrument* instrument, int32_t tick,
                                            bool followInstrument);
CMidiPitchBend* InsertMidiPitchBend(COperationManager& manager, CMidiMeasure* measure,
                                    CMidiInstrument* instrument, int32_t tick, int32_t value);
CMidiChannelPressure* InsertMidiChannelPressure(COperationManager& manager, CMidiMeasure* measure,
                                                CMidiInstrument* instrument, int32_t tick,
                                                int32_t pressure);
CMidiKeyPressure* InsertMidiKeyPressure(COperationManager& manager, CMidiMeasure* measure,
                                        CMidiInstrument* instrument, int32_t tick, int32_t pressure,
                                        int32_t key);
