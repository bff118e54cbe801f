/*
 * Fits requested scan settings to a device's limits and relates frames in inches to page pixels,
 * as plain arithmetic on the arguments. Values and levels are fitted to an option's constraint
 * before a scan, and the page that comes back is cropped by comparing the requested frame with the
 * scanned one. CFlatbedRun alone keeps state between calls: Start opens or continues a run, and
 * PageAdded follows for each kept page.
 */
#include "imaging/scan_options.h"

#include <algorithm>
#include <cmath>

namespace nv {

double NearestScanValue(const TScanConstraint& constraint, double requested) {
  switch (constraint.kind) {
    case TScanConstraint::kRange: {
      const double low = std::min(constraint.minimum, constraint.maximum);
      const double high = std::max(constraint.minimum, constraint.maximum);
      const double clamped = std::clamp(requested, low, high);
      if (constraint.quantum <= 0) return clamped;
      const double steps = std::round((clamped - low) / constraint.quantum);
      // Rounding alone could pass the maximum: on 0 .. 10 in steps of 4, a request of 10 rounds
      // 2.5 steps up to 3, which is 12. The last whole step, 2, holds it at 8.
      const double lastStep = std::floor((high - low) / constraint.quantum);
      return low + std::min(steps, lastStep) * constraint.quantum;
    }
    case TScanConstraint::kList: {
      if (constraint.values.empty()) return requested;
      double best = constraint.values.front();
      for (const double value : constraint.values)
        if (std::abs(value - requested) < std::abs(best - requested)) best = value;
      return best;
    }
    case TScanConstraint::kAny: break;
  }
  return requested;
}

double ScaleScanLevel(const TScanConstraint& constraint, int32_t level) {
  if (constraint.kind != TScanConstraint::kRange) return level;
  // The level becomes a share of 0 .. 1: level 0 on a range of 0 .. 255 in steps of 1 gives 127.5,
  // then 128.
  const double share = (std::clamp(level, -1000, 1000) + 1000) / 2000.0;
  return NearestScanValue(constraint,
                          constraint.minimum + share * (constraint.maximum - constraint.minimum));
}

CRect CropToRequestedFrame(int32_t width, int32_t height, const TScanFrame& requested,
                           const TScanFrame& scanned) {
  const double scannedWidth = std::abs(scanned.right - scanned.left);
  const double scannedHeight = std::abs(scanned.bottom - scanned.top);
  if (scannedWidth <= 0 || scannedHeight <= 0) return CRect(0, 0, width, height);
  const auto part = [](int32_t pixels, double length, double whole) {
    return static_cast<int32_t>(pixels * length / whole);
  };
  // The far edges are the near edge plus a length, each truncated on its own: 850 pixels for 0 ..
  // 8.5 inches, asked for 1 .. 5, give left 100 and right 100 + 400.
  const int32_t left =
      std::min(part(width, std::abs(requested.left - scanned.left), scannedWidth), width);
  const int32_t top =
      std::min(part(height, std::abs(requested.top - scanned.top), scannedHeight), height);
  // Never beyond the page the device delivered.
  return CRect(
      left, top,
      std::min(left + part(width, std::abs(requested.right - requested.left), scannedWidth), width),
      std::min(top + part(height, std::abs(requested.bottom - requested.top), scannedHeight),
               height));
}

int32_t ProposeScanResolution(int32_t prescanSpacing) {
  if (prescanSpacing <= 0) return 0;
  // The integer divisions run left to right and truncate to tens: a spacing of 9 gives 2300 / 9 =
  // 255, then 250.
  return std::clamp(kPrescanDpi * kWantedStaffSpacing / prescanSpacing / 10 * 10, 150, 600);
}

int32_t RescanAdvice(int32_t resolution, int32_t spacing, int rescansThisRun) {
  constexpr int kMostRescans = 2;
  if (spacing <= 0 || std::abs(spacing - kWantedStaffSpacing) <= 4 ||
      rescansThisRun >= kMostRescans)
    return 0;
  const int32_t tens = resolution * kWantedStaffSpacing / spacing / 10;
  const int32_t advice = tens <= 14 ? 150 : tens >= 60 ? 600 : tens * 10;
  // Compared after the limits are applied: 600 dpi with a spacing of 15 works out at 920, is held
  // at 600 and so gives no advice.
  return std::abs(advice - resolution) <= 10 ? 0 : advice;
}

TScanFrame PreviewRectToFrame(const CRect& crop, CSize preview, int32_t reduction) {
  const double inchesPerPixel = static_cast<double>(reduction) / kPrescanDpi;
  const auto edge = [inchesPerPixel](int32_t e, int32_t n) {
    // Measured from the preview's centre. An even n gives e * inchesPerPixel; an odd n gives half
    // a pixel less, so edge 0 falls below zero and needs the clamp in the result.
    return (e - (n + 1) / 2) * inchesPerPixel + n * inchesPerPixel / 2;
  };
  const double width = preview.cx * inchesPerPixel;
  const double height = preview.cy * inchesPerPixel;
  return TScanFrame{std::max(edge(crop.left, preview.cx), 0.0),
                    std::max(edge(crop.top, preview.cy), 0.0),
                    std::min(edge(crop.right, preview.cx), width),
                    std::min(edge(crop.bottom, preview.cy), height)};
}

int32_t ScrollScanResolution(int32_t dpi, ScanScroll step) {
  constexpr int32_t kPage = 25;
  switch (step) {
    case ScanScroll::kLineUp: --dpi; break;
    case ScanScroll::kLineDown: ++dpi; break;
    // Subtracting 1 first makes a multiple of 25 move a whole page: 200 goes to 175, while 210
    // goes to 200.
    case ScanScroll::kPageUp: dpi = (dpi - 1) / kPage * kPage; break;
    case ScanScroll::kPageDown: dpi = (dpi / kPage + 1) * kPage; break;
  }
  return std::clamp(dpi, kLeastScanDpi, kMostScanDpi);
}

int32_t ScrollScanBrightness(int32_t level, ScanScroll step) {
  constexpr int32_t kPage = 10;
  switch (step) {
    case ScanScroll::kLineUp: --level; break;
    case ScanScroll::kLineDown: ++level; break;
    case ScanScroll::kPageUp: level -= kPage; break;
    case ScanScroll::kPageDown: level += kPage; break;
  }
  return std::clamp(level, -kMostScanBrightness, kMostScanBrightness);
}

int32_t CropEdgeBand(const CRect& frame) {
  const int32_t shorter = std::min(std::abs(frame.Width()), std::abs(frame.Height()));
  // The two cases meet without a jump: a side of 31 gives 7, a side of 32 gives 8.
  return shorter / 4 * 4 <= 28 ? shorter / 4 : 8;
}

unsigned HitCropEdges(const CRect& frame, CPoint point) {
  const int32_t band = CropEdgeBand(frame);
  const bool inRows = point.y >= frame.top - band && point.y <= frame.bottom + band;
  const bool inColumns = point.x >= frame.left - band && point.x <= frame.right + band;
  unsigned edges = 0;
  // Left is tried before right, and top before bottom, so opposite edges are never combined, even
  // in a frame of no width or height.
  if (inRows && std::abs(point.x - frame.left) <= band)
    edges |= kCropLeft;
  else if (inRows && std::abs(point.x - frame.right) <= band)
    edges |= kCropRight;
  if (inColumns && std::abs(point.y - frame.top) <= band)
    edges |= kCropTop;
  else if (inColumns && std::abs(point.y - frame.bottom) <= band)
    edges |= kCropBottom;
  return edges;
}

CropCursor CropCursorForEdges(unsigned edges) {
  switch (edges) {
    case kCropLeft:
    case kCropRight: return CropCursor::kSizeWestEast;
    case kCropTop:
    case kCropBottom: return CropCursor::kSizeNorthSouth;
    case kCropLeft | kCropTop:
    case kCropRight | kCropBottom: return CropCursor::kSizeNorthWestSouthEast;
    case kCropTop | kCropRight:
    case kCropLeft | kCropBottom: return CropCursor::kSizeNorthEastSouthWest;
    default: return CropCursor::kCross;
  }
}

bool CFlatbedRun::Start(int pageCount) {
  if (!m_started) {
    if (pageCount < 1 || pageCount > kMostScanPages) return false;
    m_started = true;
    m_scanned = 0;
    m_count = pageCount;
  }
  if (m_scanned >= kMostScanPages) return false;
  // Planned is the run's total, m_count what is left of it. After one of three pages this gives 1
  // + 2 = 3 again. A finished run has nothing left, so a further Scan plans one more page.
  m_planned = std::min(kMostScanPages, m_scanned + std::max(m_count, 1));
  m_count = m_planned - m_scanned;
  return true;
}

bool CFlatbedRun::PageAdded(bool multiple) {
  ++m_scanned;
  // With Multiple on the remainder stays as it is, so the next Start raises the planned total by
  // one page.
  if (!multiple) --m_count;
  return (m_count > 0 || multiple) && m_scanned < kMostScanPages;
}

}  // namespace nv
