#include "model/system.h"

#include <algorithm>
#include <utility>

#include "history/operation_manager.h"
#include "history/system_operations.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/staff.h"
#include "model/system_manager.h"
#include "model/vaz_reader.h"
#include "model/vaz_writer.h"
#include "notation/barline_chunk.h"

namespace {
// Reference groups of a loaded bar.
constexpr size_t kSystemMeasureGroup = 0;
constexpr size_t kSystemPartGroup = 1;
constexpr size_t kBarlineGroup = 2;  // start, end
constexpr size_t kTimeSignatureGroup = 3;
}  // namespace

CSystem::CSystem(ObjectId id, int staffCount, CSystemManager* manager, int index)
    : CScoreObject(tags::kSystem, id),
      m_index(index),
      m_pManager(manager),
      m_measures(static_cast<size_t>(std::max(staffCount, 0)), nullptr) {}

CSystem::~CSystem() {
  // Time signatures join the bar with the notation objects; a bar then
  // leaves its signature first.
  if (CBarlineChunk* start = m_pStartBarline) start->DetachSystem(this, nullptr);
  if (CBarlineChunk* end = m_pEndBarline) end->DetachSystem(this, nullptr);
  for (CMeasure* measure : m_measures) delete measure;
}

CPart* CSystem::GetPart() const { return m_pManager ? m_pManager->GetPart() : nullptr; }

CScore* CSystem::GetScore() const {
  CPart* part = GetPart();
  return part ? part->GetScore() : nullptr;
}

CSystem* CSystem::GetNextSystem() const {
  if (m_pEndBarline) return m_pEndBarline->GetBarAfter();
  return m_pManager ? m_pManager->GetSystem(m_index + 1) : nullptr;
}

CSystem* CSystem::GetPrevSystem() const {
  if (m_pStartBarline) return m_pStartBarline->GetBarBefore();
  return m_pManager ? m_pManager->GetSystem(m_index - 1) : nullptr;
}

// ---------------------------------------------------------------- measures

CMeasure* CSystem::GetMeasure(int staffIndex) const {
  if (staffIndex < 0 || staffIndex >= GetSlotCount()) return nullptr;
  return m_measures[static_cast<size_t>(staffIndex)];
}

void CSystem::SetMeasure(int staffIndex, CMeasure* measure) {
  if (staffIndex < 0) return;
  if (staffIndex >= GetSlotCount()) m_measures.resize(static_cast<size_t>(staffIndex) + 1);
  m_measures[static_cast<size_t>(staffIndex)] = measure;
  if (measure) measure->SetBar(this, measure->IsShown());
}

CMeasure* CSystem::TakeMeasure(int staffIndex) {
  if (staffIndex < 0 || staffIndex >= GetSlotCount()) return nullptr;
  return std::exchange(m_measures[static_cast<size_t>(staffIndex)], nullptr);
}

int CSystem::FindMeasure(const CMeasure* measure) const {
  if (!measure) return -1;
  auto it = std::find(m_measures.begin(), m_measures.end(), measure);
  return it == m_measures.end() ? -1 : static_cast<int>(it - m_measures.begin());
}

CMeasure* CSystem::FindMeasureById(ObjectId id, int* index) const {
  for (int i = 0; i < GetSlotCount(); ++i) {
    CMeasure* measure = m_measures[static_cast<size_t>(i)];
    if (measure && measure->GetId() == id) {
      if (index) *index = i;
      return measure;
    }
  }
  if (index) *index = GetSlotCount();
  return nullptr;
}

void CSystem::ReorderMeasures(const std::vector<CStaff*>& staves) {
  std::vector<CMeasure*> reordered(staves.size(), nullptr);
  for (CMeasure* measure : m_measures) {
    if (!measure) continue;
    auto it = std::find(staves.begin(), staves.end(), measure->GetStaff());
    if (it != staves.end() && measure->GetStaff()) reordered[static_cast<size_t>(it - staves.begin())] = measure;
    else delete measure;
  }
  m_measures = std::move(reordered);
}

void CSystem::InitFromStaves(CSystemManager* manager, const std::vector<CStaff*>& staves,
                             int index, int32_t width) {
  m_pManager = manager;
  m_index = index;
  SetWidth(width);
  m_measures.assign(staves.size(), nullptr);
  for (size_t i = 0; i < staves.size(); ++i) {
    auto* measure = new CMeasure(manager->NewId());
    SetMeasure(static_cast<int>(i), measure);
    measure->SetShown(true);
    staves[i]->InsertMeasureAt(index, measure);
  }
}

void CSystem::InitSingleStaff(CSystemManager* manager, CStaff* staff, ObjectId measureId,
                              int32_t width) {
  m_pManager = manager;
  m_index = 0;
  SetWidth(width);
  m_measures.assign(1, nullptr);
  auto* measure = new CMeasure(measureId);
  SetMeasure(0, measure);
  measure->SetShown(true);
  staff->InsertMeasureAt(0, measure);
}

// ---------------------------------------------------------------- values

void CSystem::SetWidth(int32_t width) { m_storedWidth = m_currentWidth = std::max(width, 1); }

void CSystem::ResizeUndoable(COperationManager& manager, int32_t width) {
  manager.Apply(new COpSystemResize(this, width));
}

int32_t CSystem::GetParam(int index) const {
  if (index == kParamNominalLength) return m_nominalLength;
  if (index < 0 || index >= kParamNominalLength) return 0;
  return m_params[static_cast<size_t>(index)];
}

void CSystem::SetParam(int index, int32_t value) {
  // The MIDI twin takes the nominal length over once bars have MIDI twins.
  if (index == kParamNominalLength) m_nominalLength = value != 0 ? 1 : 0;
  else if (index >= 0 && index < kParamNominalLength) m_params[static_cast<size_t>(index)] = value;
}

void CSystem::SetParamUndoable(COperationManager& manager, int index, int32_t value) {
  manager.Apply(new COpSystemFavSysParam(this, index, value));
}

void CSystem::SetMeasureCount(int32_t count) {
  m_multiRestCount = count;
  if (m_pManager) m_pManager->RenumberBars();
}

// ---------------------------------------------------------------- removal

void CSystem::Remove(bool keepRightBarline, ScoreObjectList* collector) {
  if (m_pManager) m_pManager->RemoveSystem(this, keepRightBarline, collector);
  if (collector) {
    collector->push_back(this);
    for (CMeasure* measure : m_measures)
      if (measure) collector->push_back(measure);
  }
  delete this;
}

void CSystem::Delete(COperationManager& manager) {
  // With time signatures, key signatures and clefs, whatever this bar holds
  // first moves on to the next bar.
  const bool withHistory = manager.GetHistory() != nullptr;
  if (withHistory) {
    // Each set to what a re-created bar has, so that undo restores them.
    for (int i = 0; i < kParamNominalLength; ++i) SetParamUndoable(manager, i, 0);
    SetParamUndoable(manager, kParamNominalLength, 1);
    if (m_multiRestCount != 0) manager.Add(new COpSystemSetMultiRest(this, 0));
  }
  for (CMeasure* measure : std::vector<CMeasure*>(m_measures))
    if (measure) measure->Delete(manager);
  ClearForDelete(manager);
  if (withHistory) manager.Add(new COpSystemDel(this, /*startSide=*/true));
  else Remove(/*keepRightBarline=*/true, nullptr);
}

void CSystem::ClearForDelete(COperationManager& manager) {
  ResizeUndoable(manager, m_storedWidth);
  for (CBarlineChunk* barline : {m_pStartBarline, m_pEndBarline})
    if (barline) barline->RecordForUndo(manager);
  for (CMeasure* measure : m_measures)
    if (measure) measure->ClearContent(manager, false);
}

// ---------------------------------------------------------------- objects

void CSystem::SetCopyMark(bool value) {
  CScoreObject::SetCopyMark(value);
  for (CMeasure* measure : m_measures)
    if (measure) measure->SetCopyMark(value);
}

bool CSystem::UpdateCopyMark() {
  m_copyMark = 0;
  for (CMeasure* measure : m_measures)
    if (measure && measure->UpdateCopyMark()) m_copyMark = 1;
  return m_copyMark != 0;
}

void CSystem::CollectObjects(ScoreObjectList& list) {
  for (CMeasure* measure : m_measures)
    if (measure) measure->CollectObjects(list);
  list.push_back(this);
}

void CSystem::Write(CVazWriter& writer) const {
  WriteRecord(writer);
  for (const CMeasure* measure : m_measures)
    if (measure) measure->Write(writer);
}

void CSystem::WriteBody(CVazWriter& writer) const {
  const CPart* part = GetPart();
  writer.WriteU32(part ? part->GetId() : 0);
  writer.WriteU32(m_pStartBarline ? m_pStartBarline->GetId() : 0);
  writer.WriteU32(m_pEndBarline ? m_pEndBarline->GetId() : 0);
  // Time signatures join the bar with the notation objects.
  writer.WriteU32(0);
  writer.WriteI32(m_multiRestCount);
  std::vector<ObjectId> measureIds;
  for (const CMeasure* measure : m_measures) measureIds.push_back(measure ? measure->GetId() : 0);
  writer.WriteIdList(measureIds);
  writer.WriteI32(m_storedWidth);
  writer.WriteI16(static_cast<int16_t>(m_params[0]));
  for (size_t i = 1; i < m_params.size(); ++i) writer.WriteI32(m_params[i]);
  writer.WriteU8(m_nominalLength);
}

void CSystem::ReadBody(CVazReader& reader) {
  m_refGroups.assign(4, {});
  m_refGroups[kSystemPartGroup] = {reader.ReadU32()};
  const ObjectId start = reader.ReadU32();
  m_refGroups[kBarlineGroup] = {start, reader.ReadU32()};
  m_refGroups[kTimeSignatureGroup] = {reader.ReadU32()};
  m_multiRestCount = reader.ReadI32();
  reader.ReadIdList(m_refGroups[kSystemMeasureGroup]);
  m_measures.assign(m_refGroups[kSystemMeasureGroup].size(), nullptr);
  SetWidth(reader.ReadI32());
  m_params[0] = reader.ReadI16();
  for (size_t i = 1; i < m_params.size(); ++i) m_params[i] = reader.ReadI32();
  m_nominalLength = reader.ReadU8() != 0 ? 1 : 0;
}

void CSystem::Link(CScoreObject* target) {
  const ObjectId id = target->GetId();
  const ChunkTag tag = target->GetTag();
  if (tag == tags::kBarline && m_refGroups.size() > kBarlineGroup) {
    const auto& ids = m_refGroups[kBarlineGroup];
    auto* barline = static_cast<CBarlineChunk*>(target);
    if (ids.size() > 0 && ids[0] == id) m_pStartBarline = barline;
    if (ids.size() > 1 && ids[1] == id) m_pEndBarline = barline;
  } else if (tag == tags::kMeasure && m_refGroups.size() > kSystemMeasureGroup) {
    const auto& ids = m_refGroups[kSystemMeasureGroup];
    auto it = std::find(ids.begin(), ids.end(), id);
    if (it != ids.end()) SetMeasure(static_cast<int>(it - ids.begin()), static_cast<CMeasure*>(target));
  } else if (tag == tags::kPart && HasReference(kSystemPartGroup, id)) {
    m_pManager = static_cast<CPart*>(target)->GetSystemManager();
  }
}

void CSystem::ForgetLinks() {
  m_measures.clear();
  m_pStartBarline = nullptr;
  m_pEndBarline = nullptr;
  m_pManager = nullptr;
}
