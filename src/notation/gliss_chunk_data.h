#pragma once
// Glissandi ("gli-"): a straight line from one note head to a later one
// that makes playback slide between them. Like a tie it has no markers: its
// ends are the two heads, the first keeping it as its outgoing glissando,
// the second as its incoming one. Its per-measure segments ("gli~") run
// from the first head's measure to the second's and are never saved.
#include "notation/long_chunk.h"
#include "notation/long_chunk_data.h"

class CGlissChunk;

class CGlissChunkData : public CLongChunkData {
 public:
  explicit CGlissChunkData(ObjectId id);
  // The heads let go of the glissando.
  ~CGlissChunkData() override;

  CNoteChunk* GetFirstNote() const { return m_pFirst; }
  CNoteChunk* GetSecondNote() const { return m_pSecond; }
  // Plain pointers, no back links (a head going away calls these).
  void SetFirstNote(CNoteChunk* note) { m_pFirst = note; }
  void SetSecondNote(CNoteChunk* note) { m_pSecond = note; }
  // The head becomes the second note when there is a first one, else the
  // first; its glissando link points here.
  void AddNote(CNoteChunk* note);
  // Index 0 sets the first note (its outgoing link), 1 the second (its
  // incoming link); a head this end had and a glissando the new head had on
  // that side let go, so both sides always point at each other.
  void SetNote(int index, CNoteChunk* note);
  // Clears whichever end holds the head, and the head's link.
  void RemoveNote(CNoteChunk* note);

  // Size-unit insets of the line from the stem lines (set by the layout).
  double GetStartFactor() const { return m_startFactor; }
  double GetEndFactor() const { return m_endFactor; }
  int32_t GetTotalWidth() const { return m_totalWidth; }

  bool IsComplete() const override { return m_pFirst && m_pSecond; }
  void AttachEnd(CLongChunkEnd* marker) override { (void)marker; }
  void DetachEnd(CLongChunkEnd* marker) override { (void)marker; }
  int32_t GetVoice() const override;
  // A glissando is copied with its first head selected; it counts as copied
  // only with both heads.
  bool IsCopyMarked() const override;
  bool UpdateCopyMark() override;
  void LayoutSegments() override;
  void SyncMidiGroup() override;
  // Step "Delete glissando".
  bool DeleteWithUndo(COperationManager& manager) override;
  // Follows its heads; deleted when they now lie in two staves.
  void RehomeWithUndo(COperationManager& manager) override;
  // A new glissando joining the heads made from this one's (empty when
  // they were not copied).
  void PasteInto(CStaff& target, COperationManager& manager,
                 const CPasteAssociationsMap* associations, const TPasteFilter* filter,
                 MeasurePos offset) const override;

  // The spanner body and the two note ids.
  void InitReferenceIds() override;
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;
  // The owner staff, and the heads of the stored ids (both sides set).
  void Link(CScoreObject* target) override;
  // Heads that do not point back at the glissando are not its heads.
  void AfterLoad() override;
  void ForgetLinks() override;

 protected:
  CLongChunk* CreateSegment(ObjectId id) override;
  void StoreTotalWidth(int32_t width) override { m_totalWidth = width; }
  CMeasure* GetFirstSpannedMeasure() const override;
  CMeasure* GetLastSpannedMeasure() const override;
  int32_t GetStartX() const override;
  int32_t GetEndX() const override;

 private:
  CNoteChunk* m_pFirst = nullptr;
  CNoteChunk* m_pSecond = nullptr;
  double m_startFactor = 1.3;
  double m_endFactor = 0.3;
  int32_t m_totalWidth = 1;
};

class CGlissChunk : public CLongChunk {
 public:
  CGlissChunk(ObjectId id, CGlissChunkData* data);
  CGlissChunkData* GetGliss() const { return static_cast<CGlissChunkData*>(GetData()); }

  int32_t GetToolId() const override { return 0; }
  bool AcceptsTool(uint32_t, int32_t, uint32_t) const override { return false; }
  void CreateHandles(THandlePool&, std::vector<int32_t>&, const TDisplayListItem&) override {}
  void ApplyHandleDrag(const TDragHandle&, int32_t, int32_t, COperationManager&) override {}

  void CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                          std::vector<int32_t>& list, uint32_t layoutFlags) override;
  // This segment's piece of the one straight line between the heads.
  void Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
            const CRect* clip) const override;
};
