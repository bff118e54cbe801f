#pragma once
// The rules by which the scanner client fits the settings it asks for to
// what a device offers, without a device: a value brought into an option's
// constraint, a brightness or contrast of the -1000 .. 1000 scale put onto
// an option's range, and the crop that turns the frame a device scanned
// back into the frame that was asked for.
#include <cstdint>
#include <vector>

#include "platform/geometry.h"

namespace nv {

// What values a device option takes.
struct TScanConstraint {
  enum Kind { kAny, kRange, kList };
  Kind kind = kAny;
  // kRange: minimum .. maximum in steps of `quantum` from the minimum (0:
  // any value between).
  double minimum = 0;
  double maximum = 0;
  double quantum = 0;
  // kList: the values in the device's order.
  std::vector<double> values;
};

// The value the option takes for a request: a range clamps it and moves it
// to the nearest step (never beyond the maximum); a list gives its nearest
// value, the first of two equally near; without a constraint the request.
double NearestScanValue(const TScanConstraint& constraint, double requested);

// A brightness or contrast of -1000 .. 1000 (clamped) on the option's
// range, linearly, end to end, then to its nearest allowed value. Without a
// range the value itself.
double ScaleScanLevel(const TScanConstraint& constraint, int32_t level);

// A frame on the bed, in inches.
struct TScanFrame {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};

// The part of a scanned page of width x height pixels that shows the
// requested frame when the device scanned `scanned` instead (both frames in
// the same unit): each edge in proportion, truncated, and kept on the page.
// The whole page when the scanned frame is empty in either direction.
CRect CropToRequestedFrame(int32_t width, int32_t height, const TScanFrame& requested,
                           const TScanFrame& scanned);

// ---- the scan dialog's rules
inline constexpr int32_t kPrescanDpi = 100;
inline constexpr int32_t kWantedStaffSpacing = 23;  // pixels between staff lines

// The resolution proposed by a prescan whose staff lines are `spacing`
// pixels apart: the one at which they would be 23 apart, in tens of dpi,
// within 150 .. 600. 0 without a spacing.
int32_t ProposeScanResolution(int32_t prescanSpacing);

// After a page at `resolution` dpi whose staff lines are `spacing` pixels
// apart: the resolution to advise a rescan at, or 0 when nothing is to be
// asked (no spacing, a spacing within 4 of 23, an advice within 10 of the
// resolution, or two rescans already in this run).
int32_t RescanAdvice(int32_t resolution, int32_t spacing, int rescansThisRun);

// A crop rectangle drawn on the preview (preview pixels of a prescan
// reduced by `reduction`) as a frame on the bed in inches, kept on the
// prescanned bed.
TScanFrame PreviewRectToFrame(const CRect& crop, CSize preview, int32_t reduction);

inline constexpr int32_t kLeastScanDpi = 150;
inline constexpr int32_t kMostScanDpi = 600;
inline constexpr int32_t kMostScanBrightness = 100;  // and its negative
inline constexpr int kMostScanPages = 32;

// The steps of the resolution and brightness scroll bars.
enum class ScanScroll { kLineUp, kLineDown, kPageUp, kPageDown };
// Lines of 1 dpi, pages to the previous or next multiple of 25, within
// 150 .. 600.
int32_t ScrollScanResolution(int32_t dpi, ScanScroll step);
// Lines of 1, pages of 10, within -100 .. 100.
int32_t ScrollScanBrightness(int32_t level, ScanScroll step);

// The edges of the crop frame a point grabs: bits of left, top, right and
// bottom; 0 for none.
inline constexpr unsigned kCropLeft = 1;
inline constexpr unsigned kCropTop = 2;
inline constexpr unsigned kCropRight = 4;
inline constexpr unsigned kCropBottom = 8;
// Half the width of the band along each edge that grabs it: 8, or a
// quarter of the frame's shorter side when that side, rounded down to a
// multiple of 4, is 28 or less.
int32_t CropEdgeBand(const CRect& frame);
unsigned HitCropEdges(const CRect& frame, CPoint point);
enum class CropCursor {
  kCross,
  kSizeWestEast,
  kSizeNorthSouth,
  kSizeNorthWestSouthEast,
  kSizeNorthEastSouthWest
};
CropCursor CropCursorForEdges(unsigned edges);

// The pages of a flatbed run, which may span several Scans (Next Page).
class CFlatbedRun {
 public:
  // A Scan asked for `pageCount` pages: false, and nothing happens, for a
  // count outside 1 .. 32. The count is taken on the run's first Scan; a
  // later one goes on with the pages still planned.
  bool Start(int pageCount);
  // A page was scanned and kept. True when the next-page dialog follows
  // (more pages planned, or Multiple on), false when the run is complete.
  bool PageAdded(bool multiple);
  // The run's pages were discarded: the next Scan starts a new run.
  void Reset() { *this = CFlatbedRun(); }

  bool IsStarted() const { return m_started; }
  int GetScanned() const { return m_scanned; }
  int GetPlanned() const { return m_planned; }

 private:
  bool m_started = false;
  int m_scanned = 0;
  int m_planned = 0;
  int m_count = 0;  // pages still to scan
};

}  // namespace nv
