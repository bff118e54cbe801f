/*
 * Scores a box of black ink against the stave it stands by and names the rest it holds, with all
 * sizes measured in line gaps. Classify loads the stave and tries the block shapes, then refits
 * the box to its ink and tries the flag rests and the quarter rest; the first shape accepted wins.
 * The stave record, the gap and the size limit are kept in members that the other methods read, so
 * LoadStave must succeed before any shape test. The shape tests resize the box they are given even
 * when they refuse it, so Classify hands each one a copy.
 */
#include "recognition/shapes/rest_classifier.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace nv::recognition;

namespace {

// One row of a scoring table: 1 - |value - centre| inside (lower, upper).
struct TRestWindow {
  // Both bounds are exclusive. That is why many uppers are 1.01 and some lowers -0.01: a share of
  // exactly 1 or a width of exactly 0 still falls inside.
  double lower, upper, centre;
};

// With the window {0.57, 1.01, 0.926} a value of 0.8 scores 1 - 0.126 = 0.874 and 0.5 scores 0.
// The term is not clamped: in {0.19, 1.83, 0.664} a value of 1.8 gives 1 - 1.136 = -0.136, so a
// wide window can also cost points.
double WindowTerm(double value, const TRestWindow& w) {
  return value > w.lower && value < w.upper ? 1 - std::fabs(value - w.centre) : 0;
}

// The flag rests' windows: height ratio, aspect, open columns, open rows,
// then height, width and density of each ball, then stem length and width.
struct TFlagRestTable {
  // The box height in gaps is divided by this before it meets its window. With two balls and a gap
  // of 20, a height of 51 is 2.55 gaps, gives 1.0, and scores 1 - |1.0 - 1.098| = 0.902.
  double heightDivisor;
  TRestWindow height, aspect, openColumns, openRows;
  TRestWindow head[3][3];
  TRestWindow stemLength, stemWidth;
  // The least mean score, over 6 + 3 * heads terms, that passes.
  double accept;
};
// Fills the rows of balls a rest does not have. No value lies strictly between 0 and 0, so it
// would score nothing, and IsFlagRest sums just the first `heads` rows anyway.
constexpr TRestWindow kNoWindow{0, 0, 0};
// Indexed by the number of balls less one; the order must stay one, two, three.
constexpr TFlagRestTable kFlagRestTables[3] = {
    {1.7,
     {0.84, 1.31, 1.034},
     {0.57, 1.01, 0.926},
     {0.93, 1.01, 1.0},
     {0.86, 1.01, 1.0},
     {{{0.19, 1.83, 0.664}, {0.29, 0.93, 0.586}, {0.7, 1.01, 1.0}},
      {kNoWindow, kNoWindow, kNoWindow},
      {kNoWindow, kNoWindow, kNoWindow}},
     {0.39, 1.51, 1.0},
     {-0.01, 0.456, 0.242},
     0.87},
    {2.55,
     {0.83, 1.245, 1.098},
     {0.64, 1.01, 0.882},
     {0.99, 1.01, 1.0},
     {0.79, 1.01, 1.0},
     {{{0.46, 0.851, 0.625}, {0.39, 0.81, 0.567}, {0.732, 1.01, 0.865}},
      {{0.39, 0.82, 0.631}, {0.39, 0.973, 0.599}, {0.69, 1.01, 0.836}},
      {kNoWindow, kNoWindow, kNoWindow}},
     {0.89, 1.91, 1.611},
     {0.08, 0.41, 0.21},
     0.85},
    {3.4,
     {0.99, 1.31, 1.15},
     {0.49, 0.91, 0.882},
     {0.99, 1.01, 1.0},
     {0.99, 1.01, 1.0},
     {{{0.34, 0.76, 0.625}, {0.434, 0.81, 0.567}, {0.732, 1.01, 0.865}},
      {{0.34, 0.81, 0.625}, {0.434, 0.81, 0.567}, {0.732, 1.01, 0.865}},
      {{0.34, 0.76, 0.625}, {0.434, 0.81, 0.567}, {0.732, 1.01, 0.865}}},
     {0.79, 1.31, 0.9},
     {0.09, 0.41, 0.21},
     0.88},
};

// The quarter rest's windows in the order of its features (the zig-zag
// term has none).
constexpr TRestWindow kQuarterWindows[12] = {
    {0.79, 1.432, 1.16},   {0.526, 1.006, 0.91},  {0.923, 1.01, 0.999},  {0.69, 1.01, 0.98},
    {0.133, 0.843, 0.429}, {0.699, 1.725, 1.274}, {0.022, 0.615, 0.374}, {0.601, 1.288, 1.001},
    {-0.01, 0.43, 0.24},   {-0.01, 0.724, 0.271}, {0.01, 0.524, 0.313},  {0.305, 1.14, 0.725},
};
// The zig-zag term is 1 - |value - 0.2| with no bounds, so it falls below 0 for a value over 1.2.
constexpr double kQuarterZigZagCentre = 0.2;
// A score from kQuarterRetry up to kQuarterAccept is a near miss: IsQuarterRest then scores the
// box as it was before trimming.
constexpr double kQuarterAccept = 0.835, kQuarterRetry = 0.7;
constexpr double kWholeHalfAccept = 0.85;

}  // namespace

// ---------------------------------------------------------------- page reads

CRestClassifier::TLines CRestClassifier::LinesAt(int x) const {
  // Element 0 carries the column in; the rows of the five lines are read from elements 1 to 5, so
  // line numbers here start at 1 at the top.
  TLines lines;
  lines.y[0] = x;
  TStaveTableRef::GetStaffLinesAt(lines.y, m_stave);
  return lines;
}

bool CRestClassifier::NearLine(int y, const TLines& lines, double reach) const {
  for (int k = 1; k <= kStaffLines; ++k)
    if (std::fabs(static_cast<double>(y - lines.y[k])) < reach) return true;
  return false;
}

int CRestClassifier::RowInk(int y, int left, int right) const {
  // A row without a record, or an empty span, counts as no ink. The left end is clamped to 0, so
  // callers may pass a box that starts off the page.
  const TRunLine row = m_image.GetRowRecord(y);
  return row && left < right ? CountBlackInRun(std::max(left, 0), right, row) : 0;
}

int CRestClassifier::ColumnInk(int x, int top, int bottom) const {
  const TRunLine column = m_image.GetColumnRecord(x);
  return column && top < bottom ? CountBlackInRun(std::max(top, 0), bottom, column) : 0;
}

bool CRestClassifier::BlackRunAt(int x, int y, int& left, int& right) const {
  if (x < 0 || y < 0 || x >= m_image.Width() || y >= m_image.Height()) return false;
  // `left` goes in as the column asked about and comes back as the start of the run, so it must be
  // set before the call. A true result from GetRowRunAt means white.
  left = x;
  return !m_image.GetRowRunAt(&left, &right, y);
}

// ---------------------------------------------------------------- the stave

bool CRestClassifier::LoadStave(const TShortRect& box, int stave) {
  if (stave < 0 || stave >= kMaxStaves || stave >= m_table.count) return false;
  m_stave = m_table.records[stave];
  // Height and width belong to the box passed in, not to the stave, so they go stale once the box
  // is resized; Classify loads again after refitting for that reason.
  m_height = box.Height();
  m_width = box.Width();
  m_share = m_stave.lineInk / 5;
  // The line ink plus four gaps is the height of the whole stave. It caps how far a box may grow
  // and, halved, how large a ball may be.
  m_limit = m_stave.lineInk + 4 * m_stave.lineGap;
  // At least 1, because nearly every feature divides by it, and held as a double so that those
  // divisions keep their fractions.
  m_gap = std::max(m_stave.lineGap, 1);
  return true;
}

// On failure `code` is 0 and `box` is left as it came; on success the box is replaced by the
// fitted one.
bool CRestClassifier::Classify(TShortRect& box, int stave, int& code) {
  code = 0;
  if (!LoadStave(box, stave)) return false;
  TShortRect block = box;
  // Blocks are tried on the box as given, before any refitting, since FitRows strips rows close to
  // a staff line and a block touches its line.
  if (IsWholeOrHalfRest(block)) {
    code = m_whole ? kRestWholeCode : kRestHalfCode;
    box = block;
    return true;
  }
  TShortRect r = box;
  // The second pass is needed because the first may widen the box: its rows are then fitted again
  // over the new columns, which can bring in ink that the narrower box missed.
  ExtendInBands(r);
  ExtendInBands(r);
  TrimSides(r);
  r.right = static_cast<int16_t>(r.right + 1);
  if (r.IsEmpty() || !LoadStave(r, stave)) return false;
  const double g = m_gap;
  const TLines lines = LinesAt((r.left + r.right) / 2);
  // A rest may stand off the stave, but by no more than four gaps above the first line or below
  // the fifth.
  if (r.bottom < lines.y[1] - 4 * g || r.top > lines.y[5] + 4 * g) return false;
  // With a gap of 20 and line ink of 10 the limit is 90, so the height must lie in 21 to 89 and
  // the width in 11 to 89.
  if (!(m_height > g && m_height < m_limit && m_width < m_limit && m_width > 0.5 * g)) return false;
  struct TTry {
    int code, heads;
  };
  constexpr TTry kTries[] = {{kRestEighthCode, 1},
                             {kRestSixteenthCode, 2},
                             {kRestThirtySecondCode, 3},
                             {kRestQuarterCode, 0}};
  // Each try starts from a new copy of `r`, because a refused test has already trimmed its box.
  // The order matters, as the first acceptance ends the search.
  for (const TTry& t : kTries) {
    TShortRect fitted = r;
    if (t.heads > 0 ? IsFlagRest(fitted, t.heads) : IsQuarterRest(fitted)) {
      code = t.code;
      box = fitted;
      return true;
    }
  }
  // On a levelled page a staff line is a row or two thicker and stepped,
  // and a ball beside it touches it: measured with the line, the ball
  // grows by the line's rows and across the whole box. A box no shape
  // takes is measured once more with its balls apart from the lines.
  m_ballsApartFromLines = true;
  // The quarter rest is left out here: the flag changes MeasureHead alone, so its result would be
  // the same as before.
  for (const TTry& t : kTries) {
    TShortRect fitted = r;
    if (t.heads > 0 && IsFlagRest(fitted, t.heads)) {
      // Both ways out must clear the flag, or the next box would have its balls measured this way
      // from the first try.
      m_ballsApartFromLines = false;
      code = t.code;
      box = fitted;
      return true;
    }
  }
  m_ballsApartFromLines = false;
  return false;
}

// ---------------------------------------------------------------- whole, half

bool CRestClassifier::IsWholeOrHalfRest(TShortRect& box) {
  m_whole = m_half = false;
  const double g = m_gap;
  const int h = box.Height();
  if (h > 5 * g || box.IsEmpty()) return false;
  const int c = (box.top + box.bottom) / 2;
  const TLines lines = LinesAt((box.left + box.right) / 2);
  // About a quarter of one line's thickness, rounded: the slack allowed on the far side of the
  // line.
  const int k = (m_share + 2) / 4;
  m_whole = -k < c - lines.y[2] && c - lines.y[2] < 0.5 * g;
  m_half = -k < lines.y[3] - c && lines.y[3] - c < 0.5 * g;
  // The block may go on past the box, so nearly full columns are added on the right. The centre
  // row must be black too, which stops the growth at a column inked elsewhere.
  while (box.right < m_image.Width() && ColumnInk(box.right, box.top, box.bottom) > 0.85 * h &&
         RowInk(c, box.right, box.right + 1) > 0)
    box.right = static_cast<int16_t>(box.right + 1);
  const int w = box.Width();
  if (!m_whole && !m_half) {
    // A ledger line outside the stave: the block hangs from it (whole) or
    // sits on it (half).
    const int reach = static_cast<int>(0.2 * g);
    // Looks a fifth of a gap around the top and bottom edges for a black run that outreaches the
    // block by more than half a gap. Such a run at both edges fits neither rest, so the box is
    // refused.
    for (int o = -reach; o < 0.2 * g; ++o) {
      int left = 0, right = 0;
      if (BlackRunAt(box.left, box.top - o, left, right) && right - left > w + 0.5 * g)
        m_whole = true;
      if (BlackRunAt(box.left, box.bottom + o, left, right) && right - left > w + 0.5 * g)
        m_half = true;
    }
    if (m_whole && m_half) {
      m_whole = m_half = false;
      return false;
    }
  }
  int ink = 0;
  for (int y = box.top; y < box.bottom; ++y) ink += RowInk(y, box.left, box.right);
  const double hg = h / g, wg = w / g,
               density = w > 0 && h > 0 ? static_cast<double>(ink) / (w * h) : 0;
  double s = 0;
  if (hg > 0.44 && hg < 0.91) s += 1 - std::fabs(hg - 0.65);
  if (wg > 0.923 && wg < 1.96) s += 1 - std::fabs(wg - 1.5);
  if (density > 0.89 && density < 1.01) s += 1 - std::fabs(density - 1);
  // One feature outside its window leaves at most 2 / 3, below the 0.85 needed, so all three must
  // hold. A block 0.6 gaps high, 1.3 wide and 0.95 dense scores (0.95 + 0.8 + 0.95) / 3 = 0.9.
  return s / 3 > kWholeHalfAccept && (m_whole || m_half);
}

// ---------------------------------------------------------------- refinement

bool CRestClassifier::FitRows(TShortRect& box, int left, int right) const {
  const TLines lines = LinesAt((box.left + box.right) / 2);
  const double reach = 0.3 * m_gap;
  bool skipped = false;
  const auto lineOrWhite = [&](int y) {
    const int ink = RowInk(y, left, right);
    if (ink == 0) return true;
    if (NearLine(y, lines, reach)) {
      skipped = true;
      return true;
    }
    return false;
  };
  while (box.bottom > box.top && lineOrWhite(box.bottom - 1))
    box.bottom = static_cast<int16_t>(box.bottom - 1);
  while (box.top < box.bottom && lineOrWhite(box.top)) box.top = static_cast<int16_t>(box.top + 1);
  if (box.IsEmpty()) return skipped;
  // Rows of ink that go on from the box's edge, staff lines included: a
  // quarter rest's hook goes on below the line that cuts it, and the line
  // rows left at the bottom are taken off by the kind's own fit.
  const auto continues = [&](int y) {
    if (y < 0 || y >= m_image.Height()) return false;
    const int ink = RowInk(y, left, right);
    return ink > 0;
  };
  while (box.bottom - box.top < m_limit && continues(box.top - 1))
    box.top = static_cast<int16_t>(box.top - 1);
  while (box.bottom - box.top < m_limit && continues(box.bottom))
    box.bottom = static_cast<int16_t>(box.bottom + 1);
  return skipped;
}

// Widens the box column by column, looking just at the spaces between the staff lines. Ink on a
// line would otherwise lead the box along the stave until it reached m_limit.
void CRestClassifier::ExtendInBands(TShortRect& box) const {
  FitRows(box, box.left, box.right);
  if (box.IsEmpty()) return;
  const TLines lines = LinesAt((box.left + box.right) / 2);
  const int reach = static_cast<int>(0.3 * m_gap);
  std::vector<std::pair<int, int>> bands;
  // A box that lies wholly above or below the stave has no lines to avoid and is treated as one
  // band.
  if (box.bottom > lines.y[1] - reach && box.top < lines.y[5] + reach) {
    bands.emplace_back(box.top, lines.y[1] - reach);
    for (int k = 1; k < kStaffLines; ++k)
      bands.emplace_back(lines.y[k] + reach, lines.y[k + 1] - reach);
    bands.emplace_back(lines.y[5] + reach, box.bottom);
  } else {
    bands.emplace_back(box.top, box.bottom);
  }
  for (auto [top, bottom] : bands) {
    // Bands are clipped to the rows of the box, so those it does not reach come out empty and are
    // skipped. Growth made in one band is kept for the next.
    top = std::max<int>(top, box.top);
    bottom = std::min<int>(bottom, box.bottom);
    if (top >= bottom) continue;
    while (box.left > 0 && box.right - (box.left - 1) <= m_limit &&
           ColumnInk(box.left - 1, top, bottom) > 0)
      box.left = static_cast<int16_t>(box.left - 1);
    while (box.right < m_image.Width() && box.right + 1 - box.left <= m_limit &&
           ColumnInk(box.right, top, bottom) > 0)
      box.right = static_cast<int16_t>(box.right + 1);
  }
  box.left = static_cast<int16_t>(box.left + 1);
}

// Takes off side columns whose ink lies just on staff lines. Rows within 0.35 of a gap of a line
// are ignored, so a column holding nothing but line ink counts as white.
void CRestClassifier::TrimSides(TShortRect& box) const {
  const TLines lines = LinesAt((box.left + box.right) / 2);
  const double reach = 0.35 * m_gap;
  const auto white = [&](int x) {
    for (int y = box.top; y < box.bottom; ++y)
      if (!NearLine(y, lines, reach) && ColumnInk(x, y, y + 1) > 0) return false;
    return true;
  };
  while (box.left < box.right && white(box.left)) box.left = static_cast<int16_t>(box.left + 1);
  while (box.right > box.left && white(box.right - 1))
    box.right = static_cast<int16_t>(box.right - 1);
}

// ---------------------------------------------------------------- features

double CRestClassifier::Aspect(const TShortRect& box) const {
  // A width of 1.12 gaps gives 1, and wider boxes are folded back by the reciprocal. With a gap of
  // 20 a width of 28 gives 1.4 / 1.12 = 1.25 and so 0.8. The height plays no part.
  const double r = box.Width() / m_gap / 1.12;
  return r <= 1 ? r : 1 / r;
}

// The share of columns that are not black from top to bottom. An upright bar filling the box gives
// 0; a box without columns gives 1.
double CRestClassifier::OpenColumns(const TShortRect& box) const {
  int full = 0;
  for (int x = box.left; x < box.right; ++x)
    full += ColumnInk(x, box.top, box.bottom) == box.Height() ? 1 : 0;
  return 1 - static_cast<double>(full) / std::max(box.Width(), 1);
}

// The share of rows not black across the whole box. Rows near a staff line are not held against
// it, since the line itself fills them.
double CRestClassifier::OpenRows(const TShortRect& box) const {
  const TLines lines = LinesAt((box.left + box.right) / 2);
  int full = 0;
  for (int y = box.top; y < box.bottom; ++y)
    full +=
        RowInk(y, box.left, box.right) == box.Width() && !NearLine(y, lines, 0.3 * m_gap) ? 1 : 0;
  return 1 - static_cast<double>(full) / std::max(box.Height(), 1);
}

// Compares the ink of neighbouring columns and reports a jump too large for a rest, or more than
// one separate rise. A rise ends with a steep fall, so two steep steps with a flat part between
// them count once. With a gap of 20, columns of 2, 10, 2 and 10 make two rises and are rough.
bool CRestClassifier::HasRoughProfile(const TShortRect& box) const {
  const int c = m_stave.lineGap >= 20 ? static_cast<int>(0.75 * m_stave.lineGap) : m_stave.lineGap;
  const int rise = static_cast<int>(0.3 * m_gap);
  int rises = 0;
  bool rising = false;
  for (int x = box.left; x + 1 < box.right; ++x) {
    const int d = ColumnInk(x + 1, box.top, box.bottom) - ColumnInk(x, box.top, box.bottom);
    if (std::abs(d) > c) return true;
    if (d > rise && !rising) {
      rising = true;
      ++rises;
    } else if (d < -rise) {
      rising = false;
    }
  }
  return rises > 1;
}

// Returns, in gaps, the longest narrow stretch that keeps its place from row to row, as an upright
// stem does. Each row's run is sought under the middle of the last one, and a row without a run
// inside the box ends the stretch.
double CRestClassifier::ZigZag(const TShortRect& box) const {
  const int mid = (box.top + box.bottom) / 2;
  const double moved = std::max(0.05 * m_gap, 1.0);
  int left = -1, right = -1;
  int longest = 0, stretchTop = -1, startLeft = 0, startRight = 0;
  for (int y = box.top; y < box.bottom; ++y) {
    int l = 0, r = 0;
    bool found = left >= 0 && BlackRunAt((left + right) / 2, y, l, r);
    if (!found) {
      // The first black run from the box's left edge.
      for (int x = box.left; x < box.right && !found; ++x) found = BlackRunAt(x, y, l, r);
    }
    if (!found || l < box.left || r > box.right) {
      left = right = -1;
      stretchTop = -1;
      continue;
    }
    left = l;
    right = r;
    // Both edges must have moved for the stretch to end. One edge alone may shift, so a stroke
    // that merely thickens on one side still counts as the same stretch.
    if (stretchTop >= 0 && std::abs(l - startLeft) > moved && std::abs(r - startRight) > moved)
      stretchTop = -1;
    // Width is tested just where a stretch begins; later rows are held to the edges recorded here.
    if (stretchTop < 0 && r - l <= 0.3 * m_gap) {
      stretchTop = y;
      startLeft = l;
      startRight = r;
    }
    // Lengths are taken in the lower half, but a stretch begun above the middle counts from its
    // own top.
    if (stretchTop >= 0 && y >= mid) longest = std::max(longest, y - stretchTop + 1);
  }
  return longest / m_gap;
}

// Averages twelve windowed features and the zig-zag term. Two terms at 0 still leave up to 11 / 13
// = 0.846, above the 0.835 needed; three leave at most 10 / 13 = 0.769. The order of `values` must
// match kQuarterWindows.
double CRestClassifier::QuarterScore(const TShortRect& box) const {
  const double g = m_gap;
  const int h = box.Height();
  const int middle = (box.left + box.right) / 2;
  double values[12] = {};
  values[0] = h / (2.55 * g);
  values[1] = Aspect(box);
  values[2] = OpenRows(box);
  values[3] = OpenColumns(box);
  // The last tallest column.
  int tallest = 0, tallestAt = 0;
  for (int x = box.left; x < box.right; ++x) {
    const int ink = ColumnInk(x, box.top, box.bottom);
    // Equal columns move the position to the right, which feeds the next feature.
    if (ink >= tallest) {
      tallest = ink;
      tallestAt = x - box.left;
    }
  }
  values[4] = tallestAt / g;
  values[5] = tallest / (2 * g);
  // The lower bar: the fullest row of the lower part, scanning up, whose
  // span at the middle is narrower than 1.3 g.
  const auto spanAt = [&](int x, int y) {
    int l = 0, r = 0;
    return BlackRunAt(x, y, l, r) ? r - l : 0;
  };
  int lowerRow = box.bottom - 1, lowerCount = -1;
  for (int y = box.bottom - 1; y >= box.top + static_cast<int>(1.5 * g); --y) {
    const int ink = RowInk(y, box.left, box.right);
    // The span limit keeps out a staff line crossing the middle, which would otherwise be the
    // fullest row. A white middle gives a span of 0 and passes. Of equal rows the lowest is kept.
    if (ink > lowerCount && spanAt(middle, y) < 1.3 * g) {
      lowerCount = ink;
      lowerRow = y;
    }
  }
  values[6] = (box.bottom - lowerRow) / (2 * g);
  values[7] = std::max(lowerCount, 0) / g;
  // One gap above the lower bar, held inside the box. It starts the search for the fullest row
  // near the bar and also bounds the search for the upper bar.
  const int partTop = std::max<int>(lowerRow - static_cast<int>(g), box.top);
  int maxRow = partTop, maxCount = -1;
  for (int y = partTop; y <= lowerRow; ++y) {
    const int ink = RowInk(y, box.left, box.right);
    if (ink > maxCount) {
      maxCount = ink;
      maxRow = y;
    }
  }
  values[8] = (maxRow - partTop) / (2 * g);
  values[9] = std::max(maxCount, 0) / g;
  // The upper bar, scanning up from one gap above the lower bar.
  const auto firstRunFrom = [&](int x, int y) {
    for (; x < box.right; ++x) {
      int l = 0, r = 0;
      if (BlackRunAt(x, y, l, r)) return r - l;
    }
    return 0;
  };
  // If the box is too short for the scan, both upper features stay 0 and miss their windows.
  int upperRow = partTop, upperCount = -1;
  for (int y = partTop - 1; y >= box.top + static_cast<int>(0.3 * g); --y) {
    const int ink = RowInk(y, box.left, box.right);
    if (ink > upperCount && firstRunFrom(middle, y) < 1.3 * g) {
      upperCount = ink;
      upperRow = y;
    }
  }
  values[10] = (partTop - upperRow) / (2 * g);
  values[11] = std::max(upperCount, 0) / g;
  double sum = 0;
  for (int i = 0; i < 12; ++i) sum += WindowTerm(values[i], kQuarterWindows[i]);
  sum += 1 - std::fabs(ZigZag(box) - kQuarterZigZagCentre);
  return sum / 13;
}

// ---------------------------------------------------------------- quarter

bool CRestClassifier::IsQuarterRest(TShortRect& box) {
  const double g = m_gap;
  const TShortRect unrefined = box;
  const auto crossing = [&](int y) {
    int l = 0, r = 0;
    return y < box.bottom && BlackRunAt(box.left, y, l, r) && r >= box.right;
  };
  // Three rows are looked at together, so up to two rows standing above a crossing line go with
  // it.
  while (box.top < box.bottom &&
         (crossing(box.top) || crossing(box.top + 1) || crossing(box.top + 2)))
    box.top = static_cast<int16_t>(box.top + 1);
  if (box.IsEmpty() || HasRoughProfile(box)) return false;
  int empty = 0;
  for (int y = box.top; y < box.bottom; ++y) empty += RowInk(y, box.left, box.right) == 0 ? 1 : 0;
  if (empty > 0.05 * box.Height()) return false;
  while (box.bottom > box.top && RowInk(box.bottom - 1, box.left, box.right) >= box.Width() / 2.0)
    box.bottom = static_cast<int16_t>(box.bottom - 1);
  if (box.IsEmpty() || ZigZag(box) > 1) return false;
  double score = QuarterScore(box);
  // Trimming can cut off part of the rest itself, so a near miss is scored once more on the
  // untrimmed box, which replaces the trimmed one if it passes.
  if (score <= kQuarterAccept && score >= kQuarterRetry) {
    score = QuarterScore(unrefined);
    if (score > kQuarterAccept) box = unrefined;
  }
  if (score <= kQuarterAccept) return false;
  const TLines lines = LinesAt((box.left + box.right) / 2);
  // Away from the stave no line can bridge a break in the shape, so there a single white row,
  // apart from a tenth of a gap at either end, refuses the box.
  if (box.top >= lines.y[5] || box.bottom <= lines.y[1]) {
    for (int y = box.top + static_cast<int>(0.1 * g); y < box.bottom - static_cast<int>(0.1 * g);
         ++y)
      if (RowInk(y, box.left, box.right) == 0) return false;
  }
  return true;
}

// ---------------------------------------------------------------- flag rests

bool CRestClassifier::IsLineRow(const TShortRect& box, int y) const {
  return RowInk(y, box.left, box.right) > 0.85 * box.Width();
}

bool CRestClassifier::MeasureHead(const TShortRect& box, int from, int depth,
                                  TShortRect& head) const {
  // The ball stands in the left half of the box: the tallest column of
  // the band there, the columns beside it at least half as tall, and the
  // rows those columns hold ink in around the band.
  const int bandTop = std::max<int>(from, box.top),
            bandBottom = std::min<int>(from + depth, box.bottom);
  if (bandTop >= bandBottom) return false;
  // Apart from the lines, a line crossing the band adds nothing to the
  // columns' ink, and the ball ends where the line's rows begin.
  std::vector<int> lineRows;
  if (m_ballsApartFromLines)
    for (int y = bandTop; y < bandBottom; ++y)
      if (IsLineRow(box, y)) lineRows.push_back(y);
  const auto ballInk = [&](int x) {
    int ink = ColumnInk(x, bandTop, bandBottom);
    for (const int y : lineRows) ink -= RowInk(y, x, x + 1);
    return ink;
  };
  int peak = -1, peakInk = 0;
  for (int x = box.left; x < box.left + (box.Width() + 1) / 2; ++x)
    if (const int ink = ballInk(x); ink > peakInk) {
      peakInk = ink;
      peak = x;
    }
  // No ink in the left half of the band, so there is no ball to measure.
  if (peak < 0) return false;
  int left = peak, right = peak + 1;
  while (left > box.left && 2 * ballInk(left - 1) >= peakInk) --left;
  while (right < box.right && 2 * ballInk(right) >= peakInk) ++right;
  // A staff line crossing the band is the fullest row of any column range;
  // the ball is the fullest row that is no line row.
  int fullest = bandTop, fullestInk = -1;
  for (int y = bandTop; y < bandBottom; ++y)
    if (const int ink = RowInk(y, left, right); ink > fullestInk && !IsLineRow(box, y)) {
      fullestInk = ink;
      fullest = y;
    }
  int top = fullest, bottom = fullest + 1;
  // A row belongs to the ball while a third of its columns are inked: 4 for a ball 12 wide, and at
  // least 1 for a very narrow one.
  const int least = std::max((right - left) / 3, 1);
  const auto ball = [&](int y) {
    return RowInk(y, left, right) >= least && !(m_ballsApartFromLines && IsLineRow(box, y));
  };
  while (top - 1 >= box.top && ball(top - 1)) --top;
  while (bottom < box.bottom && ball(bottom)) ++bottom;
  head.Set(left, top, right, bottom);
  return head.Height() <= m_limit / 2 && head.Width() <= m_limit / 2;
}

bool CRestClassifier::MeasureStem(const TShortRect& box, double& length, double& width,
                                  TShortRect& stem) const {
  // Serves twice: as the number of bottom rows a stem may start from, and as the largest widening
  // in pixels between two rows.
  const int d = std::max(5, m_share + 2);
  for (int y0 = box.bottom - 1; y0 >= std::max<int>(box.bottom - d, box.top); --y0) {
    for (int x = box.left; x < box.right;) {
      int l = 0, r = 0;
      if (!BlackRunAt(x, y0, l, r)) {
        ++x;
        continue;
      }
      x = r;
      // A run that begins well left of the box is a line or a neighbour passing through, not the
      // foot of a stem.
      if (l <= box.left - 0.3 * m_gap) continue;
      int previous = r - l, total = r - l, rows = 1, y = y0, top = y0;
      int pl = l, pr = r;
      // Climbs row by row under the middle of the last run and stops where the run widens
      // abruptly, which is where the stem meets a ball. A run of 5 followed by 8 stops it, as 8
      // reaches 1.6 * 5; a run of 3 followed by 5 goes on.
      while (y - 1 >= box.top) {
        int nl = 0, nr = 0;
        if (!BlackRunAt((pl + pr) / 2, y - 1, nl, nr)) break;
        const int w = nr - nl;
        const double mean = static_cast<double>(total) / rows;
        if (w - previous > d || (previous > 1 && w >= 2 * previous) ||
            (previous > 4 && w >= 1.6 * previous) || (rows >= 5 && w >= 2 * mean))
          break;
        --y;
        top = y;
        previous = w;
        total += w;
        ++rows;
        pl = nl;
        pr = nr;
      }
      // Counted to the bottom of the box whichever row the trace began on. A box ending at row 50
      // with the stem's top at 10 and a gap of 20 gives 39 / 20 = 1.95.
      length = (box.Height() - (top - box.top) - 1) / m_gap;
      const double meanWidth = static_cast<double>(total) / rows;
      width = meanWidth / m_gap;
      if (length > 0.4 && width < 0.5) {
        // Set from the left edge of the foot and the mean width, so a slanted stem is placed by
        // where it stands at the bottom.
        stem.Set(l, top, l + static_cast<int>(std::ceil(meanWidth)), box.bottom);
        return true;
      }
    }
  }
  return false;
}

// Trims the box, measures the balls from the top down and the stem from the bottom up, checks that
// they fit together, and scores them. `heads` must be 1 to 3, as it picks the table.
bool CRestClassifier::IsFlagRest(TShortRect& box, int heads) {
  const double g = m_gap;
  const TFlagRestTable& table = kFlagRestTables[heads - 1];
  // The bottom leaves the line rows under the rest, then any part below a
  // gap, until four inked rows follow each other.
  int y = box.bottom - 1, clear = 0;
  for (; y >= box.top && clear < 3; --y) clear = IsLineRow(box, y) ? 0 : clear + 1;
  // The scan stops one row above three clear rows, and this keeps those three. With line rows at
  // 48 and 49, rows 45 to 47 are clear, y ends at 44 and the bottom becomes 48.
  if (clear == 3) box.bottom = static_cast<int16_t>(y + 4);
  for (int inked = 0, row = box.bottom - 1; row >= box.top && inked < 4; --row) {
    if (RowInk(row, box.left, box.right) == 0) {
      box.bottom = static_cast<int16_t>(row);
      inked = 0;
    } else {
      ++inked;
    }
  }
  // The top moves below the last thin row found in the upper fifth, which removes stray specks and
  // line remnants over the first ball.
  const int topReach = box.Height() / 5;
  int newTop = box.top;
  for (int row = box.top; row < box.top + topReach; ++row)
    if (RowInk(row, box.left, box.right) < 0.2 * g) newTop = row + 1;
  box.top = static_cast<int16_t>(newTop);
  if (box.IsEmpty()) return false;
  int empty = 0;
  for (int row = box.top; row < box.bottom; ++row)
    empty += RowInk(row, box.left, box.right + box.Width() / 5) == 0 ? 1 : 0;
  // Under 20 rows no empty row is allowed; 45 rows allow three.
  if (empty >= std::max(box.Height() / 10, 1) || HasRoughProfile(box)) return false;

  TShortRect headRects[3];
  double headValues[3][3] = {};
  int from = box.top, depth = static_cast<int>(0.7 * g);
  for (int k = 0; k < heads; ++k) {
    TShortRect head;
    if (MeasureHead(box, from, depth, head)) {
      int ink = 0;
      for (int row = head.top; row < head.bottom; ++row) ink += RowInk(row, head.left, head.right);
      headValues[k][0] = head.Height() / g;
      headValues[k][1] = head.Width() / g;
      headValues[k][2] = static_cast<double>(ink) / std::max(head.Width() * head.Height(), 1);
      headRects[k] = head;
      // The next ball hangs about a line gap lower; its band starts below
      // this ball's middle, clear of what is left of it.
      from = std::max<int>(head.bottom, head.top + static_cast<int>(0.75 * g));
    } else {
      // The search moves on by the band just tried. The missed ball's values stay 0, outside their
      // windows, and the three terms lost are enough to put the rest below its accept mark.
      from += depth;
    }
    depth = static_cast<int>(g);
  }
  double stemLength = 0, stemWidth = 0;
  TShortRect stem;
  if (!MeasureStem(box, stemLength, stemWidth, stem)) return false;
  const TShortRect& lowest = headRects[heads - 1];
  if (lowest.IsEmpty()) return false;
  // The stem must begin no lower than half a gap under the lowest ball, be narrower and taller
  // than that ball, and stand no more than two columns to its right.
  if (stem.top > lowest.bottom + 0.5 * g || stem.Width() >= lowest.Width() ||
      lowest.Height() >= stem.Height() || lowest.right < stem.left - 2)
    return false;
  const TLines lines = LinesAt((box.left + box.right) / 2);
  // Below the stave, two nearly full rows at the top are a bar and not the ball and flag of a
  // rest.
  if (box.top >= lines.y[5] && RowInk(box.top, box.left, box.right) > 0.9 * box.Width() &&
      RowInk(box.top + 1, box.left, box.right) > 0.9 * box.Width())
    return false;

  double sum = WindowTerm(box.Height() / (table.heightDivisor * g), table.height) +
               WindowTerm(Aspect(box), table.aspect) +
               WindowTerm(OpenColumns(box), table.openColumns) +
               WindowTerm(OpenRows(box), table.openRows);
  for (int k = 0; k < heads; ++k)
    for (int v = 0; v < 3; ++v) sum += WindowTerm(headValues[k][v], table.head[k][v]);
  sum += WindowTerm(stemLength, table.stemLength) + WindowTerm(stemWidth, table.stemWidth);
  // In each of the three tables one term at 0 can be made up for, but two cannot: 8 / 9 = 0.889
  // passes 0.87 for one ball, while 7 / 9 = 0.778 does not.
  return sum / (6 + 3 * heads) >= table.accept;
}
