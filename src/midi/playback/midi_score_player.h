#pragma once
// The player of one MIDI document: keeps the play position (per part, in
// MIDI time, and along the play order in play time) and the play range,
// sends the setup words, feeds the timer library through its feeder, and
// turns the library's messages back into positions and view updates. The
// document owns it; the playback window runs the clock for the current one.
//
// Without linear mode the bars play in play order, with repeats and jumps;
// in linear mode the stored timeline plays, and can run backwards.
#include <cstdint>
#include <memory>
#include <vector>

#include "midi/model/midi_player.h"
#include "midi/playback/midi_port_manager.h"

class CHint;
class CMidi;
class TPlayOrder;
class CMidiPlayFeeder;
class CMidiRecorder;
class CMidiSystem;
class CMidiTrackEvent;

// The port manager sees a model's instrument list through this.
class CMidiModelPortDocument : public IMidiPortDocument {
 public:
  explicit CMidiModelPortDocument(CMidi& midi) : m_midi(midi) {}
  CMidiInstrumentList* GetPortInstrumentList() override;
  bool UpdateInstrumentList() override;
  bool HasScore() const override;
  int GetNormalStaffIndex(const CMidiInstrument& instrument) const override;

 private:
  CMidi& m_midi;
};

class CMidiPlayer : public IMidiPlayer {
 public:
  explicit CMidiPlayer(CMidi& midi);
  ~CMidiPlayer() override;
  CMidiPlayer(const CMidiPlayer&) = delete;
  CMidiPlayer& operator=(const CMidiPlayer&) = delete;

  // Models made from now on get a player of this kind.
  static void InstallFactory();

  // --- IMidiPlayer
  bool IsPlaying() const override;
  bool IsRecording() const override;
  bool HasLeftStart() const override { return !m_atStart; }
  bool IsLinear() const override { return m_linear; }
  void Play(bool linear) override;
  void Record(int32_t type) override;
  void Pause() override;
  void Reset() override;
  void OnTrackInserted(CMidiTrack* track) override;
  void OnTrackRemoved(CMidiTrack* track) override;
  void OnEventRemoved(CMidiTrackEvent* event) override;
  IMidiRecordTargets* GetRecordTargets(bool make) override;

  CMidi* GetMidi() const { return m_pMidi; }
  CMidiPlayFeeder* GetFeeder() const { return m_pFeeder.get(); }
  CMidiPlayFeeder& Feeder();
  CMidiRecorder* GetRecorder() const { return m_pRecorder.get(); }
  CMidiRecorder& Recorder();
  int32_t GetRecordType() const { return m_recordType; }
  void SetLinearMode(bool linear) { m_linear = linear; }

  // --- positions and range
  int32_t GetPosition() const override { return m_position; }
  // MIDI tick of each part; -2 once the part has ended.
  const std::vector<int32_t>& GetPartPositions() const { return m_partPositions; }
  int32_t GetPartPosition(int32_t part) const;
  void SetPartPosition(int32_t part, int32_t tick);
  // Seeks to the MIDI time (not before the range start).
  void SetPosition(int32_t midiTime) override;
  // A played event moved the position, nothing else.
  void MovePosition(int32_t tick) { m_position = tick; }
  int32_t GetCurrentPlayTime() const { return m_playTime; }
  void SetCurrentPlayTime(int32_t playTime) { m_playTime = playTime; }
  int32_t GetStartOffset() const { return m_startOffset; }
  int32_t GetRangeStart() const { return m_rangeStart; }
  int32_t GetRangeEnd() const { return m_rangeEnd; }
  int32_t GetRangeEndPlayTime() const { return m_rangeEndPlayTime; }
  bool IsLooping() const { return m_loop; }
  bool IsRecordingFlagSet() const { return m_recording; }
  CMidiSystem* GetCurrentBar() const { return m_pBar; }
  int32_t GetBarRepetition() const { return m_barRepetition; }

  int32_t GetFirstSelectedBarTime() const;
  int32_t PlayTimeToMidiTime(int32_t part, int32_t playTime) const;
  int32_t MidiTimeToPlayTime(int32_t part, int32_t midiTime) const;
  int32_t GetPartPlayLength(int32_t part) const;
  void SetPositions(int32_t playTime, bool withMarks);
  void SetPositionsFromMidi(int32_t midiTime, bool withMarks);
  void Seek(int32_t playTime);
  void StepMeasures(int32_t count) override;
  void UpdatePosition(int32_t midiTime);

  // --- setup and start
  void SendSetup();
  void PrepareStart();
  void PrepareRecord(int32_t type);
  void SendTempo();
  void SetTempoOverride(int32_t bpm);
  void ResetTempo();
  // The console's Default: the score tempo, the instruments' pan, volume
  // and program as their tracks have them at the position, all sent again
  // with the setup words and the port volumes.
  void ResetDefaults();
  bool IsTempoOverridden() const { return m_tempoOverride; }
  int32_t GetTempo() const { return m_tempo; }
  // A played tempo event (ignored while the tempo is overridden).
  void OnTempoPlayed(int32_t microseconds);
  void GoToTime(int32_t time) override;

  // --- the library's messages (ignored unless current and playing)
  void OnPeriod(int32_t timerTime);
  void OnEventTaken(int32_t timerTime, uintptr_t cookie);
  void OnPlayEnd();
  void OnInputEvent();
  // Called by the playback window when it stopped.
  void OnStopped();

  // What every view of the document hears (code, hint).
  void NotifyViews(int code, CHint* hint) const;

 private:
  bool IsCurrent() const;
  // Reset, division, tempo and transposition words.
  void SendSetupWords();
  // Built afresh each time: bars may have changed since the last call.
  std::unique_ptr<TPlayOrder> PlayOrderOf(int32_t part) const;

  CMidi* m_pMidi;
  std::unique_ptr<CMidiPlayFeeder> m_pFeeder;
  std::unique_ptr<CMidiRecorder> m_pRecorder;
  int32_t m_recordType = 0;
  int32_t m_rangeStart = -1;
  int32_t m_rangeEnd = -1;
  int32_t m_rangeEndPlayTime = -1;
  int32_t m_position = -1;
  std::vector<int32_t> m_partPositions;
  std::vector<int32_t> m_endMarks;
  int32_t m_playTime = 0;
  int32_t m_startOffset = 0;
  bool m_atStart = true;
  bool m_loop = false;
  bool m_linear = false;
  bool m_recording = false;
  int32_t m_tempo = 500000;
  bool m_tempoOverride = false;
  CMidiSystem* m_pBar = nullptr;
  int32_t m_barRepetition = 0;
};
