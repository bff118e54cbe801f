// The blob finder of dots: a compact black shape no smaller and no larger
// than asked, whose outline bends outward (convex) rather than inward.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "recognition/control/recog_engine.h"

namespace {

// Shares of the outline the convexity test weighs against its length.
constexpr double kMostConcave = 0.3;
constexpr double kLeastConvex = 0.16;
constexpr double kLeastConvexBalance = 0.05;
constexpr int kLeastRun = 3;

struct TOutline {
  int convex = 0;
  int concave = 0;
};

// Steps of one edge walked from a start towards the middle: outward steps
// are convex, inward ones concave by their length.
void Walk(TOutline& outline, int previous, int next, bool outwardIsLess) {
  const int d = next - previous;
  if (d == 0) return;
  if ((d < 0) == outwardIsLess)
    ++outline.convex;
  else
    outline.concave += std::abs(d);
}

}  // namespace

TShortRect CRecogEngine::UnionShortRects(const TShortRect& a, const TShortRect& b) {
  TShortRect out;
  out.Set(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom));
  return out;
}

int CRecogEngine::FindBlackSegment(const TShortRect& requested, int16_t* profile, int16_t*,
                                   int minSize, int maxSize, int margin, TShortRect* out,
                                   bool acrossLines) const {
  TShortRect area;
  if (!ClipToPage(&area, requested) || area.IsEmpty() || minSize < 1 || maxSize < minSize) return 0;
  const CRunImage& image = RunImage();
  int mn = 0, mx = 0, mean = 0;
  const int n = area.Height();
  std::fill(profile, profile + n, int16_t{0});
  image.GetRowProfile(area, &mn, &mx, &mean, profile);
  if (mx < minSize) return 0;
  const int height = area.Height();
  // The black run of row y through column c, as [left, right).
  const auto runAt = [&image](int c, int y, int* left, int* right) {
    *left = c;
    return !image.GetRowRunAt(left, right, y);
  };
  // The candidates crossing row `mid`, left to right: the right edge of
  // the first accepted, 0 when none is. Where `strokes` marks columns of
  // the area, a candidate touching one, or beyond one, is part of the sign
  // that stroke begins (a flat's bowl, a head), not a dot before it.
  const auto examineRow = [&](const int mid, const std::vector<char>* strokes) -> int {
    for (int x = area.left + minSize - 1; x <= area.right - minSize;) {
      int s = x, e = 0;
      if (image.GetRowRunAt(&s, &e, mid)) {
        s = e;
        if (s >= area.right || image.GetRowRunAt(&s, &e, mid)) break;
      }
      if (s >= area.right) break;
      e = std::min<int>(e, area.right);
      const int c = (s + e) / 2, middleWidth = e - s;
      int seenRight = e;
      // Up and down through the runs crossing column c.
      const auto continues = [&](int y) {
        int l = 0, r = 0;
        if (!runAt(c, y, &l, &r)) return false;
        return r - l >= kLeastRun && r - l <= maxSize;
      };
      int top = mid, last = mid;
      while (top - 1 >= area.top - height && top - 1 >= 0 && continues(top - 1)) --top;
      while (last + 1 < area.bottom + height && last + 1 < image.Height() && continues(last + 1))
        ++last;
      // A dot no wider than two least runs (a low resolution, a small
      // staff) has rounded caps narrower than one, and is too flat without
      // them: one such row at either end, inside the middle's columns, is
      // then still the dot's.
      const auto cap = [&](int y) {
        int l = 0, r = 0;
        return y >= 0 && y < image.Height() && runAt(c, y, &l, &r) && l > s && r < e;
      };
      if (middleWidth <= 2 * kLeastRun && (last - top + 1) * 5 / 4 < middleWidth) {
        if (cap(top - 1)) --top;
        if (cap(last + 1)) ++last;
      }
      int left = s, right = e;
      // The candidate over rows from..to: wide rows beyond the walk (a staff
      // line through the dot) take the edges of the walk's nearest row.
      const auto measure = [&](int from, int to) {
        const int M = to - from + 1;
        if (M < minSize || M * 5 / 4 < middleWidth) return false;
        std::vector<int> lefts(static_cast<size_t>(M)), rights(static_cast<size_t>(M));
        int wide = 0;
        left = s;
        right = e;
        for (int y = from; y <= to; ++y) {
          int l = 0, r = 0;
          runAt(c, y, &l, &r);
          if (r - l > maxSize) {
            ++wide;
            if (y < top || y > last) runAt(c, y < top ? top : last, &l, &r);
          }
          lefts[static_cast<size_t>(y - from)] = l;
          rights[static_cast<size_t>(y - from)] = r;
          left = std::min(left, l);
          right = std::max(right, r);
        }
        seenRight = std::max(seenRight, right);
        TOutline outline;
        const int middleRow = mid - from;
        for (int k = 1; k <= middleRow; ++k) {
          Walk(outline, lefts[static_cast<size_t>(k - 1)], lefts[static_cast<size_t>(k)], true);
          Walk(outline, rights[static_cast<size_t>(k - 1)], rights[static_cast<size_t>(k)], false);
        }
        for (int k = middleRow + 1; k < M; ++k) {
          Walk(outline, lefts[static_cast<size_t>(k - 1)], lefts[static_cast<size_t>(k)], false);
          Walk(outline, rights[static_cast<size_t>(k - 1)], rights[static_cast<size_t>(k)], true);
        }
        // Column by column over both halves.
        const int centre = c;
        const auto column = [&](int xc, int* first, int* final) {
          *first = *final = -1;
          for (int k = 0; k < M; ++k)
            if (lefts[static_cast<size_t>(k)] <= xc && xc < rights[static_cast<size_t>(k)]) {
              if (*first < 0) *first = k;
              *final = k;
            }
          return *first >= 0;
        };
        int previousTop = -1, previousBottom = -1;
        for (int xc = left; xc < right; ++xc) {
          int t = 0, b = 0;
          if (!column(xc, &t, &b)) {
            outline.concave += 2;
            continue;
          }
          if (previousTop >= 0) {
            const bool before = xc <= centre;
            Walk(outline, previousTop, t, before);
            Walk(outline, previousBottom, b, !before);
          }
          previousTop = t;
          previousBottom = b;
        }
        const int W = right - left;
        const int t = std::max(c - s, e - c), o = std::min(c - s, e - c);
        const int p = 2 * ((right - 1 - left) + (to - from)) + 4;
        const bool convex =
            outline.concave == 0 ||
            (static_cast<double>(outline.concave) / p <= kMostConcave &&
             static_cast<double>(outline.convex) / p >= kLeastConvex &&
             static_cast<double>(outline.convex - outline.concave) / p >= kLeastConvexBalance);
        return 2 * wide < M && std::max(W, M) < 2 * std::min(W, M) && 2 * o >= t &&
               W < t + (t + o + 1) / 2 + o + 1 && W >= minSize && W <= maxSize && M <= maxSize &&
               (margin <= 0 || right - 1 < area.right - margin) && convex;
      };
      bool accepted = measure(top, last);
      if (!accepted && acrossLines) {
        // The walk stops at wide rows; a staff line crossing the dot's edge
        // is part of the dot when, counted as wide rows (fewer than the
        // others), it leaves the dot compact.
        const auto wideAt = [&](int y) {
          int l = 0, r = 0;
          return y >= 0 && y < image.Height() && runAt(c, y, &l, &r) && r - l > maxSize;
        };
        const int narrow = last - top + 1;
        int from = top, to = last;
        while (wideAt(from - 1) && (top - from) + 1 < narrow) --from;
        while (wideAt(to + 1) && (top - from) + (to - last) + 1 < narrow) ++to;
        if (from != top || to != last) {
          accepted = measure(from, to);
          if (accepted) {
            top = from;
            last = to;
          }
        }
      }
      if (accepted && strokes) {
        for (int xc = area.left; xc <= right && xc < area.right; ++xc)
          accepted = accepted && !(*strokes)[static_cast<size_t>(xc - area.left)];
        // A dot stands free: the rows over and under it hold no ink that
        // runs on past its sides.
        for (const int y : {top - 1, last + 1})
          for (int xc = left; accepted && xc < right && y >= 0 && y < image.Height();) {
            int l = xc, r = xc;
            if (!image.GetRowRunAt(&l, &r, y)) accepted = l >= left - 1 && r <= right + 1;
            xc = std::max(r, xc + 1);
          }
      }
      if (accepted) {
        out->Set(left, top, right, last + 1);
        return right;
      }
      x = seenRight + minSize;
    }
    return 0;
  };
  // Bands of rows with ink enough for a dot, each tried at its middle row.
  const auto examineBands = [&](const auto& self, const int16_t* rows, int first, int count,
                                const std::vector<char>* strokes) -> int {
    for (int i = 0; i < count;) {
      if (rows[i] < minSize) {
        ++i;
        continue;
      }
      int j = i;
      while (j < count && rows[j] >= minSize) ++j;
      const int bandTop = first + i, bandBottom = first + j;
      i = j;
      if (bandBottom - bandTop < minSize) continue;
      if (const int right = examineRow((bandTop + bandBottom) / 2, strokes)) return right;
      if (strokes || bandBottom - bandTop <= maxSize) continue;
      // A band taller than any dot may be rows of several things joined by
      // a stroke running through the area (the next note's flat or stem
      // beside a dot over a staff line): without the columns of vertical
      // runs longer than two of the largest dots (longer than a head) the
      // band falls into its own bands.
      std::vector<int16_t> without(profile + (bandTop - area.top),
                                   profile + (bandBottom - area.top));
      std::vector<char> longColumns(static_cast<size_t>(area.Width()), 0);
      bool masked = false;
      for (int xc = area.left; xc < area.right; ++xc)
        for (int y = bandTop; y < bandBottom;) {
          int start = y, end = y;
          const bool white = image.GetColumnRunAt(xc, &start, &end);
          if (!white && end - start > 2 * maxSize) {
            for (int k = std::max(start, bandTop); k < std::min(end, bandBottom); ++k)
              --without[static_cast<size_t>(k - bandTop)];
            longColumns[static_cast<size_t>(xc - area.left)] = 1;
            masked = true;
          }
          y = std::max(end, y + 1);
        }
      if (!masked) continue;
      if (const int right = self(self, without.data(), bandTop, bandBottom - bandTop, &longColumns))
        return right;
    }
    return 0;
  };
  return examineBands(examineBands, profile, area.top, n, nullptr);
}
