#pragma once
// The working form of one stave while it is detected: up to thirteen staff
// lines, each a polyline of points ordered by x, the stave's line gap, and
// the clusters of line ends on both sides.
#include <cstdint>

namespace nv::recognition {
inline constexpr int kTracePoints = 18;        // a line's point slots
inline constexpr int kMadeLineFirstPoint = 7;  // a line made from a long run: points 7 .. 10
inline constexpr int kMadeLinePoints = 4;
inline constexpr int kTraceLineSlots = 14;  // slots 1 .. 14 (lines use 1 .. 13)
inline constexpr int kTraceSlotsPerTable = 37;
}  // namespace nv::recognition

struct TTracePoint {
  int16_t x = 0;
  int16_t y = 0;
};

// One staff line: 40 words.
struct TTraceLine {
  int16_t first = 0;   // index of the first point
  int16_t end = 0;     // one past the last point
  int16_t source = 0;  // long-run entry it came from, 0 when searched
  int16_t slope = 0;   // of that long run, x 1024
  TTracePoint points[nv::recognition::kTracePoints];

  int PointCount() const { return end - first; }
  TTracePoint& FirstPoint() { return points[first]; }
  TTracePoint& LastPoint() { return points[end - 1]; }
  const TTracePoint& FirstPoint() const { return points[first]; }
  const TTracePoint& LastPoint() const { return points[end - 1]; }
  // The best row of a line made from a long run (its second point).
  int BestRow() const { return points[nv::recognition::kMadeLineFirstPoint + 1].y; }
  int Extent() const { return LastPoint().x - FirstPoint().x; }
};

struct TTraceCluster {
  int16_t x = 0;
  int16_t count = 0;
  int16_t line = 0;
  int16_t unused = 0;
};

struct TTraceHeader {
  int16_t first = 0;  // first line slot
  int16_t end = 0;    // one past the last line slot
  int16_t gap = 0;
  int16_t unused = 0;
  TTraceCluster leftMain;
  TTraceCluster leftSecond;
  TTraceCluster rightMain;
  TTraceCluster rightSecond;
  int16_t rest[20] = {};
};

// 1200 bytes: the header slot and line slots 1 .. 14.
struct TStaveTrace {
  TTraceHeader header;
  TTraceLine lines[nv::recognition::kTraceLineSlots];

  TTraceLine& Line(int slot) { return lines[slot - 1]; }
  const TTraceLine& Line(int slot) const { return lines[slot - 1]; }
  int LineCount() const { return header.end - header.first; }
};
static_assert(sizeof(TTraceLine) == 80);
static_assert(sizeof(TStaveTrace) == 1200);

// A line end being followed: the line's two ends and the neighbour point of
// the end in hand.
struct TTraceSegment {
  TTracePoint left;
  TTracePoint right;
  TTracePoint neighbour;
};

// The final traces of stave finding, slot k for stave k (1 .. 36); slot 0's
// first words receive the next free slot.
struct TStaveTraceTable {
  TStaveTrace traces[nv::recognition::kTraceSlotsPerTable];
};
static_assert(sizeof(TStaveTraceTable) == 44400);
