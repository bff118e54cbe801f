/*
 * Turns MIDI input into edits of the target tracks while a take is recorded. The targets are
 * chosen first; then Begin picks the operation manager, ReadInput drains the timer's circular
 * buffer into RecordEvent, and End closes what is still open and drops the take's state. A note-on
 * only waits on a stack, since the note can be inserted only at its release, when its length is
 * known. Real-time and drum-kit takes are one operation from Begin to End, whereas step time opens
 * a small one per released note, so that a back step can undo it. The vectors of targets, bounds
 * and voices run in parallel and must change together.
 */
#include "midi/playback/midi_recorder.h"

#include <algorithm>

#include "history/operation_manager.h"
#include "history/undo_history.h"
#include "midi/model/midi.h"
#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_instrument.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_track.h"
#include "midi/playback/midi_keyboard_map.h"
#include "midi/playback/midi_playback.h"
#include "midi/playback/midi_port_manager.h"
#include "midi/playback/midi_score_player.h"
#include "midi/playback/step_keypad.h"
#include "midi/playback/timer_binding.h"
#include "midi/words/midi_channels.h"
#include "model/score_document.h"
#include "model/staff.h"
#include "options/option_ids.h"
#include "options/properties_owner.h"
#include "platform/string_ids.h"

namespace rec = nv::midi_record;
namespace sc = nv::step_command;

namespace {

// Measures counted in when there are no settings to ask.
constexpr int32_t kDefaultLeadIn = 2;

// Step lengths of commands 310-322, as fractions of a quarter.
struct TStepLength {
  int numerator;
  int denominator;
};
// Indexed by command minus kFirstLength, so the order is that of the commands. At 480 ticks a
// quarter, {2, 3} gives 320 ticks, {3, 2} gives 720 and {1, 16} gives 30.
constexpr TStepLength kStepLengths[] = {{2, 3}, {2, 6}, {2, 12}, {3, 1}, {3, 2}, {3, 4}, {4, 1},
                                        {2, 1}, {1, 1}, {1, 2},  {1, 4}, {1, 8}, {1, 16}};
static_assert(std::size(kStepLengths) == sc::kLastLength - sc::kFirstLength + 1);

// At least 1, even without a port manager or devices, so that each channel's instrument cache has
// an entry 0 to fall back on.
int32_t InputDeviceCount() {
  const CMidiPortManager* ports = CMidiPortManager::GetInstance();
  return ports ? std::max<int32_t>(1, static_cast<int32_t>(ports->GetInPorts().size())) : 1;
}

// Turns the manager's position in the port table into that port's own port index; 0, the mapper,
// when there is no manager or the position lies outside the table.
int32_t FirstOutputPort() {
  const CMidiPortManager* ports = CMidiPortManager::GetInstance();
  if (!ports) return 0;
  const int index = ports->GetFirstOutputIndex();
  const auto& out = ports->GetOutPorts();
  return index >= 0 && index < static_cast<int>(out.size())
             ? out[static_cast<size_t>(index)].GetPortIndex()
             : 0;
}

}  // namespace

// Step time has no running clock to count in, so it takes 0. A synchronised start also gives 0 and
// overrides the stored number of measures.
int32_t GetLeadInMeasures(const IPropertiesOwner* settings, int32_t type) {
  if (type == rec::kStepTime) return 0;
  if (!settings) return kDefaultLeadIn;
  return settings->GetSettingBool(nv::opt::kSynchronisedStart)
             ? 0
             : settings->GetSettingInt(nv::opt::kLeadInMeasures);
}

CMidiRecorder::CMidiRecorder(CMidiPlayer& player) : m_player(player) {
  m_buffer = TmrAllocCircularBuffer(kBufferRecords);
}

// An operation left open is ended here because the manager may be the document's own, which
// outlives the recorder.
CMidiRecorder::~CMidiRecorder() {
  if (m_pManager && m_takeOpen) m_pManager->End();
  if (m_buffer) TmrFreeCircularBuffer(m_buffer);
}

// ---------------------------------------------------------------------------
// Targets

int32_t CMidiRecorder::FirstFreeVoice(CMidiTrack* track) const {
  // A voice is free when its instrument exists and has use count 0. Voice 0 is the answer both
  // when it is free and when no voice is.
  CStaff* staff = track ? track->GetStaff() : nullptr;
  CMidi* midi = m_player.GetMidi();
  CMidiInstrumentList* list = midi ? midi->GetInstrumentList() : nullptr;
  if (!staff || !list) return 0;
  for (int32_t voice = 0; voice < CStaff::kVoiceCount; ++voice) {
    const CMidiInstrument* instrument = list->GetStaffVoiceInstrument(staff, voice);
    if (instrument && instrument->GetUseCount() == 0) return voice;
  }
  return 0;
}

// The first of the 15 melodic channels that no instrument in use occupies; an instrument with use
// count 0 does not block its channel. Gives 0 when all are taken, and for a document with a score,
// where voices count instead.
int32_t CMidiRecorder::FreeChannel() const {
  const CMidi* midi = m_player.GetMidi();
  if (!midi || midi->GetScore()) return 0;
  const CMidiInstrumentList* list = midi->GetInstrumentList();
  for (int32_t channel = 0; channel < 16; ++channel) {
    if (channel == kDrumChannel) continue;
    bool used = false;
    if (list)
      for (const auto& instrument : list->GetInstruments())
        used = used || (instrument->GetChannel() == channel && instrument->GetUseCount() > 0);
    if (!used) return channel;
  }
  return 0;
}

void CMidiRecorder::SetSingleTarget(CMidiTrack* track) {
  // A bound of 128 lies above the highest key, 127, so the one track takes the whole keyboard.
  SetTargets({track}, {128});
}

// Each bound is the highest key its track takes, so the bounds must come in ascending order for
// TargetIndexOf. Surplus entries of the longer vector are ignored and null tracks are skipped with
// their bound.
void CMidiRecorder::SetTargets(const std::vector<CMidiTrack*>& tracks,
                               const std::vector<int32_t>& bounds) {
  m_targets.clear();
  m_bounds.clear();
  m_voices.clear();
  for (size_t i = 0; i < std::min(tracks.size(), bounds.size()); ++i) {
    if (!tracks[i]) continue;
    m_targets.push_back(tracks[i]);
    m_bounds.push_back(bounds[i]);
    // The entry is a voice for a track with a staff, but a MIDI channel for one without;
    // InstrumentFor reads it by the same test.
    m_voices.push_back(tracks[i]->GetStaff() ? FirstFreeVoice(tracks[i]) : FreeChannel());
  }
}

void CMidiRecorder::SetTrackVoice(CMidiTrack* track, int32_t voice) {
  for (size_t i = 0; i < m_targets.size(); ++i)
    if (m_targets[i] == track) m_voices[i] = voice;
}

void CMidiRecorder::OnTrackRemoved(CMidiTrack* track) {
  // Runs backwards, so that an erasure does not shift the entries still to be visited.
  for (size_t i = m_targets.size(); i-- > 0;) {
    if (m_targets[i] != track) continue;
    m_targets.erase(m_targets.begin() + static_cast<ptrdiff_t>(i));
    m_bounds.erase(m_bounds.begin() + static_cast<ptrdiff_t>(i));
    m_voices.erase(m_voices.begin() + static_cast<ptrdiff_t>(i));
  }
  // Without a target there is nowhere to record to, so the take stops.
  if (m_targets.empty() && m_player.IsRecording()) CMidiPlayback::GetInstance()->Stop();
}

// With bounds {59, 128}, key 59 goes to target 0 and key 60 to target 1; a key above the last
// bound goes to the last target. There must be a target, or size() - 1 wraps round; RecordEvent
// checks this first.
size_t CMidiRecorder::TargetIndexOf(int32_t key) const {
  for (size_t i = 0; i < m_bounds.size(); ++i)
    if (m_bounds[i] >= key) return i;
  return m_targets.size() - 1;
}

// ---------------------------------------------------------------------------
// Settings of a start

int32_t CMidiRecorder::GetStartOffset(int32_t type) const {
  // Negative, in ticks, or 0 without a lead-in. Two measures of 1920 ticks give -3840; the first
  // bar of the first target's part sets the length.
  const CMidi* midi = m_player.GetMidi();
  if (!midi || m_targets.empty()) return 0;
  const int32_t leadIn = GetLeadInMeasures(midi->GetProgramSettings(), type);
  const CMidiPart* part = m_targets.front()->GetPart();
  const CMidiSystem* first = part ? part->GetFirstSystem() : nullptr;
  if (leadIn <= 0 || !first) return 0;
  return -leadIn * first->GetLength();
}

int32_t CMidiRecorder::GetEchoPort() const {
  return m_type == rec::kDrumKit ? FirstOutputPort() : kNoEcho;
}

int32_t CMidiRecorder::GetEchoChannel() const {
  if (m_type != rec::kDrumKit) return kNoEcho;
  int port = 0;
  int channel = kDrumChannel;
  // A failed search sets both outputs to 0, so the drum channel has to be put back.
  if (const CMidiPortManager* ports = CMidiPortManager::GetInstance())
    if (!ports->FindDrumChannel(port, channel)) channel = kDrumChannel;
  return channel;
}

// ---------------------------------------------------------------------------
// A take

void CMidiRecorder::ClearTakeState() {
  // The caches hold bare pointers to instruments and control events, which must not carry over
  // from one take to the next.
  const auto devices = static_cast<size_t>(InputDeviceCount());
  for (std::vector<CMidiInstrument*>& cache : m_instruments) cache.assign(devices, nullptr);
  for (auto& channel : m_pending)
    for (std::vector<TPendingNote>& stack : channel) stack.clear();
  for (auto& channel : m_controllers) channel.fill(nullptr);
}

void CMidiRecorder::Begin(int32_t type) {
  TmrSetPendingInputEvent(m_buffer, 0);
  m_type = type;
  if (type == rec::kStepTime) {
    m_stepNumerator = m_stepDenominator = 1;
    m_newNote = true;
    m_stepEditOpen = false;
    m_pKeypad = CreateStepKeypad(*this);
    if (m_pKeypad) m_pKeypad->Show();
  }
  if (type == rec::kDrumKit) GetMidiKeyboardMap().Activate(true);
  m_stepEdits = 0;
  ClearTakeState();
  CMidi* midi = m_player.GetMidi();
  m_pHistory.reset();
  m_pOwnManager.reset();
  m_pManager = nullptr;
  if (!midi) return;
  // The document's recorder serves only a document without a score; otherwise the take gets a
  // manager of its own.
  if (midi->GetScore() || !midi->GetOperationRecorder()) {
    // Written back into the score when the take ends, in the document's
    // own step; a step-time take keeps its notes in a history of its own
    // for back steps.
    if (type == rec::kStepTime) m_pHistory = std::make_unique<CUndoHistory>();
    m_pOwnManager = std::make_unique<COperationManager>(midi->GetDocument(), m_pHistory.get(),
                                                        midi->GetObjectIdCounter());
    m_pManager = m_pOwnManager.get();
  } else {
    m_pManager = midi->GetOperationRecorder();
  }
  m_takeOpen = false;
  // Step time opens no operation here: OpenStepEdit and CloseStepEdit bracket the single notes
  // instead.
  if (type != rec::kStepTime) {
    m_pManager->Begin(type == rec::kDrumKit ? IDS_RECORD_DRUM_KIT : IDS_RECORD_MIDI);
    m_takeOpen = true;
  }
}

void CMidiRecorder::End() {
  CMidi* midi = m_player.GetMidi();
  if (m_pManager) {
    // Comes before the operation is ended, so that in a real-time or drum-kit take the removal of
    // unused instruments belongs to the same undo step.
    if (midi && midi->GetInstrumentList()) midi->GetInstrumentList()->DeleteUnused(*m_pManager);
    if (m_takeOpen) m_pManager->End();
    // An edit can still be open when a key was pressed but not released: InstrumentFor opens one
    // to insert an instrument. It has to be closed while m_pManager is still set.
    if (m_stepEditOpen) CloseStepEdit();
  }
  if (m_type == rec::kDrumKit) GetMidiKeyboardMap().Deactivate();
  m_takeOpen = false;
  m_stepEditOpen = false;
  m_pKeypad.reset();
  ClearTakeState();
  m_pManager = nullptr;
  // The manager was given a bare pointer to the history, so it goes first.
  m_pOwnManager.reset();
  m_pHistory.reset();
  ClearInput();
  // Writing a take back into the score (quantised, through the score
  // resync) comes with the document's recording views.
}

void CMidiRecorder::ClearInput() {
  // Allocation is tried again here if there is no buffer yet.
  if (!m_buffer)
    m_buffer = TmrAllocCircularBuffer(kBufferRecords);
  else
    TmrClearCircularBuffer(m_buffer);
}

void CMidiRecorder::ReadInput() {
  if (!m_player.IsRecording()) {
    TmrSetPendingInputEvent(m_buffer, 0);
    return;
  }
  TTimerEvent record;
  while (TmrGetEvent(m_buffer, record)) {
    // This status byte in the input ends the recording; records after it are left unread.
    if ((record.word & 0xFF) == kMidiStopStatus) {
      CMidiPlayback::GetInstance()->Stop();
      break;
    }
    // Times count from the start of the lead-in, and what falls before 0 is dropped. With an
    // offset of -2000, an event at 1500 lands at -500 and is lost, one at 2500 is recorded at 500.
    const int32_t time = record.time + m_player.GetStartOffset();
    if (time >= 0) RecordEvent(time, record.word);
  }
  m_player.NotifyViews(0, nullptr);
  TmrSetPendingInputEvent(m_buffer, 0);
}

void CMidiRecorder::OpenStepEdit() {
  // Does nothing when an edit is already open, so an instrument inserted at the key press and the
  // note inserted at its release share one edit.
  if (m_stepEditOpen || !m_pManager) return;
  m_pManager->Begin(IDS_RECORD_STEP);
  m_stepEditOpen = true;
}

void CMidiRecorder::CloseStepEdit() {
  if (!m_stepEditOpen || !m_pManager) return;
  m_pManager->End();
  m_stepEditOpen = false;
  // Counts the finished edits of this take, which limits how far back steps may undo.
  ++m_stepEdits;
}

// ---------------------------------------------------------------------------
// Input

CMidiInstrument* CMidiRecorder::InstrumentFor(size_t target, int32_t channel, int32_t portByte,
                                              int32_t tick) {
  CMidi* midi = m_player.GetMidi();
  CMidiInstrumentList* list = midi ? midi->GetInstrumentList() : nullptr;
  if (!list) return nullptr;
  // The drum kit plays the percussion instrument whatever channel the input came on.
  if (m_type == rec::kDrumKit) return list->GetPercussionInstrument();
  std::vector<CMidiInstrument*>& cache = m_instruments[static_cast<size_t>(channel)];
  // A port byte that names no input device counts as the first device.
  const size_t device = portByte >= 0 && static_cast<size_t>(portByte) < cache.size()
                            ? static_cast<size_t>(portByte)
                            : 0;
  // Entry 0 must exist before it is referred to, even if the cache was never sized.
  if (cache.empty()) cache.assign(1, nullptr);
  // A reference, so the instrument found or inserted below is remembered for this channel and
  // device.
  CMidiInstrument*& entry = cache[device];
  if (entry) return entry;
  CMidiTrack* track = m_targets[target];
  const int32_t voice = m_voices[target];
  if (CStaff* staff = track->GetStaff()) {
    entry = list->GetStaffVoiceInstrument(staff, voice);
  } else {
    entry = track->FindProgramInstrument(tick, voice, FirstOutputPort());
    if (!entry) {
      // The insertion needs an open operation. The other kinds of take have had one since Begin.
      if (m_type == rec::kStepTime) OpenStepEdit();
      entry = InsertMidiInstrument(*m_pManager, midi, 0, FirstOutputPort(), voice, false, false);
    }
  }
  return entry;
}

// Counts the held keys of all channels, so that step time can tell when the last key of a chord is
// let go.
int32_t CMidiRecorder::PendingNoteCount() const {
  int32_t count = 0;
  for (const auto& channel : m_pending)
    for (const std::vector<TPendingNote>& stack : channel)
      count += static_cast<int32_t>(stack.size());
  return count;
}

int32_t CMidiRecorder::GetStepTicks() const {
  const CMidi* midi = m_player.GetMidi();
  const int32_t division = midi ? midi->GetDivision() : CMidi::kDefaultDivision;
  // Multiplies before dividing, as {2, 3} would otherwise come to 0.
  return m_stepNumerator * division / std::max(m_stepDenominator, 1);
}

void CMidiRecorder::RecordEvent(int32_t time, uint32_t word) {
  if (m_targets.empty() || !m_pManager) return;
  // The status is in the lowest byte, then the two data bytes, with the input device on top:
  // 0x00643C90 is a note-on on channel 0, key 60, velocity 100, device 0.
  const uint32_t status = word & 0xF0;
  const auto channel = static_cast<int32_t>(word & 0x0F);
  const auto key = static_cast<int32_t>((word >> 8) & 0x7F);
  const auto data2 = static_cast<int32_t>((word >> 16) & 0x7F);
  const auto portByte = static_cast<int32_t>(word >> 24);
  // MIDI allows a note-on with velocity 0 to stand for a release.
  const bool noteOn = status == 0x90 && data2 > 0;
  const bool noteOff = status == 0x80 || (status == 0x90 && data2 == 0);
  // Step-time and drum-kit takes record notes only.
  if (m_type != rec::kRealTime && !noteOn && !noteOff) return;

  const size_t target = TargetIndexOf(key);
  CMidiTrack* track = m_targets[target];
  const int32_t tick =
      m_type == rec::kStepTime ? m_player.GetPosition() : m_player.PlayTimeToMidiTime(0, time);
  CMidiMeasure* measure = track->GetMeasureAt(*m_pManager, tick, false);
  CMidiInstrument* instrument = InstrumentFor(target, channel, portByte, tick);
  CMidi* midi = m_player.GetMidi();
  if (!measure || !instrument) return;
  const int32_t offset = tick - measure->GetStart();

  if (noteOn) {
    // A stack, because the same key may be struck again before its release arrives; a release then
    // pairs with the latest press.
    m_pending[static_cast<size_t>(channel)][static_cast<size_t>(key)].push_back({tick, data2});
    m_newNote = true;
  } else if (noteOff) {
    std::vector<TPendingNote>& stack =
        m_pending[static_cast<size_t>(channel)][static_cast<size_t>(key)];
    // A release without a press, as when the key went down during the lead-in and its note-on was
    // dropped.
    if (stack.empty()) return;
    // Copied, because the entry is popped before its time is used for the move.
    const TPendingNote pending = stack.back();
    int32_t duration = tick - pending.time;
    int32_t pendingCount = 1;
    if (m_type == rec::kStepTime) {
      // In step time the position stands still while a key is held, so a plain press and release
      // gives 0 plus one step: 480 for a quarter at 480 ticks. If a command moved the position
      // from 960 to 1440 meanwhile, and no new key was pressed since, the distance of 480 is the
      // length and no step is added.
      if (m_newNote || tick == pending.time || duration <= 0) duration += GetStepTicks();
      // Taken before the pop, so 1 means that this is the last key held.
      pendingCount = PendingNoteCount();
    }
    if (duration > 0) {
      if (m_type == rec::kStepTime) OpenStepEdit();
      // The note belongs to the measure of its press, which may lie before that of the release.
      CMidiMeasure* start = track->GetMeasureAt(*m_pManager, pending.time, false);
      if (start) {
        CMidiNote* note =
            InsertMidiNote(*m_pManager, start, instrument, pending.time - start->GetStart(),
                           duration, key, pending.velocity);
        // The note may consist of several tied pieces, and each needs the voice.
        for (CMidiNote* piece = note ? note->GetTieHead() : nullptr; piece;
             piece = piece->GetTieNext())
          piece->SetVoice(m_voices[target]);
      }
      if (m_type == rec::kStepTime) CloseStepEdit();
    }
    stack.pop_back();
    // The keys of a chord all start at the same position, which moves on to the note's end only
    // with the last release.
    if (m_type == rec::kStepTime && pendingCount <= 1) MoveTo(pending.time + duration);
  } else if (status == 0xA0) {
    InsertMidiKeyPressure(*m_pManager, measure, instrument, offset, data2, key);
  } else if (status == 0xB0) {
    const int32_t controller = key;
    // Controllers 32 to 63 carry the low 7 bits of 0 to 31 and share their slot: 33 falls into
    // slot 1.
    const int32_t first = controller < 32   ? controller
                          : controller < 64 ? controller - 32
                                            : controller;
    const bool isSecond = controller >= 32;
    CMidiControlEvent*& slot =
        m_controllers[static_cast<size_t>(channel)][static_cast<size_t>(first)];
    // A low part at the same place completes the event already inserted instead of adding one: 64
    // on controller 1 is stored as 8192, and 5 on controller 33 makes it 8197. The slot is then
    // emptied, so a further low part becomes an event of its own.
    if (isSecond && slot && slot->Is14Bit() && slot->GetMeasure() == measure &&
        slot->GetTime() == offset) {
      slot->SetLsb(data2);
      slot = nullptr;
    } else {
      // Only the 14-bit controllers (0-31) hold their value in 14 bits; the
      // model keeps the others' 7 bits, so that 127 x 128 would be kept as 0
      // (a pedal pressed would be recorded released).
      const bool wide = CMidiControlEvent::Is14BitController(controller);
      slot = InsertMidiControlEvent(*m_pManager, measure, instrument, offset, controller,
                                    wide ? data2 * 128 : data2);
    }
  } else if (status == 0xC0) {
    // The instrument takes the new program in either case, but only a track without a staff gets
    // an event for it.
    instrument->ChangeProgram(*m_pManager, key);
    if (!track->GetStaff())
      InsertMidiProgramChange(*m_pManager, measure, instrument, offset, false);
  } else if (status == 0xD0) {
    InsertMidiChannelPressure(*m_pManager, measure, instrument, offset, key);
  } else if (status == 0xE0) {
    // The low 7 bits come first: bytes 0 and 64 give 8192, the centre.
    InsertMidiPitchBend(*m_pManager, measure, instrument, offset, key + 128 * data2);
  }
  if (midi) midi->UpdateInstrumentList();
}

// ---------------------------------------------------------------------------
// Step time

void CMidiRecorder::MoveTo(int32_t position) {
  // Cleared even when the position stays, so that a key still held is measured by the distance
  // moved.
  m_newNote = false;
  if (position != m_player.GetPosition()) m_player.SetPosition(position);
}

bool CMidiRecorder::OnStepCommand(int command) {
  // False leaves the command to the caller; true means it was handled, even if nothing changed.
  if (m_type != rec::kStepTime || !m_player.IsRecording()) return false;
  const CMidiSystem* bar = m_player.GetCurrentBar();
  if (!bar) return false;
  if (command >= sc::kFirstLength && command <= sc::kLastLength) {
    const TStepLength& length = kStepLengths[command - sc::kFirstLength];
    m_stepNumerator = length.numerator;
    m_stepDenominator = length.denominator;
    return true;
  }
  const int32_t position = m_player.GetPosition();
  const int32_t repetition = m_player.GetBarRepetition();
  const int32_t length = bar->GetLength();
  const int32_t beatLength = std::max(bar->GetBeatLength(), 1);
  // A position beyond the bar counts as repetitions of it: start 3840, length 1920 and repetition
  // 2 give 7680.
  const int32_t barStart = bar->GetStart() + repetition * length;
  // Counted from 0 and rounded down, so a position inside a beat belongs to that beat.
  const int32_t beat = (position - barStart) / beatLength;
  const CMidiSystem* previous = bar->GetPreviousSystem();
  const CMidiSystem* next = bar->GetNextSystem();
  switch (command) {
    case sc::kBackStep:
      if (!m_pManager) return true;
      // An unfinished edit is cancelled without moving. Otherwise the last finished one is undone,
      // but only while m_stepEdits is above 0, so that earlier edits in a shared history stay
      // untouched. The position goes back by the step length now set, not below 0.
      if (m_stepEditOpen) {
        m_pManager->Cancel();
        m_stepEditOpen = false;
      } else if (CUndoHistory* history = m_pHistory ? m_pHistory.get() : m_pManager->GetHistory();
                 m_stepEdits > 0 && history && history->Undo()) {
        --m_stepEdits;
        MoveTo(std::max(position - GetStepTicks(), 0));
        m_player.NotifyViews(0, nullptr);
      }
      return true;
    case sc::kPreviousBeat:
      // From the first beat it goes to the last beat of the bar before, reckoned with that bar's
      // own metre: three beats of 480 from 0 give 960.
      if (beat > 0)
        MoveTo(barStart + (beat - 1) * beatLength);
      else if (repetition > 0)
        MoveTo(barStart - beatLength);
      else if (previous)
        MoveTo(previous->GetStart() + (previous->GetNumerator() - 1) * previous->GetBeatLength());
      else
        MoveTo(0);
      return true;
    case sc::kNextBeat:
      // After the last beat comes the next bar. In a repetition, or without a next bar, it goes on
      // by one more length of this bar.
      if (beat + 1 < bar->GetNumerator())
        MoveTo(barStart + (beat + 1) * beatLength);
      else
        MoveTo(next && repetition == 0 ? next->GetStart() : barStart + length);
      return true;
    case sc::kPreviousBar:
      // Goes to the start of the bar before, also from the middle of a bar.
      if (repetition > 0)
        MoveTo(barStart - length);
      else
        MoveTo(previous ? previous->GetStart() : 0);
      return true;
    case sc::kNextBar:
      MoveTo(next && repetition == 0 ? next->GetStart() : barStart + length);
      return true;
    default: return false;
  }
}
