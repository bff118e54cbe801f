// The treble-clef scorer: the body is what stands around the box's middle
// row up to two empty rows either way; the features weigh its height and
// slenderness, the ink of the staff spaces in the left and right half, the
// hole of the upper loop, the leftward drift of the upper stroke and the
// roundness of the lower loop.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "recognition/staffsigns/clef_scorer.h"
#include "recognition/staffsigns/clef_scorer_parts.h"

using namespace nv::recognition::clefparts;

namespace {

enum ETrebleFeature {
  kTTop,
  kTHeight,
  kTSlenderness,
  kTHalves,
  kTTopSpace,
  kTThirdSpace,
  kTUpperHole,
  kTDrift,
  kTLowerLoop,
  kTFeatureCount
};

constexpr std::array<TClefTrapezoid, kTFeatureCount> kTrebleStartTable = {{
    {1, -0.4, -0.4, -0.2, 0.05},
    {1, 0.85, 1, 1.5, 1.75},
    {1, 1.7, 2.1, 3, 3.66},
    {1, -0.25, -0.125, 0.1, 0.24},
    {1, 0.01, 0.165, 0.27, 0.52},
    {1, 0.22, 0.5, 0.8, 0.95},
    {1.25, 0, 0.1, 0.33, 0.5},
    {1.5, 0.05, 0.25, 0.8, 1.1},
    {1.5, 0.1, 0.75, 8, 8},
}};

// Inside a measure the clef is smaller and may start lower.
constexpr TClefTrapezoid kTrebleChangeTop = {1, -0.5, -0.25, 0.05, 0.25};

// Inside a measure a note or chord with its stem down can pass every
// feature of the table: a hollow head makes the upper hole, the head with
// its dot or flag the lower loop. Its stem, though, is the body's left edge
// from the head down, while only the lower loop of a clef reaches that far
// left. The reach allows for a stem turned by the two degrees of a scan.
// `firstBlack` holds the first black column of each body row (staff-line
// rows left out).
bool LeftEdgeIsAStem(const std::vector<int>& firstBlack, int bodyLeft, int bodyRight, int hB) {
  const int reach = std::max(2, hB / 16);
  const auto atEdge = std::count_if(firstBlack.begin(), firstBlack.end(), [&](int first) {
    return first < bodyRight && first < bodyLeft + reach;
  });
  return !firstBlack.empty() && 4 * atEdge >= 3 * static_cast<std::ptrdiff_t>(firstBlack.size());
}

}  // namespace

double CClefScorer::ScoreTrebleClef(TShortRect* box, int mode) const {
  const int hB = box->Height(), wB = box->Width();
  if (hB <= 0 || wB <= 0) return 0;
  TShortRect area;
  area.Set(box->left, std::max(0, box->top - hB / 4), box->right,
           std::min(m_image.Height(), box->bottom + hB / 4));
  if (area.IsEmpty()) return 0;
  const int mid = (box->left + box->right) / 2;
  TShortRect leftHalf = area, rightHalf = area;
  leftHalf.right = static_cast<int16_t>(mid);
  rightHalf.left = static_cast<int16_t>(mid);
  const TRunProfile L = RowProfileOf(m_image, leftHalf), R = RowProfileOf(m_image, rightHalf);
  const int n = area.Height();
  if (L.Size() != n || R.Size() != n) return 0;
  std::vector<bool> line(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    if ((L[i] + R[i]) * 6 >= 5 * wB) {
      line[static_cast<size_t>(i)] = true;
      if (i > 0 && (L[i - 1] + R[i - 1]) * 3 >= 2 * wB) line[static_cast<size_t>(i - 1)] = true;
    }
  }
  const auto empty = [&](int i) { return !line[static_cast<size_t>(i)] && L[i] + R[i] == 0; };
  const auto outside = [&](int i) {
    return area.top + i < box->top || area.top + i >= box->bottom;
  };

  // The body: from the middle row out to two empty rows in a row.
  const int middle = (box->top + box->bottom) / 2 - area.top;
  const int longestLines = (hB + 3) / 6;
  auto extend = [&](int step) {
    int last = middle, lines = 0;
    for (int i = middle; i >= 0 && i < n; i += step) {
      if (line[static_cast<size_t>(i)]) {
        if (outside(i) && ++lines > longestLines) break;
        continue;
      }
      lines = 0;
      if (empty(i)) {
        const int next = i + step;
        if (next < 0 || next >= n || empty(next)) break;
        continue;
      }
      last = i;
    }
    return last;
  };
  if (empty(middle)) return 0;
  const int top = extend(-1), bottom = extend(1) + 1;
  const int height = bottom - top;
  if (height < hB / 4 || wB < hB / 4 || wB > 2 * hB) return 0;

  // The body's left and right, staff lines left out.
  int bodyLeft = box->right, bodyRight = box->left;
  std::vector<int> firstBlack;
  for (int i = top; i < bottom; ++i) {
    if (line[static_cast<size_t>(i)]) continue;
    const CRowRuns row(m_image, area.top + i);
    firstBlack.push_back(row.FirstBlack(box->left, box->right));
    bodyLeft = std::min(bodyLeft, firstBlack.back());
    bodyRight = std::max(bodyRight, row.LastBlack(box->left, box->right) + 1);
  }
  const int bw = bodyRight - bodyLeft;
  if (bw <= 0) return 0;
  if (mode == kChangeMode && LeftEdgeIsAStem(firstBlack, bodyLeft, bodyRight, hB)) return 0;

  CClefFeatureTable<kTFeatureCount> table(kTrebleStartTable);
  if (mode == kChangeMode) table.SetRow(kTTop, kTrebleChangeTop);
  const int candidateTop = box->top - area.top;
  table.Set(kTTop, static_cast<double>(top - candidateTop) / hB);
  table.Set(kTHeight, static_cast<double>(height) / hB);
  table.Set(kTSlenderness, static_cast<double>(height) / bw);

  // The four staff spaces as bands of a quarter of the box from its top.
  double leftMeans[4] = {}, rightMeans[4] = {};
  const int band = hB / 4;
  for (int b = 0; b < 4 && band > 0; ++b) {
    double sl = 0, sr = 0;
    int count = 0;
    for (int i = candidateTop + b * band; i < candidateTop + (b + 1) * band; ++i) {
      if (i < top || i >= bottom || line[static_cast<size_t>(i)]) continue;
      sl += L[i];
      sr += R[i];
      ++count;
    }
    if (count) leftMeans[b] = sl / count, rightMeans[b] = sr / count;
  }
  table.Set(kTHalves, ((leftMeans[0] + leftMeans[1] + leftMeans[2] + leftMeans[3]) -
                       (rightMeans[0] + rightMeans[1] + rightMeans[2] + rightMeans[3])) /
                          4 / bw);
  table.Set(kTTopSpace, (leftMeans[0] + rightMeans[0]) / bw);
  table.Set(kTThirdSpace, (leftMeans[2] + rightMeans[2]) / bw);

  // Feature 6: the hole of the upper loop, followed down from where a row
  // first shows it between black on both sides.
  {
    double value = 1.0 / height;
    int probe = -1, row0 = -1;
    for (int i = top; i < bottom && probe < 0; ++i) {
      if (line[static_cast<size_t>(i)]) continue;
      const CRowRuns row(m_image, area.top + i);
      int runs = 0, x = box->left + 1, hole = -1, holeRuns = 0;
      bool black = row.IsBlack(x);
      while (x < bodyRight) {
        const int next = black ? row.FirstBlack(x, bodyRight) : x;
        int end = next;
        if (black) {
          int s = 0, e = 0;
          row.BlackAtOrLeft(x, &s, &e);
          end = std::min(e, bodyRight);
        } else {
          end = row.FirstBlack(x, bodyRight);
        }
        ++runs;
        if (!black && (runs == 3 || runs == 4) && hole < 0) {
          if (end - x <= (bw + 2) / 3) {
            hole = (x + end) / 2;
            holeRuns = runs;
          } else {
            runs -= 2;
          }
        }
        x = std::max(end, x + 1);
        black = !black;
      }
      if (hole >= 0 && runs >= holeRuns + 1) {
        probe = hole;
        row0 = i;
      }
    }
    if (probe > (bodyLeft + bodyRight) / 2 && row0 >= 0 && row0 - top <= height / 4) {
      int count = 1, misses = 0;
      for (int i = row0 + 1; i < bottom && misses < 3; ++i) {
        if (line[static_cast<size_t>(i)]) continue;
        const CRowRuns row(m_image, area.top + i);
        if (!row.IsBlack(probe)) {
          const int left = row.LastBlack(box->left, probe) + 1,
                    right = row.FirstBlack(probe, box->right);
          if (left > box->left && right < box->right) {
            ++count;
            misses = 0;
            probe = (left + right) / 2;
            continue;
          }
        }
        --count;
        ++misses;
      }
      // The misses that ended the follow are not the hole's.
      value = static_cast<double>(count + misses) / height;
    }
    table.Set(kTUpperHole, value);
  }

  // Feature 7: the upper stroke drifts left as it rises into the loop.
  {
    const int from = std::max(candidateTop + hB / 8, top + height / 6), to = top + 2 * height / 3;
    int total = 0, leftMoves = 0;
    double previous = -1;
    for (int i = from; i < to; ++i) {
      if (line[static_cast<size_t>(i)]) continue;
      const CRowRuns row(m_image, area.top + i);
      const int s = row.FirstBlack(bodyLeft, bodyRight);
      if (s >= bodyRight) {
        --total;
        previous = -1;
        continue;
      }
      int rs = 0, re = 0;
      row.BlackAtOrLeft(s, &rs, &re);
      // The stroke nearest the middle of the previous row's stroke.
      int x = s, start = rs, end = re;
      if (previous >= 0) {
        double best = std::abs((rs + re) / 2.0 - previous);
        for (x = row.FirstBlack(re, bodyRight); x < bodyRight; x = row.FirstBlack(x, bodyRight)) {
          int a = 0, b = 0;
          row.BlackAtOrLeft(x, &a, &b);
          if (std::abs((a + b) / 2.0 - previous) < best)
            best = std::abs((a + b) / 2.0 - previous), start = a, end = b;
          x = b;
        }
      }
      const double centre = (start + end) / 2.0;
      if (end - start > (bw + 1) / 2 + 2)
        --total;
      else if (previous >= 0 && centre > previous)
        --total;
      else if (previous >= 0 && centre < previous)
        ++total, ++leftMoves;
      previous = centre;
    }
    // Going down the stroke moves left: read top down, a move left is a
    // centre smaller than the row above's.
    if (leftMoves >= std::max(bw / 7, 7)) total += (bw + 10) / 20;
    table.Set(kTDrift, static_cast<double>(total) / bw);
  }

  // Feature 8: the lower loop, round around its widest row.
  {
    // On a turned page a staff line steps a row inside the box, and neither
    // of its two rows is dark enough to be marked. Such a row, at one of the
    // stave's lines, has runs going on beyond the box, which the loop's
    // strokes never do.
    int32_t atLeft[6] = {box->left}, atRight[6] = {box->right - 1};
    if (m_stave) {
      TStaveTableRef::GetStaffLinesAt(atLeft, *m_stave);
      TStaveTableRef::GetStaffLinesAt(atRight, *m_stave);
    }
    const int weight = m_stave ? std::max(1, m_stave->lineInk / kStaffLines) : 0;
    const auto steppedLine = [&](int row, int start, int end) {
      if (!m_stave || (start >= box->left && end <= box->right)) return false;
      const int y = area.top + row;
      for (int i = 1; i <= kStaffLines; ++i)
        if (y >= std::min(atLeft[i], atRight[i]) - weight &&
            y <= std::max(atLeft[i], atRight[i]) + weight)
          return true;
      return false;
    };
    int widestRow = -1, widest = 0, loopLeft = 0, loopRight = 0;
    for (int i = (top + bottom) / 2; i < bottom; ++i) {
      if (line[static_cast<size_t>(i)]) continue;
      const CRowRuns row(m_image, area.top + i);
      const int a = row.FirstBlack(bodyLeft, bodyRight), b = row.LastBlack(bodyLeft, bodyRight);
      if (b < a) continue;
      int s = 0, e = 0;
      if (row.BlackAtOrLeft(a, &s, &e) && steppedLine(i, s, e)) continue;
      if (row.BlackAtOrLeft(b, &s, &e) && steppedLine(i, s, e)) continue;
      if (b - a + 1 > widest) widest = b - a + 1, widestRow = i, loopLeft = a, loopRight = b + 1;
    }
    const int t = (bw + 2) / 4;
    if (widestRow >= 0) {
      const CRowRuns row(m_image, area.top + widestRow);
      int ls = 0, le = 0, rs = 0, re = 0;
      row.BlackAtOrLeft(loopLeft, &ls, &le);
      row.BlackAtOrLeft(loopRight - 1, &rs, &re);
      const int halfLeft = (le - ls + 1) / 2, halfRight = (re - rs + 1) / 2;
      const bool even = std::abs(halfLeft - halfRight) < t && halfLeft > 0 && halfRight > 0 &&
                        halfLeft <= 6 * halfRight && halfRight <= 6 * halfLeft;
      if (even && widest >= (3 * bw + 2) / 4 && widestRow < bottom - height / 4 && ls != rs) {
        const double cx = (loopLeft + loopRight) / 2.0, cy = area.top + widestRow;
        const double outer = (widest + 1) / 2.0, inner = outer - halfLeft - halfRight;
        int total = 0, followed = 0, points = 0;
        int lc = (ls + le) / 2, rc = (rs + re) / 2;
        int previous[4] = {ls, le, rs, re};
        int white = 0;
        for (int i = widestRow + 1; i <= std::min(bottom - 1, widestRow + (bw + 1) / 2); ++i) {
          if (line[static_cast<size_t>(i)]) continue;
          const CRowRuns r(m_image, area.top + i);
          ++followed;
          if (!r.IsBlack(lc) || !r.IsBlack(rc)) {
            --total;
            if (++white >= 2) break;
            continue;
          }
          white = 0;
          int a = 0, b = 0, c = 0, d = 0;
          r.BlackAtOrLeft(lc, &a, &b);
          r.BlackAtOrLeft(rc, &c, &d);
          if (steppedLine(i, a, b) || steppedLine(i, c, d)) {
            --followed;
            continue;
          }
          if (a == c) break;  // the strokes joined: the loop closes
          const int edges[4] = {a, b, c, d};
          const double dy = area.top + i - cy;
          for (int k = 0; k < 4; ++k) {
            const double dx = edges[k] - cx, distance = dx * dx + dy * dy;
            const double radius = (k == 0 || k == 3) ? outer : inner;
            const double diff = std::abs(distance - radius * radius);
            if (diff <= t * t)
              ++total;
            else if (diff >= 1.5 * t * t)
              --total;
            ++points;
          }
          // Going down a round loop closes: the left edges move right and
          // the right edges move left.
          total += a >= previous[0] ? 1 : -1;
          total += d <= previous[3] ? 1 : -1;
          std::copy(edges, edges + 4, previous);
          lc = (a + b) / 2;
          rc = (c + d) / 2;
        }
        if (followed < 4 * points && bw / 2 > 0)
          table.Set(kTLowerLoop, static_cast<double>(total) / (bw / 2));
      }
    }
  }

  const double score = table.Score();
  box->Set(bodyLeft, area.top + top, bodyRight, area.top + bottom);
  return score;
}
