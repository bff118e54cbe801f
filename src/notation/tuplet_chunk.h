#pragma once
// One per-measure piece ("tup~") of a tuplet, from the start marker's
// measure to the end marker's: it draws its part of the bracket (or curve)
// and the label in the style the document chooses, and carries the
// handles of the bracket's ends. Never saved.
#include "notation/long_chunk.h"

class CTupletChunkData;

class CTupletChunk : public CLongChunk {
 public:
  CTupletChunk(ObjectId id, CTupletChunkData* data);
  CTupletChunkData* GetTuplet() const;

  // The palette tool of the tuplet's ratio.
  int32_t GetToolId() const override;
  // The spanner's own modes, with the tuplet tools in delete-by-group mode.
  bool AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const override;
  // Two steps beyond both drawn heights, past the end marker on the last
  // segment.
  void CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                          std::vector<int32_t>& list, uint32_t layoutFlags) override;
  // The start handle at the drawn start height, the end one at the drawn
  // end height.
  void CreateHandles(THandlePool& pool, std::vector<int32_t>& list,
                     const TDisplayListItem& item) override;
  // Flat and unmarked styles take the height at both ends; then the marker
  // of the handle follows.
  void ApplyHandleDrag(const TDragHandle& handle, int32_t x, int32_t value,
                       COperationManager& manager) override;
  void Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
            const CRect* clip) const override;
};
