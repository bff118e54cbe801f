#pragma once
// The accidentals in front of the heads of one chord: a sharp, natural,
// flat, double flat or double sharp left of each head, one accidental for
// one head only, and the chord's accidentals in columns further left. The
// sharp, natural and flat are graded by the key signature's shape tests.
// The codes are the score model's (accidentals::kSharp, ...).
#include <cstdint>
#include <utility>

#include "recognition/control/run_image.h"
#include "recognition/control/stave_table.h"

namespace nv::recognition {

inline constexpr int kChordHeadLimit = 16;

// What the sharp and natural point tests make of one window: the code and
// score of the stronger, a sharp below its least score counting as none
// (code 0 when neither is left).
struct TAccidentalGrade {
  int code = 0;
  int score = 0;
};
TAccidentalGrade GradeSharpOrNatural(int sharpScore, int naturalScore);

}  // namespace nv::recognition

class CNoteAccidentals {
 public:
  // One head's candidate: where, which, how sure (0 none).
  struct TCandidate {
    TShortRect rect;
    int code = 0;
    int score = 0;
  };
  // The search state of one head.
  struct THead {
    bool pending = true;
    int left = 0, top = 0, bottom = 0;  // the search box's edges
    int position = 0;
    int centre = 0;
    TCandidate chosen, flat, doubleSharp, secondFlat;
    bool HasResult() const { return chosen.score > 0; }
  };

  CNoteAccidentals(const CRunImage& image, const TStaveRecord& stave);

  // `boxes` hold the heads' search boxes (left edge at the stem for heads
  // right of it) and `codes` their position codes; on return a head with
  // an accidental has its rectangle in its box and its code, the others 0.
  // Whether any head got one.
  bool Find(TShortRect* boxes, int* codes, int count) const;

  int TestDoubleSharp(const THead& head, TCandidate* out) const;
  int TestSharpOrNatural(const THead& head, TCandidate* out) const;
  int TestFlat(const THead& head, TCandidate* out) const;
  // Settles the head's candidates into `chosen`; whether it has a result.
  bool ChooseAccidental(THead& head) const;

 private:
  // The flat and what stands directly left of it: a second flat makes a
  // double flat, a sharp or natural as close is taken in with it.
  void ExtendFlat(THead& head) const;
  // The longest vertical black run of column x within top..bottom, runs
  // less than `join` apart counted as one: its length, or its rows
  // [first, end).
  int LongestRun(int x, int top, int bottom, int join) const;
  std::pair<int, int> LongestRunSpan(int x, int top, int bottom, int join) const;
  // The middle row of a sharp's or natural's strokes; -1 for other signs.
  int StrokeMiddle(const TCandidate& sign) const;

  const CRunImage& m_image;
  const TStaveRecord& m_stave;
  int m_height = 0;  // H: the stave height at the first sample
  int m_top = 0, m_bottom = 0;
};
