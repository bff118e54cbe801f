/*
 * Ties a navigation symbol to its barline and handles its edits, drawing and file record. The tie
 * is two-sided: the symbol keeps a pointer and the barline lists the symbol, so attaching,
 * detaching and destruction all inform the barline. Edits meant for undo go to the operation
 * manager as operations, some wrapped in a Begin and End step. Loading takes two passes: ReadBody
 * stores the barline's id, and Link later turns it into a pointer.
 */
#include "notation/jump_chunk.h"

#include <algorithm>
#include <array>

#include "history/barline_operations.h"
#include "history/operation_manager.h"
#include "notation/barline_chunk.h"
#include "notation/item_pools.h"
#include "notation/palette_tools.h"
#include "notation/symbol_painter_interface.h"
#include "platform/string_ids.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {

struct TJumpKindRow {
  int32_t kind;
  int32_t toolId;
  // Rectangle edges in units left and right of the jump's x.
  int32_t left;
  int32_t right;
};

constexpr std::array<TJumpKindRow, 12> kJumpKinds = {{
    {CJumpChunk::kDaCapoAlCoda, nv::kToolDaCapoAlCoda, 9, 1},
    {CJumpChunk::kDalSegnoAlCoda, nv::kToolDalSegnoAlCoda, 9, 1},
    {CJumpChunk::kDaCapoAlFine, nv::kToolDaCapoAlFine, 9, 1},
    {CJumpChunk::kDaCapoAlSegno, nv::kToolDaCapoAlSegno, 9, 1},
    {CJumpChunk::kFine, nv::kToolFine, 2, 2},
    {CJumpChunk::kSegno, nv::kToolSegno, 1, 1},
    {CJumpChunk::kDalSegnoAlFine, nv::kToolDalSegnoAlFine, 9, 1},
    {CJumpChunk::kCoda, nv::kToolCoda, 1, 1},
    {CJumpChunk::kToCoda, nv::kToolToCoda, 7, 3},
    {CJumpChunk::kRepeatLastMeasure, nv::kToolRepeatLastMeasure, 1, 1},
    {CJumpChunk::kDaCapo, nv::kToolDaCapo, 2, 2},
    {CJumpChunk::kDalSegno, nv::kToolDalSegno, 2, 2},
}};
// Any other kind is reported and placed like a segno.
constexpr TJumpKindRow kUnknownKind = {0, nv::kToolSegno, 1, 1};

// A kind read from a file can be any byte, so 0 or 13 can arrive here; the fallback row keeps the
// returned reference valid.
const TJumpKindRow& JumpKindRow(int32_t kind) {
  for (const TJumpKindRow& row : kJumpKinds)
    if (row.kind == kind) return row;
  return kUnknownKind;
}

// Relies on the order of the palette's tool constants: any id inside one of the two ranges counts
// as a jump tool.
bool IsJumpTool(int32_t tool) {
  return (tool >= nv::kToolDaCapoAlCoda && tool <= nv::kToolSegno) ||
         (tool >= nv::kToolDalSegnoAlFine && tool <= nv::kToolToCoda) || tool == nv::kToolDaCapo ||
         tool == nv::kToolDalSegno;
}

// The reference group holding the barline id: SetBarlineId and ReadBody fill it, Link searches it.
constexpr size_t kJumpBarlineGroup = 0;
constexpr int32_t kJumpHandleDirection = 3;
constexpr int32_t kJumpHandleKind = 0;

}  // namespace

CJumpChunk::~CJumpChunk() {
  if (m_pBarline) m_pBarline->ForgetJump(this);
}

void CJumpChunk::AttachToBarline(CBarlineChunk* barline) {
  // Attaching to the current barline again must not list the jump twice.
  if (m_pBarline == barline) return;
  if (m_pBarline) m_pBarline->ForgetJump(this);
  m_pBarline = barline;
  if (barline) barline->AddJump(this);
}

void CJumpChunk::DetachFromBarline(bool deleteIt) {
  if (m_pBarline) m_pBarline->ForgetJump(this);
  // Cleared before the delete, so the destructor does not call ForgetJump a second time.
  m_pBarline = nullptr;
  if (deleteIt) delete this;
}

void CJumpChunk::SetBarlineId(ObjectId id) {
  InitReferenceIds();
  m_refGroups[kJumpBarlineGroup] = {id};
}

void CJumpChunk::SetPositionWithUndo(COperationManager& manager, uint32_t positionWord,
                                     int32_t xOffset) {
  manager.Apply(new COpJumpSymbolPos(this, positionWord, xOffset));
}

void CJumpChunk::HideWithUndo(COperationManager& manager, bool hidden) {
  manager.Begin(IDS_CHANGE_CHUNK_VISIBILITY);
  manager.Apply(new COpHideJumpSymbol(this, hidden));
  manager.End();
}

// The position and offset are not carried over. The visibility edit opens its own step inside this
// one, so each Begin needs its End.
CJumpChunk* CJumpChunk::CopyToWithUndo(CBarlineChunk& barline, COperationManager& manager) const {
  manager.Begin(IDS_INSERT_JUMP_SYMBOL);
  const ObjectId id = manager.NewObjectId();
  manager.Apply(new COpJumpSymbolIns(&barline, id, m_kind));
  // The insertion is applied through the manager, so the new jump is looked up by its id; null is
  // returned when the barline has none with it.
  CJumpChunk* copy = barline.FindJump(id);
  if (copy) copy->HideWithUndo(manager, IsHidden());
  manager.End();
  return copy;
}

bool CJumpChunk::DeleteWithUndo(COperationManager& manager) {
  manager.Begin(IDS_DELETE_JUMP_SYMBOL);
  // Passes the current placement, so the jump does not move. Both edits must come before the
  // deletion, while the jump still exists.
  SetPositionWithUndo(manager, m_positionWord, m_xOffset);
  HideWithUndo(manager, false);
  const bool deleted = manager.Apply(new COpJumpSymbolDel(this));
  manager.End();
  return deleted;
}

void CJumpChunk::CreateDisplayItems(TDisplayItemPool& pool, int32_t barlineX, int32_t unit,
                                    std::vector<int32_t>& list, bool atLineStart, bool atLineEnd) {
  // Repeat-last-measure is neither sign nor text, so it is shown at both line ends.
  const bool isSign = m_kind == kSegno || m_kind == kCoda;
  const bool isText =
      m_kind >= kDaCapoAlCoda && m_kind <= kDalSegno && !isSign && m_kind != kRepeatLastMeasure;
  if ((atLineStart && isText) || (atLineEnd && isSign)) return;
  const TJumpKindRow& row = JumpKindRow(m_kind);
  const int32_t x = barlineX + m_xOffset;
  const int32_t word = static_cast<int32_t>(m_positionWord);
  const int32_t index = pool.Acquire();
  // With barlineX 500, offset 20 and unit 10, a D.C. al Fine has x 520 and reaches from 430 to
  // 530.
  pool.Get(index)->Set(this, x - row.left * unit, word + kStepsAbove, x + row.right * unit,
                       word - kStepsBelow, x);
  list.push_back(index);
}

void CJumpChunk::CreateHandles(THandlePool& pool, std::vector<int32_t>& list,
                               const TDisplayListItem& item) {
  const int32_t index = pool.Acquire();
  TDragHandle* handle = pool.Get(index);
  handle->Bind(item.value, static_cast<int32_t>(m_positionWord), kJumpHandleDirection, this,
               kJumpHandleKind);
  handle->flags = TDragHandle::kSpannerHandle;
  list.push_back(index);
}

void CJumpChunk::ApplyHandleDrag(const TDragHandle& handle, int32_t x, int32_t value,
                                 COperationManager& manager) {
  // The vertical value replaces the old one, while the horizontal move is added: offset 20 with
  // the handle at 520, dropped at 545, gives 45.
  SetPositionWithUndo(manager, static_cast<uint32_t>(value), m_xOffset + (x - handle.x));
}

void CJumpChunk::Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
                      const CRect* clip) const {
  (void)clip;
  // A hidden jump is still passed to the painter, marked by the flag.
  if (IsHidden()) flags |= ISymbolPainter::kHidden;
  painter.PushDrawState(flags, -1, 0);
  painter.DrawJump(item.value, m_positionWord, m_kind);
  painter.PopDrawState(1);
}

int32_t CJumpChunk::GetToolId() const {
  return JumpKindRow(m_kind).toolId;
}

bool CJumpChunk::AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const {
  using namespace chunk_tools;
  if (extra & kSecondaryHit) return true;
  if ((modeFlags & kDeleteByGroupMode) && (toolId == 0 || IsJumpTool(toolId))) return true;
  return (modeFlags & kInsertMode) && (modeFlags & kNoActiveTool) && toolId == 0;
}

// ReadBody must take the same fields in the same order and widths. A jump without a barline writes
// id 0.
void CJumpChunk::WriteBody(CVazWriter& writer) const {
  CChunk::WriteBody(writer);
  writer.WriteU8(static_cast<uint8_t>(m_kind));
  writer.WriteU32(m_pBarline ? m_pBarline->GetId() : 0);
  writer.WriteI32(m_xOffset);
  writer.WriteU32(m_positionWord);
  writer.WriteU8(HiddenByte());
}

void CJumpChunk::ReadBody(CVazReader& reader) {
  CChunk::ReadBody(reader);
  m_kind = reader.ReadU8();
  m_refGroups[kJumpBarlineGroup] = {reader.ReadU32()};
  m_xOffset = reader.ReadI32();
  m_positionWord = reader.ReadU32();
  SetHidden(reader.ReadU8() != 0);
}

void CJumpChunk::Link(CScoreObject* target) {
  // The tag test comes first because the cast is valid only for a barline.
  if (target->GetTag() == tags::kBarline && HasReference(kJumpBarlineGroup, target->GetId()))
    m_pBarline = static_cast<CBarlineChunk*>(target);
}
