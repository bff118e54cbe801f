#pragma once
// One per-measure piece ("bea~") of a beam, in every measure from the first
// stem's to the last stem's, also in measures between them that hold none
// of its stems. It knows the beam's stems that stand in its measure and the
// bars each of them shares with its neighbours, and draws and hits its part
// of the beam. Never saved: the beam rebuilds it from its stem list.
#include <vector>

#include "notation/beam_levels.h"
#include "notation/long_chunk.h"

class CBeamChunkData;
class CStemChunk;

class CBeamChunk : public CLongChunk {
 public:
  // Handle kinds: the beam line's height at the first and at the last stem.
  static constexpr int32_t kStartHeightHandle = 0;
  static constexpr int32_t kEndHeightHandle = 1;
  // Handles of beams move vertically only.
  static constexpr int32_t kHandleDirection = 1;

  CBeamChunk(ObjectId id, CBeamChunkData* data);
  // The stems forget the segment.
  ~CBeamChunk() override;

  CBeamChunkData* GetBeam() const;
  const std::vector<CStemChunk*>& GetStems() const { return m_stems; }
  void AddStem(CStemChunk* stem);
  void RemoveStem(CStemChunk* stem);
  void ClearStems();

  // The level array: the stems of the segment between the stem the beam
  // comes from (previous, null in the first segment) and the one it goes
  // on to (next, null in the last).
  void ComputeLevels(const CStemChunk* previous, const CStemChunk* next);
  const std::vector<TBeamStemLevels>& GetLevels() const { return m_levels; }
  // Puts the end of each of its stems on the straight beam line.
  void SetStemEnds();

  int32_t GetToolId() const override { return 0; }
  uint32_t GetHandlePitch() const override { return 0; }
  // A band 12 to 14 steps above the bottom staff line across the segment.
  void CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                          std::vector<int32_t>& list, uint32_t layoutFlags) override;
  // The start height on the first segment, the end height on the last.
  void CreateHandles(THandlePool& pool, std::vector<int32_t>& list,
                     const TDisplayListItem& item) override;
  void ApplyHandleDrag(const TDragHandle& handle, int32_t x, int32_t value,
                       COperationManager& manager) override;
  // The bars between the stems, the hooks, and the bars that continue from
  // and to the neighbouring measures.
  void Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
            const CRect* clip) const override;

 private:
  std::vector<CStemChunk*> m_stems;
  std::vector<TBeamStemLevels> m_levels;
};
