#include "notation/barline_chunk.h"

#include <algorithm>

#include "history/barline_operations.h"
#include "history/operation_manager.h"
#include "model/part.h"
#include "model/system.h"
#include "model/vaz_reader.h"
#include "model/vaz_versions.h"
#include "model/vaz_writer.h"

namespace {
// Reference groups of a loaded barline.
constexpr size_t kBarsGroup = 0;  // bar before, bar after
constexpr size_t kPartGroup = 1;
constexpr size_t kJumpGroup = 2;
}  // namespace

CBarlineChunk::CBarlineChunk(ObjectId id, CPart* part, int32_t kind)
    : CScoreObject(tags::kBarline, id), m_pPart(part), m_kind(kind) {}

void CBarlineChunk::AttachSystem(CSystem* bar, bool after) {
  if (!bar) return;
  (after ? m_pBarAfter : m_pBarBefore) = bar;
  bar->SetBarline(/*start=*/after, this);
}

bool CBarlineChunk::DetachSystem(CSystem* bar, ScoreObjectList* collector) {
  if (!bar) return false;
  if (bar == m_pBarBefore) {
    m_pBarBefore = nullptr;
    if (bar->GetBarline(false) == this) bar->SetBarline(false, nullptr);
  }
  if (bar == m_pBarAfter) {
    m_pBarAfter = nullptr;
    if (bar->GetBarline(true) == this) bar->SetBarline(true, nullptr);
  }
  if (m_pBarBefore || m_pBarAfter) return false;
  if (collector) collector->push_back(this);
  delete this;
  return true;
}

int32_t CBarlineChunk::GetParam(int param) const {
  switch (param) {
    case kParamKind: return m_kind;
    case kParamHidden: return m_hidden;
    case kParamBreak: return m_break;
    case kParamRepeatCount: return m_repeatCount;
    default: return 0;
  }
}

void CBarlineChunk::SetParam(int param, int32_t value) {
  switch (param) {
    case kParamKind: m_kind = value; break;
    case kParamHidden: SetHidden(value != 0); break;
    case kParamBreak: m_break = static_cast<uint8_t>(value); break;
    case kParamRepeatCount: m_repeatCount = static_cast<uint8_t>(value); break;
    default: break;
  }
}

void CBarlineChunk::SetParamWithUndo(COperationManager& manager, int param, int32_t value) {
  manager.Apply(new COpBarlineParam(this, param, value));
}

void CBarlineChunk::SetEndingMaskWithUndo(COperationManager& manager, int32_t mask) {
  manager.Apply(new COpBarlineAltRepeatNum(this, mask));
}

void CBarlineChunk::SetEndingEndWithUndo(COperationManager& manager, bool value) {
  manager.Apply(new COpBarlineAltRepeatEnd(this, value));
}

void CBarlineChunk::RecordForUndo(COperationManager& manager) {
  for (int param : {kParamKind, kParamHidden, kParamBreak, kParamRepeatCount})
    SetParamWithUndo(manager, param, GetParam(param));
  SetEndingMaskWithUndo(manager, m_endingMask);
  SetEndingEndWithUndo(manager, EndsEnding());
}

void CBarlineChunk::CopyPropertiesTo(CBarlineChunk& target, COperationManager& manager) const {
  target.SetParamWithUndo(manager, kParamKind, m_kind);
  target.SetEndingEndWithUndo(manager, EndsEnding());
  target.SetEndingMaskWithUndo(manager, m_endingMask);
}

void CBarlineChunk::MergeFrom(const CBarlineChunk& other) {
  m_endingMask |= other.m_endingMask;
  m_repeatCount = std::max(m_repeatCount, other.m_repeatCount);
  m_endingEnd = (m_endingEnd || other.m_endingEnd) ? 1 : 0;
}

void CBarlineChunk::WriteBody(CVazWriter& writer) const {
  writer.WriteI32(m_kind);
  writer.WriteU32(m_pBarBefore ? m_pBarBefore->GetId() : 0);
  writer.WriteU32(m_pBarAfter ? m_pBarAfter->GetId() : 0);
  writer.WriteU32(m_pPart ? m_pPart->GetId() : 0);
  // Jump symbols are not part of this build: a barline lists none.
  writer.WriteIdList({});
  writer.WriteI32(m_endingMask);
  writer.WriteU8(m_endingEnd);
  writer.WriteU8(m_repeatCount);
  writer.WriteU8(m_break);
  writer.WriteU8(m_hidden);
}

void CBarlineChunk::ReadBody(CVazReader& reader) {
  m_refGroups.assign(3, {});
  m_kind = reader.ReadI32();
  m_refGroups[kBarsGroup] = {reader.ReadU32(), reader.ReadU32()};
  m_refGroups[kPartGroup] = {reader.ReadU32()};
  reader.ReadIdList(m_refGroups[kJumpGroup]);
  m_endingMask = reader.ReadI32();
  m_endingEnd = reader.ReadU8() != 0 ? 1 : 0;
  if (reader.GetVersion() >= vaz::kBarlineRepeatCount) m_repeatCount = reader.ReadU8();
  m_break = reader.ReadU8();
  m_hidden = reader.ReadU8() != 0 ? 1 : 0;
}

void CBarlineChunk::Link(CScoreObject* target) {
  const ObjectId id = target->GetId();
  if (target->GetTag() == tags::kPart && HasReference(kPartGroup, id)) {
    m_pPart = static_cast<CPart*>(target);
  } else if (target->GetTag() == tags::kSystem && m_refGroups.size() > kBarsGroup) {
    const auto& bars = m_refGroups[kBarsGroup];
    auto* bar = static_cast<CSystem*>(target);
    if (bars.size() > 0 && bars[0] == id) m_pBarBefore = bar;
    if (bars.size() > 1 && bars[1] == id) m_pBarAfter = bar;
  }
}

void CBarlineChunk::ForgetLinks() {
  m_pBarBefore = nullptr;
  m_pBarAfter = nullptr;
  m_pPart = nullptr;
}
