#pragma once
// How well a candidate box of a clef zone holds a clef, as a fuzzy score
// between 0 and 1 from shape features measured on the run-length image.
// The callers compare the score with their own thresholds. Stateless: each
// call reads the page's runs and nothing else.
#include "recognition/control/run_image.h"
#include "recognition/control/stave_table.h"

class CClefScorer {
 public:
  explicit CClefScorer(const CRunImage& image) : m_image(image) {}

  // A C clef: a full-height thick bar on the left and two arcs on the right.
  // When the score is nonzero the box's top and bottom become the measured
  // body's top and bottom.
  double ScoreCClef(TShortRect* box) const;

  // The four staff spaces crossing the box, as first and last row relative
  // to the box top, each kept `unit` rows clear of the lines around it and
  // clipped to the box.
  static void GetStaffSpacesInBox(const TStaveRecord& stave, int unit, const TShortRect& box,
                                  int spaces[4][2]);

 private:
  const CRunImage& m_image;
};
