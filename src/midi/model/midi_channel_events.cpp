/*
 * Gives the non-note channel events their stored values, MIDI messages, file bytes, list columns
 * and undoable edits. An edit first looks for the score object the event mirrors, a control
 * change's source or a chunk twin, and changes that; without one it records an operation on the
 * event itself. Insertion forks in the same way: a bar of the score gets a chunk, another bar gets
 * the event directly. CopyToMeasure runs through these undoable insertions, while Clone copies
 * values without the manager. A control change reads its stored bits according to its controller,
 * so the controller has to be set before the value.
 */
#include "midi/model/midi_channel_events.h"

#include <ostream>

#include "history/operation_manager.h"
#include "midi/model/midi.h"
#include "midi/model/midi_byte_stream.h"
#include "midi/model/midi_chunk_twins.h"
#include "midi/model/midi_event_factory.h"
#include "midi/model/midi_event_names.h"
#include "midi/model/midi_instrument.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_track.h"
#include "midi/model/midi_value_operations.h"
#include "model/instrument_names.h"
#include "notation/chunk.h"
#include "notation/control_change.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

// A file read makes control changes and pitch bends by the hundred
// thousand; a field added in the wrong place shows here.
static_assert(sizeof(void*) != 8 || sizeof(CMidiControlEvent) == 40);
// Where pointers are not 8 bytes wide the first half of the condition is already true, so the size
// is checked on 64-bit builds only.
static_assert(sizeof(void*) != 8 || sizeof(CMidiPitchBend) == 40);
static_assert(sizeof(void*) != 8 || sizeof(CMidiKeyPressure) == 40);

namespace st = nv::midi_status;
namespace col = nv::midi_column;
namespace title = nv::midi_title;

namespace {

// A bend is stored signed around zero but travels as an unsigned 14-bit number; this offset
// converts between the two, so ReadData and GetMessage must use the same one.
constexpr int32_t kBendCentre = 8192;

// Copies the shared values of a channel event into a new one of its class.
template <class Event>
Event* CloneChannelEvent(const Event& event, Event* copy) {
  // The id is not copied here: callers have already built the copy with the event's id.
  copy->SetTimes(event.GetTime(), event.GetNotatedTime());
  // Event is the concrete class, so this reaches that class's own SetData1. For a control change
  // it sets the controller, not the value, which its Clone adds afterwards together with nothing
  // of the source link: the copy starts unlinked.
  copy->SetData1(event.GetData1());
  copy->SetInstrument(event.GetInstrument());
  return copy;
}

// The "Delete midi event" step around the deletion of a channel event; a
// score chunk's event goes with its chunk.
bool DeleteChannelEventStep(COperationManager& manager, CMidiEvent& event) {
  // This comes before Begin because the call is given the step's name itself; the step below is
  // opened only when no chunk took the deletion.
  if (DeleteThroughChunkTwin(event, manager, IDS_DELETE_MIDI_EVENT)) return true;
  manager.Begin(IDS_DELETE_MIDI_EVENT);
  // The qualified name bypasses virtual dispatch. The Delete overrides call this function, so a
  // plain event.Delete would come straight back here without end.
  const bool deleted = event.CMidiEvent::Delete(manager);
  manager.End();
  return deleted;
}

// The voice a chunk made for the instrument plays in: the instrument's
// voice of its staff, else the track's (-1).
int32_t ChunkVoiceOf(const CMidiInstrument* instrument) {
  int32_t voice = -1;
  // Returns a literal -1 rather than voice, so nothing a failing GetStaff may have written there
  // gets out.
  if (!instrument || !instrument->GetStaff(voice)) return -1;
  return voice;
}

// The "Insert midi event" step of a channel event: in a bar of the score
// the chunk that `insertChunk` (score measure, id, score time, voice) makes
// in the score; else on the instrument, then with the kind's own values.
template <class Event, class InsertChunk, class SetValues>
Event* InsertChannelEvent(COperationManager& manager, CMidiMeasure* measure,
                          CMidiInstrument* instrument, int32_t tick, uint32_t status,
                          InsertChunk insertChunk, SetValues setValues) {
  // On the score path the instrument serves only to choose the chunk's voice, and setValues is not
  // run: the chunk is created with its values and the event is obtained through it.
  if (ScoreMeasureForInsert(manager, measure))
    return InsertThroughScore<Event>(
        manager, *measure, tick, [&](CMeasure& scoreMeasure, ObjectId id, ScoreTime time) {
          return insertChunk(scoreMeasure, id, time, ChunkVoiceOf(instrument));
        });
  // The instrument is set before the values because a value may depend on it: a program change
  // that follows its instrument reads its program from there.
  return InsertMidiEventStep<Event>(manager, measure, tick, status, 0, [&](Event& event) {
    event.ChangeInstrument(manager, instrument);
    setValues(event);
  });
}

// The title and the text of the columns of an event whose one value stands
// in column 5.
std::string OneValueColumnTitle(const CMidiEvent& event, int column, uint32_t title) {
  // The base class is named explicitly, here and in the text helper, because the overrides call
  // these helpers; a virtual call would recurse.
  return column == col::kFirstValue ? nv::LoadResString(title)
                                    : event.CMidiEvent::GetColumnTitle(column);
}
std::string OneValueColumnText(const CMidiEvent& event, int column, bool notated, int32_t value) {
  return column == col::kFirstValue ? std::to_string(value)
                                    : event.CMidiEvent::GetColumnText(column, notated);
}

}  // namespace

// ---------------------------------------------------------------------------
// Control change

void CMidiControlEvent::SetValue(int32_t value) {
  // Out-of-range values wrap instead of being clamped. For controller 64 a value of 200 becomes
  // 200 & 127 = 72, while controller 7 keeps 200 whole.
  m_value = static_cast<int16_t>(value & (Is14Bit() ? 0x3FFF : 0x7F));
}

void CMidiControlEvent::SetMsb(int32_t value) {
  // Setting the MSB clears the LSB, so it has to come before SetLsb: 100 on controller 7 gives 100
  // * 128 = 12800. A controller without an MSB gets 0.
  m_value = static_cast<int16_t>(Is14Bit() ? (value & 0x7F) << 7 : 0);
}

void CMidiControlEvent::SetLsb(int32_t value) {
  // The mask 0x3F80 keeps bits 7 to 13, so an LSB of 5 turns 12800 into 12805. For a 7-bit
  // controller the low seven bits are the whole value.
  m_value = static_cast<int16_t>(Is14Bit() ? (m_value & 0x3F80) | (value & 0x7F) : value & 0x7F);
}

int32_t CMidiControlEvent::GetMsb() const {
  const int32_t controller = GetController();
  // The unset controller -1 also takes this branch and returns the stored value unchanged.
  if (controller < 0 || controller > 63) return m_value;
  return Is14Bit() ? (m_value >> 7) & 0x7F : m_value & 0x7F;
}

CMidiControlEvent::~CMidiControlEvent() {
  // The source was handed this pointer through AddMidiEvent, so it must be told to drop it before
  // the object goes. An event without a source returns early from the call.
  SetControlChangeSource(nullptr, -1);
}

std::pair<IControlChange*, int32_t> CMidiControlEvent::SourceAndIndex() const {
  const TMidiEventLinks* links = FindLinks(nv::midi_links::kControlSource);
  // The stored index counts only alongside a source. Without one the answer is -1 whatever the
  // links hold, so clearing a source need not reset the index.
  if (!links || !links->controlSource) return {nullptr, -1};
  return {links->controlSource, links->controlSourceIndex};
}

void CMidiControlEvent::StoreSource(IControlChange* source, int32_t index) {
  if (!source) {
    // Clearing goes through StoreLink and not ObtainLinks, as there is no index to store with a
    // null source.
    StoreLink(nv::midi_links::kControlSource, &TMidiEventLinks::controlSource, source);
    return;
  }
  TMidiEventLinks& links = ObtainLinks(nv::midi_links::kControlSource);
  links.controlSource = source;
  links.controlSourceIndex = index;
}

void CMidiControlEvent::SetControlChangeSource(IControlChange* source, int32_t index) {
  IControlChange* former = GetControlChangeSource();
  // With the same source only the index is renewed; the source gets neither RemoveMidiEvent nor
  // AddMidiEvent. Null replacing null does nothing.
  if (source == former) {
    if (source) StoreSource(source, index);
    return;
  }
  // The link is cleared before the former source hears of it and set before
  // the new one does, so that their calls back find it settled.
  StoreSource(nullptr, -1);
  if (former) former->RemoveMidiEvent(this);
  if (source) {
    StoreSource(source, index);
    source->AddMidiEvent(this, index);
  }
}

void CMidiControlEvent::RefreshFromSource() {
  // The value passes through SetValue, so it is masked to the width of this event's controller. An
  // unlinked event keeps its value.
  if (auto [source, index] = SourceAndIndex(); source) SetValue(source->GetValue(index));
}

int32_t CMidiControlEvent::GetChannel() const {
  if (auto [source, index] = SourceAndIndex(); source) return source->GetEventVoice(index);
  return CMidiEvent::GetChannel();
}

bool CMidiControlEvent::ChangeValue(COperationManager& manager, int32_t controller, int32_t value) {
  // An unchanged pair returns false before the manager is touched, so no operation is recorded for
  // it.
  if (controller == GetController() && value == m_value) return false;
  // A linked event is not written here: the source makes the undoable change, which keeps the
  // score and the MIDI side from drifting apart.
  if (auto [source, index] = SourceAndIndex(); source) {
    source->SetValueWithUndo(manager, index, value);
    return true;
  }
  return manager.Add(new COpMidiControlChg(this, controller, value));
}

bool CMidiControlEvent::SetScoreChannel(COperationManager& manager, int32_t voice) {
  // The cast gives null both for an unlinked event and for a source that is not a chunk.
  return SetChunkVoice(manager, dynamic_cast<CChunk*>(GetControlChangeSource()), voice);
}

bool CMidiControlEvent::ChangeTime(COperationManager& manager, int32_t tick) {
  auto [source, index] = SourceAndIndex();
  // Only a linked event that stands in a measure is moved through its source; the others take the
  // ordinary move of the base class.
  if (!source || !GetMeasure()) return CMidiEvent::ChangeTime(manager, tick);
  if (tick == GetAbsoluteTime()) return false;
  CMidiPart* part = GetTrack() ? GetTrack()->GetPart() : nullptr;
  CMidiSystem* bar = part ? part->FindSystemAt(tick, false) : nullptr;
  // Without a track, a part or a bar at the tick there is no score position to give the source, so
  // the move is refused and nothing changes.
  if (!bar) return false;
  // The source wants a position within the bar, not an absolute tick. For a bar starting at 3840
  // and a tick of 4000, 160 ticks are converted to score time.
  source->ApplyMidiTime(manager, bar, index, bar->TicksToScoreTime(tick - bar->GetStart()));
  return true;
}

CMidiTrackEvent* CMidiControlEvent::Clone() const {
  auto* copy = CloneChannelEvent(*this, new CMidiControlEvent(GetId()));
  // The controller was set by CloneChannelEvent. With the copy's initial controller of -1,
  // SetValue would mask to 7 bits and lose the MSB of a 14-bit value.
  copy->SetValue(m_value);
  return copy;
}

uint32_t CMidiControlEvent::GetMessage(int32_t selector) const {
  if (selector < 0) return 0;
  const int32_t controller = GetController();
  // A 14-bit value goes out as two messages. For controller 7 at 12805, selector 1 gives
  // controller 7 with 12805 >> 7 = 100, and selector 2 gives controller 39 with the low seven
  // bits, 5. A 7-bit controller gives the same message data for either.
  if (selector >= 2 && Is14Bit()) return PackMessage(selector, controller + 32, m_value);
  return PackMessage(selector, controller, Is14Bit() ? m_value >> 7 : m_value);
}

std::string CMidiControlEvent::GetColumnTitle(int column) const {
  if (column == col::kFirstValue)
    return nv::LoadResString(Is14Bit() ? title::kMsb : title::kControllerValue);
  if (column == col::kFirstValue + 1 && Is14Bit()) return nv::LoadResString(title::kLsb);
  return CMidiEvent::GetColumnTitle(column);
}

std::string CMidiControlEvent::GetColumnText(int column, bool notated) const {
  // The status column names the controller, which is why no value column shows its number.
  if (column == col::kStatus) return GetControllerName(GetController());
  if (column == col::kFirstValue)
    return std::to_string(Is14Bit() ? (m_value >> 7) & 0x7F : m_value & 0x7F);
  if (column == col::kFirstValue + 1 && Is14Bit()) return std::to_string(m_value & 0x7F);
  return CMidiEvent::GetColumnText(column, notated);
}

bool CMidiControlEvent::ReadData(CMidiByteReader& in) {
  uint8_t controller = 0;
  uint8_t value = 0;
  in.ReadPair(controller, value);
  // The check precedes the setters, so a failed read leaves the controller and value as they were.
  if (in.Failed()) return false;
  // Must come before the value, since Is14Bit looks at the controller just stored. A file byte for
  // controllers 0 to 31 is only the high half; the low half comes as a separate event of
  // controller + 32.
  SetData1(controller);
  if (Is14Bit())
    SetMsb(value);
  else
    SetValue(value);
  return true;
}

CMidiTrackEvent* CMidiControlEvent::CopyToMeasure(COperationManager& manager, CMidiMeasure* measure,
                                                  int32_t tick) const {
  return InsertMidiControlEvent(manager, measure, GetInstrument(), tick, GetController(), m_value);
}

bool CMidiControlEvent::Delete(COperationManager& manager) {
  // An event of a controller chunk goes with the chunk, within the step
  // that deletes it.
  if (auto* chunk = dynamic_cast<CControlEvChunk*>(GetControlChangeSource());
      chunk && manager.GetHistory()) {
    chunk->DeleteWithUndo(manager);
    return true;
  }
  return DeleteChannelEventStep(manager, *this);
}

void CMidiControlEvent::DumpValues(std::ostream& out) const {
  CMidiEvent::DumpValues(out);
  out << " value=" << m_value;
}

CMidiControlEvent* InsertMidiControlEvent(COperationManager& manager, CMidiMeasure* measure,
                                          CMidiInstrument* instrument, int32_t tick,
                                          int32_t controller, int32_t value) {
  return InsertChannelEvent<CMidiControlEvent>(
      manager, measure, instrument, tick, st::kControlChange,
      [&](CMeasure& scoreMeasure, ObjectId id, ScoreTime time, int32_t voice) {
        return InsertControlEventWithUndo(manager, &scoreMeasure, id, time, voice, controller,
                                          value);
      },
      [&](CMidiControlEvent& event) { event.ChangeValue(manager, controller, value); });
}

// ---------------------------------------------------------------------------
// Program change

int32_t CMidiProgramChange::GetProgram() const {
  // While following, the byte in data 1 is ignored, so it may differ from the program returned
  // here.
  if (IsFollowingInstrument()) return GetInstrument() ? GetInstrument()->GetProgram() : 0;
  return GetData1() & 0xFF;
}

void CMidiProgramChange::SetProgram(int32_t program) {
  // Keeps the bits above the program byte, and with them the follow flag: 0x128 (program 40,
  // following) given program 41 becomes 0x129.
  SetData1((GetData1() & ~0xFF) | (program & 0xFF));
  // An instrument that already plays the program keeps following its staff.
  if (IsFollowingInstrument() && GetInstrument() && GetInstrument()->GetProgram() != program)
    GetInstrument()->SetProgram(static_cast<uint8_t>(program));
}

void CMidiProgramChange::SetFollowInstrument(bool follow) {
  // The program byte survives the switch. An event that stops following falls back to its own
  // stored byte, not to the program its instrument has at that moment.
  SetData1((GetData1() & 0xFF) | (follow ? 0x100 : 0));
}

bool CMidiProgramChange::ChangeProgram(COperationManager& manager, int32_t program) {
  // Compares with the program in effect, which for a following event is the instrument's and not
  // the stored byte.
  if (program == GetProgram()) return false;
  // A following event without an instrument has nothing to change and returns false.
  if (IsFollowingInstrument())
    return GetInstrument() && GetInstrument()->ChangeProgram(manager, program);
  if (auto* chunk = ChunkTwinForEdit<CProgramChangeChunk>(*this, manager)) {
    chunk->SetProgramWithUndo(manager, program);
    return true;
  }
  // The event does not follow its instrument at this point, so passing false leaves the flag as it
  // is.
  return manager.Add(new COpMidiPChChg(this, program, false));
}

int32_t CMidiProgramChange::GetChannel() const {
  const CMidiInstrument* instrument = GetInstrument();
  return instrument ? instrument->GetChannelOrVoice() : -1;
}

CMidiTrackEvent* CMidiProgramChange::Clone() const {
  auto* copy = new CMidiProgramChange(GetId());
  copy->SetTimes(GetTime(), GetNotatedTime());
  copy->SetInstrument(GetInstrument());
  // Stores the program in effect without the follow flag, so the copy is fixed to it: a following
  // event whose instrument plays 40 gives a copy with its own program 40. CloneChannelEvent would
  // have carried the flag over with data 1.
  copy->SetData1(GetProgram() & 0xFF);
  return copy;
}

uint32_t CMidiProgramChange::GetMessage(int32_t selector) const {
  return GetStatusWord(selector) | (static_cast<uint32_t>(GetProgram()) & 0xFF) << 8;
}

std::string CMidiProgramChange::GetText() const {
  const CMidiInstrument* instrument = GetInstrument();
  // The naming scheme belongs to the instrument's list, so without a list the number cannot be
  // turned into a name.
  if (!instrument || instrument->IsDrum() || !instrument->GetList()) return {};
  return GetInstrumentName(GetProgram(), instrument->GetList()->GetNamingScheme());
}

void CMidiProgramChange::Write(CMidiByteWriter& out, bool) const {
  // A program change has a single data byte in MIDI, so two bytes are written in all.
  out.WriteByte(static_cast<uint8_t>(GetStatusWord(1)));
  out.WriteByte(static_cast<uint8_t>(GetProgram()));
}

std::string CMidiProgramChange::GetColumnTitle(int column) const {
  if (column == col::kFirstValue) return nv::LoadResString(title::kInstrument);
  return CMidiEvent::GetColumnTitle(column);
}

std::string CMidiProgramChange::GetColumnText(int column, bool notated) const {
  if (column == col::kFirstValue) return GetText();
  return CMidiEvent::GetColumnText(column, notated);
}

bool CMidiProgramChange::ReadData(CMidiByteReader& in) {
  if (in.GetRemaining() < 1) return false;
  // A byte fills only the low eight bits, so an event read from a file does not follow its
  // instrument until SetFollowInstrument is called.
  SetData1(in.ReadByte());
  return true;
}

void CMidiProgramChange::OnUnlinkedEdit(COperationManager& manager) {
  CMidiTrack* track = GetTrack();
  if (CMidiPart* part = track ? track->GetPart() : nullptr) part->ReassignInstruments(manager);
}

CMidiTrackEvent* CMidiProgramChange::CopyToMeasure(COperationManager& manager,
                                                   CMidiMeasure* measure, int32_t tick) const {
  // The copy follows its instrument only in a measure without a score twin. With a twin the flag
  // is false, which lets the insertion make a chunk in the score.
  return InsertMidiProgramChange(manager, measure, GetInstrument(), tick,
                                 measure && !measure->HasScoreTwin());
}

bool CMidiProgramChange::Delete(COperationManager& manager) {
  CMidiTrack* track = GetTrack();
  // Refused before any step is opened. A following event whose track has no staff can still be
  // deleted.
  if (IsFollowingInstrument() && track && track->GetStaff()) return false;
  if (DeleteThroughChunkTwin(*this, manager, IDS_DELETE_MIDI_EVENT)) return true;
  manager.Begin(IDS_DELETE_MIDI_EVENT);
  // Recorded inside the same step and ahead of the deletion, with the program in effect and the
  // follow flag as they stand before the event is removed.
  manager.Add(new COpMidiPChChg(this, GetProgram(), IsFollowingInstrument()));
  const bool deleted = CMidiEvent::Delete(manager);
  manager.End();
  return deleted;
}

void CMidiProgramChange::DumpValues(std::ostream& out) const {
  CMidiEvent::DumpValues(out);
  out << " program=" << GetProgram() << " follow=" << (IsFollowingInstrument() ? 1 : 0);
}

CMidiProgramChange* InsertMidiProgramChange(COperationManager& manager, CMidiMeasure* measure,
                                            CMidiInstrument* instrument, int32_t tick,
                                            bool followInstrument) {
  // Read once before anything is inserted, so the chunk and the MIDI event start from the same
  // program; 0 without an instrument.
  const int32_t program = instrument ? instrument->GetProgram() : 0;
  auto setValues = [&](CMidiProgramChange& event) {
    manager.Add(new COpMidiPChChg(&event, program, followInstrument));
  };
  // One that follows its instrument is the MIDI side's own, in a bar of the
  // score too.
  if (followInstrument)
    return InsertMidiEventStep<CMidiProgramChange>(manager, measure, tick, st::kProgramChange, 0,
                                                   [&](CMidiProgramChange& event) {
                                                     event.ChangeInstrument(manager, instrument);
                                                     setValues(event);
                                                   });
  // The score's chunk starts with the program the instrument plays, as the
  // event of the MIDI side does.
  return InsertChannelEvent<CMidiProgramChange>(
      manager, measure, instrument, tick, st::kProgramChange,
      [&](CMeasure& scoreMeasure, ObjectId id, ScoreTime time, int32_t voice) {
        return InsertProgramChangeWithUndo(manager, &scoreMeasure, id, time, voice, program);
      },
      setValues);
}

// ---------------------------------------------------------------------------
// Pitch bend

bool CMidiPitchBend::ChangeBend(COperationManager& manager, int32_t value) {
  if (value == GetBend()) return false;
  // A twin chunk takes the edit in place of the event; the operation on the event itself is for
  // one without such a chunk.
  if (auto* chunk = ChunkTwinForEdit<CPitchBendChunk>(*this, manager)) {
    chunk->SetBendWithUndo(manager, value);
    return true;
  }
  return manager.Add(new COpMidiPitchBendChg(this, value));
}

CMidiTrackEvent* CMidiPitchBend::Clone() const {
  return CloneChannelEvent(*this, new CMidiPitchBend(GetId()));
}

uint32_t CMidiPitchBend::GetMessage(int32_t selector) const {
  // Brings -8192..8191 up to 0..16383. A centred bend becomes 8192, whose low seven bits are 0 and
  // high seven bits 64.
  const int32_t value = GetBend() + kBendCentre;
  return PackMessage(selector, value, value >> 7);
}

std::string CMidiPitchBend::GetColumnTitle(int column) const {
  return OneValueColumnTitle(*this, column, title::kPitchBend);
}

std::string CMidiPitchBend::GetColumnText(int column, bool notated) const {
  return OneValueColumnText(*this, column, notated, GetBend());
}

bool CMidiPitchBend::ReadData(CMidiByteReader& in) {
  uint8_t lsb = 0;
  uint8_t msb = 0;
  in.ReadPair(lsb, msb);
  if (in.Failed()) return false;
  // The low byte comes first in the stream. Bytes 0 and 64 give 64 * 128 - 8192 = 0, the centre;
  // 127 and 127 give 8191, the upper end.
  SetData1(msb * 128 + lsb - kBendCentre);
  return true;
}

CMidiTrackEvent* CMidiPitchBend::CopyToMeasure(COperationManager& manager, CMidiMeasure* measure,
                                               int32_t tick) const {
  return InsertMidiPitchBend(manager, measure, GetInstrument(), tick, GetBend());
}

bool CMidiPitchBend::Delete(COperationManager& manager) {
  return DeleteChannelEventStep(manager, *this);
}

CMidiPitchBend* InsertMidiPitchBend(COperationManager& manager, CMidiMeasure* measure,
                                    CMidiInstrument* instrument, int32_t tick, int32_t value) {
  return InsertChannelEvent<CMidiPitchBend>(
      manager, measure, instrument, tick, st::kPitchBend,
      [&](CMeasure& scoreMeasure, ObjectId id, ScoreTime time, int32_t voice) {
        return InsertPitchBendWithUndo(manager, &scoreMeasure, id, time, voice, value);
      },
      [&](CMidiPitchBend& event) { event.ChangeBend(manager, value); });
}

// ---------------------------------------------------------------------------
// Channel pressure

bool CMidiChannelPressure::ChangePressure(COperationManager& manager, int32_t pressure) {
  if (pressure == GetPressure()) return false;
  if (auto* chunk = ChunkTwinForEdit<CChanPressureChunk>(*this, manager)) {
    chunk->SetPressureWithUndo(manager, pressure);
    return true;
  }
  return manager.Add(new COpMidiChannelPressureChg(this, pressure));
}

CMidiTrackEvent* CMidiChannelPressure::Clone() const {
  return CloneChannelEvent(*this, new CMidiChannelPressure(GetId()));
}

uint32_t CMidiChannelPressure::GetMessage(int32_t selector) const {
  // Channel pressure has one data byte, so data 2 is zero; Write accordingly puts out two bytes.
  return PackMessage(selector, GetPressure(), 0);
}

void CMidiChannelPressure::Write(CMidiByteWriter& out, bool) const {
  out.WriteByte(static_cast<uint8_t>(GetStatusWord(1)));
  out.WriteByte(static_cast<uint8_t>(GetPressure() & 0x7F));
}

std::string CMidiChannelPressure::GetColumnTitle(int column) const {
  return OneValueColumnTitle(*this, column, title::kPressure);
}

std::string CMidiChannelPressure::GetColumnText(int column, bool notated) const {
  return OneValueColumnText(*this, column, notated, GetPressure());
}

bool CMidiChannelPressure::ReadData(CMidiByteReader& in) {
  const int32_t pressure = in.ReadByte();
  // The byte is tested after reading and before storing, so a failed read does not overwrite the
  // pressure.
  if (in.Failed()) return false;
  SetData1(pressure);
  return true;
}

CMidiTrackEvent* CMidiChannelPressure::CopyToMeasure(COperationManager& manager,
                                                     CMidiMeasure* measure, int32_t tick) const {
  return InsertMidiChannelPressure(manager, measure, GetInstrument(), tick, GetPressure());
}

bool CMidiChannelPressure::Delete(COperationManager& manager) {
  return DeleteChannelEventStep(manager, *this);
}

CMidiChannelPressure* InsertMidiChannelPressure(COperationManager& manager, CMidiMeasure* measure,
                                                CMidiInstrument* instrument, int32_t tick,
                                                int32_t pressure) {
  return InsertChannelEvent<CMidiChannelPressure>(
      manager, measure, instrument, tick, st::kChannelPressure,
      [&](CMeasure& scoreMeasure, ObjectId id, ScoreTime time, int32_t voice) {
        return InsertChanPressureWithUndo(manager, &scoreMeasure, id, time, voice, pressure);
      },
      [&](CMidiChannelPressure& event) { event.ChangePressure(manager, pressure); });
}

// ---------------------------------------------------------------------------
// Key pressure

bool CMidiKeyPressure::ChangeKey(COperationManager& manager, int32_t key) {
  if (key == m_key) return false;
  if (auto* chunk = ChunkTwinForEdit<CKeyPressureChunk>(*this, manager)) {
    chunk->SetKeyWithUndo(manager, key);
    return true;
  }
  // The operation carries both values, so the present pressure is passed along to keep it
  // unchanged while the key changes.
  return manager.Add(new COpMidiKeyPressureChg(this, GetPressure(), key));
}

CMidiTrackEvent* CMidiKeyPressure::Clone() const {
  auto* copy = CloneChannelEvent(*this, new CMidiKeyPressure(GetId()));
  // The key lies outside data 1, so CloneChannelEvent does not bring it over.
  copy->SetKey(m_key);
  return copy;
}

uint32_t CMidiKeyPressure::GetMessage(int32_t selector) const {
  // The message carries the key as stored, whereas Write puts out the transposed one; the two
  // bytes can differ for a transposing instrument.
  return PackMessage(selector, m_key, GetPressure());
}

void CMidiKeyPressure::Write(CMidiByteWriter& out, bool) const {
  out.WriteByte(static_cast<uint8_t>(GetStatusWord(1)));
  out.WriteByte(static_cast<uint8_t>(TransposedKey(m_key)));
  out.WriteByte(static_cast<uint8_t>(GetPressure() & 0x7F));
}

std::string CMidiKeyPressure::GetColumnText(int column, bool notated) const {
  if (column == col::kPitch) return FormatPitchName(m_key);
  return CMidiChannelPressure::GetColumnText(column, notated);
}

bool CMidiKeyPressure::ReadData(CMidiByteReader& in) {
  uint8_t key = 0;
  uint8_t pressure = 0;
  in.ReadPair(key, pressure);
  if (in.Failed()) return false;
  // The stream has the key first, then the pressure, which goes to data 1 as in channel pressure;
  // that is why GetPressure works unchanged for both classes.
  SetKey(key);
  SetData1(pressure);
  return true;
}

CMidiTrackEvent* CMidiKeyPressure::CopyToMeasure(COperationManager& manager, CMidiMeasure* measure,
                                                 int32_t tick) const {
  return InsertMidiKeyPressure(manager, measure, GetInstrument(), tick, GetPressure(), m_key);
}

void CMidiKeyPressure::DumpValues(std::ostream& out) const {
  CMidiEvent::DumpValues(out);
  out << " key=" << m_key;
}

CMidiKeyPressure* InsertMidiKeyPressure(COperationManager& manager, CMidiMeasure* measure,
                                        CMidiInstrument* instrument, int32_t tick, int32_t pressure,
                                        int32_t key) {
  return InsertChannelEvent<CMidiKeyPressure>(
      manager, measure, instrument, tick, st::kKeyPressure,
      [&](CMeasure& scoreMeasure, ObjectId id, ScoreTime time, int32_t voice) {
        return InsertKeyPressureWithUndo(manager, &scoreMeasure, id, time, voice, pressure, key);
      },
      [&](CMidiKeyPressure& event) {
        // Two changes within the one insertion step. ChangeKey records the pressure the event has
        // so far, and ChangePressure then brings in the requested one; either records nothing when
        // its value is already there.
        event.ChangeKey(manager, key);
        event.ChangePressure(manager, pressure);
      });
}
