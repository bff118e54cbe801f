/*
 * Converts between image pixels and zoomed view coordinates, follows a rectangle that is dragged,
 * and draws pen lines, erasures and pasted images into a page. The drawing code first asks
 * CanToolDrawOn, clips to the page, and then passes gray values through ToolGrayAt and
 * ToolPutGray, which hide whether a pixel takes 1 or 8 bits. A drag runs through Begin, Move for
 * each step, and End, sharing the tracker's rect, kind and last point. HitTest yields a kind that
 * Begin accepts.
 */
#include "imaging/image_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "imaging/image_ops.h"
#include "imaging/image_pixels.h"

namespace nv {
namespace {

// An index outside the table is clamped to its nearest end, so the table is never read out of
// range.
double ZoomFactor(int zoomIndex) {
  const int index = std::clamp(zoomIndex, 0, static_cast<int>(kImageZoomPercents.size()) - 1);
  return kImageZoomPercents[static_cast<size_t>(index)] * 0.01;
}

bool IsOneBitImage(const TImage* image) {
  return image && image->dib && GetImageBitCount(image) == 1;
}

// Gray value 0 (black) .. 255 of a pixel of a bilevel or 8-bit image.
uint8_t ToolGrayAt(const TImage* image, int32_t x, int32_t y) {
  const uint8_t* row = pixels::Row(image, y);
  if (IsOneBitImage(image)) return pixels::GetBit(row, x) ? 0 : 255;
  return row[x];
}

// On a bilevel page, gray below 128 becomes a set bit and the rest clears it, so existing ink can
// also be painted over.
void ToolPutGray(TImage* image, int32_t x, int32_t y, uint8_t gray) {
  uint8_t* row = pixels::Row(image, y);
  if (IsOneBitImage(image))
    pixels::PutBit(row, x, gray < 128);
  else
    row[x] = gray;
}

// ToolGrayAt and ToolPutGray check neither the image nor the coordinates, so callers must pass
// this test and clip first.
bool CanToolDrawOn(const TImage* image) {
  return image && image->dib && (GetImageBitCount(image) == 1 || GetImageBitCount(image) == 8);
}

void StampPen(TImage* page, CPoint at, int32_t width, uint8_t gray) {
  const int32_t w = std::max(width, 1);
  // The stamp covers exactly w pixels each way; even widths reach one pixel further right and
  // down. Width 3 runs from -1 to 1, width 4 from -1 to 2.
  const int32_t low = -(w - 1) / 2;
  const int32_t high = w / 2;
  // Wider pens are round, as a drawn line's ends are.
  const double radius = w / 2.0;
  // Even pens have their centre between two pixels. For width 4 it is 0.5, so a corner lies about
  // 2.12 away, beyond the radius of 2, and is left out.
  const double centre = (low + high) / 2.0;
  for (int32_t dy = low; dy <= high; ++dy) {
    const int32_t y = at.y + dy;
    // Clipping is done per pixel, so a pen whose centre is off the page still marks the part that
    // overlaps it.
    if (y < 0 || y >= GetImageHeight(page)) continue;
    for (int32_t dx = low; dx <= high; ++dx) {
      const int32_t x = at.x + dx;
      if (x < 0 || x >= GetImageWidth(page)) continue;
      if (w > 2 && std::hypot(dx - centre, dy - centre) > radius) continue;
      ToolPutGray(page, x, y, gray);
    }
  }
}

}  // namespace

int32_t ImageToView(int32_t pixel, int zoomIndex) {
  return static_cast<int32_t>(std::trunc(pixel * ZoomFactor(zoomIndex)));
}

// Both directions cut towards 0, so a round trip can lose pixels: at a factor of 0.5, pixel 3 goes
// to view 1, which comes back as 2.
int32_t ViewToImage(int32_t view, int zoomIndex) {
  return static_cast<int32_t>(std::trunc(view / ZoomFactor(zoomIndex)));
}

CRect ImageToView(const CRect& rect, int zoomIndex) {
  return {ImageToView(rect.left, zoomIndex), ImageToView(rect.top, zoomIndex),
          ImageToView(rect.right, zoomIndex), ImageToView(rect.bottom, zoomIndex)};
}

CRect ViewToImage(const CRect& rect, int zoomIndex) {
  return {ViewToImage(rect.left, zoomIndex), ViewToImage(rect.top, zoomIndex),
          ViewToImage(rect.right, zoomIndex), ViewToImage(rect.bottom, zoomIndex)};
}

int ZoomInStep(int zoomIndex) {
  return std::min(zoomIndex + 1, static_cast<int>(kImageZoomPercents.size()) - 1);
}

// Stops at lowest, but an index already below it stays put instead of jumping up: with lowest 2,
// index 3 becomes 2 and index 1 remains 1.
int ZoomOutStep(int zoomIndex, int lowest) {
  return std::max(zoomIndex - 1, std::min(lowest, zoomIndex));
}

// A width that is not in the list selects item 0.
int PenWidthItem(int32_t width) {
  const auto* found = std::find(kPenWidths.begin(), kPenWidths.end(), width);
  return found == kPenWidths.end() ? 0 : static_cast<int>(found - kPenWidths.begin());
}

// The width is the character code of the first byte, not a number spelled in digits: a leading
// byte of 3 means width 3. Empty text, a zero byte and codes above 127, which are negative as
// signed char, give 1.
int32_t PenWidthFromItemText(std::string_view text) {
  const int32_t code = text.empty() ? 0 : static_cast<signed char>(text.front());
  return code > 0 ? code : 1;
}

// ---------------------------------------------------------------------------

CRect TImageTracker::Ordered() const {
  CRect ordered = rect;
  ordered.NormalizeRect();
  return ordered;
}

// During a drag the answer is the kind in progress, wherever the pointer is. Otherwise a band of 4
// on either side of the border acts as handles. For a square from 10 to 50, (12, 30) hits the left
// edge, (12, 12) the top left corner and (30, 30) the inside. A rectangle without width or height
// is never hit.
int32_t TImageTracker::HitTest(int32_t x, int32_t y) const {
  if (kind != kHitNone) return kind;
  const CRect r = Ordered();
  if (r.left == r.right || r.top == r.bottom) return kHitNone;
  CRect outer = r;
  outer.InflateRect(4, 4);
  if (!outer.PtInRect({x, y})) return kHitNone;
  CRect inner = r;
  inner.DeflateRect(4, 4);
  if (inner.PtInRect({x, y})) return kHitInside;
  if (x <= inner.left)
    return y < inner.top ? kHitTopLeft : y >= inner.bottom ? kHitBottomLeft : kHitLeft;
  if (x >= inner.right)
    return y < inner.top ? kHitTopRight : y >= inner.bottom ? kHitBottomRight : kHitRight;
  return y >= inner.bottom ? kHitBottom : kHitTop;
}

// With no handle given, a new empty rectangle starts at the point and is pulled by its bottom
// right corner. Kinds above kHitBottomLeft also start afresh, while the others go on with the
// existing rectangle.
int32_t TImageTracker::Begin(int32_t x, int32_t y, int32_t dragKind) {
  if (dragKind == kHitNone) {
    rect = {x, y, x, y};
    dragKind = kHitBottomRight;
  } else if (dragKind > kHitBottomLeft) {
    rect = {x, y, x, y};
  }
  kind = dragKind;
  last = {x, y};
  return kind;
}

// Moving the whole rectangle uses the step since the last point, so last must be updated after
// each call; edges and corners jump to the pointer itself. Edges may cross during a drag, which is
// why HitTest works on the ordered copy.
void TImageTracker::Move(int32_t x, int32_t y) {
  switch (kind) {
    case kHitInside: rect.OffsetRect(x - last.x, y - last.y); break;
    case kHitLeft: rect.left = x; break;
    case kHitRight: rect.right = x; break;
    case kHitTop: rect.top = y; break;
    case kHitBottom: rect.bottom = y; break;
    case kHitTopLeft: rect.left = x, rect.top = y; break;
    case kHitBottomRight:
    case kHitGrow: rect.right = x, rect.bottom = y; break;
    case kHitTopRight: rect.top = y, rect.right = x; break;
    case kHitBottomLeft: rect.left = x, rect.bottom = y; break;
    case kHitFromLast: rect = {last.x, last.y, x, y}; break;
    default: break;
  }
  last = {x, y};
}

// Returns false when the rectangle has shrunk to a point. With normalise, one that IsEmpty reports
// as empty is first reduced to its top left corner; without it, a flat drag from (5, 5) to (20, 5)
// still counts.
bool TImageTracker::End(bool normalise) {
  kind = kHitNone;
  if (normalise) {
    rect.NormalizeRect();
    if (IsEmpty()) rect = {rect.left, rect.top, rect.left, rect.top};
  }
  return !(rect.left == rect.right && rect.top == rect.bottom);
}

// ---------------------------------------------------------------------------

void DrawPenLine(TImage* page, CPoint from, CPoint to, int32_t width, uint32_t colour) {
  if (!CanToolDrawOn(page)) return;
  // Only pure black draws ink; any other colour paints white. The top byte is ignored.
  const uint8_t gray = (colour & 0xFFFFFF) == 0 ? 0 : 255;
  int32_t x = from.x, y = from.y;
  const int32_t dx = std::abs(to.x - x), dy = -std::abs(to.y - y);
  const int32_t sx = x < to.x ? 1 : -1, sy = y < to.y ? 1 : -1;
  // Integer line stepping: the error tells which axis is due, and both tests use the value taken
  // before either step, so x and y can advance together. From (0, 0) to (3, 1) the pen is stamped
  // at (0, 0), (1, 0), (2, 1) and (3, 1).
  int32_t error = dx + dy;
  for (;;) {
    StampPen(page, {x, y}, width, gray);
    if (x == to.x && y == to.y) break;
    const int32_t twice = 2 * error;
    if (twice >= dy) error += dy, x += sx;
    if (twice <= dx) error += dx, y += sy;
  }
}

void DrawPenStroke(TImage* page, const std::vector<CPoint>& points, int32_t width,
                   uint32_t colour) {
  // A single point draws one dot, because DrawPenLine stamps before it tests for the end; an empty
  // list draws nothing.
  if (points.size() == 1) DrawPenLine(page, points[0], points[0], width, colour);
  for (size_t i = 1; i < points.size(); ++i)
    DrawPenLine(page, points[i - 1], points[i], width, colour);
}

void ComposeFloating(TImage* page, const TImage* floating, int32_t left, int32_t top,
                     bool transparent, CSize size) {
  if (!CanToolDrawOn(page) || !CanToolDrawOn(floating)) return;
  // The size can only crop the floating image, never stretch it; 0 or less means its full extent.
  const int32_t width =
      size.cx > 0 ? std::min(size.cx, GetImageWidth(floating)) : GetImageWidth(floating);
  const int32_t height =
      size.cy > 0 ? std::min(size.cy, GetImageHeight(floating)) : GetImageHeight(floating);
  const int32_t x0 = std::max(left, 0), y0 = std::max(top, 0);
  const int32_t x1 = std::min(left + width, GetImageWidth(page));
  const int32_t y1 = std::min(top + height, GetImageHeight(page));
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) {
      // With left = -5, page column 0 reads floating column 5. Transparent keeps the darker of the
      // two pixels, so white parts let the page show through.
      const uint8_t over = ToolGrayAt(floating, x - left, y - top);
      ToolPutGray(page, x, y, transparent ? std::min(over, ToolGrayAt(page, x, y)) : over);
    }
}

// The right and bottom edges are excluded, and an area with swapped edges erases nothing.
void EraseArea(TImage* page, const CRect& area) {
  if (!CanToolDrawOn(page)) return;
  const int32_t x0 = std::max(area.left, 0), y0 = std::max(area.top, 0);
  const int32_t x1 = std::min(area.right, GetImageWidth(page));
  const int32_t y1 = std::min(area.bottom, GetImageHeight(page));
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) ToolPutGray(page, x, y, 255);
}

// Makes a new image that the caller owns and leaves the input alone. Colour goes through a
// temporary gray image first; depths other than 1, 8 and 24 give null. For a bilevel page, gray
// below 128 turns to ink.
TImage* ConvertToPageFormat(const TImage* image, bool bilevelPage) {
  if (!image || !image->dib) return nullptr;
  TImagePtr gray;
  const TImage* source = image;
  if (GetImageBitCount(image) == 24) {
    gray.reset(AllocImage());
    if (!gray || ConvertRgbToGray(gray.get(), image) != 0) return nullptr;
    source = gray.get();
  }
  if (!CanToolDrawOn(source)) return nullptr;
  TImagePtr result(AllocImage());
  if (!result) return nullptr;
  const int32_t width = GetImageWidth(source), height = GetImageHeight(source);
  if (InitImage(result.get(), height, width, bilevelPage ? kImageBilevel : kImageGray) != 0)
    return nullptr;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) ToolPutGray(result.get(), x, y, ToolGrayAt(source, x, y));
  CopyWholeDpi(result.get(), image);
  return result.release();
}

}  // namespace nv
