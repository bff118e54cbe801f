#pragma once
// How text is measured before layout: the size of a text block in its
// style's font at 100 %, in layout units. The drawing layer measures with a
// device context; the score only asks.
#include "platform/geometry.h"

struct TTextBlock;

class ITextMeasure {
 public:
  // The text style index of lyric syllables.
  static constexpr int kLyricStyle = 1;

  virtual ~ITextMeasure() = default;
  // Width of the widest line and height of all lines; zero for a style the
  // score does not have.
  virtual CSize MeasureBlock(const TTextBlock& block) const = 0;
};
