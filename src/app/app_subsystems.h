#pragma once
// What start-up, shut-down and message routing ask of subsystems that plug
// into the application: the performance side (playback window, timer
// library, MIDI ports, computer-keyboard map), the instrument-name lists
// and the last-used guitar chord, the tool cursors, the step-time keypad,
// scanning and crash recovery. The defaults do nothing and report success,
// for tests and tools that run without these subsystems.
#include <string>

class IAppSubsystems {
 public:
  virtual ~IAppSubsystems() = default;

  // The readers and writers of the file formats besides VAZ, with the
  // document templates.
  virtual void RegisterDocumentFormats() {}
  // Tool cursors; false shows that they are missing (start-up goes on).
  virtual bool LoadCursorLibrary() { return true; }
  // Names the last-used guitar chord, as no chord chosen yet.
  virtual void SetLastGuitarChordName(const std::string& /*name*/) {}
  // The playback window and the timer library (which reports its own
  // failures).
  virtual void CreatePlaybackWindow() {}
  virtual void InitTimerLibrary() {}
  // The custom instrument and drum names from the file, or the standard
  // names when it cannot be read.
  virtual void LoadCustomInstrumentNames(const std::string& /*file*/) {}
  virtual void CreateMidiPortManager() {}
  // MIDI thru, when its setting is on.
  virtual void StartEchoIfEnabled() {}
  virtual bool IsTwainInstalled() { return false; }
  // Offers the scores saved automatically before a crash.
  virtual void RecoverAutosavedJobs() {}
  // Destroys the playback window, the MIDI port manager and the
  // computer-keyboard map, where they exist, in that order.
  virtual void ShutDownMidi() {}
  // A key for the computer-keyboard MIDI map, then the step-time keypad;
  // true when one of them consumed it.
  virtual bool RouteKey(int /*key*/, bool /*pressed*/, bool /*autoRepeat*/) { return false; }
};
