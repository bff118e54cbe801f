// Time-signature localisation: the window after the stave's key (or clef)
// is tried first for the two symbols, then for a pair of digits standing one
// above the other between the outer staff lines; the digits are read by the
// digit procedure and checked against the values a time signature can have.
#include "recognition/staffsigns/time_signature_search.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>

#include "recognition/control/recog_engine.h"
#include "recognition/staffsigns/digit_classifier.h"

using namespace nv::recognition;

namespace {

// 7 is read too: a 7/8 thrown away leaves its bars the wrong length.
constexpr std::array<int, 10> kTimeNumerators = {1, 2, 3, 4, 5, 6, 7, 8, 9, 12};
// SettleTimeDigits turns a 3 or 6 into 8 before it looks here, so those misreadings still end as a
// valid denominator.
constexpr std::array<int, 4> kTimeDenominators = {2, 4, 8, 16};

// True when at least one row or column of the profile holds no ink. The size test keeps a profile
// without entries from counting as blank.
bool HasEmptyEntry(const TRunProfile& p) {
  return p.Size() > 0 && p.min == 0;
}

// The stretch of entries from `from` rightward whose values stay above a
// threshold that rises to three quarters of each value passed; the end
// (exclusive) and the last threshold.
int FollowStrong(const TRunProfile& p, int from, int* threshold) {
  // Each value is compared before it raises the threshold, and the threshold does not fall again.
  // Starting at 10 with values 20, 18, 14: 20 raises it to 15, 18 passes, 14 stops the walk, so
  // the result is index 2 with threshold 15.
  int t = *threshold, i = from;
  for (; i < p.Size() && p[i] > t; ++i) t = std::max(t, 3 * p[i] / 4);
  *threshold = t;
  return i;
}

}  // namespace

namespace nv::recognition {

// Zero, the mark of an unread digit, is not in the table and so is refused like any other bad
// value.
bool IsAllowedNumerator(int value) {
  return std::find(kTimeNumerators.begin(), kTimeNumerators.end(), value) != kTimeNumerators.end();
}

bool IsAllowedDenominator(int value) {
  return std::find(kTimeDenominators.begin(), kTimeDenominators.end(), value) !=
         kTimeDenominators.end();
}

// Settles both halves in place and independently, so a caller can still use the good half when
// false comes back. 3 over 6 becomes 3 over 8 and succeeds; 11 over 4 becomes 0 and 4 and fails.
bool SettleTimeDigits(int* numerator, int* denominator) {
  if (!IsAllowedNumerator(*numerator)) *numerator = 0;
  // No time is in thirds or sixths.
  if (*denominator == 3 || *denominator == 6) *denominator = 8;
  if (!IsAllowedDenominator(*denominator)) *denominator = 0;
  return *numerator != 0 && *denominator != 0;
}

// Takes one code per stave, 0 where nothing was read, and votes on numerators and denominators
// separately, so the winning pair may be one that no single stave gave.
TTimeVote VoteTimeSignature(const std::vector<int>& codes) {
  std::map<int, int> numerators, denominators, symbols;
  for (int code : codes) {
    // Digit codes are numerator * 256 + denominator, so with a numerator of at least 1 they lie
    // above 255, and the symbol codes share the range below. 3/4 is 772: 772 >> 8 is 3 and 772 &
    // 0xff is 4.
    if (code > 255) {
      ++numerators[code >> 8];
      ++denominators[code & 0xff];
    } else if (code != 0) {
      ++symbols[code];
    }
  }
  // The most frequent value, ties to the larger; an 8 or 9 no more frequent
  // than a 3 is read as the 3 it usually is.
  const auto winner = [](const std::map<int, int>& counts, int* count) {
    int best = 0;
    *count = 0;
    // The map runs in ascending order, so >= is what gives ties to the larger value. An empty map
    // leaves both the value and the count at 0.
    for (const auto& [value, n] : counts)
      if (n >= *count) best = value, *count = n;
    if ((best == 8 || best == 9) && counts.count(3) && counts.at(3) == *count) best = 3;
    return best;
  };
  int nCount = 0, dCount = 0, sCount = 0;
  const int numerator = winner(numerators, &nCount), denominator = winner(denominators, &dCount);
  const int symbol = winner(symbols, &sCount);
  const int staves = static_cast<int>(codes.size());
  TTimeVote vote;
  // Symbols take over when they outnumber either half of the digits, but then need at least half
  // the staves, rounded up: 2 of 3, or 3 of 5. Failing that, the vote is returned undecided rather
  // than falling back to the digits.
  if (sCount > nCount || sCount > dCount) {
    if (sCount < (staves + 1) / 2) return vote;
    vote.symbol = true;
    vote.code = symbol;
  } else {
    if (nCount < 1 || dCount < 1) return vote;
    // An 8 on top needs more support. With two or more staves the two counts must add up to at
    // least 3, so one 8/8 reading among several staves is dropped. With a single stave the limit
    // is 1 and its counts of 1 + 1 pass.
    if (numerator == 8 && nCount + dCount <= std::min(std::max(staves, 1), 2)) return vote;
    vote.code = numerator * 256 + denominator;
  }
  // Picks the stave that stands for the result. The first pass wants the exact code; the second
  // accepts a stave that shares one half, which is needed when the winner is a mixture. From 3/2,
  // 3/8, 2/4 and 6/4 the vote is 3/4, which no stave read, so the second pass takes stave 0.
  for (int pass = 0; pass < 2 && vote.reference < 0; ++pass)
    for (int s = 0; s < staves && vote.reference < 0; ++s) {
      const int c = codes[static_cast<size_t>(s)];
      const bool match = vote.symbol || pass == 0
                             ? c == vote.code
                             : c > 255 && ((c >> 8) == numerator || (c & 0xff) == denominator);
      if (match) vote.reference = s;
    }
  return vote;
}

}  // namespace nv::recognition

CTimeSignatureSearch::CTimeSignatureSearch(const CRecogEngine& engine, const TStaveRecord& stave)
    : m_engine(engine), m_stave(stave) {}

// The array goes in with x in its first slot and comes back with the heights of the five lines in
// the other slots.
void CTimeSignatureSearch::LinesAt(int x, int lines[5]) const {
  int32_t values[6] = {x, 0, 0, 0, 0, 0};
  TStaveTableRef::GetStaffLinesAt(values, m_stave);
  for (int i = 0; i < 5; ++i) lines[i] = values[i + 1];
}

// Most distances in this class are fractions of this height: a quarter of it is one staff space.
// Callers treat zero or less as a stave that cannot be searched.
int CTimeSignatureSearch::StaveHeight() const {
  return m_stave.First().y[kStaffLines - 1] - m_stave.First().y[0];
}

// On entry only the right edge of the box matters: it ends the sign before the window. The box is
// overwritten when a signature is found, and also on a return of 0 if the caller passed `unread`
// and a digit pair was seen but not settled. Otherwise it keeps its old value.
int CTimeSignatureSearch::ReadTimeSignatureBox(TShortRect* box, TUnreadDigits* unread) const {
  const int h = StaveHeight(), u = m_engine.Unit();
  if (h <= 0) return 0;
  TShortRect window;
  // The search starts two units clear of the previous sign and reaches at most two stave heights
  // past it, staying one unit off the page edge.
  const int left = box->right + 2 * u, right = std::min(box->right + 2 * h, m_engine.Width() - u);
  if (right - left < u) return 0;
  int L[5];
  LinesAt(left, L);
  window.Set(left, L[0], right, L[4]);
  TShortRect found;
  int code = ReadSymbol(window, L, &found);
  TUnreadDigits digits;
  if (code == 0) code = ReadDigitPair(window, L, &found, &digits);
  if (code != 0 || (unread && digits.seen)) *box = found;
  // A successful read clears any earlier contents of `unread`, so stale digits cannot be taken for
  // a new failure.
  if (unread) *unread = code == 0 ? digits : TUnreadDigits{};
  return code;
}

// Finds the first thick column group between the second and fourth lines and takes it as the left
// side of a C. A narrow tall stroke to its right, followed by more ink, gives alla breve;
// otherwise the thin part, the closing ink and the blank outer spaces decide on common time.
// Returns 0 if neither fits.
int CTimeSignatureSearch::ReadSymbol(const TShortRect& window, const int L[5],
                                     TShortRect* box) const {
  const CRunImage& image = m_engine.RunImage();
  const int h = StaveHeight(), u = m_engine.Unit();
  const TRunProfile middle = ColumnProfileOf(image, window.left, L[1], window.right, L[3]);
  if (middle.max <= 0) return 0;
  int k = 0;
  while (k < middle.Size() && 4 * middle[k] <= 3 * middle.max) ++k;
  // The scan above must stop inside the profile, because the column that holds the maximum passes
  // the three-quarter test once the maximum is above 0.
  const int kx = window.left + k;
  const int wl = std::max<int>(window.left, kx - h / 4),
            wr = std::min(kx + h / 2, m_engine.Width() - u);
  // The strong stretch from k: the thick left side of a C.
  int strong = 3 * middle[k] / 4;
  const int ex = window.left + FollowStrong(middle, k, &strong);
  // The band reaches half a space beyond the second and fourth lines. With h = 64 and lines at 0,
  // 16, 32, 48 and 64 it covers rows 8 to 56, a height of 48. A column of 40 or more then starts
  // the stroke test, and one of 44 or more rules out common time if that test fails.
  const int grow = (h + 4) / 8;
  const int bandTop = L[1] - grow, bandBottom = L[3] + grow, bandHeight = bandBottom - bandTop;
  const TRunProfile band = ColumnProfileOf(image, wl, bandTop, wr, bandBottom);
  const int M = band.max;
  if (band.Size() == 0) return 0;
  const int space1 = (L[0] + L[1] + 1) / 2, space4 = (L[3] + L[4] + 1) / 2;
  const int sBand = (h + 8) / 16;
  int D = strong;
  bool tried = false;
  if (M >= bandHeight - h / 8) {
    tried = true;
    // The cut stroke through the C.
    int tallest = 0;
    while (tallest < band.Size() && band[tallest] < M) ++tallest;
    // The stroke is widened left and right from its tallest column, each side starting at half the
    // maximum and then asking three quarters of each column passed. The threshold is reset between
    // the sides so that the left one does not influence the right.
    int a = tallest, b = tallest + 1, t = M / 2;
    while (a > 0 && band[a - 1] >= t) t = std::max(t, 3 * band[--a] / 4);
    t = M / 2;
    while (b < band.Size() && band[b] >= t) t = std::max(t, 3 * band[b++] / 4);
    D = t;
    const int strokeLeft = wl + a, strokeRight = wl + b;
    // The stroke must begin after the thick side has ended; otherwise the thick side itself could
    // be taken for it.
    if (strokeLeft > ex && strokeRight - strokeLeft < 2 * u) {
      // The curve's ink after the stroke.
      int i = b + u / 2;
      while (i < band.Size() && band[i] < h / 4) ++i;
      const bool ink = i < band.Size();
      int th = h / 4;
      while (i < band.Size() && band[i] >= th) th = std::max(th, 3 * band[i++] / 4);
      const int R = wl + i;
      if (ink && R > strokeRight) {
        // In the two outer spaces just the thin stroke may show, hence the limit of one and a half
        // units of ink per row. The area right of the stroke must have a blank row, which is the
        // mouth of the C.
        const TRunProfile top = RowProfileOf(image, kx, space1 - sBand, R, space1 + sBand);
        const TRunProfile bottom = RowProfileOf(image, kx, space4 - sBand, R, space4 + sBand);
        const TRunProfile open =
            RowProfileOf(image, strokeRight, m_stave.First().y[1], R, m_stave.First().y[3]);
        if (2 * top.min < 3 * u && 2 * top.mean < 3 * u && 2 * bottom.min < 3 * u &&
            2 * bottom.mean < 3 * u && HasEmptyEntry(open)) {
          box->Set(kx, L[0], R, L[4]);
          return kAllaBreve;
        }
      }
    }
  }
  // A column that nearly fills the band but was not accepted as a cut stroke is too tall for a
  // plain C.
  if (tried && M >= bandHeight - h / 16) return 0;
  // Common time: the ink right of the thick side closes the C.
  int i = ex - wl + u / 2, smallest = 1 << 30;
  // Crosses the thin middle part while tightening the limit to twice the smallest column seen.
  // With D = 20 and columns 12, 8, 17, the 8 lowers D to 16 and the 17 ends the thin part. That
  // column begins the right end of the C.
  while (i < band.Size() && band[i] <= D) {
    smallest = std::min<int>(smallest, band[i]);
    D = std::min(D, 2 * smallest);
    ++i;
  }
  // No closing ink, or ink that starts more than a quarter stave after the thick side, means the
  // curve does not belong to one sign.
  if (i >= band.Size() || wl + i - ex > (h + 2) / 4) return 0;
  while (i < band.Size() && band[i] > D) ++i;
  const int ix = wl + i;
  if (ix - kx > (h + 1) / 2) return 0;
  const int bl = kx - u, br = ix + u;
  const auto bandRows = [&](int row, int l, int r) {
    return RowProfileOf(image, l, row - sBand, r, row + sBand);
  };
  const TRunProfile s1 = bandRows(space1, bl, br), s4 = bandRows(space4, bl, br);
  const int space2 = (L[1] + L[2] + 1) / 2, space3 = (L[2] + L[3] + 1) / 2;
  const TRunProfile s2 = bandRows(space2, bl, br), s3 = bandRows(space3, bl, br);
  // The outer spaces must have a blank row and little ink, while each row sampled in the two inner
  // spaces must hold more than one unit. Digits fill the outer spaces and fail here.
  if (!HasEmptyEntry(s1) || !HasEmptyEntry(s4) || s1.mean >= u || s4.mean >= u) return 0;
  if (s2.min <= u || s2.mean <= u || s3.min <= u || s3.mean <= u) return 0;
  const TRunProfile leftColumns =
      ColumnProfileOf(image, kx - u, space2 - sBand, kx + 2 * u, space2 + sBand);
  const TRunProfile leftRows = bandRows(space3, kx - 2 * u, kx + 3 * u);
  if (leftColumns.max <= sBand || leftRows.max <= sBand) return 0;
  const TRunProfile opening = RowProfileOf(image, ix - 2 * u, L[1], ix + u, L[3]);
  // Without a blank row at the right edge the mouth may be closed by a smudge or a long lower tip.
  // The sign is still accepted if the third space holds less ink there than the second, in both
  // maximum and mean.
  if (!HasEmptyEntry(opening)) {
    const TRunProfile o2 = bandRows(space2, ix - 2 * u, ix + u),
                      o3 = bandRows(space3, ix - 2 * u, ix + u);
    if (!(o3.max < o2.max && o3.mean < o2.mean)) return 0;
  }
  // The box spans the full stave height although the tests looked mainly between the inner lines,
  // so symbols and digits give boxes of the same form.
  box->Set(kx, L[0], ix, L[4]);
  return kCommonTime;
}

// Walks the ink runs of the upper and lower stave halves in step and examines places where both
// start within a quarter stave of each other. The first pair that passes the ink test ends the
// search, whether or not its digits can be read. Digits seen but not settled go to `unread` and
// `box`, with a return of 0.
int CTimeSignatureSearch::ReadDigitPair(const TShortRect& window, const int L[5], TShortRect* box,
                                        TUnreadDigits* unread) const {
  const CRunImage& image = m_engine.RunImage();
  const int h = StaveHeight(), u = m_engine.Unit();
  const TRunProfile upper = ColumnProfileOf(image, window.left, L[0], window.right, L[2]);
  const TRunProfile lower = ColumnProfileOf(image, window.left, L[2], window.right, L[4]);
  if (upper.Size() == 0 || lower.Size() == 0) return 0;
  // Runs of columns above a quarter stave height: the next from `from`.
  const auto nextRun = [&](const TRunProfile& p, int from, int* end) {
    int s = from;
    while (s < p.Size() && p[s] <= h / 4) ++s;
    int e = s;
    while (e < p.Size() && p[e] > h / 4) ++e;
    *end = e;
    return s;
  };
  int ue = 0, le = 0;
  int us = nextRun(upper, 0, &ue), ls = nextRun(lower, 0, &le);
  const int size = upper.Size();
  while (us < size && ls < size) {
    bool advanceLower = ls < us;
    if (std::abs(us - ls) < h / 4) {
      const int m = window.left + (us + ls) / 2;
      const int pl = std::max<int>(window.left, m - h / 4),
                pr = std::min(m + h / 2, m_engine.Width() - u);
      const TRunProfile pair = ColumnProfileOf(image, pl, L[0], pr, L[4]);
      // The level that separates digit ink from the staff lines, which show in each column. With a
      // minimum of 10 and a mean of 30 it is max(15, 20) = 20.
      const int V = std::max(pair.min + pair.min / 2, (pair.min + pair.mean) / 2);
      // A pair window cut short by the page's right edge holds no pair.
      if (m - pl >= pair.Size()) break;
      // Both edges grow outward from the midpoint of the two run starts. If neither side rises
      // above the level the width is 0 and the pair falls at the width test below.
      int a = m - pl, b = m - pl;
      while (a > 0 && pair[a - 1] > V) --a;
      while (b < pair.Size() && pair[b] > V) ++b;
      if (b - a < h / 3) {
        // A narrow digit (a 1): a further stroke close after it, the two
        // no wider than a digit pair can be.
        int gap = b, blank = 0;
        while (gap < pair.Size() && pair[gap] <= V && blank < 3 * u) ++gap, ++blank;
        int e2 = gap;
        while (e2 < pair.Size() && pair[e2] > V) ++e2;
        // Joins the second stroke if the whole stays within half a stave and the stroke is at
        // least an eighth wide. With h = 64, a digit at columns 10 to 18 and a stroke at 22 to 40
        // give widths of 30 and 18, so the box ends at 40. A lone narrow digit is given three
        // units of room instead.
        if (gap < pair.Size() && pair[gap] > V && e2 - a <= h / 2 && e2 - gap >= h / 8)
          b = e2;
        else if (b - a < h / 4)
          b = std::min(b + 3 * u, pair.Size());
      }
      TShortRect found;
      found.Set(pl + a, L[0], pl + b, L[4]);
      if (b - a >= h / 8 && PairHasDigitInk(found, L)) {
        const TRunProfile inner = ColumnProfileOf(image, found.left + (found.Width() + 4) / 8, L[0],
                                                  found.right - (found.Width() + 4) / 8, L[4]);
        const int height = L[4] - L[0];
        // The inner three quarters are almost solid from top to bottom, so this is a block of ink
        // and not digits. This and the next test end the whole search instead of moving to a later
        // run.
        if (inner.mean >= height - height / 16) return 0;
        if (CheckDigitColumn(found) == 0) return 0;
        int numerator = 0, denominator = 0;
        if (!ReadTimeSignatureDigits(found, &numerator, &denominator)) {
          *box = found;
          *unread = {true, numerator, denominator};
          return 0;
        }
        *box = found;
        return numerator * 256 + denominator;
      }
      advanceLower = ls < us;
    }
    // The run that lies further left moves on, so neither list can skip past a partner for the
    // other. The extra unit steps over the ragged edge of the run just left.
    if (advanceLower)
      ls = nextRun(lower, le + u, &le);
    else
      us = nextRun(upper, ue + u, &ue);
    // An end at or past the profile size means no further run, or one that touches the window's
    // end; both stop the search. The start may pass the size because of the added unit, hence >=.
    if (ue >= size || le >= size) break;
  }
  return 0;
}

// Accepts a pair if the paper just above and below the stave has a blank row and each of the four
// spaces holds ink. A barline or stem that runs on past the stave fails the first condition.
bool CTimeSignatureSearch::PairHasDigitInk(const TShortRect& pair, const int L[5]) const {
  const CRunImage& image = m_engine.RunImage();
  const int h = StaveHeight(), u = m_engine.Unit();
  const int half = (h + 8) / 16, l = pair.left - u, r = pair.right + u;
  const auto band = [&](int row) { return RowProfileOf(image, l, row - half, r, row + half); };
  const int outside = (h + 4) / 8;
  if (!HasEmptyEntry(band(L[0] - outside)) || !HasEmptyEntry(band(L[4] + outside))) return false;
  const int e = (u + 4) / 8;
  // With u = 8, e is 1, so a band counts as empty when its mean is at most 7, or when its thinnest
  // row is at most 3 and its mean at most 16. The offset p makes the upper space of each digit
  // slightly harder to call empty.
  const auto noInk = [&](const TRunProfile& b, int p) {
    return (b.min + p <= u / 2 - e && b.mean <= 2 * u) || b.mean <= u - e;
  };
  for (int s = 0; s < 4; ++s) {
    const int row = (L[s] + L[s + 1] + 1) / 2, p = s % 2 == 0 ? 1 : 0;
    const TRunProfile b = band(row);
    if (!noInk(b, p) && b.max > u / 2 - e + u) continue;
    // A band rejected for one thin row, though its mean and maximum are high enough, gets a second
    // try one row away: downward in the first and third spaces, upward in the others.
    if (b.mean > u - e && b.max > u + u / 2 - e) {
      const TRunProfile again = band(row + (s % 2 == 0 ? 1 : -1));
      if (!noInk(again, p) && again.max > u / 2 - e + u) continue;
    }
    return false;
  }
  return true;
}

// Returns 0 for a box that looks like one or two upright strokes, such as barlines, and 1 for
// anything that may be digits. Boxes whose tallest column stays within seven eighths of the stave
// pass at once.
int CTimeSignatureSearch::CheckDigitColumn(const TShortRect& box) const {
  const int h = StaveHeight(), u = m_engine.Unit();
  const TRunProfile p =
      ColumnProfileOf(m_engine.RunImage(), box.left - u, box.top, box.right + u, box.bottom);
  if (p.max <= h - h / 8) return 1;
  const auto stretch = [&](int from, int* start, int* end, int* high) {
    int s = from;
    while (s < p.Size() && p[s] <= p.mean) ++s;
    int e = s;
    *high = 0;
    while (e < p.Size() && p[e] > p.mean) *high = std::max<int>(*high, p[e++]);
    *start = s;
    *end = e;
    return s < p.Size();
  };
  int s1 = 0, e1 = 0, y1 = 0, s2 = 0, e2 = 0, y2 = 0;
  if (!stretch(0, &s1, &e1, &y1)) return 1;
  const bool second = stretch(e1, &s2, &e2, &y2);
  const int tall = p.max - p.max / 4;
  if (e1 - s1 < u && !second && y1 > tall) return 0;
  // Two tall strokes are refused when the second is narrower than one and a half units. The limit
  // of three quarters of the tallest column lets a digit pair with uneven columns through.
  if (second && e2 - s2 < u + u / 2 && y1 > tall && y2 > tall) return 0;
  return 1;
}

// Cuts the box at the middle line and trims each half.
void CTimeSignatureSearch::SplitTimeSignatureBox(const TShortRect& box, TShortRect* upper,
                                                 TShortRect* lower, int lines[5]) const {
  int a[5], b[5];
  LinesAt(box.left, a);
  LinesAt(box.right - 1, b);
  // The lines are averaged from both edges of the box, so a sloping stave is cut at its height in
  // the middle.
  for (int i = 0; i < 5; ++i) lines[i] = (a[i] + b[i]) / 2;
  // Both halves contain the row of the middle line, since right and bottom edges are exclusive.
  upper->Set(box.left, box.top, box.right, lines[2] + 1);
  lower->Set(box.left, lines[2], box.right, box.bottom);
  // Columns must be trimmed before rows: the row trim asks for runs that cover the whole box width
  // and so depends on the final left and right edges.
  TrimDigitBoxColumns(upper);
  TrimDigitBoxRows(upper);
  TrimDigitBoxColumns(lower);
  TrimDigitBoxRows(lower);
}

int CTimeSignatureSearch::ReadDigitHalf(const TShortRect& half, int upperLine, int middleLine,
                                        int lowerLine) const {
  const CDigitClassifier digits(m_engine.RunImage(), m_engine.Unit());
  // A "12" or "16" is centred over or under the single digit of the other
  // half and reaches past it on both sides.
  int l = half.left, r = half.right;
  DigitInkColumns(half, &l, &r);
  // The wide box is tried when it is at least 1.15 times as wide as high and reaches outside the
  // half: 37 columns for a height of 32. Its answer counts only above 10; otherwise the half is
  // read as given.
  if ((r - l) * 100 >= half.Height() * 115 && (l < half.left || r > half.right)) {
    TShortRect wide = half;
    wide.left = static_cast<int16_t>(l);
    wide.right = static_cast<int16_t>(r);
    if (const int pair = digits.ReadDigit(wide, upperLine, middleLine, lowerLine); pair > 10)
      return pair;
  }
  return digits.ReadDigit(half, upperLine, middleLine, lowerLine);
}

// Takes the ink edges if the width changes by no more than about a fifth, or if it grows and stays
// below the height. For a box 20 wide and 32 high, growing by 8 to 28 is accepted, but shrinking
// by 8 is not and the box stays as it was.
void CTimeSignatureSearch::TrimDigitBoxColumns(TShortRect* box) const {
  const int H = box->Height(), W = box->Width();
  if (H <= 0 || W <= 0) return;
  int l = box->left, r = box->right;
  DigitInkColumns(*box, &l, &r);
  const int gained = (box->left - l) + (r - box->right);
  if (std::abs(gained) <= (W + 2) / 5 || (gained > 0 && r - l < H)) {
    box->left = static_cast<int16_t>(l);
    box->right = static_cast<int16_t>(r);
  }
}

// Leaves both outputs untouched for an empty box, so callers must set them beforehand. A column
// counts as empty in one half of the digit if a single white run spans that half.
void CTimeSignatureSearch::DigitInkColumns(const TShortRect& box, int* left, int* right) const {
  const CRunImage& image = m_engine.RunImage();
  const int H = box.Height(), W = box.Width();
  if (H <= 0 || W <= 0) return;
  // The margin of an eighth at each end keeps the staff lines from counting as ink. With rows 0 to
  // 32 the upper test looks at row 8 and wants white from before row 4 to past row 12.
  const int d = (H + 4) / 8, c = (box.top + box.bottom) / 2;
  const auto whiteGap = [&](int x, int y, int from, int to) {
    int s = y, e = 0;
    return image.GetColumnRunAt(x, &s, &e) && s < from && e > to;
  };
  const auto emptyAbove = [&](int x) { return whiteGap(x, box.top + H / 4, box.top + d, c - d); };
  const auto emptyBelow = [&](int x) {
    return whiteGap(x, box.bottom - H / 4, c + d, box.bottom - d);
  };
  // The edges may move out by at most one box width, which keeps the search from wandering along
  // the stave.
  const int lowest = std::max(0, box.left - W), highest = std::min(m_engine.Width(), box.right + W);
  int l = box.left;
  while (l < box.right - 1 && emptyAbove(l)) ++l;
  while (l < box.right - 1 && emptyBelow(l)) ++l;
  while (l > lowest && !emptyAbove(l - 1)) --l;
  while (l > lowest && !emptyBelow(l - 1)) --l;
  int r = box.right;
  while (r > l + 1 && emptyAbove(r - 1)) --r;
  while (r > l + 1 && emptyBelow(r - 1)) --r;
  // The bowl of a 6 leaves columns empty above and below inside the digit:
  // ink above and below again within a third of the height is its far
  // side.
  for (;;) {
    while (r < highest && !emptyAbove(r)) ++r;
    while (r < highest && !emptyBelow(r)) ++r;
    int far = r + 1;
    // For a height of 32 the far side must appear within 11 columns. Each round moves the edge
    // right by at least one column and it is bounded by `highest`, so the loop ends.
    const int reach = std::min(highest, r + (H + 1) / 3);
    while (far < reach && (emptyAbove(far) || emptyBelow(far))) ++far;
    if (far >= reach) break;
    r = far;
  }
  *left = l;
  *right = r;
}

// Removes staff line remains and blank rows at top and bottom, both ends together or not at all.
void CTimeSignatureSearch::TrimDigitBoxRows(TShortRect* box) const {
  const CRunImage& image = m_engine.RunImage();
  const int H = box->Height();
  if (H <= 0 || box->Width() <= 0) return;
  const int x = (box->left + box->right) / 2, lineRows = (H + 5) / 10;
  // The run at the centre column of row y covers the whole box width.
  const auto covers = [&](int y, bool white) {
    int s = x, e = 0;
    return image.GetRowRunAt(&s, &e, y) == white && s <= box->left && e >= box->right;
  };
  const auto passOver = [&](int y, int step, int end, int* counted) {
    int lines = 0;
    while (y != end && lines < lineRows && covers(y, false)) y += step, ++lines;
    *counted = lines;
    // Passes over one ragged row between the line and the white, without counting it.
    if (y != end && y + step != end && !covers(y, false) && covers(y + step, true)) y += step;
    while (y != end && covers(y, true)) y += step, ++*counted;
    return y;
  };
  int fromTop = 0, fromBottom = 0;
  const int top = passOver(box->top, 1, box->bottom, &fromTop);
  const int last = passOver(box->bottom - 1, -1, box->top - 1, &fromBottom);
  // With 32 rows the limit is 5, so up to 4 counted rows may go at each end. More than that
  // suggests the box does not fit the digit, and it is left alone.
  const int limit = (H + 3) / 6;
  if (fromTop < limit && fromBottom < limit && top <= last) {
    box->top = static_cast<int16_t>(top);
    box->bottom = static_cast<int16_t>(last + 1);
  }
}

// Reads both halves even if the first gives nothing, so that the caller can report the half that
// was read.
bool CTimeSignatureSearch::ReadTimeSignatureDigits(const TShortRect& box, int* numerator,
                                                   int* denominator) const {
  TShortRect upper, lower;
  int L[5];
  SplitTimeSignatureBox(box, &upper, &lower, L);
  // Wear can break a digit's cross bar: the column trim then stops at the
  // thin stroke beside the break and cuts the digit's corner off. A half
  // that reads nothing is read again as split, its rows trimmed alone.
  const auto read = [&](const TShortRect& trimmed, int top, int bottom, const int lines[3]) {
    const int digit = ReadDigitHalf(trimmed, lines[0], lines[1], lines[2]);
    if (digit != 0) return digit;
    TShortRect split;
    split.Set(box.left, top, box.right, bottom);
    TrimDigitBoxRows(&split);
    // An identical box would give the same answer, so it is not read twice.
    const bool same = split.left == trimmed.left && split.right == trimmed.right &&
                      split.top == trimmed.top && split.bottom == trimmed.bottom;
    return same ? 0 : ReadDigitHalf(split, lines[0], lines[1], lines[2]);
  };
  *numerator = read(upper, box.top, L[2] + 1, L);
  *denominator = read(lower, L[2], box.bottom, L + 2);
  return SettleTimeDigits(numerator, denominator);
}

// Judges a box found elsewhere and returns its code or 0. Only the left and right edges of the
// candidate are used; the rows come from the stave, and the ink tests look at a strip at its left
// of at most three sixteenths of the stave height.
int CTimeSignatureSearch::CheckTimeSignature(const TShortRect& candidate) const {
  const CRunImage& image = m_engine.RunImage();
  const int h = StaveHeight(), u = m_engine.Unit(), g = (h + 2) / 4;
  if (h <= 0) return 0;
  const int L1 = m_stave.First().y[0], L3 = m_stave.First().y[2],
            L5 = m_stave.First().y[kStaffLines - 1];
  TShortRect box = candidate;
  box.top = static_cast<int16_t>(L1 + 1);
  box.bottom = static_cast<int16_t>(L5 - 1);
  const int r = std::min<int>(box.right, box.left + h / 4 - (h + 8) / 16);
  if (r <= box.left) return 0;
  // The middle band around the middle line, and the same band around the
  // top and around the bottom line: how many of their rows hold ink.
  struct TBand {
    int rows = 0;
    TRunProfile columns;
  };
  const auto bandAt = [&](int top) {
    TBand band;
    const TRunProfile rows = RowProfileOf(image, box.left, top, r, top + 2 * g);
    for (int i = 0; i < rows.Size(); ++i) band.rows += rows[i] > 0 ? 1 : 0;
    band.columns = ColumnProfileOf(image, box.left, top, r, top + 2 * g);
    return band;
  };
  // With h = 64 and the middle line at row 32, the bands cover rows 16 to 48, -16 to 16 and 48 to
  // 80.
  const TBand M = bandAt(L3 - g), T = bandAt(L3 - g - (h + 1) / 2),
              B = bandAt(L3 - g + (h + 1) / 2);
  const int emptyM = 2 * g - M.rows;
  if (emptyM <= u && T.rows < std::min(h / 4 - h / 16, T.columns.mean + T.columns.min) &&
      B.rows < std::min(h / 4 - h / 16, B.columns.mean + B.columns.min)) {
    // Ink between the second and fourth lines: a C, unless the middle band
    // shows the two thin strokes of a sharp.
    const TRunProfile& p = M.columns;
    int O = M.rows / 2 + M.rows / 16, i = 0;
    while (i < p.Size() && p[i] <= O) ++i;
    const int first = i;
    while (i < p.Size() && p[i] > O) O = std::max(O, p[i] - p[i] / 4), ++i;
    // The width allowed for the first stroke of a sharp is kept between one and a half and two
    // units, whatever the outer bands give.
    const int Q = std::max(std::min((T.columns.min + B.columns.min) / 2, 2 * u), u + u / 2);
    bool twoStrokes = false;
    if (first < p.Size() && i - first <= Q) {
      while (i < p.Size() && p[i] <= O) ++i;
      const int second = i;
      while (i < p.Size() && p[i] > O) ++i;
      twoStrokes = second < p.Size() && i - second <= u + u / 2;
    }
    if (!twoStrokes) return kCommonTime;
  }
  // Digits fill the stave but not the paper outside it, so about half the rows of each outer band
  // should hold ink. With g = 16 and u = 4 the accepted range is 14 to 20 of 32 rows.
  const int lowOuter = (2 * g - u + 1) / 2, highOuter = (2 * g + 2 * u + 1) / 2;
  if (emptyM < u && T.rows >= lowOuter && T.rows <= highOuter && B.rows >= lowOuter &&
      B.rows <= highOuter) {
    int numerator = 0, denominator = 0;
    return ReadTimeSignatureDigits(box, &numerator, &denominator) ? numerator * 256 + denominator
                                                                  : 0;
  }
  // Alla breve: a cut stroke through the grown middle band, or a thick arc
  // followed by a thin stroke.
  const int grow = (h + 4) / 8, bandTop = L3 - g - grow, bandBottom = L3 + g + grow,
            Hb = bandBottom - bandTop;
  const TRunProfile band = ColumnProfileOf(image, box.left, bandTop, r, bandBottom);
  const auto stretchFrom = [&](int from, int* start, int* end, int* high) {
    int s = from;
    while (s < band.Size() && band[s] < h / 2) ++s;
    int e = s;
    *high = 0;
    while (e < band.Size() && band[e] >= h / 2) *high = std::max<int>(*high, band[e++]);
    *start = s;
    *end = e;
    return s < band.Size();
  };
  int a = 0, b = 0, Y1 = 0, c = 0, d = 0, Y2 = 0;
  const bool firstStroke = stretchFrom(0, &a, &b, &Y1);
  const bool secondStroke = firstStroke && stretchFrom(b + u, &c, &d, &Y2);
  const int tolerance = (h + 8) / 16;
  if (firstStroke && b - a < 2 * u && Hb - band.max < (h + 16) / 32) {
    // Two narrow strokes of nearly equal, full height belong to another sign, so the result is
    // alla breve only if the second is absent, wide, or of a different height.
    if (!secondStroke || d - c >= 2 * u || std::abs(Y1 - Y2) >= tolerance || Hb - Y1 >= tolerance ||
        Hb - Y2 >= tolerance)
      return kAllaBreve;
  }
  if (band.Size() == 0) return 0;
  int centre = 0;
  if (secondStroke && d - a > h / 4 + h / 16) {
    centre = box.left + band.Size() / 2;
  } else {
    int k = 0;
    while (k < band.Size() && band[k] < band.max) ++k;
    int e = k;
    while (e < band.Size() && band[e] >= band.max) ++e;
    centre = box.left + (k + e) / 2;
  }
  const int half = g + (h + 16) / 32, rise = (h + 8) / 16 + (h + 4) / 8;
  const TRunProfile arc = ColumnProfileOf(image, std::max(0, centre - half), std::max(0, L3 - rise),
                                          std::min(m_engine.Width(), centre + half),
                                          std::min(m_engine.Height(), L3 + rise));
  if (arc.Size() == 0) return 0;
  const int height = std::min(m_engine.Height(), L3 + rise) - std::max(0, L3 - rise);
  // A stroke must rise above half the tallest column, half the window height, and the midpoint
  // between maximum and mean, whichever is greatest.
  const int A = std::max({arc.max - arc.max / 2, height - height / 2, (arc.max + arc.mean) / 2});
  const auto strokeFrom = [&](int from, int* start, int* end) {
    int s = from;
    while (s < arc.Size() && arc[s] <= A) ++s;
    int e = s, t = A;
    while (e < arc.Size() && arc[e] > t) {
      // Looks four columns ahead to see whether the stroke is about to end. With a column of 24
      // and 24 ahead, the threshold becomes 21 and the stroke may go on; with nothing ahead it
      // becomes 24, and the next column must be taller to continue.
      const int f = e + 4 < arc.Size() ? arc[e + 4] : 0;
      t = std::max(t, arc[e] - f / 8);
      ++e;
    }
    *start = s;
    *end = e;
    return s < arc.Size();
  };
  int s1 = 0, e1 = 0, s2 = 0, e2 = 0;
  if (strokeFrom(0, &s1, &e1) && strokeFrom(e1 + u, &s2, &e2)) {
    const int w1 = e1 - s1, w2 = e2 - s2, thin = u + (u + 1) / 2;
    // The arc must be thicker than one and a half units, the stroke after it no thicker, and the
    // two must differ by at least one unit. With u = 4, widths of 10 and 4 pass.
    if (std::abs(w1 - w2) >= u && w1 > thin && w2 <= thin) return kAllaBreve;
  }
  return 0;
}

// Checks a common time box space by space, and the first failed test rejects it: outer spaces
// blank, enough ink between the inner lines, uneven ink at the lower right, and a left side
// without gaps.
bool CTimeSignatureSearch::VerifyCommonTime(const TShortRect& box, const int L[5]) const {
  const CRunImage& image = m_engine.RunImage();
  const int u = m_engine.Unit(), D = L[4] - L[0], d = (D + 8) / 16;
  const auto rowsEmpty = [&](int top, int bottom) {
    return RowProfileOf(image, box.left, top, box.right, bottom).max == 0;
  };
  const int lift = (u + 2) / 4;
  // The top space gets a second try a quarter unit higher, for a C that rises slightly over the
  // second line.
  if (!rowsEmpty(L[0] + d, L[1] - d) && !rowsEmpty(L[0] + d - lift, L[1] - d - lift)) return false;
  const auto flat = [&](int top, int bottom) {
    const TRunProfile p = ColumnProfileOf(image, box.left, top, box.right, bottom);
    // Nearly equal column heights mean that just a line or the edge of the curve is present; a
    // stem or digit would stand out above the mean.
    return p.max <= p.mean + 4;
  };
  if (!flat(L[0] + (D + 4) / 8, L[1])) return false;
  if (!rowsEmpty(L[3] + d, L[4] - d)) return false;
  if (!flat(L[3], L[4] - (D + 4) / 8)) return false;
  if (RowProfileOf(image, box.left, L[1] + d, box.right, L[3] - d).mean < d) return false;
  const int mid = (box.left + box.right) / 2;
  const TRunProfile right = ColumnProfileOf(image, mid, L[2] + d, box.right, L[3]);
  if (right.max < right.mean + 2) return false;
  const TRunProfile leftRows = RowProfileOf(image, box.left, L[1], mid, L[3]);
  return leftRows.Size() > 0 && leftRows.min > 0;
}

// Checks that a tall stroke stands to the right of a curve and shows in both the upper and the
// lower half of the stave.
bool CTimeSignatureSearch::VerifyAllaBreve(const TShortRect& box, const int L[5]) const {
  const CRunImage& image = m_engine.RunImage();
  const int u = m_engine.Unit(), D = L[4] - L[0], w = (D + 4) / 8, G = (D + 8) / 16;
  const TRunProfile whole = ColumnProfileOf(image, box.left, L[0] - w, box.right, L[4] + w);
  // The cut stroke stands out of the C; some fonts let it reach only a
  // little beyond, two and a half spaces in all.
  if (whole.Size() == 0 || 8 * whole.max < 5 * D) return false;
  int tallest = 0;
  while (tallest < whole.Size() && whole[tallest] < whole.max) ++tallest;
  int curve = 0;
  // The columns before the stroke must reach a quarter of the stave height. A stroke in the first
  // column has no curve before it and fails.
  for (int i = 0; i < tallest; ++i) curve = std::max<int>(curve, whole[i]);
  if (curve < (D + 4) / 4) return false;
  int runEnd = tallest;
  while (runEnd < whole.Size() && whole[runEnd] == whole.max) ++runEnd;
  const auto half = [&](int top, int bottom) {
    const TRunProfile p = ColumnProfileOf(image, box.left, top, box.right, bottom);
    if (p.max < G || p.max > G + (D + 1) / 2) return false;
    int a = 0;
    while (a < p.Size() && p[a] < p.max) ++a;
    int b = a;
    while (b < p.Size() && p[b] == p.max) ++b;
    const int slack = std::max((u + 1) / 2, b - a);
    // The tallest columns of each half must lie at the stroke, give or take the slack, so two
    // unrelated marks above and below do not pass as one stroke.
    return a <= runEnd + slack && b + slack >= tallest;
  };
  return half(L[0] - w, L[2]) && half(L[2], L[4] + w);
}
