/*
 * Stores and edits the four control points of a curved spanner. The undoable methods apply one
 * operation per changed point and pass the point's first word along unchanged, while SetPoint
 * writes straight into the array. The sign of an inner point's height is its curvature, positive
 * for upward.
 */
#include "notation/arc_chunk.h"

#include <cstdlib>

#include "history/long_chunk_operations.h"
#include "history/operation_manager.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {
// Below three staff steps of difference the inner points take a plain arch.
constexpr int32_t kFlatDifference = 768;
constexpr int32_t kPlainArch = 768;
// The other inner point's height after a reshape: about a step and a half.
constexpr int32_t kOtherPointHeight = 375;

int32_t ThreeQuarters(int64_t difference) {
  // Multiplying before dividing keeps the precision, and the division cuts toward zero: 1001 gives
  // 750 and -1001 gives -750.
  return SaturateToInt32(difference * 3 / 4);
}
}  // namespace

CArcChunkData::CArcChunkData(ChunkTag tag, ObjectId id) : CLongChunkData(tag, id) {
  // The outer points start at zero; point 3 gets its width later through StoreTotalWidth.
  m_points[1] = kDefaultInnerPoint;
  m_points[2] = kDefaultInnerPoint;
}

CArcChunkData::Point CArcChunkData::GetPoint(int index) const {
  // An index outside 0 to 3 answers (0, 0); SetPoint ignores one.
  return index >= 0 && index < kPointCount ? m_points[static_cast<size_t>(index)] : Point{};
}

void CArcChunkData::SetPoint(int index, int32_t first, int32_t second) {
  if (index >= 0 && index < kPointCount) m_points[static_cast<size_t>(index)] = {first, second};
}

bool CArcChunkData::SetEndHeightWithUndo(COperationManager& manager, bool start, int32_t height) {
  const int index = start ? 0 : 3;
  // The first word must go along unchanged, because in point 3 it is the span's total width.
  return manager.Apply(new COpArcChangePoint(this, index, GetPoint(index).first, height));
}

bool CArcChunkData::RecordPointsWithUndo(COperationManager& manager) {
  // The applied values are those already there, so the curve keeps its shape now; the operations
  // matter for their undo.
  for (int i = 0; i < kPointCount; ++i)
    manager.Apply(new COpArcChangePoint(this, i, m_points[static_cast<size_t>(i)].first,
                                        m_points[static_cast<size_t>(i)].second));
  return true;
}

void CArcChunkData::SetCurvatureSignWithUndo(COperationManager& manager, bool upward) {
  for (int i : {1, 2}) {
    const Point point = GetPoint(i);
    // Working from the size makes a repeated call harmless: -256 becomes 256 for upward and then
    // stays 256.
    const int32_t size = point.second < 0 ? -point.second : point.second;
    manager.Apply(new COpArcChangePoint(this, i, point.first, upward ? size : -size));
  }
}

bool CArcChunkData::ReshapeWithUndo(COperationManager& manager) {
  // 64 bits keep the difference of two extreme heights from overflowing, and all values are copied
  // before the first operation changes a point.
  const int64_t y0 = m_points[0].second;
  const int64_t y3 = m_points[3].second;
  const auto [dx1, dy1] = m_points[1];
  const auto [dx2, dy2] = m_points[2];
  auto set = [&](int index, int32_t distance, int32_t height) {
    manager.Apply(new COpArcChangePoint(this, index, distance, height));
  };
  // Ends at 0 and 500 count as level, so each inner point gets 768 with its own sign. Ends at 2048
  // and 0 with dy1 = -256 take the downward branch: point 1 becomes -2048 * 3 / 4 = -1536 and
  // point 2 becomes -375. Outside the level case dy1 alone decides the direction, and dy1 = 0
  // changes nothing.
  if (std::llabs(y0 - y3) < kFlatDifference) {
    set(1, dx1, dy1 >= 0 ? kPlainArch : -kPlainArch);
    set(2, dx2, dy2 >= 0 ? kPlainArch : -kPlainArch);
  } else if (dy1 > 0) {
    // Arched upward: the lower end's inner point rises.
    if (y0 > y3) {
      set(2, dx2, ThreeQuarters(y0 - y3));
      set(1, dx1, kOtherPointHeight);
    } else {
      set(1, dx1, ThreeQuarters(y3 - y0));
      set(2, dx2, kOtherPointHeight);
    }
  } else if (dy1 < 0) {
    // Arched downward: the higher end's inner point sinks.
    if (y0 > y3) {
      set(1, dx1, ThreeQuarters(y3 - y0));
      set(2, dx2, -kOtherPointHeight);
    } else {
      set(2, dx2, ThreeQuarters(y0 - y3));
      set(1, dx1, -kOtherPointHeight);
    }
  }
  return true;
}

void CArcChunkData::WriteBody(CVazWriter& writer) const {
  CLongChunkData::WriteBody(writer);
  // Points 0 to 3 in order, 32 bytes in all; ReadBody relies on it.
  for (const Point& point : m_points) {
    writer.WriteI32(point.first);
    writer.WriteI32(point.second);
  }
}

void CArcChunkData::ReadBody(CVazReader& reader) {
  CLongChunkData::ReadBody(reader);
  for (Point& point : m_points) {
    point.first = reader.ReadI32();
    point.second = reader.ReadI32();
  }
}
