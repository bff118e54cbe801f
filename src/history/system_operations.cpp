/*
 * Inserts, deletes, alters and exchanges bars of a part. Insertion and deletion are each other's
 * inverse and hand over the bar's id, the barline's id, the index and the barline's side, so a bar
 * comes back under the ids it had. The insertion learns the barline's side when it runs, so its
 * inverse has to be taken after that. The value atoms address one bar and write a single number to
 * it, while the swap resolves two paths and inverts to the same swap.
 */
#include "history/system_operations.h"

#include "model/part.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/barline_chunk.h"

COpSystemIns::COpSystemIns(CPart* part, ObjectId barId, ObjectId barlineId, int index, bool before)
    : m_barId(barId),
      m_barlineId(barlineId),
      m_index(index),
      m_before(before),
      m_barlineAtStart(before) {
  // The path stops at the part, because the bar is yet to be created; its id is kept in m_barId.
  SetPathFromPart(part, m_targetIds, m_targets);
}

COpSystemIns::COpSystemIns(CScore* score, ObjectId partId, ObjectId barId, ObjectId barlineId,
                           int index, bool before)
    : m_barId(barId),
      m_barlineId(barlineId),
      m_index(index),
      m_before(before),
      m_barlineAtStart(before) {
  SetScore(score);
  m_targetIds[0] = partId;
}

bool COpSystemIns::Execute() {
  if (!EnsureResolved()) return false;
  CSystemManager* manager = TargetPart()->GetSystemManager();
  if (!manager || manager->FindSystemById(m_barId)) return false;
  // Asked before the insertion changes the bars that the index counts, and with the same arguments
  // InsertSystem gets, so that Invert names the right side.
  m_barlineAtStart = manager->NewBarlineAtStart(m_index, m_before);
  manager->InsertSystem(m_barId, m_barlineId, m_index, m_before);
  return true;
}

std::unique_ptr<COperation> COpSystemIns::Invert() {
  // The barline this insertion brought is the one the deletion takes away,
  // on whichever side it went.
  return std::make_unique<COpSystemDel>(GetScore(), m_targetIds[0], m_barId, m_barlineId, m_index,
                                        m_barlineAtStart);
}

// The barline's id is noted now, while the bar still has it; it stays 0 if there is no barline on
// that side.
COpSystemDel::COpSystemDel(CSystem* bar, bool startSide)
    : m_barlineId(0), m_index(bar ? bar->GetIndex() : 0), m_startSide(startSide) {
  SetPathFromBar(bar, m_targetIds, m_targets, true);
  if (const CBarlineChunk* barline = bar ? bar->GetBarline(startSide) : nullptr)
    m_barlineId = barline->GetId();
}

COpSystemDel::COpSystemDel(CScore* score, ObjectId partId, ObjectId barId, ObjectId barlineId,
                           int index, bool startSide)
    : m_barlineId(barlineId), m_index(index), m_startSide(startSide) {
  SetScore(score);
  m_targetIds[0] = partId;
  m_targetIds[1] = barId;
}

bool DeleteBarDirect(CSystem* bar, bool startSide) {
  if (!bar) return false;
  bar->Remove(startSide, nullptr);
  return true;
}

bool COpSystemDel::Execute() {
  if (!EnsureResolved()) return false;
  CSystem* bar = TargetBar();
  // The bar is fetched first because releasing drops the resolved pointers, and these are dropped
  // before the deletion so that none outlives the bar.
  ReleaseTargets();
  return DeleteBarDirect(bar, m_startSide);
}

// The side serves as the before flag: a bar at index 2 that left with its start barline is
// inserted at index 2 with before true.
std::unique_ptr<COperation> COpSystemDel::Invert() {
  return std::make_unique<COpSystemIns>(GetScore(), m_targetIds[0], m_targetIds[1], m_barlineId,
                                        m_index, m_startSide);
}

// The old value is read with the parameter index, not m_index, because the base class is
// initialized before the member.
COpSystemFavSysParam::COpSystemFavSysParam(CSystem* bar, int index, int32_t value)
    : TValueAtom(bar ? bar->GetParam(index) : 0, value), m_index(index) {
  SetPathFromBar(bar, m_targetIds, m_targets, true);
}

bool COpSystemFavSysParam::Set(int32_t value) {
  if (!TargetBar()) return false;
  TargetBar()->SetParam(m_index, value);
  return true;
}

COpSystemResize::COpSystemResize(CSystem* bar, int32_t width)
    : TValueAtom(bar ? bar->GetStoredWidth() : 0, width) {
  SetPathFromBar(bar, m_targetIds, m_targets, true);
  // The key lets resizes merge; the parameter and multi-rest atoms set none here.
  SetMergeKey(nv::kMergeSystemResize);
}

bool COpSystemResize::Set(int32_t width) {
  if (!TargetBar()) return false;
  TargetBar()->SetWidth(width);
  return true;
}

COpSystemSetMultiRest::COpSystemSetMultiRest(CSystem* bar, int32_t count)
    : TValueAtom(bar ? bar->GetMeasureCount() : 0, count) {
  SetPathFromBar(bar, m_targetIds, m_targets, true);
}

bool COpSystemSetMultiRest::Set(int32_t count) {
  if (!TargetBar()) return false;
  TargetBar()->SetMeasureCount(count);
  return true;
}

// Each slot takes two calls on one path, staff and then bar. Execute reads the part at level 0,
// the bar at 1 and the staff at 2.
COpSwapMeasures::COpSwapMeasures(CStaff* staffA, CSystem* barA, CStaff* staffB, CSystem* barB) {
  SetPathFromStaff(staffA, m_targetIds, m_targets);
  SetPathFromBar(barA, m_targetIds, m_targets, false);
  SetPathFromStaff(staffB, m_secondIds, m_secondTargets);
  SetPathFromBar(barB, m_secondIds, m_secondTargets, false);
}

COpSwapMeasures::COpSwapMeasures(CScore* score, const IdPath& first, const IdPath& second)
    : m_secondIds(second) {
  SetScore(score);
  m_targetIds = first;
}

bool COpSwapMeasures::Execute() {
  // EnsureResolved covers the first path; the second belongs to this class and is resolved
  // separately.
  if (!EnsureResolved() || !Resolve(GetScore(), m_secondIds, m_secondTargets)) return false;
  auto* part = static_cast<CPart*>(m_targets[0]);
  CSystemManager* manager = part->GetSystemManager();
  // Both slots must lie in one part.
  if (!manager || m_secondTargets[0] != part) return false;
  auto* barA = static_cast<CSystem*>(m_targets[1]);
  auto* barB = static_cast<CSystem*>(m_secondTargets[1]);
  auto* staffA = static_cast<CStaff*>(m_targets[2]);
  auto* staffB = static_cast<CStaff*>(m_secondTargets[2]);
  if (!barA || !barB || !staffA || !staffB) return false;
  // The indexes are taken from the bars at run time, so bars inserted or removed since the atom
  // was built do not shift the swap.
  manager->SwapMeasures(staffA, manager->GetSystemIndex(barA), staffB,
                        manager->GetSystemIndex(barB));
  return true;
}

std::unique_ptr<COperation> COpSwapMeasures::Invert() {
  // A plain new is needed because make_unique cannot reach the private constructor.
  return std::unique_ptr<COperation>(new COpSwapMeasures(GetScore(), m_targetIds, m_secondIds));
}
