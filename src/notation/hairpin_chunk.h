#pragma once
// Hairpins: the wedge-shaped crescendo ("dyn-", kind 1, opening toward the
// end) and decrescendo (kind 2, opening toward the start) signs, with their
// per-measure segments ("dyn~"). The wedge runs along the whole span; each
// segment draws its own piece of it.
#include "notation/dynamics_chunk_data.h"
#include "notation/long_chunk.h"
#include "notation/palette_tools.h"

class CHairpinChunkData : public CDynamicsChunkData {
 public:
  // Own staff, 19 steps above the bottom line.
  static constexpr uint32_t kDefaultBasePosition = 0x8801300;
  // Two staff steps: half the height of the open end.
  static constexpr int32_t kDefaultOpening = 0x200;
  // A dragged opening never closes the wedge further.
  static constexpr int32_t kMinOpening = 128;

  CHairpinChunkData(ObjectId id, int32_t kind);

  int32_t GetTotalWidth() const { return m_totalWidth; }
  // The opening is the extra value (parameter 0).
  bool HasExtraValue() const override { return true; }
  int32_t GetExtraValue() const override { return m_opening; }
  void SetExtraValue(int32_t value) override { m_opening = value; }

  // Step "Delete crescendo" or "Delete decrescendo"; undo brings back its
  // velocities, height and opening.
  bool DeleteWithUndo(COperationManager& manager) override;
  void PasteInto(CStaff& target, COperationManager& manager,
                 const CPasteAssociationsMap* associations, const TPasteFilter* filter,
                 MeasurePos offset) const override;
  // Base position, opening, voice and velocities.
  void CopyPropertiesFromWithUndo(COperationManager& manager, const CLongChunkData& other) override;

  // The dynamics body, then the opening.
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;

 protected:
  CLongChunk* CreateSegment(ObjectId id) override;
  void StoreTotalWidth(int32_t width) override { m_totalWidth = width; }

 private:
  int32_t m_totalWidth = 1;
  int32_t m_opening = kDefaultOpening;
};

// A new hairpin of the kind with its markers, as edits; null when it could
// not be made.
inline CHairpinChunkData* CreateHairpinWithUndo(COperationManager& manager, CMeasure* startMeasure,
                                                MeasurePos startPosition, CMeasure* endMeasure,
                                                MeasurePos endPosition, int32_t kind) {
  return static_cast<CHairpinChunkData*>(CreateSpannerWithUndo(
      manager, MakeTag("dyn-"), kind, startMeasure, startPosition, endMeasure, endPosition));
}

class CHarpinChunk : public CLongChunk {
 public:
  static constexpr int32_t kCrescendoTool = nv::kToolCrescendoHairpin;
  static constexpr int32_t kDecrescendoTool = nv::kToolDecrescendoHairpin;

  CHarpinChunk(ObjectId id, CHairpinChunkData* data);
  CHairpinChunkData* GetHairpin() const { return static_cast<CHairpinChunkData*>(GetData()); }

  uint32_t GetHandlePitch() const override { return GetData()->GetBasePitch(); }
  int32_t GetToolId() const override;
  bool AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const override;

  // From x0 + start x to x0 + end x (plus the end handle offset on the last
  // segment), across the open end's height.
  void CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                          std::vector<int32_t>& list, uint32_t layoutFlags) override;
  // This segment's piece of the whole wedge.
  void Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
            const CRect* clip) const override;
  // The point (start and base), and the two lips of the open end.
  void CreateHandles(THandlePool& pool, std::vector<int32_t>& list,
                     const TDisplayListItem& item) override;
  // A lip sets the opening (at least 128), the point the base; then the
  // marker of the handle's end follows the x.
  void ApplyHandleDrag(const TDragHandle& handle, int32_t x, int32_t value,
                       COperationManager& manager) override;
};
