#pragma once
// The playing set-up of one score voice or one MIDI channel (channel and
// port, program, transposition, pan, volume, mute and solo, drums), and the
// document's list of them. Every channel event points to the instrument it
// plays on and every instrument counts its uses; the list re-synchronises the
// port manager's channel assignment when instruments come into or fall out
// of use. An instrument linked to a staff voice follows the staff's entry of
// the score's instrument table where it has no value of its own.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "midi/model/midi_instrument_handle.h"
#include "midi/model/midi_object.h"

class CMidi;
class CMidiInstrumentList;
class CMidiTrack;
class COperationManager;
class CStaff;
class IScoreDocument;
struct TInstrumentTemplate;

class CMidiInstrument : public CMidiObject {
 public:
  // Own values that stand for "follow the staff's instrument".
  static constexpr uint8_t kFollowProgram = 255;
  static constexpr int32_t kFollowTransposition = 100;

  CMidiInstrument() = default;
  CMidiInstrument(int32_t id, CMidiInstrumentList* list) : CMidiObject(id), m_pList(list) {}

  CMidiInstrumentList* GetList() const { return m_pList; }
  // What the channel events that play on the instrument hold of it.
  uint32_t GetHandle() const { return m_handle.Get(); }
  // The model of the list's document; null without list or document.
  CMidi* GetMidi() const;

  // --- Staff link
  CStaff* GetStaff() const { return m_pStaff; }
  CStaff* GetStaff(int32_t& voice) const {
    voice = m_voice;
    return m_pStaff;
  }
  void LinkToStaff(CStaff* staff, int32_t voice);
  // A staff voice's instrument takes the voice's stored setup: port,
  // channel, lock, transposition, mix and mute (its program follows the
  // record through GetProgram).
  void TakeStaffVoiceSetup();
  // With a staff the voice, else the channel.
  int32_t GetChannelOrVoice() const { return m_pStaff ? m_voice : m_channel; }

  // --- Stored values (no notification)
  void SetChannel(int32_t channel) { m_channel = static_cast<uint8_t>(channel); }
  void SetPort(int32_t port) { m_port = port; }
  void SetLocked(bool locked) { m_lock = locked ? 1 : 0; }
  void SetDrum(bool drum) { m_drum = drum ? 1 : 0; }
  void SetProgram(uint8_t program) { m_program = program; }
  void SetOwnTransposition(int32_t halftones) { m_transposition = halftones; }
  // MIDI channel 0-15 and output port (0 = the MIDI mapper, n+1 output
  // device n).
  int32_t GetChannel() const { return m_channel; }
  int32_t GetPort() const { return m_port; }
  // Channel and port fixed by the user, kept by the automatic assignment.
  bool IsLocked() const { return m_lock != 0; }
  bool IsOwnDrum() const { return m_drum != 0; }
  uint8_t GetOwnProgram() const { return m_program; }
  int32_t GetOwnTransposition() const { return m_transposition; }
  bool HasProgram() const { return m_program != kFollowProgram; }
  bool HasOwnTransposition() const { return m_transposition != kFollowTransposition; }

  // --- Resolved values
  // The own program, else the staff instrument's, else 0.
  int32_t GetProgram() const;
  // The program in effect at the play position, else the resolved program.
  uint8_t GetCurrentProgram() const;
  // Stores it and tells the port manager the program now in effect.
  void SetCurrentProgram(uint8_t program);
  // With a staff the staff instrument's drum flag, else the own flag.
  bool IsDrum() const;
  // The own value, else the staff instrument's (0 without staff).
  int32_t GetTransposition() const;
  // The staff's own value is stored as "follow", so that a later change of
  // the staff is followed; the port manager is told.
  void SetTransposition(int32_t halftones);
  int32_t GetPan() const { return m_pan; }
  int32_t GetVolume() const { return m_volume; }
  // Store the controller value, mark it as set by the user and tell the
  // port manager.
  void SetPan(int32_t value);
  void SetVolume(int32_t value);
  bool HasExplicitPan() const { return m_panExplicit != 0; }
  bool HasExplicitVolume() const { return m_volumeExplicit != 0; }
  // Puts back stored pan and volume with their flags (no notification).
  void RestoreMix(int32_t pan, int32_t volume, bool panExplicit, bool volumeExplicit) {
    m_pan = pan;
    m_volume = volume;
    m_panExplicit = panExplicit ? 1 : 0;
    m_volumeExplicit = volumeExplicit ? 1 : 0;
  }
  // The staff's name when linked, else the own name.
  std::string GetName() const;
  // Stores the own name; a linked staff with another name takes it too.
  void SetName(const std::string& name);
  const std::string& GetOwnName() const { return m_name; }
  // The name of the current program under the list's naming scheme; empty
  // without list or with the own drum flag.
  std::string GetProgramName() const;
  // The display colour of the instrument's notes (RGB).
  uint32_t GetColour() const;

  // Channel and port equal; true for null.
  bool SameChannelPort(const CMidiInstrument* other) const;
  // Program, channel, port, transposition, lock and drum flag.
  void CopySettings(const CMidiInstrument& other);
  // A copy with the same id, without list or staff, holding the resolved
  // program, drum flag, name and transposition.
  std::unique_ptr<CMidiInstrument> CloneResolved() const;
  // Takes the state of its channel slot (program, pan, volume,
  // transposition); a transposition equal to the followed one is stored as
  // "follow".
  void ReadFromChannelSlot(uint8_t program, int32_t pan, int32_t volume, int32_t transposition);

  // --- Mute and solo, shared by all instruments of one channel and port
  bool IsSolo() const;
  // With a soloed instrument in the list everything else on other channels
  // is muted; otherwise the own flag.
  bool IsMuted() const;
  void SetSolo(bool on);
  // Sets the flag here and on every instrument of the list on the same
  // channel and port.
  void SetMute(bool on);
  bool IsMuteSet() const { return m_mute != 0; }
  void SetMuteFlag(bool mute) { m_mute = mute ? 1 : 0; }

  // --- Use counts: channel events of the model that play on the instrument
  // (a note counts in both).
  int32_t GetUseCount() const { return m_useCount; }
  void SetUseCount(int32_t count) { m_useCount = count; }
  int32_t GetNoteCount() const { return m_noteCount; }
  void SetNoteCount(int32_t count) { m_noteCount = count; }
  // One use more or less; a count that reaches or leaves 0 marks the
  // instrument changed.
  void AddUse(bool note) {
    if (m_useCount++ == 0) m_changed = 1;
    if (note && m_noteCount++ == 0) m_changed = 1;
  }
  void ReleaseUse(bool note);
  bool IsChanged() const { return m_changed != 0; }
  void SetChanged(bool changed) { m_changed = changed ? 1 : 0; }

  // --- Playback and editing
  // Reset controllers, program, transposition, pan, volume, then the mute
  // state, at once to the outputs. The sending calls are defined on the
  // playback side (midi_instrument_words.cpp), with the words they send.
  void SendSetup() const;
  void SendMuteState() const;
  // The program, pan or volume in effect in the track at the tick: the last
  // event of its kind at or before it that plays on this instrument
  // (defaults 64 and 100); pan and volume drop their explicit flags.
  void ReadProgramAt(const CMidiTrack* track, int32_t tick);
  void ReadPanAt(const CMidiTrack* track, int32_t tick);
  void ReadVolumeAt(const CMidiTrack* track, int32_t tick);
  // Undoable "Change instrument"; nothing when the program is in effect.
  bool ChangeProgram(COperationManager& manager, int32_t program);
  // Undoable "Change controller value" in every track that uses the
  // instrument: the control change of the controller at the tick or after
  // it that plays on this instrument, or a new one at the tick.
  void ChangeController(COperationManager& manager, int32_t tick, int32_t controller,
                        int32_t value);
  // Undoable "Delete instrument".
  bool Delete(COperationManager& manager);

 private:
  friend class CMidiInstrumentList;
  // The staff's entry of the score's instrument table; null without one.
  const TInstrumentTemplate* GetStaffTemplate() const;
  // The last control change of the controller at or before the tick that
  // plays on this instrument: its 7-bit value, else the default.
  int32_t ReadControllerAt(const CMidiTrack* track, int32_t tick, int32_t controller,
                           int32_t fallback) const;

  CMidiInstrumentList* m_pList = nullptr;
  int32_t m_useCount = 0;
  int32_t m_noteCount = 0;
  uint8_t m_changed = 0;
  CStaff* m_pStaff = nullptr;
  int32_t m_voice = -1;
  uint8_t m_program = kFollowProgram;
  uint8_t m_currentProgram = kFollowProgram;
  uint8_t m_channel = 0;
  int32_t m_port = 0;
  uint8_t m_lock = 0;
  uint8_t m_drum = 0;
  int32_t m_transposition = kFollowTransposition;
  int32_t m_pan = 64;
  int32_t m_volume = 100;
  uint8_t m_mute = 0;
  uint8_t m_panExplicit = 0;
  uint8_t m_volumeExplicit = 0;
  std::string m_name;
  CMidiInstrumentHandle m_handle{this};
};

// Controller 123 (All Notes Off) on the instrument's channel, at once.
void SendAllNotesOff(const CMidiInstrument& instrument);
// Undoable "Insert instrument" in the model's list under a new id; answers
// the instrument found there by that id.
CMidiInstrument* InsertMidiInstrument(COperationManager& manager, CMidi* midi, int32_t program,
                                      int32_t port, int32_t channel, bool drum, bool lock);

// The instruments of a document (or of a MIDI clipboard copy, which has no
// document). Events point to the instruments they play on, so the model that
// uses a list goes before it.
class CMidiInstrumentList {
 public:
  explicit CMidiInstrumentList(IScoreDocument* document) : m_pDocument(document) {}
  CMidiInstrumentList(const CMidiInstrumentList&) = delete;
  CMidiInstrumentList& operator=(const CMidiInstrumentList&) = delete;

  IScoreDocument* GetDocument() const { return m_pDocument; }
  // The model a list without document belongs to.
  void SetModel(CMidi* midi) { m_pModel = midi; }
  // The document's model, else the list's own.
  CMidi* GetMidi() const;

  // A new instrument with the document's next object id (-1 without a
  // document), appended.
  CMidiInstrument* CreateInstrument();
  // Takes the instrument (nothing when it is in the list already): it joins
  // this list and gets the document's next id when it has none.
  CMidiInstrument* AddInstrument(std::unique_ptr<CMidiInstrument> instrument);
  // Deletes the instrument and drops its entry; the solo and percussion
  // links to it go too.
  void RemoveInstrument(CMidiInstrument* instrument);
  void DeleteAll();
  // Null when no instrument carries the id.
  CMidiInstrument* FindById(int32_t id) const;
  bool Contains(const CMidiInstrument* instrument) const;
  const std::vector<std::unique_ptr<CMidiInstrument>>& GetInstruments() const {
    return m_instruments;
  }

  // The percussion instrument, created on first request ("Percussion", drum,
  // program 0, transposition 0).
  CMidiInstrument* GetPercussionInstrument();
  CMidiInstrument* FindPercussionInstrument() const { return m_pPercussion; }
  CMidiInstrument* GetSolo() const { return m_pSolo; }
  // Null, or an instrument of this list.
  void SetSolo(CMidiInstrument* instrument);
  // The score's instrument naming scheme, else General MIDI.
  int GetNamingScheme() const;

  void MarkAllChanged();
  void SendSetupOfUsed() const;
  // Without a document true at once. While playback holds any instrument of
  // the list with the port manager, nothing changes and the answer is false.
  // Otherwise, when an instrument came into or fell out of use, the list is
  // sorted (staff instruments by part, staff and voice first, the others by
  // port and channel) and the port manager assigns channels anew.
  bool Resync();
  // After Resync, the first instrument on the channel; null when none.
  CMidiInstrument* FindByChannel(int32_t channel);
  // In one transaction, every unused instrument but the percussion one is
  // deleted undoably.
  void DeleteUnused(COperationManager& manager);
  // Every used instrument reads its pan, volume and program at the tick
  // from the last track of the model that uses it.
  void ReadControllerStates(int32_t tick);
  // The instrument a track's events take: a staff track's voice (clamped to
  // 0-3; created on demand), else the first instrument on the channel
  // (clamped to 0-15), inserted undoably with transposition 0 when none.
  CMidiInstrument* GetTrackInstrument(COperationManager& manager, CMidiTrack* track,
                                      int32_t channelOrVoice, int32_t program, bool drum);
  // The instrument linked to the staff voice, created and linked when none
  // (null without a document).
  CMidiInstrument* GetStaffVoiceInstrument(CStaff* staff, int32_t voice);

 private:
  void SortInInstrumentOrder();

  IScoreDocument* m_pDocument;
  CMidi* m_pModel = nullptr;
  std::vector<std::unique_ptr<CMidiInstrument>> m_instruments;
  CMidiInstrument* m_pSolo = nullptr;
  CMidiInstrument* m_pPercussion = nullptr;
};
