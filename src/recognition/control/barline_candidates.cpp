// The candidate tests of the barline search: whether a dark column run of a
// stave's zone is a barline (thin or thick) rather than a stem, a brace
// stroke or a symbol's edge, where its band lies, and the repeat dots beside
// barlines. A barline has the same black mass on both sides along its whole
// length and ends at the outer staff lines (or crosses on to the next
// stave); a stem carries a notehead or a flag at one end.
#include <algorithm>
#include <cstdlib>

#include "recognition/control/recog_engine.h"

using namespace nv::recognition;

namespace {

// A page turned by a scanner's deskew moves a thin upright stroke a column
// sideways at each step. The column the two parts share carries the stroke
// through the step, unless wear breaks it there: then the runs of the outer
// columns only touch, and the follow of the longest run, which wants a
// longer overlap and a piece longer than an eighth of an inch, measured a
// barline stepped near one end as short as a stem. Each end carries on into
// a column of `box` whose run holds the stroke's last row (or the row beyond
// it), goes on further and began (ends) no more than a unit and a staff
// line's thickness `line` back, three quarters of the rows gained being
// thin. The outline of a notehead at a stem's end goes on too, but it
// overlaps the stem by half the head's height, or (a half note's, worn thin)
// is wide in half of its rows. The rows spanned.
int FollowSteppedStroke(const CRunImage& image, const TShortRect& box, int line, int16_t top[2],
                        int16_t bottom[2]) {
  const int overlap = std::max(1, image.Unit()) + line;
  const auto thin = [&](int x, int y) {
    int s = x, e = 0;
    return !image.GetRowRunAt(&s, &e, y) && s >= box.left && e <= box.right;
  };
  // The column entered at a step lies a stroke's width aside: the columns
  // of the box are tried nearest first.
  const auto carry = [&](int16_t end[2], bool down) {
    const int x = end[0], y = end[1];
    for (int d = 1; d < box.Width(); ++d) {
      for (const int nx : {x - d, x + d}) {
        if (nx < box.left || nx >= box.right) continue;
        for (const int row : {down ? y - 1 : y, down ? y : y - 1}) {
          int s = row, e = 0;
          if (row < box.top || row >= box.bottom || image.GetColumnRunAt(nx, &s, &e)) continue;
          if (down ? s < y - overlap : e > y + overlap) continue;
          const int reached = down ? std::min<int>(e, box.bottom) : std::max<int>(s, box.top);
          if (down ? reached <= y : reached >= y) continue;
          const int from = std::min(y, reached), to = std::max(y, reached);
          int thinRows = 0;
          for (int r = from; r < to; ++r) thinRows += thin(nx, r) ? 1 : 0;
          if (4 * thinRows < 3 * (to - from)) continue;
          end[0] = static_cast<int16_t>(nx);
          end[1] = static_cast<int16_t>(reached);
          return true;
        }
      }
    }
    return false;
  };
  for (int steps = 0; steps < box.Height() && carry(bottom, true); ++steps) {
  }
  for (int steps = 0; steps < box.Height() && carry(top, false); ++steps) {
  }
  return bottom[1] - top[1];
}

}  // namespace

TRunProfile CRecogEngine::CandidateColumnProfile(int left, int top, int right, int bottom) const {
  TShortRect box;
  box.Set(left, top, right, bottom);
  if (right - left >= kBarlineProfileCapacity || bottom - top >= kBarlineProfileCapacity)
    box = TShortRect{};
  return ColumnProfileOf(m_runImage, box);
}

TRunProfile CRecogEngine::CandidateRowProfile(int left, int top, int right, int bottom) const {
  TShortRect box;
  box.Set(left, top, right, bottom);
  if (right - left >= kBarlineProfileCapacity || bottom - top >= kBarlineProfileCapacity)
    box = TShortRect{};
  return RowProfileOf(m_runImage, box);
}

TRunProfile CRecogEngine::ClippedColumnProfile(int left, int top, int right, int bottom) const {
  const TShortRect c = Clipped(left, top, right, bottom);
  return CandidateColumnProfile(c.left, c.top, c.right, c.bottom);
}

TRunProfile CRecogEngine::ClippedRowProfile(int left, int top, int right, int bottom) const {
  const TShortRect c = Clipped(left, top, right, bottom);
  return CandidateRowProfile(c.left, c.top, c.right, c.bottom);
}

int CRecogEngine::MeasureThroughBand(const TShortRect& box, int low, int peak, int* start,
                                     int* width) const {
  const TRunProfile p = CandidateColumnProfile(box.left, box.top, box.right, box.bottom);
  const int n = p.Size(), d = peak - 2 * m_unit, middle = n / 2;
  int at = -1;
  for (int k = 0; k <= n / 4 && at < 0; ++k) {
    if (middle + k < n && p[middle + k] >= d)
      at = middle + k;
    else if (middle - k >= 0 && p[middle - k] >= d)
      at = middle - k;
  }
  if (at < 0) return 0;
  int first = at, last = at;
  while (first > 0 && p[first - 1] >= d) --first;
  while (last + 1 < n && p[last + 1] >= d) ++last;
  const int narrow = last - first + 1;
  while (first > 0 && p[first - 1] >= low) --first;
  while (last + 1 < n && p[last + 1] >= low) ++last;
  const int wide = last - first + 1;
  if (2 * (wide - narrow) >= 3 * m_unit) return 0;
  *start = box.left + first;
  *width = (narrow + wide) / 2;
  return *width < 2 * m_unit ? kBarlineThin : *width < 4 * m_unit ? kBarlineThick : 0;
}

int CRecogEngine::MeasureCandidateBand(const TShortRect& box, int threshold, int peak, int mean,
                                       int* start, int* width, bool lone) const {
  const int unit = m_unit;
  const TRunProfile p = CandidateColumnProfile(box.left, box.top, box.right, box.bottom);
  const int n = p.Size(), middle = n / 2;
  int at = -1;
  for (int k = 0; k < n && at < 0; ++k) {
    if (middle + k < n && p[middle + k] >= threshold)
      at = middle + k;
    else if (middle - k >= 0 && p[middle - k] >= threshold)
      at = middle - k;
  }
  if (at < 0) return lone ? 0 : -1;
  int first = at, last = at;
  while (first > 0 && p[first - 1] >= threshold) --first;
  while (last + 1 < n && p[last + 1] >= threshold) ++last;
  *start = box.left + first;
  *width = last - first + 1;
  if (peak < box.Height() / 2 + 4 * unit) {
    int top = 0, middling = 0;
    for (int i = 0; i < n; ++i) {
      top += p[i] >= peak - unit / 2;
      middling += p[i] >= mean + unit;
    }
    if (2 * (middling - top) > unit) {
      *width = middling;
      return 0;
    }
  }
  // A sixteenth below the threshold at every resolution: a sixteenth of it
  // would take in every column that holds staff lines.
  const int lower = threshold - threshold / 16;
  while (first > 0 && p[first - 1] >= lower) --first;
  while (last + 1 < n && p[last + 1] >= lower) ++last;
  *start = box.left + first;
  *width = last - first + 1;
  if (*width < 2 * unit) return kBarlineThin;
  if (*width >= 4 * unit) return 0;
  int full = 0;
  for (int i = first; i <= last; ++i) full += p[i] >= box.Height() - 3 * unit;
  if (std::abs(*width - full) > unit || full <= 2 * unit - unit / 2) return 0;
  return kBarlineThick;
}

int CRecogEngine::TestBarlineCandidate(int run, int index, int tolerance,
                                       TBarlineRecord& record) const {
  return TestCandidate(run, index, tolerance, record, false);
}

int CRecogEngine::TestLoneStaveCandidate(int run, int index, int tolerance,
                                         TBarlineRecord& record) const {
  return TestCandidate(run, index, tolerance, record, true);
}

int CRecogEngine::TestCandidate(int run, int index, int tol, TBarlineRecord& record,
                                bool lone) const {
  if (run < 0 || run >= m_columnRuns.Size() || !m_staveTable) return 0;
  const TStaveRecord& stave = m_staveTable->records[m_searchStave];
  const int unit = m_unit, gap = stave.lineGap, ink = stave.lineInk, width = Width(),
            height = Height();
  const int s = m_columnRuns.Start(run), w = m_columnRuns.Width(run);
  const int previousEnd = run > 0 ? m_columnRuns.End(run - 1) : -1;
  const int nextStart = run + 1 < m_columnRuns.Size() ? m_columnRuns.Start(run + 1) : -1;
  int32_t lines[6] = {s};
  TStaveTableRef::GetStaffLinesAt(lines, stave);
  const int y1 = lines[1], y5 = lines[5];

  // The through-stroke of a bracketed system: it crosses the stave and runs
  // on about tol beyond both outer lines.
  if (s > stave.left + 4 * tol) {
    const int left = std::max(0, s - tol / 2), right = std::min(width, s + w + tol / 2);
    const TRunProfile inner = CandidateColumnProfile(left, y1, right, y5);
    const int top2 = std::max(0, y1 - tol), bottom2 = std::min(height, y5 + tol);
    const TRunProfile outer = CandidateColumnProfile(left, top2, right, bottom2);
    const int h2 = bottom2 - top2;
    if (outer.Size() > 0 && 2 * (h2 - outer.max) <= 3 * unit &&
        std::abs(inner.max - (y5 - y1)) <= unit) {
      const int low = lone ? 5 * ink / 4 : std::max(5 * ink / 4, outer.mean);
      TShortRect box;
      box.Set(left, top2, right, bottom2);
      int start = 0, band = 0;
      const int r = MeasureThroughBand(box, low, outer.max, &start, &band);
      if (r != 0 && !CarriesMassBeyondStave(start, start + band, y1, y5, gap)) {
        record.left = static_cast<int16_t>(start);
        record.right = static_cast<int16_t>(start + band);
        record.top = static_cast<int16_t>(std::max(0, y1 - unit));
        record.bottom = static_cast<int16_t>(std::min(height, y5 + unit));
        if (index > 1 && TBarlineRow::Fits(index - 1) &&
            std::abs(record.left - m_barlines->rows[m_searchStave][index - 1].left) <= unit)
          return 0;
        return r;
      }
    }
  }

  int left = std::max(std::max(0, s - tol / 2), previousEnd);
  int right = std::min({width, s + w + tol / 2, nextStart < 0 ? width : nextStart});
  if (left >= right) {
    const int h = std::max(1, unit / 2);
    std::tie(left, right) = std::pair{std::max(0, right - h), std::min(width, left + h)};
  }
  const int top = std::max(0, y1 - unit), bottom = std::min(height, y5 + unit);
  if (right - left >= kBarlineProfileCapacity) return 0;
  const TRunProfile box = CandidateColumnProfile(left, top, right, bottom);
  int threshold = 2 * ink - ink / 4;
  if (gap < ink) threshold += unit / 2;
  if (m_resolution > 192) threshold = std::max(threshold, 2 * gap);
  TShortRect boxRect;
  boxRect.Set(left, top, right, bottom);
  int start = 0, band = 0;
  int result = MeasureCandidateBand(boxRect, threshold, box.max, box.mean, &start, &band, lone);
  // No column as dark as a barline: nothing to keep.
  if (result < 0) return 0;
  record.top = static_cast<int16_t>(top);
  record.bottom = static_cast<int16_t>(top + box.max);
  if (lone) {
    int16_t ends[2][2] = {};
    TShortRect around;
    around.Set(std::max(0, start - unit), std::max(0, y1 - unit),
               std::min(width, start + band + unit), std::min(height, y5 + unit));
    // Only a run too short for a barline is followed on across steps.
    const int spans = 4 * gap - gap / 2;
    int spanned = 0;
    if (m_runImage.FindLongestColumnRun(around, gap / 2, ends[0], ends[1])) {
      spanned = ends[1][1] - ends[0][1];
      if (spanned < spans)
        spanned = FollowSteppedStroke(m_runImage, around, ink / 5, ends[0], ends[1]);
    }
    if (spanned < spans) {
      result = 0;
    } else if (result == 0 && box.max < spans) {
      // A barline stepping a column aside halfway down the stave has no
      // column as tall as the stave but two or three middling ones, which
      // the band measure takes for a blob: measured by the stroke it
      // follows, it is a stroke again.
      result = MeasureCandidateBand(boxRect, threshold, spanned, box.mean, &start, &band, lone);
    }
  }
  const int bandRight = start + band;
  record.left = static_cast<int16_t>(start);
  record.right = static_cast<int16_t>(bandRight);
  const bool atStart =
      lone ? start < stave.left + 2 * unit && band >= 4 * unit : start < stave.left + 4 * unit;
  if (atStart)
    result = lone || band >= std::max(ink / 2, 2 * unit) ? kBarlineThick : kBarlineThin;
  else if (result == 0)
    return 0;
  if (start < stave.left + 2 * unit) return box.max >= ink + 2 * gap ? result : kBarlineUnclassed;
  if (2 * box.max < 3 * gap + 2 * ink) {
    if (result != kBarlineThin) return 0;
    result = kBarlineUnclassed;
  }
  const int h = bottom - top;
  if (box.max < h / 2 - h / 8 || (start > stave.left + gap / 2 && start < stave.left + 2 * gap))
    return 0;
  // A stem runs on beyond its stave: no white row within 8 units.
  const int endsRight = bandRight + std::max(2, unit / 2);
  for (const auto& [from, to] :
       {std::pair{y1 - 8 * unit, y1 + unit}, std::pair{y5 - unit, y5 + 8 * unit}}) {
    const TRunProfile rows = CandidateRowProfile(std::max(0, start - unit), std::max(0, from),
                                                 std::min(width, endsRight), std::min(height, to));
    if (rows.Size() == 0 || rows.min != 0) return 0;
  }
  if (m_resolution > 192) result = StemTests(run, result, start, bandRight, tol, lone);
  if (result != 0 && start >= stave.left + 4 * unit &&
      (HasHeadsOnBothSides(start, bandRight, y1, y5, gap, ink) ||
       StopsShortInsideStave(start, bandRight, y1, y5, gap)))
    return 0;
  return result;
}

// A barline crosses the stave from its top line to its bottom one. The stem
// of a note in the stave's outer space ends inside the stave, a third of a
// line gap or more short of the far outer line, and so leaves rows white
// across the stroke there. The rows are taken a unit either side of the
// band, which may hold only one part of a barline stepping a column aside
// or of one slanted on a turned page.
bool CRecogEngine::StopsShortInsideStave(int left, int right, int y1, int y5, int gap) const {
  const TRunProfile rows = ClippedRowProfile(left - m_unit, y1, right + m_unit, y5);
  int white = 0;
  for (const int16_t black : rows.values) {
    white = black == 0 ? white + 1 : 0;
    if (3 * white >= gap) return true;
  }
  return false;
}

// The stem of a beamed note outside the stave crosses the stave as well and
// runs on beyond both outer lines, but it carries its notehead or its beam
// right beside it out there, where a system's barline has only white (a
// ledger line or a slur is thinner than a third of a line gap). The boxes
// keep a unit off the stroke, which a turned page slants.
bool CRecogEngine::CarriesMassBeyondStave(int left, int right, int y1, int y5, int gap) const {
  const int unit = m_unit, side = 2 * unit;
  for (const auto& [top, bottom] :
       {std::pair{y1 - 3 * gap, y1 - unit}, std::pair{y5 + unit, y5 + 3 * gap}})
    for (const int from : {left - unit - side, right + unit})
      if (3 * ClippedColumnProfile(from, top, from + side, bottom).max >= gap) return true;
  return false;
}

// The stem of a chord with a second at one end has a notehead on each side
// there, so its sides look alike along the stave as a barline's do; but
// beside a barline there is no more than the staff lines (a repeat's dots
// stand on one side only).
bool CRecogEngine::HasHeadsOnBothSides(int left, int right, int y1, int y5, int gap,
                                       int ink) const {
  const int unit = m_unit, side = 2 * unit;
  // Rows black across the whole side box: the staff lines (`ink` rows) and
  // a head's middle. A slanted barline of a turned page only clips the
  // box's edge, where a column count would take it for mass.
  auto fullRows = [&](int from) {
    const TRunProfile rows = ClippedRowProfile(from, y1 - gap, from + side, y5 + gap);
    return static_cast<int>(std::count_if(rows.values.begin(), rows.values.end(),
                                          [&](int16_t black) { return 4 * black >= 3 * side; }));
  };
  const int l = fullRows(left - unit - side), r = fullRows(right + unit);
  if (l >= ink + gap / 3 && r >= ink + gap / 3) return true;
  // Hollow heads (half and whole notes) leave their middle rows open, but
  // their rims cross every column of the side box: each column then holds
  // more than the staff lines.
  auto leastColumn = [&](int from) {
    return ClippedColumnProfile(from, y1 - gap, from + side, y5 + gap).min;
  };
  const int heads = ink + gap / 3;
  return leastColumn(left - unit - side) >= heads && leastColumn(right + unit) >= heads;
}

int CRecogEngine::StemTests(int run, int result, int start, int right, int, bool lone) const {
  const TStaveRecord& stave = m_staveTable->records[m_searchStave];
  const int unit = m_unit, gap = stave.lineGap, ink = stave.lineInk;
  const int s = m_columnRuns.Start(run), runEnd = m_columnRuns.End(run);
  int32_t lines[6] = {s};
  TStaveTableRef::GetStaffLinesAt(lines, stave);
  const int y1 = lines[1], y5 = lines[5];
  const int p = std::max((4 * gap + 3) / 5, (6 * ink + 3) / 5);
  auto columns = [&](int l, int t, int r, int b) { return CandidateColumnProfile(l, t, r, b); };
  auto clippedColumns = [&](int l, int t, int r, int b) {
    return ClippedColumnProfile(l, t, r, b);
  };

  // White above and below the band: a stem runs on beyond the outer line.
  // An ending's hook stands on a barline but leaves a row or two of white
  // over the top line: what a row white across the band parts from the
  // line, within a unit of it, is not the stroke running on.
  const TRunProfile above = clippedColumns(start, y1 - unit - gap, right, y1);
  const TRunProfile below = clippedColumns(start, y5, right, y5 + unit + gap);
  const auto partedAbove = [&] {
    const TRunProfile overLine = ClippedRowProfile(start, y1 - unit, right, y1);
    return overLine.Size() > 0 && overLine.min == 0;
  };
  const bool runsOnAbove = above.rect.Height() - above.max <= unit && !partedAbove();
  if (runsOnAbove || below.rect.Height() - below.max <= unit) return 0;
  const int whiteBelow = below.rect.Height() - below.max;
  const int sideTop = lone ? y1 + unit : y1 - (unit + 1) / 2,
            sideBottom = lone ? y5 - unit : y5 + (unit + 1) / 2;
  const TRunProfile leftSide = clippedColumns(start - 2 * unit, sideTop, start, sideBottom);
  const TRunProfile rightSide = clippedColumns(right, sideTop, right + 2 * unit, sideBottom);
  const int lm = leftSide.min, rm = rightSide.min, diff = std::abs(lm - rm);

  bool lastStep44 = true;
  if (lone) {
    if (std::max(lm, rm) > ink + ink / 2) return 0;
  } else {
    const int close = unit + (unit + 1) / 2;
    const bool previousClose = run > 0 && s - m_columnRuns.End(run - 1) < close;
    const bool nextClose =
        run + 1 < m_columnRuns.Size() && m_columnRuns.Start(run + 1) - runEnd < close;
    if (lm > (previousClose ? std::max(ink, gap) : p) || rm > (nextClose ? std::max(ink, gap) : p))
      return 0;
    if (previousClose) {
      if (rm - lm >= unit && rm - lm < gap) return 0;
      lastStep44 = false;
    } else if (nextClose) {
      if (lm - rm >= unit && lm - rm < gap) return 0;
      lastStep44 = false;
    } else {
      int x = ink < 1 || ink > (gap + 1) / 2 ? 2 * unit : (ink + 3) / 5;
      x = std::max(x, unit + unit / 2);
      if (diff >= x && std::abs(s - stave.right) > unit && std::abs(runEnd - stave.right) > unit)
        return 0;
    }
  }
  if (lastStep44 && diff >= unit) {
    if (std::abs(right - stave.right) <= 2 * unit) {
      // A closing barline: tall enough is enough.
      const TRunProfile stroke = clippedColumns(start - unit / 2, y1, right + unit / 2, y5);
      return stroke.max > ink + ink / 2 + gap ? result : 0;
    }
    if (2 * diff <= 3 * unit) {
      if (leftSide.max < (y5 - y1) / 2 && rightSide.max < (y5 - y1) / 2) result = kBarlineUnclassed;
    } else if (std::max(lm, rm) > ink - diff / 4 - unit) {
      return 0;
    }
  }

  // Middle and ends.
  const int mid = (y1 + y5) / 2, h = gap / 2, q = ink / 2;
  auto sideMinima = [&](int top, int bottom) {
    return std::pair{columns(start - unit, top, start, bottom).min,
                     columns(right, top, right + unit, bottom).min};
  };
  auto freeRow = [&](int top, int bottom) {
    const TRunProfile rows = CandidateRowProfile(start - unit, top, right + unit, bottom);
    return rows.Size() > 0 && rows.min == 0;
  };
  {
    const auto [l, r] = sideMinima(y1 - gap, mid + h);
    if (std::abs(l - r) > q && !freeRow(y1 - h, y1 + unit)) return 0;
  }
  {
    const auto [l, r] = sideMinima(lone ? mid + h : mid - h, y5 + gap);
    if (lone ? std::abs(l - r) > unit : std::abs(l - r) > q && !freeRow(y5 - unit, y5 + h))
      return 0;
  }
  int x = whiteBelow;
  const bool skipHalves =
      !lone && run + 1 == m_columnRuns.Size() && std::abs(runEnd - stave.right) <= unit;
  if (!skipHalves) {
    auto half = [&](int top, int bottom, int* l, int* b, int* r) {
      *l = columns(start - unit, top, start, bottom).min;
      *b = columns(start, top, right, bottom).max;
      *r = columns(right, top, right + unit, bottom).min;
    };
    int lu, bu, ru, ll, bl, rl;
    half(y1, mid, &lu, &bu, &ru);
    if (std::abs(lu - ru) > unit || bu - std::max(lu, ru) < 2 * unit) return 0;
    half(mid, y5, &ll, &bl, &rl);
    const bool lowerAlike = std::abs(ll - rl) <= q && bl - std::max(ll, rl) > q;
    if (!lowerAlike) {
      if (lone) return 0;
      const auto [l, r] = sideMinima((mid + y5) / 2, y5);
      if (std::abs(l - r) > q) return 0;
    }
    x = bl;
  }
  return StrokeEndTerms(start, right, y1, y5, x) >= unit ? result : 0;
}

int CRecogEngine::StrokeEndTerms(int left, int right, int top, int bottom, int whiteBelow) const {
  const int unit = m_unit, h4 = (bottom - top) / 4;
  int terms = 0;
  for (const auto& [t, b] : {std::pair{bottom - h4, bottom}, std::pair{top, top + h4}}) {
    if (h4 - whiteBelow > 2 * unit) {
      terms += h4;
      continue;
    }
    const TRunProfile end = CandidateColumnProfile(left - unit / 2, t, right + unit / 2, b);
    if (end.max - end.min < unit) return -1;
    terms += end.max - end.min;
  }
  return terms;
}

bool CRecogEngine::FindRepeatDots(int s, int index, int direction, int mode) {
  if (s < 0 || s >= kMaxStaves || !m_staveTable) return false;
  TBarlineRow& row = m_barlines->rows[s];
  if (!TBarlineRow::Fits(index) || index >= row.Count()) return false;
  TBarlineRecord& record = row[index];
  const TStaveRecord& stave = m_staveTable->records[s];
  const int unit = m_unit, ink = stave.lineInk;
  const int shift = std::max(1, unit / 2);
  const int t = direction > 0 ? record.right - 1 + shift : record.left - shift;
  int32_t lines[6] = {t};
  TStaveTableRef::GetStaffLinesAt(lines, stave);
  const int* y = lines + 1;
  const int staveHeight = y[4] - y[0];
  auto beside = [&](int columnsWide) {
    return direction > 0 ? std::pair{t, t + columnsWide} : std::pair{t - columnsWide, t};
  };
  // The nearest column above the mean, seen from the edge.
  const auto [l5, r5] = beside(5 * unit);
  const TRunProfile near = CandidateColumnProfile(l5, y[0], r5, y[4]);
  int i = 0;
  for (; i < near.Size(); ++i) {
    const int k = direction > 0 ? i : near.Size() - 1 - i;
    if (near[k] > near.mean) break;
  }
  const int c = i < unit ? 2 * unit : unit + i;
  const auto [lc, rc] = beside(c);
  if (CandidateColumnProfile(lc, y[0], rc, y[4]).max > 3 * staveHeight / 4) return false;
  const int l = direction > 0 ? t : t - 6 * unit, r = direction > 0 ? t + c : t - 3 * unit;
  if (CandidateColumnProfile(l, y[1], r, y[3]).max > (y[3] - y[1]) - unit + (unit + 2) / 4)
    return false;
  const int otherIndex = index - direction;
  int searchWidth = 4 * unit;
  if (TBarlineRow::Fits(otherIndex) && otherIndex < row.Count() &&
      std::abs(row[otherIndex].left - record.left) > 3 * unit)
    searchWidth = 5 * unit;
  const int g = std::clamp(ink / 2, unit, unit + unit / 2);
  const auto [ls, rs] = beside(searchWidth);
  int dotTops[2] = {}, dotBottoms[2] = {};
  for (int space = 0; space < 4; ++space) {
    int top = y[space] + unit + unit / 2, bottom = y[space + 1] - unit - unit / 2;
    if (bottom - top < unit) {
      top -= unit / 2;
      bottom += unit / 2;
    }
    if (bottom - top < unit) {
      top -= (unit + 2) / 4;
      bottom += (unit + 2) / 4;
    }
    const TRunProfile rows = CandidateRowProfile(ls, top, rs, bottom);
    const TRunProfile cols = CandidateColumnProfile(ls, top, rs, bottom);
    const bool dot = rows.max >= g || cols.max >= g || (rows.max >= unit && rows.min <= unit / 2) ||
                     (cols.max >= unit && cols.min <= unit / 2);
    const bool inner = space == 1 || space == 2;
    if (inner != dot) return false;
    if (inner) {
      dotTops[space - 1] = top;
      dotBottoms[space - 1] = bottom;
    }
  }
  if (direction > 0 && (mode == 2 || mode == 6)) {
    // Beyond the dots the columns fall back, and between them some row is
    // not black across (the middle staff line alone is).
    const TRunProfile after = CandidateColumnProfile(rs, dotTops[0], rs + 2 * unit, dotBottoms[1]);
    const TRunProfile dots = CandidateColumnProfile(ls, dotTops[0], rs, dotBottoms[1]);
    if (after.Size() > 0 && after.min >= dots.max) return false;
    const TRunProfile between = CandidateRowProfile(ls, dotBottoms[0], rs, dotTops[1]);
    if (between.Size() > 0 && between.min >= rs - ls) return false;
  }
  record.flags |= kBarlineRepeatDots;
  return true;
}
