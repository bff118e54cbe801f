#pragma once
// The hidden playback window: the one owner of the running state of
// playback for the whole program. It receives the timer library's messages
// (through its relay, on the user-interface thread), starts and stops the
// library's clock for the current player, and sends immediate words to the
// output ports. One instance lives from start-up to exit; only one player
// is current at a time. Needs a Qt application object (Qt Core only).
#include <cstdint>
#include <memory>

class CMidi;
class CMidiInstrument;
class CMidiNote;
class CMidiPlayer;
class CMidiTrackEvent;
class CTimerMessageRelay;
class ITimerMessageSink;

class CMidiPlayback {
 public:
  CMidiPlayback();
  // Stops, releases the current player, clears the global instance.
  ~CMidiPlayback();
  CMidiPlayback(const CMidiPlayback&) = delete;
  CMidiPlayback& operator=(const CMidiPlayback&) = delete;
  // The instance while it lives, else null.
  static CMidiPlayback* GetInstance();

  // What the timer library posts its messages to.
  ITimerMessageSink* GetMessageSink() const;
  // One message of the library (WM_PERIOD, WM_TAKENEVENT, WM_PLAYEND,
  // WM_INPUTEVENT); answers whether it was one of them.
  bool OnTimerMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

  bool IsPlaying() const { return m_playing; }
  bool IsRecording() const { return m_recording; }
  CMidiPlayer* GetPlayer() const { return m_pPlayer; }
  // Stops the current player first; the new one (may be the same) sends
  // its setup words.
  void SetPlayer(CMidiPlayer* player);
  // The player goes away: stopped when current, and no longer current.
  void ForgetPlayer(CMidiPlayer* player);

  // Only when playing: stops recording, the clock and the sound, then tells
  // the current player.
  void Stop();
  // Starts the current player from its play time; false when nothing
  // started (the player is then reset).
  bool StartPlay();
  // Records of the type (0 real time, 1 drum kit, 2 step time) with the
  // current player's recorder; false when nothing started.
  bool StartRecord(int32_t type);
  bool StartRecordAt(int32_t time, int32_t end, bool synchro, int32_t type);
  // The option flags and the metronome words (port, channel, pitches,
  // volumes, lead-in) from the recording settings.
  void SendMetronomeSetup() const;
  bool StartTimerAt(int32_t time);
  // The same with the clock held (linear mode: GoToTime moves it).
  bool RestartTimerAt(int32_t time);
  void GoToTime(int32_t time);

  // A word at once to every output port in use.
  void SendToOutputs(uint32_t word) const;
  // Words first, first + step, ... of the event: count <= 0 means its word
  // count, first 0 means step.
  void SendEventWords(const CMidiTrackEvent& event, int32_t step, int32_t first,
                      int32_t count) const;
  // The port manager's output mask, or the built-in synthesizer alone
  // without a port manager.
  static uint32_t GetOutputMask();

  // MIDI thru: input echoed to the outputs in use. False without a port
  // manager; with `enabled` off nothing starts (true).
  static bool StartEchoIfEnabled(bool enabled);
  static void StopEcho();

  // --- preview notes (note entry, the piano roll, the drum set dialog)
  static constexpr int32_t kPreviewVelocity = 85;
  // Sounds the key at velocity 85 for the duration (ticks at the current
  // player's tempo; without a player a quarter of 120 ticks lasts 500 ms),
  // or until the next preview or StopPreview when sustained. Nothing for a
  // duration <= 0 without sustain.
  void PlayPreviewNote(int32_t key, int32_t durationTicks, CMidiInstrument* instrument,
                       bool sustain);
  void StopPreview();
  // Stops the preview when its instrument belongs to the model.
  void StopPreviewOfMidi(const CMidi* midi);
  bool IsPreviewSounding() const { return m_previewSounding; }
  // How long the last timed preview lasts, in milliseconds.
  int32_t GetPreviewMilliseconds() const { return m_previewMs; }

 private:
  class CPreviewTimer;
  void StopPreviewNote();
  bool StartClock(int32_t time, bool held);

  bool m_playing = false;
  bool m_recording = false;
  CMidiPlayer* m_pPlayer = nullptr;
  std::unique_ptr<CTimerMessageRelay> m_pRelay;
  std::unique_ptr<CMidiNote> m_pPreview;
  CMidiInstrument* m_pPreviewInstrument = nullptr;
  bool m_previewSounding = false;
  int32_t m_previewMs = 0;
  std::unique_ptr<CPreviewTimer> m_pPreviewTimer;
};
