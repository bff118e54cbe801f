#pragma once
// The digits of time signatures, read by a hand-made decision procedure over
// the black-pixel profiles of the digit's box: 1 to 9, and "1x" (10 + x)
// from a wide box. 0 means that no digit was read. A box the procedure
// cannot read is matched against the digits of many faces.
#include <span>

#include "recognition/control/run_image.h"
#include "recognition/staffsigns/digit_likeness.h"

class CDigitClassifier {
 public:
  CDigitClassifier(const CRunImage& image, int unit)
      : m_image(image), m_unit(unit < 1 ? 1 : unit) {}

  // The prototypes a box the procedure cannot read is matched against,
  // those of `skipFace` passed over: to measure the reader on a face it
  // has not seen (none: the procedure alone).
  void UsePrototypes(std::span<const TDigitPrototype> prototypes, int skipFace = -1) {
    m_prototypes = prototypes;
    m_skipFace = skipFace;
  }

  // The digit of a box between the staff lines `upper` and `lower`, crossed
  // by the line `middle`.
  int ReadDigit(const TShortRect& box, int upper, int middle, int lower) const;
  int ClassifyDigit(const TShortRect& box, int middle) const;
  // The box's left and right edges pulled in to the black extent, looking
  // only at rows away from the box's top, bottom and middle line.
  void TrimDigitBox(TShortRect* box, int middle) const;
  // 0, 3, 6, 8 or 9 from the shapes of the upper and the lower half;
  // `strong` when the halves leave no doubt.
  int ClassifyLoops(const TShortRect& box, bool* strong) const;
  // The loop code of one half (mode 1 the upper, 0 the lower): 0x300 open
  // to the left, 3 open to the right, 0x200 (2) the thinner stroke on the
  // left (right), 0 closed and even, -1 no loop.
  int AnalyseHalfLoop(const TShortRect& half, int lastRow, int mode) const;
  int TestFive(const TShortRect& box) const;
  int TestFour(const TShortRect& box, int length) const;

 private:
  // "1x" as 10 + x: a full-height stroke, a gap, then a digit; else 0.
  // The digit after the 1 is read by the procedure, or by its likeness
  // when `match`.
  int ReadOneAndDigit(const TShortRect& box, int middle, bool match) const;
  // The digit by its likeness to the prototypes; 0 when none is near.
  int MatchDigit(const TShortRect& box, int middle) const;

  const CRunImage& m_image;
  int m_unit;
  std::span<const TDigitPrototype> m_prototypes = DigitPrototypes();
  int m_skipFace = -1;
};
