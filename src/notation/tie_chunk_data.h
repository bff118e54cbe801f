#pragma once
// Ties ("tie-"): arcs that join a note head to a later head of the same
// pitch. Unlike the other spanners a tie has no markers: its ends are the
// two heads, each of which keeps it as its outgoing or incoming tie. Its
// per-measure segments ("tie~") run from the first head's measure to the
// second's; the segments of one tie on one line of music draw one curve
// whose height grows in steps with its length there.
#include "notation/arc_chunk.h"
#include "notation/symbol_painter_interface.h"

class CNoteChunk;
class CTieChunk;

class CTieChunkData : public CArcChunkData {
 public:
  explicit CTieChunkData(ObjectId id);
  // The heads let go of the tie.
  ~CTieChunkData() override;

  CNoteChunk* GetFirstNote() const { return m_pFirst; }
  CNoteChunk* GetSecondNote() const { return m_pSecond; }
  // Plain pointers, no back links (a head going away calls these).
  void SetFirstNote(CNoteChunk* note) { m_pFirst = note; }
  void SetSecondNote(CNoteChunk* note) { m_pSecond = note; }
  // The head becomes the second note when there is a first one, else the
  // first; its tie link points here.
  void AttachNote(CNoteChunk* note);
  // Index 0 sets the first note (its outgoing tie), 1 the second (its
  // incoming tie).
  void SetNote(int index, CNoteChunk* note);
  // Clears whichever end holds the head, and the head's link.
  void DetachNote(CNoteChunk* note);
  // Whether the head is one of this tie's, or (direction -1 or 0) of the
  // ties before it, or (1 or 0) of those after it; each tie of a chain is
  // visited once.
  bool IsInTieChain(const CNoteChunk* note, int direction) const;
  bool IsBelow() const { return m_below != 0; }
  // The converter of old files sets the note ids directly.
  void SetNoteId(bool start, ObjectId id);

  // Size-unit insets of the curve from the heads (their side of the stem).
  double GetStartFactor() const { return m_startFactor; }
  double GetEndFactor() const { return m_endFactor; }
  // 48 up to 768 position units by the length against the distance d,
  // negated below the notes.
  static int32_t TieHeight(int64_t d, int64_t length, bool below);
  // The control points from the heads' pitches and the total width.
  void ComputeShape();
  // The running widths of the segments that share the given one's line.
  void ComputeBeforeOnLine(const CTieChunk* segment);
  void ComputeAfterOnLine(const CTieChunk* segment);

  // A tie is only copied with both its heads.
  bool IsCopyMarked() const override;
  bool UpdateCopyMark() override;
  // A tie that lost a head after a load deletes itself.
  bool IsObsoleteAfterLoad(ScoreObjectList* removed) override;
  // Shown only while both heads are there and shown.
  bool IsHidden() const override;
  bool IsComplete() const override { return m_pFirst && m_pSecond; }
  void AttachEnd(CLongChunkEnd* marker) override { (void)marker; }
  void DetachEnd(CLongChunkEnd* marker) override { (void)marker; }
  // Parameter 1 is the below flag.
  int32_t GetParam(int index) const override;
  void SetParam(int index, int32_t value) override;
  int32_t GetVoice() const override;
  // The heads' measures, stem lines and pitches shape the tie.
  void LayoutSegments() override;
  // Step "Delete tie".
  bool DeleteWithUndo(COperationManager& manager) override;
  // Follows its heads; deleted when they now lie in two staves.
  void RehomeWithUndo(COperationManager& manager) override;
  // A new tie joining the heads made from this one's.
  void PasteInto(CStaff& target, COperationManager& manager,
                 const CPasteAssociationsMap* associations, const TPasteFilter* filter,
                 MeasurePos offset) const override;

  // The arc body, the two note ids and the below byte.
  void InitReferenceIds() override;
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;
  // The owner staff, and the heads of the stored ids (both sides set).
  void Link(CScoreObject* target) override;
  // Heads that do not point back at the tie are not its heads.
  void AfterLoad() override;
  void ForgetLinks() override;

 protected:
  CLongChunk* CreateSegment(ObjectId id) override;
  CMeasure* GetFirstSpannedMeasure() const override;
  CMeasure* GetLastSpannedMeasure() const override;
  int32_t GetStartX() const override;
  int32_t GetEndX() const override;

 private:
  void DetachSecond();

  CNoteChunk* m_pFirst = nullptr;
  CNoteChunk* m_pSecond = nullptr;
  uint8_t m_below = 1;
  double m_startFactor = 1.2;
  double m_endFactor = 0.2;
};

class CTieChunk : public CArcChunk {
 public:
  CTieChunk(ObjectId id, CTieChunkData* data);
  CTieChunkData* GetTie() const { return static_cast<CTieChunkData*>(GetData()); }

  // Ties keep their own selection; they are reached through their heads.
  bool IsSelected() const override { return m_selected != 0; }
  void Select() override { m_selected = 1; }
  void Deselect() override { m_selected = 0; }
  int32_t GetVoice() const override { return GetData()->GetVoice(); }
  int32_t GetToolId() const override { return 0; }
  bool AcceptsTool(uint32_t, int32_t, uint32_t) const override { return false; }
  void CreateHandles(THandlePool&, std::vector<int32_t>&, const TDisplayListItem&) override {}
  void ApplyHandleDrag(const TDragHandle&, int32_t, int32_t, COperationManager&) override {}

  // Widths of the tie's other pieces on this segment's line; -1 until
  // computed.
  int32_t GetBeforeOnLine() const { return m_beforeOnLine; }
  int32_t GetAfterOnLine() const { return m_afterOnLine; }
  void SetBeforeOnLine(int32_t width) { m_beforeOnLine = width; }
  void SetAfterOnLine(int32_t width) { m_afterOnLine = width; }

  void CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                          std::vector<int32_t>& list, uint32_t layoutFlags) override;
  // The curve of the tie's whole piece on this line, of which this item is
  // drawn.
  TCurveShape ComputeCurve(const TDisplayListItem& item, int32_t unit) const;
  void Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
            const CRect* clip) const override;

 private:
  mutable int32_t m_beforeOnLine = -1;
  mutable int32_t m_afterOnLine = -1;
};
