/*
 * Edits barlines and their jumps in an undoable way. Each atom keeps only ids and values, and
 * every run looks its object up again through the part, so an atom still works after the object
 * was deleted and built anew under the same id. The value atoms hand the old and new value to
 * their base and supply Set, which writes one of them. Insertion and deletion of a jump make each
 * other in Invert from the same ids and kind. A run that cannot find its object answers false and
 * changes nothing.
 */
#include "history/barline_operations.h"

#include "model/part.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/barline_chunk.h"
#include "notation/jump_chunk.h"

namespace {

CPart* PartOf(const CBarlineChunk* barline);

// The barline the atom names, found again among its part's barlines.
CBarlineChunk* FindBarline(const CScoreAtomOperation& atom, CPart* part) {
  // Without a part there is no manager and the lookup gives null, so callers need to test only the
  // result.
  const CSystemManager* manager = part ? part->GetSystemManager() : nullptr;
  return manager ? manager->FindBarlineById(atom.GetTargetIds()[CScoreAtomOperation::kBarlineLevel])
                 : nullptr;
}

// A barline that knows no part takes it from a bar beside it. The bar after is asked only when
// there is no bar before; with neither the answer is null.
CPart* PartOf(const CBarlineChunk* barline) {
  if (!barline) return nullptr;
  if (barline->GetPart()) return barline->GetPart();
  const CSystem* bar = barline->GetBarBefore() ? barline->GetBarBefore() : barline->GetBarAfter();
  return bar ? bar->GetPart() : nullptr;
}

// The jump one level below its barline.
constexpr int kJumpLevel = CScoreAtomOperation::kBarlineLevel + 1;

CJumpChunk* FindJump(const CScoreAtomOperation& atom, CPart* part) {
  CBarlineChunk* barline = FindBarline(atom, part);
  return barline ? barline->FindJump(atom.GetTargetIds()[kJumpLevel]) : nullptr;
}
}  // namespace

// The old value is read here, so the atom must be built before the barline is changed. A null
// barline gives old value 0 and id 0.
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

// With one bit for each ending, a mask of 5 (bits 0 and 2) stands for endings 1 and 3.
COpBarlineAltRepeatNum::COpBarlineAltRepeatNum(CBarlineChunk* barline, int32_t mask)
    : TValueAtom(barline ? barline->GetEndingMask() : 0, mask) {
  SetBarlinePath(PartOf(barline), barline ? barline->GetId() : 0);
}

bool COpBarlineAltRepeatNum::Set(int32_t mask) {
  CBarlineChunk* barline = FindBarline(*this, TargetPart());
  if (!barline) return false;
  barline->SetEndingMask(mask);
  // Comes after the mask is stored, so that the numbering sees the new endings. TargetPart()
  // cannot be null here, since FindBarline finds nothing without a part.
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

// Only notes where the jump will go; Execute creates it. The caller picks the id, and a redo uses
// it again, so later atoms that name this jump still find it.
COpJumpSymbolIns::COpJumpSymbolIns(CBarlineChunk* barline, ObjectId id, int32_t kind)
    : m_kind(kind) {
  SetBarlinePath(PartOf(barline), barline ? barline->GetId() : 0);
  m_targetIds[kJumpLevel] = id;
}

// Used by the inverse, which has ids but no objects; Execute has to resolve them first.
COpJumpSymbolIns::COpJumpSymbolIns(CScore* score, const IdPath& ids, int32_t kind) : m_kind(kind) {
  SetScore(score);
  m_targetIds = ids;
}

bool COpJumpSymbolIns::Execute() {
  if (!EnsureResolved()) return false;
  CBarlineChunk* barline = FindBarline(*this, TargetPart());
  const ObjectId id = m_targetIds[kJumpLevel];
  // Jumps are found by id, so a second one with the same id on this barline is refused before
  // anything is created.
  if (!barline || barline->FindJump(id)) return false;
  (new CJumpChunk(id, m_kind))->AttachToBarline(barline);
  return true;
}

std::unique_ptr<COperation> COpJumpSymbolIns::Invert() {
  return std::make_unique<COpJumpSymbolDel>(GetScore(), m_targetIds, m_kind);
}

// The kind is copied now because the jump is gone by the time the inverse has to build it again.
COpJumpSymbolDel::COpJumpSymbolDel(CJumpChunk* jump) : m_kind(jump ? jump->GetKind() : 0) {
  CBarlineChunk* barline = jump ? jump->GetBarline() : nullptr;
  SetBarlinePath(PartOf(barline), barline ? barline->GetId() : 0);
  m_targetIds[kJumpLevel] = jump ? jump->GetId() : 0;
}

COpJumpSymbolDel::COpJumpSymbolDel(CScore* score, const IdPath& ids, int32_t kind) : m_kind(kind) {
  SetScore(score);
  m_targetIds = ids;
}

bool COpJumpSymbolDel::Execute() {
  if (!EnsureResolved()) return false;
  CJumpChunk* jump = FindJump(*this, TargetPart());
  if (!jump) return false;
  // The jump is deleted here and must not be touched afterwards.
  jump->DetachFromBarline(true);
  return true;
}

std::unique_ptr<COperation> COpJumpSymbolDel::Invert() {
  return std::make_unique<COpJumpSymbolIns>(GetScore(), m_targetIds, m_kind);
}

// Word and offset travel as one pair, so undo brings both back together. A null jump gives the
// pair 0, 0 as the old value.
COpJumpSymbolPos::COpJumpSymbolPos(CJumpChunk* jump, uint32_t positionWord, int32_t xOffset)
    : TValueAtom(jump ? std::pair(jump->GetPositionWord(), jump->GetXOffset())
                      : std::pair(uint32_t{0}, int32_t{0}),
                 std::pair(positionWord, xOffset)) {
  CBarlineChunk* barline = jump ? jump->GetBarline() : nullptr;
  SetBarlinePath(PartOf(barline), barline ? barline->GetId() : 0);
  m_targetIds[kJumpLevel] = jump ? jump->GetId() : 0;
  SetMergeKey(nv::kMergePointPosition);
}

bool COpJumpSymbolPos::Set(const std::pair<uint32_t, int32_t>& placement) {
  CJumpChunk* jump = FindJump(*this, TargetPart());
  if (!jump) return false;
  jump->SetPlacement(placement.first, placement.second);
  return true;
}

COpHideJumpSymbol::COpHideJumpSymbol(CJumpChunk* jump, bool hidden)
    : TValueAtom(jump ? jump->IsHidden() : false, hidden) {
  CBarlineChunk* barline = jump ? jump->GetBarline() : nullptr;
  SetBarlinePath(PartOf(barline), barline ? barline->GetId() : 0);
  m_targetIds[kJumpLevel] = jump ? jump->GetId() : 0;
}

bool COpHideJumpSymbol::Set(bool hidden) {
  CJumpChunk* jump = FindJump(*this, TargetPart());
  if (!jump) return false;
  jump->SetHidden(hidden);
  return true;
}
