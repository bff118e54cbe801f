#pragma once
// Crescendo and diminuendo words ("cre-"): "cresc." or "decresc." with a
// dashed extent between the markers "cre[" and "cre]"; playback runs the
// covered notes from the begin to the end velocity. One segment ("cre~")
// per measure, never saved.
#include "notation/dynamics_chunk_data.h"
#include "notation/long_chunk.h"
#include "notation/palette_tools.h"

class CCrescendoChunkData : public CDynamicsChunkData {
 public:
  CCrescendoChunkData(ObjectId id, int32_t kind);

  // Step "Delete crescendo" or "Delete decrescendo"; undo brings back its
  // voice, visibility, height and velocities.
  bool DeleteWithUndo(COperationManager& manager) override;
  void PasteInto(CStaff& target, COperationManager& manager,
                 const CPasteAssociationsMap* associations, const TPasteFilter* filter,
                 MeasurePos offset) const override;
  // Height and voice; the velocities stay the kind's defaults.
  void CopyPropertiesFromWithUndo(COperationManager& manager, const CLongChunkData& other) override;

 protected:
  CLongChunk* CreateSegment(ObjectId id) override;
};

// A new crescendo (kind 1) or diminuendo (kind 2) word with its markers,
// as edits; null when it could not be made.
inline CCrescendoChunkData* CreateCrescendoWithUndo(COperationManager& manager,
                                                    CMeasure* startMeasure,
                                                    MeasurePos startPosition, CMeasure* endMeasure,
                                                    MeasurePos endPosition, int32_t kind) {
  return static_cast<CCrescendoChunkData*>(CreateSpannerWithUndo(
      manager, MakeTag("cre-"), kind, startMeasure, startPosition, endMeasure, endPosition));
}

class CCrescendoChunk : public CLongChunk {
 public:
  static constexpr int32_t kCrescendoTool = nv::kToolCrescendoWord;
  static constexpr int32_t kDecrescendoTool = nv::kToolDecrescendoWord;

  CCrescendoChunk(ObjectId id, CCrescendoChunkData* data);
  CCrescendoChunkData* GetCrescendo() const { return static_cast<CCrescendoChunkData*>(GetData()); }

  uint32_t GetHandlePitch() const override { return GetData()->GetBasePitch(); }
  int32_t GetToolId() const override;
  bool AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const override;
  // From a step below the word to two above it, past the end marker on the
  // last segment.
  void CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                          std::vector<int32_t>& list, uint32_t layoutFlags) override;
  void Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
            const CRect* clip) const override;
};
