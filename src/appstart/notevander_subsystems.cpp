/*
 * Connects the application's start-up, shut-down and key hooks to the modules that do the work,
 * mostly by passing the call on. The MIDI hooks share state: the playback object must be created
 * before the timer library starts, because the library is given its message sink. ShutDownMidi
 * takes the MIDI parts down again, and the destructor calls it as well.
 */
#include "appstart/notevander_subsystems.h"

#include "app/autosave_recovery.h"
#include "app/notevander4_app.h"
#include "app/program_document_formats.h"
#include "appstart/timer_library_startup.h"
#include "editor/palette_set.h"
#include "imaging/sane_scanner.h"
#include "midi/model/midi_player.h"
#include "midi/playback/midi_keyboard_map.h"
#include "midi/playback/midi_playback.h"
#include "midi/playback/midi_port_manager.h"
#include "midi/playback/midi_score_player.h"
#include "midi/playback/step_keypad.h"
#include "midi/playback/timer_binding.h"
#include "model/instrument_names.h"
#include "options/option_ids.h"
#include "platform/draw/music_font.h"

// Defined here and not in the header, because the unique_ptr members need the complete playback
// and port manager types.
CNotevanderSubsystems::CNotevanderSubsystems() = default;

CNotevanderSubsystems::~CNotevanderSubsystems() {
  ShutDownMidi();
}

void CNotevanderSubsystems::RegisterDocumentFormats() {
  RegisterProgramDocumentFormats();
}

// The leading :: below selects the free function; without it the name would find this method
// itself.
void CNotevanderSubsystems::LoadCustomInstrumentNames(const std::string& file) {
  ::LoadCustomInstrumentNames(std::filesystem::path(file));
}

void CNotevanderSubsystems::RecoverAutosavedJobs() {
  // Without an application object there is nothing to recover into, so the call does nothing.
  if (CNotevander4App* app = CNotevander4App::Get()) ::RecoverAutosavedJobs(*app);
}

bool CNotevanderSubsystems::LoadCursorLibrary() {
  const bool loaded = nv::IsMusicFontPresent();
  // The palette set is told the result as well as the caller.
  nv::ThePaletteSet().SetCursorLibraryLoaded(loaded);
  return loaded;
}

// Whether the scanner library starts; listing scanners can take seconds on
// a network, so it waits for Acquire or Select Scanner.
bool CNotevanderSubsystems::IsTwainInstalled() {
  return nv::IsScannerLibraryPresent();
}

void CNotevanderSubsystems::CreatePlaybackWindow() {
  CMidiPlayer::InstallFactory();
  // A repeated call keeps the existing playback object and with it the sink the timer library was
  // given.
  if (!m_pPlayback) m_pPlayback = std::make_unique<CMidiPlayback>();
}

void CNotevanderSubsystems::InitTimerLibrary() {
  // Without a playback object the library is not started, and nothing is reported.
  if (m_pPlayback) ::InitTimerLibrary(m_pPlayback->GetMessageSink());
}

void CNotevanderSubsystems::CreateMidiPortManager() {
  if (!m_pPortManager)
    m_pPortManager = std::make_unique<CMidiPortManager>(nullptr, CNotevander4App::Get());
}

void CNotevanderSubsystems::StartEchoIfEnabled() {
  const CNotevander4App* app = CNotevander4App::Get();
  CMidiPlayback::StartEchoIfEnabled(app && app->GetSettingBool(nv::opt::kMidiEcho));
}

void CNotevanderSubsystems::ShutDownMidi() {
  // Playback is stopped and destroyed before the timer library is freed. The pointers are null
  // afterwards, so a second run, from the destructor, skips Stop; the other calls are repeated and
  // must allow that.
  if (m_pPlayback) m_pPlayback->Stop();
  CMidiPlayback::StopEcho();
  m_pPlayback.reset();
  m_pPortManager.reset();
  ShutDownKeyboardMap();
  FreeTimerLibrary();
  SetMidiPlayerFactory({});
}

bool CNotevanderSubsystems::RouteKey(int key, bool pressed, bool autoRepeat) {
  // A key the keyboard map takes ends here, so the keypad does not see it.
  if (GetMidiKeyboardMap().OnKey(key, pressed, autoRepeat)) return true;
  return RouteStepKeypadKey(key, pressed);
}
