/*
 * Inserts and deletes parts from a recorded skeleton and sets a part's name, page formats and
 * parameters. Insertion and deletion are each other's inverse and share the skeleton; the value
 * atoms take the old value when built and look the part up on each Set.
 */
#include "history/part_operations.h"

#include "model/part.h"
#include "model/score.h"
#include "model/staff.h"
#include "model/system_manager.h"

bool COpPartIns::Execute() {
  CScore* score = GetScore();
  if (!score) return false;
  CPart* part =
      score->InsertPartAt(m_skeleton.index, m_skeleton.part, m_skeleton.staff, m_skeleton.bar,
                          m_skeleton.measure, m_skeleton.startBarline, m_skeleton.endBarline);
  if (CStaff* staff = part->GetSystemManager()->GetStaff(0)) staff->SetKind(m_skeleton.staffKind);
  return true;
}

std::unique_ptr<COperation> COpPartIns::Invert() {
  return std::make_unique<COpPartDel>(GetScore(), m_skeleton);
}

bool COpPartDel::Execute() {
  CScore* score = GetScore();
  if (!score) return false;
  // The part is found by index, not by id, so steps must be undone in reverse order for the index
  // to still fit.
  score->RemovePartAt(m_skeleton.index);
  return true;
}

std::unique_ptr<COperation> COpPartDel::Invert() {
  return std::make_unique<COpPartIns>(GetScore(), m_skeleton);
}

// The name atom keeps the part's id without marking itself resolved: every
// run finds the part again.
COpPartName::COpPartName(CPart* part, std::string name)
    : TValueAtom(part ? part->GetName() : std::string(), std::move(name)) {
  // A null part gives id 0 and an empty old name.
  m_targetIds[0] = part ? part->GetId() : 0;
  m_targets[0] = part;
}

bool COpPartName::Set(const std::string& name) {
  CPart* part = TargetPart();
  if (!part) return false;
  part->SetName(name);
  return true;
}

COpPartPageTemplates::COpPartPageTemplates(CPart* part, const TPageFormatList& formats)
    : TValueAtom(part ? part->GetPageFormats() : TPageFormatList(), formats) {
  SetPathFromPart(part, m_targetIds, m_targets);
}

bool COpPartPageTemplates::Set(const TPageFormatList& formats) {
  CPart* part = TargetPart();
  if (!part) return false;
  part->GetPageFormats() = formats;
  return true;
}

// The base is initialised before m_index, so the old value is read with the constructor's
// argument.
COpPartParam::COpPartParam(CPart* part, int index, int32_t value)
    : TValueAtom(part ? part->GetParam(index) : 0, value), m_index(index) {
  SetPathFromPart(part, m_targetIds, m_targets);
}

bool COpPartParam::Set(int32_t value) {
  CPart* part = TargetPart();
  if (!part) return false;
  part->SetParam(m_index, value);
  return true;
}
