#include "history/barline_operations.h"

#include "model/part.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/barline_chunk.h"

namespace {

CPart* PartOf(const CBarlineChunk* barline);

// The barline the atom names, found again among its part's barlines.
CBarlineChunk* FindBarline(const CScoreAtomOperation& atom, CPart* part) {
  const CSystemManager* manager = part ? part->GetSystemManager() : nullptr;
  return manager ? manager->FindBarlineById(atom.GetTargetIds()[CScoreAtomOperation::kBarlineLevel]) : nullptr;
}

CPart* PartOf(const CBarlineChunk* barline) {
  if (!barline) return nullptr;
  if (barline->GetPart()) return barline->GetPart();
  const CSystem* bar = barline->GetBarBefore() ? barline->GetBarBefore() : barline->GetBarAfter();
  return bar ? bar->GetPart() : nullptr;
}
}  // namespace

COpBarlineParam::COpBarlineParam(CBarlineChunk* barline, int param, int32_t value)
    : TValueAtom(barline ? barline->GetParam(param) : 0, value), m_param(param) {
  SetBarlinePath(PartOf(barline), barline ? barline->GetId() : 0);
}

bool COpBarlineParam::Set(int32_t value) {
  CBarlineChunk* barline = FindBarline(*this, TargetPart());
  if (!barline) return false;
  barline->SetParam(m_param, value);
  return true;
}

COpBarlineAltRepeatNum::COpBarlineAltRepeatNum(CBarlineChunk* barline, int32_t mask)
    : TValueAtom(barline ? barline->GetEndingMask() : 0, mask) {
  SetBarlinePath(PartOf(barline), barline ? barline->GetId() : 0);
}

bool COpBarlineAltRepeatNum::Set(int32_t mask) {
  CBarlineChunk* barline = FindBarline(*this, TargetPart());
  if (!barline) return false;
  barline->SetEndingMask(mask);
  TargetPart()->RenumberBars();
  return true;
}

COpBarlineAltRepeatEnd::COpBarlineAltRepeatEnd(CBarlineChunk* barline, bool value)
    : TValueAtom(barline ? barline->EndsEnding() : false, value) {
  SetBarlinePath(PartOf(barline), barline ? barline->GetId() : 0);
}

bool COpBarlineAltRepeatEnd::Set(bool value) {
  CBarlineChunk* barline = FindBarline(*this, TargetPart());
  if (!barline) return false;
  barline->SetEndsEnding(value);
  TargetPart()->RenumberBars();
  return true;
}
