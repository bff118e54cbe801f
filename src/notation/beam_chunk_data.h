#pragma once
// The data object of a beam ("bea-"): the stems it joins, kept in time
// order, and the heights of the beam line at the first and the last stem.
// A beam has no end markers: its extent is that of its stem list.
#include <cstdint>
#include <vector>

#include "notation/long_chunk_data.h"

class CBeamChunk;
class CStemChunk;

class CBeamChunkData : public CLongChunkData {
 public:
  // Own staff, eight steps above the top line: the height a new beam starts
  // with.
  static constexpr uint32_t kDefaultHeight = 0x8801000;
  // The staff-placement bits both heights always share.
  static constexpr uint32_t kPlacementBits = 0x2f000000;

  explicit CBeamChunkData(ObjectId id);
  // Releases every stem.
  ~CBeamChunkData() override;

  const std::vector<CStemChunk*>& GetStems() const { return m_stems; }
  CStemChunk* GetFirstStem() const { return m_stems.empty() ? nullptr : m_stems.front(); }
  CStemChunk* GetLastStem() const { return m_stems.empty() ? nullptr : m_stems.back(); }
  // Neighbours in the list; null at the ends or for a stem not beamed here.
  CStemChunk* GetNextStem(const CStemChunk* stem) const;
  CStemChunk* GetPrevStem(const CStemChunk* stem) const;
  // Links the stem both ways (a stem is listed once) and rebuilds the
  // segments.
  void AddStem(CStemChunk* stem);
  // A loaded stem that names this beam joins it; the segments are built
  // once the whole score is loaded.
  void AdoptLoadedStem(CStemChunk* stem);
  // Unlinks the stem both ways and rebuilds the segments.
  void RemoveStem(CStemChunk* stem);
  // A stem being destroyed: out of the list and its segment, nothing
  // rebuilt (its measure may be going too).
  void ForgetStem(CStemChunk* stem);
  // Adds the association of the stem as an edit.
  void AssociateStemWithUndo(COperationManager& manager, CStemChunk* stem);
  // Time order: the bar of the stem's event, then its position.
  void SortStems();

  uint32_t GetStartPitch() const { return m_startHeight; }
  uint32_t GetEndPitch() const { return m_endHeight; }
  // Each also gives the other height its placement bits, so that both ends
  // stay on one staff.
  void SetStartPitch(uint32_t word);
  void SetEndPitch(uint32_t word);
  void SetStartPitchWithUndo(COperationManager& manager, uint32_t word);
  void SetEndPitchWithUndo(COperationManager& manager, uint32_t word);

  // Derived from the first stem: -1, hidden, not grace without one.
  int32_t GetVoice() const override;
  bool IsHidden() const override;
  bool IsGrace() const;
  bool IsComplete() const override { return !m_stems.empty() || !GetSegments().empty(); }
  // The beam lies below its notes: the first stem points down (false
  // without stems).
  bool IsBelow() const;
  // Copied only with at least two of its stems.
  bool IsCopyMarked() const override;

  // --- Layout
  // Sorts the stems, makes one segment per measure from the first stem's to
  // the last stem's and hands each its stems; the layout comes from
  // AlignStems, the staff's layout pass or the load.
  void RebuildSegments() override;
  // Each segment's stems, in beam order.
  void CollectCovered() override { DistributeStems(); }
  void DistributeStems();
  // Segment extents from the first to the last stem, the widths around
  // them, every stem's end on the beam line, and the segments' bar levels.
  void LayoutSegments() override;
  void UpdateSegmentLevels();
  // After layout: the sum of the segments' widths (at least 1; -1 before the
  // first layout), the first stem's natural end and the last stem's natural
  // end minus it.
  int32_t GetTotalWidth() const { return m_totalWidth; }
  int32_t GetFirstEnd() const { return m_firstEnd; }
  int32_t GetEndDifference() const { return m_endDifference; }

  // --- Edits (the caller opens and closes the step)
  // Both heights mirrored around the middle of the first and last stem's
  // heads, for a beam whose stems were flipped.
  void MirrorPitchesWithUndo(COperationManager& manager);
  // The stems after (before) the given one move to a new beam of the
  // stem's staff; nothing when no stem lies on that side.
  void SplitAfterWithUndo(COperationManager& manager, CStemChunk* stem);
  void SplitBeforeWithUndo(COperationManager& manager, CStemChunk* stem);
  // Takes every stem of the other beam, which is then deleted; nothing for
  // this beam itself.
  void MergeFromWithUndo(COperationManager& manager, CBeamChunkData* other);
  // Points the last stem the way of the first, puts both ends of the beam
  // at least three steps beyond the outermost heads and lays it out.
  void AlignStems(COperationManager& manager);
  // The voice (permanent voice) change of every stem.
  void SetStemsVoiceWithUndo(COperationManager& manager, int32_t voice);
  void SetStemsPermanentVoiceWithUndo(COperationManager& manager, int32_t voice);
  // Into the staff all its stems now stand in; deleted when they stand in
  // two staves.
  void RehomeWithUndo(COperationManager& manager) override;
  // A new beam of the pasted stems, its heights shifted by the distance the
  // first stem's first head moved.
  void PasteInto(CStaff& target, COperationManager& manager,
                 const CPasteAssociationsMap* associations, const TPasteFilter* filter,
                 MeasurePos offset) const override;

  // Records the heights, lets go of every stem, then deletes the beam.
  bool DeleteWithUndo(COperationManager& manager) override;

  // The spanner body, the stem ids and both heights.
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;
  void Link(CScoreObject* target) override;
  void AfterLoad() override { SortStems(); }
  void ForgetLinks() override;

 protected:
  CLongChunk* CreateSegment(ObjectId id) override;
  void StoreTotalWidth(int32_t width) override { m_totalWidth = width; }
  CMeasure* GetFirstSpannedMeasure() const override;
  CMeasure* GetLastSpannedMeasure() const override;
  int32_t GetStartX() const override;
  int32_t GetEndX() const override;

 private:
  // Every stem lets go of this beam, without a rebuild.
  void ReleaseStems();

  std::vector<CStemChunk*> m_stems;
  int32_t m_totalWidth = -1;
  int32_t m_firstEnd = 0;
  int32_t m_endDifference = 0;
  // Set while the stems take a new voice: their own change comes back here.
  bool m_changingVoice = false;
  uint32_t m_startHeight = kDefaultHeight;
  uint32_t m_endHeight = kDefaultHeight;
};

// A new empty beam in the staff, as an edit; null when it could not be made.
CBeamChunkData* CreateBeamWithUndo(COperationManager& manager, CStaff* staff);
