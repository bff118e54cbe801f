/*
 * Holds the state that two neighbouring bars share at their common barline and keeps the links
 * between barline, bars and jumps in step. Attaching and detaching a bar update both ends of the
 * link, and the barline deletes itself when its last bar leaves. Plain setters change the fields
 * directly, while the methods ending in WithUndo go through the operation manager, where a change
 * of the ending marks can also change the kind. Loading runs in order: ReadBody stores ids, Link
 * turns them into pointers, and RepairAfterLink drops these again except for confirmed jumps, so
 * bars and part must be set anew afterwards.
 */
#include "notation/barline_chunk.h"

#include <algorithm>

#include "history/barline_operations.h"
#include "history/operation_manager.h"
#include "history/system_operations.h"
#include "model/part.h"
#include "model/score.h"
#include "model/system.h"
#include "notation/item_pools.h"
#include "notation/jump_chunk.h"
#include "notation/palette_tools.h"
#include "notation/symbol_painter_interface.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_versions.h"
#include "vazfile/vaz_writer.h"

namespace {
// Reference groups of a loaded barline.
constexpr size_t kBarsGroup = 0;  // bar before, bar after
constexpr size_t kPartGroup = 1;
constexpr size_t kJumpGroup = 2;

constexpr int32_t kFirstBarlineTool = nv::kToolBarline;  // "Barline"; the kinds follow
constexpr int32_t kLastBarlineLineTool =
    nv::kToolToCoda;  // every barline and jump tool up to "To Coda"
constexpr int32_t kLastBarlineTool = nv::kToolDoubleRepeat;
constexpr int32_t kEndingStartTool = nv::kToolStartOfAlternative;
constexpr int32_t kEndingEndTool = nv::kToolEndOfAlternative;
constexpr int32_t kDaCapoTool = nv::kToolDaCapo;
constexpr int32_t kDalSegnoTool = nv::kToolDalSegno;
// Edit modes of the vertical-event tools.
constexpr uint32_t kVerticalEventToolModes = 0x1000 | 0x2000;
}  // namespace

CBarlineChunk::CBarlineChunk(ObjectId id, CPart* part, int32_t kind)
    : CChunk(tags::kBarline, id), m_pPart(part), m_kind(kind) {}

// The loop ends because detaching a jump takes it out of m_jumps through ForgetJump; a detach that
// left the list alone would keep it running forever.
CBarlineChunk::~CBarlineChunk() {
  while (!m_jumps.empty()) m_jumps.back()->DetachFromBarline(true);
}

// A bar that stood on this side before is not told; its own pointer to the barline stays until the
// caller detaches it.
void CBarlineChunk::AttachSystem(CSystem* bar, bool after) {
  if (!bar) return;
  (after ? m_pBarAfter : m_pBarBefore) = bar;
  bar->SetBarline(/*start=*/after, this);
}

// After an answer of true the barline no longer exists, so the caller must not touch it again. A
// bar that stands on both sides is cleared from both in one call.
bool CBarlineChunk::DetachSystem(CSystem* bar, ScoreObjectList* collector) {
  if (!bar) return false;
  if (bar == m_pBarBefore) {
    m_pBarBefore = nullptr;
    // The bar may already have been given another barline on this side; that newer link must
    // survive.
    if (bar->GetBarline(false) == this) bar->SetBarline(false, nullptr);
  }
  if (bar == m_pBarAfter) {
    m_pBarAfter = nullptr;
    if (bar->GetBarline(true) == this) bar->SetBarline(true, nullptr);
  }
  if (m_pBarBefore || m_pBarAfter) return false;
  // The addresses are collected before the deletion, because the destructor empties m_jumps. Once
  // this returns they serve to identify what went, not to be dereferenced.
  if (collector) {
    collector->push_back(this);
    collector->insert(collector->end(), m_jumps.begin(), m_jumps.end());
  }
  delete this;
  return true;
}

int32_t CBarlineChunk::GetParam(int param) const {
  switch (param) {
    case kParamKind: return m_kind;
    case kParamHidden: return IsHidden() ? 1 : 0;
    case kParamBreak: return m_break;
    case kParamRepeatCount: return m_repeatCount;
    default: return 0;
  }
}

void CBarlineChunk::SetParam(int param, int32_t value) {
  switch (param) {
    case kParamKind: m_kind = value; break;
    case kParamHidden: SetHidden(value != 0); break;
    // Break and repeat count are stored in a byte, so larger values wrap: 258 would be kept as 2.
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
  NormalizeKindWithUndo(manager);
}

void CBarlineChunk::SetEndingEndWithUndo(COperationManager& manager, bool value) {
  manager.Apply(new COpBarlineAltRepeatEnd(this, value));
  NormalizeKindWithUndo(manager);
}

// Decides from the fields as they are now, so the edit of the mark must already have taken effect.
// Mask 1 with the end mark gives kind 5, mask 1 alone gives kind 1, and no mask with the end mark
// turns kind 2 into 3 but leaves 5 alone. With neither mark the kind stays. It sets the kind
// through SetParamWithUndo, which does not normalize, so there is no recursion.
void CBarlineChunk::NormalizeKindWithUndo(COperationManager& manager) {
  int32_t kind = m_kind;
  if (m_endingMask != 0)
    kind = EndsEnding() ? kRightRepeat : kSingle;
  else if (EndsEnding() && (m_kind == kSingle || m_kind == kDouble))
    kind = kFinal;
  if (kind != m_kind) SetParamWithUndo(manager, kParamKind, kind);
}

void CBarlineChunk::RecordForUndo(COperationManager& manager) {
  for (int param : {kParamKind, kParamHidden, kParamBreak, kParamRepeatCount})
    SetParamWithUndo(manager, param, GetParam(param));
  SetEndingMaskWithUndo(manager, m_endingMask);
  SetEndingEndWithUndo(manager, EndsEnding());
}

// The kind goes first because both ending setters may adjust it afterwards. The target's hidden
// flag, break mark and repeat count are left as they are.
void CBarlineChunk::CopyPropertiesTo(CBarlineChunk& target, COperationManager& manager) const {
  target.SetParamWithUndo(manager, kParamKind, m_kind);
  target.SetEndingEndWithUndo(manager, EndsEnding());
  target.SetEndingMaskWithUndo(manager, m_endingMask);
  for (const CJumpChunk* jump : m_jumps) jump->CopyToWithUndo(target, manager);
}

// Changes the fields directly, without undo, and leaves the kind alone. Masks 1 and 2 give 3, and
// repeat counts 2 and 4 give 4.
void CBarlineChunk::MergeFrom(CBarlineChunk& other) {
  m_endingMask |= other.m_endingMask;
  m_repeatCount = std::max(m_repeatCount, other.m_repeatCount);
  m_endingEnd = (m_endingEnd || other.m_endingEnd) ? 1 : 0;
  if (&other == this) return;
  // Iterates over a copy, since each jump that moves here leaves the other barline's list during
  // the loop.
  const std::vector<CJumpChunk*> jumps = other.m_jumps;
  for (CJumpChunk* jump : jumps) jump->AttachToBarline(this);
}

// Both bars are held in locals, so the later steps do not read them from the barline while the
// bars are being merged and deleted.
bool CBarlineChunk::MergeBarsWithUndo(COperationManager& manager, bool keepPositions) {
  CSystem* before = m_pBarBefore;
  CSystem* after = m_pBarAfter;
  if (!before || !after) return false;
  DeleteJumpsWithUndo(manager);
  // The end mark goes before the mask: with both set, the mask still present then turns kind 5
  // into 1. The other way round, the barline would stay a right repeat.
  SetEndingEndWithUndo(manager, false);
  SetEndingMaskWithUndo(manager, 0);
  SetParamWithUndo(manager, kParamRepeatCount, kDefaultRepeatCount);
  before->MergeMeasuresFrom(*after, manager, keepPositions);
  // Must come before the deletion, as it still reads the second bar's width: 300 and 200 give one
  // bar of 500.
  before->ResizeUndoable(manager, before->GetStoredWidth() + after->GetStoredWidth());
  after->Delete(manager);
  return true;
}

// The walk begins at the start barline of the bar before, so a mask on this barline itself does
// not count. Take barline A with mask 1, B with mask 2 and the end mark, and C with the end mark:
// from C the answer is B with 2, from B it is A with 1.
int32_t CBarlineChunk::FindEndingStart(CBarlineChunk** start) const {
  if (start) *start = nullptr;
  if (!EndsEnding()) return 0;
  for (const CSystem* bar = m_pBarBefore; bar; bar = bar->GetPrevSystem()) {
    CBarlineChunk* barline = bar->GetBarline(true);
    if (!barline) return 0;
    // The mask is tested before the end mark, because a barline that closes one ending may open
    // the next, and it is then the start sought.
    if (barline->m_endingMask != 0) {
      if (start) *start = barline;
      return barline->m_endingMask;
    }
    if (barline->EndsEnding()) return 0;
  }
  return 0;
}

CBarlineChunk* CBarlineChunk::FindEndingEnd() const {
  if (m_endingMask == 0) return nullptr;
  for (const CSystem* bar = m_pBarAfter; bar; bar = bar->GetNextSystem()) {
    CBarlineChunk* barline = bar->GetBarline(false);
    if (!barline) return nullptr;
    // Here the end mark is tested first, the reverse of FindEndingStart: a barline that closes
    // this ending and opens another is still its end.
    if (barline->EndsEnding()) return barline;
    if (barline->m_endingMask != 0) return nullptr;
  }
  return nullptr;
}

CJumpChunk* CBarlineChunk::FindJump(ObjectId id) const {
  for (CJumpChunk* jump : m_jumps)
    if (jump->GetId() == id) return jump;
  return nullptr;
}

CJumpChunk* CBarlineChunk::FindJumpOfKind(int32_t kind) const {
  for (CJumpChunk* jump : m_jumps)
    if (jump->GetKind() == kind) return jump;
  return nullptr;
}

// Flags are set but never cleared, so the caller has to pass an initialised array.
void CBarlineChunk::MarkJumpKinds(uint8_t* flags, size_t count) const {
  for (const CJumpChunk* jump : m_jumps)
    if (jump->GetKind() >= 0 && static_cast<size_t>(jump->GetKind()) < count)
      flags[jump->GetKind()] = 1;
}

void CBarlineChunk::AddJump(CJumpChunk* jump) {
  // A jump may arrive more than once, for example by the link pass after an attach; a second entry
  // would make it be drawn and written twice.
  if (std::find(m_jumps.begin(), m_jumps.end(), jump) == m_jumps.end()) m_jumps.push_back(jump);
}

void CBarlineChunk::ForgetJump(const CJumpChunk* jump) {
  m_jumps.erase(std::remove(m_jumps.begin(), m_jumps.end(), jump), m_jumps.end());
}

void CBarlineChunk::DeleteJumpsWithUndo(COperationManager& manager) {
  // A copy again, as deleting a jump may shorten m_jumps during the loop.
  const std::vector<CJumpChunk*> jumps = m_jumps;
  for (CJumpChunk* jump : jumps) jump->DeleteWithUndo(manager);
}

void CBarlineChunk::UnmarkWithJumps() {
  Unmark();
  for (CJumpChunk* jump : m_jumps) jump->Unmark();
}

void CBarlineChunk::CreateJumpDisplayItems(TDisplayItemPool& pool, int32_t x, int32_t unit,
                                           std::vector<int32_t>& list, bool atLineStart,
                                           bool atLineEnd) {
  for (CJumpChunk* jump : m_jumps)
    jump->CreateDisplayItems(pool, x, unit, list, atLineStart, atLineEnd);
}

// Can be called repeatedly to fill the ids piece by piece: (5, 0, 0) followed by (0, 6, 0) leaves
// the bars group as 5, 6.
void CBarlineChunk::SetReferenceIds(ObjectId barBefore, ObjectId barAfter, ObjectId part) {
  if (m_refGroups.size() < kReferenceGroupCount) m_refGroups.resize(kReferenceGroupCount);
  m_refGroups[kBarsGroup].resize(2, 0);
  m_refGroups[kPartGroup].resize(1, 0);
  if (barBefore) m_refGroups[kBarsGroup][0] = barBefore;
  if (barAfter) m_refGroups[kBarsGroup][1] = barAfter;
  if (part) m_refGroups[kPartGroup][0] = part;
}

void CBarlineChunk::AddJumpId(ObjectId id) {
  if (m_refGroups.size() < kReferenceGroupCount) m_refGroups.resize(kReferenceGroupCount);
  m_refGroups[kJumpGroup].push_back(id);
}

int32_t CBarlineChunk::GetToolId() const {
  // Relies on the tool ids running in the order of the kinds: kind 1 gives the first tool, kind 6
  // the one five further on. Kinds 7 and 8 share the tool of the left repeat, kind 4.
  if (m_kind >= kSingle && m_kind <= kDoubleRepeat) return kFirstBarlineTool + m_kind - 1;
  if (m_kind == kLeftRepeatDoubleAtEnd || m_kind == kLeftRepeatFinalAtEnd)
    return kFirstBarlineTool + kLeftRepeat - 1;
  return kFirstBarlineTool;
}

bool CBarlineChunk::AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const {
  using namespace chunk_tools;
  if (extra & kSecondaryHit) return true;
  if (modeFlags & kDeleteByGroupMode) {
    // Deleting a barline merges its two bars, so one with a bar on just one side refuses.
    if (toolId == 0 || (toolId >= kFirstBarlineTool && toolId <= kLastBarlineTool))
      return m_pBarBefore && m_pBarAfter;
    if (toolId == kEndingStartTool) return m_endingMask != 0;
    if (toolId == kEndingEndTool) return EndsEnding();
  }
  const bool insert = (modeFlags & kInsertMode) != 0;
  if (insert && ((toolId >= kFirstBarlineTool && toolId <= kLastBarlineLineTool) ||
                 toolId == kDaCapoTool || toolId == kDalSegnoTool))
    return true;
  if (modeFlags & (kVerticalEventToolModes | kPropertiesMode)) return true;
  return insert && (modeFlags & kNoActiveTool) && toolId == 0;
}

void CBarlineChunk::Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
                         const CRect* clip) const {
  for (const CJumpChunk* jump : m_jumps)
    jump->DrawDisplayItemsOnStaff(item.staffLine, painter, painter.GetCurrentStaff(), flags, clip);
}

void CBarlineChunk::WriteDependants(CVazWriter& writer) const {
  for (const CJumpChunk* jump : m_jumps) jump->Write(writer);
}

void CBarlineChunk::CollectObjects(ScoreObjectList& list) {
  for (CJumpChunk* jump : m_jumps) jump->CollectObjects(list);
  list.push_back(this);
}

// Order and widths of the fields must match ReadBody. A missing bar or part is written as id 0,
// and the jumps appear here by id only.
void CBarlineChunk::WriteBody(CVazWriter& writer) const {
  writer.WriteI32(m_kind);
  writer.WriteU32(m_pBarBefore ? m_pBarBefore->GetId() : 0);
  writer.WriteU32(m_pBarAfter ? m_pBarAfter->GetId() : 0);
  writer.WriteU32(m_pPart ? m_pPart->GetId() : 0);
  std::vector<ObjectId> jumpIds;
  for (const CJumpChunk* jump : m_jumps) jumpIds.push_back(jump->GetId());
  writer.WriteIdList(jumpIds);
  writer.WriteI32(m_endingMask);
  writer.WriteU8(m_endingEnd);
  writer.WriteU8(m_repeatCount);
  writer.WriteU8(m_break);
  writer.WriteU8(HiddenByte());
}

void CBarlineChunk::ReadBody(CVazReader& reader) {
  CChunk::ReadBody(reader);
  m_kind = reader.ReadI32();
  // The braces guarantee evaluation from left to right, so the bar before is read first, as it was
  // written.
  m_refGroups[kBarsGroup] = {reader.ReadU32(), reader.ReadU32()};
  m_refGroups[kPartGroup] = {reader.ReadU32()};
  reader.ReadIdList(m_refGroups[kJumpGroup]);
  m_endingMask = reader.ReadI32();
  m_endingEnd = reader.ReadU8() != 0 ? 1 : 0;
  // Records of earlier versions have no such byte; reading it anyway would shift the fields after
  // it. The count then keeps its default of 2.
  if (reader.GetVersion() >= vaz::kBarlineRepeatCount) m_repeatCount = reader.ReadU8();
  m_break = reader.ReadU8();
  SetHidden(reader.ReadU8() != 0);
}

// Sets just this side's pointers; the bars are not told. The two bar tests are independent, so one
// bar named on both sides fills both.
void CBarlineChunk::Link(CScoreObject* target) {
  const ObjectId id = target->GetId();
  if (target->GetTag() == tags::kPart && HasReference(kPartGroup, id)) {
    m_pPart = static_cast<CPart*>(target);
  } else if (target->GetTag() == tags::kJump && HasReference(kJumpGroup, id)) {
    AddJump(static_cast<CJumpChunk*>(target));
  } else if (target->GetTag() == tags::kSystem && m_refGroups.size() > kBarsGroup) {
    const auto& bars = m_refGroups[kBarsGroup];
    auto* bar = static_cast<CSystem*>(target);
    if (bars.size() > 0 && bars[0] == id) m_pBarBefore = bar;
    if (bars.size() > 1 && bars[1] == id) m_pBarAfter = bar;
  }
}

// Drops the pointers without deleting the jumps or telling the bars.
void CBarlineChunk::ForgetLinks() {
  m_pBarBefore = nullptr;
  m_pBarAfter = nullptr;
  m_pPart = nullptr;
  m_jumps.clear();
}

void CBarlineChunk::RepairAfterLink(CLoadClaims& claimed) {
  std::vector<CJumpChunk*> jumps;
  // Ownership is tested before the claim, so a jump that names another barline is not claimed here
  // and stays available to that one.
  for (CJumpChunk* jump : m_jumps)
    if (jump->GetBarline() == this && claimed.Claim(jump)) jumps.push_back(jump);
  // Clears m_jumps as well, which is why the kept jumps were gathered in a separate list first.
  ForgetLinks();
  m_jumps = std::move(jumps);
}

// ---------------------------------------------------------------- width handle

namespace {
constexpr int32_t kBarlineHandleWord = 0x800800;
constexpr int32_t kHorizontalDirection = 2;
}  // namespace

void CBarlineChunk::CreateHandles(THandlePool& pool, std::vector<int32_t>& list,
                                  const TDisplayListItem& item) {
  if (item.layoutFlags &
      (TDisplayListItem::kLineStartBarline | TDisplayListItem::kSecondBarlineStroke))
    return;
  const int32_t index = pool.Acquire();
  TDragHandle* handle = pool.Get(index);
  const bool lineEnd = (item.layoutFlags & TDisplayListItem::kLineEndBarline) != 0;
  handle->Bind(item.value, kBarlineHandleWord, kHorizontalDirection, this,
               lineEnd ? kLineEndHandle : kBarlineHandle);
  // The drop comes as an x on the line, like a spanner's, not in a measure.
  handle->flags = TDragHandle::kSpannerHandle;
  list.push_back(index);
}

// Works with the distance from where the handle stood, so the sum of both widths stays the same
// when both bars take part.
void CBarlineChunk::ApplyHandleDrag(const TDragHandle& handle, int32_t x, int32_t value,
                                    COperationManager& manager) {
  (void)value;
  CSystem* before = m_pBarBefore;
  CSystem* after = handle.kind == kLineEndHandle ? nullptr : m_pBarAfter;
  int32_t dx = x - handle.x;
  if (dx == 0 || (!before && !after)) return;
  // With a bar after of width 100, a drag of 150 is cut to 99 and leaves it 1 wide. With a bar
  // before of width 80, a drag of -100 is cut to -79.
  if (after && after->GetStoredWidth() - dx <= 0)
    dx = after->GetStoredWidth() - 1;
  else if (before && before->GetStoredWidth() + dx <= 0)
    dx = 1 - before->GetStoredWidth();
  if (before) manager.Apply(new COpSystemResize(before, before->GetStoredWidth() + dx));
  if (after) manager.Apply(new COpSystemResize(after, after->GetStoredWidth() - dx));
  // The early return above ensures that at least one of the bars is there to ask.
  CScore* score = before ? before->GetScore() : after->GetScore();
  if (score && score->GetParam(0) != 0) score->SetParamUndoable(manager, 0, 0);
}
