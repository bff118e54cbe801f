// The connection test of a stroke beside a stave: a barline-like stroke
// crosses the staff lines with the same ink on both sides, where a stem or
// a symbol's edge has heads or bodies on one side.
#include <algorithm>
#include <cstdlib>

#include "recognition/control/recog_engine.h"

int CRecogEngine::TestConnectingStroke(const TStaveRecord& stave, const TShortRect& box,
                                       int tolerance) const {
  const int unit = m_unit, gap = stave.lineGap, ink = stave.lineInk;
  const TRunProfile profile = ColumnProfileOf(m_runImage, box);
  if (profile.Size() == 0) return 0;
  const int peak = profile.max;
  // From the middle column outwards to the first column at the maximum,
  // then the band of columns around it at or above the mid level.
  const int middle = profile.Size() / 2;
  int at = middle;
  for (int d = 0; d < profile.Size(); ++d) {
    if (middle + d < profile.Size() && profile[middle + d] == peak) {
      at = middle + d;
      break;
    }
    if (middle - d >= 0 && profile[middle - d] == peak) {
      at = middle - d;
      break;
    }
  }
  const int level = (peak + profile.mean + 1) / 2;
  int first = at, last = at;
  while (first > 0 && profile[first - 1] >= level) --first;
  while (last + 1 < profile.Size() && profile[last + 1] >= level) ++last;
  const int bandLeft = box.left + first, bandRight = box.left + last + 1,
            bandMiddle = (bandLeft + bandRight) / 2;
  auto near = [](int x, int end, int within) { return std::abs(x - end) <= within; };
  for (int x : {bandLeft, bandRight, bandMiddle})
    if (near(x, stave.right, 2 * unit + unit / 2) || near(x, stave.left, unit + unit / 2)) return 1;

  auto sideMinimum = [&](int left, int right, int top, int bottom) {
    return ColumnProfileOf(m_runImage, Clipped(left, top, right, bottom)).min;
  };
  const int l = sideMinimum(bandLeft - 2 * unit, bandLeft, box.top + unit, box.bottom - unit);
  const int r = sideMinimum(bandRight, bandRight + 2 * unit, box.top + unit, box.bottom - unit);
  if (std::max(l, r) > std::max(ink, gap) + unit && std::abs(l - r) > (unit + 1) / 2)
    return std::max(l, r) >= gap + (gap + 2) / 4 ? -1 : -2;
  const int d = std::abs(l - r);
  const int t = std::max(unit, std::min(l, r));
  if (d >= t) {
    if (near(bandRight, stave.right, 2 * unit)) {
      // A closing barline: tall enough is enough.
      const TRunProfile stroke = ColumnProfileOf(
          m_runImage, Clipped(bandLeft - unit / 2, box.top, bandRight + unit / 2, box.bottom));
      return stroke.max > gap + gap / 2 + tolerance ? 1 : 0;
    }
    if (d > unit + unit / 2 && std::max(l, r) > gap - d / 4 - unit) return 0;
  }
  const int mid = (box.top + box.bottom) / 2;
  for (const auto& [top, bottom] :
       {std::pair{static_cast<int>(box.top), mid}, std::pair{mid, static_cast<int>(box.bottom)}}) {
    const int leftMin = sideMinimum(bandLeft - 4 * unit, bandLeft, top, bottom);
    const int rightMin = sideMinimum(bandRight, bandRight + 4 * unit, top, bottom);
    const int bandMax = ColumnProfileOf(m_runImage, Clipped(bandLeft, top, bandRight, bottom)).max;
    if (std::abs(leftMin - rightMin) > gap / 2 || bandMax - std::max(leftMin, rightMin) <= gap / 2)
      return 0;
  }
  return 1;
}
