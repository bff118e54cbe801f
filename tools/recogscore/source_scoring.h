#pragma once
// Measures a score recognised from pages that another program engraved
// against the score the pages were engraved from. Nothing is known of
// where the other program put its symbols, so the comparison is by music:
// each normal staff of either score is read as a row of measures, the rows
// are paired in order, and within a pair the measures by the order-keeping
// alignment that pairs the most notes, so that a measure missed or split
// costs only its own notes. A note is right when a note of the same
// sounding key stands at the same time in the paired measure (a head drawn
// on a neighbouring staff counts there). A barline is right for every
// paired measure that holds a right note or, in both, no note; a clef, key
// or time signature when the paired measure changes to the same one (a
// row's first measure always does). Grace notes and the measures of
// multi-measure rests are not counted.
#include <cstdint>
#include <vector>

#include "recognition_scoring.h"

class CScore;

namespace nv::recogkit {

// One measure of a staff as the comparison reads it.
struct TMusicMeasure {
  // Each note's sounding key and its time in the measure (score time,
  // rounded to a 48th of a quarter), sorted.
  std::vector<std::pair<int32_t, int32_t>> notes;
  // The clef, key and time in effect, and whether each changes here.
  int32_t clef = 0, key = 0, time = 0;
  bool clefChanges = false, keyChanges = false, timeChanges = false;
};
using TMusicRow = std::vector<TMusicMeasure>;

// The rows of the score's normal staves, part after part. Computes the
// timing of every measure first.
std::vector<TMusicRow> MusicRows(CScore& score);

// The figures of the classes note, barline, clef, key and time.
TScoreReport CompareMusic(const std::vector<TMusicRow>& truth,
                          const std::vector<TMusicRow>& result);

}  // namespace nv::recogkit
