/*
 * Drives the timer library on behalf of one current player and turns the library's messages back
 * into calls on that player. A start prepares the player first, then opens the outputs, computes
 * the bar and beat grid and hands the feeder's buffer to the clock; the result decides m_playing
 * and m_recording. Messages come back through the relay into OnTimerMessage, which forwards them
 * to the player or, at play end without one, stops the clock. Preview notes take a separate path:
 * their words go straight to the output ports, and a single-shot timer or the next preview ends
 * them.
 */
#include "midi/playback/midi_playback.h"

#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "midi/model/midi.h"
#include "midi/model/midi_instrument.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_track_event.h"
#include "midi/playback/midi_play_feeder.h"
#include "midi/playback/midi_port_manager.h"
#include "midi/playback/midi_recorder.h"
#include "midi/playback/midi_score_player.h"
#include "midi/playback/timer_binding.h"
#include "midi/playback/timer_message_relay.h"
#include "midi/words/timer_words.h"
#include "options/option_ids.h"
#include "options/properties_owner.h"

namespace {
// Set by the constructor and cleared by the destructor, there only if it still names the dying
// instance, so a later instance stays reachable.
CMidiPlayback* g_pPlayback = nullptr;

// The current bar's length and beat in milliseconds at the document's
// default tempo (2 s and 0.5 s without a bar), for the metronome's grid.
std::pair<int32_t, int32_t> BarAndBeatMs(const CMidiPlayer& player) {
  const CMidi* midi = player.GetMidi();
  const CMidiSystem* bar = player.GetCurrentBar();
  // Both the document and a current bar are needed for the conversion; a player lacking either
  // gets the fixed grid.
  if (!midi || !bar) return {2000, 500};
  return {midi->TicksToMilliseconds(bar->GetLength()),
          midi->TicksToMilliseconds(bar->GetBeatLength())};
}
}  // namespace

// Ends a timed preview note on the user-interface thread.
class CMidiPlayback::CPreviewTimer {
 public:
  // The callback keeps a reference to the playback, which owns this object through
  // m_pPreviewTimer, so the timer goes before the playback does.
  explicit CPreviewTimer(CMidiPlayback& playback) {
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [&playback] { playback.StopPreview(); });
  }
  // Starting a QTimer that already runs restarts it with the new interval, so one timer serves all
  // previews.
  void Start(int32_t ms) { m_timer.start(ms); }
  void Stop() { m_timer.stop(); }

 private:
  QTimer m_timer;
};

CMidiPlayback::CMidiPlayback()
    : m_pRelay(std::make_unique<CTimerMessageRelay>(
          [this](uint32_t message, uintptr_t wParam, intptr_t lParam) {
            OnTimerMessage(message, wParam, lParam);
          })) {
  g_pPlayback = this;
}

// The order matters: Stop runs while the player is still set, so the player hears OnStopped, and
// the preview's end words go out before the members are torn down. Only then is the relay dropped,
// which the library was given as its message target.
CMidiPlayback::~CMidiPlayback() {
  if (m_playing) Stop();
  StopPreview();
  m_pPlayer = nullptr;
  m_pRelay.reset();
  if (g_pPlayback == this) g_pPlayback = nullptr;
}

CMidiPlayback* CMidiPlayback::GetInstance() {
  return g_pPlayback;
}

ITimerMessageSink* CMidiPlayback::GetMessageSink() const {
  return m_pRelay.get();
}

bool CMidiPlayback::OnTimerMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case WM_PERIOD:
      if (m_pPlayer) m_pPlayer->OnPeriod(static_cast<int32_t>(lParam));
      return true;
    case WM_TAKENEVENT:
      // lParam carries the cookie the feeder attached to the record, wParam the accompanying
      // number; neither is interpreted here.
      if (m_pPlayer)
        m_pPlayer->OnEventTaken(static_cast<int32_t>(wParam), static_cast<uintptr_t>(lParam));
      return true;
    case WM_PLAYEND:
      if (m_pPlayer) {
        m_pPlayer->OnPlayEnd();
      } else if (m_playing) {
        // The player went away while the library still ran.
        Stop();
      }
      return true;
    case WM_INPUTEVENT:
      if (m_pPlayer) m_pPlayer->OnInputEvent();
      return true;
    // Nothing to do for these two, but they count as the library's own messages, so the answer is
    // true.
    case WM_TIMER_RESERVED_A:
    case WM_TIMER_RESERVED_B: return true;
    default: return false;
  }
}

// m_playing is cleared before OnStopped, so a Stop called from inside the player's handler returns
// at once instead of running the shutdown twice.
void CMidiPlayback::Stop() {
  if (!m_playing) return;
  TmrStopRecord();
  m_recording = false;
  TmrStopTimer();
  TmrDisableSound();
  m_playing = false;
  if (m_pPlayer) m_pPlayer->OnStopped();
}

// Null is accepted and leaves no current player. Passing the current player again stops it and
// sends its setup once more.
void CMidiPlayback::SetPlayer(CMidiPlayer* player) {
  if (m_playing) Stop();
  m_pPlayer = player;
  if (m_pPlayer) m_pPlayer->SendSetup();
}

void CMidiPlayback::ForgetPlayer(CMidiPlayer* player) {
  // A player that is not current leaves the running one untouched.
  if (!player || player != m_pPlayer) return;
  if (m_playing) Stop();
  m_pPlayer = nullptr;
}

bool CMidiPlayback::StartPlay() {
  if (!m_pPlayer || !m_pPlayer->GetFeeder()) return false;
  StopPreview();
  // Set before PrepareStart because the first fill may call Stop, which does nothing unless
  // m_playing is on; the check below then sees the result.
  m_playing = true;
  m_pPlayer->PrepareStart();
  // The first fill may have found nothing to play and stopped already.
  if (!m_playing) return false;
  // The clock starts one millisecond before the play position, but not below zero: position 500
  // starts at 499, position 0 at 0.
  const int32_t time = std::max(m_pPlayer->GetCurrentPlayTime() - 1, 0);
  const bool started = m_pPlayer->IsLinear() ? RestartTimerAt(time) : StartTimerAt(time);
  // StartClock has already cleared m_playing, so Stop would return early; the player is therefore
  // told and reset directly.
  if (!started) {
    m_pPlayer->OnStopped();
    m_pPlayer->Reset();
  }
  return started;
}

bool CMidiPlayback::StartRecord(int32_t type) {
  if (!m_pPlayer || !m_pPlayer->GetRecorder()) return false;
  CMidiRecorder& recorder = *m_pPlayer->GetRecorder();
  // Both flags are on while the player prepares; StartRecordAt sets them again from the library's
  // answer.
  m_recording = m_playing = true;
  m_pPlayer->PrepareRecord(type);
  SendMetronomeSetup();
  const CMidi* midi = m_pPlayer->GetMidi();
  const IPropertiesOwner* settings = midi ? midi->GetProgramSettings() : nullptr;
  TmrSetOption(1, settings ? GetTimerOptionFlags(*settings) : 0);
  TmrSetEchoTarget(recorder.GetEchoPort(), recorder.GetEchoChannel());
  const bool synchro = settings && settings->GetSettingBool(nv::opt::kSynchronisedStart);
  // Same start rule as in StartPlay, one millisecond early and clamped at zero; the range end goes
  // along as the end of recording.
  const bool started = StartRecordAt(std::max(m_pPlayer->GetCurrentPlayTime() - 1, 0),
                                     m_pPlayer->GetRangeEnd(), synchro, type);
  if (!started) {
    m_pPlayer->OnStopped();
    m_pPlayer->Reset();
  }
  return started;
}

bool CMidiPlayback::StartRecordAt(int32_t time, int32_t end, bool synchro, int32_t type) {
  const uint32_t outputMask = GetOutputMask();
  const CMidiPortManager* ports = CMidiPortManager::GetInstance();
  const uint32_t inputMask = ports ? ports->GetInputMask() : 0;
  const bool stepTime = type == nv::midi_record::kStepTime;
  // Bit 0 does not stand for an input device, so masks 0 and 1 both mean none. The start call
  // below drops that bit by shifting: mask 6 (bits 1 and 2) reaches the library as 3.
  if (type != nv::midi_record::kDrumKit && inputMask < 2) {
    // Real time and step time need an input device.
    m_recording = m_playing = false;
    // Nothing has been opened yet at this point, so clearing the flags is the whole cleanup.
    return false;
  }
  TmrEnableSound(outputMask);
  if (ports) ports->SendPortVolumes();
  const CMidi* midi = m_pPlayer->GetMidi();
  const IPropertiesOwner* settings = midi ? midi->GetProgramSettings() : nullptr;
  uint32_t flags = settings ? GetTimerOptionFlags(*settings) : 0;
  // Step time runs without the metronome, so both click bits are removed whatever the settings
  // say.
  if (stepTime) flags &= ~(kTimerOptionPrimaryClick | kTimerOptionSecondaryClick);
  const auto [barMs, beatMs] = BarAndBeatMs(*m_pPlayer);
  const int32_t mode = stepTime ? 0 : 1;
  const TTimerBuffer output = m_pPlayer->GetFeeder()->GetOutputBuffer();
  // The clock's data is set before recording starts, with the same mode, relay, output buffer and
  // start time as the start call.
  TmrSetTimerData(mode, barMs, beatMs, -1, time, m_pRelay.get(), output, flags, outputMask);
  const int result =
      TmrStartRecord(mode, m_pRelay.get(), output, m_pPlayer->GetRecorder()->GetInputBuffer(), time,
                     end, synchro ? 1 : 0, type == nv::midi_record::kDrumKit ? 0 : inputMask >> 1);
  // One result sets both flags. On failure the library is shut down here step by step as in Stop,
  // but the player is not told; StartRecord does that.
  m_playing = m_recording = result != 0;
  if (!m_recording) TmrStopRecord();
  if (!m_playing) {
    TmrStopTimer();
    TmrDisableSound();
  }
  return m_recording;
}

void CMidiPlayback::SendMetronomeSetup() const {
  const CMidi* midi = m_pPlayer ? m_pPlayer->GetMidi() : nullptr;
  const IPropertiesOwner* settings = midi ? midi->GetProgramSettings() : nullptr;
  TmrSetOption(6, settings ? GetTimerOptionFlags(*settings) : 0);
  // Without settings, the registered defaults.
  struct TWordSetting {
    uint32_t code;
    int32_t setting;
    int32_t fallback;
  };
  // Each row pairs a library code with its setting and the value used when the document offers no
  // settings; all go out as one word holding code and value.
  static constexpr TWordSetting kWords[] = {
      {timer_code::kMetronomePort, nv::opt::kMetronomePort, 0},
      {timer_code::kMetronomeChannel, nv::opt::kMetronomeChannel, 9},
      {timer_code::kPrimaryClickPitch, nv::opt::kMetronomePrimaryPitch, 42},
      {timer_code::kPrimaryClickVolume, nv::opt::kMetronomePrimaryVolume, 120},
      {timer_code::kSecondaryClickPitch, nv::opt::kMetronomeSecondaryPitch, 42},
      {timer_code::kSecondaryClickVolume, nv::opt::kMetronomeSecondaryVolume, 90},
  };
  for (const TWordSetting& word : kWords) {
    const int32_t value = settings ? settings->GetSettingInt(word.setting) : word.fallback;
    TmrMidiMessage(PackCodeValue16(word.code, static_cast<uint32_t>(value)), 0);
  }
  // The lead-in is asked for with the real-time type, whichever kind of recording follows.
  const int32_t leadIn = GetLeadInMeasures(settings, nv::midi_record::kRealTime);
  TmrMidiMessage(PackCodeValue16(timer_code::kLeadInMeasures, static_cast<uint32_t>(leadIn)), 0);
}

// Needs a current player with a feeder; the callers check the player. With held set, the library
// only receives the clock's data; otherwise the same arguments start it running.
bool CMidiPlayback::StartClock(int32_t time, bool held) {
  const uint32_t outputMask = GetOutputMask();
  TmrEnableSound(outputMask);
  if (const CMidiPortManager* ports = CMidiPortManager::GetInstance()) ports->SendPortVolumes();
  const auto [barMs, beatMs] = BarAndBeatMs(*m_pPlayer);
  const CMidi* midi = m_pPlayer->GetMidi();
  const IPropertiesOwner* settings = midi ? midi->GetProgramSettings() : nullptr;
  // Plain playback sounds no metronome, so the click bits are masked out while the other options
  // pass through.
  const uint32_t flags = (settings ? GetTimerOptionFlags(*settings) : 0) &
                         ~(kTimerOptionPrimaryClick | kTimerOptionSecondaryClick);
  const TTimerBuffer output = m_pPlayer->GetFeeder()->GetOutputBuffer();
  const int result =
      held ? TmrSetTimerData(1, barMs, beatMs, -1, time, m_pRelay.get(), output, flags, outputMask)
           : TmrStartTimer(1, barMs, beatMs, -1, time, m_pRelay.get(), output, flags, outputMask);
  m_playing = result != 0;
  if (!m_playing) {
    TmrStopTimer();
    TmrDisableSound();
  }
  return m_playing;
}

bool CMidiPlayback::StartTimerAt(int32_t time) {
  return m_pPlayer && StartClock(time, false);
}

bool CMidiPlayback::RestartTimerAt(int32_t time) {
  return m_pPlayer && StartClock(time, true);
}

void CMidiPlayback::GoToTime(int32_t time) {
  // Without a running clock there is nothing to move, so the request is dropped.
  if (m_playing && m_pPlayer && m_pPlayer->GetFeeder())
    TmrGoToTime(time, m_pRelay.get(), m_pPlayer->GetFeeder()->GetOutputBuffer(), 0);
}

uint32_t CMidiPlayback::GetOutputMask() {
  const CMidiPortManager* ports = CMidiPortManager::GetInstance();
  return ports ? ports->GetOutputMask() : PortMaskBit(-1);
}

bool CMidiPlayback::StartEchoIfEnabled(bool enabled) {
  const CMidiPortManager* ports = CMidiPortManager::GetInstance();
  if (!ports) return false;
  return !enabled || TmrStartEcho(ports->GetInputMask(), ports->GetOutputMask());
}

void CMidiPlayback::StopEcho() {
  TmrStopEcho();
}

void CMidiPlayback::SendToOutputs(uint32_t word) const {
  TmrMidiMessage(word, static_cast<int32_t>(GetOutputMask()));
}

void CMidiPlayback::SendEventWords(const CMidiTrackEvent& event, int32_t step, int32_t first,
                                   int32_t count) const {
  // A zero step would repeat one selector, so nothing is sent.
  if (step == 0) return;
  if (count <= 0) count = event.GetMessageCount();
  if (first == 0) first = step;
  if (count < std::abs(first)) return;
  // Positive selectors name an event's words, negative ones its reverse words. With count 3, step
  // -1 and first 0, first becomes -1 and three words go out: -1, -2, -3. With count 4, step 1 and
  // first 2, they are 2, 3 and 4.
  const int32_t words = count - std::abs(first) + 1;
  for (int32_t i = 0, selector = first; i < words; ++i, selector += step)
    SendToOutputs(event.GetMessage(selector));
}

// ---------------------------------------------------------------------------
// Preview notes

void CMidiPlayback::PlayPreviewNote(int32_t key, int32_t durationTicks, CMidiInstrument* instrument,
                                    bool sustain) {
  // Runs before the duration check, so even a request that sounds nothing ends the previous
  // preview.
  StopPreview();
  if (durationTicks <= 0 && !sustain) return;
  m_pPreview = std::make_unique<CMidiNote>(0, key, kPreviewVelocity, 0, std::max(durationTicks, 0));
  m_pPreview->SetInstrument(instrument);
  m_pPreviewInstrument = instrument;
  // Registration comes before the note's words are sent, since it may assign the instrument its
  // port and channel.
  if (instrument)
    if (CMidiPortManager* ports = CMidiPortManager::GetInstance())
      ports->RegisterInstrument(*instrument);
  const CMidi* midi = m_pPlayer ? m_pPlayer->GetMidi() : nullptr;
  m_previewMs = midi ? midi->TicksToMilliseconds(durationTicks)
                     : ::TicksToMilliseconds(CMidi::kDefaultDivision, durationTicks,
                                             CMidiTempo::kDefaultMicroseconds);
  if (!sustain) {
    if (!m_pPreviewTimer) m_pPreviewTimer = std::make_unique<CPreviewTimer>(*this);
    m_pPreviewTimer->Start(m_previewMs);
  }
  for (int32_t word = 1; word <= m_pPreview->GetMessageCount(); ++word)
    SendToOutputs(m_pPreview->GetMessage(word));
  m_previewSounding = true;
}

// Sends the reverse of each word sent at the start, then gives back the instrument's registration.
// m_pPreview is kept so the words can be read from it; StopPreview destroys it afterwards.
void CMidiPlayback::StopPreviewNote() {
  if (m_pPreviewTimer) m_pPreviewTimer->Stop();
  if (!m_pPreview) return;
  for (int32_t word = 1; word <= m_pPreview->GetMessageCount(); ++word)
    SendToOutputs(m_pPreview->GetMessage(-word));
  // Balances the registration made in PlayPreviewNote. It is counted, so an instrument its
  // document also registered stays registered.
  if (m_pPreviewInstrument)
    if (CMidiPortManager* ports = CMidiPortManager::GetInstance())
      ports->UnregisterInstrument(*m_pPreviewInstrument);
  m_pPreviewInstrument = nullptr;
  m_previewSounding = false;
}

void CMidiPlayback::StopPreview() {
  StopPreviewNote();
  m_pPreview.reset();
}

// Does nothing for a null model or a preview without an instrument.
void CMidiPlayback::StopPreviewOfMidi(const CMidi* midi) {
  // While the model goes its document may no longer name it: the model's
  // instrument list does.
  if (m_pPreviewInstrument && midi &&
      (m_pPreviewInstrument->GetMidi() == midi ||
       m_pPreviewInstrument->GetList() == midi->GetInstrumentList()))
    StopPreview();
}
