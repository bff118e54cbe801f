/*
 * Runs the play position of one MIDI model and passes starts, stops and setup words between the
 * model, the shared playback object and the timer library. Two time scales meet here: MIDI time is
 * a place in the model, while play time counts on through repeats; the two are the same in linear
 * mode and while recording. Play and Record make this the current player and start the playback,
 * PrepareStart sends the setup and starts the feeder, and the library's messages then move the
 * positions through OnPeriod, OnEventTaken and OnPlayEnd. OnStopped ends a take and releases the
 * ports. The feeder and the recorder are made on first use, so the callbacks test for them.
 */
#include "midi/playback/midi_score_player.h"

#include <algorithm>

#include "midi/model/midi.h"
#include "midi/model/midi_hints.h"
#include "midi/model/midi_instrument.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_track.h"
#include "midi/model/play_order.h"
#include "midi/playback/midi_play_feeder.h"
#include "midi/playback/midi_playback.h"
#include "midi/playback/midi_port_manager.h"
#include "midi/playback/midi_recorder.h"
#include "midi/playback/timer_binding.h"
#include "midi/words/timer_words.h"
#include "model/measure.h"
#include "model/score_document.h"
#include "model/staff.h"

namespace {

CMidiPortManager* PortManager() {
  return CMidiPortManager::GetInstance();
}

}  // namespace

CMidiInstrumentList* CMidiModelPortDocument::GetPortInstrumentList() {
  return m_midi.GetInstrumentList();
}
bool CMidiModelPortDocument::UpdateInstrumentList() {
  return m_midi.UpdateInstrumentList();
}
bool CMidiModelPortDocument::HasScore() const {
  return m_midi.GetScore() != nullptr;
}
// An instrument without a staff gives -1.
int CMidiModelPortDocument::GetNormalStaffIndex(const CMidiInstrument& instrument) const {
  const CStaff* staff = instrument.GetStaff();
  return staff ? staff->GetNormalStaffIndex() : -1;
}

CMidiPlayer::CMidiPlayer(CMidi& midi) : m_pMidi(&midi) {
  Reset();
  if (CMidiInstrumentList* list = midi.GetInstrumentList()) list->Resync();
}

CMidiPlayer::~CMidiPlayer() {
  // The shared playback holds the player given to it by SetPlayer, so it has to drop this one
  // before the object goes.
  if (CMidiPlayback* playback = CMidiPlayback::GetInstance()) playback->ForgetPlayer(this);
}

void CMidiPlayer::InstallFactory() {
  SetMidiPlayerFactory([](CMidi& midi) { return std::make_unique<CMidiPlayer>(midi); });
  // A preview note on an instrument of a model that goes would be stopped
  // later through an instrument deleted with it.
  SetMidiGoingHandler([](const CMidi& midi) {
    if (CMidiPlayback* playback = CMidiPlayback::GetInstance()) playback->StopPreviewOfMidi(&midi);
  });
}

CMidiPlayFeeder& CMidiPlayer::Feeder() {
  if (!m_pFeeder) m_pFeeder = std::make_unique<CMidiPlayFeeder>(*this);
  return *m_pFeeder;
}

// The playback object is shared by the players of all models. Without this test another model's
// running playback would look like this player's own.
bool CMidiPlayer::IsCurrent() const {
  const CMidiPlayback* playback = CMidiPlayback::GetInstance();
  return playback && playback->GetPlayer() == this;
}

bool CMidiPlayer::IsPlaying() const {
  return IsCurrent() && CMidiPlayback::GetInstance()->IsPlaying();
}

bool CMidiPlayer::IsRecording() const {
  return IsCurrent() && CMidiPlayback::GetInstance()->IsRecording();
}

void CMidiPlayer::Play(bool linear) {
  CMidiPlayback* playback = CMidiPlayback::GetInstance();
  if (!playback || !m_pMidi) return;
  SetLinearMode(linear);
  // Called to make the feeder before the start; OnEventTaken returns early without one.
  Feeder();
  playback->SetPlayer(this);
  playback->StartPlay();
}

CMidiRecorder& CMidiPlayer::Recorder() {
  if (!m_pRecorder) m_pRecorder = std::make_unique<CMidiRecorder>(*this);
  return *m_pRecorder;
}

IMidiRecordTargets* CMidiPlayer::GetRecordTargets(bool make) {
  return make ? &Recorder() : GetRecorder();
}

void CMidiPlayer::Record(int32_t type) {
  CMidiPlayback* playback = CMidiPlayback::GetInstance();
  if (!playback || !m_pMidi) return;
  SetLinearMode(false);
  Feeder();
  Recorder();
  playback->SetPlayer(this);
  playback->StartRecord(type);
}

// Needs the recorder that Record makes first; without it nothing is prepared.
void CMidiPlayer::PrepareRecord(int32_t type) {
  if (!m_pRecorder) return;
  Reset();
  m_recordType = type;
  m_startOffset = m_pRecorder->GetStartOffset(type);
  // Set before the positions because PlayTimeToMidiTime then leaves times unconverted, and because
  // PrepareStart would otherwise clear the start offset.
  m_recording = true;
  SetPositions(m_startOffset, false);
  // Timer time starts at 0 and OnPeriod adds the offset. With a lead-in of 3840 ticks the offset
  // is -3840, so timer time 3840 is play time 0, where the music begins.
  m_playTime = 0;
  m_endMarks.assign(m_partPositions.size(), -1);
  if (type != nv::midi_record::kStepTime) PrepareStart();
  // Has to follow PrepareStart, which takes the loop flag from the model.
  m_loop = false;
  m_pRecorder->Begin(type);
  // Step time goes on past any range end.
  if (type == nv::midi_record::kStepTime) m_rangeEnd = m_rangeEndPlayTime = -1;
}

void CMidiPlayer::OnInputEvent() {
  if (m_pRecorder) m_pRecorder->ReadInput();
}

void CMidiPlayer::Pause() {
  if (IsPlaying()) CMidiPlayback::GetInstance()->Stop();
}

void CMidiPlayer::NotifyViews(int code, CHint* hint) const {
  if (!m_pMidi) return;
  if (IScoreDocument* document = m_pMidi->GetDocument()) document->UpdatePlayViews(code, hint);
}

// ---------------------------------------------------------------------------
// Time scales

std::unique_ptr<TPlayOrder> CMidiPlayer::PlayOrderOf(int32_t part) const {
  // An empty order is returned as null too, so callers need one test to fall back to plain MIDI
  // time.
  const CMidiPart* midiPart = m_pMidi ? m_pMidi->GetPart(part) : nullptr;
  std::unique_ptr<TPlayOrder> order = midiPart ? midiPart->BuildPlayOrder() : nullptr;
  return order && !order->IsEmpty() ? std::move(order) : nullptr;
}

// Takes the earliest wholly selected bar over all tracks with a score twin, or -1 if there is
// none. The first hit ends the search in a track, which relies on its measures being linked in
// time order.
int32_t CMidiPlayer::GetFirstSelectedBarTime() const {
  if (!m_pMidi || !m_pMidi->GetScore()) return -1;
  int32_t first = -1;
  for (int32_t p = 0; p < m_pMidi->GetPartCount(); ++p) {
    const CMidiPart* part = m_pMidi->GetPart(p);
    if (!part->HasScoreTwin()) continue;
    for (int32_t t = 0; t < part->GetTrackCount(); ++t) {
      const CMidiTrack* track = part->GetTrack(t);
      if (!track->HasScoreTwin()) continue;
      for (CMidiMeasure* measure = track->GetFirstMeasure(); measure;
           measure = measure->GetNextMeasure()) {
        const auto* twin = dynamic_cast<const CMeasure*>(measure->GetScorePartner());
        if (!twin || !twin->IsWholeSelected()) continue;
        if (first < 0 || measure->GetStart() < first) first = measure->GetStart();
        break;
      }
    }
  }
  return first;
}

// Finds the bar being played and adds the distance into it to the bar's place in the model. With
// bars A (0-1920) and B (1920-3840) played A A B, play time 2000 is in the second entry, which
// starts at 1920, so the result is 2000 - 1920 + 0 = 80.
int32_t CMidiPlayer::PlayTimeToMidiTime(int32_t part, int32_t playTime) const {
  if (m_linear || m_recording) return playTime;
  const std::unique_ptr<TPlayOrder> order = PlayOrderOf(part);
  if (!order) return playTime;
  const int32_t entry = order->EntryAtPlayTime(playTime);
  const CMidiSystem* bar = order->MidiSystemOfEntry(entry);
  return playTime - order->PlayTimeOfEntry(entry) + (bar ? bar->GetStart() : 0);
}

// The reverse way: for the order A A B of 1920-tick bars, MIDI time 2000 lies in B, whose entry
// starts at play time 3840, giving 3840 + 2000 - 1920 = 3920. Negative times, and times for which
// no bar or entry is found, give 0.
int32_t CMidiPlayer::MidiTimeToPlayTime(int32_t part, int32_t midiTime) const {
  if (midiTime < 0) return 0;
  if (m_linear || m_recording) return midiTime;
  const std::unique_ptr<TPlayOrder> order = PlayOrderOf(part);
  if (!order) return midiTime;
  // The part can be used without a null test, since PlayOrderOf returns an order only for an
  // existing one.
  const CMidiSystem* bar = m_pMidi->GetPart(part)->FindSystemAt(midiTime, false);
  if (!bar) return 0;
  const int32_t entry = order->FindEntryNear(bar, true, true);
  const CMidiSystem* entryBar = order->MidiSystemOfEntry(entry);
  if (entry < 0 || !entryBar) return 0;
  return order->PlayTimeOfEntry(entry) + midiTime - entryBar->GetStart();
}

int32_t CMidiPlayer::GetPartPlayLength(int32_t part) const {
  if (const std::unique_ptr<TPlayOrder> order = PlayOrderOf(part)) return order->TotalPlayLength();
  const CMidiPart* midiPart = m_pMidi ? m_pMidi->GetPart(part) : nullptr;
  return midiPart ? midiPart->GetEndTime() : 0;
}

// ---------------------------------------------------------------------------
// Positions

int32_t CMidiPlayer::GetPartPosition(int32_t part) const {
  return part >= 0 && part < static_cast<int32_t>(m_partPositions.size())
             ? m_partPositions[static_cast<size_t>(part)]
             : -1;
}

void CMidiPlayer::SetPartPosition(int32_t part, int32_t tick) {
  if (part >= 0 && part < static_cast<int32_t>(m_partPositions.size()))
    m_partPositions[static_cast<size_t>(part)] = tick;
}

// Puts every part at the same play time, each converted through its own play order, so parts with
// different repeats can get different MIDI times. Without withMarks the end marks stay as they are
// unless the number of parts has changed.
void CMidiPlayer::SetPositions(int32_t playTime, bool withMarks) {
  const int32_t parts = m_pMidi ? m_pMidi->GetPartCount() : 0;
  m_partPositions.assign(static_cast<size_t>(parts), -1);
  if (withMarks || m_endMarks.size() != m_partPositions.size())
    m_endMarks.assign(static_cast<size_t>(parts), -1);
  for (int32_t i = 0; i < parts; ++i) {
    // The mark lies one tick behind the part's play length; -1 stands for no mark.
    if (withMarks) m_endMarks[static_cast<size_t>(i)] = GetPartPlayLength(i) + 1;
    m_partPositions[static_cast<size_t>(i)] = PlayTimeToMidiTime(i, playTime);
  }
  // The first part leads: its MIDI time is the position of the whole player.
  m_position = parts > 0 ? m_partPositions[0] : playTime;
  m_playTime = playTime;
}

void CMidiPlayer::SetPositionsFromMidi(int32_t midiTime, bool withMarks) {
  SetPositions(MidiTimeToPlayTime(0, midiTime), withMarks);
}

void CMidiPlayer::SetPosition(int32_t midiTime) {
  // A position before the range start is moved up to it.
  Seek(MidiTimeToPlayTime(0, std::max(midiTime, m_rangeStart)));
}

// Returns to the start of the play range and stops nothing itself, so callers stop a running
// playback first. It moves the positions without calling UpdatePosition, which itself calls Reset
// at the range end and would otherwise recurse.
void CMidiPlayer::Reset() {
  if (!m_pMidi) return;
  m_rangeStart = m_pMidi->GetPlayRangeStart();
  if (m_rangeStart <= 0) m_rangeStart = -1;
  // The later of range start and first selected bar wins: 1920 and 3840 give 3840. If both are -1,
  // the conversion to play time below gives 0, the beginning.
  m_rangeStart = std::max(m_rangeStart, GetFirstSelectedBarTime());
  if (m_pMidi->IsWholePiece()) {
    m_rangeEnd = m_rangeEndPlayTime = -1;
  } else {
    m_rangeEnd = m_pMidi->GetPlayRangeEnd();
    m_rangeEndPlayTime = m_rangeEnd >= 0 ? MidiTimeToPlayTime(0, m_rangeEnd) : -1;
  }
  SetPositionsFromMidi(m_rangeStart, true);
  if (m_pFeeder) m_pFeeder->Reset();
  if (m_pRecorder) m_pRecorder->ClearInput();
  m_pBar = nullptr;
  for (int32_t p = 0; p < m_pMidi->GetPartCount() && !m_pBar; ++p)
    m_pBar = m_pMidi->GetPart(p)->GetFirstSystem();
  m_barRepetition = 0;
  m_atStart = true;
  NotifyViews(nv::midi_update::kPlayState, nullptr);
}

// A running playback is stopped, moved and started again in the same mode; otherwise just the
// position changes.
void CMidiPlayer::Seek(int32_t playTime) {
  playTime = std::max(playTime, 0);
  const bool recording = IsRecording();
  // During step time a seek only moves the position.
  const bool playing = IsPlaying() && !(recording && m_recordType == nv::midi_record::kStepTime);
  const bool tempoOverride = m_tempoOverride;
  const int32_t tempo = m_tempo;
  if (playing) {
    CMidiPlayback::GetInstance()->Stop();
    Reset();
  }
  // Must come after Reset, which has put the positions back to the range start.
  SetPositions(playTime, false);
  UpdatePosition(m_position);
  if (!playing) return;
  // With the override flag set again, SendSetup keeps this tempo and does not fetch the one of the
  // model.
  if (tempoOverride) {
    m_tempo = tempo;
    m_tempoOverride = true;
  }
  if (recording)
    CMidiPlayback::GetInstance()->StartRecord(m_recordType);
  else
    CMidiPlayback::GetInstance()->StartPlay();
}

// With a play order, steps go through its entries and stop at either end; a step that stays in the
// same entry does not seek. Without one, steps go through the bars of the model and may run on
// past the last bar in units of its length.
void CMidiPlayer::StepMeasures(int32_t count) {
  if (!m_pMidi || count == 0) return;
  if (const std::unique_ptr<TPlayOrder> order = PlayOrderOf(0)) {
    const int32_t from = order->EntryAtPlayTime(m_playTime);
    const int32_t to = std::clamp(from + count, 0, order->GetCount() - 1);
    if (to != from) Seek(order->PlayTimeOfEntry(to));
    return;
  }
  CMidiSystem* bar = m_pBar;
  if (!bar) return;
  int32_t repetition = m_barRepetition;
  bool stepped = false;
  for (int32_t i = 0; i < count; ++i) {
    if (CMidiSystem* next = bar->GetNextSystem())
      bar = next;
    else
      ++repetition;
    stepped = true;
  }
  // Going back first uses up the lengths counted behind the last bar, then walks to earlier bars.
  // At the first bar nothing is stepped and no seek follows.
  for (int32_t i = 0; i > count; --i) {
    if (repetition > 0) {
      --repetition;
      stepped = true;
    } else if (CMidiSystem* previous = bar->GetPreviousSystem()) {
      bar = previous;
      stepped = true;
    }
  }
  if (!stepped) return;
  // With a last bar at 3840 of length 1920 and repetition 2 the target is 3840 + 2 * 1920 = 7680.
  // UpdatePosition gets the same 2 back from it: (7680 - 3840 - 1920) / 1920 + 1.
  Seek(bar->GetStart() + repetition * bar->GetLength());
}

void CMidiPlayer::UpdatePosition(int32_t midiTime) {
  m_position = midiTime;
  if (CMidiPart* part = m_pMidi ? m_pMidi->GetPart(0) : nullptr) {
    // The last known bar is where the search starts, but only if it belongs to the first part;
    // Reset may have taken it from another part.
    CMidiSystem* from = m_pBar && m_pBar->GetPart() == part ? m_pBar : part->GetFirstSystem();
    if (CMidiSystem* bar = part->FindSystemFrom(from, midiTime, false))
      m_pBar = bar;
    else if (midiTime >= part->GetEndTime())
      m_pBar = part->GetLastSystem();
  }
  m_barRepetition = 0;
  if (m_pBar && !m_pBar->GetNextSystem() && m_pBar->GetLength() > 0) {
    const int32_t beyond = midiTime - m_pBar->GetStart() - m_pBar->GetLength();
    if (beyond >= 0) m_barRepetition = beyond / m_pBar->GetLength() + 1;
  }
  if (!m_linear && !m_recording) {
    // A part whose play time has passed its mark gets -2, and OnPeriod no longer moves it. For a
    // play length of 7680 the mark is 7681, so this happens from 7682 on.
    for (size_t i = 0; i < m_partPositions.size() && i < m_endMarks.size(); ++i)
      if (m_endMarks[i] >= 0 && m_playTime > m_endMarks[i]) m_partPositions[i] = -2;
  }
  CPlayTimeHint hint(m_pMidi, m_partPositions, m_position, true, m_linear,
                     !m_pFeeder || m_pFeeder->IsForward());
  NotifyViews(nv::midi_update::kPlayTime, &hint);
  // Passing the range end returns to the range start, also when a seek without playback went
  // there.
  if (m_rangeEnd >= 0 && midiTime > m_rangeEnd) {
    m_atStart = true;
    if (IsPlaying()) CMidiPlayback::GetInstance()->Stop();
    Reset();
  }
}

// ---------------------------------------------------------------------------
// Setup and start

void CMidiPlayer::SendSetup() {
  if (!m_pMidi || !CMidiPlayback::GetInstance()) return;
  if (!m_tempoOverride) ResetTempo();
  SendSetupWords();
  if (CMidiPortManager* ports = PortManager()) {
    CMidiModelPortDocument document(*m_pMidi);
    ports->RegisterMidi(document);
  }
}

void CMidiPlayer::SendSetupWords() {
  TmrMidiMessage(timer_code::kReset << 24, 0);
  TmrMidiMessage(PackDivision(static_cast<uint32_t>(m_pMidi->GetDivision())),
                 static_cast<int32_t>(CMidiPlayback::GetOutputMask()));
  SendTempo();
  TmrMidiMessage(PackCode12x2(timer_code::kTransposition, -1, m_pMidi->GetTransposition()), 0);
}

// Unlike SendSetup this drops a tempo override and leaves the port registration alone. Controller
// states are read at the current position, or at 0 during a lead-in, before the setup of the used
// instruments is sent.
void CMidiPlayer::ResetDefaults() {
  if (!m_pMidi) return;
  ResetTempo();
  CMidiInstrumentList* instruments = m_pMidi->GetInstrumentList();
  if (instruments) instruments->ReadControllerStates(std::max(m_position, 0));
  SendSetupWords();
  if (instruments) instruments->SendSetupOfUsed();
  if (const CMidiPortManager* ports = PortManager()) ports->SendPortVolumes();
}

void CMidiPlayer::PrepareStart() {
  SendSetup();
  m_atStart = false;
  m_loop = m_pMidi && m_pMidi->IsLooping();
  if (!m_recording) m_startOffset = 0;
  // Brings the end marks up to date with the model, which may have been edited since the last
  // Reset.
  SetPositions(m_playTime, true);
  Feeder().Start();
  NotifyViews(nv::midi_update::kRefreshAll, nullptr);
  NotifyViews(nv::midi_update::kPlayState, nullptr);
}

void CMidiPlayer::SendTempo() {
  TmrMidiMessage(PackCode24(timer_code::kTempo, static_cast<uint32_t>(m_tempo)),
                 m_tempoOverride ? -1 : std::max(m_playTime, 0));
  NotifyViews(nv::midi_update::kTempo, nullptr);
}

void CMidiPlayer::SetTempoOverride(int32_t bpm) {
  // A temporary event does the conversion from bpm to microseconds; if it refuses the value, the
  // current tempo stays.
  CMidiTempo tempo(0);
  if (!tempo.SetBpm(bpm)) return;
  m_tempo = tempo.GetMicroseconds();
  m_tempoOverride = true;
  if (IsPlaying()) SendTempo();
}

// Takes the tempo event found for the position, else the model's default tempo, else the built-in
// default, and ends any override.
void CMidiPlayer::ResetTempo() {
  m_tempo = CMidiTempo::kDefaultMicroseconds;
  if (m_pMidi) {
    if (const auto* found = dynamic_cast<const CMidiTempo*>(m_pMidi->FindTempoEvent(m_position)))
      m_tempo = found->GetMicroseconds();
    else if (const CMidiTempo* standard = m_pMidi->GetDefaultTempo())
      m_tempo = standard->GetMicroseconds();
  }
  m_tempoOverride = false;
  if (IsPlaying()) SendTempo();
}

void CMidiPlayer::OnTempoPlayed(int32_t microseconds) {
  // Tempo events in the music must not replace a tempo set by the user.
  if (m_tempoOverride) return;
  m_tempo = microseconds;
  NotifyViews(nv::midi_update::kTempo, nullptr);
}

// Works only during linear playback; the feeder is moved before the playback so that both go on
// from the same time.
void CMidiPlayer::GoToTime(int32_t time) {
  if (!IsPlaying() || !m_linear) return;
  time = std::max(time, 0);
  Feeder().SeekLinear(time);
  CMidiPlayback::GetInstance()->GoToTime(time);
}

// ---------------------------------------------------------------------------
// The library's messages

void CMidiPlayer::OnPeriod(int32_t timerTime) {
  if (IsPlaying()) {
    const int32_t time = timerTime + m_startOffset;
    for (int32_t& position : m_partPositions) {
      // Skips parts marked as ended with -2. While recording, values below -1 are ordinary lead-in
      // positions and have to move on.
      if (position < -1 && !m_recording) continue;
      // Outside linear mode the position advances by the time passed since the last update,
      // because after a repeat it differs from the play time. From position 80 at play time 2000,
      // a period at 2100 leads to 180.
      position = m_linear ? time : position + (time - m_playTime);
    }
    m_position = m_linear ? time : m_position + (time - m_playTime);
    m_playTime = time;
    UpdatePosition(m_position);
  }
  // Re-armed in every case, or the library would never post it again.
  if (m_pFeeder) TmrSetPendingPeriod(m_pFeeder->GetOutputBuffer(), 0);
}

void CMidiPlayer::OnEventTaken(int32_t timerTime, uintptr_t cookie) {
  if (!IsPlaying() || !cookie || timerTime < 0 || !m_pFeeder) {
    // The feeder is not called on this path, so the pending event is reset here.
    if (m_pFeeder) TmrSetPendingTakenEvent(m_pFeeder->GetOutputBuffer(), 0);
    return;
  }
  // Set first, so the feeder finds the current play time when it handles the event.
  m_playTime = timerTime + m_startOffset;
  m_pFeeder->OnEventsTaken(cookie);
}

// Asks the feeder for more. If there is none, ordinary playback stops and returns to the start,
// while a recording goes on, since the player may still be adding music. In linear mode a
// successful refill continues at the feeder's target time.
void CMidiPlayer::OnPlayEnd() {
  if (!IsPlaying()) return;
  const bool ok = !m_pFeeder || m_pFeeder->Refill();
  if (!ok && !m_recording && !m_linear) {
    m_atStart = true;
    CMidiPlayback::GetInstance()->Stop();
    Reset();
  } else if (ok && m_linear) {
    CMidiPlayback::GetInstance()->GoToTime(m_pFeeder->GetLinearTarget());
  }
}

void CMidiPlayer::OnStopped() {
  if (m_pFeeder) m_pFeeder->Reset();
  // The take is ended while m_recording is still set; clearing it afterwards brings the play order
  // back into the time conversions.
  if (m_recording && m_pRecorder) m_pRecorder->End();
  m_recording = false;
  if (m_pMidi)
    if (CMidiPortManager* ports = PortManager()) {
      CMidiModelPortDocument document(*m_pMidi);
      // Undoes the registration made in SendSetup, through a new adapter around the same model.
      ports->UnregisterMidi(document);
    }
  CPlayTimeHint hint(m_pMidi, m_partPositions, m_position, false, m_linear, true);
  NotifyViews(nv::midi_update::kPlayTime, &hint);
  NotifyViews(nv::midi_update::kPlayState, nullptr);
}

// ---------------------------------------------------------------------------
// Edits while playing

void CMidiPlayer::OnTrackInserted(CMidiTrack* track) {
  if (m_pMidi && m_pFeeder) m_pFeeder->AddTrack(track);
}

void CMidiPlayer::OnTrackRemoved(CMidiTrack* track) {
  if (!m_pMidi) return;
  if (m_pFeeder) m_pFeeder->OnTrackRemoved(track);
  // The recorder keeps its targets as plain track pointers, so it has to hear of a track that
  // goes, even when no take is running.
  if (m_pRecorder) m_pRecorder->OnTrackRemoved(track);
}

void CMidiPlayer::OnEventRemoved(CMidiTrackEvent* event) {
  if (m_pMidi && m_pFeeder) m_pFeeder->OnEventRemoved(event);
}
