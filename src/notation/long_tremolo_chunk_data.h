#pragma once
// Two-note tremolos ("tre-"): tremolo bars drawn between the stem ends of
// two stems, which playback alternates. The data belongs to the first
// stem's staff; each stem keeps a back link to it, and a stem held by one
// counts half its length. One segment ("tre~") per measure from the first
// stem's measure to the second's, never saved.
#include <cstdint>

#include "notation/long_chunk.h"
#include "notation/long_chunk_data.h"

class CStemChunk;

class CLongTremoloChunkData : public CLongChunkData {
 public:
  // The bar count is parameter 2.
  static constexpr int kBarCountParam = 2;
  // Distance of successive bars (position units) and the offset of the
  // first one under a down-stem's end.
  static constexpr int32_t kBarDistance = 375;
  static constexpr int32_t kBelowOffset = 187;

  // No stems, one bar.
  explicit CLongTremoloChunkData(ObjectId id);
  // Lets go of both stems.
  ~CLongTremoloChunkData() override;

  CStemChunk* GetFirstStem() const { return m_pFirst; }
  CStemChunk* GetSecondStem() const { return m_pSecond; }
  // The stem becomes the first one when there is none, else the second;
  // it links back, and playback follows.
  void AddStem(CStemChunk* stem);
  // Clears whichever slot holds the stem and its back link.
  void RemoveStem(CStemChunk* stem);
  // A stem going away: only the slot is cleared (its measure may be going
  // too, so playback is not refreshed).
  void ForgetStem(const CStemChunk* stem);
  // With undo when the manager keeps a history, else at once.
  void AssociateStemWithUndo(COperationManager& manager, CStemChunk* stem);

  int32_t GetBarCount() const { return m_barCount; }
  int32_t GetTotalWidth() const { return m_totalWidth; }
  // The stem ends after layout: the first stem's top (up-stem) or bottom,
  // the second stem's bottom (down-stem) or top.
  int32_t GetFirstEnd() const { return m_firstEnd; }
  int32_t GetSecondEnd() const { return m_secondEnd; }
  // Whether the bars hang under a down-stem's end (the first stem's, else
  // the second's).
  bool AreBarsBelow() const;

  bool IsComplete() const override { return m_pFirst && m_pSecond; }
  // Hidden with a missing or hidden stem.
  bool IsHidden() const override;
  // Copied when both stems are.
  bool IsCopyMarked() const override;
  // The first stem's voice, else the second's, else -1.
  int32_t GetVoice() const override;
  int32_t GetParam(int index) const override;
  void SetParam(int index, int32_t value) override;
  void AttachEnd(CLongChunkEnd* marker) override { (void)marker; }
  void LayoutSegments() override;
  void SyncMidiGroup() override;

  // Resets the bar count and lets go of both stems, as edits (the caller
  // names the step).
  bool DeleteWithUndo(COperationManager& manager) override;
  void PasteInto(CStaff& target, COperationManager& manager,
                 const CPasteAssociationsMap* associations, const TPasteFilter* filter,
                 MeasurePos offset) const override;
  // Both stems in another staff: moved there; stems in two staves: deleted.
  void RehomeWithUndo(COperationManager& manager) override;

  // Base body (no markers), the two stem ids, the bar count.
  void InitReferenceIds() override;
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;
  // A stem of a stored id takes its slot.
  void Link(CScoreObject* target) override;
  void ForgetLinks() override;

 protected:
  CLongChunk* CreateSegment(ObjectId id) override;
  void StoreTotalWidth(int32_t width) override { m_totalWidth = width; }
  CMeasure* GetFirstSpannedMeasure() const override;
  CMeasure* GetLastSpannedMeasure() const override;
  int32_t GetStartX() const override;
  int32_t GetEndX() const override;

 private:
  CStemChunk* m_pFirst = nullptr;
  CStemChunk* m_pSecond = nullptr;
  int32_t m_barCount = 1;
  int32_t m_totalWidth = 1;
  int32_t m_firstEnd = 0;
  int32_t m_secondEnd = 0;
};

// A new two-note tremolo joining the stems (in the first stem's staff);
// null when it could not be made.
CLongTremoloChunkData* CreateTremoloWithUndo(COperationManager& manager, CStemChunk* first,
                                             CStemChunk* second);

class CLongTremoloChunk : public CLongChunk {
 public:
  CLongTremoloChunk(ObjectId id, CLongTremoloChunkData* data);
  CLongTremoloChunkData* GetTremolo() const {
    return static_cast<CLongTremoloChunkData*>(GetData());
  }

  int32_t GetToolId() const override { return 0; }
  // Neither handles nor drags.
  void CreateHandles(THandlePool&, std::vector<int32_t>&, const TDisplayListItem&) override {}
  void ApplyHandleDrag(const TDragHandle&, int32_t, int32_t, COperationManager&) override {}
  // Deletes the tremolo; true.
  bool DeleteWithUndo(COperationManager& manager) override;
  void CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                          std::vector<int32_t>& list, uint32_t layoutFlags) override;
  void Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
            const CRect* clip) const override;
};
