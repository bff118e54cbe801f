#pragma once
// The horizontal spacing of one bar: every event time of the bar (over all
// staves) gets one measure position, with room for the accidentals before
// it and the extra room after it; the width left is shared in proportion to
// the time between the events. The other chunks of each measure move along,
// interpolated between the events around them. Every move is an edit.
#include <cstdint>
#include <vector>

#include "model/score_types.h"

class CMeasure;
class COperationManager;
class CSystem;

// One event time of the bar.
struct TSpacingEntry {
  // An old position of a staff without an event at this time.
  static constexpr int32_t kNoPosition = INT32_MIN;

  int32_t key = 0;    // time in the bar less the time grace notes took
  int32_t left = 0;   // room before the position (the largest asked)
  int32_t right = 0;  // room after it
  int32_t position = 0;
  // Per staff of the bar: the position of its event with this key before
  // the pass.
  std::vector<int32_t> oldPositions;
};

class TBarSpacing {
 public:
  TBarSpacing(CSystem& bar, COperationManager& ops) : m_bar(bar), m_ops(ops) {}

  // Collects, computes and, when that succeeds, applies. Answers whether
  // the bar was spaced.
  bool Run();
  // One entry per event time of the measures (ossia staves skipped).
  void Collect();
  // The positions of the entries; false, when the fixed room fills the bar
  // or the bar has no length, leaves the bar as it is.
  bool ComputePositions();
  // Moves the events to their entries' positions and the other chunks along.
  void Apply();
  // Where a chunk of the staff at p goes: between the old and new positions
  // of the events around it (the end of the bar after the last).
  MeasurePos MapPosition(int staff, MeasurePos p) const;
  // Merges into the entry of the key (the larger rooms; the first event of
  // a staff gives its old position) or adds a new one, in key order.
  void AddEntry(int32_t key, int32_t left, int32_t right, int staff, MeasurePos position);

  const std::vector<TSpacingEntry>& GetEntries() const { return m_entries; }

 private:
  const TSpacingEntry* FindEntry(int32_t key) const;
  // One pass over the measure's events towards their entries' positions,
  // or the nearest the neighbours allow; whether any moved.
  bool MoveEvents(CMeasure& measure);

  std::vector<TSpacingEntry> m_entries;
  CSystem& m_bar;
  COperationManager& m_ops;
};
