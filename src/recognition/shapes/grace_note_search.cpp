#include "recognition/shapes/grace_note_search.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/control/run_image.h"
#include "recognition/control/stave_params.h"
#include "recognition/control/stave_table.h"
#include "recognition/shapes/bilevel_image.h"
#include "recognition/shapes/linear_symbol_classifier.h"
#include "recognition/shapes/loc_stem.h"

namespace {

struct TGraceLines {
  int32_t v[6] = {};
};

TGraceLines GraceLinesAt(const CLocStaveParams& params, int x) {
  TGraceLines lines;
  lines.v[0] = x;
  if (params.GetStave()) TStaveTableRef::GetStaffLinesAt(lines.v, *params.GetStave());
  return lines;
}

// Whether the black run [start, end) of a column is one of the staff
// lines there and nothing more: no longer than a line's weight and a row,
// and within a weight of the line's row.
bool IsStaffLineRun(const TGraceLines& lines, int start, int end, int weight) {
  if (weight <= 0 || end - start > weight + 1) return false;
  for (int n = 1; n <= 5; ++n)
    if (start <= lines.v[n] + weight && end > lines.v[n] - weight) return true;
  return false;
}

}  // namespace

CGraceNoteSearch::CGraceNoteSearch(const CRunImage& image, const CLocStaveParams& params,
                                   TGraceCropClassifier classify)
    : m_image(image), m_params(params), m_classify(std::move(classify)) {}

int CGraceNoteSearch::FindGraceNote(const CLocStem& stem, CRect& outArea, int& outPosition) const {
  const int wH = m_params.GetMeanB();
  const CRect& chord = stem.chordRect;
  CRect area;
  area.right = chord.left - 5;
  area.left = std::max(0, chord.left - static_cast<int>(1.5 * wH));
  if (area.right <= area.left) return 0;
  const TGraceLines lines = GraceLinesAt(m_params, (area.left + area.right) / 2);
  // The chord's rows and the stave's, and a grace head above them: a grace
  // note a third or more over its chord and over the stave has its head
  // wholly above both, and its stroke rises from there, away from them.
  area.top = std::min<int>(chord.top, lines.v[1]) - wH / 2;
  area.bottom = std::max<int>(chord.bottom, lines.v[5]);
  if (!TestGraceArea(area, wH / 2)) return 0;
  const std::unique_ptr<CImage> crop =
      CropRunImage(m_image, area.left, area.top, area.right, area.bottom);
  if (!crop) return 0;
  char answer;
  if (m_classify) {
    answer = m_classify(*crop, area);
  } else {
    CGraceNoteClassifier classifier;
    answer = classifier.Classify(*crop);
  }
  // The no-class answer is no grace note either.
  if (!CGraceNoteClassifier::IsGraceNote(answer)) return 0;
  CRect head = area;
  head.top = area.bottom - wH / 2;
  outPosition = PositionCodeAt(head);
  outArea = area;
  return 1;
}

bool CGraceNoteSearch::TestGraceArea(CRect& area, int raised) const {
  const int g = m_params.GetLineGap();
  const int wH = m_params.GetMeanB();
  area.left = std::max(0, area.left);
  area.top = std::max(0, area.top);
  area.right = std::min(area.right, m_image.Width() - 1);
  area.bottom = std::min(area.bottom, m_image.Height() - 1);
  if (area.right < area.left || area.bottom < area.top || g <= 0) return false;
  // The ink of the area's columns; a stroke reaching above the area pulls
  // its top up while the area is not yet very tall. The five staff lines
  // cross every area and are no part of a grace note: counted in, the
  // stave's line weight would decide, heavy lines filling an empty area
  // and thin ones leaving a grace note short. A run that is a staff line's
  // alone is left out, and the rest must fill the square of a grace head,
  // half a hollow head wide.
  const int weight = LineWeight();
  int64_t ink = 0;
  bool moved = false;
  for (int x = area.left; x <= area.right; ++x) {
    const TGraceLines lines = GraceLinesAt(m_params, x);
    for (int y = area.top; y <= area.bottom;) {
      int start = y, end = y;
      const bool white = m_image.GetColumnRunAt(x, &start, &end);
      if (end <= y) break;
      if (!white) {
        // A run crossing the area's top row rises as far as its stroke,
        // followed up, goes: a turned stroke may cross that row only
        // diagonally, and a worn one may break just above it.
        if (start <= area.top && area.bottom - area.top - (moved ? 0 : raised) < 8 * g) {
          int rise = start, below = end;
          FollowStroke(x, rise, below, CRect(area.left, 0, area.right, -1));
          if (rise < area.top) {
            area.top = rise;
            moved = true;
          }
        }
        if (!IsStaffLineRun(lines, start, end, weight))
          ink += std::min(end, area.bottom + 1) - std::max(start, area.top);
      }
      y = end;
    }
  }
  const int64_t head = wH / 2;
  if (ink < head * head) return false;
  const TRunProfile profile =
      ColumnProfileOf(m_image, area.left, area.top, area.right + 1, area.bottom + 1);
  if (profile.values.empty() || profile.max < 1.6 * g) return false;
  const auto tallest = std::find(profile.values.begin(), profile.values.end(), profile.max);
  const int x = area.left + static_cast<int>(tallest - profile.values.begin());
  // The column's longest stroke inside the area: black runs with a worn
  // gap between them are one stroke (see WornGap).
  int bestStart = 0, bestEnd = 0, strokeStart = 0, strokeEnd = -1;
  for (int y = area.top; y <= area.bottom;) {
    int start = y, end = y;
    const bool white = m_image.GetColumnRunAt(x, &start, &end);
    if (end <= y) break;
    if (!white) {
      if (strokeEnd < 0 || !IsStrokePiece(strokeStart, strokeEnd) || !IsStrokePiece(start, end) ||
          !WornGap(x, strokeEnd, start))
        strokeStart = start;
      strokeEnd = end;
      if (strokeEnd - strokeStart > bestEnd - bestStart) {
        bestStart = strokeStart;
        bestEnd = strokeEnd;
      }
    }
    y = end;
  }
  FollowStroke(x, bestStart, bestEnd, area);
  const int length = bestEnd - bestStart;
  if (length > 3.1 * g || length < 1.5 * g) return false;
  TShortRect narrow;
  narrow.Set(std::max(0, x - wH / 2), bestStart, x + wH / 2, bestEnd - 1);
  m_image.ExtendRectDown(&narrow, static_cast<int>(0.2 * narrow.Width()));
  if (narrow.Height() > 3.5 * g) return false;
  area = CRect(narrow.left, narrow.top, narrow.right, narrow.bottom);
  return true;
}

int CGraceNoteSearch::StrayReach() const {
  return std::max(1, m_params.GetLineGap() / 8);
}

int CGraceNoteSearch::LineWeight() const {
  return m_params.GetLineWeight();
}

bool CGraceNoteSearch::IsStrokePiece(int start, int end) const {
  return end - start > LineWeight() + 1;
}

bool CGraceNoteSearch::WornGap(int x, int top, int bottom) const {
  const int bridge = static_cast<int>(0.3 * m_params.GetLineGap());
  if (top < 0 || bottom > m_image.Height() || bottom - top > bridge) return false;
  for (int column = x - StrayReach() - 1; column <= x + StrayReach() + 1; ++column) {
    if (column < 0 || column >= m_image.Width()) continue;
    int start = top, end = top;
    if (!m_image.GetColumnRunAt(column, &start, &end) || end < bottom) return false;
  }
  return true;
}

void CGraceNoteSearch::FollowStroke(int x, int& start, int& end, const CRect& area) const {
  const auto blackAt = [this](int column, int y, int& runStart, int& runEnd) {
    if (column < 0 || column >= m_image.Width() || y < 0 || y >= m_image.Height()) return false;
    runStart = runEnd = y;
    return !m_image.GetColumnRunAt(column, &runStart, &runEnd) && runEnd > y;
  };
  const int reach = StrayReach();
  // The stroke's next run beyond row y, going `dir` (-1 up, 1 down): on
  // the next row a column aside, or past a worn gap straight on or a
  // column aside. The column moves to it.
  const auto next = [&](int& column, int y, int dir, int& s, int& e) {
    for (const int side : {-1, 1})
      if (std::abs(column + side - x) <= reach && blackAt(column + side, y, s, e)) {
        column += side;
        return true;
      }
    for (int d = 1;; ++d) {
      const int gapTop = dir < 0 ? y - d + 1 : y, gapBottom = dir < 0 ? y + 1 : y + d;
      if (!WornGap(x, gapTop, gapBottom)) return false;
      for (const int side : {0, -1, 1})
        if (std::abs(column + side - x) <= reach && blackAt(column + side, y + dir * d, s, e) &&
            IsStrokePiece(s, e)) {
          column += side;
          return true;
        }
    }
  };
  for (int column = x; start > area.top;) {
    int s = 0, e = 0;
    if (!next(column, start - 1, -1, s, e)) break;
    start = std::max(s, area.top);
  }
  for (int column = x; end <= area.bottom;) {
    int s = 0, e = 0;
    if (!next(column, end, 1, s, e)) break;
    end = std::min(e, area.bottom + 1);
  }
}

int CGraceNoteSearch::PositionCodeAt(const CRect& rect) const {
  const int g = m_params.GetLineGap();
  const int d = std::max(g / 2, 1);
  const int y = (rect.top + rect.bottom) / 2;
  const TGraceLines lines = GraceLinesAt(m_params, (rect.left + rect.right) / 2);
  const int y1 = lines.v[1], y5 = lines.v[5];
  if (y < y1 - d) return 137 + (y1 - d - y) / d;
  if (y > y5 + d) return 127 - (y - y5 - d) / d;
  // The nearest line or space, from the space below the bottom line up.
  int code = 127;
  int best = std::abs(y - (y5 + d));
  for (int n = 5; n >= 1; --n) {
    const int line = lines.v[n];
    if (std::abs(y - line) > best) return code;
    code = 128 + 2 * (5 - n);
    best = std::abs(y - line);
    if (std::abs(y - (line - d)) > best) return code;
    code += 1;
    best = std::abs(y - (line - d));
  }
  return 137;
}
