#pragma once
// One per-measure piece ("slu~", "dyn~", ...) of a spanner: a measure chunk
// that exists only in memory, rebuilt whenever the ends move, carrying the
// x extent of its piece in its bar and the widths of the pieces before and
// after it, so that a shape that runs along the whole span continues across
// line breaks. It is laid out, drawn and hit like any chunk, but selection,
// undo and deletion address its data object.
#include "notation/measure_chunk.h"

class CLongChunkData;
class CScore;

class CLongChunk : public CMeasureChunk {
 public:
  // Sorts after the other chunks of its measure.
  static constexpr MeasurePos kSegmentPosition = 0x7fff;

  CLongChunk(ObjectId id, ChunkTag tag, CLongChunkData* data);
  // The data object drops the segment from its list.
  ~CLongChunk() override;

  CLongChunkData* GetData() const { return m_pData; }
  // Whether it is the first (last) of its data object's segments.
  bool IsStartSegment() const;
  bool IsEndSegment() const;
  virtual uint32_t GetHandlePitch() const { return 0; }
  CLongChunkData* GetHandleData() const { return m_pData; }

  int32_t GetStartX() const { return m_startX; }
  int32_t GetEndX() const { return m_endX; }
  int32_t GetBeforeWidth() const { return m_beforeWidth; }
  int32_t GetAfterWidth() const { return m_afterWidth; }
  void SetExtent(int32_t startX, int32_t endX) {
    m_startX = startX;
    m_endX = endX;
  }
  void SetWidthsAround(int32_t before, int32_t after) {
    m_beforeWidth = before;
    m_afterWidth = after;
  }
  // The widths before and after, with the data's handle offsets at inner
  // ends, for the size unit of the line.
  int32_t GetBeforeExtent(int32_t unit) const;
  int32_t GetAfterExtent(int32_t unit) const;
  // The data's handle offset on the first (last) segment, 0 elsewhere.
  int32_t GetStartHandleOffset(int32_t unit) const;
  int32_t GetEndHandleOffset(int32_t unit) const;
  CScore* GetScore() const;

  bool IsHidden() const override;
  void SetHidden(bool hidden) override;
  // Selecting a segment selects its spanner.
  bool IsSelected() const override;
  void Select() override;
  void Deselect() override;
  ObjectId GetPersistentId() const override;
  bool DeleteWithUndo(COperationManager& manager) override;
  void SetVoiceWithUndo(COperationManager& manager, int32_t voice) override;
  int32_t GetVoice() const override;
  bool IsLongChunk() const override { return true; }
  bool IsStored() const override { return false; }
  // Segments never reach a file.
  void Write(CVazWriter& writer) const override { (void)writer; }
  void ReadBody(CVazReader& reader) override { (void)reader; }
  void PasteInto(CMeasure&, COperationManager&, CPasteAssociationsMap*, const TPasteFilter*,
                 MeasurePos) const override {}
  // The common handles: kind 5 (start marker and base) at the first
  // segment's left edge, kind 6 (end marker and base) at the last one's
  // right edge.
  void CreateHandles(THandlePool& pool, std::vector<int32_t>& list,
                     const TDisplayListItem& item) override;
  // Kind bit 4 sets the base position word, bit 2 drags the end marker,
  // otherwise bit 1 the start marker.
  void ApplyHandleDrag(const TDragHandle& handle, int32_t x, int32_t value,
                       COperationManager& manager) override;

 protected:
  // The common display item: x0 + start x to x0 + end x + the end handle
  // offset, between the two position words, valued x0 + start x.
  void AddDisplayItem(TDisplayItemPool& pool, std::vector<int32_t>& list, int32_t x0, int32_t unit,
                      int32_t low, int32_t high);
  // A spanner handle at (x, y) for the item's staff line, its offset kept
  // in the handle; answers its index.
  int32_t AddHandle(THandlePool& pool, std::vector<int32_t>& list, const TDisplayListItem& item,
                    int32_t x, int32_t y, int32_t kind, int32_t offset);
  // The size unit of the line the segment was last laid out on.
  int32_t GetUnit() const { return m_unit; }
  void RememberUnit(int32_t unit) { m_unit = unit; }
  // Drags the end marker (kind bit 2) or else the start marker (bit 1).
  void DragMarkerOfHandle(const TDragHandle& handle, int32_t x, COperationManager& manager) const;
  // The acceptance rule shared by the segments the user can act on.
  bool AcceptsSpannerTool(uint32_t modeFlags, int32_t toolId, uint32_t extra, int32_t ownTool1,
                          int32_t ownTool2) const;

 private:
  CLongChunkData* m_pData;
  int32_t m_startX = 0;
  int32_t m_endX = 0;
  int32_t m_beforeWidth = 0;
  int32_t m_afterWidth = 0;
  int32_t m_unit = 0;
};

// Handle kinds of spanners, a bit set.
namespace spanner_handles {
inline constexpr int32_t kStart = 1;
inline constexpr int32_t kEnd = 2;
inline constexpr int32_t kBase = 4;
inline constexpr int32_t kExtra = 8;
inline constexpr int32_t kUpper = 16;
inline constexpr int32_t kLower = 32;
// Direction code of every spanner handle.
inline constexpr int32_t kDirection = 3;
}  // namespace spanner_handles

// Draw flags the staff line adds in its editing modes: spanner words then
// show their dashed extents.
inline constexpr uint32_t kShowSpanExtentFlags = 0x1000 | 0x2000;
