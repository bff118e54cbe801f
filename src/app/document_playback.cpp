// The score document's playback commands and what playback tells its views.
#include <algorithm>
#include <iterator>

#include "app/app_shell.h"
#include "app/midi_event_rows.h"
#include "app/midi_view.h"
#include "app/notevander4_app.h"
#include "app/notevander4_doc.h"
#include "app/play_highlight.h"
#include "history/operation_manager.h"
#include "midi/conversion/midi_conversion_choice.h"
#include "midi/conversion/midi_quantizer.h"
#include "midi/model/midi.h"
#include "midi/model/midi_hints.h"
#include "midi/model/midi_instrument.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_player.h"
#include "midi/model/midi_port_services.h"
#include "midi/model/midi_style.h"
#include "midi/model/midi_track.h"
#include "model/score.h"
#include "options/option_ids.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace {
constexpr uint32_t kPlayCommand = 32869;
constexpr uint32_t kPlaySpaceCommand = 32922;
constexpr uint32_t kStopCommand = 32870;
constexpr uint32_t kRewindCommand = 32871;
constexpr uint32_t kPlayRangeCommand = 32881;
constexpr uint32_t kRecordCommand = 22442;
constexpr uint32_t kRecordNewTrackCommand = 33176;
constexpr uint32_t kStepTimeRecordCommand = 22459;
constexpr uint32_t kVirtualDrumKitCommand = 32883;
constexpr uint32_t kExternalTimerCommand = 22450;
constexpr uint32_t kSynchroStartCommand = 22451;
constexpr uint32_t kMetronomeCommand = 22453;
constexpr uint32_t kMetronomeSettingsCommand = 22474;
constexpr uint32_t kPlaybackConsoleCommand = 32872;
constexpr uint32_t kNewMidiViewCommand = 22411;
constexpr uint32_t kPianoRollCommand = 33131;
constexpr uint32_t kEventListCommand = 33132;
constexpr uint32_t kOverviewCommand = 33133;
constexpr uint32_t kKaraokeViewCommand = 33134;
constexpr uint32_t kConvertMidiToVazCommand = 32890;
constexpr uint32_t kSwingCommand = 32794;
constexpr uint32_t kDrumPatternCommand = 22466;
constexpr uint32_t kDefaultTempoCommand = 32889;
constexpr uint32_t kInstrumentTemplatesCommand = 32816;

// Every command the document takes, for windows that have no document.
constexpr uint32_t kDocumentCommands[] = {kPlayCommand,
                                          kPlaySpaceCommand,
                                          kStopCommand,
                                          kRewindCommand,
                                          kPlayRangeCommand,
                                          kRecordCommand,
                                          kRecordNewTrackCommand,
                                          kStepTimeRecordCommand,
                                          kVirtualDrumKitCommand,
                                          kExternalTimerCommand,
                                          kSynchroStartCommand,
                                          kMetronomeCommand,
                                          kMetronomeSettingsCommand,
                                          kPlaybackConsoleCommand,
                                          kNewMidiViewCommand,
                                          kPianoRollCommand,
                                          kEventListCommand,
                                          kOverviewCommand,
                                          kKaraokeViewCommand,
                                          kConvertMidiToVazCommand,
                                          kSwingCommand,
                                          kDrumPatternCommand,
                                          kDefaultTempoCommand,
                                          kInstrumentTemplatesCommand};

// The option each toggle command switches.
struct TPlayOptionToggle {
  uint32_t command;
  int32_t setting;
};
constexpr TPlayOptionToggle kPlayOptionToggles[] = {
    {kExternalTimerCommand, nv::opt::kExternalTimer},
    {kSynchroStartCommand, nv::opt::kSynchronisedStart},
    {kMetronomeCommand, nv::opt::kMetronomeOn},
};

// The MIDI view kinds of the view commands.
constexpr int32_t kPianoRollKind = 0;
constexpr int32_t kEventListKind = 1;
constexpr int32_t kOverviewKind = 2;
constexpr int32_t kKaraokeKind = 3;

const TPlayOptionToggle* FindPlayOptionToggle(uint32_t command) {
  for (const TPlayOptionToggle& toggle : kPlayOptionToggles)
    if (toggle.command == command) return &toggle;
  return nullptr;
}

// Null when the MIDI model gives no player or the player no recorder; the recording methods then
// return without starting anything.
IMidiRecordTargets* RecorderOf(CMidi& midi) {
  IMidiPlayer* player = midi.GetPlayer(true);
  return player ? player->GetRecordTargets(true) : nullptr;
}

// The use counters of the drum instruments add up to something.
bool HasUsedDrums(const CMidiInstrumentList* list) {
  if (!list) return false;
  // Summed in 64 bits, so that adding up many counters does not overflow.
  int64_t total = 0;
  for (const auto& instrument : list->GetInstruments())
    if (instrument->IsDrum()) total += instrument->GetUseCount();
  return total > 0;
}

// Swing has no flag of its own: the class of the current style object is the state, which both
// OnSwing and the command's check mark read.
bool IsSwinging(const CMidi& midi) {
  return dynamic_cast<const CStyleSwing*>(midi.GetStyle().get()) != nullptr;
}
}  // namespace

// Spreads a playback message by its code. The MIDI views get every code, the mini console just the
// play state, and the remaining views just highlights that lead to a note of the score.
void CNotevander4Doc::UpdatePlayViews(int code, CHint* hint) {
  NotifyMidiViews(nullptr, code, hint);
  // The main window's mini console shows whether the document plays.
  if (code == nv::midi_update::kPlayState)
    CNotevander4App::CurrentShell().NotifyMiniConsole(*this, code);
  if (code != nv::midi_update::kPlayHighlight) return;
  // The cast gives null for a missing hint or one of another class, and such a message ends at the
  // test below.
  const auto* played = dynamic_cast<const CPlayHighlight*>(hint);
  const auto* note = played ? dynamic_cast<const CMidiNote*>(played->GetEvent()) : nullptr;
  if (!note || !note->GetNoteChunk()) return;
  // The hint lives on the stack, so it is valid only while UpdateAllViews runs; a view has to copy
  // what it wants to keep.
  TNoteHighlight highlight{note->GetNoteChunk(), played->IsOn()};
  UpdateAllViews(nullptr, nv::midi_update::kPlayHighlight, &highlight);
}

// Looks in kDocumentCommands, which has to be kept in step with the switch in OnPlayCommand and
// with kPlayOptionToggles. A command added there but not to the list would not be recognised here.
bool CNotevander4Doc::IsPlayCommand(uint32_t command) {
  return std::find(std::begin(kDocumentCommands), std::end(kDocumentCommands), command) !=
         std::end(kDocumentCommands);
}

// The result says whether the command is known, not whether it did anything: the drum pattern
// command without a MIDI model returns true and opens no dialog.
bool CNotevander4Doc::OnPlayCommand(uint32_t command) {
  if (const TPlayOptionToggle* toggle = FindPlayOptionToggle(command)) {
    // The option belongs to the program and not to this document, so a switch made here holds for
    // the other documents too.
    if (CNotevander4App* app = CNotevander4App::Get())
      app->SetSettingBool(toggle->setting, !app->GetSettingBool(toggle->setting));
    return true;
  }
  IAppShell& shell = CNotevander4App::CurrentShell();
  switch (command) {
    case kPlayCommand:
    case kPlaySpaceCommand: OnPlay(); return true;
    case kStopCommand: OnStop(); return true;
    case kRewindCommand: OnRewind(); return true;
    case kPlayRangeCommand: OnPlayRange(); return true;
    case kRecordCommand: OnRecord(); return true;
    case kRecordNewTrackCommand: OnRecordNewTrack(); return true;
    case kStepTimeRecordCommand: OnStepTimeRecord(); return true;
    case kVirtualDrumKitCommand: OnVirtualDrumKit(); return true;
    case kMetronomeSettingsCommand: shell.RunMetronomeDialog(); return true;
    case kPlaybackConsoleCommand:
      if (GetMidi()) shell.TogglePlaybackConsole(*this);
      return true;
    case kNewMidiViewCommand: OnNewMidiView(kOverviewKind); return true;
    case kPianoRollCommand: OnNewMidiView(kPianoRollKind); return true;
    case kEventListCommand: OnNewMidiView(kEventListKind); return true;
    case kOverviewCommand: OnOverview(); return true;
    case kKaraokeViewCommand: OpenMidiView(kKaraokeKind, nullptr, nullptr); return true;
    case kConvertMidiToVazCommand: OnConvertMidiToVaz(); return true;
    case kSwingCommand: OnSwing(); return true;
    case kDrumPatternCommand:
      if (GetMidi()) shell.RunDrumPatternDialog(*this);
      return true;
    case kDefaultTempoCommand: OnDefaultTempo(); return true;
    case kInstrumentTemplatesCommand: OnInstrumentTemplates(); return true;
    default: return false;
  }
}

// For callers with no use for the check mark; it forwards, so that the rules stand in one place.
bool CNotevander4Doc::UpdatePlayCommand(uint32_t command, bool& enabled) const {
  bool checked = false;
  return UpdatePlayCommand(command, enabled, checked);
}

// Returns whether the command is known. For an unknown one enabled keeps the value the caller gave
// it, while checked is cleared in every case.
bool CNotevander4Doc::UpdatePlayCommand(uint32_t command, bool& enabled, bool& checked) const {
  checked = false;
  const CMidi* midi = GetMidi();
  const bool armed = m_pArmedView != nullptr;
  const bool canRecord = OwnsMidi() && IsRecordingAvailable();
  if (const TPlayOptionToggle* toggle = FindPlayOptionToggle(command)) {
    enabled = true;
    const CNotevander4App* app = CNotevander4App::Get();
    checked = app && app->GetSettingBool(toggle->setting);
    return true;
  }
  switch (command) {
    // These are offered even without a MIDI model; OnPlay, for one, then returns without doing
    // anything.
    case kPlaySpaceCommand:
    case kMetronomeSettingsCommand:
    case kNewMidiViewCommand:
    case kDefaultTempoCommand:
    case kInstrumentTemplatesCommand: enabled = true; return true;
    case kPlayCommand:
    case kStopCommand:
    case kRewindCommand:
    case kPlayRangeCommand:
    case kPianoRollCommand:
    case kEventListCommand:
    case kOverviewCommand:
    case kKaraokeViewCommand: enabled = midi != nullptr; return true;
    case kPlaybackConsoleCommand:
      enabled = midi != nullptr;
      checked = midi && CNotevander4App::CurrentShell().IsPlaybackConsoleShowing(*this);
      return true;
    case kRecordCommand:
      enabled = canRecord;
      // The mark shows that a view is armed, which is the state before recording starts as well as
      // during it.
      checked = armed;
      return true;
    case kRecordNewTrackCommand:
      enabled = canRecord;
      // The new-track choice outlives a recording, so it counts only together with an armed view.
      checked = armed && m_newTrackArmed;
      return true;
    case kStepTimeRecordCommand:
      // Step-time input and the drum kit exclude each other, because RecordDrumKit passes its own
      // mode and does not look at m_stepTimeArmed.
      enabled = canRecord && !m_drumKitArmed;
      checked = armed && m_stepTimeArmed;
      return true;
    case kVirtualDrumKitCommand:
      // The drum kit needs the timer but no MIDI input port, unlike the other recording commands,
      // and it is left to documents without a score of their own.
      enabled = OwnsMidi() && !OwnsScore() && IsTimerAvailable();
      checked = armed && m_drumKitArmed;
      return true;
    case kConvertMidiToVazCommand: enabled = CanConvertMidiToVaz(); return true;
    case kSwingCommand:
      enabled = OwnsMidi() && OwnsScore();
      checked = midi && IsSwinging(*midi);
      return true;
    case kDrumPatternCommand: enabled = midi && HasUsedDrums(GetMidiInstrumentList()); return true;
    default: return false;
  }
}

// One command with four meanings: it ends a running recording, pauses running playback, starts
// recording into an armed view, or else starts playback. Recording is tested first, so that
// pressing play during a recording finishes it through StopRecording instead of pausing.
void CNotevander4Doc::OnPlay() {
  CMidi* midi = GetMidi();
  if (!midi) return;
  if (midi->IsRecording()) {
    StopRecording();
  } else if (midi->IsPlaying()) {
    OnPause();
  } else if (auto* armed = dynamic_cast<CMidiPerTrackView*>(m_pArmedView)) {
    // The user sees the rolls the recording goes into.
    IAppShell& shell = CNotevander4App::CurrentShell();
    shell.BringViewToTop(*m_pArmedView);
    if (m_drumKitArmed) {
      RecordDrumKit(armed->GetTrack(), armed->GetRecordVoice());
    } else {
      // The cast of a null second view is null as well, and RecordTracks then gets a null track
      // and voice 0, which means recording into one track.
      auto* second = dynamic_cast<CMidiPerTrackView*>(m_pSecondArmedView);
      if (second) shell.BringViewToTop(*m_pSecondArmedView);
      RecordTracks(armed->GetTrack(), armed->GetRecordVoice(),
                   second ? second->GetTrack() : nullptr, second ? second->GetRecordVoice() : 0,
                   m_splitKey);
    }
  } else {
    // Playback from a MIDI view starts at its cursor.
    const bool fromMidiView =
        (CNotevander4App::CurrentShell().GetActiveViewKind() & CNotevander4App::kAnyMidiView) != 0;
    // Paused playback is left alone so that it goes on where it stopped. A time of 0 or less, such
    // as the -1 that OnRewind sets, moves nothing either.
    if (fromMidiView && midi->GetCurrentTime() > 0 && !midi->IsPaused())
      if (IMidiPlayer* player = midi->GetPlayer(false)) player->SetPosition(midi->GetCurrentTime());
    midi->Play();
  }
}

// A recording is ended rather than paused, so it goes through the same finishing steps as with
// OnStop.
void CNotevander4Doc::OnPause() {
  if (CMidi* midi = GetMidi()) {
    if (midi->IsRecording())
      StopRecording();
    else
      midi->Pause();
  }
}

void CNotevander4Doc::OnStop() {
  CMidi* midi = GetMidi();
  if (!midi) return;
  if (midi->IsRecording())
    StopRecording();
  else
    midi->Stop();
}

void CNotevander4Doc::OnRewind() {
  CMidi* midi = GetMidi();
  if (!midi) return;
  // Stopping comes first because it may have a recording to finish; the time is reset after that,
  // and the views are then told to move their cursors.
  OnStop();
  midi->SetCurrentTime(-1);
  NotifyMidiViews(nullptr, nv::midi_update::kPlayCursor, nullptr);
}

bool CNotevander4Doc::IsTimerAvailable() const {
  return IsMidiTimerLoaded();
}

bool CNotevander4Doc::IsRecordingAvailable() const {
  const IMidiPortServices* ports = IMidiPortServices::Get();
  // A loaded timer is not enough: at least one input port must be set in the mask.
  return IsMidiTimerLoaded() && ports && ports->GetInputMask() != 0;
}

void CNotevander4Doc::RecordDrumKit(CMidiTrack* track, int32_t voice) {
  CMidi* midi = GetMidi();
  IMidiRecordTargets* recorder = midi && track ? RecorderOf(*midi) : nullptr;
  if (!recorder) return;
  recorder->SetSingleTarget(track);
  recorder->SetTrackVoice(track, voice);
  // Mode 1 marks a drum kit recording; RecordTracks uses 2 for step-time and 0 for ordinary
  // recording.
  midi->Record(1);
}

// With splitKey 60 the bounds are 59 and 128: key 59 goes to the first track and key 60 to the
// second. A single track gets the bound 128, above the highest MIDI key, 127, and so takes
// everything.
void CNotevander4Doc::RecordTracks(CMidiTrack* track, int32_t voice, CMidiTrack* secondTrack,
                                   int32_t secondVoice, int32_t splitKey) {
  CMidi* midi = GetMidi();
  IMidiRecordTargets* recorder = midi && track ? RecorderOf(*midi) : nullptr;
  if (!recorder) return;
  // Keys below the split go to the first track. The recorder gives a key
  // to the first track whose bound is at least the key, so the first
  // bound is the last key below the split.
  if (secondTrack)
    recorder->SetTargets({track, secondTrack}, {splitKey - 1, 128});
  else
    recorder->SetTargets({track}, {128});
  recorder->SetTrackVoice(track, voice);
  if (secondTrack) recorder->SetTrackVoice(secondTrack, secondVoice);
  midi->Record(m_stepTimeArmed ? 2 : 0);
}

// Stops the player, then cleans up what was recorded: each target track is quantized and, in a
// document that owns its score, its measures are written to the score. Without an armed view, an
// operation manager or a recorder the cleaning up is left out, but the arming is still cleared.
void CNotevander4Doc::StopRecording() {
  CMidi* midi = GetMidi();
  if (!midi) return;
  midi->Stop();
  COperationManager* manager = GetOperationManager();
  IMidiPlayer* player = midi->FindPlayer();
  IMidiRecordTargets* recorder = player ? player->GetRecordTargets(false) : nullptr;
  if (m_pArmedView && manager && recorder) {
    const bool withScore = OwnsScore();
    const auto* view = dynamic_cast<const CMidiView*>(m_pArmedView);
    // The view's snap step counts when it is above 1, otherwise the MIDI division. A snap of 120
    // gives a grid of 120 and a tolerance of 40. The lower limits of 1 matter for tiny grids: a
    // grid of 2 would give a tolerance of 0.
    const int32_t grid =
        std::max(1, view && view->GetSnapTicks() > 1 ? view->GetSnapTicks() : midi->GetDivision());
    CMidiQuantizer quantizer;
    quantizer.mode = withScore ? CMidiQuantizer::kJustify : CMidiQuantizer::kLengthen;
    quantizer.tolerance = std::max(1, grid / 3);
    quantizer.manager = manager;
    // The changes to all target tracks lie between this Begin and the End below, so nothing in the
    // loop may leave the function early.
    manager->Begin(0);
    CMidiTrack* previous = nullptr;
    for (CMidiTrack* track : recorder->GetTargets()) {
      // Both targets can be the same track, which must not be quantized twice. Comparing with the
      // previous one is enough, as RecordTracks sets two targets at most.
      if (!track || track == previous) continue;
      previous = track;
      // A track without a staff has no place in the score, so it is passed over entirely and not
      // even quantized.
      if (withScore && !track->GetStaff()) continue;
      quantizer.QuantizeTrack(*track, grid, grid);
      if (withScore) {
        // The measures are gathered before any is written, so the walk along the track is over
        // when the score starts to change.
        std::vector<CMidiMeasure*> measures;
        for (CMidiMeasure* m = track->GetFirstMeasure(); m; m = m->GetNextMeasure())
          measures.push_back(m);
        WriteMidiMeasuresToScore(*manager, measures);
      }
    }
    manager->End();
    if (withScore) {
      GetScore()->RelayoutParts(nullptr);
      GetScore()->RelayoutParts(nullptr);
    }
    UpdateAllViews(nullptr);
  }
  // The step-time and new-track choices stay for the next recording.
  m_pArmedView = nullptr;
  m_pSecondArmedView = nullptr;
  m_drumKitArmed = false;
  m_splitKey = 0;
}

// Arming has no code of its own here: both consoles are told with the play-state code, the mini
// console without a hint parameter.
void CNotevander4Doc::TellConsolesOfArming() {
  IAppShell& shell = CNotevander4App::CurrentShell();
  shell.NotifyMiniConsole(*this, nv::midi_update::kPlayState);
  shell.NotifyMidiConsole(*this, nv::midi_update::kPlayState, nullptr);
}

IDocumentView* CNotevander4Doc::OpenMidiView(int32_t kind, CMidiPart* part, CMidiTrack* track) {
  return CNotevander4App::CurrentShell().OpenMidiView(*this, kind, part, track);
}

// The caller has made sure that choice.track is not null. The second view is opened only if the
// first one was, because a second track cannot record by itself.
void CNotevander4Doc::ArmTracks(const TRecordTracksChoice& choice) {
  m_pArmedView = OpenMidiView(kPianoRollKind, choice.track->GetPart(), choice.track);
  m_pSecondArmedView =
      m_pArmedView && choice.secondTrack
          ? OpenMidiView(kPianoRollKind, choice.secondTrack->GetPart(), choice.secondTrack)
          : nullptr;
  // Kept even when no second view came up; RecordTracks reads it only when there is a second
  // track.
  m_splitKey = choice.splitKey;
  if (m_pArmedView && m_pSecondArmedView)
    CNotevander4App::CurrentShell().StackMidiViews(*m_pSecondArmedView, *m_pArmedView);
}

// Switches arming on or off and starts no recording itself; OnPlay does that once a view is armed.
// Cancelling the track choice leaves the earlier state, and the consoles are told in either case.
void CNotevander4Doc::OnRecord() {
  CMidi* midi = GetMidi();
  if (!midi) return;
  IAppShell& shell = CNotevander4App::CurrentShell();
  if (m_pArmedView) {
    m_pArmedView = nullptr;
    m_pSecondArmedView = nullptr;
    m_newTrackArmed = false;
  } else if (IsRecordingAvailable() && !midi->IsPlaying() && !midi->IsRecording()) {
    TRecordTracksChoice choice;
    if (shell.ChooseRecordTracks(*this, choice) && choice.track) {
      ArmTracks(choice);
      m_newTrackArmed = false;
      m_drumKitArmed = false;
    }
  }
  TellConsolesOfArming();
}

void CNotevander4Doc::OnRecordNewTrack() {
  CMidi* midi = GetMidi();
  if (!midi) return;
  // With a view already armed the command means disarming, which OnRecord does, clearing the
  // new-track choice too.
  if (m_pArmedView) {
    OnRecord();
    return;
  }
  CMidiPart* part = midi->GetPart(0);
  COperationManager* manager = GetOperationManager();
  if (IsRecordingAvailable() && !midi->IsPlaying() && !midi->IsRecording() && part && manager) {
    // The track count serves as the position, which puts the new track behind the existing ones of
    // the first part.
    CMidiTrack* track =
        AddMidiTrack(*manager, part, part->GetTrackCount(), nv::LoadResString(IDS_NEW_TRACK_NAME));
    UpdateAllViews(nullptr);
    m_splitKey = 0;
    // Without a track there is no view to arm, and the check mark stays off although
    // m_newTrackArmed is set below.
    m_pArmedView = track ? OpenMidiView(kPianoRollKind, part, track) : nullptr;
    m_pSecondArmedView = nullptr;
    m_drumKitArmed = false;
    m_newTrackArmed = true;
  }
  TellConsolesOfArming();
}

// Switching the choice off leaves an armed view armed; the next recording through RecordTracks
// then uses mode 0 instead of 2.
void CNotevander4Doc::OnStepTimeRecord() {
  m_stepTimeArmed = !m_stepTimeArmed;
  if (m_stepTimeArmed) OnRecord();
}

void CNotevander4Doc::OnVirtualDrumKit() {
  if (!GetMidi()) return;
  if (m_pArmedView) {
    // The armed view stays and just the source changes, so the same track can be recorded from the
    // kit or from MIDI input.
    m_drumKitArmed = !m_drumKitArmed;
  } else {
    TRecordTracksChoice choice;
    // RecordDrumKit records into a single track, so a choice for two hands would have no use.
    choice.twoHands = false;
    if (CNotevander4App::CurrentShell().ChooseRecordTracks(*this, choice) && choice.track) {
      m_pArmedView = OpenMidiView(kPianoRollKind, choice.track->GetPart(), choice.track);
      m_pSecondArmedView = nullptr;
      // The kit counts as armed only if the view could be opened.
      m_drumKitArmed = m_pArmedView != nullptr;
    }
  }
  TellConsolesOfArming();
}

// A null view disarms, and it clears the drum kit flag whatever drumKit says. A second view is
// dropped, since the new target stands alone.
void CNotevander4Doc::SetRecordTarget(IDocumentView* view, bool drumKit) {
  m_pArmedView = view;
  m_pSecondArmedView = nullptr;
  m_drumKitArmed = view && drumKit;
  TellConsolesOfArming();
}

// The document holds plain pointers to views it does not own, so a view that goes away has to be
// forgotten here before OnPlay uses it again. A view that is not armed changes nothing and the
// consoles are not told.
void CNotevander4Doc::ForgetRecordTarget(const IDocumentView* view) {
  if (!view || (view != m_pArmedView && view != m_pSecondArmedView)) return;
  // Losing the second view leaves the first one armed, and the next recording goes into that track
  // alone.
  if (view == m_pSecondArmedView) m_pSecondArmedView = nullptr;
  if (view == m_pArmedView) {
    m_pArmedView = nullptr;
    m_drumKitArmed = false;
  }
  TellConsolesOfArming();
}

void CNotevander4Doc::OnPlayRange() {
  CMidi* midi = GetMidi();
  if (!midi) return;
  const int32_t bars = midi->GetMeasureCount();
  // The model counts bars from 0 and the dialog from 1: a range of bars 4 to 7 is shown as 5 to 8,
  // and the subtraction below turns it back into 4 to 7.
  int32_t from = midi->IsWholePiece() ? -1 : midi->GetPlayRangeFirstBar() + 1;
  int32_t to = midi->IsWholePiece() ? bars : midi->GetPlayRangeLastBar() + 1;
  bool playAll = midi->IsWholePiece();
  bool loop = midi->IsLooping();
  if (!CNotevander4App::CurrentShell().AskPlayRange(bars, from, to, playAll, loop)) return;
  midi->SetPlayRange(from - 1, to - 1, playAll, loop);
  // Rewinding also stops playback that still runs with the old range.
  OnRewind();
}

// The track starts as null and is filled in by the dialog; when the dialog is cancelled no view is
// opened.
void CNotevander4Doc::OnNewMidiView(int32_t kind) {
  CMidiTrack* track = nullptr;
  if (CNotevander4App::CurrentShell().ChooseMidiView(*this, kind, track))
    OpenMidiView(kind, nullptr, track);
}

// With a single part there is nothing to choose, so its overview opens at once; with several the
// user is asked, and with none nothing happens.
void CNotevander4Doc::OnOverview() {
  const CMidi* midi = GetMidi();
  if (!midi || midi->GetPartCount() == 0) return;
  if (midi->GetPartCount() == 1)
    OpenMidiView(kOverviewKind, midi->GetPart(0), nullptr);
  else
    OnNewMidiView(kOverviewKind);
}

void CNotevander4Doc::OnSwing() {
  CMidi* midi = GetMidi();
  if (!midi) return;
  // A null style switches swing off. Any style other than CStyleSwing counts as not swinging and
  // is replaced.
  midi->SetStyle(IsSwinging(*midi) ? nullptr : std::make_shared<CStyleSwing>());
  UpdateAllViews(nullptr);
}

void CNotevander4Doc::OnInstrumentTemplates() {
  if (GetScore()) CNotevander4App::CurrentShell().RunInstrumentTemplatesDialog(*this);
}

// Conversion is offered while the document has no score, or while its MIDI model is tied to a
// different one; a model that already belongs to the document's score has nothing to convert.
bool CNotevander4Doc::CanConvertMidiToVaz() const {
  const CMidi* midi = GetMidi();
  return midi && (!GetScore() || midi->GetScore() != GetScore());
}

void CNotevander4Doc::OnConvertMidiToVaz() {
  CMidi* midi = GetMidi();
  if (!midi) return;
  // A running recording is finished first, so that the dialog and the conversion see its quantized
  // notes.
  if (midi->IsRecording()) StopRecording();
  TMidiConversionChoice choice;
  if (CNotevander4App::CurrentShell().AskMidiConversion(*midi, choice)) ConvertMidiToScore(choice);
  UpdateAllViews(nullptr);
}

void CNotevander4Doc::OnDefaultTempo() {
  CScore* score = GetScore();
  COperationManager* manager = GetOperationManager();
  if (!score || !manager) return;
  // The dialog edits this copy. The score stays untouched until the answer is known, and an
  // unchanged answer is dropped below so that it leaves no operation behind.
  CScore::TDefaultTempo tempo = score->GetDefaultTempo();
  if (!CNotevander4App::CurrentShell().AskTempo(tempo.noteValue, tempo.dotted, tempo.perMinute) ||
      tempo == score->GetDefaultTempo())
    return;
  score->SetDefaultTempoUndoable(*manager, tempo.noteValue, tempo.dotted, tempo.perMinute);
}
