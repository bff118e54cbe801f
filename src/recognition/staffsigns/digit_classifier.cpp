// The digit procedure: each digit class is told by where its strokes leave
// the rows and columns of the box open or closed, so that bold and light
// engravings of the same digit read alike without trained tables.
#include "recognition/staffsigns/digit_classifier.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// A profile with range statistics over entries a..b inclusive, clipped to
// the profile.
struct TDigitProfile {
  TRunProfile p;

  int Size() const { return p.Size(); }
  int At(int i) const { return i >= 0 && i < p.Size() ? p[i] : 0; }
  int Mean(int a, int b) const {
    a = std::max(a, 0);
    b = std::min(b, p.Size() - 1);
    if (a >= b) return 0;
    long sum = 0;
    for (int i = a; i <= b; ++i) sum += p[i];
    const int n = b - a + 1;
    return static_cast<int>((sum + n / 2) / n);
  }
  // The smallest (largest) entry and the first index where it occurs; -1
  // for an empty range.
  int Min(int a, int b, int* at = nullptr) const { return Extreme(a, b, at, false); }
  int Max(int a, int b, int* at = nullptr) const { return Extreme(a, b, at, true); }
  int Extreme(int a, int b, int* at, bool largest) const {
    a = std::max(a, 0);
    b = std::min(b, p.Size() - 1);
    int best = 0, index = -1;
    for (int i = a; i <= b; ++i)
      if (index < 0 || (largest ? p[i] > best : p[i] < best)) best = p[i], index = i;
    if (at) *at = index;
    return best;
  }
  // Over entries a..b-1: whether the profile rises after having fallen.
  bool RisesAfterFall(int a, int b) const {
    bool fell = false;
    for (int i = std::max(a, 0) + 1; i < std::min(b, p.Size()); ++i) {
      if (p[i] < p[i - 1])
        fell = true;
      else if (fell && p[i] > p[i - 1])
        return true;
    }
    return false;
  }
  // Over entries a..b-1: two rises or more, then two falls or more, and no
  // rise after the first fall.
  bool IsHump(int a, int b) const {
    int rises = 0, falls = 0;
    for (int i = std::max(a, 0) + 1; i < std::min(b, p.Size()); ++i) {
      if (p[i] > p[i - 1]) {
        if (falls > 0) return false;
        ++rises;
      } else if (p[i] < p[i - 1]) {
        ++falls;
      }
    }
    return rises >= 2 && falls >= 2;
  }
};

TDigitProfile Rows(const CRunImage& image, int left, int top, int right, int bottom) {
  return {RowProfileOf(image, left, top, right, bottom)};
}

TDigitProfile Columns(const CRunImage& image, int left, int top, int right, int bottom) {
  return {ColumnProfileOf(image, left, top, right, bottom)};
}

// The run of either colour holding x on row y: true when white.
bool RowRun(const CRunImage& image, int x, int y, int* start, int* end) {
  *start = x;
  *end = 0;
  return image.GetRowRunAt(start, end, y);
}

// The first black pixel of row y in [from, limit), or limit.
int FirstBlackInRow(const CRunImage& image, int y, int from, int limit) {
  for (int x = from; x < limit;) {
    int s = 0, e = 0;
    if (!RowRun(image, x, y, &s, &e)) return x;
    if (e <= x) return limit;
    x = e;
  }
  return limit;
}

// The last black pixel of row y in [from, limit), or from - 1.
int LastBlackInRow(const CRunImage& image, int y, int from, int limit) {
  int last = from - 1;
  for (int x = from; x < limit;) {
    int s = 0, e = 0;
    const bool white = RowRun(image, x, y, &s, &e);
    if (e <= x) break;
    if (!white) last = std::min(e, limit) - 1;
    x = e;
  }
  return last;
}

// Whether the ink of row y at one of the box's sides runs on outside the
// box for a quarter of its width: a staff line, which no digit's stroke
// does once the box is trimmed to the digit.
bool RunsOnPastTheBox(const CRunImage& image, const TShortRect& box, int y) {
  const int reach = std::max(2, box.Width() / 4);
  int s = 0, e = 0;
  if (!RowRun(image, box.left, y, &s, &e) && s <= box.left - reach) return true;
  return !RowRun(image, box.right - 1, y, &s, &e) && e >= box.right + reach;
}

// A 7: a bar across the top that reaches the right quarter, and under the
// middle line a single narrow stroke whose foot stands well left of the
// bar's end.
bool IsSeven(const CRunImage& image, const TShortRect& box, const TDigitProfile& R,
             const TDigitProfile& RRQ, int m) {
  const int H = box.Height(), W = box.Width(), top = (H + 2) / 4, W4 = W >> 2;
  if (R.Max(0, top) < (3 * W + 2) / 4 || RRQ.Max(0, top) < (W4 + 1) / 2) return false;
  // Below the middle line and the rows it may cover on a turned page.
  const int first = m + (H + 5) / 10 + 1, last = H - 1;
  if (last - first < H / 4) return false;
  // A row of a staff line that the box's trim left at the bottom may span
  // the box or reach its right side: one such row is allowed, a base
  // stroke or a cross bar is thicker. On a turned page the line steps
  // across more rows; those run on past the box and are passed over.
  int wide = 0, right = 0;
  const int foot = H - (H + 2) / 3, footEdge = box.left + (4 * W) / 5;
  for (int y = first; y <= last; ++y) {
    if (RunsOnPastTheBox(image, box, box.top + y)) continue;
    if (R.At(y) * 5 > 3 * W) ++wide;
    if (y >= foot && LastBlackInRow(image, box.top + y, box.left, box.right) >= footEdge) ++right;
  }
  return wide <= 1 && right <= 1 && R.Mean(first, last) >= (W + 4) / 8;
}

// A 5 whose lower bowl a worn or turned page joins to the middle staff
// line, so that the loop test finds it closed as a 6's: the 5's first rows
// are its bar, already across three quarters of the box and into its left
// quarter, where a 6's arc starts narrow and rounds out row by row. Rows of
// a staff line the trim left at the top run on past the box and are passed
// over.
bool IsBarredFive(const CRunImage& image, const TShortRect& box, const TDigitProfile& R,
                  const TDigitProfile& RLQ) {
  const int H = box.Height(), W = box.Width();
  int barred = 0;
  for (int y = 0; y < H / 4 && barred < 2; ++y) {
    if (RunsOnPastTheBox(image, box, box.top + y)) continue;
    if (RLQ.At(y) == 0 || 4 * R.At(y) < 3 * W) return false;
    ++barred;
  }
  return barred == 2;
}

// A 3 whose arcs end in thin strokes, as text faces draw it: the round
// test finds no left column peak. Its right side is inked down both bowls;
// over the upper part of the lower bowl its ink keeps to the right half
// and reaches the right quarter, where a 2's diagonal crosses to the left
// (and a 2's base may rise on the right). Its left quarter is white over
// most rows between the bowls' middles, where an 8's bowls keep it inked.
// The loop test must still find both halves open to the left.
bool IsThinEndedThree(const TShortRect& box, const TDigitProfile& RL, const TDigitProfile& RR,
                      const TDigitProfile& RLQ, const TDigitProfile& RRQ, int m) {
  const int H = box.Height(), d = (H + 5) / 10;
  if (RR.Min(H / 8, m - d) == 0 || RR.Min(m + d, (3 * H + 2) / 4) == 0) return false;
  // The arcs' ends reach the left quarter; a box cut from a "1x" may
  // start left of its digit.
  if (RLQ.Max(0, m - d) == 0 || RLQ.Max(m + d, H - 1) == 0) return false;
  const int bowl = m + d + 1, below = std::max(bowl, (5 * H + 4) / 8);
  if (RRQ.Min(bowl, below) == 0 || RL.Max(bowl, below) > 0) return false;
  const int from = (H + 2) / 4, to = (3 * H + 2) / 4;
  int white = 0;
  for (int y = from; y <= to; ++y) white += RLQ.At(y) == 0 ? 1 : 0;
  return 3 * white >= 2 * (to - from + 1);
}

}  // namespace

void CDigitClassifier::TrimDigitBox(TShortRect* box, int middle) const {
  const int H = box->Height(), margin = (H + 5) / 10;
  int c = box->right, d = box->left - 1;
  bool any = false;
  for (int y = box->top; y < box->bottom; ++y) {
    if (y - box->top <= margin || box->bottom - y <= margin || std::abs(y - middle) <= margin)
      continue;
    int s = 0, e = 0;
    if (RowRun(m_image, box->left, y, &s, &e)) {
      c = std::min(c, std::min<int>(e, box->right));
      any = true;
    }
    if (RowRun(m_image, box->right - 1, y, &s, &e)) {
      d = std::max(d, LastBlackInRow(m_image, y, box->left, box->right) + 1);
      any = true;
    }
  }
  if (any && c < d) box->Set(c, box->top, d + 1, box->bottom);
}

int CDigitClassifier::ReadDigit(const TShortRect& in, int, int middle, int) const {
  TShortRect box = in;
  if (box.IsEmpty()) return 0;
  if (box.Height() * 115 <= box.Width() * 100) TrimDigitBox(&box, middle);
  const int W = box.Width(), H = box.Height();
  if (H * 115 >= W * 100) {
    // Bold engravings set "1x" barely wider than a single digit: a box of
    // four fifths of its height or more is tried as "1x" first.
    if (W * 5 >= H * 4)
      if (const int pair = ReadOneAndDigit(box, middle, false); pair != 0) return pair;
    if (const int digit = ClassifyDigit(box, middle); digit != 0) return digit;
    // The likeness is not asked for the digit after a "1" here: the round
    // side of a 6 or 8 stands as tall and unbroken as a 1's stroke.
    return MatchDigit(box, middle);
  }
  if (const int pair = ReadOneAndDigit(box, middle, false); pair != 0) return pair;
  if (const int pair = ReadOneAndDigit(box, middle, true); pair != 0) return pair;
  // Some faces draw a single digit wider than the pair's test allows.
  return MatchDigit(box, middle);
}

int CDigitClassifier::MatchDigit(const TShortRect& box, int middle) const {
  TDigitShape shape;
  if (m_prototypes.empty() || !DigitShapeOf(m_image, box, middle, &shape)) return 0;
  // What the column trim leaves of a worn 4 whose cross bar broke, its
  // stem, is as like a 1 as a 1 is: a 1 is not read by likeness, so that
  // the half, reading nothing, is read again untrimmed.
  const int digit = NearestDigit(shape, m_prototypes, m_skipFace);
  return digit == 1 ? 0 : digit;
}

int CDigitClassifier::ReadOneAndDigit(const TShortRect& box, int middle, bool match) const {
  const int W = box.Width(), H = box.Height();
  // A full-height 1 and the digit after it.
  const TDigitProfile C = Columns(m_image, box.left, box.top, box.right, box.bottom);
  const int t = (W + 1) / 3;
  int h = 0;
  if (C.Max(0, t, &h) < (4 * H + 2) / 5) return 0;
  // The 1's stroke runs unbroken from top to bottom. The round side of a
  // bold 3 or 8 is as tall in sum once the staff line across it counts,
  // but white above and below that line.
  const int x = box.left + h, longestWhite = std::max(1, H / 16);
  for (int y = box.top; y < box.bottom;) {
    int start = y, end = 0;
    const bool white = m_image.GetColumnRunAt(x, &start, &end);
    if (end <= y) break;
    if (white && std::min<int>(end, box.bottom) - y > longestWhite) return 0;
    y = end;
  }
  int low = 0;
  if (C.Min(h, h + t, &low) > H / 2) return 0;
  TShortRect rest = box;
  rest.left = static_cast<int16_t>(box.left + low);
  if (rest.Height() * 115 <= rest.Width() * 100) return 0;
  const int digit = match ? MatchDigit(rest, middle) : ClassifyDigit(rest, middle);
  return digit == 0 ? 0 : digit + 10;
}

int CDigitClassifier::ClassifyDigit(const TShortRect& box, int middle) const {
  const int W = box.Width(), H = box.Height();
  if (W <= 0 || H <= 0) return 0;
  const int left = box.left, top = box.top, right = box.right, bottom = box.bottom;
  const int mid = (left + right) / 2, m = middle - top;
  const int W2 = W >> 1, W4 = W >> 2;
  const TDigitProfile R = Rows(m_image, left, top, right, bottom);
  const TDigitProfile RL = Rows(m_image, left, top, mid, bottom);
  const TDigitProfile RR = Rows(m_image, mid, top, right, bottom);
  const TDigitProfile RLQ = Rows(m_image, left, top, (left + mid) / 2, bottom);
  const TDigitProfile RRQ = Rows(m_image, (mid + right) / 2, top, right, bottom);
  const TDigitProfile R3Q = Rows(m_image, mid, top, (mid + right) / 2, bottom);
  const TDigitProfile C = Columns(m_image, left, top, right, bottom);
  const TDigitProfile CL = Columns(m_image, left, (top + bottom) / 2, right, bottom);

  // Seven: a bar across the top that reaches the right edge, and under the
  // middle line a single narrow stroke that keeps off the right quarter. A
  // 2's base, a 4's cross bar and stem, the bowls of 3, 5 and 9 and the
  // stem of a 1 all put ink in the lower right; the 7's stroke falls from
  // the bar toward the middle and is tried first, since its diagonal and
  // broad foot would pass for a 2's.
  if (IsSeven(m_image, box, R, RRQ, m)) return 7;

  // Two: a closed top, an open right side below the line and a base stroke,
  // the left margin narrowing down the diagonal.
  const bool t2a = RR.Mean(0, (H + 2) / 4) > (W2 + 4) / 8 &&
                   RR.Mean((7 * H + 4) / 8, H - 1) > (W2 + 2) / 4 &&
                   RR.Min(m + H / 64, (7 * H + 4) / 8) <= (3 * W2 + 4) / 8;
  const bool t2b = R.Mean((3 * H + 2) / 4, H - 1) >= (3 * W + 4) / 8;
  const bool t2c = RL.Mean(1, (H + 2) / 4) >= (W2 + 2) / 4 &&
                   RL.Mean((3 * H + 2) / 4, H - 2) >= (W2 + 2) / 4 - 1;
  const bool t2d = CL.p.max - CL.Mean(W / 4, 3 * W / 4) <= 2 * (H / 2) / 5;
  if (t2a && t2b && t2c && t2d) {
    int shrinks = 0, grows = 0, previous = -1;
    bool started = false;
    for (int y = middle + 2, n = 0; y < bottom && n < 128; ++y, ++n) {
      const int margin = FirstBlackInRow(m_image, y, left, right) - left;
      if (!started) {
        if (margin <= 0) continue;
        started = true;
      } else if (margin < previous) {
        ++shrinks;
      } else if (margin > previous) {
        ++grows;
      }
      previous = margin;
    }
    if (shrinks > 0 && shrinks >= 2 * grows) return 2;
  }

  // Round digits: two column peaks with a low stretch between them.
  int full = 0;
  for (int i = 0; i < C.Size(); ++i) full += C.At(i) >= H ? 1 : 0;
  int peakL = -1, peakR = -1;
  const int pl = C.Max(0, W / 2, &peakL), pr = C.Max(W / 2 + 1, W - 1, &peakR);
  const int lower = std::min(pl, pr);
  const bool tround = full <= (2 * W + 2) / 5 + 1 && C.p.max >= (4 * H + 2) / 5 && peakL >= 0 &&
                      peakR >= 0 && C.p.max - lower <= (2 * H + 2) / 5 &&
                      lower - C.Min(peakL, peakR) >= (3 * H + 5) / 10;
  bool strong = false;
  if (tround) {
    const bool tr = RR.Mean(2, m - 2) >= (W2 + 2) / 4 && RR.Mean(m + 2, H - 2) >= (W2 + 2) / 4 &&
                    RR.Mean((3 * H + 2) / 4, H - 2) > (W2 + 4) / 8;
    const bool tl =
        RL.Mean(2, (H + 2) / 4) >= (W2 + 2) / 4 && RL.Mean((3 * H + 2) / 4, H - 2) >= (W2 + 2) / 4;
    if (tr && tl) {
      const int a = (H + 2) / 4, b = (3 * H + 2) / 4;
      const bool flag6 = RR.Min(H / 4, m) <= (W2 + 2) / 5;
      // A 3's middle point makes a hump in the third quarter, and so may
      // the foot of a 9's bowl where it joins the stem under the staff
      // line. A 9's bowl keeps to the box's left edge down to the line,
      // where a 3 leaves the edge white between its top arc and its
      // middle point.
      const TDigitProfile edge = Rows(m_image, left, top, left + (W + 4) / 8, bottom);
      const bool bowlLeftSide = edge.Min(H / 8, m - (H + 5) / 10) > 0;
      const bool flag9 =
          W4 - RRQ.Min(a, b) <= (RRQ.p.mean + 1) / 2 && (bowlLeftSide || !R3Q.IsHump(a, b));
      const bool flag8L = RL.Min(a, b) > (W2 + 4) / 8;
      const bool flag8w = RLQ.RisesAfterFall(a, b);
      int r = ClassifyLoops(box, &strong);
      if (r == 6) {
        if (flag6) return IsBarredFive(m_image, box, R, RLQ) ? 5 : 6;
        r = strong ? 0 : 8;
      }
      if (r == 8) return !flag8L ? 3 : flag8w ? 8 : 6;
      if (r == 9) return flag9 ? 9 : 3;
      if (r == 3) return 3;
    }
  }

  if (!tround && C.p.max >= (4 * H + 2) / 5 && IsThinEndedThree(box, RL, RR, RLQ, RRQ, m) &&
      ClassifyLoops(box, &strong) == 3 && strong)
    return 3;

  // Five: the left side open above the line on the right, the bowl below
  // open to the left.
  int upperMax = 0, lowerMax = 0;
  RL.Max(H / 8, m - H / 8, &upperMax);
  RL.Max(m + H / 8, (7 * H + 4) / 8, &lowerMax);
  if (std::min(RL.Min(H / 4, m), RL.Min(m, (3 * H + 2) / 4)) <= (3 * W2 + 4) / 8 && upperMax >= 0 &&
      upperMax <= (3 * H + 4) / 8 && lowerMax >= (5 * H + 4) / 8 &&
      RR.Min(H / 4, m - H / 64) <= (W2 + 2) / 4 && TestFive(box) == 5)
    return 5;

  if (RLQ.Mean((H + 4) / 8, m / 2) > (W4 + 1) / 2) return 0;
  if (C.p.max < (3 * H + 2) / 4) return 0;

  // Four: a cross bar below the line and a stem of medium width under it.
  const int d4 = (H + 4) / 8;
  const bool lowerInk =
      !(R.Mean(m + d4, H - d4 - 1) < (H + 2) / 4 && R.Mean(m, m + d4 - 1) < (H + 1) / 2);
  const int stemLow = (W + 4) / 8, stemHigh = (3 * W + 2) / 4;
  const auto stemWidth = [&](int v) { return v > stemLow && v <= stemHigh; };
  const bool stem = stemWidth(R.Mean(7 * H / 8, 11 * H / 12)) ||
                    stemWidth(R.Mean(5 * H / 6, 7 * H / 8)) || stemWidth(R.Min(H - 5, H - 1));
  if (lowerInk && stem && R.Max(m + d4, H - d4 - 1) >= (5 * W + 4) / 9) return TestFour(box, H);
  // One: a single stroke, wider above the line (its flag) than below.
  const int d1 = (H + 5) / 10;
  const int a = R.Mean(d1, m - d1), b = R.Mean(m + d1, H - d1 - 1);
  if (a >= (H + 4) / 8 && b >= (H + 4) / 8 && a > b + m_unit / 2 &&
      R.Max(m + d1, H - d1 - 1) - R.Min(m + d1, H - d1 - 1) <= W / 8)
    return 1;
  return 0;
}

int CDigitClassifier::ClassifyLoops(const TShortRect& box, bool* strong) const {
  *strong = false;
  const int centre = (box.top + box.bottom) / 2;
  TShortRect upper = box, lower = box;
  upper.bottom = static_cast<int16_t>(centre);
  lower.top = static_cast<int16_t>(centre + 1);
  const int U = AnalyseHalfLoop(upper, upper.bottom - 1, 1);
  const int L = AnalyseHalfLoop(lower, lower.bottom - 1, 0);
  if (U < 0 || L < 0) return 0;
  const int UL = (U >> 8) & 3, UR = U & 3, LL = (L >> 8) & 3, LR = L & 3;
  if (UL != 0 && LL != 0 && UR == 0 && LR == 0) {
    *strong = UL == 3 && LL == 3;
    return 3;
  }
  if (UL == 3 && LL == 0 && UR == 0 && LR == 0) return 3;
  if (U == 0 && L == 0) {
    *strong = true;
    return 8;
  }
  if (UR == 2 && LL == 2 && UL == 0 && LR == 0) return 8;
  if (UR != 0 && UL != 3 && LR != 3 && LL != 3) {
    *strong = UR == 3;
    return 6;
  }
  if (LL != 0 && LR == 0 && U == 0) {
    *strong = LL == 3;
    return 9;
  }
  return 0;
}

int CDigitClassifier::AnalyseHalfLoop(const TShortRect& half, int lastRow, int mode) const {
  if (half.IsEmpty()) return -1;
  const int left = half.left, right = half.right;
  const int ym = (half.top + half.bottom) / 2, xc = (left + right) / 2;
  // The white region at the half's centre: beside the black run there when
  // the centre is black.
  int s = 0, e = 0, probe = xc;
  if (!RowRun(m_image, xc, ym, &s, &e)) {
    if (s <= left && e >= right) return -1;
    probe = e < right ? e : s - 1;
    if (probe < left) return -1;
  }
  // Up through the white: the region's top. A 5's bowl opens to the left at
  // the top of the lower half, on a turned page farther above the half's
  // middle than a quarter of its height, so the lower half's white is
  // followed up to its top; in the upper half no more than that quarter
  // is, as rows higher up would enter the stroke widths.
  const int climb = mode == 0 ? half.Height() : std::max(1, half.Height() / 4);
  int y = ym;
  for (int climbed = 0; y > half.top && climbed < climb; ++climbed) {
    if (!RowRun(m_image, probe, y - 1, &s, &e)) break;
    --y;
  }
  struct TEdges {
    int lo, li, ri, ro;
  };
  std::vector<TEdges> rows;
  int clipped = 0;
  for (; y <= lastRow && static_cast<int>(rows.size()) < 128; ++y) {
    int gs = 0, ge = 0;
    if (!RowRun(m_image, probe, y, &gs, &ge)) break;
    if (gs <= left) return 0x300;
    if (ge >= right) return 3;
    // The stroke left of the gap, bridging one further white gap inside
    // the box.
    int ls = 0, le = 0;
    RowRun(m_image, gs - 1, y, &ls, &le);
    if (ls > left) {
      int ws = 0, we = 0;
      RowRun(m_image, ls - 1, y, &ws, &we);
      if (ws > left && we - ws < le - ls) {
        int bs = 0, be = 0;
        RowRun(m_image, ws - 1, y, &bs, &be);
        ls = bs;
      }
    }
    int rs = 0, re = 0;
    RowRun(m_image, ge, y, &rs, &re);
    if (re < right) {
      int ws = 0, we = 0;
      RowRun(m_image, re, y, &ws, &we);
      if (we < right && we - ws < re - rs) {
        int bs = 0, be = 0;
        RowRun(m_image, we, y, &bs, &be);
        re = be;
      }
    }
    // A stroke is clipped when its ink goes on beyond the box.
    if (ls < left) ++clipped;
    if (re > right) ++clipped;
    rows.push_back({std::max(ls, left), gs, ge, std::min(re, right)});
    probe = (gs + ge) / 2;
  }
  const int n = static_cast<int>(rows.size());
  if (n <= 3 || clipped >= n) return -1;
  int lmin = 1 << 30, rmin = 1 << 30;
  long lsum = 0, rsum = 0;
  for (const TEdges& r : rows) {
    lmin = std::min(lmin, r.li - r.lo);
    rmin = std::min(rmin, r.ro - r.ri);
    lsum += r.li - r.lo;
    rsum += r.ro - r.ri;
  }
  const int lmean = static_cast<int>((lsum + n / 2) / n),
            rmean = static_cast<int>((rsum + n / 2) / n);
  const int I = std::max(2, ((lmean + rmean) / 2 + 1) / 3);
  int code = 0;
  if (lmin < rmin - I || rmean - I >= lmean)
    code = 0x200;
  else if (rmin < lmin - I || lmean - I >= rmean)
    code = 2;
  // Round: the edges widen down the first half of the rows and close in
  // down the second.
  int agree = 0, disagree = 0;
  for (int i = 1; i < n; ++i) {
    const int sign = 2 * i <= n ? 1 : -1;
    const int moves[4] = {rows[i - 1].lo - rows[i].lo, rows[i - 1].li - rows[i].li,
                          rows[i].ri - rows[i - 1].ri, rows[i].ro - rows[i - 1].ro};
    for (int mv : moves) {
      if (mv * sign > 0)
        ++agree;
      else if (mv * sign < 0)
        ++disagree;
    }
  }
  return agree >= disagree ? code : -1;
}

int CDigitClassifier::TestFive(const TShortRect& box) const {
  const int mid = (box.left + box.right) / 2, row = box.top + (box.Height() + 2) / 4;
  bool open = false;
  for (int y = row - 2; y <= row + 2 && !open; ++y) {
    int s = 0, e = 0;
    if (mid - 1 >= box.left && RowRun(m_image, mid - 1, y, &s, &e) && e >= box.right) open = true;
  }
  if (!open) return 0;
  TShortRect lower = box;
  lower.top = static_cast<int16_t>((box.top + box.bottom) / 2 + 1);
  return AnalyseHalfLoop(lower, lower.bottom - 1, 0) == 0x300 ? 5 : 0;
}

int CDigitClassifier::TestFour(const TShortRect& box, int) const {
  const int left = box.left, right = box.right;
  // The diagonal: from the first tenth of the box down to the cross bar,
  // the left edge of the ink moving left.
  // A staff line that the row trim left at the top (on a turned page a line
  // steps a row across the box, so no single row of it spans the width) is
  // no part of the diagonal: rows whose ink starts at the box's left edge
  // are passed over, and the first tenth starts below them.
  int y = box.top, firstRow = box.top + std::max(1, box.Height() / 10);
  int lineRows = (box.Height() + 5) / 10, edge = right;
  for (; y < firstRow && y < box.bottom; ++y) {
    edge = FirstBlackInRow(m_image, y, left, right);
    if (edge >= right) continue;
    if (edge > left + m_unit || lineRows-- == 0) break;
    ++firstRow;
  }
  if (edge >= right || edge <= left + m_unit) return 0;
  int A = 0, C = 0, U = 0, J = 0;
  const int limit = std::min<int>(box.bottom, y + 128);
  for (++y; y < limit; ++y) {
    const int x = FirstBlackInRow(m_image, y, left, right);
    if (x >= right) continue;
    // The cross bar reaches the box's left edge (or near it).
    if (x <= left + m_unit) break;
    ++U;
    if (x <= edge)
      ++A;
    else
      ++C;
    edge = x;
  }
  if (U <= 3) return 0;
  // Past the cross bar, the stem's left edge down to the bottom.
  for (; y < box.bottom && FirstBlackInRow(m_image, y, left, right) <= left + m_unit; ++y) {
  }
  edge = -1;
  for (int n = 0; y < box.bottom && n < 128; ++y, ++n) {
    const int x = FirstBlackInRow(m_image, y, left, right);
    if (x >= right) continue;
    if (edge >= 0) {
      ++J;
      if (x < edge)
        ++A;
      else if (x > edge)
        ++C;
    }
    edge = x;
  }
  const int N = U + J;
  return A > (N + 4) / 8 && C < (N + 2) / 4 && A >= std::max(2, (N + 8) / 16) + C ? 4 : 0;
}
