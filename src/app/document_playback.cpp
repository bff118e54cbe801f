// The score document's playback commands and what playback tells its views.
#include "app/app_shell.h"
#include "app/notevander4_app.h"
#include "app/notevander4_doc.h"
#include "app/play_highlight.h"
#include "midi/model/midi.h"
#include "midi/model/midi_hints.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_player.h"
#include "midi/model/midi_track.h"
#include "midi/performance/midi_conversion_choice.h"
#include "midi/performance/midi_port_manager.h"
#include "midi/performance/timer_binding.h"
#include "model/score.h"

namespace {
constexpr uint32_t kPlayCommand = 32869;
constexpr uint32_t kPlaySpaceCommand = 32922;
constexpr uint32_t kStopCommand = 32870;
constexpr uint32_t kRewindCommand = 32871;
constexpr uint32_t kRecordCommand = 22442;
constexpr uint32_t kConvertMidiToVazCommand = 32890;
constexpr uint32_t kDefaultTempoCommand = 32889;
}  // namespace

void CNotevander4Doc::UpdatePlayViews(int code, CHint* hint) {
  NotifyMidiViews(nullptr, code, hint);
  // The main window's mini console shows whether the document plays.
  if (code == nv::midi_update::kPlayState)
    CNotevander4App::CurrentShell().NotifyMiniConsole(*this, code);
  if (code != nv::midi_update::kPlayHighlight) return;
  const auto* played = dynamic_cast<const CPlayHighlight*>(hint);
  const auto* note = played ? dynamic_cast<const CMidiNote*>(played->GetEvent()) : nullptr;
  if (!note || !note->GetNoteChunk()) return;
  TNoteHighlight highlight{note->GetNoteChunk(), played->IsOn()};
  UpdateAllViews(nullptr, nv::midi_update::kPlayHighlight, &highlight);
}

bool CNotevander4Doc::OnPlayCommand(uint32_t command) {
  switch (command) {
    case kPlayCommand:
    case kPlaySpaceCommand: OnPlay(); return true;
    case kStopCommand: OnStop(); return true;
    case kRewindCommand: OnRewind(); return true;
    case kRecordCommand: OnRecord(); return true;
    case kConvertMidiToVazCommand: OnConvertMidiToVaz(); return true;
    case kDefaultTempoCommand: OnDefaultTempo(); return true;
    default: return false;
  }
}

bool CNotevander4Doc::UpdatePlayCommand(uint32_t command, bool& enabled) const {
  switch (command) {
    case kPlaySpaceCommand: enabled = true; return true;
    case kPlayCommand:
    case kStopCommand:
    case kRewindCommand: enabled = GetMidi() != nullptr; return true;
    case kRecordCommand: enabled = GetMidi() && IsRecordingAvailable(); return true;
    case kConvertMidiToVazCommand: enabled = CanConvertMidiToVaz(); return true;
    case kDefaultTempoCommand: enabled = true; return true;
    default: return false;
  }
}

void CNotevander4Doc::OnPlay() {
  CMidi* midi = GetMidi();
  if (!midi) return;
  // Recording comes with the recorder: a running one is stopped like a play.
  if (midi->IsRecording()) {
    midi->Stop();
  } else if (midi->IsPlaying()) {
    OnPause();
  } else {
    midi->Play();
  }
}

void CNotevander4Doc::OnPause() {
  if (CMidi* midi = GetMidi()) {
    if (midi->IsRecording())
      midi->Stop();
    else
      midi->Pause();
  }
}

void CNotevander4Doc::OnStop() {
  if (CMidi* midi = GetMidi()) midi->Stop();
}

void CNotevander4Doc::OnRewind() {
  CMidi* midi = GetMidi();
  if (!midi) return;
  OnStop();
  midi->SetCurrentTime(-1);
  NotifyMidiViews(nullptr, nv::midi_update::kPlayCursor, nullptr);
}

bool CNotevander4Doc::IsRecordingAvailable() const {
  const CMidiPortManager* ports = CMidiPortManager::GetInstance();
  return IsTimerLibraryLoaded() && ports && ports->GetInputMask() != 0;
}

void CNotevander4Doc::OnRecord() {
  CMidi* midi = GetMidi();
  if (!midi) return;
  IAppShell& shell = CNotevander4App::CurrentShell();
  if (m_pArmedView) {
    ClearRecordingArm();
  } else if (IsRecordingAvailable() && !midi->IsPlaying() && !midi->IsRecording()) {
    TRecordTracksChoice choice;
    if (shell.ChooseRecordTracks(*this, choice) && choice.track) {
      auto pianoRoll = [&](CMidiTrack* track) {
        return track ? shell.OpenMidiView(*this, 0, track->GetPart(), track) : nullptr;
      };
      m_pArmedView = pianoRoll(choice.track);
      m_pSecondArmedView = m_pArmedView ? pianoRoll(choice.secondTrack) : nullptr;
      m_splitKey = choice.splitKey;
      m_newTrackArmed = false;
      m_drumKitArmed = false;
    }
  }
  shell.NotifyMiniConsole(*this, nv::midi_update::kPlayState);
  shell.NotifyMidiConsole(*this, nv::midi_update::kPlayState, nullptr);
}

bool CNotevander4Doc::CanConvertMidiToVaz() const {
  const CMidi* midi = GetMidi();
  return midi && (!GetScore() || midi->GetScore() != GetScore());
}

void CNotevander4Doc::OnConvertMidiToVaz() {
  CMidi* midi = GetMidi();
  if (!midi) return;
  if (midi->IsRecording()) OnStop();
  TMidiConversionChoice choice;
  if (CNotevander4App::CurrentShell().AskMidiConversion(*midi, choice)) ConvertMidiToScore(choice);
  UpdateAllViews(nullptr);
}

void CNotevander4Doc::OnDefaultTempo() {
  CScore* score = GetScore();
  COperationManager* manager = GetOperationManager();
  if (!score || !manager) return;
  CScore::TDefaultTempo tempo = score->GetDefaultTempo();
  if (!CNotevander4App::CurrentShell().AskTempo(tempo.noteValue, tempo.dotted, tempo.perMinute) ||
      tempo == score->GetDefaultTempo())
    return;
  score->SetDefaultTempoUndoable(*manager, tempo.noteValue, tempo.dotted, tempo.perMinute);
}
