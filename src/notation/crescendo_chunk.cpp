/*
 * Implements the crescendo and decrescendo words: undoable deletion, paste and property copy on
 * the span's data, display items and drawing on its segments. The data object makes its segments
 * through CreateSegment, and they read kind, voice, height and selection back from it, so one
 * change there shows in all of them. The kind alone decides the undo text, the palette tool and
 * the word drawn.
 */
#include "notation/crescendo_chunk.h"

#include "history/long_chunk_operations.h"
#include "history/operation_manager.h"
#include "notation/item_pools.h"
#include "notation/symbol_painter_interface.h"
#include "platform/string_ids.h"

namespace {
constexpr ChunkTag kCrescendoSegmentTag = MakeTag("cre~");
}  // namespace

// ---------------------------------------------------------------- data

CCrescendoChunkData::CCrescendoChunkData(ObjectId id, int32_t kind)
    : CDynamicsChunkData(MakeTag("cre-"), id, kind) {}

CLongChunk* CCrescendoChunkData::CreateSegment(ObjectId id) {
  return new CCrescendoChunk(id, this);
}

bool CCrescendoChunkData::DeleteWithUndo(COperationManager& manager) {
  manager.Begin(GetKind() == kCrescendo ? IDS_DELETE_CRESCENDO : IDS_DELETE_DECRESCENDO);
  // The values are recorded before the deletion because undo runs backwards: the word is made
  // again first, then these edits give it back its old state. Without a history there is nothing
  // to record.
  if (manager.GetHistory()) {
    SetVoiceWithUndo(manager, -1);
    HideWithUndo(manager, false);
    SetBasePitchWithUndo(manager, GetBasePitch());
    // A re-created word has its kind's default velocities: without this
    // atom undoing the deletion would lose the edited ones.
    manager.Apply(new COpDynamicsBeginEndVelocity(this, GetBeginVelocity(), GetEndVelocity()));
  }
  // The result is held until End has run, so that Begin and End stay paired even when the deletion
  // fails.
  const bool result = DeleteMarkersAndSelf(manager);
  manager.End();
  return result;
}

void CCrescendoChunkData::PasteInto(CStaff& target, COperationManager& manager,
                                    const CPasteAssociationsMap* associations,
                                    const TPasteFilter* filter, MeasurePos offset) const {
  (void)filter;
  PasteCommon(target, manager, associations, offset);
}

void CCrescendoChunkData::CopyPropertiesFromWithUndo(COperationManager& manager,
                                                     const CLongChunkData& other) {
  // Spans of another class are ignored. Both kinds of word share this class, so a crescendo can
  // take the properties of a decrescendo.
  if (!dynamic_cast<const CCrescendoChunkData*>(&other)) return;
  manager.Apply(new COpLongChunkBasePitchEx(this, other.GetBasePitch()));
  manager.Apply(new COpLongChunkVoice(this, other.GetVoice()));
}

// ---------------------------------------------------------------- segment

CCrescendoChunk::CCrescendoChunk(ObjectId id, CCrescendoChunkData* data)
    : CLongChunk(id, kCrescendoSegmentTag, data) {}

int32_t CCrescendoChunk::GetToolId() const {
  return GetData()->GetKind() == CDynamicsChunkData::kCrescendo ? kCrescendoTool : kDecrescendoTool;
}

bool CCrescendoChunk::AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const {
  return AcceptsSpannerTool(modeFlags, toolId, extra, kCrescendoTool, kDecrescendoTool);
}

void CCrescendoChunk::CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                                         std::vector<int32_t>& list, uint32_t layoutFlags) {
  (void)layoutFlags;
  // The signed type lets the lower edge go below zero: a base of 0 gives the range -256 to 512.
  const int32_t base = static_cast<int32_t>(GetData()->GetBasePitch());
  AddDisplayItem(pool, list, xOffset, unit, base - 256, base + 512);
}

void CCrescendoChunk::Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
                           const CRect* clip) const {
  (void)clip;
  // The word is placed by the segment's first display item, whichever item is being drawn; the
  // item passed in serves when the segment has none.
  const TDisplayListItem* first = GetFirstDisplayItem();
  if (!first) first = &item;
  const CCrescendoChunkData* data = GetCrescendo();
  if (data->IsSelected()) flags |= ISymbolPainter::kSelected;
  // Pushed with the selection flag already added, and taken off again by PopDrawState(1) below; an
  // early return between the two would leave the state on the painter.
  painter.PushDrawState(flags, data->GetVoice(), 0);
  painter.DrawCrescendoWord(first->left, data->GetBasePitch(),
                            data->GetKind() == CDynamicsChunkData::kCrescendo, flags,
                            (flags & kShowSpanExtentFlags) != 0, first->left - GetBeforeWidth(),
                            first->left, first->right, first->right + GetAfterExtent(GetUnit()));
  painter.PopDrawState(1);
}
