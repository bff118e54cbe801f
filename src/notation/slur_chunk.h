#pragma once
// Slurs ("slu-"): arcs between two end markers ("slu[", "slu]") drawn as one
// cubic curve across their per-measure segments ("slu~"). In playback a
// slur lengthens the notes it covers by its extension percentage.
#include "notation/arc_chunk.h"
#include "notation/covered_stems.h"
#include "notation/palette_tools.h"
#include "notation/symbol_painter_interface.h"

class CNoteChunk;
class CVerticalEventChunk;

class CSlurChunkData : public CArcChunkData {
 public:
  // Own staff, two steps above the top line of a five-line staff.
  static constexpr int32_t kDefaultHeight = 0x8800a00;
  static constexpr CArcChunkData::Point kDefaultInnerPoint{600, 375};
  // Bit 7 of the extension byte switches the extension off.
  static constexpr int32_t kExtensionOff = 0x80;

  explicit CSlurChunkData(ObjectId id);
  // Releases the covered stems.
  ~CSlurChunkData() override;

  // --- Covered stems: those between the markers in the slur's voice; a
  // slur without its end covers to the end of the staff.
  const std::vector<CStemChunk*>& GetCoveredStems() const { return m_covered.Get(); }
  CStemChunk* GetLastCoveredStem() const {
    return m_covered.IsEmpty() ? nullptr : m_covered.Get().back();
  }
  bool IsFirstCoveredEvent(const CVerticalEventChunk* event) const {
    return event && m_covered.GetFirstEvent() == event;
  }
  bool IsLastCoveredEvent(const CVerticalEventChunk* event) const {
    return event && m_covered.GetLastEvent() == event;
  }
  int CountCoveredEvents() const { return m_covered.CountEvents(); }
  void CollectCovered() override;
  const CCoveredStems* GetCoveredStemSet() const override { return &m_covered; }
  void SyncMidiGroup() override { SyncMidiGroupWith(m_covered.GetNotes()); }
  void MarkCovered(bool mark) override { m_covered.Mark(mark); }
  void RemoveCoveredStem(CStemChunk* stem) override { m_covered.Remove(stem); }
  // Places the slur two steps below the lowest (above the highest) point of
  // its first and last covered events, curved that way and reshaped; false,
  // with nothing changed, when it covers no stem.
  bool FlipWithUndo(COperationManager& manager, bool below);

  int32_t GetExtension() const { return m_extension; }
  int32_t GetExtensionPercent() const { return m_extension & ~kExtensionOff; }
  bool IsExtensionOff() const { return (m_extension & kExtensionOff) != 0; }
  // Playback follows at once.
  void SetPlaybackExtension(int32_t percentage, bool on);
  // One step "Slur properties".
  void SetExtendDurationWithUndo(COperationManager& manager, int32_t percentage, bool on);
  uint8_t GetExtraFlag() const { return m_extraFlag; }

  bool IsComplete() const override { return GetStartMarker() && GetEndMarker(); }
  int32_t GetVoice() const override { return m_voice; }
  void SetVoice(int32_t voice) override { m_voice = voice; }
  // The curve starts nine sixteenths of the size unit right of the start
  // marker and ends nine thirty-seconds right of the end marker.
  int32_t GetStartHandleOffset(int32_t unit) const override { return -((9 * unit / 8) / 2); }
  int32_t GetEndHandleOffset(int32_t unit) const override { return (9 * unit / 8) / 4; }

  // Step "Delete legato"; undo brings back the curve, voice, visibility
  // and extension.
  bool DeleteWithUndo(COperationManager& manager) override;
  // The four points and the extension.
  void CopyPropertiesFromWithUndo(COperationManager& manager, const CLongChunkData& other) override;
  // Nothing is made when a target measure is missing or the end would land
  // in an earlier bar than the start.
  void PasteInto(CStaff& target, COperationManager& manager,
                 const CPasteAssociationsMap* associations, const TPasteFilter* filter,
                 MeasurePos offset) const override;

  // The arc body, then voice, extension and the extra flag (a byte each);
  // end heights read without placement bits are placed on the own staff.
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;

 protected:
  CLongChunk* CreateSegment(ObjectId id) override;

 private:
  // The first head of the first covered stem; null without one.
  const CNoteChunk* FirstCoveredHead() const;

  int32_t m_voice = -1;
  int32_t m_extension = 0;
  uint8_t m_extraFlag = 0;
  CCoveredStems m_covered;
};

// A new slur with its markers, as edits; null when it could not be made.
inline CSlurChunkData* CreateSlurWithUndo(COperationManager& manager, CMeasure* startMeasure,
                                          MeasurePos startPosition, CMeasure* endMeasure,
                                          MeasurePos endPosition) {
  return static_cast<CSlurChunkData*>(CreateSpannerWithUndo(
      manager, MakeTag("slu-"), 0, startMeasure, startPosition, endMeasure, endPosition));
}

class CSlurChunk : public CArcChunk {
 public:
  static constexpr int32_t kLegatoTool = nv::kToolLegato;

  CSlurChunk(ObjectId id, CSlurChunkData* data);
  CSlurChunkData* GetSlur() const { return static_cast<CSlurChunkData*>(GetData()); }

  int32_t GetVoice() const override { return GetData()->GetVoice(); }
  int32_t GetToolId() const override { return kLegatoTool; }
  bool AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const override;

  // The whole curve in this segment's coordinates: x0 and x3 reach past the
  // item by the widths before and after; with clamp, the inner points are
  // kept between the ends.
  TCurveShape ComputeCurve(const TDisplayListItem& item, int32_t unit, bool clamp) const;
  void CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                          std::vector<int32_t>& list, uint32_t layoutFlags) override;
  void Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
            const CRect* clip) const override;
  // Control points 0 and 1 on the first segment, 2 and 3 on the last; the
  // handle kind is the point's index.
  void CreateHandles(THandlePool& pool, std::vector<int32_t>& list,
                     const TDisplayListItem& item) override;
  void ApplyHandleDrag(const TDragHandle& handle, int32_t x, int32_t value,
                       COperationManager& manager) override;
};
