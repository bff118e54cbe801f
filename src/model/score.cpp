#include "model/score.h"

#include <algorithm>
#include <unordered_set>

#include "history/operation_manager.h"
#include "history/properties_owner.h"
#include "history/score_operations.h"
#include "model/chunk_factory.h"
#include "model/midi_services.h"
#include "model/part.h"
#include "model/score_document.h"
#include "model/vaz_reader.h"
#include "model/vaz_versions.h"
#include "model/vaz_writer.h"
#include "platform/progress.h"

namespace {

constexpr uint32_t kDefaultDrumPan = 64;
constexpr uint32_t kDefaultDrumVolume = 100;

}  // namespace

CScore::CScore() : CScoreObject(tags::kScore, 0) {
  m_portVolumeLeft.fill(kDefaultPortVolume);
  m_portVolumeRight.fill(kDefaultPortVolume);
}

CScore::~CScore() { DeleteParts(); }

void CScore::DeleteParts() {
  for (CPart* part : m_parts) delete part;
  m_parts.clear();
  m_pDrumTrackPart = nullptr;
}

TObjectIdCounter* CScore::GetIdCounter() const {
  return m_pDocument ? &m_pDocument->GetIdCounter() : nullptr;
}

// ---------------------------------------------------------------- files

TVazLoadResult CScore::OpenFromBuffer(IScoreDocument* document, CVazReader& reader,
                                      IProgress& progress) {
  m_pDocument = document;
  TVazLoadResult result;
  if (!reader.ReadHeader() || !reader.HasValidMagic()) {
    result.status = VazLoadStatus::kNotVaz;
    return result;
  }
  result.version = reader.GetVersion();
  if (result.version > CVazWriter::kVersion) result.status = VazLoadStatus::kTooNew;
  // Files older than the chunk format need the legacy converter, which this
  // build does not have.
  else if (result.version < vaz::kFirstChunkFormat) result.status = VazLoadStatus::kLegacy;
  else result.status = Load(reader, progress) ? VazLoadStatus::kLoaded : VazLoadStatus::kDamaged;
  return result;
}

bool CScore::Load(CVazReader& reader, IProgress& progress) {
  ScoreObjectList objects;
  std::vector<ObjectId> partIds;
  m_unreadRecords.clear();
  progress.PushRange(8);

  bool ok = false;
  TVazRecordHeader header;
  if (reader.ReadRecordHeader(header) == VazFrameError::kNone) {
    reader.ReadIdList(partIds);
    ReadBody(reader);
    // The parts' records start where the score record's length says,
    // whatever the body reader consumed.
    if (!reader.Failed()) reader.SetPosition(header.End());
    ok = !reader.Failed() &&
         CreateChunksFromStream(objects, reader, &CreateChunkForTag, &m_unreadRecords);
  }
  progress.Step(1);
  if (!ok) {
    DeleteObjects(objects);
    DeleteParts();
    progress.PopRange();
    return false;
  }

  // Attach the parts in the order the score record lists them. A part takes
  // the first free slot its id names, so that a part listed twice is not
  // owned twice; slots no part record filled are dropped.
  DeleteParts();
  std::vector<CPart*> slots(partIds.size(), nullptr);
  for (CScoreObject* object : objects) {
    if (object->GetTag() != tags::kPart) continue;
    auto* part = static_cast<CPart*>(object);
    part->AttachToScore(this);
    for (size_t i = 0; i < partIds.size(); ++i) {
      if (partIds[i] != part->GetId() || slots[i]) continue;
      slots[i] = part;
      if (partIds[i] == m_storedDrumTrackPartId) m_pDrumTrackPart = part;
      break;
    }
  }
  for (CPart* part : slots)
    if (part) m_parts.push_back(part);
  progress.Step(1);

  LinkObjects(objects);
  progress.Step(1);

  TObjectIdCounter privateCounter;
  TObjectIdCounter* counter = GetIdCounter();
  CObjectIdAssigner(counter ? *counter : privateCounter).AssignFreshIds(objects);
  for (CScoreObject* object : objects) object->AfterLoad();
  for (CScoreObject*& object : objects)
    if (object->IsObsoleteAfterLoad(nullptr)) object = nullptr;
  progress.Step(1);

  // Objects that no container took over would otherwise never be freed.
  ScoreObjectList owned;
  CollectObjects(owned);
  const std::unordered_set<CScoreObject*> reachable(owned.begin(), owned.end());
  for (CScoreObject* object : objects) {
    if (!object) continue;
    if (reachable.count(object)) object->ReleaseReferences();
    else delete object;
  }
  // The remaining steps (useless clefs of old files, staff relinking, bar
  // timings) belong to the staves and bars, which parts do not hold yet.
  progress.Step(4);
  progress.PopRange();

  RenumberParts();
  ApplyDrumTrackMix();
  return true;
}

void CScore::Write(CVazWriter& writer) const {
  writer.WriteFileHeader();
  writer.BeginChunk(GetTag(), GetId());
  std::vector<ObjectId> partIds;
  for (const CPart* part : m_parts) partIds.push_back(part->GetId());
  writer.WriteIdList(partIds);
  WriteBody(writer);
  writer.EndChunk();
  for (const CPart* part : m_parts) part->Write(writer);
}

void CScore::WriteBody(CVazWriter& writer) const {
  writer.WriteStdString(m_title);
  writer.WriteStdString(m_composer);
  writer.WriteU16(static_cast<uint16_t>(m_defaultTempo.noteValue));
  writer.WriteU8(static_cast<uint8_t>(m_defaultTempo.dotted));
  writer.WriteU16(static_cast<uint16_t>(m_defaultTempo.perMinute));
  m_instrumentTable.WriteVaz(writer);
  m_textStyles.Write(writer);
  if (m_pDocument) m_pDocument->GetOptions().WriteVaz(writer);
  m_drumTrackPlan.Write(writer);
  writer.WriteU32(m_pDrumTrackPart ? m_pDrumTrackPart->GetId() : 0);
  writer.WriteRaw(m_percussionMap.keys.data(), m_percussionMap.keys.size());
  for (int port = 0; port < kPortCount; ++port) {
    writer.WriteU16(static_cast<uint16_t>(GetPortVolumeLeft(port)));
    writer.WriteU16(static_cast<uint16_t>(GetPortVolumeRight(port)));
  }
  const auto [pan, volume] = CurrentDrumTrackMix();
  writer.WriteU32(pan);
  writer.WriteU32(volume);
  writer.WriteU8(m_scanLayout ? 1 : 0);
}

void CScore::ReadBody(CVazReader& reader) {
  const uint16_t version = reader.GetVersion();
  m_title = reader.ReadStdString();
  m_composer = reader.ReadStdString();
  m_defaultTempo.noteValue = reader.ReadU16();
  m_defaultTempo.dotted = reader.ReadU8();
  m_defaultTempo.perMinute = reader.ReadU16();
  m_instrumentTable.ReadVaz(reader);
  m_textStyles.Read(reader);
  if (m_pDocument) m_pDocument->GetOptions().ReadVaz(reader);
  m_drumTrackPlan.Read(reader);
  m_storedDrumTrackPartId = version >= vaz::kDrumTrackPart ? reader.ReadU32() : 0;
  reader.ReadRaw(m_percussionMap.keys.data(), m_percussionMap.keys.size());
  if (version >= vaz::kPortVolumes) {
    for (int port = 0; port < kPortCount; ++port) {
      m_portVolumeLeft[port] = reader.ReadU16();
      m_portVolumeRight[port] = reader.ReadU16();
    }
  }
  if (version >= vaz::kDrumTrackMix) {
    const uint32_t pan = reader.ReadU32();
    const uint32_t volume = reader.ReadU32();
    m_loadedDrumTrackMix = std::make_pair(pan, volume);
  }
  if (version >= vaz::kScanLayout) m_scanLayout = reader.ReadU8() != 0;
}

void CScore::ApplyDrumTrackMix() {
  if (!m_loadedDrumTrackMix || !m_pDocument) return;
  if (IMidiServices* midi = m_pDocument->GetMidiServices())
    midi->SetDrumTrackMix(m_loadedDrumTrackMix->first, m_loadedDrumTrackMix->second);
}

std::pair<uint32_t, uint32_t> CScore::CurrentDrumTrackMix() const {
  // The automatic drum track of the MIDI model holds the live values; until
  // a MIDI model carries one, the values read from the file are kept so that
  // saving never loses them.
  if (IMidiServices* midi = m_pDocument ? m_pDocument->GetMidiServices() : nullptr)
    if (auto mix = midi->GetDrumTrackMix()) return *mix;
  if (m_loadedDrumTrackMix) return *m_loadedDrumTrackMix;
  return {kDefaultDrumPan, kDefaultDrumVolume};
}

// ---------------------------------------------------------------- parts

void CScore::AddPart(CPart* part) {
  m_parts.push_back(part);
  part->SetScore(this);
  RenumberParts();
}

void CScore::RemovePartAt(int index) {
  if (index < 0 || index >= GetPartCount()) return;
  CPart* part = m_parts[static_cast<size_t>(index)];
  m_parts.erase(m_parts.begin() + index);
  if (part == m_pDrumTrackPart) m_pDrumTrackPart = nullptr;
  delete part;
  RenumberParts();
}

CPart* CScore::FindPartById(ObjectId id) const {
  for (CPart* part : m_parts)
    if (part->GetId() == id) return part;
  return nullptr;
}

int CScore::GetPartIndex(const CPart* part) const {
  auto it = std::find(m_parts.begin(), m_parts.end(), part);
  return it == m_parts.end() ? -1 : static_cast<int>(it - m_parts.begin());
}

void CScore::RenumberParts() {
  for (size_t i = 0; i < m_parts.size(); ++i) m_parts[i]->SetIndex(static_cast<int>(i));
}

int CScore::CountCopyMarkedParts() {
  int count = 0;
  for (CPart* part : m_parts) count += part->UpdateCopyMark() ? 1 : 0;
  return count;
}

CPart* CScore::GetFirstCopyMarkedPart() const {
  for (CPart* part : m_parts)
    if (part->IsCopyMarked()) return part;
  return nullptr;
}

void CScore::CollectObjects(ScoreObjectList& list) {
  for (CPart* part : m_parts) part->CollectObjects(list);
}

// ---------------------------------------------------------------- settings

void CScore::SetDefaultTempo(int32_t noteValue, int32_t dotted, int32_t perMinute) {
  m_defaultTempo = {noteValue, dotted, perMinute};
}

void CScore::CopySettingsFrom(const CScore& other) {
  m_instrumentTable = other.m_instrumentTable;
  m_textStyles = other.m_textStyles;
}

void CScore::SetDrumTrackPlan(const CAutoDrumTrackList* plan, CPart* part) {
  m_drumTrackPlan = plan ? *plan : CAutoDrumTrackList();
  m_pDrumTrackPart = part;
}

int32_t CScore::GetPortVolumeLeft(int port) const {
  if (port < 0 || port >= kPortCount) return 0;
  if (IMidiServices* midi = m_pDocument ? m_pDocument->GetMidiServices() : nullptr)
    if (auto volumes = midi->GetPortVolumes(port)) return volumes->first;
  return m_portVolumeLeft[static_cast<size_t>(port)];
}

int32_t CScore::GetPortVolumeRight(int port) const {
  if (port < 0 || port >= kPortCount) return 0;
  if (IMidiServices* midi = m_pDocument ? m_pDocument->GetMidiServices() : nullptr)
    if (auto volumes = midi->GetPortVolumes(port)) return volumes->second;
  return m_portVolumeRight[static_cast<size_t>(port)];
}

int CScore::GetParam(int index) const { return index == 0 ? (m_scanLayout ? 1 : 0) : 0; }

void CScore::SetParam(int index, int value) {
  if (index == 0) m_scanLayout = value != 0;
}

void CScore::SetParamUndoable(COperationManager& manager, int index, int value) {
  // Without a history the change is made directly and recorded nowhere.
  if (!manager.GetHistory()) SetParam(index, value);
  else manager.Add(new COpScoreParam(this, index, value));
}

// ---------------------------------------------------------------- layout

void CScore::SetViewMode(int mode) {
  m_viewMode = mode;
  RelayoutParts(nullptr);
}

void CScore::AdvanceChangeCounter() {
  // Views compare the counter with the value they remember; 0 is never used.
  m_changeCounter = static_cast<int32_t>(static_cast<uint32_t>(m_changeCounter) + 1);
  if (m_changeCounter == 0) m_changeCounter = 1;
}

void CScore::RelayoutParts(CPart* /*part*/) {
  // Parts are laid out in pages once the layout exists; the counter tells
  // views that what they drew is out of date.
  AdvanceChangeCounter();
}
