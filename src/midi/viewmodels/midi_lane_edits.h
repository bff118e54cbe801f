#pragma once
// What drawing with the mouse in the controllers lane does to the model:
// a tempo or controller value set at a lane point, and the tempo or
// controller changes between two points deleted. Points are logical lane
// units: x the tick in the part, y the lane level (0 at the top, 127 at
// the bottom). A bar whose system holds several bars is never changed.
#include <vector>

#include "midi/viewmodels/midi_lane_cells.h"
#include "platform/geometry.h"

class CMidiInstrument;
class COperationManager;

namespace nv::midi_lane {

// The bar cell of the lane at a tick and the tick's offset in the cell's
// measure; no cell past the end, in a system of several bars, or where
// the track has no measure.
struct TLanePlace {
  const CMidiMeasureRect* cell = nullptr;
  int32_t offset = 0;
};
TLanePlace FindLanePlace(const CControllerLaneCells& cells, int32_t x);

// The tempo of the level at the point: the master track's change at
// exactly that tick takes it, else a new change is inserted there.
bool SetTempoAt(COperationManager& manager, const CControllerLaneCells& cells, CPoint point);
// The lane's controller at the point takes the level's value on each of
// the instruments: the change there on that instrument is changed, else
// one is inserted.
bool SetControllerAt(COperationManager& manager, const CControllerLaneCells& cells, CPoint point,
                     const std::vector<CMidiInstrument*>& instruments);
// Deletes the lane's tempo or controller changes from the left point's
// tick to the right one's (both included, the left one only when
// `withLeft`); answers whether any went.
bool DeleteLaneEventsBetween(COperationManager& manager, const CControllerLaneCells& cells,
                             CPoint left, CPoint right, bool withLeft);

}  // namespace nv::midi_lane
