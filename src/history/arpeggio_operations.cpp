/*
 * Inserts, deletes, alters and connects arpeggios as operations that can be undone. Each holds a
 * path of ids and resolves it to objects when it runs, so it still works after an arpeggio was
 * deleted and made again. Execute changes the score and answers false if the target is missing or
 * unfit, while Invert builds the opposite operation from the same ids. The two value changes
 * supply just a Set and leave the rest to TValueAtom.
 */
#include "history/arpeggio_operations.h"

#include "notation/arpeggio_chunk.h"
#include "notation/vertical_event_chunk.h"

namespace {

constexpr int kEventLevel = 4;
constexpr int kArpeggioLevel = 5;
// The event is looked up one level below its measure, the arpeggio two.
constexpr int kEventDepth = 1;
constexpr int kArpeggioDepth = 2;

CArpeggioChunk* AsArpeggio(CScoreObject* object) {
  // The tag is checked before the static cast; null or another kind of object gives null.
  return object && object->GetTag() == tags::kArpeggio ? static_cast<CArpeggioChunk*>(object)
                                                       : nullptr;
}

}  // namespace

COpArpeggioIns::COpArpeggioIns(CVerticalEventChunk* ve, ObjectId id, int32_t arrow)
    : m_arrow(arrow) {
  SetPathFromMeasureChunk(ve, m_targetIds, m_targets);
  // The arpeggio does not exist yet, so its id is only noted at level 5 while the depth stops at
  // the event. Otherwise resolving would look for an object still to be made.
  m_targetIds[kArpeggioLevel] = id;
  SetDepth(kEventDepth);
}

COpArpeggioIns::COpArpeggioIns(CScore* score, const IdPath& ids, int32_t arrow) : m_arrow(arrow) {
  SetTargetPath(score, ids, kEventDepth);
}

bool COpArpeggioIns::Execute() {
  if (!EnsureResolved()) return false;
  auto* ve = dynamic_cast<CVerticalEventChunk*>(TargetChunk(kEventLevel));
  // An event carries at most one arpeggio; a second is refused.
  if (!ve || ve->GetArpeggio()) return false;
  (new CArpeggioChunk(m_targetIds[kArpeggioLevel], m_arrow))->AttachToVe(ve);
  return true;
}

std::unique_ptr<COperation> COpArpeggioIns::Invert() {
  // Passes ids, not pointers, because the arpeggio may be another object by the time the inverse
  // runs.
  return std::make_unique<COpArpeggioDel>(GetScore(), m_targetIds, m_arrow);
}

COpArpeggioDel::COpArpeggioDel(CArpeggioChunk* arpeggio)
    : m_arrow(arpeggio ? arpeggio->GetArrow() : 0) {
  SetPathFromEventChild(arpeggio ? arpeggio->GetVe() : nullptr, arpeggio, m_targetIds, m_targets);
  SetDepth(kArpeggioDepth);
}

COpArpeggioDel::COpArpeggioDel(CScore* score, const IdPath& ids, int32_t arrow) : m_arrow(arrow) {
  SetTargetPath(score, ids, kArpeggioDepth);
}

bool COpArpeggioDel::Execute() {
  if (!EnsureResolved()) return false;
  CArpeggioChunk* arpeggio = AsArpeggio(TargetChunk(kArpeggioLevel));
  if (!arpeggio) return false;
  arpeggio->DetachFromVe(true);
  // The held path ends in the arpeggio just removed, so its pointers are given up.
  ReleaseTargets();
  return true;
}

std::unique_ptr<COperation> COpArpeggioDel::Invert() {
  // The new arpeggio gets the old id, so other operations that name it by path find it again.
  return std::make_unique<COpArpeggioIns>(GetScore(), m_targetIds, m_arrow);
}

COpArpeggioChangePitches::COpArpeggioChangePitches(CArpeggioChunk* arpeggio, int32_t highest,
                                                   int32_t lowest)
    : TValueAtom(
          arpeggio ? std::pair(arpeggio->GetHighest(), arpeggio->GetLowest()) : std::pair(0, 0),
          std::pair(highest, lowest)) {
  SetPathFromEventChild(arpeggio ? arpeggio->GetVe() : nullptr, arpeggio, m_targetIds, m_targets);
  SetDepth(kArpeggioDepth);
}

// The pair is ordered highest, then lowest, as in the constructor.
bool COpArpeggioChangePitches::Set(const std::pair<int32_t, int32_t>& range) {
  CArpeggioChunk* arpeggio = AsArpeggio(TargetChunk(kArpeggioLevel));
  if (!arpeggio) return false;
  arpeggio->SetPitchRange(range.first, range.second);
  return true;
}

COpArpeggioProperty::COpArpeggioProperty(CArpeggioChunk* arpeggio, uint8_t style)
    : TValueAtom(arpeggio ? arpeggio->GetPlayStyle() : uint8_t{0}, style) {
  SetPathFromEventChild(arpeggio ? arpeggio->GetVe() : nullptr, arpeggio, m_targetIds, m_targets);
  SetDepth(kArpeggioDepth);
}

bool COpArpeggioProperty::Set(uint8_t style) {
  CArpeggioChunk* arpeggio = AsArpeggio(TargetChunk(kArpeggioLevel));
  if (!arpeggio) return false;
  arpeggio->SetPlayStyle(style);
  return true;
}

COpArpeggioConnect::COpArpeggioConnect(CArpeggioChunk* upper, CArpeggioChunk* lower, bool connect)
    : m_connect(connect) {
  SetPathFromEventChild(upper ? upper->GetVe() : nullptr, upper, m_targetIds, m_targets);
  SetDepth(kArpeggioDepth);
  // The base class tracks only the upper arpeggio; the lower one has a second path kept here.
  SetPathFromEventChild(lower ? lower->GetVe() : nullptr, lower, m_lowerIds, m_lower);
}

COpArpeggioConnect::COpArpeggioConnect(const COpArpeggioConnect& other, bool connect)
    : m_lowerIds(other.m_lowerIds), m_connect(connect) {
  // Copies ids and score but no pointers, so the inverse resolves both paths itself when it runs.
  SetScore(other.GetScore());
  m_targetIds = other.m_targetIds;
  SetDepth(kArpeggioDepth);
}

bool COpArpeggioConnect::Execute() {
  if (!EnsureResolved() || !Resolve(GetScore(), m_lowerIds, m_lower)) return false;
  // Both in one bar of one part.
  if (m_targets[0] != m_lower[0] || m_targets[1] != m_lower[1]) return false;
  CArpeggioChunk* upper = AsArpeggio(TargetChunk(kArpeggioLevel));
  CArpeggioChunk* lower = AsArpeggio(m_lower[kArpeggioLevel]);
  if (!upper || !lower || upper == lower) return false;
  // Disconnecting acts only if the upper one is still joined to this lower one; a connection to
  // another arpeggio is left alone.
  if (m_connect)
    upper->ConnectTo(lower, true);
  else if (upper->GetBelow() == lower)
    upper->ConnectTo(nullptr, true);
  return true;
}

std::unique_ptr<COperation> COpArpeggioConnect::Invert() {
  // Uses new because the copying constructor is private and make_unique could not reach it.
  return std::unique_ptr<COperation>(new COpArpeggioConnect(*this, !m_connect));
}
