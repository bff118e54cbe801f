/*
 * Stores, edits, reads and writes events whose body is raw bytes. The base class holds the bytes;
 * the derived one splits off the first byte as the type when a body comes in and joins it on again
 * in Write and GetData, so a body survives the round trip. Edits, inserts and deletes try the
 * score side first, and only without a twin there do they record a step on the MIDI event itself.
 * Code that passes bytes must therefore know whether the type byte is included: GetBytes, SetBytes
 * and ChangeData leave it out, while GetData and SetData of the derived class include it.
 */
#include "midi/model/midi_sysex_events.h"

#include <algorithm>
#include <ostream>

#include "history/operation_manager.h"
#include "midi/model/midi_byte_stream.h"
#include "midi/model/midi_chunk_twins.h"
#include "midi/model/midi_event_factory.h"
#include "midi/model/midi_event_names.h"
#include "midi/model/midi_value_operations.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace st = nv::midi_status;

// ---------------------------------------------------------------------------
// System exclusive

bool CMidiSysExEvent::ChangeData(COperationManager& manager, const std::vector<uint8_t>& bytes) {
  // Equal bytes record nothing, so no empty undo step arises.
  if (bytes == m_data) return false;
  if (auto* chunk = ChunkTwinForEdit<CSysExEvChunk>(*this, manager)) {
    chunk->SetDataWithUndo(manager, bytes);
    return true;
  }
  return manager.Add(new COpMidiSysExChg(this, bytes));
}

uint32_t CMidiSysExEvent::GetStatusWord(int32_t) const {
  // The selector is ignored, and the mask keeps the type to one byte.
  return static_cast<uint32_t>(GetType()) & 0xFF;
}

CMidiTrackEvent* CMidiSysExEvent::Clone() const {
  // The copy keeps the id of the original along with both times.
  auto* copy = new CMidiSysExEvent(GetId());
  copy->SetTimes(GetTime(), GetNotatedTime());
  copy->m_data = m_data;
  return copy;
}

void CMidiSysExEvent::Write(CMidiByteWriter& out, bool) const {
  out.WriteByte(static_cast<uint8_t>(st::kSysEx));
  // The length counts the data alone, not the status: data 43 12 F7 is written as F0 03 43 12 F7.
  out.WriteVarLen(static_cast<uint32_t>(m_data.size()));
  out.WriteBytes(m_data);
}

bool CMidiSysExEvent::ReadData(int32_t length, CMidiByteReader& in) {
  // On failure m_data keeps its former bytes.
  if (length < 0 || static_cast<size_t>(length) > in.GetRemaining()) return false;
  m_data = in.ReadBytes(static_cast<size_t>(length));
  return true;
}

std::string CMidiSysExEvent::GetColumnTitle(int column) const {
  if (column == nv::midi_column::kFirstValue) return nv::LoadResString(nv::midi_title::kSysExData);
  return CMidiBodyEvent::GetColumnTitle(column);
}

std::string CMidiSysExEvent::GetColumnText(int column, bool notated) const {
  if (column == nv::midi_column::kStatus) return GetSysExTypeName(GetType());
  if (column == nv::midi_column::kFirstValue) return FormatHexBytes(m_data);
  return CMidiBodyEvent::GetColumnText(column, notated);
}

CMidiTrackEvent* CMidiSysExEvent::CopyToMeasure(COperationManager& manager, CMidiMeasure* measure,
                                                int32_t tick) const {
  // The status decides here, so the derived class needs no override; its type goes along
  // separately because m_data does not contain it.
  if (GetStatus() == st::kSysCommon)
    return InsertSysCommon(manager, GetType(), measure, tick, m_data);
  return InsertSysEx(manager, measure, tick, m_data);
}

bool CMidiSysExEvent::Delete(COperationManager& manager) {
  if (DeleteThroughChunkTwin(*this, manager, IDS_DELETE_MIDI_EVENT)) return true;
  manager.Begin(IDS_DELETE_MIDI_EVENT);
  // The operation is built directly because ChangeData would see equal bytes and record nothing.
  // Begin and End bracket it with the deletion, and End is reached even when the deletion fails.
  manager.Add(new COpMidiSysExChg(this, m_data));
  const bool deleted = CMidiBodyEvent::Delete(manager);
  manager.End();
  return deleted;
}

void CMidiSysExEvent::DumpValues(std::ostream& out) const {
  out << " data=" << FormatHexBytes(m_data);
}

CMidiSysExEvent* InsertSysEx(COperationManager& manager, CMidiMeasure* measure, int32_t tick,
                             const std::vector<uint8_t>& bytes) {
  if (ScoreMeasureForInsert(manager, measure))
    return InsertSysExThroughScore<CMidiSysExEvent>(manager, static_cast<int32_t>(st::kSysEx),
                                                    *measure, tick, bytes);
  return InsertMidiEventStep<CMidiSysExEvent>(
      manager, measure, tick, st::kSysEx, st::kSysEx,
      [&](CMidiSysExEvent& event) { event.ChangeData(manager, bytes); });
}

// ---------------------------------------------------------------------------
// System common

CMidiTrackEvent* CMidiSysCommon::Clone() const {
  // The base version would build a CMidiSysExEvent and lose the type.
  auto* copy = new CMidiSysCommon(GetId(), GetType());
  copy->SetTimes(GetTime(), GetNotatedTime());
  copy->SetBytes(GetBytes());
  return copy;
}

void CMidiSysCommon::Write(CMidiByteWriter& out, bool) const {
  out.WriteByte(static_cast<uint8_t>(st::kSysCommon));
  // One more than the data, for the type byte: type F3 with data 05 is written as F7 02 F3 05.
  out.WriteVarLen(static_cast<uint32_t>(GetBytes().size() + 1));
  out.WriteByte(static_cast<uint8_t>(GetType()));
  out.WriteBytes(GetBytes());
}

void CMidiSysCommon::TakeTypeFromData() {
  // An empty body has no type to give, so the present type stays.
  if (GetBytes().empty()) return;
  // The type is read before SetBytes replaces the data: F3 05 becomes type F3 and data 05.
  SetType(GetBytes().front());
  SetBytes(std::vector<uint8_t>(GetBytes().begin() + 1, GetBytes().end()));
}

bool CMidiSysCommon::ReadData(int32_t length, CMidiByteReader& in) {
  // The base call stores the whole body, type included, which is then split. A length of zero
  // succeeds and leaves the type as it was.
  if (!CMidiSysExEvent::ReadData(length, in)) return false;
  TakeTypeFromData();
  return true;
}

std::vector<uint8_t> CMidiSysCommon::GetData() const {
  // The extra place means the vector is never empty, so bytes[0] exists even without data.
  std::vector<uint8_t> bytes(GetBytes().size() + 1);
  bytes[0] = static_cast<uint8_t>(GetType());
  std::copy(GetBytes().begin(), GetBytes().end(), bytes.begin() + 1);
  return bytes;
}

void CMidiSysCommon::SetData(const std::vector<uint8_t>& bytes) {
  // Expects the type byte in front, unlike SetBytes; an empty vector clears the data but not the
  // type.
  SetBytes(bytes);
  TakeTypeFromData();
}

CMidiSysCommon* InsertSysCommon(COperationManager& manager, int32_t type, CMidiMeasure* measure,
                                int32_t tick, const std::vector<uint8_t>& bytes) {
  if (ScoreMeasureForInsert(manager, measure))
    return InsertSysExThroughScore<CMidiSysCommon>(manager, type, *measure, tick, bytes);
  // The type is handed over on creation, so ChangeData receives only the bytes after it.
  return InsertMidiEventStep<CMidiSysCommon>(
      manager, measure, tick, st::kSysCommon, type,
      [&](CMidiSysCommon& event) { event.ChangeData(manager, bytes); });
}
