#pragma once
// The sharp, flat and natural tests: a matcher finds the accidental's box
// in a window at a staff position, a shape test scores the box from the
// column and row profiles of its parts (0 = rejected, else a confidence of
// 1..1000). The key-signature walk and the accidentals at noteheads use
// them. Stateless: every call reads the page's runs.
#include <cstdint>
#include <vector>

#include "recognition/control/run_image.h"
#include "recognition/control/stave_table.h"

namespace nv::recognition {

// The kind tags of the key walk.
inline constexpr int kSharpTag = 16;
inline constexpr int kFlatTag = 1;

// The first column equal to the key, or the highest column above
// key - tolerance seen before the profile first drops below that; -1 when
// none rises above it.
int FindFirstPeak(const std::vector<int16_t>& profile, int key, int tolerance);
// The same scanning from `last` towards 0.
int FindLastPeak(const std::vector<int16_t>& profile, int last, int key, int tolerance);
// At most one falling stretch: a fall followed by values that do not rise
// counts once, a rise after it ends the stretch.
bool IsUnimodal(const std::vector<int16_t>& profile);
// The y of a staff position code (128 the bottom line, one step per line
// or space) from the five lines, top first.
int StaffPositionY(int code, const int32_t lines[5]);

}  // namespace nv::recognition

class CAccidentalMatcher {
 public:
  CAccidentalMatcher(const CRunImage& image, const TStaveRecord& stave)
      : m_image(image), m_stave(stave) {}

  // The accidental at the staff position in the window (left and right x
  // of `*entry`): its score, and on success its box in `*entry`.
  int MatchSharp(TShortRect* entry, int code) const;
  int MatchFlat(TShortRect* entry, int code) const;
  // By the walk's kind tag: 16 sharp, 1 flat; 0 for any other tag.
  int MatchAccidental(int tag, TShortRect* entry, int code) const;

  // The shape tests over a box; `y` the row of the staff position, `e` half
  // the box width, `v` half its height, `h` the stave height.
  int ScoreSharpShape(const TShortRect& box, TShortRect* entry, int y, int e, int v, int h) const;
  int ScoreNaturalShape(const TShortRect& box, TShortRect* entry, int y, int e, int v, int h) const;
  int ScoreFlatShape(const TShortRect& box, TShortRect* entry, int y, int h) const;

  // Per column of the range, the vertical black run through row y (0 where
  // the pixel is white), plus the runs a gap of `gap` beyond either end
  // when that end lies within `reach` of y.
  std::vector<int16_t> JoinedRunProfile(int left, int right, int y, int gap, int reach) const;
  std::vector<int16_t> RunProfile(int left, int right, int y) const;
  // The gaps a sharp's or natural's and a flat's strokes are joined across;
  // the search at noteheads measures its strokes as the grading does.
  static constexpr int kSharpStrokeGap = 4;
  static constexpr int kFlatStrokeGap = 3;

 private:
  struct TLines {
    int32_t y[5];
    int Height() const { return y[4] - y[0]; }
  };
  TLines LinesAt(int x) const;
  TRunProfile Columns(int left, int top, int right, int bottom) const;
  TRunProfile Rows(int left, int top, int right, int bottom) const;
  // The most rows of [top, bottom) that any column of [left, right) has
  // black in itself or in a column beside it.
  int SteppingColumnMax(int left, int top, int right, int bottom) const;
  // The sharp and natural tests share the frame: two strokes in the upper
  // and lower part, the space between them and the beams.
  int ScoreStrokes(const TShortRect& box, int y, int e, int v, int h, bool natural) const;

  const CRunImage& m_image;
  const TStaveRecord& m_stave;
};
