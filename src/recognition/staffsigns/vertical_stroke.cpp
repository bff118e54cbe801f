// The wavy-line test: a tall box holding one vertical stroke whose two
// edges wave regularly and in step, as an arpeggio sign's do, further than
// a levelled barline's steps aside. The barline search asks it so that an
// arpeggio between two staves is not taken for a barline piece.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "recognition/control/recog_engine.h"

namespace {

constexpr int16_t kNoEdge = -1;
// How far the edges of a straight stroke step aside on a page turned and
// levelled again: a pixel each way from the redrawing, regularly and in
// step on both sides as a wave's, every few dozen rows. A wavy line's edges
// swing further.
constexpr int kLevellingStep = 2;

// The black run of row y inside [x0, x1): the one at a quarter of the range,
// or the next one after it; false when it leaves the range.
bool RowRunInRange(const CRunImage& image, int y, int x0, int x1, int& left, int& right) {
  int start = x0 + (x1 - x0) / 4, end = start;
  if (image.GetRowRunAt(&start, &end, y)) {
    if (end >= x1) return false;
    start = end;
    if (image.GetRowRunAt(&start, &end, y)) return false;
  }
  if (start < x0 || end > x1) return false;
  left = start;
  right = end;
  return true;
}

// The mean distance between successive maxima and between successive
// minima of a profile, found with a hysteresis of a quarter of its range
// (at least 2), and how many of each there were.
struct TWavePeriods {
  double maxima = 0, minima = 0;
  int maxCount = 0, minCount = 0;
};

TWavePeriods WavePeriods(const int16_t* p, int n) {
  const auto [lo, hi] = std::minmax_element(p, p + n);
  const int hysteresis = std::max((*hi - *lo) / 4, 2);
  std::vector<int> maxima, minima;
  bool rising = true;
  int extremeAt = 0;
  for (int i = 1; i < n; ++i) {
    if (rising) {
      if (p[i] > p[extremeAt])
        extremeAt = i;
      else if (p[extremeAt] - p[i] >= hysteresis) {
        maxima.push_back(extremeAt);
        rising = false;
        extremeAt = i;
      }
    } else {
      if (p[i] < p[extremeAt])
        extremeAt = i;
      else if (p[i] - p[extremeAt] >= hysteresis) {
        minima.push_back(extremeAt);
        rising = true;
        extremeAt = i;
      }
    }
  }
  const auto meanGap = [](const std::vector<int>& at) {
    return at.size() < 2
               ? 0.0
               : static_cast<double>(at.back() - at.front()) / static_cast<double>(at.size() - 1);
  };
  return {meanGap(maxima), meanGap(minima), static_cast<int>(maxima.size()),
          static_cast<int>(minima.size())};
}

}  // namespace

bool CRecogEngine::IsVerticalStroke(const TShortRect& box) const {
  TShortRect stroke = box;
  return CheckVerticalStroke(stroke, m_strokeBuffer.data(), kStrokeBufferValues, box.Height() / 5);
}

bool CRecogEngine::CheckVerticalStroke(TShortRect& box, int16_t* buffer, int capacity,
                                       int periodLimit) const {
  const CRunImage& image = RunImage();
  const int width = box.Width(), height = box.Height();
  if (width <= 0 || height < 2 * width || width > capacity) return false;
  if (box.left < 0 || box.top < 0 || box.right > image.Width() || box.bottom > image.Height())
    return false;
  TShortRect core = box;
  core.top = static_cast<int16_t>(box.top + width / 2);
  core.bottom = static_cast<int16_t>(box.bottom - width / 2);
  if (core.IsEmpty() || core.Height() > capacity) return false;
  int lo = 0, hi = 0, mean = 0;
  image.GetRowProfile(core, &lo, &hi, &mean, buffer);
  if (lo == 0) return false;

  // The stroke's columns around the darkest one, widened by half their
  // width on each side.
  image.GetColumnProfile(box, &lo, &hi, &mean, buffer);
  const int darkest = static_cast<int>(std::max_element(buffer, buffer + width) - buffer);
  int first = darkest, last = darkest;
  while (first > 0 && buffer[first - 1] * 3 > height) --first;
  while (last + 1 < width && buffer[last + 1] * 3 > height) ++last;
  const int spread = (last - first + 1) / 2;
  const int x0 = std::max(static_cast<int>(box.left), box.left + first - spread);
  const int x1 = std::min(static_cast<int>(box.right), box.left + last + 1 + spread);
  if (height < 3 * (x1 - x0)) return false;

  int top = -1, bottom = -1, left = 0, right = 0;
  for (int y = box.top; y < box.bottom && top < 0; ++y)
    if (RowRunInRange(image, y, x0, x1, left, right)) top = y;
  for (int y = box.bottom - 1; y >= box.top && bottom < 0; --y)
    if (RowRunInRange(image, y, x0, x1, left, right)) bottom = y;
  if (top < 0 || bottom < top) return false;
  const int rows = bottom - top + 1;
  if (rows < x1 - x0 || 2 * rows > capacity) return false;

  int16_t* leftEdges = buffer;
  int16_t* rightEdges = buffer + rows;
  for (int i = 0; i < rows; ++i) {
    const bool found = RowRunInRange(image, top + i, x0, x1, left, right);
    leftEdges[i] = static_cast<int16_t>(found ? left : kNoEdge);
    rightEdges[i] = static_cast<int16_t>(found ? right : kNoEdge);
  }
  CleanProfile(leftEdges, rows, 0, false);
  CleanProfile(rightEdges, rows, 0, false);
  const int margin = rows / 10, span = rows - 2 * margin;
  if (span < 4) return false;
  const auto range = [&](const int16_t* p) {
    const auto [a, b] = std::minmax_element(p + margin, p + margin + span);
    return *b - *a;
  };
  const int leftRange = range(leftEdges), rightRange = range(rightEdges);
  if (leftRange > 2 * rightRange || rightRange > 2 * leftRange) return false;
  if (std::min(leftRange, rightRange) <= kLevellingStep) return false;

  const TWavePeriods a = WavePeriods(leftEdges, rows), b = WavePeriods(rightEdges, rows);
  const double periods[4] = {a.maxima, a.minima, b.maxima, b.minima};
  const int counts[4] = {a.maxCount, a.minCount, b.maxCount, b.minCount};
  const int least = static_cast<int>(static_cast<int>(4 * rows * 0.4) / 2);
  for (int i = 0; i < 4; ++i) {
    if (periods[i] <= 0 || periods[i] > 1.5 * periodLimit) return false;
    if (periods[i] * (counts[i] + 2) < least) return false;
    for (int j = 0; j < i; ++j)
      if (periods[i] > 2 * periods[j] || periods[j] > 2 * periods[i]) return false;
  }
  box.Set(x0, top, x1, bottom + 1);
  return true;
}
