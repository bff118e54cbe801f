#pragma once
// The start ("slu[") or end ("slu]") marker of a spanner: an ordinary
// measure chunk at a measure position that tells its data object where the
// spanner begins or ends, saved with its measure.
#include <vector>

#include "notation/measure_chunk.h"

class CLongChunkData;

class CLongChunkEnd : public CMeasureChunk {
 public:
  // Reference group 1 holds the data object's id read from the body.
  static constexpr size_t kDataGroup = 1;

  CLongChunkEnd(ObjectId id, ChunkTag tag) : CMeasureChunk(tag, id) {}
  // The data object lets go of the marker.
  ~CLongChunkEnd() override;

  CLongChunkData* GetData() const { return m_pData; }
  // Set by the data object's AttachEnd and DetachEnd.
  void SetData(CLongChunkData* data) { m_pData = data; }
  bool IsStartTag() const { return (GetTag() & 0xff) == '['; }
  // Whether the marker is its data object's start (end) marker.
  bool IsStartMarker() const;
  bool IsEndMarker() const;

  // Moves the marker to the x on the staff line (relative to the line's
  // left edge) as an edit, then rebuilds its spanner.
  void DragToX(int32_t x, const IStaffLine* line, COperationManager& manager);
  // The position may lie outside the measure: one measure step into the
  // previous or next measure of the staff (unless the measure starts or
  // ends the line), and the ends kept in order within one measure.
  void MoveToPositionWithUndo(const IStaffLine* line, MeasurePos position,
                              COperationManager& manager);
  // Sets its own mark and, through the data object, the other marker's.
  void SetCopyMark(bool value) override;
  // Marks the marker when its data object's voice is listed.
  void MarkIfVoiceIn(const int32_t* voices, int count);

  bool DeleteWithUndo(COperationManager& manager) override;
  int32_t GetVoice() const override;
  bool IsLongChunkEnd() const override { return true; }
  // Markers are not drawn: their spanner's segments are.
  void Draw(ISymbolPainter&, const TDisplayListItem&, uint32_t, const CRect*) const override {}
  int32_t GetToolId() const override { return 0; }
  void CreateDisplayItems(TDisplayItemPool&, int32_t, int32_t, std::vector<int32_t>&,
                          uint32_t) override {}
  // A marker that has lost its data object is not written: its record could
  // not be linked back to a spanner.
  bool IsStored() const override { return m_pData != nullptr; }
  void Write(CVazWriter& writer) const override;

  void InitReferenceIds() override;
  // The measure chunk body, then the data object's id.
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;
  void Link(CScoreObject* target) override;
  // Lets go of the data object (both sides) and the measure.
  void ForgetLinks() override;
  // The converter of old files sets the data id directly.
  void SetDataId(ObjectId id);

 private:
  CLongChunkData* m_pData = nullptr;
};

// How a moving event takes along the markers of the spanners whose first
// or last element it holds: they go to the event's measure at the position
// (clamped to the measure), so that the walk between the markers, which
// rebuilds what a spanner covers when the file is read, finds the same
// elements. A marker in another measure stays unless anyMeasure is set;
// with keepLater an end marker at or after the position (a start marker at
// or before it) stays.
struct TAttachedMarkerStep {
  CMeasure* measure = nullptr;
  MeasurePos position = 0;
  bool anyMeasure = false;
  bool keepLater = false;
};

// A marker that follows an event, with how many elements its spanner
// covers.
struct TAttachedMarker {
  CLongChunkEnd* marker = nullptr;
  size_t coveredCount = 0;
};

// Moves the start (end) markers as the step says; a start marker also stays
// at or before the position when its spanner covers fewer than two
// elements. Markers that land on one position keep their order in the
// measure's list, also when the moves are undone one by one: those moving
// right go last first, then those moving left first first.
void MoveAttachedMarkersWithUndo(COperationManager& manager,
                                 const std::vector<TAttachedMarker>& markers, bool starts,
                                 const TAttachedMarkerStep& step);
