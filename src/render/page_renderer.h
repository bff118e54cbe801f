#pragma once
// Draws laid-out pages of a part: onto a painter (the score view) or into
// an image (pictures, tools/vazrender). A scale of 100 percent shows a page
// at its real size on a 96 dpi screen. The part is laid out first when it
// never was.
#include <string>

#include "platform/geometry.h"

class CScore;
class CScoreLayoutPainter;
class CSymbolPainter;
class ILayoutEditContext;
class QImage;
class QPainter;

namespace render {

inline constexpr double kScreenDotsPerInch = 96.0;
// Layout units (1/360 mm) per inch.
inline constexpr double kLayoutUnitsPerInch = 9144.0;

// Pixels per layout unit at the scale.
constexpr double PixelsPerLayoutUnit(double scalePercent) {
  return scalePercent * 0.01 * kScreenDotsPerInch / kLayoutUnitsPerInch;
}

struct TPageRenderRequest {
  int part = 0;  // index among the score's parts
  int page = 0;  // index among the part's pages
  double scalePercent = 100.0;
  // What the editor wants shown (null: plain black, as printed).
  const ILayoutEditContext* context = nullptr;
};

// The number of pages of the part; 0 for a part out of range.
int CountPages(CScore& score, int part);
// The page's size in layout units; empty for a page out of range.
CSize GetPageSize(CScore& score, int part, int page);
// The page's size in pixels at the scale (rounded up); empty for a page out
// of range.
CSize GetPageImageSize(CScore& score, const TPageRenderRequest& request);

// Draws the page with its top-left corner at the painter's origin; false
// for a part or page out of range.
bool DrawPage(CScore& score, const TPageRenderRequest& request, QPainter& painter);
// DrawPage through the caller's painters (which may record what they draw);
// the layout painter must draw through the symbol painter.
bool DrawPageWith(CScore& score, const TPageRenderRequest& request, QPainter& painter,
                  CSymbolPainter& symbols, CScoreLayoutPainter& layoutPainter);
// A white image of the page's size with the page drawn on it; false (and a
// message) for a part or page out of range.
bool RenderPage(CScore& score, const TPageRenderRequest& request, QImage& image,
                std::string* error = nullptr);

}  // namespace render
