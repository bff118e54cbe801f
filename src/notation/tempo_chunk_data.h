#pragma once
// Gradual tempo changes: accelerando, deceleration ("decel.") and ritenuto
// spans ("acc-") between the markers "acc[" and "acc]". Playback runs from
// the begin to the end tempo over the vertical events the span covers
// (every voice). One segment ("acc~") per measure, never saved.
#include <cstdint>
#include <vector>

#include "notation/long_chunk.h"
#include "notation/long_chunk_data.h"
#include "notation/palette_tools.h"

class CVerticalEventChunk;

// The data base of gradual tempo changes: the covered events (each event
// keeps its spans), the height of the word and the two tempi.
class CTempoChunkData : public CLongChunkData {
 public:
  // Own staff, 16 steps above the bottom line.
  static constexpr uint32_t kDefaultBasePosition = 0x8801000;

  int32_t GetBeginTempo() const { return m_beginTempo; }
  int32_t GetEndTempo() const { return m_endTempo; }
  // Each setter lets playback follow at once.
  void SetBeginTempo(int32_t tempo);
  void SetEndTempo(int32_t tempo);
  // Step "Accelerando/descelerando properties".
  void SetTempiWithUndo(COperationManager& manager, int32_t begin, int32_t end);

  const std::vector<CVerticalEventChunk*>& GetCoveredEvents() const { return m_events; }
  CVerticalEventChunk* GetFirstCoveredEvent() const {
    return m_events.empty() ? nullptr : m_events.front();
  }
  CVerticalEventChunk* GetLastCoveredEvent() const {
    return m_events.empty() ? nullptr : m_events.back();
  }
  // The span's side of the relation; the event's attach and detach call
  // them.
  void AddCoveredEvent(CVerticalEventChunk* event);
  void RemoveCoveredEvent(CVerticalEventChunk* event);
  // Absolute MIDI ticks of the music the span covers, where playback ramps
  // the tempo: from the first covered event's start to the end of the last
  // one's longest duration, wherever the markers stand. 0 without covered
  // events or where the event's bar has no MIDI bar.
  int32_t GetStartTick() const;
  int32_t GetEndTick() const;

  bool HasBasePitch() const override { return true; }
  uint32_t GetBasePitch() const override { return m_basePosition; }
  void SetBasePitch(uint32_t word) override { m_basePosition = word; }
  // Every voice.
  int32_t GetVoice() const override { return -1; }
  // The events from the start marker up to the end marker (or the staff's
  // end without one).
  void CollectCovered() override;
  void SyncMidiGroup() override;
  void MarkCovered(bool mark) override;

  // Base body, then the base position.
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;

 protected:
  CTempoChunkData(ChunkTag tag, ObjectId id, int32_t beginTempo, int32_t endTempo);
  // Releases the covered events.
  ~CTempoChunkData() override;

  void ReleaseCovered();

  std::vector<CVerticalEventChunk*> m_events;
  uint32_t m_basePosition = kDefaultBasePosition;
  int32_t m_beginTempo;
  int32_t m_endTempo;
};

class CAccelerandoChunkData : public CTempoChunkData {
 public:
  static constexpr int32_t kAccelerando = 3;
  static constexpr int32_t kDeceleration = 4;
  static constexpr int32_t kRitenuto = 9;

  // Tempi of the kind from the program's options; a kind it does not know
  // becomes an accelerando from 100 to 150.
  CAccelerandoChunkData(ObjectId id, int32_t kind);

  int32_t GetKind() const override { return m_kind; }
  bool IsComplete() const override { return true; }
  // Nine eighths of the size unit past the end marker.
  int32_t GetEndHandleOffset(int32_t unit) const override { return (9 * unit) / 8; }

  // One step named by the kind; undo brings back its tempi, height and
  // visibility.
  bool DeleteWithUndo(COperationManager& manager) override;
  void PasteInto(CStaff& target, COperationManager& manager,
                 const CPasteAssociationsMap* associations, const TPasteFilter* filter,
                 MeasurePos offset) const override;
  // Height, then tempi.
  void CopyPropertiesFromWithUndo(COperationManager& manager, const CLongChunkData& other) override;

  // Tempo body, kind u16, begin and end tempo u16.
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;

 protected:
  CLongChunk* CreateSegment(ObjectId id) override;

 private:
  int32_t m_kind;
};

// A new gradual tempo change of the kind with its markers, as edits; null
// when it could not be made.
inline CAccelerandoChunkData* CreateAccelerandoWithUndo(COperationManager& manager,
                                                        CMeasure* startMeasure,
                                                        MeasurePos startPosition,
                                                        CMeasure* endMeasure,
                                                        MeasurePos endPosition, int32_t kind) {
  return static_cast<CAccelerandoChunkData*>(CreateSpannerWithUndo(
      manager, MakeTag("acc-"), kind, startMeasure, startPosition, endMeasure, endPosition));
}

class CAccelerandoChunk : public CLongChunk {
 public:
  static constexpr int32_t kRitenutoTool = nv::kToolRitenuto;
  static constexpr int32_t kAccelerandoTool = nv::kToolAccelerando;
  static constexpr int32_t kDecelerationTool = nv::kToolDecel;

  CAccelerandoChunk(ObjectId id, CAccelerandoChunkData* data);
  CAccelerandoChunkData* GetTempoChange() const {
    return static_cast<CAccelerandoChunkData*>(GetData());
  }

  uint32_t GetHandlePitch() const override { return GetData()->GetBasePitch(); }
  int32_t GetToolId() const override;
  // The spanner modes except spanner editing.
  bool AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const override;
  // From a step below the word to two above it, past the end marker on the
  // last segment.
  void CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                          std::vector<int32_t>& list, uint32_t layoutFlags) override;
  void Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
            const CRect* clip) const override;
};
