#pragma once
// The data object of a tuplet ("tup-"): count notes in the time of n, over
// the duration chunks it covers (each of which keeps the tuplet in its own
// list and scales its length by the ratio), with the label drawn on its
// bracket and the bracket's heights at both ends.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "notation/long_chunk_data.h"

class CDurationChunk;
class CVerticalEventChunk;

// The usual label of a ratio: "3" for 3:2 and the like, else "count:time".
std::string FormatTupletLabel(int32_t count, int32_t inTheTimeOf);
// The palette tool of a ratio (triplet, quintuplet, ...; custom otherwise).
int32_t TupletToolId(int32_t count, int32_t inTheTimeOf);
// Whether the tool is one of the tuplet tools.
bool IsTupletTool(int32_t toolId);

class CTupletChunkData : public CLongChunkData {
 public:
  static constexpr int32_t kDefaultCount = 3;
  static constexpr int32_t kDefaultInTheTimeOf = 2;
  static constexpr uint32_t kDefaultHeight = 0x8801000;
  // The document's tuplet styles: a bracket level at the start height, a
  // bracket along both heights, a curve, the label alone.
  enum BracketStyle { kFlat = 0, kBeamed = 1, kRound = 2, kLabelOnly = 3 };

  // A new tuplet with its markers, as edits; null when it could not be made.
  inline CTupletChunkData* CreateTupletWithUndo(COperationManager& manager, CMeasure* startMeasure,
                                                MeasurePos startPosition, CMeasure* endMeasure,
                                                MeasurePos endPosition) {
    return static_cast<CTupletChunkData*>(CreateSpannerWithUndo(
        manager, MakeTag("tup-"), 0, startMeasure, startPosition, endMeasure, endPosition));
  }
  // Below the middle line of its own staff the bracket lies under the notes.
  static constexpr uint32_t kMiddleLine = 0x8800401;

  explicit CTupletChunkData(ObjectId id);
  // Releases every covered chunk.
  ~CTupletChunkData() override;

  int32_t GetCount() const { return m_count; }
  int32_t GetInTheTimeOf() const { return m_inTheTimeOf; }
  // The label is free text: a new ratio keeps the old one unless told.
  const std::string& GetLabel() const { return m_label; }
  void SetRatio(int32_t count, int32_t inTheTimeOf, const std::string& label);
  void SetRatioWithUndo(COperationManager& manager, int32_t count, int32_t inTheTimeOf,
                        const std::string& label);

  // Index 0 the start height, 1 the end height; others answer 0 and set
  // nothing.
  uint32_t GetBracketPitch(int index) const;
  void SetBracketPitch(int index, uint32_t word);
  void SetBracketPitchWithUndo(COperationManager& manager, int index, uint32_t word);
  // The style the document chooses (flat without a document).
  int32_t GetBracketStyle() const;
  // Flat and label-only styles use the start height at both ends.
  bool DrawsBothEndsAtStartHeight() const;
  // The height drawn at the start (0) or the end (1) in the current style.
  uint32_t GetDrawnPitch(int index) const;
  // Past the end marker: a head width and half of one.
  int32_t GetEndHandleOffset(int32_t unit) const override { return unit * 9 / 8 + unit * 9 / 16; }
  int32_t GetTotalWidth() const { return m_totalWidth; }

  // The voice it applies to; -1 every voice.
  int32_t GetVoice() const override { return m_voice; }
  void SetVoice(int32_t voice) override { m_voice = voice; }
  // The voice of the lowest covered chunk when the bracket lies below the
  // middle line, else of the highest; unchanged without covered chunks.
  void UpdateVoiceFromBracket();

  // The stems and rests of the tuplet's voice (every voice for -1) in the
  // vertical events from the start marker up to the end marker, related
  // both ways; nothing without a start marker.
  void CollectCovered() override;
  void DetachAllCovered();
  // Whether the first covered chunk belongs to the event.
  bool IsFirstCoveredInEvent(const CVerticalEventChunk* event) const;

  const std::vector<CDurationChunk*>& GetCovered() const { return m_covered; }
  void AddCovered(CDurationChunk* chunk) {
    if (std::find(m_covered.begin(), m_covered.end(), chunk) == m_covered.end())
      m_covered.push_back(chunk);
  }
  // A covered chunk that goes away; only the chunk's own unlinking calls
  // these two.
  void RemoveCovered(CDurationChunk* chunk) {
    m_covered.erase(std::remove(m_covered.begin(), m_covered.end(), chunk), m_covered.end());
  }

  // Records voice, ratio, label, heights and visibility, then deletes the
  // markers and the tuplet, as one step "Delete tuplet".
  bool DeleteWithUndo(COperationManager& manager) override;
  // A copy with its markers at the pasted measures.
  void PasteInto(CStaff& target, COperationManager& manager,
                 const CPasteAssociationsMap* associations, const TPasteFilter* filter,
                 MeasurePos offset) const override;
  // Ratio, label and voice.
  void CopyPropertiesFromWithUndo(COperationManager& manager, const CLongChunkData& other) override;

  // The spanner body, voice, ratio, label and both heights; voice and
  // heights only from the file versions that have them.
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;

 protected:
  CLongChunk* CreateSegment(ObjectId id) override;
  void StoreTotalWidth(int32_t width) override { m_totalWidth = width; }

 private:
  std::vector<CDurationChunk*> m_covered;
  int32_t m_totalWidth = 1;
  int32_t m_count = kDefaultCount;
  int32_t m_inTheTimeOf = kDefaultInTheTimeOf;
  std::string m_label = "3";
  int32_t m_voice = -1;
  uint32_t m_startHeight = kDefaultHeight;
  uint32_t m_endHeight = kDefaultHeight;
};

// A new tuplet with its markers, as edits; null when it could not be made.
inline CTupletChunkData* CreateTupletWithUndo(COperationManager& manager, CMeasure* startMeasure,
                                              MeasurePos startPosition, CMeasure* endMeasure,
                                              MeasurePos endPosition) {
  return static_cast<CTupletChunkData*>(CreateSpannerWithUndo(
      manager, MakeTag("tup-"), 0, startMeasure, startPosition, endMeasure, endPosition));
}
