#pragma once
// Ottava lines ("al8-"): "8va" above or "8vb" below the staff, a label and
// a dashed bracket over the stems of one voice (or every voice) between the
// markers "al8[" and "al8]". Kind 5 sounds an octave higher than written,
// every other kind an octave lower. One segment ("al8~") per measure,
// never saved; only the first one shows the label.
#include <cstdint>

#include "notation/covered_stems.h"
#include "notation/long_chunk.h"
#include "notation/long_chunk_data.h"
#include "notation/palette_tools.h"

class CAll8ChunkData : public CLongChunkData {
 public:
  static constexpr int32_t kOctaveUp = 5;
  static constexpr int32_t kOctaveDown = 6;
  // Own staff, 16 steps above the bottom line (alto) or 6 below it (basso).
  static constexpr uint32_t kAboveBasePosition = 0x8801000;
  static constexpr uint32_t kBelowBasePosition = 0x87ffa00;

  // The base position of the kind; voice -1.
  CAll8ChunkData(ObjectId id, int32_t kind = kOctaveUp);
  // Releases the covered stems.
  ~CAll8ChunkData() override;

  static uint32_t DefaultBasePosition(int32_t kind) {
    return kind == kOctaveDown ? kBelowBasePosition : kAboveBasePosition;
  }
  int32_t GetKind() const override { return m_kind; }
  void SetKind(int32_t kind) { m_kind = kind; }
  bool IsAbove() const { return m_kind == kOctaveUp; }
  // +1 or -1 octaves.
  int32_t GetOctaveShift() const { return IsAbove() ? 1 : -1; }
  int32_t GetTotalWidth() const { return m_totalWidth; }

  const std::vector<CStemChunk*>& GetCoveredStems() const { return m_covered.Get(); }
  bool IsLastCoveredEvent(const CVerticalEventChunk* event) const {
    return event && m_covered.GetLastEvent() == event;
  }
  // The stems from the start marker up to the end marker (or the staff's
  // end without one), in the line's voice; each learns it is shifted.
  void CollectCovered() override;
  const CCoveredStems* GetCoveredStemSet() const override { return &m_covered; }
  void MarkCovered(bool mark) override { m_covered.Mark(mark); }
  void RemoveCoveredStem(CStemChunk* stem) override;

  bool HasBasePitch() const override { return true; }
  uint32_t GetBasePitch() const override { return m_basePosition; }
  void SetBasePitch(uint32_t word) override { m_basePosition = word; }
  int32_t GetVoice() const override { return m_voice; }
  void SetVoice(int32_t voice) override { m_voice = voice; }
  // Nine eighths of the size unit past the end marker.
  int32_t GetEndHandleOffset(int32_t unit) const override { return (9 * unit) / 8; }

  // Step "Delete ottava alto" or "Delete ottava baso"; undo brings back its
  // voice, visibility and height.
  bool DeleteWithUndo(COperationManager& manager) override;
  void PasteInto(CStaff& target, COperationManager& manager,
                 const CPasteAssociationsMap* associations, const TPasteFilter* filter,
                 MeasurePos offset) const override;
  // The voice only: a pasted line keeps its kind's default height.
  void CopyPropertiesFromWithUndo(COperationManager& manager, const CLongChunkData& other) override;

  // Base body, kind u16, voice u8, base position u32.
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;

 protected:
  CLongChunk* CreateSegment(ObjectId id) override;
  void StoreTotalWidth(int32_t width) override { m_totalWidth = width; }

 private:
  void ReleaseCovered();

  CCoveredStems m_covered;
  int32_t m_totalWidth = 1;
  int32_t m_voice = -1;
  uint32_t m_basePosition;
  int32_t m_kind;
};

// A new ottava line of the kind with its markers, as edits; null when it
// could not be made.
inline CAll8ChunkData* CreateOttavaWithUndo(COperationManager& manager, CMeasure* startMeasure,
                                            MeasurePos startPosition, CMeasure* endMeasure,
                                            MeasurePos endPosition, int32_t kind) {
  return static_cast<CAll8ChunkData*>(CreateSpannerWithUndo(
      manager, MakeTag("al8-"), kind, startMeasure, startPosition, endMeasure, endPosition));
}

class CAll8Chunk : public CLongChunk {
 public:
  static constexpr int32_t kAltoTool = nv::kToolOttavaAlto;
  static constexpr int32_t kBassoTool = nv::kToolOttavaBasso;

  CAll8Chunk(ObjectId id, CAll8ChunkData* data);
  CAll8ChunkData* GetOttava() const { return static_cast<CAll8ChunkData*>(GetData()); }

  uint32_t GetHandlePitch() const override { return GetData()->GetBasePitch(); }
  int32_t GetToolId() const override;
  bool AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const override;
  // A step above and below the line, past the end marker on the last
  // segment.
  void CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                          std::vector<int32_t>& list, uint32_t layoutFlags) override;
  void Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
            const CRect* clip) const override;
};
