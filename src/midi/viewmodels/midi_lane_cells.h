#pragma once
// The cells of the controllers lane: one row 128 units high under the
// piano roll, showing the velocities of a track's notes as sticks, or the
// tempo or one controller as a step line, bar by bar. Each bar carries the
// value in force at its end into the next.
#include <string>
#include <vector>

#include "midi/viewmodels/midi_grid_cells.h"

namespace nv::midi_lane {
inline constexpr int32_t kVelocity = 0;
inline constexpr int32_t kTempo = 1;
// Lanes from 2 on show controller lane - 1.
inline constexpr int32_t kFirstController = 2;
inline constexpr int32_t kDefaultTempo = 120;
inline constexpr int32_t kDefaultValue = 85;
// The lane combo's item data: 255 velocity, 254 tempo, else the controller.
inline constexpr int32_t kVelocityItem = 255;
inline constexpr int32_t kTempoItem = 254;
int32_t LaneOfItem(int32_t item);
int32_t ItemOfLane(int32_t lane);
// "VELOCITY", "TEMPO", or the controller number right-aligned in three
// places and, for a named controller, " - " and its name.
std::string ItemText(int32_t item);
}  // namespace nv::midi_lane

class CControllerLaneCells : public CMidiGridCells {
 public:
  CMidiTrack* GetTrack() const { return m_pTrack; }
  void SetTrack(CMidiTrack* track) { m_pTrack = track; }
  int32_t GetLane() const { return m_lane; }
  void SetLane(int32_t lane) { m_lane = lane; }

  int32_t GetRowEnd() const override { return 1; }
  int32_t GetRowHeight(int32_t row) const override;
  CMidiMeasure* GetRowMeasure(const CMidiSystem& system, int32_t row) const override;
  void InitMeasureRect(CMidiMeasureRect& cell, CMidiMeasure& measure, int32_t row) override;
  // The carried values start afresh (120 BPM for tempo, 85 otherwise).
  void BuildMeasureRects() override;

  // The level (lane y) in force at the end of each bar.
  const std::vector<int32_t>& GetCarriedLevels() const { return m_carried; }
  // The lane's level at the start of a bar: the previous bar's carried one.
  int32_t GetLevelBefore(size_t bar) const;

 private:
  size_t BarIndexOf(const CMidiMeasureRect& cell) const;
  void AddSteps(CMidiMeasureRect& cell, size_t bar,
                const std::vector<std::pair<class CMidiTrackEvent*, int32_t>>& changes,
                int32_t firstLevel);

  CMidiTrack* m_pTrack = nullptr;
  int32_t m_lane = nv::midi_lane::kVelocity;
  std::vector<int32_t> m_carried;
};
