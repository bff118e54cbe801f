#pragma once
// The playing set-up of one score voice or one MIDI channel, and the
// document's list of them. So far the list hands out instruments and the
// percussion instrument; channel assignment, staff links and the port
// manager come with the MIDI model.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "midi/model/midi_object.h"

class CMidiInstrumentList;
class IScoreDocument;

class CMidiInstrument : public CMidiObject {
 public:
  CMidiInstrument() = default;
  CMidiInstrument(int32_t id, CMidiInstrumentList* list) : CMidiObject(id), m_pList(list) {}

  const std::string& GetName() const { return m_name; }
  void SetName(const std::string& name) { m_name = name; }
  bool IsDrum() const { return m_drum != 0; }
  void SetDrum(bool drum) { m_drum = drum ? 1 : 0; }
  // Own program 0-127; 255 follows the staff's instrument.
  uint8_t GetOwnProgram() const { return m_program; }
  void SetProgram(uint8_t program) { m_program = program; }
  // The own program; 0 while it follows a staff that is not linked.
  int32_t GetProgram() const { return m_program != 255 ? m_program : 0; }
  // MIDI channel 0-15 and output port (0 = the MIDI mapper, n+1 output
  // device n).
  int32_t GetChannel() const { return m_channel; }
  void SetChannel(int32_t channel) { m_channel = static_cast<uint8_t>(channel); }
  int32_t GetPort() const { return m_port; }
  void SetPort(int32_t port) { m_port = port; }
  // Channel and port fixed by the user, kept by the automatic assignment.
  bool IsLocked() const { return m_lock != 0; }
  void SetLocked(bool locked) { m_lock = locked ? 1 : 0; }
  // Halftones; 100 follows the staff's instrument.
  int32_t GetOwnTransposition() const { return m_transposition; }
  void SetOwnTransposition(int32_t halftones) { m_transposition = halftones; }

  int32_t GetPan() const { return m_pan; }
  int32_t GetVolume() const { return m_volume; }
  // Store the controller value and mark it as set by the user.
  void SetPan(int32_t value);
  void SetVolume(int32_t value);
  bool HasExplicitPan() const { return m_panExplicit != 0; }
  bool HasExplicitVolume() const { return m_volumeExplicit != 0; }

  // ---- What the port manager reads and assigns
  // Channel events and notes of the model that use the instrument.
  int32_t GetUseCount() const { return m_useCount; }
  void SetUseCount(int32_t count) { m_useCount = count; }
  int32_t GetNoteCount() const { return m_noteCount; }
  void SetNoteCount(int32_t count) { m_noteCount = count; }
  bool IsMuteSet() const { return m_mute != 0; }
  void SetMuteFlag(bool mute) { m_mute = mute ? 1 : 0; }
  bool HasProgram() const { return m_program != 255; }
  bool HasOwnTransposition() const { return m_transposition != 100; }
  // Resolved transposition of an instrument without a staff: its own or 0.
  int32_t GetTransposition() const { return HasOwnTransposition() ? m_transposition : 0; }
  // The program in effect at the play position, else the resolved program.
  uint8_t GetCurrentProgram() const {
    return m_currentProgram != 255 ? m_currentProgram : static_cast<uint8_t>(GetProgram());
  }
  // Takes the state of its channel slot (program, pan, volume,
  // transposition); a transposition equal to the followed one is stored as
  // "follow" (100).
  void ReadFromChannelSlot(uint8_t program, int32_t pan, int32_t volume, int32_t transposition);

 private:
  CMidiInstrumentList* m_pList = nullptr;
  uint8_t m_program = 255;
  uint8_t m_channel = 0;
  int32_t m_port = 0;
  uint8_t m_lock = 0;
  uint8_t m_drum = 0;
  int32_t m_transposition = 100;
  int32_t m_pan = 64;
  int32_t m_volume = 100;
  uint8_t m_panExplicit = 0;
  uint8_t m_volumeExplicit = 0;
  std::string m_name;
  int32_t m_useCount = 0;
  int32_t m_noteCount = 0;
  uint8_t m_mute = 0;
  uint8_t m_currentProgram = 255;
};

class CMidiInstrumentList {
 public:
  explicit CMidiInstrumentList(IScoreDocument* document) : m_pDocument(document) {}

  // A new instrument with the document's next object id, appended.
  CMidiInstrument* CreateInstrument();
  // The percussion instrument, created on first request ("Percussion", drum,
  // program 0, transposition 0).
  CMidiInstrument* GetPercussionInstrument();
  CMidiInstrument* FindPercussionInstrument() const { return m_pPercussion; }
  // Null when no instrument carries the id.
  CMidiInstrument* FindById(int32_t id) const;

  const std::vector<std::unique_ptr<CMidiInstrument>>& GetInstruments() const {
    return m_instruments;
  }

 private:
  IScoreDocument* m_pDocument;
  std::vector<std::unique_ptr<CMidiInstrument>> m_instruments;
  CMidiInstrument* m_pPercussion = nullptr;
};
