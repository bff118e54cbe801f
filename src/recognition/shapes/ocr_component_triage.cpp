#include "recognition/shapes/ocr_component_triage.h"

#include <cstdint>

#include "recognition/shapes/bilevel_image.h"

namespace nv::recognition {
namespace {

// Measured as right - left and bottom - top, one less than the pixels.
constexpr int32_t kTriageMinExtent = 2;
constexpr int32_t kTriageLowMark = 12;
constexpr int32_t kTriageDotMaxWidth = 12;
constexpr int32_t kTriageTooLow = 6;
constexpr double kTriageDotFill = 0.8;
constexpr double kTriageDotMinRatio = 0.8;
constexpr double kTriageDotMaxRatio = 1.2;
constexpr double kTriageDashMinRatio = 1.5;
constexpr double kTriageDashFill = 0.8;

int32_t InkIn(const CImage& image, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  int32_t ink = 0;
  for (int32_t y = top; y <= bottom; ++y)
    for (int32_t x = left; x <= right; ++x) ink += image.GetPixel(x, y) != 0 ? 1 : 0;
  return ink;
}

// A round blot: its inside nearly all ink, about as wide as high.
bool IsOcrDot(const CImage& image, int32_t w, int32_t h) {
  if (w <= 2 || h < 3) return false;
  const double fill = static_cast<double>(InkIn(image, 1, 1, w - 2, h - 2)) / ((w - 2) * (h - 2));
  const double ratio = static_cast<double>(w) / h;
  return fill >= kTriageDotFill && ratio >= kTriageDotMinRatio && ratio <= kTriageDotMaxRatio;
}

// A flat stroke. The whole box's ink is held against the inside's area,
// so a thin dash passes easily. A stroke two or three pixels high has no
// inside: its fill is its whole box's. Lyric hyphens are three rows thin
// at 300 dpi and extenders two, and without them no syllable would keep
// its hyphen or its extender.
bool IsOcrDash(const CImage& image, int32_t w, int32_t h) {
  if (w <= 2 || h < 1 || static_cast<double>(w) / h < kTriageDashMinRatio) return false;
  if (h <= 2)
    return static_cast<double>(InkIn(image, 0, 0, w, h)) / ((w + 1) * (h + 1)) > kTriageDashFill;
  return static_cast<double>(InkIn(image, 0, 0, w - 1, h - 1)) / ((w - 2) * (h - 2)) >
         kTriageDashFill;
}

}  // namespace

TOcrTriage TriageOcrComponent(const CImage& component) {
  const int32_t w = component.Width() - 1;
  const int32_t h = component.Height() - 1;
  // Two rows carry no character's shape, but a text font's underscore at
  // ordinary sizes is that thin: a solid bar of two rows is kept as a dash,
  // and the line it joins decides whether it is an underscore.
  if (h < kTriageMinExtent)
    return h == 1 && IsOcrDash(component, w, h) ? TOcrTriage::kDash : TOcrTriage::kIgnore;
  if (h < kTriageLowMark) {
    if (w < kTriageDotMaxWidth && IsOcrDot(component, w, h)) return TOcrTriage::kDot;
    if (IsOcrDash(component, w, h)) return TOcrTriage::kDash;
    if (h <= kTriageTooLow) return TOcrTriage::kIgnore;
  }
  return TOcrTriage::kClassify;
}

}  // namespace nv::recognition
