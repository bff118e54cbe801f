#pragma once
// How many bars a beam draws between its stems of one measure, and where a
// stem with more bars than its neighbours gets a partial bar (hook).
#include <cstdint>
#include <vector>

// One stem of a beam segment, plus a leading and a trailing entry for the
// stems the beam continues from and to in other measures.
struct TBeamStemLevels {
  int32_t x = 0;
  int32_t left = 0;   // bars shared with the left neighbour, after the hook rule
  int32_t right = 0;  // bars shared with the right neighbour, after the hook rule
  int32_t own = 0;    // bars the stem carries: duration code - 4
  uint8_t hookLeft = 0;
  bool operator==(const TBeamStemLevels&) const = default;
};

struct TBeamStemInput {
  int32_t x = 0;
  int32_t durationCode = 0;
  bool hookLeft = false;  // the stem's hook-direction property is 0
};

// Bars a stem of the duration code carries: eighth 1, sixteenth 2, ...; 0 or
// less for a quarter or longer.
inline int32_t BeamBarsOf(int32_t durationCode) {
  return durationCode - 4;
}

// The level array of a segment: entry 0 for the previous continuation
// (previousBars, 0 without one), the segment's stems, and a last entry for
// the next continuation (nextBars, 0 without one) at the segment's width.
std::vector<TBeamStemLevels> ComputeBeamLevels(const std::vector<TBeamStemInput>& stems,
                                               int32_t previousBars, int32_t nextBars,
                                               int32_t segmentWidth);
