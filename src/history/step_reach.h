#pragma once
// What a finished step of the history changed, as far as the score is
// concerned: the bars whose measures its score atoms address. Undo and
// redo settle (time, measure, lay out) only those bars when the step
// reaches no further.
#include <vector>

#include "model/score_types.h"

class COperation;

struct TStepBar {
  ObjectId part = 0;
  ObjectId bar = 0;
  bool operator==(const TStepBar&) const = default;
};

// The bars of the step's score atoms, each once, in the order first met;
// false when the step reaches further than its bars (an atom that reaches
// past its bar, or a step without any score atom).
bool CollectStepBars(const COperation& step, std::vector<TStepBar>& bars);
