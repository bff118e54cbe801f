#pragma once
// The subsystems that plug into the application's start-up and shut-down,
// as the program runs them. The last-used guitar chord keeps the default of
// IAppSubsystems: the chord dialogs' own record of it starts as "undefined".
#include <memory>

#include "app/app_subsystems.h"

class CMidiPlayback;
class CMidiPortManager;

class CNotevanderSubsystems : public IAppSubsystems {
 public:
  CNotevanderSubsystems();
  ~CNotevanderSubsystems() override;

  void RegisterDocumentFormats() override;
  // The tool cursors are drawn from the music font: without the font there
  // are none.
  bool LoadCursorLibrary() override;
  // Scanning needs the scanner access library.
  bool IsTwainInstalled() override;
  void RecoverAutosavedJobs() override;
  // The custom names of the file last used, else the General MIDI names.
  void LoadCustomInstrumentNames(const std::string& file) override;
  // Sound out of the box: the playback window with the player factory, the
  // built-in timer library, the port manager (the built-in synthesizer
  // when no device was chosen) and MIDI thru when it is set.
  void CreatePlaybackWindow() override;
  void InitTimerLibrary() override;
  void CreateMidiPortManager() override;
  void StartEchoIfEnabled() override;
  void ShutDownMidi() override;
  // The drum kit's keys while a drum-kit take runs, then the step-time
  // keypad's while a step-time take runs.
  bool RouteKey(int key, bool pressed, bool autoRepeat) override;

 private:
  std::unique_ptr<CMidiPlayback> m_pPlayback;
  std::unique_ptr<CMidiPortManager> m_pPortManager;
};
