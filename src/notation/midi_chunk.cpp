/*
 * Keeps MIDI events as chunks in the score, each holding one shared record of kind, subtype, time,
 * channel, two values and raw bytes. The typed setters copy that record, change one field and hand
 * it back as an undoable edit; storing a record directly also refreshes the MIDI partner through
 * the measure's services. On file a common head is followed by whatever the type's WriteValues
 * adds, and ReadValues must take the same fields in the same order. Pasting finds the target bar
 * and time here, then InsertCopy picks the matching typed insertion, which inserts an empty chunk
 * and fills it with a second edit.
 */
#include "notation/midi_chunk.h"

#include "history/measure_chunk_operations.h"
#include "history/operation_manager.h"
#include "history/symbol_operations.h"
#include "model/measure.h"
#include "model/midi_services.h"
#include "model/paste_options.h"
#include "notation/tempo_mark_chunk.h"
#include "platform/codepage.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {

// Inserts the chunk of the tag under the id at position 0 and sets its data
// (time, channel and the values the caller filled in).
template <typename T>
T* InsertMidiChunk(COperationManager& manager, CMeasure* measure, ObjectId id, ChunkTag tag,
                   int32_t subtype, TMidiChunkData data) {
  // Without a measure nothing is inserted and null goes back, so callers of the insertion
  // functions have to check the result.
  if (!measure) return nullptr;
  InsertMeasureChunkUndoable(manager, measure, tag, 0, id, subtype);
  // The chunk is looked up again by its id, because the insertion returns nothing here; the cast
  // also gives null if the id belongs to another type.
  auto* chunk = dynamic_cast<T*>(measure->FindChunkById(id));
  if (!chunk) return nullptr;
  // Kind and subtype are filled in here, so callers need only supply time, channel and values, and
  // the record agrees with the inserted tag.
  data.kind = tag;
  data.subtype = subtype;
  chunk->SetEventDataWithUndo(manager, data);
  return chunk;
}

// Values a kind does not use stay 0, and the raw bytes stay empty until the caller sets them.
TMidiChunkData MidiEventAt(ScoreTime time, int32_t channel, int32_t value1 = 0,
                           int32_t value2 = 0) {
  TMidiChunkData data;
  data.time = time;
  data.channel = channel;
  data.value1 = value1;
  data.value2 = value2;
  return data;
}

// The stored length counts code page bytes, not UTF-8 bytes: an e with an acute accent takes two
// bytes in the text and the single byte 0xE9 here.
std::vector<uint8_t> TextBytes(const std::string& text) {
  const std::string bytes = nv::Utf8ToCp1252(text);
  return {bytes.begin(), bytes.end()};
}

}  // namespace

// ---------------------------------------------------------------- CMidiChunk

CMidiChunk::CMidiChunk(ChunkTag tag, ObjectId id, int32_t subtype) : CMeasureChunk(tag, id) {
  // The record repeats the tag so that it describes the event by itself when passed around without
  // the chunk.
  m_data.kind = tag;
  m_data.subtype = subtype;
}

void CMidiChunk::SetEventData(const TMidiChunkData& data) {
  // Replaces the whole record, kind and subtype included, so callers start from a copy of the
  // present one. The measure position is not touched here, unlike in SetTime. The partner is
  // refreshed last and so sees the new data.
  m_data = data;
  if (CMeasure* measure = GetMeasure())
    if (IMidiServices* midi = measure->GetMidiServices()) midi->RefreshMidiEventFromScore(*this);
}

void CMidiChunk::SetEventDataWithUndo(COperationManager& manager, const TMidiChunkData& data) {
  manager.Apply(new COpMidiChunkChg(this, data));
}

void CMidiChunk::ChangeDataWithUndo(COperationManager& manager, const TMidiChunkData& data) {
  // Equal data makes no edit, which keeps empty steps out of the history. Code that wants an edit
  // regardless calls SetEventDataWithUndo.
  if (data != m_data) SetEventDataWithUndo(manager, data);
}

void CMidiChunk::SetTime(ScoreTime time) {
  m_data.time = time;
  // The position follows from the time through the measure, and falls back to 0 without one. Both
  // are set before the MIDI refresh below, so the partner does not see a new time with an old
  // position.
  SetPosition(GetMeasure() ? GetMeasure()->PositionForTime(time) : 0);
  if (CMeasure* measure = GetMeasure())
    if (IMidiServices* midi = measure->GetMidiServices()) midi->RefreshMidiEventFromScore(*this);
}

void CMidiChunk::ApplyMidiTimeWithUndo(COperationManager& manager, CMidiSystem* bar,
                                       ScoreTime time) {
  // The chunk follows the event's bar first, and the time is left alone if that fails. The time
  // counts from the start of a bar, so it only makes sense once the chunk is in the right one.
  if (!FollowMidiBarWithUndo(*this, manager, bar)) return;
  TMidiChunkData data = m_data;
  data.time = time;
  ChangeDataWithUndo(manager, data);
}

void CMidiChunk::SetVoiceWithUndo(COperationManager& manager, int32_t channel) {
  TMidiChunkData data = m_data;
  // What the chunk calls its voice is the channel field of the record.
  data.channel = channel;
  ChangeDataWithUndo(manager, data);
}

bool CMidiChunk::DeleteWithUndo(COperationManager& manager) {
  // Records the present data ahead of the deletion, so that it can be restored to a re-created
  // chunk. ChangeDataWithUndo would not do: the data is unchanged and it would drop the edit.
  if (manager.GetHistory()) SetEventDataWithUndo(manager, m_data);
  return CMeasureChunk::DeleteWithUndo(manager);
}

void CMidiChunk::PasteInto(CMeasure& measure, COperationManager& manager,
                           CPasteAssociationsMap* associations, const TPasteFilter* filter,
                           MeasurePos offset) const {
  (void)filter;
  // A staff name is not copied along with pasted music.
  if (GetTag() == tags::kMetaEvent && m_data.subtype == kStaffNameMetaType) return;
  CMeasure* target = &measure;
  // The sum is formed in 64 bits, so a large offset cannot overflow it.
  int64_t position = int64_t{GetPosition()} + offset;
  // Carries the position into later bars: 0x6000 plus an offset of 0x5000 is 0xB000, which becomes
  // 0x3000 in the next measure. Exactly 0x8000 stays at the end of the bar. If the measures run
  // out, no copy is made.
  while (position > kMeasureEnd) {
    target = target->GetNextMeasure();
    if (!target) return;
    position -= kMeasureEnd;
  }
  // The time is taken from the target bar instead of copied, since the same position can mean
  // another time there.
  const ScoreTime time = target->TimeAtPosition(static_cast<MeasurePos>(position));
  CMidiChunk* copy = InsertCopy(manager, *target, manager.NewObjectId(), time);
  // Other pasted objects can find the copy by the source's id, but only if the insertion
  // succeeded.
  if (copy && associations) associations->Associate(GetId(), copy);
}

void CMidiChunk::WriteBody(CVazWriter& writer) const {
  CMeasureChunk::WriteBody(writer);
  writer.WriteU32(static_cast<uint32_t>(m_data.subtype));
  writer.WriteU32(static_cast<uint32_t>(m_data.time));
  // One byte is enough for the channel: the -1 of meta and system exclusive events is written as
  // 0xFF.
  writer.WriteU8(static_cast<uint8_t>(m_data.channel));
  WriteValues(writer);
}

void CMidiChunk::ReadBody(CVazReader& reader) {
  CMeasureChunk::ReadBody(reader);
  // The kind is not in the body; it comes from the tag the chunk was created with.
  m_data.kind = GetTag();
  m_data.subtype = reader.ReadI32();
  m_data.time = reader.ReadI32();
  // The signed cast brings 0xFF back as -1; without it such an event would load with channel 255.
  m_data.channel = static_cast<int8_t>(reader.ReadU8());
  // Has to consume exactly what WriteValues wrote, or the check for a trailing byte below looks at
  // the wrong place.
  ReadValues(reader);
  // Earlier saves appended a hidden flag; an event is never drawn, so the
  // byte is read past and not kept.
  if (reader.RecordHasRoom(1)) reader.ReadU8();
}

// ---------------------------------------------------------------- pressure

void CChanPressureChunk::SetPressureWithUndo(COperationManager& manager, int32_t pressure) {
  TMidiChunkData data = GetEventData();
  // Pressure lives in the second value for both pressure types, which leaves the first one free
  // for the key.
  data.value2 = pressure;
  ChangeDataWithUndo(manager, data);
}

void CChanPressureChunk::WriteValues(CVazWriter& writer) const {
  writer.WriteU32(static_cast<uint32_t>(GetEventData().value2));
}

void CChanPressureChunk::ReadValues(CVazReader& reader) {
  Data().value2 = reader.ReadI32();
}

CMidiChunk* CChanPressureChunk::InsertCopy(COperationManager& manager, CMeasure& measure,
                                           ObjectId id, ScoreTime time) const {
  // Passes the new id and the time in the target bar; channel and pressure come from this chunk.
  return InsertChanPressureWithUndo(manager, &measure, id, time, GetVoice(), GetPressure());
}

void CKeyPressureChunk::SetKeyWithUndo(COperationManager& manager, int32_t key) {
  TMidiChunkData data = GetEventData();
  // Only the key changes; the pressure in the second value is carried over by the copy.
  data.value1 = key;
  ChangeDataWithUndo(manager, data);
}

void CKeyPressureChunk::WriteValues(CVazWriter& writer) const {
  // The inherited part puts the pressure first and the key follows, the reverse of their order in
  // the record. ReadValues mirrors this.
  CChanPressureChunk::WriteValues(writer);
  writer.WriteU32(static_cast<uint32_t>(GetEventData().value1));
}

void CKeyPressureChunk::ReadValues(CVazReader& reader) {
  CChanPressureChunk::ReadValues(reader);
  Data().value1 = reader.ReadI32();
}

CMidiChunk* CKeyPressureChunk::InsertCopy(COperationManager& manager, CMeasure& measure,
                                          ObjectId id, ScoreTime time) const {
  // Overrides the inherited copy, which would create a plain channel pressure chunk and lose the
  // key.
  return InsertKeyPressureWithUndo(manager, &measure, id, time, GetVoice(), GetPressure(),
                                   GetKey());
}

// ---------------------------------------------------------------- controller

CControlEvChunk::~CControlEvChunk() {
  // Control events still registered through AddMidiEvent are unhooked before the chunk disappears.
  m_events.DetachAll();
}

void CControlEvChunk::SetEventData(const TMidiChunkData& data) {
  // Repeats the base version instead of calling it, so that the registered control events are
  // refreshed between storing the record and refreshing the MIDI side. The record must be stored
  // first, as both refreshes follow from it.
  Data() = data;
  // The control event mirrors the chunk: it takes the new value itself.
  m_events.RefreshAll();
  if (CMeasure* measure = GetMeasure())
    if (IMidiServices* midi = measure->GetMidiServices()) midi->RefreshMidiEventFromScore(*this);
}

void CControlEvChunk::SetValueWithUndo(COperationManager& manager, int32_t index, int32_t value) {
  (void)index;
  // The chunk holds a single value, so the index makes no difference; the controller number in the
  // first value is kept.
  TMidiChunkData data = GetEventData();
  data.value2 = value;
  ChangeDataWithUndo(manager, data);
}

void CControlEvChunk::ApplyMidiTime(COperationManager& manager, CMidiSystem* bar, int32_t index,
                                    int64_t scoreTime) {
  (void)index;
  // The incoming time is 64 bits wide and is limited to the 32-bit range, not wrapped, before it
  // takes the common path.
  ApplyMidiTimeWithUndo(manager, bar, SaturateToInt32(scoreTime));
}

void CControlEvChunk::AddMidiEvent(IControlChangeEvent* event, int32_t index) {
  m_events.Add(*this, event, index);
}

void CControlEvChunk::RemoveMidiEvent(IControlChangeEvent* event) {
  m_events.Remove(event);
}

void CControlEvChunk::WriteValues(CVazWriter& writer) const {
  // The controller number goes first, then its value; swapping them here without ReadValues would
  // turn one into the other on loading.
  writer.WriteU32(static_cast<uint32_t>(GetEventData().value1));
  writer.WriteU32(static_cast<uint32_t>(GetEventData().value2));
}

void CControlEvChunk::ReadValues(CVazReader& reader) {
  Data().value1 = reader.ReadI32();
  Data().value2 = reader.ReadI32();
}

CMidiChunk* CControlEvChunk::InsertCopy(COperationManager& manager, CMeasure& measure, ObjectId id,
                                        ScoreTime time) const {
  // Index 0 is enough, since there is just one controller and value to copy.
  return InsertControlEventWithUndo(manager, &measure, id, time, GetVoice(), GetController(0),
                                    GetValue(0));
}

// ---------------------------------------------------------------- bend and program

void CPitchBendChunk::SetBendWithUndo(COperationManager& manager, int32_t bend) {
  TMidiChunkData data = GetEventData();
  // The bend sits in the first value, where the pressure types keep theirs in the second. It is
  // stored as given, without a range check.
  data.value1 = bend;
  ChangeDataWithUndo(manager, data);
}

void CPitchBendChunk::WriteValues(CVazWriter& writer) const {
  writer.WriteU32(static_cast<uint32_t>(GetEventData().value1));
}

void CPitchBendChunk::ReadValues(CVazReader& reader) {
  Data().value1 = reader.ReadI32();
}

CMidiChunk* CPitchBendChunk::InsertCopy(COperationManager& manager, CMeasure& measure, ObjectId id,
                                        ScoreTime time) const {
  return InsertPitchBendWithUndo(manager, &measure, id, time, GetVoice(), GetBend());
}

void CProgramChangeChunk::SetProgramWithUndo(COperationManager& manager, int32_t program) {
  // Only the low byte counts, because only that byte is saved. A request for 255 on a chunk
  // holding -1 is therefore no change, although the integers differ.
  if (static_cast<uint8_t>(program) == static_cast<uint8_t>(GetProgram())) return;
  TMidiChunkData data = GetEventData();
  data.value1 = program;
  // Goes straight to the edit, as the comparison has already been made above.
  SetEventDataWithUndo(manager, data);
}

void CProgramChangeChunk::WriteValues(CVazWriter& writer) const {
  writer.WriteU8(static_cast<uint8_t>(GetEventData().value1));
}

void CProgramChangeChunk::ReadValues(CVazReader& reader) {
  // Read back signed, so bytes from 0x80 upwards give negative numbers: 0xFF loads as -1. The
  // low-byte comparison in SetProgramWithUndo treats both forms alike.
  Data().value1 = static_cast<int8_t>(reader.ReadU8());
}

CMidiChunk* CProgramChangeChunk::InsertCopy(COperationManager& manager, CMeasure& measure,
                                            ObjectId id, ScoreTime time) const {
  return InsertProgramChangeWithUndo(manager, &measure, id, time, GetVoice(), GetProgram());
}

// ---------------------------------------------------------------- meta and system exclusive

void CDataEvChunk::SetDataWithUndo(COperationManager& manager, const std::vector<uint8_t>& data) {
  // Copying the record first keeps time, channel and subtype; only the bytes are replaced. The
  // edit is made even when the new bytes equal the old ones.
  TMidiChunkData record = GetEventData();
  record.data = data;
  SetEventDataWithUndo(manager, record);
}

void CDataEvChunk::WriteValues(CVazWriter& writer) const {
  writer.WriteBytes(GetEventData().data.data(), GetEventData().data.size());
}

void CDataEvChunk::ReadValues(CVazReader& reader) {
  reader.ReadByteVector(Data().data);
}

std::string CMetaEvChunk::GetText() const {
  const std::vector<uint8_t>& data = GetData();
  // The size is passed along, so a zero byte inside the data does not cut the text short.
  return nv::Cp1252ToUtf8(
      std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

void CMetaEvChunk::SetText(const std::string& text) {
  // Replaces the bytes alone, with no history entry and no refresh of the MIDI partner;
  // SetTextWithUndo is the undoable way.
  Data().data = TextBytes(text);
}

void CMetaEvChunk::SetTextWithUndo(COperationManager& manager, const std::string& text) {
  SetDataWithUndo(manager, TextBytes(text));
}

CMidiChunk* CMetaEvChunk::InsertCopy(COperationManager& manager, CMeasure& measure, ObjectId id,
                                     ScoreTime time) const {
  // The meta type travels as the subtype. The channel is not passed on, because the insertion sets
  // -1 itself.
  return InsertMetaEventWithUndo(manager, &measure, id, GetSubtype(), time, GetData());
}

CMidiChunk* CSysExEvChunk::InsertCopy(COperationManager& manager, CMeasure& measure, ObjectId id,
                                      ScoreTime time) const {
  return InsertSysExWithUndo(manager, &measure, id, GetSubtype(), time, GetData());
}

// ---------------------------------------------------------------- insertion

CChanPressureChunk* InsertChanPressureWithUndo(COperationManager& manager, CMeasure* measure,
                                               ObjectId id, ScoreTime time, int32_t channel,
                                               int32_t pressure) {
  // The pressure is the second value, so the first is given explicitly as 0.
  return InsertMidiChunk<CChanPressureChunk>(manager, measure, id, tags::kChannelPressure, 0,
                                             MidiEventAt(time, channel, 0, pressure));
}

CKeyPressureChunk* InsertKeyPressureWithUndo(COperationManager& manager, CMeasure* measure,
                                             ObjectId id, ScoreTime time, int32_t channel,
                                             int32_t pressure, int32_t key) {
  // Key before pressure here, although the parameters arrive the other way round; swapped, each
  // would be read as the other.
  return InsertMidiChunk<CKeyPressureChunk>(manager, measure, id, tags::kKeyPressure, 0,
                                            MidiEventAt(time, channel, key, pressure));
}

CControlEvChunk* InsertControlEventWithUndo(COperationManager& manager, CMeasure* measure,
                                            ObjectId id, ScoreTime time, int32_t channel,
                                            int32_t controller, int32_t value) {
  return InsertMidiChunk<CControlEvChunk>(manager, measure, id, tags::kControlEvent, 0,
                                          MidiEventAt(time, channel, controller, value));
}

CPitchBendChunk* InsertPitchBendWithUndo(COperationManager& manager, CMeasure* measure, ObjectId id,
                                         ScoreTime time, int32_t channel, int32_t bend) {
  // Only the first value is passed; the second keeps its default of 0.
  return InsertMidiChunk<CPitchBendChunk>(manager, measure, id, tags::kPitchBend, 0,
                                          MidiEventAt(time, channel, bend));
}

CProgramChangeChunk* InsertProgramChangeWithUndo(COperationManager& manager, CMeasure* measure,
                                                 ObjectId id, ScoreTime time, int32_t channel,
                                                 int32_t program) {
  return InsertMidiChunk<CProgramChangeChunk>(manager, measure, id, tags::kProgramChange, 0,
                                              MidiEventAt(time, channel, program));
}

CMetaEvChunk* InsertMetaEventWithUndo(COperationManager& manager, CMeasure* measure, ObjectId id,
                                      int32_t metaType, ScoreTime time,
                                      const std::vector<uint8_t>& data) {
  // Meta events belong to no channel, which the record marks with -1. Both values stay 0, since
  // the content is in the bytes.
  TMidiChunkData record = MidiEventAt(time, -1);
  record.data = data;
  return InsertMidiChunk<CMetaEvChunk>(manager, measure, id, tags::kMetaEvent, metaType, record);
}

CSysExEvChunk* InsertSysExWithUndo(COperationManager& manager, CMeasure* measure, ObjectId id,
                                   int32_t type, ScoreTime time, const std::vector<uint8_t>& data) {
  TMidiChunkData record = MidiEventAt(time, -1);
  record.data = data;
  // The type is stored as the chunk's subtype, just as the meta type is for meta events.
  return InsertMidiChunk<CSysExEvChunk>(manager, measure, id, tags::kSysExEvent, type, record);
}

CMetaEvChunk* InsertMetaTextWithUndo(COperationManager& manager, CMeasure* measure, ObjectId id,
                                     int32_t metaType, ScoreTime time, const std::string& text) {
  // Converts the text and then shares the path for raw bytes, so both ways of inserting give the
  // same kind of record.
  return InsertMetaEventWithUndo(manager, measure, id, metaType, time, TextBytes(text));
}
