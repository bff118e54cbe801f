/*
 * Turns edits of MIDI events into undoable operations that hold a value before and a value after.
 * The plain value edits read the present value when constructed, so the operation has to be made
 * before the event changes; their Apply writes whichever value it is handed. The default tempo,
 * the channel change and the note move have an Execute of their own, which finds its target anew
 * through the model, and an Invert that builds the opposite operation with old and new exchanged.
 * False tells that a target or instrument was not found, or that the model did not take the
 * change.
 */
#include "midi/model/midi_value_operations.h"

#include "midi/model/midi.h"
#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_instrument.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_sysex_events.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_text_events.h"
#include "midi/model/midi_track.h"

namespace {

// The instrument of the model's list with the id; null for id 0. False when
// an id other than 0 is not found.
bool FindListInstrument(CMidi& midi, ObjectId id, CMidiInstrument*& instrument) {
  // Cleared first, so that id 0 succeeds with null and a failed search leaves no earlier pointer
  // with the caller.
  instrument = nullptr;
  if (id == 0) return true;
  CMidiInstrumentList* list = midi.GetInstrumentList();
  instrument = list ? list->FindById(static_cast<int32_t>(id)) : nullptr;
  // A model without an instrument list fails here too, as for an unknown id.
  return instrument != nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Channel events

COpMidiChannelPressureChg::COpMidiChannelPressureChg(CMidiChannelPressure* event, int32_t pressure)
    : TMidiEventValueChg(event, event->GetPressure(), pressure) {}

bool COpMidiChannelPressureChg::Apply(CMidi&, CMidiChannelPressure& event, int32_t pressure) {
  event.SetData1(pressure);
  return true;
}

// Controller and value travel as one pair, so one undo brings back both: from controller 7 at 100
// to controller 10 at 64, the old pair is {7, 100} and the new one {10, 64}.
COpMidiControlChg::COpMidiControlChg(CMidiControlEvent* event, int32_t controller, int32_t value)
    : TMidiEventValueChg(event, {event->GetController(), event->GetValue()}, {controller, value}) {}

bool COpMidiControlChg::Apply(CMidi&, CMidiControlEvent& event, const TControllerValue& value) {
  event.SetData1(value.controller);
  event.SetValue(value.value);
  return true;
}

// The pair holds the pressure first and the key second, the reverse of the order in a message.
// Both are plain integers, so the compiler would not notice a swap.
COpMidiKeyPressureChg::COpMidiKeyPressureChg(CMidiKeyPressure* event, int32_t pressure, int32_t key)
    : TMidiEventValueChg(event, {event->GetPressure(), event->GetKey()}, {pressure, key}) {}

bool COpMidiKeyPressureChg::Apply(CMidi&, CMidiKeyPressure& event, const TKeyPressureValue& value) {
  event.SetData1(value.pressure);
  event.SetKey(value.key);
  return true;
}

COpMidiPitchBendChg::COpMidiPitchBendChg(CMidiPitchBend* event, int32_t value)
    : TMidiEventValueChg(event, event->GetBend(), value) {}

// The bend is kept whole as the first data value; it is not split into two data bytes here.
bool COpMidiPitchBendChg::Apply(CMidi&, CMidiPitchBend& event, int32_t value) {
  event.SetData1(value);
  return true;
}

// The follow flag is part of the value, so undoing a program edit also brings back whether the
// event followed its instrument.
COpMidiPChChg::COpMidiPChChg(CMidiProgramChange* event, int32_t program, bool follow)
    : TMidiEventValueChg(event, {event->GetProgram(), event->IsFollowingInstrument()},
                         {program, follow}) {}

bool COpMidiPChChg::Apply(CMidi&, CMidiProgramChange& event, const TProgramValue& value) {
  event.SetFollowInstrument(value.follow);
  event.SetProgram(value.program);
  return true;
}

// ---------------------------------------------------------------------------
// Meta and system-exclusive events

COpMidiMetaDataChg::COpMidiMetaDataChg(CMidiMetaData* event, std::vector<uint8_t> bytes)
    : TMidiEventValueChg(event, event->GetBytes(), std::move(bytes)) {}

bool COpMidiMetaDataChg::Apply(CMidi&, CMidiMetaData& event, const std::vector<uint8_t>& bytes) {
  event.SetData(bytes);
  return true;
}

COpMidiMetaNumberChg::COpMidiMetaNumberChg(CMidiMetaNumber* event, uint32_t value)
    : TMidiEventValueChg(event, event->GetValue(), value) {}

bool COpMidiMetaNumberChg::Apply(CMidi&, CMidiMetaNumber& event, uint32_t value) {
  event.SetValue(value);
  return true;
}

COpMidiTempoChg::COpMidiTempoChg(CMidiTempo* event, int32_t microseconds)
    : TMidiEventValueChg(event, event->GetMicroseconds(), microseconds) {}

bool COpMidiTempoChg::Apply(CMidi&, CMidiTempo& event, int32_t microseconds) {
  // The setter's own answer is passed on, so a tempo it does not take makes the operation fail.
  return event.SetMicroseconds(microseconds);
}

COpMidiDefaultTempoChg::COpMidiDefaultTempoChg(CMidi* midi, int32_t oldMicroseconds,
                                               int32_t newMicroseconds)
    : m_old(oldMicroseconds), m_new(newMicroseconds) {
  // There is no event path to keep: the model alone leads to the default tempo, and the caller
  // supplies the old value.
  SetMidi(midi);
}

bool COpMidiDefaultTempoChg::Execute() {
  CMidiTempo* tempo = GetMidi() ? GetMidi()->GetDefaultTempo() : nullptr;
  return tempo && tempo->SetMicroseconds(m_new);
}

std::unique_ptr<COperation> COpMidiDefaultTempoChg::Invert() {
  // From 500000 to 400000, the inverse goes from 400000 to 500000, and inverting that gives the
  // first operation again.
  return std::make_unique<COpMidiDefaultTempoChg>(GetMidi(), m_new, m_old);
}

COpMidiSMPTEChg::COpMidiSMPTEChg(CMidiMetaSMPTE* event, uint32_t time, uint8_t fraction)
    : TMidiEventValueChg(event, {event->GetTimeWord(), event->GetFraction()}, {time, fraction}) {}

bool COpMidiSMPTEChg::Apply(CMidi&, CMidiMetaSMPTE& event, const TSmpteValue& value) {
  event.SetOffset(value.time, value.fraction);
  return true;
}

COpMidiTextChg::COpMidiTextChg(CMidiMetaText* event, std::string text)
    : TMidiEventValueChg(event, event->GetString(), std::move(text)) {}

bool COpMidiTextChg::Apply(CMidi&, CMidiMetaText& event, const std::string& text) {
  event.SetString(text);
  return true;
}

// Ids are kept instead of pointers, so Apply looks the instrument up in the model's list each time
// it runs.
COpMidiTextInstrChg::COpMidiTextInstrChg(CMidiInstrumentNameText* event,
                                         CMidiInstrument* instrument)
    : TMidiEventValueChg(event, PathId(event->GetInstrument()), PathId(instrument)) {}

bool COpMidiTextInstrChg::Apply(CMidi& midi, CMidiInstrumentNameText& event, ObjectId id) {
  CMidiInstrument* instrument = nullptr;
  // The search comes before the event is touched: an unknown id changes nothing, while id 0 goes
  // on and sets no instrument.
  if (!FindListInstrument(midi, id, instrument)) return false;
  event.SetInstrument(instrument);
  return true;
}

COpMidiSysExChg::COpMidiSysExChg(CMidiSysExEvent* event, std::vector<uint8_t> bytes)
    : TMidiEventValueChg(event, event->GetBytes(), std::move(bytes)) {}

bool COpMidiSysExChg::Apply(CMidi&, CMidiSysExEvent& event, const std::vector<uint8_t>& bytes) {
  // The data without the type byte, which stays.
  event.SetBytes(bytes);
  return true;
}

// ---------------------------------------------------------------------------
// Channel

COpMidiEventChanChg::COpMidiEventChanChg(CMidiEvent* event, int32_t channel)
    : m_oldChannel(event->GetChannel()),
      m_newChannel(channel),
      m_oldInstrument(PathId(event->GetInstrument())) {
  SetPathFromEvent(event);
}

COpMidiEventChanChg::COpMidiEventChanChg(CMidi* midi, const IdPath& ids, int32_t oldChannel,
                                         int32_t newChannel, ObjectId oldInstrument, bool restore)
    : m_oldChannel(oldChannel),
      m_newChannel(newChannel),
      m_oldInstrument(oldInstrument),
      m_restore(restore) {
  SetMidi(midi);
  m_targetIds = ids;
}

// Forward, the instrument is chosen by channel; in restore mode the remembered id picks the exact
// one the event had, whatever a search by channel would answer.
bool COpMidiEventChanChg::Execute() {
  if (!ResolveOwnPath()) return false;
  auto* event = dynamic_cast<CMidiEvent*>(TargetEvent());
  if (!event) return false;
  CMidiInstrument* instrument = nullptr;
  if (m_restore) {
    // An event that had no instrument is remembered with id 0, so null is a valid result here,
    // unlike in the forward branch.
    if (!FindListInstrument(*GetMidi(), m_oldInstrument, instrument)) return false;
  } else {
    CMidiInstrumentList* list = GetMidi()->GetInstrumentList();
    instrument = list ? list->FindByChannel(m_newChannel) : nullptr;
    // The channel has no instrument yet, so the model makes one before the event is changed.
    if (!instrument) instrument = GetMidi()->CreateChannelInstrument(m_newChannel);
    if (!instrument) return false;
  }
  event->SetInstrument(instrument);
  return true;
}

// Flipping the restore flag makes undo and redo alternate. A change from 2 to 5 inverts to 5 to 2
// with restore set, where Execute reads the instrument id and not the 2; inverting again gives 2
// to 5 by channel. The old channel could not serve for the undo, as GetChannel may answer a score
// voice.
std::unique_ptr<COperation> COpMidiEventChanChg::Invert() {
  return std::unique_ptr<COperation>(new COpMidiEventChanChg(
      GetMidi(), m_targetIds, m_newChannel, m_oldChannel, m_oldInstrument, !m_restore));
}

// ---------------------------------------------------------------------------
// Move with duration

COpMidiEventTimeDurationChg::COpMidiEventTimeDurationChg(CMidiNote* note, int32_t tick,
                                                         int32_t duration)
    : CMidiEventMoveAtom(note),
      m_oldTick(note->GetAbsoluteTime()),
      m_newTick(tick),
      m_oldDuration(note->GetTotalDuration()),
      m_newDuration(duration) {}

// Builds an inverse: the place where the note will stand afterwards is already known and is handed
// in with the id replays.
COpMidiEventTimeDurationChg::COpMidiEventTimeDurationChg(CMidi* midi, const IdPath& ids,
                                                         int32_t oldTick, int32_t newTick,
                                                         int32_t oldDuration, int32_t newDuration,
                                                         ObjectId measureAfter, ObjectId barAfter,
                                                         TMidiIdReplays replays)
    : CMidiEventMoveAtom(midi, ids, measureAfter, barAfter, std::move(replays)),
      m_oldTick(oldTick),
      m_newTick(newTick),
      m_oldDuration(oldDuration),
      m_newDuration(newDuration) {}

bool COpMidiEventTimeDurationChg::Execute() {
  if (!ResolveOwnPath() || !TargetTrack()) return false;
  auto* note = dynamic_cast<CMidiNote*>(TargetEvent());
  if (!note) return false;
  // Each run starts the forward replay from its beginning, before MoveNote receives the replays.
  GetReplays().forward->Rewind();
  if (!TargetTrack()->MoveNote(note, m_newTick, m_newDuration, &GetReplays())) return false;
  // The move may put the note in another measure, so its new place is recorded only after success;
  // Invert takes its path from there.
  RecordLocation(note);
  return true;
}

// The inverse starts at the path after the move and ends in the measure and bar of the original
// path. A move from tick 960 with length 480 to tick 1920 with length 240 becomes 1920 to 960 and
// 240 to 480, with the two id replays exchanged.
std::unique_ptr<COperation> COpMidiEventTimeDurationChg::Invert() {
  return std::unique_ptr<COperation>(new COpMidiEventTimeDurationChg(
      GetMidi(), GetPathAfter(), m_newTick, m_oldTick, m_newDuration, m_oldDuration, m_targetIds[3],
      m_targetIds[1], GetReplays().Swapped()));
}
