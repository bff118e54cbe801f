// The bass-clef scorer: the body is the curve between the first and the
// last rows that hold a partly black stroke; its features compare the
// upper and the lower half, follow the edges of the lower half and the
// inner curve, and look for the two dots right of the curve.
#include <algorithm>
#include <vector>

#include "recognition/control/recog_engine.h"
#include "recognition/staffsigns/clef_scorer.h"
#include "recognition/staffsigns/clef_scorer_parts.h"

using namespace nv::recognition::clefparts;

namespace {

// The values index kBassClefTable, so its rows must stay in this order.
enum EBassFeature {
  kBTop,
  kBHeight,
  kBSlenderness,
  kBHalves,
  kBTopQuarter,
  kBBottomQuarter,
  kBAroundMiddle,
  kBLowerEdges,
  kBDots,
  kBInnerCurve,
  kBUpperOpening,
  kBFeatureCount
};

constexpr std::array<TClefTrapezoid, kBFeatureCount> kBassClefTable = {{
    {1, 0, 0, 0.125, 0.25},
    {1, 0.33, 0.55, 0.8, 1},
    {1, 0.8, 1.2, 2, 3},
    {1, 1, 1.45, 6, 10},
    {1, 0.175, 0.38, 0.8, 1},
    {1, 0, 0.1, 0.3, 0.5},
    {1, 0.8, 1.05, 3, 4},
    {1.5, 0.15, 0.4, 1, 1},
    {1.5, 0, 1.75, 2.25, 4},
    {1.5, 0.05, 0.2, 1, 1},
    {1.5, 0, 0.11, 2, 2},
}};

// What a dot pair that does not sit as a bass clef's does costs.
constexpr double kDotPenalty = 0.55;

// The rounded mean of profile rows [first, first + count), 0 when empty.
int MeanOf(const std::vector<int>& r, int first, int count) {
  first = std::max(first, 0);
  const int end = std::min<int>(first + count, static_cast<int>(r.size()));
  if (end <= first) return 0;
  int sum = 0;
  for (int i = first; i < end; ++i) sum += r[static_cast<size_t>(i)];
  // Rounds halves up in integers: a sum of 7 over 2 rows gives (14 + 2) / 4 = 4.
  return (2 * sum + (end - first)) / (2 * (end - first));
}

// Takes an exclusive end row where MeanOf takes a count, and does not round.
double MeanOfExact(const std::vector<int>& r, int first, int end) {
  first = std::max(first, 0);
  end = std::min<int>(end, static_cast<int>(r.size()));
  if (end <= first) return 0;
  double sum = 0;
  for (int i = first; i < end; ++i) sum += r[static_cast<size_t>(i)];
  return sum / (end - first);
}

}  // namespace

// Finds the body's rows t..w inside the box, then sets one table entry per feature from the row
// profile and the page's runs. Returns 0 with the box unchanged when the proportions rule the clef
// out; otherwise the box may grow to the right to take in the dots.
double CClefScorer::ScoreBassClef(TShortRect* box, int mode) const {
  const int hB = box->Height(), wB = box->Width();
  if (hB <= 0 || wB <= 0) return 0;
  const TRunProfile profile = RowProfileOf(m_image, *box);
  // Later steps index the profile by box row, so it must have exactly one value per row.
  if (profile.Size() != hB) return 0;
  std::vector<int> raw(static_cast<size_t>(hB)), r(static_cast<size_t>(hB));
  for (int i = 0; i < hB; ++i) raw[static_cast<size_t>(i)] = profile[i];

  // Staff-line rows take the value of the space edge next to them, so that
  // the lines add nothing.
  r = raw;
  if (m_stave) {
    int spaces[4][2];
    GetStaffSpacesInBox(*m_stave, m_image.Unit(), *box, spaces);
    std::vector<int> nearest(static_cast<size_t>(hB), -1);
    // With spaces at rows 2..8 and 11..17, row 9 takes the value of row 8 and row 10 that of row
    // 11. `raw` keeps the measured values, which the later tests for nearly full rows need.
    for (int i = 0; i < hB; ++i) {
      bool inSpace = false;
      int best = -1, distance = hB;
      for (const auto& space : spaces) {
        if (space[0] > space[1]) continue;
        if (i >= space[0] && i <= space[1]) inSpace = true;
        for (int edge : {space[0], space[1]})
          if (std::abs(edge - i) < distance) distance = std::abs(edge - i), best = edge;
      }
      if (!inSpace && best >= 0 && best < hB)
        r[static_cast<size_t>(i)] = raw[static_cast<size_t>(best)];
    }
  }
  // Partly black means at least 2 black pixels and at least 3 white ones. A stroke needs three
  // such rows together, so a lone speck cannot start or end the body.
  const auto partly = [&](int i) { return i >= 0 && i < hB && r[i] >= 2 && r[i] <= wB - 3; };
  const auto stroke = [&](int i) { return partly(i - 1) && partly(i) && partly(i + 1); };

  // Body top and bottom.
  int t = 0;
  for (int i = 1; i < hB / 2; ++i)
    if (stroke(i)) {
      t = i;
      break;
    }
  {
    // When the rows right after the start are blank, what was found is a separate scrap and the
    // body starts at the next inked row. A start below about three eighths of the box (row 30 of
    // 80) is given up for row 0, which also covers a search that ran off the end.
    int i = t + 2;
    while (i < hB && r[static_cast<size_t>(i)] < 2) ++i;
    if (i > t + 2) t = i;
    if (t > (3 * hB + 4) / 8) t = 0;
  }
  // For a box 80 high the upward search starts at row 68 in start mode and at row 58 otherwise;
  // that row also stands when no stroke is found.
  const int from = mode == kStartMode ? hB - hB / 8 - 2 : hB - hB / 4 - 2;
  int w = from;
  for (int i = from; i > hB / 2; --i)
    if (stroke(i)) {
      w = i;
      break;
    }
  // A blank row in the lower half cuts the body off two rows above it, so ink under the gap is not
  // measured.
  for (int i = hB / 2 + 1; i < w - 3; ++i)
    if (r[static_cast<size_t>(i)] < 2) {
      w = i - 2;
      break;
    }
  if (w - t < hB / 4 || wB < hB / 4 || wB > 2 * hB) return 0;

  const int H = w - t, M = (t + w) / 2;
  CClefFeatureTable<kBFeatureCount> table(kBassClefTable);
  table.Set(kBTop, static_cast<double>(t) / hB);
  table.Set(kBHeight, static_cast<double>(H) / hB);
  table.Set(kBSlenderness, static_cast<double>(H) / wB);
  const double upper = MeanOfExact(r, t, M), lower = MeanOfExact(r, M, w);
  // An empty lower half gets a fixed ratio instead of a division by zero, as does an empty quarter
  // in kBAroundMiddle.
  table.Set(kBHalves, lower == 0 ? 6 : upper / lower);
  const int quarter = (H + 2) / 4;
  table.Set(kBTopQuarter, static_cast<double>(MeanOf(r, t, quarter + 1)) / wB);
  table.Set(kBBottomQuarter, static_cast<double>(MeanOf(r, w - quarter, quarter)) / wB);
  const int before = MeanOf(r, M - quarter, quarter + 1), after = MeanOf(r, M, quarter + 1);
  table.Set(kBAroundMiddle, after == 0 ? 0.8 : static_cast<double>(before) / after);

  // Feature 7: the edges of the lower half, followed upward from four rows
  // above the bottom: a curve opening to the left keeps both edges moving
  // the same way.
  {
    const int c = box->right - (wB + 4) / 8 - 1;
    int total = 0, previousQ = -1, previousR = -1;
    for (int i = w - 4; i >= M + 2; --i) {
      // Rows black over five sixths of the width, such as staff lines, would hide the edges. The
      // previous edges are kept, so the next row is compared across the gap.
      if (raw[static_cast<size_t>(i)] * 6 >= 5 * wB) continue;
      const int y = box->top + i;
      const CRowRuns row(m_image, y);
      const int Q = row.FirstBlack(box->left, box->right);
      int R = c;
      // R is the right edge looking left from column c: c itself if black, else the end of the
      // nearest run, where a run one pixel wide gives way to the one before it.
      if (!row.IsBlack(c)) {
        int s = 0, e = 0;
        if (row.BlackAtOrLeft(c, &s, &e)) {
          R = e;
          if (e - s == 1) {
            int s2 = 0, e2 = 0;
            if (row.BlackAtOrLeft(s - 1, &s2, &e2)) R = e2;
          }
        } else {
          R = box->left;
        }
      }
      if (previousQ >= 0) {
        if (Q > previousQ) ++total;
        if (Q < previousQ) --total;
        if (R > previousR) ++total;
        if (R < previousR) --total;
      }
      // The probe tells whether one run fills the row from Q to R. Two separate strokes cost 2,
      // and so does a single run at least half the box wide.
      const int probe = std::max(Q + 1, (Q + R) / 2 - 2);
      int s = 0, e = 0;
      const bool black = row.IsBlack(probe) && row.BlackAtOrLeft(probe, &s, &e);
      const bool spans = black && s <= Q && e >= R;
      if (box->left < Q && Q <= c && R <= c && !spans) total -= 2;
      if (box->left < Q && R >= Q + wB / 2 && spans) total -= 2;
      previousQ = Q;
      previousR = R;
    }
    // This is the number of rows the loop visits, from w - 4 up to M + 2, so the feature is a mean
    // per row.
    const int rows = (w - M) - 5;
    if (rows >= 1) table.Set(kBLowerEdges, std::min(1.0, static_cast<double>(total) / rows));
  }

  // Feature 8: the dots right of the body.
  int dotsRight = box->right;
  {
    const int g = (hB + 2) / 4;
    int found = 0, penalties = 0, firstBand = -1, secondBand = -1;
    std::vector<int16_t> work(static_cast<size_t>(std::max(hB, 4 * g) + 8));
    for (int band = 0; band < 4 && g > 0; ++band) {
      // Three rows are trimmed from either side of each quarter, and the rest is clipped to the
      // body. With g = 20, band 1 covers rows 23 to 36.
      const int top = std::max(band * g + 3, t), bottom = std::min((band + 1) * g - 3, w);
      if (bottom <= top || !m_engine) continue;
      // A dot is about half a line gap across; a notehead is wider.
      const int least = std::max(1, g / 5), most = 2 * g / 3;
      // The finder is called with margin 1 and rejects a dot reaching the window's last column, so
      // shifted and wider windows follow. The first hit ends the band, which thus counts one dot
      // at most.
      const int windows[3][2] = {{box->right - 2, box->right + g / 2 - 2},
                                 {box->right + 1, box->right + g / 2 + 1},
                                 {box->right + 1, box->right + 1 + g}};
      for (const auto& win : windows) {
        TShortRect area;
        area.Set(win[0], box->top + top, std::min(win[1], m_image.Width()), box->top + bottom);
        if (area.IsEmpty()) continue;
        TShortRect dot;
        if (m_engine->FindBlackSegment(area, work.data(), nullptr, least, most, 1, &dot) > 0 &&
            dot.right < box->right + 1 + g + g / 16) {
          ++found;
          dotsRight = std::max<int>(dotsRight, dot.right);
          if (firstBand < 0)
            firstBand = band;
          else if (secondBand < 0)
            secondBand = band;
          break;
        }
      }
    }
    if (found > 0) {
      // The dots should lie in neighbouring bands and start in the top third of the body. Dots in
      // bands 0 and 2 give 2 - 0.55 = 1.45; a lone dot in band 2 with g = 20, t = 4 and H = 60
      // starts at 40, past 24, and gives 0.45.
      if (secondBand >= 0 && secondBand != firstBand + 1) ++penalties;
      if (firstBand >= 0 && firstBand * g >= t + H / 3) ++penalties;
      table.Set(kBDots, std::min(2.0, found - kDotPenalty * penalties));
    } else {
      // Dots inside the right edge: short dark stretches in the last
      // columns, one per band.
      TShortRect edge;
      edge.Set(box->right - (wB + 2) / 4, box->top + t, box->right - 2, box->top + w);
      const TRunProfile inside = RowProfileOf(m_image, edge);
      if (inside.Size() > 0 && edge.Width() > 0) {
        std::vector<int> p(static_cast<size_t>(inside.Size()));
        for (int i = 0; i < inside.Size(); ++i)
          p[static_cast<size_t>(i)] =
              inside[i] >= edge.Width() - 1 && raw[static_cast<size_t>(t + i)] * 6 >= 5 * wB
                  ? 0
                  : inside[i];
        const int T = std::max(MeanOf(p, 0, inside.Size()), edge.Width() / 2);
        int counted = 0;
        for (int band = 0; band < 4 && g > 0; ++band) {
          int run = 0;
          bool hit = false;
          // Rows here count from the body top, hence the - t. The loop goes one row past the band,
          // where `dark` is forced false, so that a run reaching the band's end is still closed
          // and judged.
          for (int i = band * g - t; i <= (band + 1) * g - t; ++i) {
            const bool dark = i >= 0 && i < inside.Size() && i < (band + 1) * g - t &&
                              p[static_cast<size_t>(i)] >= T;
            if (dark) {
              ++run;
              continue;
            }
            // For a box 80 high a run of 3 to 13 rows passes as a dot. Such a band is worth half
            // of a dot found outside the box.
            if (run > 2 && run <= hB / 6) hit = true;
            run = 0;
          }
          if (hit) ++counted;
        }
        table.Set(kBDots, counted > 4 ? 4 - counted : counted / 2.0);
      }
    }
  }

  // Feature 9: the inner curve, seen from the middle column: its black
  // moves away from the middle in the first quarter and back below it.
  {
    const int U = (box->left + box->right + 1) / 2;
    double total = 0, last = -1;
    for (int i = t; i < w; ++i) {
      const bool firstQuarter = i - t <= (H / 2 + 1) / 2;
      const CRowRuns row(m_image, box->top + i);
      if (row.FirstBlack(box->left, box->right) >= box->right) {
        total -= 1.5;
        continue;
      }
      if (raw[static_cast<size_t>(i)] * 6 >= 5 * wB) continue;
      // The mean offset from U of the black pixels right of this column stands for the curve's
      // position in the row. The first row with ink only sets `last`; from then on each move adds
      // or takes 1.
      const int from = firstQuarter ? U + 4 : U - 2;
      double sum = 0;
      int count = 0;
      for (int x = row.FirstBlack(from, box->right); x < box->right;
           x = row.FirstBlack(x + 1, box->right)) {
        sum += x - U;
        ++count;
      }
      if (count == 0) continue;
      const double mean = sum / count;
      if (last >= 0) {
        if (mean > last)
          total += firstQuarter ? 1 : -1;
        else if (mean < last)
          total += firstQuarter ? -1 : 1;
      }
      last = mean;
    }
    if (H > 0) table.Set(kBInnerCurve, total / H);
  }

  // Feature 10: the opening under the upper curve, followed downward.
  {
    const int least = (hB + 8) / 16, reach = box->left + static_cast<int>(0.6 * wB - 1.5);
    int found = -1, gapStart = 0, gapEnd = 0, afterEnd = 0;
    // Looks for the first row with a run, a white gap wider than `least` and a second run ending
    // past about 0.6 of the width. The gap's centre must lie over a quarter of the width right of
    // the first run's start and outside the last third.
    for (int i = t + 1; i <= M && found < 0; ++i) {
      const int y = box->top + i;
      const CRowRuns row(m_image, y);
      const int runStart = row.FirstBlack(box->left, box->right);
      if (runStart >= box->right) continue;
      int s = runStart, e = 0;
      if (!row.BlackAtOrLeft(runStart, &s, &e)) continue;
      const int next = row.FirstBlack(e, box->right);
      if (next >= box->right) continue;
      const int centre = (e + next) / 2;
      if (centre <= runStart + (wB + 2) / 4 || centre > box->right - wB / 3 || next - e <= least)
        continue;
      // Deeper in the body, a centre with black in both rows above it is passed over. The pixel
      // below must be white as well, so a hole one row high is not taken for the opening.
      if (i > t + 3) {
        const CRowRuns a(m_image, y - 1), b(m_image, y - 2);
        if (a.IsBlack(centre) && b.IsBlack(centre)) continue;
      }
      int s2 = 0, e2 = 0;
      if (!row.BlackAtOrLeft(next, &s2, &e2) || e2 <= reach) continue;
      const CRowRuns below(m_image, y + 1);
      if (below.IsBlack(centre)) continue;
      found = i;
      gapStart = e;
      gapEnd = next;
      afterEnd = std::min<int>(e2, box->right);
    }
    // The opening counts only in the top quarter of the body. It is then followed for about a
    // fifth of the height: 12 rows for H = 60.
    if (found >= 0 && found <= t + (H + 2) / 4 && H > 3) {
      const int rows = (H + 3) / 5;
      int total = 0, plus = 0;
      for (int i = found + 1; i <= std::min(found + rows, M); ++i) {
        const CRowRuns row(m_image, box->top + i);
        const int probe = (gapStart + gapEnd) / 2;
        if (row.IsBlack(probe)) break;
        const int left = row.LastBlack(box->left, probe) + 1;
        // The search runs a box width past the right edge, so a gap that opens out of the box
        // still moves its edge to the right.
        const int right = row.FirstBlack(probe, box->right + wB);
        int s = right, e = right;
        if (right < box->right + wB) row.BlackAtOrLeft(right, &s, &e);
        const int end = std::min<int>(e, box->right);
        if (right > gapEnd)
          ++total, ++plus;
        else if (right < gapEnd)
          --total;
        if (e <= box->right && end > afterEnd) ++total, ++plus;
        gapStart = left;
        gapEnd = right;
        afterEnd = end;
      }
      // Total nets moves right against moves left, while `plus` counts only those to the right;
      // with H = 60 at least 3 are needed before the feature is set.
      if (plus >= H / 20) table.Set(kBUpperOpening, static_cast<double>(total) / rows);
    }
  }

  const double score = table.Score();
  // Widened last, because the features above measure from the original right edge.
  box->right = static_cast<int16_t>(dotsRight);
  return score;
}
