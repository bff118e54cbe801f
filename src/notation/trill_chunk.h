#pragma once
// Trill lines ("tri-"): a "tr" sign, optionally with an accidental, and a
// wavy line over the notes of one voice (or every voice) between the
// markers "tri[" and "tri]". Playback adds alternating sub-notes to the
// covered notes; how many is the trill's value. One segment ("tri~") per
// measure, never saved.
#include "notation/covered_stems.h"
#include "notation/long_chunk.h"
#include "notation/long_chunk_data.h"
#include "notation/palette_tools.h"

class CTrillChunkData : public CLongChunkData {
 public:
  static constexpr uint32_t kDefaultBasePosition = 0x8801000;
  // Only the low six bits of the stored value count.
  static constexpr int32_t kValueMask = 0x3f;
  // Accidental bytes, in the note heads' codes.
  static constexpr uint8_t kNatural = 0x08;
  static constexpr uint8_t kFlat = 0x20;
  static constexpr uint8_t kSharp = 0x80;

  // Defaults; the value from the program's options.
  explicit CTrillChunkData(ObjectId id);
  // Releases the covered stems.
  ~CTrillChunkData() override;

  int32_t GetValue() const { return m_value & kValueMask; }
  int32_t GetStoredValue() const { return m_value; }
  // Playback follows at once.
  void SetValue(int32_t value);
  // Step "Trill properties".
  void SetValueWithUndo(COperationManager& manager, int32_t value);
  uint8_t GetAccidental() const { return m_accidental; }
  // No undo (the accidental atom calls it).
  void SetAccidental(uint8_t accidental) { m_accidental = accidental; }
  // Step "Change trill accidental".
  void SetAccidentalWithUndo(COperationManager& manager, uint8_t accidental);
  bool GetAccidentalFlag() const override { return m_accidental != 0; }
  int32_t GetTotalWidth() const { return m_totalWidth; }

  const std::vector<CStemChunk*>& GetCoveredStems() const { return m_covered.Get(); }
  void CollectCovered() override;
  const CCoveredStems* GetCoveredStemSet() const override { return &m_covered; }
  void SyncMidiGroup() override { SyncMidiGroupWith(m_covered.GetNotes()); }
  void MarkCovered(bool mark) override { m_covered.Mark(mark); }
  void RemoveCoveredStem(CStemChunk* stem) override { m_covered.Remove(stem); }

  bool HasBasePitch() const override { return true; }
  uint32_t GetBasePitch() const override { return m_basePosition; }
  void SetBasePitch(uint32_t word) override { m_basePosition = word; }
  int32_t GetVoice() const override { return m_voice; }
  void SetVoice(int32_t voice) override { m_voice = voice; }
  // Nine eighths of the size unit past the end marker.
  int32_t GetEndHandleOffset(int32_t unit) const override { return (9 * unit) / 8; }

  // Moves the start marker just before the vertical event nearest to it
  // (and an end marker in the same measure just after it), without undo;
  // nothing when the nearest event is farther than nine eighths of a staff
  // space.
  void SnapToNearestEvent();

  // Step "Delete trill"; undo brings back its settings.
  bool DeleteWithUndo(COperationManager& manager) override;
  void PasteInto(CStaff& target, COperationManager& manager,
                 const CPasteAssociationsMap* associations, const TPasteFilter* filter,
                 MeasurePos offset) const override;
  // Voice and value (height and accidental keep the defaults).
  void CopyPropertiesFromWithUndo(COperationManager& manager, const CLongChunkData& other) override;

  // Base body, voice (from version 529), value, accidental (from 520),
  // base position (from 529).
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;

 protected:
  CLongChunk* CreateSegment(ObjectId id) override;
  void StoreTotalWidth(int32_t width) override { m_totalWidth = width; }

 private:
  CCoveredStems m_covered;
  int32_t m_totalWidth = 1;
  uint32_t m_basePosition = kDefaultBasePosition;
  int32_t m_voice = -1;
  int32_t m_value = 5;
  uint8_t m_accidental = 0;
};

// A new trill with its markers, as edits; null when it could not be made.
inline CTrillChunkData* CreateTrillWithUndo(COperationManager& manager, CMeasure* startMeasure,
                                            MeasurePos startPosition, CMeasure* endMeasure,
                                            MeasurePos endPosition) {
  return static_cast<CTrillChunkData*>(CreateSpannerWithUndo(
      manager, MakeTag("tri-"), 0, startMeasure, startPosition, endMeasure, endPosition));
}

class CTrillChunk : public CLongChunk {
 public:
  static constexpr int32_t kTrillTool = nv::kToolTrill;
  static constexpr int32_t kSharpTool = nv::kToolSharp;
  static constexpr int32_t kFlatTool = nv::kToolFlat;
  static constexpr int32_t kNaturalTool = nv::kToolNatural;

  CTrillChunk(ObjectId id, CTrillChunkData* data);
  CTrillChunkData* GetTrill() const { return static_cast<CTrillChunkData*>(GetData()); }

  uint32_t GetHandlePitch() const override { return GetData()->GetBasePitch(); }
  int32_t GetToolId() const override { return kTrillTool; }
  // The spanner's own modes, and the accidental tools in insert and
  // delete-by-group mode.
  bool AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const override;
  // The accidental the editor sets for a clicked tool: sharp, flat or
  // natural; 0 (clear) for any other tool.
  static uint8_t AccidentalOfTool(int32_t toolId);
  void SetAccidentalWithUndo(COperationManager& manager, uint8_t accidental) {
    GetTrill()->SetAccidentalWithUndo(manager, accidental);
  }

  // A step above and below the line, past the end marker on the last
  // segment.
  void CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                          std::vector<int32_t>& list, uint32_t layoutFlags) override;
  void Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
            const CRect* clip) const override;
};
