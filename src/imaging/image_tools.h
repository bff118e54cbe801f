#pragma once
// What the image window's tools need without a window: the zoom steps and
// the conversions between view and image pixels, the drag rectangle
// `TImageTracker`, and the pixel work of a finished tool (a pen line or
// stroke, a floating area laid onto the page, an erased area). Every drawing
// function touches only the pixels it covers and keeps the resolution.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "imaging/image.h"
#include "platform/geometry.h"

namespace nv {

// ---- zoom
inline constexpr std::array<int, 12> kImageZoomPercents = {8,  10, 12, 14,  16,  20,
                                                           25, 33, 50, 100, 200, 400};
inline constexpr int kImageZoomStart = 7;  // 33 %
// View pixel of an image pixel, and back (truncated toward zero).
int32_t ImageToView(int32_t pixel, int zoomIndex);
int32_t ViewToImage(int32_t view, int zoomIndex);
CRect ImageToView(const CRect& rect, int zoomIndex);
CRect ViewToImage(const CRect& rect, int zoomIndex);
// One step in or out, within the table; a zoom click out stops at 10 %.
int ZoomInStep(int zoomIndex);
int ZoomOutStep(int zoomIndex, int lowest = 0);
inline constexpr int kZoomClickLowest = 1;

// ---- the drag rectangle
enum TrackerHit : int32_t {
  kHitNone = 0,
  kHitInside = 1,
  kHitLeft = 2,
  kHitRight = 3,
  kHitTop = 4,
  kHitBottom = 5,
  kHitTopLeft = 6,
  kHitBottomRight = 7,  // also a new rectangle
  kHitTopRight = 8,
  kHitBottomLeft = 9,
  kHitGrow = 10,
  kHitFromLast = 11,
};

struct TImageTracker {
  CRect rect{0, 0, 0, 0};
  CPoint last{0, 0};
  int32_t kind = kHitNone;
  int32_t value = 0;

  int32_t HitTest(int32_t x, int32_t y) const;
  // Starts a drag of that kind at the point; answers the kind it runs.
  int32_t Begin(int32_t x, int32_t y, int32_t dragKind);
  void Move(int32_t x, int32_t y);
  // Ends the drag; with `normalise` the rectangle is ordered and an empty
  // one collapsed to its top-left. False only for a collapsed rectangle.
  bool End(bool normalise);
  bool IsDragging() const { return kind != kHitNone; }
  bool IsEmpty() const { return rect.left == rect.right || rect.top == rect.bottom; }
  void Clear() { *this = TImageTracker{}; }
  CRect Ordered() const;
};

// ---- pen widths of the line and brush tools, in menu order
inline constexpr std::array<int32_t, 11> kPenWidths = {1, 2, 3, 4, 5, 7, 10, 15, 20, 30, 50};
// The menu item of a width (0 for a width not in the list).
int PenWidthItem(int32_t width);
// The width an item of the width combo stands for: the code of the first
// character of its text, taken as a signed byte; 1 when that is not
// positive.
int32_t PenWidthFromItemText(std::string_view text);

// ---- pixel work (image pixels; colour 0 black, 0xFFFFFF white)
// A line of that width between two points, as a square pen drawn along it.
void DrawPenLine(TImage* page, CPoint from, CPoint to, int32_t width, uint32_t colour);
// The stroke's points joined in order.
void DrawPenStroke(TImage* page, const std::vector<CPoint>& points, int32_t width, uint32_t colour);
// Lays `floating` onto the page with its top-left at (left, top), cut to the
// page; opaque copies it, transparent keeps every black pixel of both (the
// page's format decides: a gray floating image on a bilevel page counts
// dark below the middle gray). Only `size` (when not empty) of the floating
// image is laid.
void ComposeFloating(TImage* page, const TImage* floating, int32_t left, int32_t top,
                     bool transparent, CSize size = {0, 0});
// Fills the area (cut to the page) with white.
void EraseArea(TImage* page, const CRect& area);
// An image brought to the page's format: bilevel for a bilevel page (gray
// and colour by the middle gray), else 8-bit gray. Null when it cannot be.
TImage* ConvertToPageFormat(const TImage* image, bool bilevelPage);

}  // namespace nv
