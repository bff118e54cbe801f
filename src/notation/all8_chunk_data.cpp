/*
 * Keeps an ottava line's data and draws its segments. The line and the stems under it know each
 * other: collecting attaches the line to the stems found, and releasing, removing a stem or
 * destroying the line detaches it again. A segment reads kind, voice, height and selection from
 * the shared data object. Edits go through the operation manager so that they can be undone.
 */
#include "notation/all8_chunk_data.h"

#include "history/long_chunk_operations.h"
#include "history/operation_manager.h"
#include "notation/item_pools.h"
#include "notation/long_chunk_end.h"
#include "notation/stem_chunk.h"
#include "notation/symbol_painter_interface.h"
#include "platform/string_ids.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {
constexpr ChunkTag kOttavaSegmentTag = MakeTag("al8~");
}  // namespace

// ---------------------------------------------------------------- data

CAll8ChunkData::CAll8ChunkData(ObjectId id, int32_t kind)
    : CLongChunkData(MakeTag("al8-"), id),
      m_basePosition(DefaultBasePosition(kind)),
      m_kind(kind) {}

CAll8ChunkData::~CAll8ChunkData() {
  // The stems were handed this pointer by AttachOttava, so they have to let go while the line
  // still exists.
  ReleaseCovered();
}

CLongChunk* CAll8ChunkData::CreateSegment(ObjectId id) {
  return new CAll8Chunk(id, this);
}

void CAll8ChunkData::ReleaseCovered() {
  // The stems are told before the set is released, since the loop walks that very set.
  for (CStemChunk* stem : m_covered.Get()) stem->DetachOttava(this);
  m_covered.Release(*this);
}

void CAll8ChunkData::CollectCovered() {
  // Starting from nothing keeps attaching and detaching paired: a stem that has left the range or
  // the voice loses its shift, and one that stays isn't attached twice.
  ReleaseCovered();
  // Without an end marker the line runs on to the end of the staff.
  m_covered.Collect(*this, true);
  for (CStemChunk* stem : m_covered.Get()) stem->AttachOttava(this);
}

void CAll8ChunkData::RemoveCoveredStem(CStemChunk* stem) {
  if (stem) stem->DetachOttava(this);
  m_covered.Remove(stem);
}

bool CAll8ChunkData::DeleteWithUndo(COperationManager& manager) {
  manager.Begin(IsAbove() ? IDS_DELETE_OTTAVA_ALTO : IDS_DELETE_OTTAVA_BASSO);
  // Without a history there is no undo to prepare for, so only the deletion runs.
  if (manager.GetHistory()) {
    // Brought to what a plain re-creation has; undoing these atoms after the
    // re-creation restores the line as it was.
    SetVoiceWithUndo(manager, -1);
    HideWithUndo(manager, false);
    SetBasePitchWithUndo(manager, kAboveBasePosition);
  }
  // The answer is held until End has run, so the step opened by Begin is closed whether or not the
  // deletion worked.
  const bool result = DeleteMarkersAndSelf(manager);
  manager.End();
  return result;
}

void CAll8ChunkData::PasteInto(CStaff& target, COperationManager& manager,
                               const CPasteAssociationsMap* associations,
                               const TPasteFilter* filter, MeasurePos offset) const {
  (void)filter;
  PasteCommon(target, manager, associations, offset);
}

void CAll8ChunkData::CopyPropertiesFromWithUndo(COperationManager& manager,
                                                const CLongChunkData& other) {
  // A long chunk of another type fails the cast and leaves this line as it is.
  if (dynamic_cast<const CAll8ChunkData*>(&other))
    manager.Apply(new COpLongChunkVoice(this, other.GetVoice()));
}

void CAll8ChunkData::WriteBody(CVazWriter& writer) const {
  CLongChunkData::WriteBody(writer);
  writer.WriteU16(static_cast<uint16_t>(m_kind));
  // The voice is cut to one byte: -1 is stored as 255, and ReadBody turns it back into -1 through
  // int8_t.
  writer.WriteU8(static_cast<uint8_t>(m_voice));
  writer.WriteU32(m_basePosition);
}

// Must read the same widths in the same order as WriteBody, or everything stored after the first
// difference is misread.
void CAll8ChunkData::ReadBody(CVazReader& reader) {
  CLongChunkData::ReadBody(reader);
  m_kind = reader.ReadU16();
  m_voice = static_cast<int8_t>(reader.ReadU8());
  m_basePosition = reader.ReadU32();
}

// ---------------------------------------------------------------- segment

CAll8Chunk::CAll8Chunk(ObjectId id, CAll8ChunkData* data)
    : CLongChunk(id, kOttavaSegmentTag, data) {}

int32_t CAll8Chunk::GetToolId() const {
  return GetOttava()->IsAbove() ? kAltoTool : kBassoTool;
}

bool CAll8Chunk::AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const {
  return AcceptsSpannerTool(modeFlags, toolId, extra, kAltoTool, kBassoTool);
}

void CAll8Chunk::CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                                    std::vector<int32_t>& list, uint32_t layoutFlags) {
  (void)layoutFlags;
  const int32_t base = static_cast<int32_t>(GetData()->GetBasePitch());
  // A staff step is 256 units, so an alto line at its default 0x8801000 gets an item between
  // 0x8800f00 and 0x8801100.
  AddDisplayItem(pool, list, xOffset, unit, base - 256, base + 256);
}

void CAll8Chunk::Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
                      const CRect* clip) const {
  (void)clip;
  // The segment is laid out from its first display item, whichever item is being drawn; the given
  // one serves only when there is no first.
  const TDisplayListItem* first = GetFirstDisplayItem();
  if (!first) first = &item;
  const CAll8ChunkData* data = GetOttava();
  if (data->IsSelected()) flags |= ISymbolPainter::kSelected;
  painter.PushDrawState(flags, data->GetVoice(), 0);
  painter.DrawOttava(IsStartSegment(), first->left - GetBeforeWidth(), first->left, first->right,
                     first->right + GetAfterExtent(GetUnit()), data->IsAbove(),
                     data->GetBasePitch());
  painter.PopDrawState(1);
}
