#pragma once
// A triplet mark found on a page: the bracket's two halves (either may
// still be missing while the search goes on), the box around them and the
// side of the notes it lies on. Only a mark with both halves becomes a
// tuplet in the score, and only such a mark keeps arcs from being taken
// where its bracket and number are.
#include <cstdint>

#include "platform/geometry.h"

struct CTriplet {
  // +1 below the notes (hooks pointing up), -1 above them, 0 not known.
  int32_t side = 0;
  int32_t stave = 0;
  CRect box;
  CRect leftHalf;
  CRect rightHalf;
  // Found by the bracket search, whose halves may still be joined.
  bool fromBracket = false;

  bool IsComplete() const { return !leftHalf.IsRectEmpty() && !rightHalf.IsRectEmpty(); }
  bool HasOneHalf() const { return leftHalf.IsRectEmpty() != rightHalf.IsRectEmpty(); }
  // Stores a half; the box grows to hold it.
  void SetLeftHalf(const CRect& half);
  void SetRightHalf(const CRect& half);
  // Where the number stands: between the halves (or the `width` columns
  // beyond the inner edge of a single half), from the box's rows reaching
  // a box height further away from the notes.
  CRect GetNumberBox(int width) const;

 private:
  // The box takes a new half's rows, and its outer edge on that side.
  void GrowBox(const CRect& half, bool left);
};
