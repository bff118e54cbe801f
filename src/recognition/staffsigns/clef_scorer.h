#pragma once
// How well a candidate box of a clef zone holds a clef, as a fuzzy score
// between 0 and 1 from shape features measured on the run-length image.
// The callers compare the score with their own thresholds. Stateless: each
// call reads the page's runs and nothing else.
#include "recognition/control/run_image.h"
#include "recognition/control/stave_table.h"

class CRecogEngine;

class CClefScorer {
 public:
  // The stave, when given, tells the bass and treble scorers where its
  // lines cross the box; the engine, when given, finds the bass clef's dots.
  explicit CClefScorer(const CRunImage& image, const TStaveRecord* stave = nullptr,
                       const CRecogEngine* engine = nullptr)
      : m_image(image), m_stave(stave), m_engine(engine) {}

  // Modes of the bass and treble scorers: a clef at the stave start, or a
  // clef change inside a measure (smaller, nearer the stave).
  static constexpr int kChangeMode = 0;
  static constexpr int kStartMode = 1;

  // A C clef: a full-height thick bar on the left and two arcs on the right.
  // When the score is nonzero the box's top and bottom become the measured
  // body's top and bottom.
  double ScoreCClef(TShortRect* box) const;
  // A bass clef: a curve opening to the left with two dots right of it. The
  // box's right edge grows over the dots found.
  double ScoreBassClef(TShortRect* box, int mode) const;
  // A treble clef: a tall body with a loop above and a round loop below.
  // The box becomes the measured body.
  double ScoreTrebleClef(TShortRect* box, int mode) const;

  // The four staff spaces crossing the box, as first and last row relative
  // to the box top, each kept `unit` rows clear of the lines around it and
  // clipped to the box.
  static void GetStaffSpacesInBox(const TStaveRecord& stave, int unit, const TShortRect& box,
                                  int spaces[4][2]);

 private:
  const CRunImage& m_image;
  const TStaveRecord* m_stave;
  const CRecogEngine* m_engine;
};
