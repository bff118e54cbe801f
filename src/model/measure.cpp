#include "model/measure.h"

#include "history/measure_operations.h"
#include "history/operation_manager.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/vaz_reader.h"
#include "model/vaz_versions.h"
#include "model/vaz_writer.h"
#include "platform/string_ids.h"

namespace {
// Reference groups of a loaded measure.
constexpr size_t kMeasureBarGroup = 0;
constexpr size_t kMeasureStaffGroup = 1;
constexpr size_t kChunkGroup = 2;
constexpr size_t kKeySignatureGroup = 3;
}  // namespace

CMeasure::CMeasure(ObjectId id) : CScoreObject(tags::kMeasure, id) {}

int CMeasure::GetBarIndex() const { return m_pStaff ? m_pStaff->FindMeasureIndex(this) : -1; }

bool CMeasure::Attach(CSystem* bar, CStaff* staff) {
  m_pBar = bar;
  m_pStaff = staff;
  const int staffIndex = staff ? staff->GetIndex() : (bar ? bar->FindMeasure(this) : -1);
  if (bar) bar->SetMeasure(staffIndex, this);
  if (staff && bar) staff->SetMeasureAt(bar->GetIndex(), this);
  m_shown = 0;
  // The key signature and clef in effect before it, and its MIDI twin, join
  // the measure with the signatures and the MIDI model.
  return true;
}

void CMeasure::Remove(ScoreObjectList* collector) {
  if (m_pBar) {
    const int slot = m_pBar->FindMeasure(this);
    if (slot >= 0) m_pBar->TakeMeasure(slot);
  }
  if (m_pStaff) {
    const int index = m_pStaff->FindMeasureIndex(this);
    if (index >= 0) m_pStaff->RemoveMeasureAt(index, /*keepSlot=*/true);
  }
  if (collector) collector->push_back(this);
  delete this;
}

void CMeasure::Delete(COperationManager& manager) {
  const bool withHistory = manager.GetHistory() != nullptr;
  if (withHistory) SetRecogRectUndoable(manager, m_recogRect);
  ClearContent(manager, true);
  if (!withHistory) {
    Remove(nullptr);
    return;
  }
  // Setting each parameter to its own value records it: undoing re-creates
  // the measure with the defaults, then these restore its values.
  for (int param = 0; param < kParamCount; ++param)
    SetParamUndoable(manager, param, GetParam(param));
  manager.Add(new COpMeasureDel(this));
}

void CMeasure::ClearContent(COperationManager& manager, bool hide) {
  // The chunks of the measure go first once measures hold notation objects.
  if (IsRepeatLast()) SetRepeatLastUndoable(manager, false);
  if (hide) ShowHide(manager, false);
}

bool CMeasure::IsOnOssiaStaff() const { return m_pStaff && !m_pStaff->IsNormal(); }

void CMeasure::CopyLayoutTo(CMeasure& target, COperationManager& manager, bool withState) const {
  int32_t top = m_topDistance;
  int32_t bottom = m_bottomDistance;
  int32_t line = m_lineDistance;
  // An ossia staff is drawn at three quarters of the size of a normal one.
  if (target.IsOnOssiaStaff() && !IsOnOssiaStaff()) {
    top /= 4, bottom /= 4, line = line * 3 / 4;
  } else if (IsOnOssiaStaff() && !target.IsOnOssiaStaff()) {
    top *= 4, bottom *= 4, line = line * 4 / 3;
  }
  target.SetParamUndoable(manager, kParamTopDistance, top);
  target.SetParamUndoable(manager, kParamBottomDistance, bottom);
  target.SetParamUndoable(manager, kParamLineDistance, line);
  target.SetParamUndoable(manager, kParamPositionWord, static_cast<int32_t>(m_positionWord));
  if (!withState) return;
  manager.Apply(new COpHideMeasure(&target, !IsShown()));
  if (IsRepeatLast()) target.SetRepeatLastUndoable(manager, true);
}

int32_t CMeasure::GetParam(int param) const {
  switch (param) {
    case kParamTopDistance: return m_topDistance;
    case kParamBottomDistance: return m_bottomDistance;
    case kParamLineDistance: return m_lineDistance;
    case kParamPositionWord: return static_cast<int32_t>(m_positionWord);
    default: return 0;
  }
}

void CMeasure::SetParam(int param, int32_t value) {
  switch (param) {
    case kParamTopDistance: m_topDistance = value; break;
    case kParamBottomDistance: m_bottomDistance = value; break;
    case kParamLineDistance: m_lineDistance = value; break;
    case kParamPositionWord: m_positionWord = static_cast<uint32_t>(value); break;
    default: break;
  }
}

void CMeasure::SetParamUndoable(COperationManager& manager, int param, int32_t value) {
  manager.Apply(new COpMeasureParam(this, param, value));
}

void CMeasure::ShowHide(COperationManager& manager, bool show) {
  manager.Begin(IDS_SHOW_HIDE_MEASURE);
  manager.Apply(new COpHideMeasure(this, !show));
  manager.End();
}

void CMeasure::SetRepeatLastUndoable(COperationManager& manager, bool on) {
  manager.Apply(new COpMeasureMakeRepeatLast(this, on));
}

void CMeasure::SetRecogRectUndoable(COperationManager& manager, const CRecogRect& rect) {
  manager.Apply(new COpMeasureRecogRect(this, rect));
}

void CMeasure::WriteBody(CVazWriter& writer) const {
  writer.WriteU32(m_pBar ? m_pBar->GetId() : 0);
  writer.WriteU32(m_pStaff ? m_pStaff->GetId() : 0);
  // Key signatures are not part of this build: a measure owns none.
  writer.WriteU32(0);
  writer.WriteI32(m_topDistance);
  writer.WriteI32(m_bottomDistance);
  writer.WriteU16(static_cast<uint16_t>(m_lineDistance));
  writer.WriteU32(m_positionWord);
  m_recogRect.Write(writer);
  writer.WriteU8(m_shown);
  writer.WriteU8(m_repeatLast);
  // Nor are the chunks a measure holds.
  writer.WriteIdList({});
}

void CMeasure::ReadBody(CVazReader& reader) {
  m_refGroups.assign(4, {});
  m_refGroups[kMeasureBarGroup] = {reader.ReadU32()};
  m_refGroups[kMeasureStaffGroup] = {reader.ReadU32()};
  m_refGroups[kKeySignatureGroup] = {reader.ReadU32()};
  m_topDistance = reader.ReadI32();
  m_bottomDistance = reader.ReadI32();
  m_lineDistance = reader.ReadU16();
  if (reader.GetVersion() >= vaz::kMeasurePositionWord) m_positionWord = reader.ReadU32();
  m_recogRect.Read(reader);
  m_shown = reader.ReadU8() != 0 ? 1 : 0;
  m_repeatLast = reader.ReadU8() != 0 ? 1 : 0;
  reader.ReadIdList(m_refGroups[kChunkGroup]);
}

void CMeasure::Link(CScoreObject* target) {
  const ObjectId id = target->GetId();
  if (target->GetTag() == tags::kSystem && HasReference(kMeasureBarGroup, id))
    m_pBar = static_cast<CSystem*>(target);
  else if (target->GetTag() == tags::kStaff && HasReference(kMeasureStaffGroup, id))
    m_pStaff = static_cast<CStaff*>(target);
}

void CMeasure::ForgetLinks() {
  m_pBar = nullptr;
  m_pStaff = nullptr;
}
