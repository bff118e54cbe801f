#include "recognition/staffsigns/note_accidentals.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "notation/ve_base_chunk.h"
#include "recognition/control/recog_engine.h"
#include "recognition/staffsigns/accidental_matcher.h"

using namespace nv::recognition;

namespace {

// Below this the sharp test has not seen a sharp.
constexpr int kAccLeastSharpScore = 150;
// The position code of the bottom staff line.
constexpr int kAccBottomLineCode = 128;
// A chord settles in a few passes; this many end any.
constexpr int kAccMostPasses = 64;

int AccValueAt(const TRunProfile& p, int i) {
  return i >= 0 && i < p.Size() ? p[i] : 0;
}

bool AccShowsPeaks(const TRunProfile& p, int margin) {
  return p.Size() > 0 && p.min < p.mean - margin && p.max > p.mean + margin;
}

TShortRect AccRect(int left, int top, int right, int bottom) {
  TShortRect r;
  r.Set(left, top, right, bottom);
  return r;
}

long AccArea(const TShortRect& r) {
  return static_cast<long>(std::max(0, r.Width())) * std::max(0, r.Height());
}

long AccOverlapArea(const TShortRect& a, const TShortRect& b) {
  const int w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const int h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return w > 0 && h > 0 ? static_cast<long>(w) * h : 0;
}

}  // namespace

TAccidentalGrade nv::recognition::GradeSharpOrNatural(int sharpScore, int naturalScore) {
  if (sharpScore < kAccLeastSharpScore) sharpScore = 0;
  if (sharpScore <= 0 && naturalScore <= 0) return {};
  if (sharpScore < naturalScore) return {accidentals::kNatural, naturalScore};
  return {accidentals::kSharp, sharpScore};
}

CNoteAccidentals::CNoteAccidentals(const CRunImage& image, const TStaveRecord& stave)
    : m_image(image), m_stave(stave) {
  m_top = stave.First().y[0];
  m_bottom = stave.First().y[4];
  m_height = m_bottom - m_top;
}

std::pair<int, int> CNoteAccidentals::LongestRunSpan(int x, int top, int bottom, int join) const {
  if (x < 0 || x >= m_image.Width()) return {0, 0};
  top = std::max(top, 0);
  bottom = std::min(bottom, m_image.Height());
  std::pair<int, int> best{0, 0};
  int runTop = -1, runBottom = -1;
  for (int y = top; y < bottom;) {
    int start = y, end = y;
    const bool white = m_image.GetColumnRunAt(x, &start, &end);
    if (end <= y) break;
    if (!white) {
      const int s = std::max(start, top), e = std::min(end, bottom);
      if (runTop >= 0 && s - runBottom < join)
        runBottom = e;
      else
        runTop = s, runBottom = e;
      if (runBottom - runTop > best.second - best.first) best = {runTop, runBottom};
    }
    y = end;
  }
  return best;
}

int CNoteAccidentals::LongestRun(int x, int top, int bottom, int join) const {
  const auto [s, e] = LongestRunSpan(x, top, bottom, join);
  return e - s;
}

int CNoteAccidentals::TestDoubleSharp(const THead& head, TCandidate* out) const {
  const int H = m_height;
  const int right = head.left, left = right - H / 2 - 1;
  const int windowTop = head.centre - H / 8, windowBottom = head.centre + H / 8;
  if (left < 0 || windowBottom <= windowTop) return 0;
  const TRunProfile window = ColumnProfileOf(m_image, left, windowTop, right, windowBottom);
  if (window.Size() == 0) return 0;
  // The sign's columns, followed both ways from a quarter of H in.
  const int start = std::max(0, window.Size() - 1 - H / 4);
  if (AccValueAt(window, start) <= H / 16) return 0;
  // Thin strokes crossing between the corners may leave columns of less
  // ink within the window: the extent with gaps up to an eighth of H
  // bridged is tried too.
  const auto inked = [&](int i) { return AccValueAt(window, i) > H / 16; };
  const auto spread = [&](bool bridged) {
    const int gap = bridged ? H / 8 : 0;
    const auto next = [&](int from, int step) {
      for (int i = from, k = 0; i >= 0 && i < window.Size() && k <= gap; i += step, ++k)
        if (inked(i)) return i;
      return -1;
    };
    int a = start, b = start;
    for (int i = next(a - 1, -1); i >= 0; i = next(a - 1, -1)) a = i;
    for (int i = next(b + 1, 1); i >= 0; i = next(b + 1, 1)) b = i;
    return std::pair<int, int>{left + a, left + b + 1};
  };
  // The points of the X in the columns [x0, x1) and rows [top, bottom),
  // centred on `middle`; -1 for no X.
  const auto grade = [&](int x0, int x1, int top, int bottom, int middle) {
    const int width = x1 - x0;
    const int height = bottom - top;
    const TRunProfile inner = ColumnProfileOf(m_image, x0 + width / 4, top + height / 3,
                                              x1 - width / 4, bottom - height / 3);
    if (inner.Size() == 0 || 2 * inner.mean < bottom - height / 3 - (top + height / 3)) return -1;
    const TRunProfile cols = ColumnProfileOf(m_image, x0, top, x1, bottom);
    if (cols.mean == cols.min || cols.mean == cols.max) return -1;
    const TRunProfile rows = RowProfileOf(m_image, x0, top, x1, bottom);
    int points = 0;
    const auto mirrored = [](const TRunProfile& p) {
      int same = 0;
      for (int k = 0; k < p.Size() / 2; ++k)
        same += std::abs(p[k] - p[p.Size() - 1 - k]) <= 1 ? 1 : 0;
      return 3 * same >= p.Size();
    };
    if (mirrored(cols)) points += 2;
    if (mirrored(rows)) points += 2;
    // The two diagonals of the X.
    {
      int agree = 0;
      for (int k = 0; k < width; ++k) {
        const int down = top + k * height / std::max(1, width),
                  up = bottom - 1 - k * height / std::max(1, width);
        const int rd = LongestRun(x0 + k, down - H / 8, down + H / 8, 1),
                  ru = LongestRun(x0 + k, up - H / 8, up + H / 8, 1);
        if (rd <= H / 8 + H / 4 && ru <= H / 8 + H / 4 && std::abs(rd - ru) <= 5) ++agree;
      }
      if (agree >= width - width / 8 - 1) points += 2;
    }
    {
      const TRunProfile upper = ColumnProfileOf(m_image, x0, top, x1, top + height / 2);
      const TRunProfile lower = ColumnProfileOf(m_image, x0, top + height / 2, x1, bottom);
      int agree = 0;
      for (int k = 0; k < width; ++k)
        agree += std::abs(AccValueAt(upper, k) - AccValueAt(lower, k)) <= 3 ? 1 : 0;
      if (agree >= width - width / 8 - 1) points += 2;
      const TRunProfile leftHalf = RowProfileOf(m_image, x0, top, x0 + width / 2, bottom);
      const TRunProfile rightHalf = RowProfileOf(m_image, x0 + width / 2, top, x1, bottom);
      int rowsAgree = 0;
      for (int k = 0; k < height; ++k)
        rowsAgree += std::abs(AccValueAt(leftHalf, k) - AccValueAt(rightHalf, k)) <= 3 ? 1 : 0;
      if (rowsAgree >= height - height / 8 - 1) points += 2;
    }
    // The four notches: white in the middle column near the top and bottom,
    // white in the middle rows near the left and right, each narrower than
    // three quarters of the sign.
    const int mx = (x0 + x1) / 2;
    const auto notchInColumn = [&](int from, int to, int step) {
      for (int y = from; y != to; y += step) {
        int s = y, e = y;
        if (m_image.GetColumnRunAt(mx, &s, &e)) {
          int xs = mx, xe = mx;
          if (m_image.GetRowRunAt(&xs, &xe, y) && xe - xs < 3 * width / 4) return true;
        }
      }
      return false;
    };
    const auto notchInRows = [&](int from, int to, int step) {
      for (int x = from; x != to; x += step)
        for (int y = middle - 3; y <= middle + 3; ++y) {
          int s = y, e = y;
          if (m_image.GetColumnRunAt(x, &s, &e) && e - s < 3 * height / 4) return true;
        }
      return false;
    };
    if (notchInColumn(top, top + height / 3, 1)) points += 3;
    if (notchInColumn(bottom - 1, bottom - 1 - height / 3, -1)) points += 3;
    if (notchInRows(x0, x0 + width / 3, 1)) points += 3;
    if (notchInRows(x1 - 1, x1 - 1 - width / 3, -1)) points += 3;
    return points;
  };
  // The head's middle row may stand a pixel or two off the sign's crossing
  // (a staff line merged into its corners on one side): the box is tried a
  // little up and down, the best fit counting.
  int points = -1;
  TShortRect best;
  for (const bool bridged : {false, true}) {
    const auto [x0, x1] = spread(bridged);
    const int width = x1 - x0;
    if (width < H / 8 || width > H / 8 + H / 4) continue;
    // The X stands within a space: a column running on for half the stave
    // height is the stroke of a sharp or natural, whose crossing bars would
    // pass the X's tests.
    bool stroke = false;
    for (int x = x0; x < x1 && !stroke; ++x)
      stroke = LongestRun(x, head.centre - H / 2, head.centre + H / 2, 1) >= H / 2;
    if (stroke) continue;
    for (int shift = 0, most = H / 32 + 1; shift <= most; ++shift)
      for (const int d : {shift, -shift}) {
        const int got = grade(x0, x1, windowTop + d, windowBottom + d, head.centre + d);
        if (got > points) points = got, best = AccRect(x0, windowTop + d, x1, windowBottom + d);
        if (shift == 0) break;
      }
  }
  if (points < 18) return 0;
  out->rect = best;
  out->code = accidentals::kDoubleSharp;
  out->score = points * 1000 / 22;
  return out->score;
}

int CNoteAccidentals::TestSharpOrNatural(const THead& head, TCandidate* out) const {
  const int H = m_height, c = 2 * H / 5, y = head.centre;
  if (H <= 0 || c <= 0) return 0;
  int left = std::max(0, head.left - 3 * H / 4), right = head.left - 3;
  if (right - left < 3) return 0;
  bool moved = false;
  {
    const TRunProfile whole = ColumnProfileOf(m_image, left, m_top, right, m_bottom);
    if (whole.max > H - 1) {
      for (int i = whole.Size() - 1; i >= 0; --i)
        if (whole[i] == whole.max) {
          left += i + 2;
          moved = true;
          break;
        }
    }
  }
  if (right - left < 3) return 0;
  const TRunProfile band = ColumnProfileOf(m_image, left, y - c, right, y + c);
  if (!AccShowsPeaks(band, 2)) return 0;
  int C = -1;
  for (int i = band.Size() - 1; i >= 0 && C < 0; --i)
    if (band[i] >= band.max - H / 8) C = left + i;
  if (C < 0) return 0;
  const int wl = moved ? left : std::max(0, C - c), wr = std::min(C + c, head.left);
  if (wr - wl < 3) return 0;
  const TRunProfile upper = ColumnProfileOf(m_image, wl, y - H / 4, wr, y);
  const TRunProfile lower = ColumnProfileOf(m_image, wl, y, wr, y + H / 4);
  const auto flat = [](const TRunProfile& p) {
    return p.Size() == 0 || (p.min >= p.mean - 1 && p.max <= p.mean + 1);
  };
  if (flat(upper) || flat(lower)) return 0;
  // Tighten the edges around the strokes from the tallest column.
  const int k = C - wl;
  const auto leftOf = [&](const TRunProfile& p, bool fromNext, int limit, int fallback) {
    int least = p.max;
    for (int i = 0; i < k && i < p.Size(); ++i) least = std::min(least, p[i]);
    const int threshold = (least + p.mean) / 2;
    for (int i = fromNext ? k - 1 : k, steps = 0; i >= limit && (fromNext || steps < c);
         --i, ++steps)
      if (AccValueAt(p, i) <= threshold) return wl + i + 1;
    return fallback;
  };
  const int newLeft =
      std::max(leftOf(upper, true, 0, wl + 1), leftOf(lower, false, std::max(0, k - c), C - c + 1));
  if (newLeft == wl) return 0;
  const auto rightOf = [&](const TRunProfile& p) {
    int least = p.max;
    for (int i = k; i < p.Size(); ++i) least = std::min(least, p[i]);
    int threshold = head.position % 2 == 0 ? (least + p.mean) / 2 : (3 * least + p.mean) / 4;
    if (threshold == 0) threshold = 1;
    for (int i = k; i < p.Size(); ++i)
      if (p[i] <= threshold) return wl + i;
    return wr;
  };
  const int newRight = std::min(rightOf(upper), rightOf(lower));
  const int width = newRight - newLeft;
  if (width < c / 16 + c / 8 + c / 4 || width > 2 * c) return 0;
  const TRunProfile above = ColumnProfileOf(m_image, newLeft, y - c, newRight, y);
  const TRunProfile below = ColumnProfileOf(m_image, newLeft, y, newRight, y + c);
  if (2 * above.max < c || 2 * below.max < c) return 0;
  // Two vertical strokes, one in each half, with a thinner part between.
  // Each column's stroke is the run through the head's row with the runs
  // a staff-line gap beyond its ends (the key reader's joined runs): a
  // stroke cut by a staff line stays whole, while a wavy line, whose
  // pieces only cross the row, never makes a stroke.
  const CAccidentalMatcher matcher(m_image, m_stave);
  const std::vector<int16_t> runs =
      matcher.JoinedRunProfile(newLeft, newRight, y, CAccidentalMatcher::kSharpStrokeGap, H / 8);
  const int n = static_cast<int>(runs.size());
  int V = 0;
  for (const int16_t run : runs) V = std::max<int>(V, run);
  if (V < H / 4 || V > H / 16 + H / 8 + H / 4 + H / 2) return 0;
  const auto stroke = [&](int i) { return 4 * runs[static_cast<size_t>(i)] >= 3 * V; };
  int first = -1, last = -1;
  for (int i = 0; i < n && first < 0; ++i)
    if (stroke(i)) first = i;
  for (int i = n - 1; i >= 0 && last < 0; --i)
    if (stroke(i)) last = i;
  if (first < 0 || first == last || 2 * first >= n || 2 * last < n) return 0;
  bool thinner = false;
  for (int i = first + 1; i < last && !thinner; ++i)
    thinner = runs[static_cast<size_t>(i)] < V / 4 + V / 2;
  if (!thinner) return 0;
  const TShortRect box = AccRect(newLeft, y - c, newRight, y + c);
  TShortRect entry = box;
  const int sharp = matcher.ScoreSharpShape(box, &entry, y, width / 2, c, H);
  const int natural = matcher.ScoreNaturalShape(box, &entry, y, width / 2, c, H);
  const TAccidentalGrade grade = GradeSharpOrNatural(sharp, natural);
  if (grade.code == 0) return 0;
  out->rect = box;
  out->code = grade.code;
  out->score = grade.score;
  return out->score;
}

int CNoteAccidentals::TestFlat(const THead& head, TCandidate* out) const {
  const int H = m_height, y = head.centre;
  if (H <= 0) return 0;
  int left = std::max(0, head.left - H / 2), right = head.left - 2;
  if (right - left < 3) return 0;
  {
    const TRunProfile whole = ColumnProfileOf(m_image, left, m_top, right, m_bottom);
    if (whole.max >= H - 2) {
      int i = whole.Size() - 1;
      while (i >= 0 && whole[i] < H - 2) --i;
      ++i;
      while (i < whole.Size() && whole[i] > whole.mean) ++i;
      left += i;
    }
  }
  if (right - 1 - left < 3) return 0;
  // The flat's stem: the last tall column, widened leftward.
  const TRunProfile tall = ColumnProfileOf(m_image, left, y - H / 2, right - 1, y + H / 4);
  if (tall.Size() == 0) return 0;
  int s = -1;
  for (int i = tall.Size() - 1; i >= 0 && s < 0; --i)
    if (tall[i] >= tall.max - H / 8) s = i;
  if (s < 0) return 0;
  while (s > 0 && tall[s - 1] >= tall.mean) --s;
  const int wl = left + s;
  int wr = std::min(wl + H / 2 + H / 8, head.left);
  if (wr - wl < 3) return 0;
  TRunProfile bowl = ColumnProfileOf(m_image, wl, y - H / 4, wr, y + H / 4);
  if (!(bowl.min + 1 < bowl.mean && bowl.mean < bowl.max - 1)) return 0;
  const int threshold = head.position >= kAccBottomLineCode ? (bowl.min + bowl.mean) / 2
                                                            : (3 * bowl.min + bowl.mean) / 4;
  const int k0 = H / 8 + H / 32;
  if (AccValueAt(bowl, k0) <= threshold) return 0;
  int end = k0 + 1;
  while (end < bowl.Size() && bowl[end] > threshold) ++end;
  wr = wl + end;
  if (end < H / 16 || end > H / 8 + H / 4) return 0;
  bowl = ColumnProfileOf(m_image, wl, y - H / 4, wr, y + H / 4);
  if (bowl.max <= H / 4) return 0;
  // The stem, and no second one: each column's stroke is the joined run
  // through the head's row, as the flat's grading measures it. Bridging
  // every gap under an eighth of the stave anywhere in the column would join
  // the bowl's closing side, the staff line above it and the stroke of a
  // sign standing over the flat into one tall second stem.
  const CAccidentalMatcher matcher(m_image, m_stave);
  const std::vector<int16_t> runs =
      matcher.JoinedRunProfile(wl, wr, y, CAccidentalMatcher::kFlatStrokeGap, H / 8);
  const int V = runs.empty() ? 0 : *std::max_element(runs.begin(), runs.end());
  if (V < H / 4 || V > 3 * H / 4) return 0;
  for (size_t i = runs.size() / 2; i < runs.size(); ++i)
    if (4 * runs[i] >= 3 * V) return 0;
  bool bowlEnd = false;
  for (int i = bowl.Size() - std::max(1, bowl.Size() / 4); i < bowl.Size(); ++i)
    bowlEnd |= bowl[i] > (bowl.min + bowl.mean) / 2;
  if (!bowlEnd) return 0;
  const TShortRect box = AccRect(wl, y - H / 4, wr, y + H / 4);
  TShortRect entry = box;
  const int score = matcher.ScoreFlatShape(box, &entry, y, H);
  if (score <= 0) return 0;
  out->rect = AccRect(wl, y - H / 2, wr, y + H / 4);
  out->code = accidentals::kFlat;
  out->score = score;
  return score;
}

int CNoteAccidentals::StrokeMiddle(const TCandidate& sign) const {
  if (sign.code != accidentals::kSharp && sign.code != accidentals::kNatural) return -1;
  const int H = m_height, top = sign.rect.top - H / 4, bottom = sign.rect.bottom + H / 4;
  // The longest vertical run of each column, staff lines crossing it
  // joined in; the strokes are the columns within a quarter of the longest.
  std::array<std::pair<int, int>, 64> runs{};
  const size_t n = std::min(static_cast<size_t>(std::max(0, sign.rect.Width())), runs.size());
  int longest = 0;
  for (size_t i = 0; i < n; ++i) {
    runs[i] = LongestRunSpan(sign.rect.left + static_cast<int>(i), top, bottom, 2);
    longest = std::max(longest, runs[i].second - runs[i].first);
  }
  if (longest <= 0) return -1;
  int first = bottom, last = top;
  for (size_t i = 0; i < n; ++i) {
    const auto [s, e] = runs[i];
    if (4 * (e - s) < 3 * longest) continue;
    first = std::min(first, s);
    last = std::max(last, e);
  }
  return (first + last) / 2;
}

void CNoteAccidentals::ExtendFlat(THead& head) const {
  const int saved = head.left;
  const TCandidate& flat = head.flat;
  // The second flat's bowl closes against the first flat's stem: the
  // search window reaches up to that stem, or the bowl's end is cut off
  // and the flat grades as nothing.
  head.left = flat.rect.left;
  const int reach = flat.rect.Width() / 4;
  if (TestFlat(head, &head.secondFlat) > 0 &&
      flat.rect.left - head.secondFlat.rect.right <= reach) {
    head.flat.code = accidentals::kDoubleFlat;
    head.flat.score = std::max(flat.score, head.secondFlat.score);
    head.flat.rect = CRecogEngine::UnionShortRects(flat.rect, head.secondFlat.rect);
    return;
  }
  TCandidate beside;
  if (TestSharpOrNatural(head, &beside) > 0 && flat.rect.left - beside.rect.right <= reach) {
    head.flat.score = (flat.score + beside.score) / 2;
    head.flat.rect = CRecogEngine::UnionShortRects(flat.rect, beside.rect);
    return;
  }
  head.left = saved;
}

bool CNoteAccidentals::ChooseAccidental(THead& head) const {
  TCandidate& chosen = head.chosen;
  TCandidate& flat = head.flat;
  if ((chosen.code == accidentals::kSharp || chosen.code == accidentals::kNatural) &&
      chosen.score > 0 && flat.code == accidentals::kFlat && flat.score > 0) {
    // One tall stroke through both: the flat was the sharp's own stroke.
    const int top = flat.rect.bottom - flat.rect.Height() / 4, bottom = chosen.rect.bottom;
    if (bottom > top) {
      const TRunProfile both =
          ColumnProfileOf(m_image, std::min(chosen.rect.left, flat.rect.left), top,
                          std::max(chosen.rect.right, flat.rect.right), bottom);
      const int h = bottom - top;
      if (both.max >= h / 2 + h / 4) flat.score = 0;
    }
  }
  if (head.doubleSharp.score > 0)
    chosen = head.doubleSharp;
  else if (flat.score > chosen.score)
    chosen = flat;
  return chosen.score > 0;
}

bool CNoteAccidentals::Find(TShortRect* boxes, int* codes, int count) const {
  count = std::clamp(count, 0, kChordHeadLimit);
  std::array<THead, kChordHeadLimit> heads{};
  for (int i = 0; i < count; ++i) {
    THead& head = heads[static_cast<size_t>(i)];
    head.left = boxes[i].left;
    head.top = boxes[i].top;
    head.bottom = boxes[i].bottom;
    head.position = codes[i];
    head.centre = (head.top + head.bottom) / 2;
  }
  const auto columnMax = [&](const TShortRect& r) { return ColumnProfileOf(m_image, r).max; };
  for (int pass = 0, productive = 1; productive && pass < kAccMostPasses; ++pass) {
    productive = 0;
    for (int i = 0; i < count; ++i) {
      THead& head = heads[static_cast<size_t>(i)];
      if (!head.pending || head.HasResult()) continue;
      head.pending = false;
      head.chosen = head.flat = head.doubleSharp = head.secondFlat = TCandidate{};
      TestDoubleSharp(head, &head.doubleSharp);
      TestSharpOrNatural(head, &head.chosen);
      if (TestFlat(head, &head.flat) > 0) ExtendFlat(head);
      if (ChooseAccidental(head)) productive = 1;
    }
    // One accidental serves one head: the weaker claim searches further left.
    for (int e = 0; e < count; ++e)
      for (int n = e + 1; n < count; ++n) {
        THead& a = heads[static_cast<size_t>(e)];
        THead& b = heads[static_cast<size_t>(n)];
        if (!a.HasResult() || !b.HasResult()) continue;
        const long area = AccArea(a.chosen.rect);
        if (area <= 0 || AccOverlapArea(a.chosen.rect, b.chosen.rect) * 1000 / area <= 500)
          continue;
        bool bLoses = b.chosen.score < a.chosen.score;
        if (a.chosen.score == b.chosen.score) {
          // Two heads a second apart often see the whole sign in both
          // windows, graded alike: then it is the one its strokes are
          // centred on. The window holding more ink may only hold one
          // more staff line.
          const int middle = StrokeMiddle(a.chosen);
          if (middle >= 0)
            bLoses = std::abs(middle - b.centre) > std::abs(middle - a.centre);
          else
            bLoses = columnMax(b.chosen.rect) < columnMax(a.chosen.rect);
        }
        THead& loser = bLoses ? b : a;
        const THead& winner = bLoses ? a : b;
        loser.left = winner.chosen.rect.left;
        loser.chosen = TCandidate{};
        loser.pending = true;
        productive = 1;
      }
    // A chord's accidentals stand in columns: a neighbour without one looks
    // left of the one found.
    for (int e = 0; e < count; ++e) {
      const THead& found = heads[static_cast<size_t>(e)];
      if (!found.HasResult()) continue;
      for (int i = std::max(0, e - 2); i <= std::min(count - 1, e + 2); ++i) {
        THead& next = heads[static_cast<size_t>(i)];
        if (i == e || next.HasResult() || std::abs(next.position - found.position) > 5) continue;
        if (next.left > found.chosen.rect.left - 1) {
          next.left = found.chosen.rect.left - 1;
          if (!next.pending) productive = 1;
          next.pending = true;
        }
      }
    }
  }
  bool any = false;
  for (int i = 0; i < count; ++i) {
    const THead& head = heads[static_cast<size_t>(i)];
    codes[i] = head.HasResult() ? head.chosen.code : 0;
    if (head.HasResult()) boxes[i] = head.chosen.rect, any = true;
  }
  return any;
}

bool CRecogEngine::FindNoteAccidentals(TShortRect* boxes, int* codes, int count,
                                       const TStaveRecord& stave) const {
  return CNoteAccidentals(RunImage(), stave).Find(boxes, codes, count);
}
