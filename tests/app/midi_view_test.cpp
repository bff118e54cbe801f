// The MIDI views' snapping: the grid point nearest a time, or the time the
// object had before a drag while that is nearer.
#include "app/midi_view.h"

#include <gtest/gtest.h>

namespace {

struct TSnapCase {
  int32_t tick;
  int32_t reference;
  int32_t grid;
  int32_t expected;
};

TEST(MidiViewSnap, TimesSnapToTheNearestGridPointOrStayNearTheirOwnTime) {
  const TSnapCase cases[] = {
      {90, 0, 60, 60},     // an exact half rounds down
      {91, 0, 60, 120},    // past the half: up
      {29, 0, 60, 0},
      {90, 95, 60, 95},    // nearer to the object's own time
      {90, 75, 60, 75},    // 15 against 30
      {90, 30, 60, 60},    // the grid point is nearer
      {45, 30, 60, 60},    // a tie (15 each way) goes to the grid point
      {-20, 0, 60, 0},     // before the start: the grid still holds
      {-40, 0, 60, -60},
      {77, 0, 1, 77},      // no grid
  };
  for (const TSnapCase& c : cases)
    EXPECT_EQ(SnapToGrid(c.tick, c.reference, c.grid), c.expected)
        << c.tick << " ref " << c.reference << " grid " << c.grid;
}

}  // namespace
