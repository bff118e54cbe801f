/*
 * Turns meta events into file bytes and back, shows them in event columns, and edits them
 * undoably. Plain setters and ReadData change the object directly, while the Change, Insert, Copy
 * and Delete calls go through a COperationManager. Where the score holds a counterpart (a chunk,
 * measure, tempo mark or bar), such an edit is routed there, and otherwise an operation on the
 * event itself is added. Write and ReadData must agree on the body layout, because GetData is by
 * default taken from what Write produces. A time signature stores no values: they live in its bar,
 * so it must stand in a measure before they are read or changed.
 */
#include "midi/model/midi_meta_events.h"

#include <algorithm>
#include <ostream>

#include "history/operation_manager.h"
#include "midi/model/midi.h"
#include "midi/model/midi_byte_stream.h"
#include "midi/model/midi_chunk_twins.h"
#include "midi/model/midi_event_factory.h"
#include "midi/model/midi_event_names.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_operations.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_track.h"
#include "midi/model/midi_value_operations.h"
#include "midi/words/timer_types.h"
#include "midi/words/timer_words.h"
#include "model/measure.h"
#include "model/score.h"
#include "model/staff.h"
#include "model/system.h"
#include "notation/measure_chunk.h"
#include "notation/tempo_change.h"
#include "notation/tempo_mark_chunk.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace st = nv::midi_status;
namespace mt = nv::meta_type;
namespace col = nv::midi_column;
namespace title = nv::midi_title;

namespace {

// The byte counts of the number meta types.
int32_t NumberByteCount(int32_t type) {
  switch (type) {
    case mt::kSequenceNumber: return 2;
    case mt::kChannelPrefix:
    case mt::kPortPrefix: return 1;
    // Four bytes match the width of the 32-bit value a CMidiMetaNumber holds.
    default: return 4;
  }
}

// The "Insert midi event" step of a meta event.
template <class Event, class SetValues>
Event* InsertMetaEventStep(COperationManager& manager, CMidiMeasure* measure, int32_t tick,
                           int32_t type, SetValues setValues) {
  // The callers' setValues run the event's own Change method. Those of the key and time signature
  // do nothing for an event without a measure, so the values take effect only if the event is
  // already attached when setValues is called.
  return InsertMidiEventStep<Event>(manager, measure, tick, st::kMeta, type, setValues);
}

// The word a tempo or time signature played backwards sends: that of the
// last one of its kind before it in its track, else nothing.
uint32_t PreviousMetaWord(const CMidiTrackEvent& event, int32_t type) {
  // An event outside a track, or the first of its kind in it, has no earlier word and gives 0.
  const CMidiTrack* track = event.GetTrack();
  const CMidiTrackEvent* before =
      track ? track->FindPreviousOfKind(&event, st::kMeta, type) : nullptr;
  // Selector 1 is not negative, so the earlier event answers with its own word. Passing the
  // negative selector on would make it look back in turn and walk to the start of the track.
  return before ? before->GetMessage(1) : 0;
}

}  // namespace

// A null measure comes back as null, so callers may pass on what they were given.
CMidiMeasure* FirstMeasureOfBar(CMidiMeasure* measure) {
  CMidiSystem* bar = measure ? measure->GetSystem() : nullptr;
  CMidiMeasure* first = bar ? bar->GetFirstMeasure() : nullptr;
  return first ? first : measure;
}

int32_t DenominatorPower(int32_t denominator) {
  int32_t power = 0;
  // For 8 the loop runs 8, 4, 2, 1 and gives 3. A denominator of 1 or less gives 0, and one that
  // is not a power of two is rounded down by the integer division: 6, 3, 1 gives 2.
  while (denominator > 1) {
    denominator /= 2;
    ++power;
  }
  return power;
}

// ---------------------------------------------------------------------------
// Body events

std::vector<uint8_t> CMidiBodyEvent::GetData() const {
  // The event is written to a scratch buffer and its body cut out again, so a subclass needs only
  // Write. A tempo of 500000 is written as FF 51 03 07 A1 20; skipping two bytes and reading the
  // length 3 leaves 07 A1 20.
  CMidiByteWriter written;
  Write(written, false);
  CMidiByteReader in(written.GetBytes());
  in.Skip(2);
  const uint32_t length = in.ReadVarLen();
  if (in.Failed()) return {};
  // Limiting the length to what was really written keeps the read inside the buffer if a header
  // announces more bytes than follow.
  return in.ReadBytes(std::min<size_t>(length, in.GetRemaining()));
}

// The result of ReadData is not passed on: bytes that are too short for the type leave the event
// as it was, and the caller is not told.
void CMidiBodyEvent::SetData(const std::vector<uint8_t>& bytes) {
  CMidiByteReader in(bytes);
  ReadData(static_cast<int32_t>(bytes.size()), in);
}

// ---------------------------------------------------------------------------
// Meta events

uint32_t CMidiMetaEvent::GetStatusWord(int32_t) const {
  return st::kMeta;
}

std::string CMidiMetaEvent::GetColumnTitle(int column) const {
  // Subclasses with named value columns answer those first and come here for the rest, so this
  // title serves only value columns without a name of their own.
  if (column >= col::kFirstValue) return nv::LoadResString(title::kMetaValue);
  return CMidiBodyEvent::GetColumnTitle(column);
}

std::string CMidiMetaEvent::GetColumnText(int column, bool notated) const {
  if (column == col::kStatus) return GetMetaTypeName(GetMetaType());
  return CMidiBodyEvent::GetColumnText(column, notated);
}

// The order matters: the event's chunk in the score is tried first, then the key signature of the
// score's measure, and only an event with neither is deleted on the MIDI side. A true answer
// therefore also covers deletions made in the score.
bool CMidiMetaEvent::Delete(COperationManager& manager) {
  if (DeleteThroughChunkTwin(*this, manager, IDS_DELETE_MIDI_EVENT)) return true;
  // A key signature of a measure of the score goes with the measure's own
  // key signature there (none: nothing to delete).
  if (GetMetaType() == mt::kKeySignature)
    if (CMeasure* twin = ScoreMeasureForEdit(GetMeasure(), manager)) {
      if (twin->OwnsKeySignature()) twin->GetKeySignature()->DeleteWithUndo(manager);
      return true;
    }
  // The result is kept until after End, so that Begin and End stay paired whether or not the base
  // class deletes.
  manager.Begin(IDS_DELETE_MIDI_EVENT);
  const bool deleted = CMidiBodyEvent::Delete(manager);
  manager.End();
  return deleted;
}

// The length must be the exact number of body bytes the caller writes next. Nothing checks it
// here, and a reader would take the following event from the wrong place.
void CMidiMetaEvent::WriteHeader(CMidiByteWriter& out, uint32_t length) const {
  out.WriteByte(static_cast<uint8_t>(st::kMeta));
  out.WriteByte(static_cast<uint8_t>(GetMetaType()));
  out.WriteVarLen(length);
}

// ---------------------------------------------------------------------------
// Free data

bool CMidiMetaData::ChangeData(COperationManager& manager, const std::vector<uint8_t>& bytes) {
  // Equal bytes answer false before anything is added, so a repeated edit leaves no empty undo
  // step.
  if (bytes == m_data) return false;
  // With a chunk in the score only the chunk is given the new bytes here; m_data is not touched by
  // this branch.
  if (auto* chunk = ChunkTwinForEdit<CMetaEvChunk>(*this, manager)) {
    chunk->SetDataWithUndo(manager, bytes);
    return true;
  }
  return manager.Add(new COpMidiMetaDataChg(this, bytes));
}

// The copy keeps the id, type and both times but is attached to no measure. It is a plain new
// object, handed over as a raw pointer.
CMidiTrackEvent* CMidiMetaData::Clone() const {
  auto* copy = new CMidiMetaData(GetId(), GetMetaType());
  copy->SetTimes(GetTime(), GetNotatedTime());
  copy->m_data = m_data;
  return copy;
}

void CMidiMetaData::Write(CMidiByteWriter& out, bool) const {
  WriteHeader(out, static_cast<uint32_t>(m_data.size()));
  out.WriteBytes(m_data);
}

bool CMidiMetaData::ReadData(int32_t length, CMidiByteReader& in) {
  // Both checks come before m_data is assigned, so a refused body leaves the old bytes in place.
  // The negative test must be first, since the cast to size_t would turn -1 into a huge count.
  if (length < 0) return false;
  if (static_cast<size_t>(length) > in.GetRemaining()) return false;
  m_data = in.ReadBytes(static_cast<size_t>(length));
  return true;
}

std::string CMidiMetaData::GetColumnText(int column, bool notated) const {
  if (column == col::kFirstValue) return FormatHexBytes(m_data);
  return CMidiMetaEvent::GetColumnText(column, notated);
}

// Copying goes through the insert function, so a copy gets the same undo step and the same routing
// to the score as a newly inserted event.
CMidiTrackEvent* CMidiMetaData::CopyToMeasure(COperationManager& manager, CMidiMeasure* measure,
                                              int32_t tick) const {
  return InsertMidiMetaData(manager, GetMetaType(), measure, tick, m_data);
}

void CMidiMetaData::DumpValues(std::ostream& out) const {
  out << " data=" << FormatHexBytes(m_data);
}

CMidiMetaData* InsertMidiMetaData(COperationManager& manager, int32_t type, CMidiMeasure* measure,
                                  int32_t tick, const std::vector<uint8_t>& bytes) {
  // When the target measure answers to one in the score, the event is created through the score;
  // otherwise it is inserted directly and filled through ChangeData.
  if (ScoreMeasureForInsert(manager, measure))
    return InsertMetaThroughScore<CMidiMetaData>(manager, type, *measure, tick, bytes);
  return InsertMetaEventStep<CMidiMetaData>(
      manager, measure, tick, type,
      [&](CMidiMetaData& event) { event.ChangeData(manager, bytes); });
}

// ---------------------------------------------------------------------------
// Numbers

CMidiMetaNumber::CMidiMetaNumber(int32_t id, int32_t byteCount, int32_t type)
    : CMidiMetaEvent(id, type), m_byteCount(byteCount > 0 ? byteCount : NumberByteCount(type)) {}

bool CMidiMetaNumber::ChangeValue(COperationManager& manager, uint32_t value) {
  if (value == m_value) return false;
  if (auto* chunk = ChunkTwinForEdit<CMetaEvChunk>(*this, manager)) {
    // The value is set first because GetData encodes m_value. The other way round, the chunk would
    // be handed the bytes of the old value.
    SetValue(value);
    chunk->SetDataWithUndo(manager, GetData());
    return true;
  }
  return manager.Add(new COpMidiMetaNumberChg(this, value));
}

CMidiTrackEvent* CMidiMetaNumber::Clone() const {
  auto* copy = new CMidiMetaNumber(GetId(), m_byteCount, GetMetaType());
  copy->SetTimes(GetTime(), GetNotatedTime());
  copy->m_value = m_value;
  return copy;
}

void CMidiMetaNumber::Write(CMidiByteWriter& out, bool) const {
  WriteHeader(out, static_cast<uint32_t>(m_byteCount));
  // The highest byte goes out first: with two bytes, 258 is written as 01 02. Positions from the
  // fifth byte up are written as 0, because shifting a 32-bit value by 32 or more is undefined.
  for (int32_t i = m_byteCount - 1; i >= 0; --i)
    out.WriteByte(i < 4 ? static_cast<uint8_t>(m_value >> (8 * i)) : 0);
}

bool CMidiMetaNumber::ReadData(int32_t length, CMidiByteReader& in) {
  // A body longer than the byte count is accepted and its extra bytes stay unread. Both tests
  // precede the first read, so a refusal keeps the old value.
  if (length < m_byteCount || in.GetRemaining() < static_cast<size_t>(m_byteCount)) return false;
  uint32_t value = 0;
  // Each step moves the earlier bytes up by eight bits: 01 02 gives 1, then 1 * 256 + 2 = 258.
  for (int32_t i = 0; i < m_byteCount; ++i) value = value << 8 | in.ReadByte();
  m_value = value;
  return true;
}

std::string CMidiMetaNumber::GetColumnText(int column, bool notated) const {
  // The column shows the value as signed, so 0xFFFFFFFF appears as -1, whereas DumpValues prints
  // it unsigned.
  if (column == col::kFirstValue) return std::to_string(static_cast<int32_t>(m_value));
  return CMidiMetaEvent::GetColumnText(column, notated);
}

CMidiTrackEvent* CMidiMetaNumber::CopyToMeasure(COperationManager& manager, CMidiMeasure* measure,
                                                int32_t tick) const {
  return InsertMidiMetaNumber(manager, GetMetaType(), measure, tick, m_value);
}

void CMidiMetaNumber::DumpValues(std::ostream& out) const {
  out << " bytes=" << m_byteCount << " value=" << m_value;
}

CMidiMetaNumber* InsertMidiMetaNumber(COperationManager& manager, int32_t type,
                                      CMidiMeasure* measure, int32_t tick, uint32_t value) {
  if (ScoreMeasureForInsert(manager, measure)) {
    // A temporary number serves only to encode the value for the score. Its byte count of 0 makes
    // the constructor take the count of the type, so a sequence number of 258 becomes the two
    // bytes 01 02.
    CMidiMetaNumber bytesOf(0, 0, type);
    bytesOf.SetValue(value);
    return InsertMetaThroughScore<CMidiMetaNumber>(manager, type, *measure, tick,
                                                   bytesOf.GetData());
  }
  return InsertMetaEventStep<CMidiMetaNumber>(
      manager, measure, tick, type,
      [&](CMidiMetaNumber& event) { event.ChangeValue(manager, value); });
}

// ---------------------------------------------------------------------------
// End of track

CMidiMetaEOT::~CMidiMetaEOT() {
  // A track that has adopted this event must drop it before the object is gone, or it would keep a
  // pointer to freed memory.
  if (m_pOwnerTrack) m_pOwnerTrack->ForgetEndOfTrack(this);
}

// The owner track is not copied: the copy belongs to no track until it is attached and adopted
// itself.
CMidiTrackEvent* CMidiMetaEOT::Clone() const {
  auto* copy = new CMidiMetaEOT(GetId());
  copy->SetTimes(GetTime(), GetNotatedTime());
  return copy;
}

bool CMidiMetaEOT::AttachToMeasure(CMidiMeasure* measure) {
  // Adoption follows only a successful attach, since the track is found through GetTrack() once
  // the event has its place.
  if (!CMidiMetaEvent::AttachToMeasure(measure)) return false;
  if (CMidiTrack* track = GetTrack()) track->AdoptEndOfTrack(this);
  return true;
}

bool CMidiMetaEOT::DetachFromMeasure(CMidiMeasure* measure, bool deleteIt) {
  // Only a deleting detach from the event's own measure breaks the link to the track; a plain
  // detach leaves it. The test stands before the base call because it needs GetMeasure() to still
  // name the measure.
  if (deleteIt && measure && GetMeasure() == measure && m_pOwnerTrack)
    m_pOwnerTrack->ForgetEndOfTrack(this);
  return CMidiMetaEvent::DetachFromMeasure(measure, deleteIt);
}

bool CMidiMetaEOT::ChangeTime(COperationManager& manager, int32_t tick) {
  // An event outside a measure, or one already at the tick, answers false and leaves nothing to
  // undo.
  if (!GetMeasure() || tick == GetAbsoluteTime()) return false;
  return manager.Add(new COpMidiEventTimeChg(this, tick, true));
}

bool CMidiMetaEOT::Delete(COperationManager& manager) {
  if (!GetMeasure()) return false;
  // The deletion is added directly, passing over the score lookup and the Begin and End of
  // CMidiMetaEvent::Delete. A caller that wants it grouped with other changes has to open the step
  // itself.
  return manager.Add(new COpMidiEventDel(this));
}

void CMidiMetaEOT::Write(CMidiByteWriter& out, bool) const {
  WriteHeader(out, 0);
}

bool CMidiMetaEOT::ReadData(int32_t, CMidiByteReader&) {
  return true;
}

// ---------------------------------------------------------------------------
// Key signature

bool CMidiMetaKeySignature::ChangeSharpsFlats(COperationManager& manager, int32_t sharpsFlats) {
  if (sharpsFlats == m_sharpsFlats || !GetMeasure()) return false;
  // The score's key signature changes, and the event follows it.
  if (CMeasure* twin = ScoreMeasureForEdit(GetMeasure(), manager)) {
    // Only the sharps and flats go to the score; the tonality is not part of this call.
    ChangeScoreKeySignature(manager, *twin, sharpsFlats);
    return true;
  }
  return manager.Add(new COpMidiKeySignatureChg(this, sharpsFlats, m_tonality));
}

bool CMidiMetaKeySignature::ChangeTonality(COperationManager& manager, int32_t tonality) {
  if (tonality == m_tonality || !GetMeasure()) return false;
  // The tonality has no route to the score here, so it is changed on the event even when its
  // measure has a counterpart there.
  return manager.Add(new COpMidiKeySignatureChg(this, m_sharpsFlats, tonality));
}

bool CMidiMetaKeySignature::ChangeKeySignature(COperationManager& manager, int32_t sharpsFlats,
                                               int32_t tonality) {
  if ((sharpsFlats == m_sharpsFlats && tonality == m_tonality) || !GetMeasure()) return false;
  // Unlike ChangeSharpsFlats, this goes on after changing the score: the score call carries no
  // tonality, so the operation below is still needed to record it on the event.
  if (CMeasure* twin = ScoreMeasureForEdit(GetMeasure(), manager))
    ChangeScoreKeySignature(manager, *twin, sharpsFlats);
  return manager.Add(new COpMidiKeySignatureChg(this, sharpsFlats, tonality));
}

CMidiTrackEvent* CMidiMetaKeySignature::Clone() const {
  auto* copy = new CMidiMetaKeySignature(GetId());
  copy->SetTimes(GetTime(), GetNotatedTime());
  copy->SetSharpsFlats(m_sharpsFlats);
  copy->SetTonality(m_tonality);
  return copy;
}

void CMidiMetaKeySignature::Write(CMidiByteWriter& out, bool) const {
  WriteHeader(out, 2);
  // The count is narrowed to a signed byte before it is written, so three flats, -3, become 0xFD.
  out.WriteByte(static_cast<uint8_t>(static_cast<int8_t>(m_sharpsFlats)));
  out.WriteByte(static_cast<uint8_t>(m_tonality));
}

bool CMidiMetaKeySignature::ReadData(int32_t length, CMidiByteReader& in) {
  if (length < 2 || in.GetRemaining() < 2) return false;
  // The cast restores the sign: 0xFD becomes -3. Without it the byte would be 253, which the
  // setter would limit to 7 sharps instead of 3 flats.
  SetSharpsFlats(static_cast<int8_t>(in.ReadByte()));
  SetTonality(in.ReadByte());
  return true;
}

std::string CMidiMetaKeySignature::GetColumnTitle(int column) const {
  if (column == col::kFirstValue) return nv::LoadResString(title::kKey);
  if (column == col::kFirstValue + 1) return nv::LoadResString(title::kTonality);
  return CMidiMetaEvent::GetColumnTitle(column);
}

std::string CMidiMetaKeySignature::GetColumnText(int column, bool notated) const {
  if (column == col::kFirstValue) return FormatKeySignature(m_sharpsFlats);
  if (column == col::kFirstValue + 1) return FormatTonality(m_tonality);
  return CMidiMetaEvent::GetColumnText(column, notated);
}

CMidiTrackEvent* CMidiMetaKeySignature::CopyToMeasure(COperationManager& manager,
                                                      CMidiMeasure* measure, int32_t tick) const {
  return InsertMidiKeySignature(manager, measure, tick, m_sharpsFlats, m_tonality);
}

void CMidiMetaKeySignature::DumpValues(std::ostream& out) const {
  out << " key=" << m_sharpsFlats << " minor=" << m_tonality;
}

CMidiMetaEOT* InsertEndOfTrack(COperationManager& manager, CMidiMeasure* measure, int32_t tick) {
  // The event has no values, so the function that would set them is empty. No score measure is
  // looked up either.
  return InsertMetaEventStep<CMidiMetaEOT>(manager, measure, tick, mt::kEndOfTrack,
                                           [](CMidiMetaEOT&) {});
}

CMidiMetaKeySignature* InsertMidiKeySignature(COperationManager& manager, CMidiMeasure* measure,
                                              int32_t tick, int32_t key, int32_t tonality) {
  // A bar of the score holds its keys in its measures: the measure's key
  // changes there, at its start.
  const CMidiSystem* bar = measure ? measure->GetSystem() : nullptr;
  // This path needs both a history and a bar of the score; a manager without a history inserts a
  // plain event even there. The tick is not used on this path.
  if (manager.GetHistory() && bar && bar->GetScoreBar()) {
    // A score measure that cannot take the insertion gives null, so callers must be ready for no
    // event.
    if (!ScoreMeasureForInsert(manager, measure)) return nullptr;
    return measure->ChangeKeySignature(manager, key, tonality == 1);
  }
  return InsertMetaEventStep<CMidiMetaKeySignature>(
      manager, measure, tick, mt::kKeySignature,
      [&](CMidiMetaKeySignature& event) { event.ChangeKeySignature(manager, key, tonality); });
}

// ---------------------------------------------------------------------------
// Tempo

bool CMidiTempo::SetMicroseconds(int32_t value) {
  // Together with the default of 500000, this keeps the held value between 1 and kMaxMicroseconds,
  // which Write and GetMessage rely on to fit it into three bytes.
  if (value <= 0) return false;
  m_microseconds = std::min(value, kMaxMicroseconds);
  return true;
}

bool CMidiTempo::SetBpm(int32_t bpm) {
  // 120 beats become 60000000 / 120 = 500000 microseconds. A count above 60000000 divides to 0 and
  // is refused by SetMicroseconds.
  return bpm > 0 && SetMicroseconds(ConvertTempoBpm(bpm));
}

bool CMidiTempo::ChangeTempo(COperationManager& manager, int32_t microseconds) {
  if (microseconds <= 0) return false;
  // The limit is applied before the comparison, so asking for 20000000 on an event already at the
  // maximum counts as no change.
  microseconds = std::min(microseconds, kMaxMicroseconds);
  if (microseconds == m_microseconds) return false;
  // A tempo the score plays is changed in the score, which the MIDI side
  // follows; changed here alone it would be lost at the next generation.
  if (auto* mark = dynamic_cast<ITempoChange*>(GetScorePartner())) {
    // The mark takes whole beats per minute, so the request is cut to one: 461000 microseconds are
    // 130.15 beats and the mark receives 130.
    mark->SetMidiTempoWithUndo(manager, ConvertTempoBpm(microseconds));
    return true;
  }
  // The default tempo may stand in no measure, so the model is taken from ModelOf rather than from
  // GetMidi alone.
  CMidi* midi = ModelOf();
  if (CScore* score = midi && midi->GetDefaultTempo() == this ? midi->GetScore() : nullptr) {
    const CScore::TDefaultTempo beat = score->GetDefaultTempo();
    // The score states its default tempo in its own beat unit, so the quarter tempo is converted
    // first: 120 quarters a minute are 60 half notes a minute.
    const int32_t perMinute =
        BeatTempoFromQuarterTempo(ConvertTempoBpm(microseconds), beat.noteValue, beat.dotted);
    score->SetDefaultTempoUndoable(manager, beat.noteValue, beat.dotted, perMinute);
    // The score's default tempo is read only when the model is made: this
    // event takes the value a generation gives it, in the same step.
    const int32_t quarter = QuarterTempoFromBeatTempo(beat.noteValue, beat.dotted, perMinute);
    // The operation takes the value converted back from the score's whole-number tempo, not the
    // requested one, so that event and score agree after rounding. m_microseconds still holds the
    // old value here, which the operation needs as its starting point.
    if (quarter > 0 && ConvertTempoBpm(quarter) != m_microseconds)
      manager.Add(new COpMidiDefaultTempoChg(midi, m_microseconds, ConvertTempoBpm(quarter)));
    return true;
  }
  return manager.Add(new COpMidiTempoChg(this, microseconds));
}

CMidi* CMidiTempo::ModelOf() const {
  return m_pDefaultOf ? m_pDefaultOf : GetMidi();
}

bool CMidiTempo::ChangeTime(COperationManager& manager, int32_t tick) {
  auto* mark = dynamic_cast<CMeasureChunk*>(GetScorePartner());
  // The partner must be both a chunk, which can be moved, and a tempo change. Anything else is
  // moved as an ordinary event.
  if (!mark || !dynamic_cast<ITempoChange*>(mark)) return CMidiMetaEvent::ChangeTime(manager, tick);
  CMidiMeasure* measure = GetMeasure();
  CMidiPart* part = measure ? measure->GetPart() : nullptr;
  CMidiSystem* bar = part ? part->FindSystemAt(tick, false) : nullptr;
  // The bar found need not contain the tick, so its range is checked with the end excluded: a bar
  // starting at 1920 with length 1920 holds 1920 to 3839. The sum is made in 64 bits so that it
  // cannot overflow.
  if (bar &&
      (tick < bar->GetStart() || int64_t{tick} >= int64_t{bar->GetStart()} + bar->GetLength()))
    bar = nullptr;
  CSystem* scoreBar = bar ? bar->GetScoreBar() : nullptr;
  const CMeasure* home = mark->GetMeasure();
  const CStaff* staff = home ? home->GetStaff() : nullptr;
  // The mark stays on its staff: the target is the measure with the same staff index in the new
  // bar.
  CMeasure* target = scoreBar && staff ? scoreBar->GetMeasure(staff->GetIndex()) : nullptr;
  if (!target || tick == GetAbsoluteTime()) return false;
  // The tick is absolute while the score time counts from the start of the bar, so the start is
  // subtracted first.
  const ScoreTime time = bar->TicksToScoreTime(int64_t{tick} - bar->GetStart());
  mark->MoveToWithUndo(manager, target, target->PositionForTime(time));
  return true;
}

CMidiTrackEvent* CMidiTempo::Clone() const {
  auto* copy = new CMidiTempo(GetId());
  copy->SetTimes(GetTime(), GetNotatedTime());
  copy->m_microseconds = m_microseconds;
  return copy;
}

bool CMidiTempo::AttachToMeasure(CMidiMeasure* measure) {
  // The event may thus end up in another measure than the one passed. Code that detaches it must
  // name the measure GetMeasure() gives, as DetachFromMeasure compares against that.
  return CMidiMetaEvent::AttachToMeasure(FirstMeasureOfBar(measure));
}

bool CMidiTempo::DetachFromMeasure(CMidiMeasure* measure, bool deleteIt) {
  // The link is cleared before the base call, while the model can still be reached through the
  // event's place. A detach without deletion keeps the event as the default tempo.
  if (deleteIt && measure && GetMeasure() == measure)
    if (CMidi* midi = ModelOf(); midi && midi->GetDefaultTempo() == this) midi->ClearDefaultTempo();
  return CMidiMetaEvent::DetachFromMeasure(measure, deleteIt);
}

uint32_t CMidiTempo::GetMessage(int32_t selector) const {
  if (selector < 0) return PreviousMetaWord(*this, mt::kTempo);
  // The word combines a code with 24 bits of microseconds, which the limit in SetMicroseconds
  // guarantees are enough.
  return PackCode24(timer_code::kTempo, static_cast<uint32_t>(m_microseconds));
}

void CMidiTempo::Write(CMidiByteWriter& out, bool) const {
  WriteHeader(out, 3);
  out.WriteBE24(static_cast<uint32_t>(m_microseconds));
}

bool CMidiTempo::ReadData(int32_t length, CMidiByteReader& in) {
  if (length < 3 || in.GetRemaining() < 3) return false;
  // A stored 0 would stop playback: it is read and ignored.
  SetMicroseconds(static_cast<int32_t>(in.ReadBE24()));
  return true;
}

std::string CMidiTempo::GetColumnTitle(int column) const {
  if (column == col::kFirstValue) return nv::LoadResString(title::kTempo);
  return CMidiMetaEvent::GetColumnTitle(column);
}

std::string CMidiTempo::GetColumnText(int column, bool notated) const {
  if (column == col::kFirstValue) return std::to_string(GetBpm());
  return CMidiMetaEvent::GetColumnText(column, notated);
}

CMidiTrackEvent* CMidiTempo::CopyToMeasure(COperationManager& manager, CMidiMeasure* measure,
                                           int32_t tick) const {
  return InsertTempo(manager, measure, tick, m_microseconds);
}

bool CMidiTempo::Delete(COperationManager& manager) {
  // With a mark in the score the whole deletion is left to the mark, and no step is opened here.
  if (auto* mark = dynamic_cast<CMeasureChunk*>(GetScorePartner());
      mark && dynamic_cast<ITempoChange*>(mark))
    return mark->DeleteWithUndo(manager);
  // The outer step joins the value record and the deletion, although the base Delete opens a step
  // of its own inside it.
  manager.Begin(IDS_DELETE_MIDI_EVENT);
  manager.Add(new COpMidiTempoChg(this, m_microseconds));
  const bool deleted = CMidiMetaEvent::Delete(manager);
  manager.End();
  return deleted;
}

void CMidiTempo::DumpValues(std::ostream& out) const {
  out << " microseconds=" << m_microseconds;
}

CMidiTempo* InsertTempo(COperationManager& manager, CMidiMeasure* measure, int32_t tick,
                        int32_t microseconds) {
  // In a bar of a score the tempo becomes a hidden tempo mark of the bar's
  // first measure, which plays it.
  CMidiSystem* bar = measure ? measure->GetSystem() : nullptr;
  if (CSystem* scoreBar = bar ? bar->GetScoreBar() : nullptr) {
    CMeasure* first = scoreBar->GetMeasure(0);
    if (!first) return nullptr;
    // Here the tick counts from the start of the bar and is converted as it stands, unlike in
    // ChangeTime, where it is absolute.
    const MeasurePos position = first->PositionForTime(bar->TicksToScoreTime(tick));
    CTempoMarkChunk* mark =
        InsertTempoMarkWithUndo(manager, first, position, manager.NewObjectId());
    if (!mark) return nullptr;
    // The mark is set to an undotted quarter beat in whole beats per minute, so the tempo that
    // plays can differ slightly from the microseconds asked for.
    mark->SetTempoWithUndo(manager, {4, 0, CMidiTempo::ConvertTempoBpm(microseconds)});
    mark->HideWithUndo(manager, true);
    // The result is the event the mark plays, not one made here, and is null when the mark has no
    // tempo event as its partner.
    return dynamic_cast<CMidiTempo*>(mark->GetMidiPartner());
  }
  return InsertMetaEventStep<CMidiTempo>(
      manager, measure, tick, mt::kTempo,
      [&](CMidiTempo& event) { event.ChangeTempo(manager, microseconds); });
}

// ---------------------------------------------------------------------------
// Time signature

void CMidiTimeSignature::GetValues(int32_t& numerator, int32_t& denominator, int32_t& clocks,
                                   int32_t& thirtySeconds) const {
  // The values are read from the bar at each call, so a change to the bar shows in the event at
  // once. The fixed values below serve an event that is not yet attached.
  const CMidiSystem* bar = GetMeasure() ? GetMeasure()->GetSystem() : nullptr;
  if (!bar) {
    numerator = denominator = 4;
    clocks = 120;
    thirtySeconds = 8;
    return;
  }
  numerator = bar->GetNumerator();
  denominator = bar->GetDenominator();
  clocks = bar->GetClocks();
  thirtySeconds = bar->GetThirtySeconds();
}

bool CMidiTimeSignature::ChangeValues(COperationManager& manager, int32_t numerator,
                                      int32_t denominator, int32_t clocks, int32_t thirtySeconds) {
  CMidiSystem* bar = GetMeasure() ? GetMeasure()->GetSystem() : nullptr;
  if (!bar || bar->HasTimeSignature(numerator, denominator, clocks, thirtySeconds)) return false;
  // The score's bar holds the numerator and denominator of a score-made bar.
  if (CSystem* twin = manager.GetHistory() ? bar->GetScoreBar() : nullptr) {
    // Only the first two values can go to the score, so a request that alters just the clocks or
    // thirty-seconds of such a bar answers false.
    if (bar->GetNumerator() == numerator && bar->GetDenominator() == denominator) return false;
    twin->ChangeTimeSignature(manager, numerator, denominator);
    return true;
  }
  return manager.Add(
      new COpMidiTimeSignatureChg(this, numerator, denominator, clocks, thirtySeconds));
}

CMidiTrackEvent* CMidiTimeSignature::Clone() const {
  // No times or values need copying: the times are held at 0 by the setters and the values belong
  // to the bar. Until it is attached, the copy reports the values for an event without a bar.
  return new CMidiTimeSignature(GetId());
}

bool CMidiTimeSignature::SetTime(int32_t) {
  return CMidiMetaEvent::SetTime(0);
}

bool CMidiTimeSignature::SetNotatedTime(int32_t) {
  return CMidiMetaEvent::SetNotatedTime(0);
}

bool CMidiTimeSignature::AttachToMeasure(CMidiMeasure* measure) {
  return CMidiMetaEvent::AttachToMeasure(FirstMeasureOfBar(measure));
}

uint32_t CMidiTimeSignature::GetMessage(int32_t selector) const {
  if (selector < 0) return PreviousMetaWord(*this, mt::kTimeSignature);
  int32_t numerator = 0, denominator = 0, clocks = 0, thirtySeconds = 0;
  GetValues(numerator, denominator, clocks, thirtySeconds);
  // The numerator goes into bits 16 to 23 and the power of the denominator into bits 8 to 15: 6/8
  // gives 0x060300. The clocks and thirty-seconds are fetched but not sent.
  return PackCode24(timer_code::kTimeSignature,
                    static_cast<uint32_t>(numerator) << 16 |
                        static_cast<uint32_t>(DenominatorPower(denominator)) << 8);
}

void CMidiTimeSignature::Write(CMidiByteWriter& out, bool) const {
  int32_t numerator = 0, denominator = 0, clocks = 0, thirtySeconds = 0;
  GetValues(numerator, denominator, clocks, thirtySeconds);
  WriteHeader(out, 4);
  out.WriteByte(static_cast<uint8_t>(numerator));
  out.WriteByte(static_cast<uint8_t>(DenominatorPower(denominator)));
  out.WriteByte(static_cast<uint8_t>(clocks));
  out.WriteByte(static_cast<uint8_t>(thirtySeconds));
}

bool CMidiTimeSignature::ReadData(int32_t length, CMidiByteReader& in) {
  if (length < 4 || in.GetRemaining() < 4) return false;
  const int32_t numerator = in.ReadByte();
  // The file holds the exponent, not the denominator: 3 stands for 8 and 7 for 128. From 8 up the
  // result would not fit a byte, and 0 is handed to the bar.
  const int32_t power = in.ReadByte();
  const int32_t clocks = in.ReadByte();
  const int32_t thirtySeconds = in.ReadByte();
  // 2 to the power, kept to 8 bits as the file's byte holds it.
  const int32_t denominator = power < 8 ? (1 << power) & 0xFF : 0;
  // The event must be attached before it is read. Without a bar the four values are dropped,
  // although the answer is still true.
  if (CMidiSystem* bar = GetMeasure() ? GetMeasure()->GetSystem() : nullptr)
    bar->SetTimeSignature(numerator, denominator, clocks, thirtySeconds);
  return true;
}

std::string CMidiTimeSignature::GetColumnTitle(int column) const {
  // The titles are found by offset, so their resource ids must stay consecutive from kNumerator
  // and in the order of GetValues.
  if (column >= col::kFirstValue && column < col::kFirstValue + 4)
    return nv::LoadResString(title::kNumerator + static_cast<uint32_t>(column - col::kFirstValue));
  return CMidiMetaEvent::GetColumnTitle(column);
}

std::string CMidiTimeSignature::GetColumnText(int column, bool notated) const {
  int32_t values[4] = {0, 0, 0, 0};
  GetValues(values[0], values[1], values[2], values[3]);
  if (column >= col::kFirstValue && column < col::kFirstValue + 4)
    return std::to_string(values[column - col::kFirstValue]);
  return CMidiMetaEvent::GetColumnText(column, notated);
}

CMidiTrackEvent* CMidiTimeSignature::CopyToMeasure(COperationManager& manager,
                                                   CMidiMeasure* measure, int32_t tick) const {
  int32_t numerator = 0, denominator = 0, clocks = 0, thirtySeconds = 0;
  // The values come from the bar this event stands in, so they must be fetched before the target
  // bar is changed.
  GetValues(numerator, denominator, clocks, thirtySeconds);
  return InsertTimeSignature(manager, measure, tick, numerator, denominator, clocks, thirtySeconds);
}

void CMidiTimeSignature::DumpValues(std::ostream& out) const {
  int32_t n = 0, d = 0, c = 0, t = 0;
  GetValues(n, d, c, t);
  out << " values=" << n << '/' << d << '/' << c << '/' << t;
}

CMidiTimeSignature* InsertTimeSignature(COperationManager& manager, CMidiMeasure* measure,
                                        int32_t tick, int32_t numerator, int32_t denominator,
                                        int32_t clocks, int32_t thirtySeconds) {
  // A bar of the score changes its signature there and answers its event.
  CMidiSystem* bar = measure ? measure->GetSystem() : nullptr;
  // In a bar of the score, when there is a history, the bar makes the change and supplies the
  // event; the tick is not used.
  if (manager.GetHistory() && bar && bar->GetScoreBar())
    return bar->ChangeTimeSignature(manager, numerator, denominator, clocks, thirtySeconds);
  return InsertMetaEventStep<CMidiTimeSignature>(
      manager, measure, tick, mt::kTimeSignature, [&](CMidiTimeSignature& event) {
        // When the bar already has these four values nothing more is recorded, and the step holds
        // only the insertion.
        event.ChangeValues(manager, numerator, denominator, clocks, thirtySeconds);
      });
}

// ---------------------------------------------------------------------------
// SMPTE offset

uint32_t CMidiMetaSMPTE::GetTimeWord() const {
  // The first byte is the lowest, the reverse of the order used for numbers: bytes 1, 2, 3, 4 give
  // 0x04030201. SetOffset and ChangeOffset rely on the same order.
  return uint32_t{m_bytes[0]} | uint32_t{m_bytes[1]} << 8 | uint32_t{m_bytes[2]} << 16 |
         uint32_t{m_bytes[3]} << 24;
}

void CMidiMetaSMPTE::SetOffset(uint32_t timeWord, uint8_t fraction) {
  for (int i = 0; i < 4; ++i) m_bytes[i] = static_cast<uint8_t>(timeWord >> (8 * i));
  m_bytes[4] = fraction;
}

bool CMidiMetaSMPTE::ChangeOffset(COperationManager& manager, const uint8_t (&bytes)[kByteCount]) {
  // All five bytes are compared, so a change in the fractional frames alone is still recorded.
  if (std::equal(bytes, bytes + kByteCount, m_bytes)) return false;
  const uint32_t word = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                        uint32_t{bytes[3]} << 24;
  if (auto* chunk = ChunkTwinForEdit<CMetaEvChunk>(*this, manager)) {
    // As with numbers, the event takes the new bytes first because GetData reads them from it for
    // the chunk.
    SetOffset(word, bytes[4]);
    chunk->SetDataWithUndo(manager, GetData());
    return true;
  }
  return manager.Add(new COpMidiSMPTEChg(this, word, bytes[4]));
}

CMidiTrackEvent* CMidiMetaSMPTE::Clone() const {
  auto* copy = new CMidiMetaSMPTE(GetId());
  copy->SetTimes(GetTime(), GetNotatedTime());
  std::copy(m_bytes, m_bytes + kByteCount, copy->m_bytes);
  return copy;
}

void CMidiMetaSMPTE::Write(CMidiByteWriter& out, bool) const {
  WriteHeader(out, kByteCount);
  out.WriteBytes(m_bytes, kByteCount);
}

bool CMidiMetaSMPTE::ReadData(int32_t length, CMidiByteReader& in) {
  if (length < kByteCount || in.GetRemaining() < static_cast<size_t>(kByteCount)) return false;
  for (uint8_t& byte : m_bytes) byte = in.ReadByte();
  return true;
}

std::string CMidiMetaSMPTE::GetColumnTitle(int column) const {
  // The five titles are also found by offset, so their ids must follow kHours without a gap, in
  // the order of the bytes.
  if (column >= col::kFirstValue && column < col::kFirstValue + kByteCount)
    return nv::LoadResString(title::kHours + static_cast<uint32_t>(column - col::kFirstValue));
  return CMidiMetaEvent::GetColumnTitle(column);
}

std::string CMidiMetaSMPTE::GetColumnText(int column, bool notated) const {
  if (column >= col::kFirstValue && column < col::kFirstValue + kByteCount)
    return std::to_string(m_bytes[column - col::kFirstValue]);
  return CMidiMetaEvent::GetColumnText(column, notated);
}

CMidiTrackEvent* CMidiMetaSMPTE::CopyToMeasure(COperationManager& manager, CMidiMeasure* measure,
                                               int32_t tick) const {
  return InsertSMPTEOffset(manager, measure, tick, m_bytes);
}

void CMidiMetaSMPTE::DumpValues(std::ostream& out) const {
  // The conversion to int makes the stream print numbers; a uint8_t would be printed as a
  // character.
  out << " smpte=" << int{m_bytes[0]} << ':' << int{m_bytes[1]} << ':' << int{m_bytes[2]} << ':'
      << int{m_bytes[3]} << '.' << int{m_bytes[4]};
}

CMidiMetaSMPTE* InsertSMPTEOffset(COperationManager& manager, CMidiMeasure* measure, int32_t tick,
                                  const uint8_t (&bytes)[CMidiMetaSMPTE::kByteCount]) {
  // The score path takes the five bytes as free data in file order, the same form GetData gives
  // for this event.
  if (ScoreMeasureForInsert(manager, measure))
    return InsertMetaThroughScore<CMidiMetaSMPTE>(
        manager, mt::kSmpteOffset, *measure, tick,
        std::vector<uint8_t>(bytes, bytes + CMidiMetaSMPTE::kByteCount));
  return InsertMetaEventStep<CMidiMetaSMPTE>(
      manager, measure, tick, mt::kSmpteOffset,
      [&](CMidiMetaSMPTE& event) { event.ChangeOffset(manager, bytes); });
}
