#include "notation/beam_levels.h"

#include <algorithm>

std::vector<TBeamStemLevels> ComputeBeamLevels(const std::vector<TBeamStemInput>& stems,
                                               int32_t previousBars, int32_t nextBars,
                                               int32_t segmentWidth) {
  const size_t count = stems.size();
  std::vector<TBeamStemLevels> levels(count + 2);
  levels[0].right = levels[0].own = previousBars;
  levels[count + 1].x = segmentWidth;
  levels[count + 1].left = levels[count + 1].own = nextBars;
  for (size_t i = 1; i <= count; ++i) {
    levels[i].x = stems[i - 1].x;
    levels[i].own = BeamBarsOf(stems[i - 1].durationCode);
    levels[i].hookLeft = stems[i - 1].hookLeft ? 1 : 0;
  }
  for (size_t i = 1; i <= count; ++i) {
    levels[i].left = std::min(levels[i - 1].own, levels[i].own);
    levels[i].right = std::min(levels[i + 1].own, levels[i].own);
  }
  // A stem with more bars than both neighbours draws the extra ones as a
  // hook: toward the inside of the beam at its ends, else to the side its
  // property asks for.
  for (size_t i = 1; i <= count; ++i) {
    TBeamStemLevels& entry = levels[i];
    if (entry.own == entry.left || entry.own == entry.right) continue;
    if (i == count && levels[count + 1].left == 0)
      entry.left = entry.own;
    else if (i == 1 && levels[0].right == 0)
      entry.right = entry.own;
    else if (entry.hookLeft)
      entry.left = entry.own;
    else
      entry.right = entry.own;
  }
  return levels;
}
