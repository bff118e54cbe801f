#pragma once
// The data object of a beam ("bea-"): the stems it joins, kept in time
// order, and the heights of the beam line at the first and the last stem.
// A beam has no end markers: its extent is that of its stem list.
#include <cstdint>
#include <vector>

#include "notation/long_chunk_data.h"

class CStemChunk;

class CBeamChunkData : public CLongChunkData {
 public:
  // Own staff, middle of the staff: the height a new beam starts with.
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
  // Links the stem both ways; a stem is listed once.
  void AddStem(CStemChunk* stem);
  // Unlinks the stem both ways.
  void RemoveStem(CStemChunk* stem);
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
  bool IsComplete() const override { return !m_stems.empty(); }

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

  // Records the heights, lets go of every stem, then deletes the beam.
  bool DeleteWithUndo(COperationManager& manager) override;

  // The spanner body, the stem ids and both heights.
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;
  void Link(CScoreObject* target) override;
  void AfterLoad() override { SortStems(); }
  void ForgetLinks() override;

 private:
  std::vector<CStemChunk*> m_stems;
  uint32_t m_startHeight = kDefaultHeight;
  uint32_t m_endHeight = kDefaultHeight;
};

// A new empty beam in the staff, as an edit; null when it could not be made.
CBeamChunkData* CreateBeamWithUndo(COperationManager& manager, CStaff* staff);
