#pragma once
// Ossia spans ("oss-"): which stretch of an ossia staff is shown, between
// the markers "oss[" and "oss]". One segment ("oss~") per measure from the
// start marker's measure to the end marker's; the staff shows the measures
// that hold one and the layout clips the staff to their extents. Not drawn;
// it sits at the middle staff line.
#include "notation/long_chunk.h"
#include "notation/long_chunk_data.h"

class COssiaChunkData : public CLongChunkData {
 public:
  // The middle line of the own staff.
  static constexpr uint32_t kBasePosition = 0x8800400;
  // Ends closer than this to a bar's edge snap to it.
  static constexpr MeasurePos kSnapToStart = 1638;
  static constexpr MeasurePos kSnapToEnd = 31130;
  static constexpr MeasurePos kLastPosition = 0x7fff;

  explicit COssiaChunkData(ObjectId id);

  bool HasBasePitch() const override { return true; }
  uint32_t GetBasePitch() const override { return kBasePosition; }
  // The height is fixed.
  void SetBasePitch(uint32_t word) override { (void)word; }
  // Segments cover their bars except where an end lies inside one.
  void LayoutSegments() override;
  // Ends near a bar's edge go to the edge; ends in one measure are kept in
  // order.
  void NormalizeEndsWithUndo(COperationManager& manager) override;

  // The markers and the span, inside an unnamed step (callers name it).
  bool DeleteWithUndo(COperationManager& manager) override;
  void PasteInto(CStaff& target, COperationManager& manager,
                 const CPasteAssociationsMap* associations, const TPasteFilter* filter,
                 MeasurePos offset) const override;

 protected:
  CLongChunk* CreateSegment(ObjectId id) override;
};

// A new ossia span with its markers, as edits; null when it could not be
// made.
inline COssiaChunkData* CreateOssiaWithUndo(COperationManager& manager, CMeasure* startMeasure,
                                            MeasurePos startPosition, CMeasure* endMeasure,
                                            MeasurePos endPosition) {
  return static_cast<COssiaChunkData*>(CreateSpannerWithUndo(
      manager, MakeTag("oss-"), 0, startMeasure, startPosition, endMeasure, endPosition));
}

class COssiaChunk : public CLongChunk {
 public:
  COssiaChunk(ObjectId id, COssiaChunkData* data);

  uint32_t GetHandlePitch() const override { return COssiaChunkData::kBasePosition; }
  int32_t GetToolId() const override { return 0; }
  // Only in select mode, and never for a secondary hit.
  bool AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const override;
  // A step above and below the middle line across the segment.
  void CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                          std::vector<int32_t>& list, uint32_t layoutFlags) override;
  void Draw(ISymbolPainter&, const TDisplayListItem&, uint32_t, const CRect*) const override {}
};
