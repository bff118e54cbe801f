#pragma once
// Grace notes left of a chord: the area before the chord's heads is
// searched for a short stroke with a small head at its foot, and what is
// found is cropped and shown to the trained grace-note classifier.
#include <cstdint>
#include <functional>

#include "platform/geometry.h"

class CImage;
class CLocStaveParams;
class CLocStem;
class CRunImage;

// The class character of a crop (the grace-note classifier's answers),
// given the crop and the area it was cut from.
using TGraceCropClassifier = std::function<char(const CImage&, const CRect&)>;

class CGraceNoteSearch {
 public:
  // Without a classifier the trained grace-note classifier judges.
  CGraceNoteSearch(const CRunImage& image, const CLocStaveParams& params,
                   TGraceCropClassifier classify = {});

  // 1 when a grace note lies left of the stem's chord: its area and the
  // staff position code of its head.
  int FindGraceNote(const CLocStem& stem, CRect& area, int& position) const;
  // Narrows the area to a grace note's stroke and head; false when none.
  // `raised`: rows the area's top was raised above the chord's and the
  // stave's, which the limit on its rise up a stroke does not count.
  bool TestGraceArea(CRect& area, int raised) const;
  // The staff position code (128 the bottom line, 136 the top line) of the
  // rectangle's centre.
  int PositionCodeAt(const CRect& rect) const;

 private:
  // A thin stroke on a turned page steps a column aside along its length:
  // the run [start, end) of column x goes on in a neighbouring column where
  // it ends, up and down within the area's rows, as far as a turned stroke
  // strays from its column (StrayReach); a worn one goes on past a worn
  // gap.
  void FollowStroke(int x, int& start, int& end, const CRect& area) const;
  // How far a turned stroke strays from its column: an eighth of a gap
  // (two columns over three gaps at 2 degrees); a wave swings further.
  int StrayReach() const;
  // The stave's staff-line thickness in rows (0 without a stave).
  int LineWeight() const;
  // Whether a black run [start, end) of a column is longer than a staff
  // line is thick: a line under a grace head is no piece of its stroke.
  bool IsStrokePiece(int start, int end) const;
  // Whether the rows [top, bottom) are a gap worn through a stroke at
  // column x: no longer than the stem search bridges inside a stroke (0.3
  // line gaps), and white as far as the stroke may stray and a column
  // more, so that a wave swinging aside and back is not bridged.
  bool WornGap(int x, int top, int bottom) const;

  const CRunImage& m_image;
  const CLocStaveParams& m_params;
  TGraceCropClassifier m_classify;
};
