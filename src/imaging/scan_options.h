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
CRect CropToRequestedFrame(int32_t width, int32_t height, const TScanFrame& requested, const TScanFrame& scanned);

}  // namespace nv
