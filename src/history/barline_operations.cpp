#include "history/barline_operations.h"

#include "model/part.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/barline_chunk.h"

namespace {
constexpr int kBarlineLevel = 4;

CPart* PartOf(const CBarlineChunk* barline) {
  if (!barline) return nullptr;
  if (barline->GetPart()) return barline->GetPart();
  const CSystem* bar = barline->GetBarBefore() ? barline->GetBarBefore() : barline->GetBarAfter();
  return bar ? bar->GetPart() : nullptr;
}
}  // namespace

COpBarlineParam::COpBarlineParam(CBarlineChunk* barline, int param, int32_t value)
    : TValueAtom(barline ? barline->GetParam(param) : 0, value), m_param(param) {
  SetPathFromPart(PartOf(barline), m_targetIds, m_targets);
  m_targetIds[kBarlineLevel] = barline ? barline->GetId() : 0;
}

bool COpBarlineParam::Set(int32_t value) {
  const CSystemManager* manager = TargetPart() ? TargetPart()->GetSystemManager() : nullptr;
  CBarlineChunk* barline = manager ? manager->FindBarlineById(m_targetIds[kBarlineLevel]) : nullptr;
  if (!barline) return false;
  barline->SetParam(m_param, value);
  return true;
}
