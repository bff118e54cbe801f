#pragma once
// The curved spanners' common base (slurs and ties): four control points of
// a cubic curve. Point 0 holds the start height, point 3 the total width of
// the span and the end height; the inner points 1 and 2 hold their distance
// in from the ends and their height relative to the end heights.
#include <array>
#include <cstdint>
#include <utility>

#include "notation/long_chunk.h"
#include "notation/long_chunk_data.h"

class CArcChunkData : public CLongChunkData {
 public:
  static constexpr int kPointCount = 4;
  using Point = std::pair<int32_t, int32_t>;
  // Inner points of a new arc.
  static constexpr Point kDefaultInnerPoint{1200, -256};

  Point GetPoint(int index) const;
  // No undo; nothing else is refreshed.
  void SetPoint(int index, int32_t first, int32_t second);
  int32_t GetEndHeight(bool start) const { return start ? m_points[0].second : m_points[3].second; }
  int32_t GetTotalWidth() const { return m_points[3].first; }
  // Point 0's (start) or point 3's height, its first word kept.
  bool SetEndHeightWithUndo(COperationManager& manager, bool start, int32_t height);
  // Records all four points as they are, so that undoing a deletion brings
  // the curve back.
  bool RecordPointsWithUndo(COperationManager& manager);
  // The inner points curve up (flag set) or down, their sizes kept.
  void SetCurvatureSignWithUndo(COperationManager& manager, bool upward);
  // Keeps the arch clear of the notes between ends of different height:
  // the inner point on the lower end's side (or, below the notes, on the
  // higher end's side) moves by three quarters of the difference.
  bool ReshapeWithUndo(COperationManager& manager);

  // The base body, then the four points (two 32-bit words each).
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;

 protected:
  CArcChunkData(ChunkTag tag, ObjectId id);
  void StoreTotalWidth(int32_t width) override { m_points[3].first = width; }

  std::array<Point, kPointCount> m_points{};
};

class CArcChunk : public CLongChunk {
 public:
  CArcChunk(ObjectId id, ChunkTag tag, CArcChunkData* data) : CLongChunk(id, tag, data) {}
  CArcChunkData* GetArc() const { return static_cast<CArcChunkData*>(GetData()); }
  int32_t GetVoice() const override { return -1; }
};
