/*
 * Gives a rest its size, place, drawing, drag handle, tool matching and stored form. The duration
 * code picks the width and the vertical reach, and the base pitch word places them;
 * CreateDisplayItems turns both into a rectangle that Draw and CreateHandles work from later. User
 * edits run through the operation manager so that they can be undone, while SetBasePitch changes
 * the value at once and has the event laid out again.
 */
#include "notation/rest_chunk.h"

#include "history/operation_manager.h"
#include "history/stem_operations.h"
#include "notation/item_pools.h"
#include "notation/palette_tools.h"
#include "notation/symbol_painter_interface.h"
#include "notation/vertical_event_chunk.h"
#include "platform/string_ids.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {
// Positions are pitch words times 256, so a handle's position shifted right by 8 is a pitch word
// again.
constexpr int32_t kRestStep = 256;
// The fermata's rectangles above and below a rest.
constexpr int32_t kRestAboveItem = 512;
constexpr int32_t kRestBelowItem = 1024;
}  // namespace

CRestChunk::CRestChunk(ObjectId id, int32_t code, int32_t dots)
    : CDurationChunk(tags::kRest, id, code, dots) {}

int32_t CRestChunk::GetRestWidth(int32_t code) {
  switch (code) {
    case 2:
    case 3: return 8;
    case 4:
    case 5:
    case 6: return 4;
    case 1:
    case 7:
    case 8:
    case 9: return 6;
    default: return 2;
  }
}

void CRestChunk::SetBasePitch(uint32_t pitch) {
  m_basePitch = pitch;
  if (CVerticalEventChunk* ve = GetVe()) ve->Relayout();
}

void CRestChunk::SetBasePitchWithUndo(COperationManager& manager, uint32_t pitch) {
  manager.Apply(new COpRestBasePitch(this, pitch));
}

// Codes without a case of their own reach two steps up. At the default pitch 0x88004, code 4 gives
// 0x88007 times 256, which is 0x8800700.
int32_t CRestChunk::GetTopPosition() const {
  const int32_t code = GetDurationCode();
  const int32_t steps = code == 4 ? 3 : (code >= 7 && code <= 9) ? 4 : 2;
  // Base pitches of crafted files may reach past the 32-bit range.
  return SaturateToInt32((int64_t{m_basePitch} + steps) * kRestStep);
}

int32_t CRestChunk::GetBottomPosition() const {
  const int32_t code = GetDurationCode();
  int32_t steps = 2;
  // These two codes end at the base pitch itself and reach only upwards from it.
  if (code == 2 || code == 3)
    steps = 0;
  else if (code >= 6 && code <= 8)
    steps = 3;
  else if (code == 9)
    steps = 5;
  return SaturateToInt32((int64_t{m_basePitch} - steps) * kRestStep);
}

void CRestChunk::ShiftPitchWithUndo(COperationManager& manager, int32_t steps) {
  // Only the low 16 bits move and they wrap among themselves, so the upper bits stay as they are.
  // From 0x88004, minus 5 steps turns 0x8004 into 0x7fff and the word into 0x87fff.
  const uint32_t step = (m_basePitch & 0xffff) + static_cast<uint32_t>(steps);
  SetBasePitchWithUndo(manager, (m_basePitch & ~0xffffu) | (step & 0xffff));
}

bool CRestChunk::DeleteWithUndo(COperationManager& manager) {
  manager.Begin(IDS_DELETE_REST);
  if (manager.GetHistory()) {
    // Undo re-creates a plain rest: what it lacks is recorded first.
    RecordPlainValuesWithUndo(manager);
    SetBasePitchWithUndo(manager, kDefaultBasePitch);
  }
  DeleteDurationChunkUndoable(manager, this);
  manager.End();
  return true;
}

CRestChunk* InsertRestWithUndo(COperationManager& manager, CVerticalEventChunk* ve, int slot,
                               int32_t code) {
  if (!ve) return nullptr;
  // The id is chosen before the insertion so that the new rest can be found in the event
  // afterwards.
  const ObjectId id = manager.NewObjectId();
  if (!InsertDurationChunkUndoable(manager, ve, slot, TDurationKind::kRest, code, id))
    return nullptr;
  return dynamic_cast<CRestChunk*>(ve->FindChildById(id));
}

// ---------------------------------------------------------------- drawing

void CRestChunk::CreateDisplayItems(TDisplayItemPool& pool, int32_t x, int32_t unit,
                                    std::vector<int32_t>& list, uint32_t layoutFlags) {
  (void)layoutFlags;
  // Widths and the horizontal offset count quarters of w. With a unit of 16, w is 18, so a code 5
  // rest of width 4 is 18 wide.
  const int32_t w = unit * 9 / 8;
  int32_t left = x + w * GetHorizontalOffset() / 4;
  // A whole rest alone in its event hangs centred over the event.
  const CVerticalEventChunk* ve = GetVe();
  if (GetDurationCode() == 2 && ve && ve->CountVoices() == 1) left -= w;
  const int32_t right = left + w * GetRestWidth(GetDurationCode()) / 4;
  const int32_t top = GetTopPosition();
  const int32_t bottom = GetBottomPosition();
  int32_t index = pool.Acquire();
  TDisplayListItem* item = pool.Get(index);
  item->Set(this, left, top, right, bottom, left);
  // Draw is not given the unit, so the item carries it for the spacing of the dots.
  item->extra = unit;
  list.push_back(index);
  // The sign of the fermata picks the side, and zero means none. Its rectangle starts two steps
  // away from the rest and ends six steps away.
  if (GetFermata() < 0) {
    index = pool.Acquire();
    pool.Get(index)->Set(this, left, top + 512, right, top + 1536, kRestAboveItem);
    list.push_back(index);
  } else if (GetFermata() > 0) {
    index = pool.Acquire();
    pool.Get(index)->Set(this, left, bottom - 1536, right, bottom - 512, kRestBelowItem);
    list.push_back(index);
  }
}

void CRestChunk::Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
                      const CRect* clip) const {
  (void)clip;
  // The first item draws the rest together with its dots and fermata; without this test the
  // fermata's own rectangle would draw them all a second time.
  if (GetFirstDisplayItem() != &item) return;
  flags = WithOwnDrawFlags(flags);
  painter.PushDrawState(flags, GetVoice(), 0);
  const int32_t code = GetDurationCode();
  const int32_t s = item.extra;
  painter.DrawRest(item.left, code, m_basePitch);
  if (GetDots() > 0) {
    // The gap before the dots depends on the code: for a unit of 16 it is 12 for codes 1 to 3, 8
    // for 4 to 6, 0 for 7 and 4 for 8 and 9.
    int32_t d = s;
    if (code >= 1 && code <= 3)
      d = s * 3 / 4;
    else if (code >= 4 && code <= 6)
      d = s / 2;
    else if (code == 7)
      d = 0;
    else if (code == 8 || code == 9)
      d = s / 4;
    const uint32_t step = (m_basePitch & 0xffff) + (code <= 6 ? 1 : 3);
    painter.DrawDots(item.right + d, GetDots(), &step, 1);
  }
  if (GetFermata() != 0)
    painter.DrawArticulations((item.left + item.right) / 2, GetTopPosition() / kRestStep + 2,
                              GetBottomPosition() / kRestStep - 4, nullptr, GetFermata());
  painter.PopDrawState(1);
}

void CRestChunk::CreateHandles(THandlePool& pool, std::vector<int32_t>& list,
                               const TDisplayListItem& item) {
  if (&item != GetFirstDisplayItem()) return;
  const int32_t index = pool.Acquire();
  pool.Get(index)->Bind((item.left + item.right) / 2, static_cast<int32_t>(m_basePitch) * kRestStep,
                        1, this, kPitchHandle);
  list.push_back(index);
}

void CRestChunk::ApplyHandleDrag(const TDragHandle& handle, int32_t x, int32_t value,
                                 COperationManager& manager) {
  (void)x;
  // Dividing by 256 drops the part below one step, so a drag to 0x8800480 sets 0x88004.
  if (handle.kind == kPitchHandle) SetBasePitchWithUndo(manager, static_cast<uint32_t>(value) >> 8);
}

// Relies on the rest tools being numbered in code order, starting with the breve rest for code 1.
int32_t CRestChunk::GetToolId() const {
  const int32_t code = GetDurationCode();
  // "Rest 2/1" .. "Rest 1/128".
  return code >= kMinCode && code <= kMaxCode ? nv::kToolBreveRest + code - 1
                                              : nv::kToolQuarterNote;
}

int32_t CRestChunk::GetExtraToolId1(uint32_t filter) const {
  (void)filter;
  return GetDotsToolId();
}

bool CRestChunk::AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const {
  using namespace chunk_tools;
  const bool restTool = toolId >= nv::kToolBreveRest && toolId <= nv::kToolHundredTwentyEighthRest;
  const bool dotTool = toolId == kDotTool || toolId == kDoubleDotTool;
  // A secondary hit is accepted in whatever mode, so this comes before the mode tests.
  if (extra & kSecondaryHit) return true;
  if (modeFlags & kInsertMode) {
    // A rest tool is taken only if it would change the duration.
    if (restTool) return toolId - nv::kToolBreveRest + 1 != GetDurationCode();
    if (dotTool) return GetDots() < kMaxDots;
    if (toolId == kFermataTool ||
        (toolId >= nv::kToolDuplet && toolId <= nv::kToolCustomRhythmicGroup) ||
        toolId == nv::kToolSeptuplet)
      return true;
    return (modeFlags & kNoActiveTool) && toolId == 0;
  }
  if (modeFlags & kDeleteByGroupMode) {
    if (restTool || toolId == 0) return true;
    if (dotTool) return GetDots() > 0;
    return toolId == kFermataTool && GetFermata() != 0;
  }
  return (modeFlags & (kSelectMode | 0x400 | kPropertiesMode)) != 0;
}

// ---------------------------------------------------------------- VAZ

void CRestChunk::WriteBody(CVazWriter& writer) const {
  CDurationChunk::WriteBody(writer);
  writer.WriteU32(m_basePitch);
}

void CRestChunk::ReadBody(CVazReader& reader) {
  CDurationChunk::ReadBody(reader);
  // Set directly, without the new layout that SetBasePitch would ask of the event.
  m_basePitch = reader.ReadU32();
}
