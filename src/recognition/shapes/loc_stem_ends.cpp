// The beams at a stem's two ends: pass A measures the piece of beam line
// beside each end before any beam exists; once the beam search attaches a
// beam, the end records count the beam lines on each side, which give the
// chord its duration.
#include <algorithm>
#include <cstdlib>

#include "recognition/control/run_image.h"
#include "recognition/control/stave_params.h"
#include "recognition/control/stave_table.h"
#include "recognition/freesymbols/page_localizer.h"
#include "recognition/shapes/loc_stem.h"

namespace {

constexpr int kEndMostLines = 4;

// Whether row y is white across [left, right).
bool RowWhiteAcross(const CRunImage& image, int y, int left, int right) {
  int start = left, end = left;
  return image.GetRowRunAt(&start, &end, y) && start <= left && end >= right;
}

}  // namespace

bool CLocStem::MeasureStem(CLocStaveParams& params) {
  const CRunImage& image = m_localizer->RunImage();
  const int probe = 3 * stemRect.Height() / 4;
  const int rightLimit = std::min(image.Width(), stemRect.right + params.GetMeanA());
  const int leftLimit = std::max(0, stemRect.left - params.GetMeanA());
  // Both sides of the end from row y, heading to row target. A piece
  // starts past a thin run at y when the stem was bridged on to a staff
  // line beyond its beam: the stem then ends at the beam (`edge`).
  const auto measureAt = [&](int y, int target, int* edge = nullptr) {
    TLocBeamPiece right, left, merged;
    const bool r = right.MeasureBeamPiece(stemRect.right, y, rightLimit, target, params, image);
    const bool l = left.MeasureBeamPiece(stemRect.left - 1, y, leftLimit, target, params, image);
    if (r || l) merged.Merge(left, right);
    if (edge && merged.present) *edge = r ? right.y0 : left.y0;
    return merged;
  };
  for (TLocBeamPiece& piece : beamPiece) piece.Reset();

  int top = stemRect.top;
  beamPiece[0] = measureAt(stemRect.top, stemRect.top + probe, &top);
  stemRect.top = top;
  if (!beamPiece[0].present) {
    int first = -1, last = -1;
    if (FindStemGap(true, stemRect.top, stemRect.bottom, stemRect.left, stemRect.right, first,
                    last) &&
        last - stemRect.top > 3 && last - stemRect.top < stemRect.Height() / 3) {
      const TLocBeamPiece piece = measureAt(last, last + probe);
      if (piece.present) {
        stemRect.top = last;
        beamPiece[0] = piece;
      }
    }
  }
  const int bottom = std::min(image.Height(), stemRect.bottom);
  int edge = bottom;
  beamPiece[1] = measureAt(bottom, bottom - probe, &edge);
  if (edge != bottom) stemRect.bottom = edge;
  if (!beamPiece[1].present) {
    int first = -1, last = -1;
    if (FindStemGap(true, stemRect.bottom, stemRect.top, stemRect.left, stemRect.right, first,
                    last) &&
        stemRect.bottom - last > 3 && stemRect.bottom - last < stemRect.Height() / 3) {
      const TLocBeamPiece piece = measureAt(last, last - probe);
      if (piece.present) {
        stemRect.bottom = last;
        beamPiece[1] = piece;
      }
    }
  }
  if (!beamPiece[0].present && !beamPiece[1].present) return false;
  for (TLocBeamPiece& piece : beamPiece)
    if (piece.present) piece.Normalise();
  return true;
}

bool CLocStem::FindStemGap(bool fullWidthOnly, int fromY, int toY, int left, int right,
                           int& outFirst, int& outLast) const {
  outFirst = outLast = -1;
  if (std::abs(fromY - toY) < 2) return false;
  const CRunImage& image = m_localizer->RunImage();
  const int step = toY > fromY ? 1 : -1, middle = (left + right + 1) / 2;
  const auto leftHalfOpen = [&](int y) {
    int start = left, end = left;
    if (image.GetRowRunAt(&start, &end, y)) return end > middle;
    return end < middle;
  };
  for (int walk = 0; walk < (fullWidthOnly ? 1 : 2); ++walk) {
    bool closedBefore = false;
    int runFirst = -1, runLength = 0;
    for (int y = fromY + step; y != toY + step; y += step) {
      const bool open = walk == 0 ? RowWhiteAcross(image, y, left, right) : leftHalfOpen(y);
      if (open) {
        if (runLength++ == 0) runFirst = y;
        continue;
      }
      if (runLength >= 2 && closedBefore) {
        outFirst = runFirst;
        outLast = y - step;
        return true;
      }
      runLength = 0;
      closedBefore = true;
    }
  }
  return false;
}

// ---------------------------------------------------------------- end records

bool CLocStem::AttachBeam(int y, int beamX0, int beamX1, int t, double slope, int which) {
  TLocStemEnd& e = end[static_cast<size_t>(which)];
  const int endRow = which == 0 ? stemRect.top : stemRect.bottom;
  e.firstLineY = which == 0 ? y : y + t;
  if (std::abs(e.firstLineY - endRow) <= (2 * t + 2) / 3)
    e.firstLineY = (e.firstLineY + endRow) / 2;
  e.step = which == 0 ? t : -t;
  e.slope = slope;
  e.leftLastY = e.rightLastY = e.firstLineY + e.step;
  const int reach = (3 * t + 1) / 2;
  e.leftCount = beamX0 <= stemRect.left - reach ? 1 : 0;
  e.rightCount = beamX1 >= stemRect.right + reach ? 1 : 0;
  if (e.leftCount == 0 && e.rightCount == 0) return false;
  if (which == 0)
    stemRect.top = y;
  else
    stemRect.bottom = y + t;
  return true;
}

void CLocStem::ClearEndCounts(int which) {
  TLocStemEnd& e = end[static_cast<size_t>(which)];
  e.leftCount = e.rightCount = 0;
}

bool CLocStem::GetEndSideBand(int which, int side, int& outX, int& outTop, int& outBottom) const {
  const TLocStemEnd& e = end[static_cast<size_t>(which)];
  if ((side == 0 ? e.leftCount : e.rightCount) < 1) return false;
  const int last = side == 0 ? e.leftLastY : e.rightLastY;
  outX = side == 0 ? stemRect.left : stemRect.right;
  outTop = std::min(e.firstLineY, last);
  outBottom = std::max(e.firstLineY, last);
  return true;
}

TLocBeamPiece& CLocStem::GetBeamPiece(int which) {
  TLocBeamPiece& piece = beamPiece[static_cast<size_t>(which)];
  if (!piece.present) throw CLocExc_NotRecognizedBeam();
  return piece;
}

TLocBeamPiece* CLocStem::RecountPiece(int which, const CLocStaveParams& params) {
  TLocBeamPiece& piece = beamPiece[static_cast<size_t>(which)];
  if (!piece.present || piece.lineCount < 2) return &piece;
  piece.RecountLines(params);
  return nullptr;
}

void CLocStem::MeasureEndBeams(int which, const CLocStaveParams& params) {
  TLocStemEnd& e = end[static_cast<size_t>(which)];
  if (e.leftCount <= 0 && e.rightCount <= 0) return;
  const CRunImage& image = m_localizer->RunImage();
  e.leftCount = std::min(e.leftCount, 1);
  e.rightCount = std::min(e.rightCount, 1);
  const int h = params.GetHeight(), g = params.GetLineGap();
  // A stroke that stops short of the beam's far edge: the line starts
  // where the stroke ends. A thin stem on a turned page may step a column
  // aside beside its rectangle there: white is looked for a column out on
  // both sides, so that the stroke beside the rectangle still counts.
  const int inward = which == 0 ? 1 : -1, endRow = which == 0 ? stemRect.top : stemRect.bottom - 1;
  const int left = std::max(0, stemRect.left - 1);
  const int right = std::min(image.Width(), stemRect.right + 1);
  for (int i = 0; i < (h + 4) / 8; ++i)
    if (RowWhiteAcross(image, endRow + i * inward, left, right)) e.firstLineY = endRow + i * inward;
  const int reach = std::min(g, (h + 3) / 6);
  const int startX[2] = {stemRect.left, stemRect.right};
  const int limitX[2] = {std::max(0, stemRect.left - reach - 2),
                         std::min(image.Width() - 1, stemRect.right + reach + 2)};
  int* const count[2] = {&e.leftCount, &e.rightCount};
  int* const lastY[2] = {&e.leftLastY, &e.rightLastY};
  bool active[2] = {e.leftCount > 0, e.rightCount > 0};
  const int step = e.step, size = std::abs(step);
  if (size == 0) return;
  int band = e.firstLineY + step, candidate = e.firstLineY + 2 * step;
  // A chord's head beside the stem where a further line would lie meets
  // the probe as a short line does. A third of a head out from the stem it
  // runs half as tall again as a line through the line's middle row; a
  // beam line, even on a staff line, does not.
  const auto headBeside = [&](int side, int row) {
    const int out = params.GetMeanA() / 3;
    const int x = side == 0 ? stemRect.left - 1 - out : stemRect.right + out;
    if (x < 0 || x >= image.Width() || row < 0 || row >= image.Height()) return false;
    int start = row, stop = row;
    return !image.GetColumnRunAt(x, &start, &stop) && stop - start > (3 * size + 1) / 2;
  };
  const auto farFromOtherEnd = [&](int y) {
    return which == 0 ? y < stemRect.bottom - g : y > stemRect.top + g;
  };
  while (farFromOtherEnd(candidate) && (active[0] || active[1])) {
    for (int side = 0; side < 2; ++side) {
      if (!active[side]) continue;
      active[side] = false;
      if (*count[side] >= kEndMostLines) continue;
      int y1 = band, y2 = candidate, edge = 0;
      if (!FindBeamLine(y1, y2, edge, startX[side], limitX[side], e.slope, params, image) ||
          !farFromOtherEnd(y1))
        continue;
      const int n = *count[side];
      const int expected = n < 2
                               ? *lastY[side] + (step + 1) / 2
                               : *lastY[side] + (*lastY[side] - n * step - e.firstLineY) / (n - 1);
      const bool nearInPlace = std::abs(y1 - expected) <= (3 * size + 3) / 5;
      bool inPlace = nearInPlace && std::abs(edge - (expected + step)) < (4 * size + 3) / 5;
      // Worn ink closes the hair of paper between a line and the staff line
      // it lies against: the far edge is then the staff line's, past the
      // line's own by up to the staff line's weight.
      const bool onStaffLine =
          nearInPlace && !inPlace && RunsOnToStaffLine(expected + step, edge, step, side, params);
      inPlace = inPlace || onStaffLine;
      if (inPlace && headBeside(side, y1 + (step + 1) / 2)) continue;
      if (!inPlace && !FollowBeamLine(side, y1 + (step + 1) / 2, e.slope, size, params)) continue;
      ++*count[side];
      // A line found out of place may run into a notehead beside the beam:
      // it is taken one step thick, so that the head stays outside the
      // beam's rows.
      *lastY[side] = inPlace && !onStaffLine ? edge : y1 + step;
      active[side] = true;
    }
    int sum = 0, used = 0;
    for (int side = 0; side < 2; ++side)
      if (active[side]) sum += *lastY[side], ++used;
    if (used == 0) break;
    band = sum / used + (step > 0 ? 2 : -2);
    candidate = band + step;
  }
}

bool CLocStem::RunsOnToStaffLine(int farEdge, int edge, int step, int side,
                                 const CLocStaveParams& params) const {
  const TStaveRecord* stave = params.GetStave();
  if (!stave || step == 0) return false;
  const int weight =
      (stave->lineInk + nv::recognition::kStaffLines / 2) / nv::recognition::kStaffLines;
  const int size = std::abs(step), past = step > 0 ? edge - farEdge : farEdge - edge;
  if (weight == 0 || past <= 0 || past >= (4 * size + 3) / 5 + weight + 1) return false;
  const int x = side == 0 ? stemRect.left - 1 : stemRect.right;
  const int top = params.TopLineAt(x), h = params.GetHeight();
  const int from = std::min(farEdge, edge), to = std::max(farEdge, edge);
  for (int i = 0; i < nv::recognition::kStaffLines; ++i) {
    const int line = top + (i * h + 2) / 4;
    if (line + weight > from && line - weight < to) return true;
  }
  return false;
}

bool CLocStem::FollowBeamLine(int side, int row, double slope, int step,
                              const CLocStaveParams& params) const {
  const CRunImage& image = m_localizer->RunImage();
  const int dir = side == 0 ? -1 : 1, startX = side == 0 ? stemRect.left : stemRect.right;
  const int least = (3 * step + 2) / 4, columns = (3 * params.GetMeanA() + 1) / 2;
  for (int i = 0; i < columns; ++i) {
    const int x = startX + i * dir, y = row + RoundToPixel(i * dir * slope);
    if (x < 0 || x >= image.Width() || y < 0 || y >= image.Height()) return false;
    int start = y, stop = y;
    // A run taller than two lines is a notehead beside the beam, not a line.
    if (image.GetColumnRunAt(x, &start, &stop) || stop - start < least || stop - start > 2 * step)
      return false;
  }
  return true;
}

void CLocStem::ExtendEndBeams(int which, const CLocStaveParams& params) {
  TLocStemEnd& e = end[static_cast<size_t>(which)];
  if ((e.leftCount <= 0 && e.rightCount <= 0) || e.leftCount >= kEndMostLines) return;
  const CRunImage& image = m_localizer->RunImage();
  const int h = params.GetHeight(), g = params.GetLineGap(), reach = std::min(g, (h + 5) / 6);
  const int leftLimit = std::max(0, stemRect.left - reach - 2);
  const int rightLimit = std::min(image.Width() - 1, stemRect.right + reach + 2);
  const int middle = (stemRect.left + stemRect.right) / 2, size = std::abs(e.step);
  while (e.rightCount < kEndMostLines) {
    int ly1 = e.firstLineY, ly2 = e.firstLineY - e.step, ledge = 0;
    int ry1 = ly1, ry2 = ly2, redge = 0;
    const bool leftFound = FindBeamLine(ly1, ly2, ledge, middle, leftLimit, e.slope, params, image);
    const bool rightFound =
        FindBeamLine(ry1, ry2, redge, middle, rightLimit, e.slope, params, image);
    if (!leftFound && !rightFound) return;
    const int near = leftFound ? ly1 : ry1;
    if (e.leftCount >= 2) {
      const int expected =
          e.firstLineY - (e.leftLastY - e.leftCount * e.step - e.firstLineY) / (e.leftCount - 1);
      if (std::abs(near - expected) >= (3 * size + 2) / 4) return;
    }
    if (e.leftCount > 0) ++e.leftCount;
    if (e.rightCount > 0) ++e.rightCount;
    e.firstLineY = near;
    if (e.leftCount > kEndMostLines - 1) return;
  }
}
