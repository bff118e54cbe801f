/*
 * Looks for guitar chord grids in the band above the current stave and records the chord each one
 * shows. Tall dark columns become string candidates, kept from left to right. ReadGuitarFrameZone
 * chains evenly spaced candidates into a frame, and ReadGuitarFrame then measures that frame
 * afresh for fret lines, strings, dots, marks and a barre. Rejected candidates are flagged as
 * deleted rather than erased, so indices into the list hold throughout the chaining. Extents are
 * half-open page coordinates, while profile values are indexed from their rectangle's own left or
 * top edge.
 */
#include "recognition/staffsigns/guitar_frames.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "platform/geometry.h"
#include "recognition/control/recog_engine.h"
#include "recognition/control/score_builder.h"
#include "recognition/control/stave_table.h"
#include "recognition/control/symbol_pass.h"
#include "recognition/freesymbols/page_localizer.h"

using namespace nv::recognition;

namespace {

// Values count from the left or top edge of the profiled rectangle, so a page coordinate must have
// that edge subtracted before it is used as an index.
struct TProfile {
  std::vector<int16_t> values;
  int min = 0, max = 0, mean = 0;
};

// With `rows` there is one value per row, otherwise one per column. The vector is sized first
// because the image writes through a bare pointer; an empty rectangle returns an empty vector and
// zero statistics without asking the image.
TProfile Profile(const CRunImage& image, const TShortRect& rect, bool rows) {
  TProfile p;
  p.values.assign(static_cast<size_t>(std::max(0, rows ? rect.Height() : rect.Width())), 0);
  if (p.values.empty()) return p;
  if (rows)
    image.GetRowProfile(rect, &p.min, &p.max, &p.mean, p.values.data());
  else
    image.GetColumnProfile(rect, &p.min, &p.max, &p.mean, p.values.data());
  return p;
}

TShortRect Rect(int left, int top, int right, int bottom) {
  TShortRect r;
  r.Set(left, top, right, bottom);
  return r;
}

// The black run along row y holding x: its extent, or an empty one when x
// is white.
TGridLine BlackRowRunAt(const CRunImage& image, int x, int y) {
  int start = x, end = x;
  // GetRowRunAt returns true when the run is white. White pixels and points outside the image
  // therefore both give an empty run, which callers detect by `end > start` or `end > x`.
  if (x < 0 || y < 0 || x >= image.Width() || y >= image.Height() ||
      image.GetRowRunAt(&start, &end, y))
    return {x, x};
  return {start, end};
}

// Gives the list's size when no live candidate follows, so the result must be compared with the
// size before it is used as an index.
int NonDeletedAfter(const std::vector<TFrameLine>& list, int i) {
  for (++i; i < static_cast<int>(list.size()) && list[static_cast<size_t>(i)].deleted; ++i) {
  }
  return i;
}

}  // namespace

// A string count of zero or less means that any number of strings will do; ReadGuitarFrameZone
// then vets every candidate instead of only those at the start and past the last wanted string.
CGuitarFrameSearch::CGuitarFrameSearch(CRecogEngine& engine, const TStaveTable& table, int strings)
    : m_engine(engine),
      m_table(table),
      m_strings(strings),
      m_unit(std::max<int>(1, engine.Unit())) {}

// Indexes without a check: RecognizeGuitarFrames returns early when `current` is out of range, and
// the other methods rely on that.
const TStaveRecord& CGuitarFrameSearch::Stave() const {
  return m_table.records[m_table.current];
}

// Returns the frames that were read as chords, from left to right. Their chords are already stored
// by the time this returns, since ReadGuitarFrame stores each one as it accepts it.
std::vector<TShortRect> CGuitarFrameSearch::RecognizeGuitarFrames(const TStaveZone& zone) {
  std::vector<TShortRect> frames;
  if (m_table.current < 0 || m_table.current >= m_table.count) return frames;
  const TStaveRecord& stave = Stave();
  const int u = m_unit, G = std::max(1, stave.lineGap);
  const int topLeft = stave.First().y[0], topRight = stave.Last().y[0];
  const int height = stave.First().y[4] - topLeft;
  // The band ends one unit above the mean height of the top staff line and starts at least two
  // staff heights higher, or at the zone's own top when that is higher still.
  int bottom = (topLeft + topRight) / 2 - u;
  int top = std::min<int>(zone.above.top, bottom - 2 * height);
  const bool hasAbove = m_table.previous >= 0 && m_table.previous < m_table.count &&
                        m_table.previous != m_table.current;
  if (hasAbove) {
    const TStaveRecord& above = m_table.records[m_table.previous];
    // Keeps the band below the previous stave, taking the lower end of its bottom line in case it
    // slopes; otherwise that stave's ink would count in the columns.
    top = std::max({top, above.First().y[4], above.Last().y[4]});
  } else {
    top = std::max(top, 0);
  }
  const int left = std::max(0, stave.left), right = std::min(m_engine.Width(), stave.right + G);
  if (right <= left || bottom <= top) return frames;
  TShortRect region = Rect(left, top, right, bottom);

  // String candidates: runs of tall columns, cut where strings rise and fall.
  const TProfile columns = Profile(m_engine.RunImage(), region, false);
  std::vector<TFrameLine> list;
  // A column qualifies with two and a quarter staff gaps of black: at G = 20 the threshold is 5 +
  // 40 = 45 pixels.
  FindColumnRuns(G / 4 + 2 * G, region, columns.values.data(), list);
  SplitColumnRuns(G, region, columns.values.data(), list);

  // Each candidate's rows: its longest vertical run; then its edges follow
  // the strip's columns that are nearly as black as the blackest.
  region.bottom = static_cast<int16_t>(std::min(bottom, std::min(topLeft, topRight) - u));
  for (TFrameLine& line : list) {
    if (line.deleted) continue;
    int16_t first[2], last[2];
    if (region.IsEmpty() ||
        !m_engine.RunImage().FindLongestColumnRun(
            Rect(line.x, region.top, line.Right(), region.bottom), u, first, last)) {
      line.deleted = true;
      continue;
    }
    // Element 1 of each end point is its row, element 0 its column.
    line.top = first[1];
    line.height = last[1] - first[1];
    if (line.height <= 0) {
      line.deleted = true;
      continue;
    }
    const TShortRect strip = Rect(std::max(0, line.x - 4 * u), std::max(0, line.top - u / 2),
                                  std::min(m_engine.Width(), line.Right() + 4 * u),
                                  std::min(m_engine.Height(), line.Bottom() + u / 2));
    const TProfile p = Profile(m_engine.RunImage(), strip, false);
    if (p.values.empty()) continue;
    const int M = *std::max_element(p.values.begin(), p.values.end());
    // Only columns within about a sixteenth of the blackest join the string: with M = 100 the
    // limit is 100 - 108 / 16 = 94, so 95 is taken and 94 is not.
    const int limit = M - (M + 8) / 16;
    const auto at = [&](int x) { return p.values[static_cast<size_t>(x - strip.left)]; };
    // The bounds test must come first in both loops, because `at` indexes the strip's profile
    // unchecked. The line can only grow here, by at most four units a side.
    while (line.x - 1 >= strip.left && at(line.x - 1) > limit) {
      --line.x;
      ++line.width;
    }
    while (line.Right() < strip.right && at(line.Right()) > limit) ++line.width;
  }

  ReadGuitarFrameZone(G, list, frames);
  CLocPageLocalizer& localizer = m_engine.PageLocalizer();
  // Handed over from right to left, the reverse of the order in which they were found.
  for (auto it = frames.rbegin(); it != frames.rend(); ++it)
    localizer.AddGuitarFrame(m_table.current, CRect(it->left, it->top, it->right, it->bottom));
  return frames;
}

// Replaces the list with the runs of columns at or above the threshold, each spanning all the rows
// of `rect`; the true rows are found later. `profile` must hold one value per column of `rect`.
// Runs past kMostFrameCandidates are not taken.
int CGuitarFrameSearch::FindColumnRuns(int threshold, const TShortRect& rect,
                                       const int16_t* profile, std::vector<TFrameLine>& list) {
  list.clear();
  const int width = rect.Width();
  for (int x = 0; x < width && static_cast<int>(list.size()) < kMostFrameCandidates;) {
    if (profile[x] < threshold) {
      ++x;
      continue;
    }
    const int start = x;
    while (x < width && profile[x] >= threshold) ++x;
    list.push_back({rect.left + start, x - start, rect.top, rect.Height()});
  }
  return static_cast<int>(list.size());
}

// Cuts each run into strings by looking for a steep rise and the steep fall after it, both
// measured over two columns. With gap 20 the step must exceed 13: for columns 0 0 50 50 0 0 the
// string starts at column 2 and ends with column 3, giving width 2. A stretch without both a rise
// and a fall yields no piece.
void CGuitarFrameSearch::SplitColumnRuns(int gap, const TShortRect& rect, const int16_t* profile,
                                         std::vector<TFrameLine>& list) const {
  const int u = m_unit, steep = 2 * gap / 3, width = rect.Width();
  // Columns outside the rectangle read as white, so a string at its very edge still has a rise and
  // a fall.
  const auto at = [&](int x) { return x < 0 || x >= width ? 0 : static_cast<int>(profile[x]); };
  std::vector<TFrameLine> pieces;
  for (const TFrameLine& run : list) {
    // Two columns of margin on each side let the rise and the fall be seen when they lie at the
    // ends of the run.
    const int from = run.x - rect.left - 2, to = run.Right() - rect.left + 2;
    int start = -1;
    for (int x = from; x < to; ++x) {
      // A string a column wide begins and ends at the same column.
      if (start < 0) {
        if (!(at(x) - at(x - 2) > steep)) continue;
        start = x;
      }
      // The string goes on while the fall two columns on has not come; it
      // ends at the last column before which the fall holds.
      if (at(x) - at(x + 2) > steep && !(at(x + 1) - at(x + 3) > steep)) {
        TFrameLine piece{rect.left + start, x + 1 - start, run.top, run.height};
        if (piece.width > std::max(gap / 3, u)) {
          // The columns near the piece's highest value.
          int peak = 0;
          for (int c = start; c <= x; ++c) peak = std::max(peak, at(c));
          // A piece too wide for a string is narrowed to its core. With a peak of 80 the floor is
          // 80 - 84 / 8 = 70, and the outer columns below 70 are shed.
          const int floor = peak - (peak + 4) / 8;
          int first = start;
          while (first < x && at(first) < floor) ++first;
          int last = x;
          while (last > first && at(last) < floor) --last;
          // The core must not become thinner than a plausible string: two columns for small units,
          // else half a unit rounded up. It is widened to the right first, then to the left,
          // within the piece.
          const int keep = u < 3 ? 2 : (u + 1) / 2;
          while (last + 1 - first < keep && last < x) ++last;
          while (last + 1 - first < keep && first > start) --first;
          piece.x = rect.left + first;
          piece.width = last + 1 - first;
        }
        if (static_cast<int>(pieces.size()) < kMostFrameCandidates) pieces.push_back(piece);
        start = -1;
      }
    }
  }
  list = std::move(pieces);
}

// Gives 0 when no two distances support each other, since `bestCount` starts at 1 and must be
// beaten. For expected 20, unit 1 and distances 19, 20, 20, 30, both 19 and 20 gather three votes;
// the map runs upwards and a tie does not replace the best, so 19 is returned.
int CGuitarFrameSearch::EstimateStringSpacing(const std::vector<TFrameLine>& list, int expected,
                                              int first, int unit) {
  // Neighbouring distances near the expected spacing, grouped within a unit.
  std::map<int, int> counts;
  int previous = -1, seen = 0;
  // Only a limited number of live lines from `first` on is looked at, so that the spacing reflects
  // the frame starting there and not the whole width of the stave.
  for (int i = first; i < static_cast<int>(list.size()) && seen < kMostFrameLines; ++i) {
    const TFrameLine& line = list[static_cast<size_t>(i)];
    if (line.deleted) continue;
    if (previous >= 0) {
      const int d = line.x - previous;
      if (d > expected / 2 && d < 2 * expected) ++counts[d];
    }
    previous = line.x;
    ++seen;
  }
  int best = 0, bestCount = 1;
  for (const auto& [d, n] : counts) {
    int total = 0;
    for (const auto& [e, m] : counts)
      if (std::abs(e - d) <= unit) total += m;
    if (total > bestCount) {
      bestCount = total;
      best = d;
    }
  }
  return best;
}

// Counts the columns strictly between the two strings that hold no ink over the rows of either.
// Fret lines running across leave none empty, while the space between two frames does.
int CGuitarFrameSearch::EmptyColumnsBetween(const TFrameLine& left, const TFrameLine& right) const {
  const int top = std::min(left.top, right.top), bottom = std::max(left.Bottom(), right.Bottom());
  const TProfile columns =
      Profile(m_engine.RunImage(), Rect(left.x, top, right.Right(), bottom), false);
  int empty = 0;
  for (int x = left.Right(); x < right.x; ++x) {
    const size_t at = static_cast<size_t>(x - left.x);
    if (at < columns.values.size() && columns.values[at] == 0) ++empty;
  }
  return empty;
}

// Starting from string `i`, extends a chain to the right while the distances fit the spacing `s`.
// `g` counts the gaps covered, `prev` and `last` the newest string accepted. A chain of the right
// length goes to ReadGuitarFrame; otherwise the search restarts one candidate further on.
// Deletions made in one attempt stay in force for later ones.
void CGuitarFrameSearch::ReadGuitarFrameZone(int gap, std::vector<TFrameLine>& list,
                                             std::vector<TShortRect>& frames) {
  const int u = m_unit, N = m_strings, n = static_cast<int>(list.size());
  const auto L = [&](int i) -> TFrameLine& { return list[static_cast<size_t>(i)]; };
  const int topLine = Stave().First().y[0];
  int i = list.empty() || !list[0].deleted ? 0 : NonDeletedAfter(list, 0);
  while (i < n) {
    int s = gap;
    // The measured spacing replaces the staff gap only when it is not much wider: for a gap of 20
    // it must be below 20 + 5 + 10 = 35.
    if (const int e = EstimateStringSpacing(list, gap, i, u); e > 0 && e < gap + gap / 4 + gap / 2)
      s = e;
    int prev = i, last = i, g = 0;
    int top = L(i).top, bottom = L(i).Bottom();
    const auto within = [&](const TFrameLine& line) {
      return line.top >= top - u && line.Bottom() <= bottom + u;
    };
    int cur = NonDeletedAfter(list, i);
    while (cur < n) {
      // Vetting at the start of a frame and beyond its wanted strings.
      while (cur < n && (g == 0 || g > N - 1)) {
        const int d = L(cur).x - L(prev).x;
        bool accept = false;
        // Anything nearer than about half the spacing is a double of the previous string and is
        // deleted: with s = 20 and u = 3, a distance below 10. While `g` is 0 or 1, a candidate
        // that is far enough passes without its rows being compared.
        if (d >= s - std::max(s / 2, u)) {
          const bool overlaps = L(cur).top < L(prev).Bottom() && L(prev).top < L(cur).Bottom();
          accept = d >= 2 * s || std::abs(d - s) < u || overlaps;
          if (!accept) accept = g <= 1 || (within(L(prev)) && within(L(cur)));
        }
        if (accept) break;
        L(cur).deleted = true;
        cur = NonDeletedAfter(list, cur);
        if (cur < n && L(cur).x - L(prev).x > 2 * s + 2 * u) break;
      }
      if (cur >= n) break;
      const int d = L(cur).x - L(prev).x;
      // Ink that ends more than a unit above the top of the previous string cannot belong to the
      // same grid, so it is skipped without ending the chain.
      if (g > 1 && L(cur).Bottom() + u < L(prev).top) {
        L(cur).deleted = true;
        cur = NonDeletedAfter(list, cur);
        continue;
      }
      // Looks one candidate ahead and drops the current one if the next fits better. With s = 20
      // and u = 3, distances of 14 and 21 have errors 6 and 1; 1 is below min(10, 6), so the
      // nearer line goes. When the next is no worse in distance, the height closer to the previous
      // string's decides.
      if (const int after = NonDeletedAfter(list, cur); after < n) {
        const int error = std::abs(d - s), nextError = std::abs(L(after).x - L(prev).x - s);
        const int heightDiff = std::abs(L(cur).height - L(prev).height);
        const int nextHeightDiff = std::abs(L(after).height - L(prev).height);
        if ((error > nextError && nextError < std::min(s / 2, 2 * u)) ||
            (error >= nextError && heightDiff > nextHeightDiff)) {
          L(cur).deleted = true;
          cur = after;
          continue;
        }
      }
      // A missing string early in a frame counts as two gaps.
      const int gaps = g < 4 && std::abs(d - 2 * s) <= u ? 2 : 1;
      // A gap that is too wide ends the chain at its first step, at the wanted number of strings,
      // or anywhere when the number is free: with s = 20 and u = 3, beyond 27. From five gaps on,
      // one that is too narrow ends it as well. Between these points a wide gap is let through
      // here.
      if (((g == N - 1 || N <= 0 || g == 0) && d - s > std::max((s + 1) / 3, u)) ||
          (g >= 5 && std::abs(d - s) > std::max((s + 2) / 4, u)))
        break;
      g += gaps;
      top = std::min(top, L(prev).top);
      bottom = std::max(bottom, L(prev).Bottom());
      if (g > 5) {
        // Past six strings the gap must be crossed by fret lines: columns
        // left empty there belong to the space between two frames.
        const int white = L(cur).x - L(prev).Right();
        const int empty = EmptyColumnsBetween(L(prev), L(cur));
        if (white <= std::min(s - u, 2 * s / 3) ||
            (empty > 0 && (std::abs(d - s) >= (u + 1) / 4 || 2 * empty >= white - empty))) {
          // Takes back the gap just added. Subtracting one is exact: a double gap is counted only
          // while `g` is below 4 and so cannot lift it past 5. `last` has not moved yet, so the
          // refused line is free to start the next frame.
          g -= 1;
          break;
        }
      }
      prev = last = cur;
      cur = NonDeletedAfter(list, cur);
    }
    // Three gaps, that is four strings, are the least for a frame; when a number of strings is
    // given, the gaps must match it exactly.
    if (g >= 3 && (g == N - 1 || N <= 0)) {
      int frameTop = L(i).top, frameBottom = L(i).Bottom();
      for (int k = i; k <= last; ++k)
        if (!L(k).deleted) {
          frameTop = std::min(frameTop, L(k).top);
          frameBottom = std::max(frameBottom, L(k).Bottom());
        }
      // Keeps the frame clear of the stave's top line, which would otherwise show up as one more
      // fret line. The frame may become empty by this, hence the test below.
      frameBottom = std::min(frameBottom, topLine - u / 2 - u);
      const TShortRect frame = Rect(L(i).x, frameTop, L(last).Right(), frameBottom);
      if (!frame.IsEmpty() && ReadGuitarFrame(frame, s)) frames.push_back(frame);
      // The strings of this frame are used up whether or not it could be read, so the search goes
      // on behind its last string.
      i = NonDeletedAfter(list, last);
    } else {
      // No frame starts at this string; the next one gets its turn, with the spacing estimated
      // anew from there.
      i = NonDeletedAfter(list, i);
    }
  }
}

// Finds the horizontal lines of the grid from its row profile, top to bottom. Rows reaching the
// threshold `T` form bands, thick bands are reduced to a line, and bands that look like blots are
// dropped at the end.
std::vector<TGridLine> CGuitarFrameSearch::FindFretLines(const TShortRect& frame) const {
  const TStaveRecord& stave = Stave();
  const int u = m_unit, w = frame.Width();
  const int L = (stave.First().y[4] - stave.First().y[0] + 2) / 4;
  const TProfile rows = Profile(m_engine.RunImage(), frame, true);
  const int count = static_cast<int>(rows.values.size());
  const auto at = [&](int y) {
    return y >= 0 && y < count ? static_cast<int>(rows.values[static_cast<size_t>(y)]) : 0;
  };
  // About five eighths of the width, or more if the rows are dark overall: at w = 80, mean 20 and
  // maximum 80, the two values are 50 and 35, so T is 50.
  const int T = std::max(w - w / 8 - w / 4, rows.mean + (rows.max - rows.mean) / 4);
  std::vector<TGridLine> lines;
  // The columns black in row y, in row y + 1 or in both.
  const auto inkedColumns = [&](int y) {
    const TProfile both =
        Profile(m_engine.RunImage(),
                Rect(frame.left, frame.top + y, frame.right, frame.top + y + 2), false);
    return static_cast<int>(
        std::count_if(both.values.begin(), both.values.end(), [](int16_t v) { return v > 0; }));
  };
  // A fret line a pixel thick on a turned page steps a row on its way
  // across the frame, and neither row holds enough of it to reach T. Two
  // such rows whose ink together covers T columns are that line; rows of
  // dots lie over the same columns in both rows and stay below it.
  const auto steppedLine = [&](int y) {
    return y + 1 < count && at(y) < T && at(y + 1) < T && at(y) + at(y + 1) >= T &&
           inkedColumns(y) >= T;
  };
  for (int y = 0; y < count && static_cast<int>(lines.size()) < kMostFrameLines;) {
    int start = y, end = y;
    // A stepped pair must be tried before the plain test, since both of its rows are below T and
    // would be passed over one by one.
    if (steppedLine(y)) {
      end = y + 2;
    } else if (at(y) < T) {
      ++y;
      continue;
    }
    while (end < count && at(end) >= T) ++end;
    if (lines.empty()) {
      // The first line (a nut) may dip below the threshold within 2u rows.
      for (int r = end; r < std::min(count, start + 2 * u); ++r)
        if (at(r) >= T) end = r + 1;
      while (end < count && at(end) >= T) ++end;
    }
    y = end;
    // A thick band, such as a line with a dot touching it, is reduced to its first blackest row
    // and those right below it that are nearly as black: with a peak of 64 the floor is 56.
    if (end - start > std::max(2 * u, L / 2)) {
      int peak = start;
      for (int r = start; r < end; ++r)
        if (at(r) > at(peak)) peak = r;
      const int floor = at(peak) - (at(peak) + 4) / 8;
      int stop = peak + 1;
      while (stop < end && at(stop) >= floor) ++stop;
      start = peak;
      end = stop;
    }
    // What is still too thick is no fret line: with L = 20 and u = 3 the limit is min(12, 9), so
    // eight rows pass and nine do not.
    if (end - start < std::min(L / 2 + L / 8, 3 * u))
      lines.push_back({frame.top + start, frame.top + end});
  }
  // A ruled fret line rises and falls at once in the row profile; a band
  // with gradual shoulders on both sides is a blot, and is dropped. The
  // shoulder above is counted up from the line through the gap before it.
  const int shoulder = 3 * T / 4;
  int gapStart = 0;
  std::vector<TGridLine> kept;
  for (const TGridLine& line : lines) {
    const int start = line.start - frame.top, end = line.end - frame.top;
    int above = 0;
    for (int r = start - 1; r >= gapStart && at(r) >= shoulder; --r) ++above;
    int below = 0;
    for (int r = end; r < count && at(r) >= shoulder && at(r) <= T && at(r - 2) - at(r) > L; ++r)
      ++below;
    // Set even when the band is dropped, so that the shoulder of the next line is not counted up
    // into this one.
    gapStart = end;
    // Both shoulders must exceed half a unit. With u = 3, two rows above and two below drop the
    // band, while any number on one side alone does not.
    if (2 * above > u && 2 * below > u && above + (end - start) + below >= u) continue;
    kept.push_back(line);
  }
  return kept;
}

std::vector<TGridLine> CGuitarFrameSearch::FindStrings(const TShortRect& frame) const {
  const int h = frame.Height();
  const TProfile columns = Profile(m_engine.RunImage(), frame, false);
  // A string must be black over more than about five eighths of the frame's height: at h = 80,
  // over more than 50 rows.
  const int limit = h - h / 8 - h / 4, count = static_cast<int>(columns.values.size());
  std::vector<TGridLine> strings;
  for (int x = 0; x < count && static_cast<int>(strings.size()) < kMostFrameLines;) {
    if (columns.values[static_cast<size_t>(x)] <= limit) {
      ++x;
      continue;
    }
    const int start = x;
    while (x < count && columns.values[static_cast<size_t>(x)] > limit) ++x;
    strings.push_back({frame.left + start, frame.left + x});
  }
  return strings;
}

// Finds the commonest spacing `d`, then removes lines squeezed in between and fills single missing
// ones. With centres 0, 20, 30, 40, 60 and unit 2, `d` comes out as 20; the line at 30 has 10 on
// each side and 20 across, so it is erased, leaving 0, 20, 40, 60. Fewer than three lines are left
// as they are.
void CGuitarFrameSearch::RegularizeLines(std::vector<TGridLine>& lines, int unit) {
  if (lines.size() < 3) return;
  // Reads the list anew at each call, so it stays right after lines are erased or inserted.
  const auto centre = [&](size_t i) { return lines[i].Centre(); };
  // Distances between neighbours (and over two lines where they are close),
  // grouped within a unit by their running means.
  std::vector<int> distances;
  for (size_t i = 0; i + 1 < lines.size(); ++i) distances.push_back(centre(i + 1) - centre(i));
  std::vector<int> sorted = distances;
  std::sort(sorted.begin(), sorted.end());
  const int typical = sorted[sorted.size() / 2];
  // Stray lines split true gaps in two and could outvote them. Adding the distance over two lines,
  // when it is under one and a half times the median, gives the true spacing its votes back.
  for (size_t i = 0; i + 2 < lines.size(); ++i)
    if (2 * (centre(i + 2) - centre(i)) < 3 * typical)
      distances.push_back(centre(i + 2) - centre(i));
  std::sort(distances.begin(), distances.end());
  int d = 0, bestCount = 0;
  for (size_t i = 0; i < distances.size();) {
    int sum = distances[i], n = 1;
    size_t j = i + 1;
    while (j < distances.size() && std::abs(distances[j] - (sum + n / 2) / n) <= unit)
      sum += distances[j++], ++n;
    const int mean = (sum + n / 2) / n;
    // On equal counts the larger spacing wins, so that halves made by stray lines do not beat the
    // whole.
    if (n > bestCount || (n == bestCount && mean > d)) {
      bestCount = n;
      d = mean;
    }
    i = j;
  }
  if (d <= 0) return;
  // Three lines crowded at the start: the first two go.
  if (lines.size() >= 3 && centre(1) - centre(0) < d / 2 && centre(2) - centre(1) < d / 2 &&
      4 * (centre(2) - centre(0)) <= 3 * d)
    lines.erase(lines.begin(), lines.begin() + 2);
  // After an erasure `b` stays put, because the line that moved into its place has a new neighbour
  // on the left and must be tested against it.
  for (size_t b = 1; b + 1 < lines.size();) {
    const int ab = centre(b) - centre(b - 1), bc = centre(b + 1) - centre(b),
              ac = centre(b + 1) - centre(b - 1);
    const bool squeezed =
        (ab < d - unit && bc < d - unit && std::abs(ac - d) <= unit) ||
        (ab < d && bc < d && d - ab >= std::abs(ac - d) && d - bc >= std::abs(ac - d));
    if (squeezed)
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(b));
    else
      ++b;
  }
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const int gap = centre(i + 1) - centre(i);
    // With d = 20 and unit 2, a gap of 36 to 44 is taken as one missing line, which goes into the
    // middle with about the thickness of its left neighbour.
    if (std::abs(gap - 2 * d) <= std::min((d + 1) / 2, 2 * unit)) {
      const int middle = centre(i) + gap / 2,
                half = std::max(1, (lines[i].end - lines[i].start) / 2);
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i + 1),
                   TGridLine{middle - half, middle + half});
      // Steps over the line just inserted, so that the loop goes on from the next original line.
      ++i;
    }
  }
}

// Outlines a small mark around the longest row run in `area`. It may grow out of `area`, and its
// first run is not limited in length, so the caller must check the size. The outputs are written
// only on success.
bool CGuitarFrameSearch::FindBlob(const TShortRect& area, int size, TShortRect* blob,
                                  TGridLine* inner) const {
  const CRunImage& image = m_engine.RunImage();
  TShortRect clipped;
  if (!m_engine.ClipToPage(&clipped, area) || clipped.IsEmpty()) return false;
  int16_t first[2], last[2];
  if (!image.FindLongestRowRun(clipped, 0, first, last) || last[0] <= first[0]) return false;
  // Grow up and down while the rows at the run's centre stay black with
  // runs no longer than 1.5 sizes.
  const int cx = (first[0] + last[0]) / 2, y0 = first[1];
  int left = first[0], right = last[0], top = y0, bottom = y0 + 1;
  // Takes in row y if a black run there touches the columns held so far, widening them to that
  // run. Longer runs are refused, which stops the growth at a line: at size 20, anything over 30
  // pixels.
  const auto grow = [&](int y) {
    for (int x = left; x < right; ++x) {
      const TGridLine run = BlackRowRunAt(image, x, y);
      if (run.end > run.start && 2 * (run.end - run.start) <= 3 * size) {
        left = std::min(left, run.start);
        right = std::max(right, run.end);
        return true;
      }
    }
    return false;
  };
  while (top > 0 && bottom - top < 2 * size && grow(top - 1)) --top;
  while (bottom < image.Height() && bottom - top < 2 * size && grow(bottom)) ++bottom;
  blob->Set(left, top, right, bottom);
  // Inside the outline on the middle row: the hole of an o, the crossing
  // of an x.
  const int middle = (top + bottom) / 2;
  int x = cx;
  // On white, the run is the white one at the same column, which for an o is its hole; on black it
  // is the stroke there. FindMarkAbove uses it to tell open marks from solid ones.
  TGridLine run = BlackRowRunAt(image, x, middle);
  if (run.end <= run.start) {
    int start = cx, end = cx;
    image.GetRowRunAt(&start, &end, middle);
    run = {start, end};
  }
  *inner = run;
  return true;
}

// Looks for a mark in the strip of one spacing plus a unit above the grid, working upwards from
// the top line. `markTop` is set only when a mark is found, and lets the caller extend the chord's
// rectangle over it.
bool CGuitarFrameSearch::FindMarkAbove(const TGridLine& string, int topLine, int spacing,
                                       bool middle, int* markTop) const {
  const int u = m_unit, s = spacing;
  const TShortRect strip = Rect(string.start - u, topLine - (u + s), string.end + u, topLine);
  TShortRect clipped;
  if (!m_engine.ClipToPage(&clipped, strip) || clipped.IsEmpty()) return false;
  const TProfile rows = Profile(m_engine.RunImage(), clipped, true);
  const int n = static_cast<int>(rows.values.size());
  // A stroke rising straight from the top line.
  int y = n - 1, rising = 0;
  while (y >= 0 && rows.values[static_cast<size_t>(y)] >= string.end - string.start) --y, ++rising;
  // A stroke at least as thick as the string must rise more than a unit; less is taken for the
  // upper edge of the nut or a string's overshoot.
  if (rising > u) {
    *markTop = clipped.top + y + 1;
    return true;
  }
  // Above the first white rows, an o or an x.
  while (y >= 0 && rows.values[static_cast<size_t>(y)] > 0) --y;
  while (y >= 0 && rows.values[static_cast<size_t>(y)] == 0) --y;
  if (y < 0) return false;
  TShortRect blob;
  TGridLine inner;
  // `y` is now the lowest row of the ink above the gap, so the area passed on ends with it and
  // leaves out whatever touches the top line.
  if (!FindBlob(Rect(clipped.left, clipped.top, clipped.right, clipped.top + y + 1), s, &blob,
                &inner))
    return false;
  const bool small = 2 * blob.Width() < 3 * s && 2 * blob.Height() < 3 * s;
  // The middle run must stop short of the outline on both sides. A solid dot fills its middle row
  // from edge to edge and is refused.
  const bool hollow = inner.start > blob.left && inner.end < blob.right;
  // An inner string has neighbours whose marks may reach into its strip, so its own mark must
  // cover it fully; for the two outer strings an overlap is enough.
  const bool overlaps = middle ? blob.left <= string.start && blob.right >= string.end
                               : blob.left < string.end && blob.right > string.start;
  if (!small || !hollow || blob.Width() >= 2 * s || blob.Height() >= 2 * s || !overlaps)
    return false;
  *markTop = blob.top;
  return true;
}

// Takes the longest row run as the bar, which must span nearly one spacing (18 pixels at s = 20),
// be at most two units thick and turn down at both ends. A plain dash without the ticks is
// refused.
bool CGuitarFrameSearch::FindBarre(const TShortRect& strip, int spacing, TShortRect* bar) const {
  const CRunImage& image = m_engine.RunImage();
  const int u = m_unit, s = spacing;
  TShortRect clipped;
  if (!m_engine.ClipToPage(&clipped, strip) || clipped.IsEmpty()) return false;
  int16_t first[2], last[2];
  if (!image.FindLongestRowRun(clipped, 0, first, last)) return false;
  const int left = first[0], right = last[0], row = first[1];
  if (right - left < s - s / 8) return false;
  // The bar's rows: those where a run covers most of its middle.
  const auto barRow = [&](int y) {
    const TGridLine run = BlackRowRunAt(image, (left + right) / 2, y);
    return 2 * (run.end - run.start) >= right - left;
  };
  int top = row, bottom = row + 1;
  while (top > 0 && barRow(top - 1)) --top;
  while (bottom < image.Height() && barRow(bottom)) ++bottom;
  if (bottom - top > 2 * u) return false;
  // A tick down at each end.
  const int tick = (u + 1) / 2;
  // Each of the tick's rows needs a black pixel within the given columns; they need not line up,
  // so a slanting end passes.
  const auto tickAt = [&](int from, int to) {
    for (int y = bottom; y < bottom + tick; ++y) {
      bool black = false;
      for (int x = from; x < to && !black; ++x) black = BlackRowRunAt(image, x, y).end > x;
      if (!black) return false;
    }
    return true;
  };
  if (!tickAt(left, std::min(right, left + 2 * u)) || !tickAt(std::max(left, right - 2 * u), right))
    return false;
  // The bar ends where its ticks do: under a bracket's ends, but further
  // out along an arc, whose flat top spans only the middle strings.
  const auto reach = [&](int from, int to, bool leftward) {
    // Starts from the bar's own end, since `from` and `to` were set two units to either side of
    // it. It then follows the connected ink down row by row, so the end can only move outwards.
    int end = leftward ? from + 2 * u : to - 2 * u, start = from;
    for (int y = bottom; y < clipped.bottom; ++y) {
      TGridLine next;
      for (int x = start; x < to && next.end <= next.start; ++x) next = BlackRowRunAt(image, x, y);
      if (next.end <= next.start) break;
      end = leftward ? std::min(end, next.start) : std::max(end, next.end - 1);
      // The next row's run touches this one, diagonals included.
      start = next.start - 1;
      to = next.end + 1;
    }
    return end;
  };
  const int barLeft = std::min(left, reach(left - 2 * u, left + 2 * u, true));
  const int barRight = std::max(right, reach(right - 2 * u, right + 2 * u, false));
  bar->Set(barLeft, top, barRight, bottom + tick);
  return true;
}

// Measures the grid within `frame` and, if it holds, stores the chord and returns true. Each
// refusal comes before the chord is stored, and the optional outputs are filled only on success.
bool CGuitarFrameSearch::ReadGuitarFrame(const TShortRect& frame, int spacing,
                                         CGuitarChunkData* chordOut, TShortRect* chordRect) {
  const TStaveRecord& stave = Stave();
  const int u = m_unit, s = std::max(1, spacing);
  std::vector<TGridLine> frets = FindFretLines(frame);
  if (frets.size() < 4) return false;
  // Lines reaching below the second staff line, or starting above the fourth line of the previous
  // stave, belong to a stave and not to a grid.
  if (frets.back().end > stave.First().y[1]) return false;
  const bool hasAbove = m_table.previous >= 0 && m_table.previous < m_table.count &&
                        m_table.previous != m_table.current;
  if (m_table.current > 0 && hasAbove &&
      frets.front().start < m_table.records[m_table.previous].First().y[3])
    return false;
  std::vector<TGridLine> strings = FindStrings(frame);
  if (strings.size() < 4) return false;
  if (strings.size() == 4) {
    // Four strings are weak evidence, so their first two gaps must also agree to within half a
    // spacing.
    const int leftGap = strings[1].start - strings[0].end,
              rightGap = strings[2].start - strings[1].end;
    if (std::abs(leftGap - rightGap) >= s / 2) return false;
  }
  const int staffHeight = stave.First().y[4] - stave.First().y[0];
  if (strings.size() > 6 && strings.back().end - strings.front().start >= 2 * staffHeight)
    return false;
  RegularizeLines(strings, u);
  RegularizeLines(frets, u);
  // The record keeps each count in a nibble: a grid it cannot hold is not
  // a chord it could give back.
  if (strings.size() < 4 || frets.size() < 4 ||
      static_cast<int>(strings.size()) > kMostRecordedLines ||
      static_cast<int>(frets.size()) > kMostRecordedLines ||
      static_cast<int>(strings.size()) > CGuitarChunkData::kMaxStrings)
    return false;

  // Dots: per string and cell the longest row run through the string.
  const size_t stringCount = strings.size(), cells = frets.size() - 1;
  int X = 0;
  for (const TGridLine& string : strings) X += string.end - string.start;
  // The mean thickness of a string, rounded: the measure a dot has to exceed.
  X = (X + static_cast<int>(stringCount) / 2) / static_cast<int>(stringCount);
  std::vector<TGridLine> runs(stringCount * cells);
  for (size_t k = 0; k < stringCount; ++k)
    for (size_t f = 0; f < cells; ++f) {
      int top = frets[f].end, bottom = frets[f + 1].start;
      if (bottom - top > 2 * u) {
        // Keeps to the middle of the cell, away from the ink of the fret lines: a cell 20 rows
        // high with u = 3 loses 5 rows at each end. Cells of at most two units are searched whole.
        const int inset = std::max((u + 1) / 2, (bottom - top + 2) / 4);
        top += inset;
        bottom -= inset;
      }
      int16_t first[2], last[2];
      if (bottom > top && m_engine.RunImage().FindLongestRowRun(
                              Rect(strings[k].start, top, strings[k].end, bottom), 0, first, last))
        runs[k * cells + f] = {first[0], last[0]};
    }
  const auto width = [](const TGridLine& run) { return run.end - run.start; };
  int wideSum = 0, wideCount = 0;
  for (const TGridLine& run : runs)
    if (width(run) >= X + (X + 1) / 2 && width(run) < s) wideSum += width(run), ++wideCount;
  // Two or more likely dots raise the bar for the rest. With X = 3, runs of 14 and 16 average 15
  // and X becomes 5, so a dot must now be wider than 9 instead of 6, which shuts out smudges on
  // the strings.
  if (wideCount >= 2) X = std::max(X, (wideSum / wideCount + 1) / 3);

  CGuitarChunkData chord;
  chord.Clear();
  // Six strings and five fret lines give 0x65.
  chord.stringsAndFrets = static_cast<uint8_t>(16 * stringCount + frets.size());
  int chordTop = frets.front().start;
  for (size_t k = 0; k < stringCount; ++k) {
    int best = -1;
    for (size_t f = 0; f < cells; ++f) {
      const TGridLine& run = runs[k * cells + f];
      // The run must stay within one spacing of its string, so a stroke across several strings is
      // not taken for a dot on each. Of equally wide runs the uppermost wins.
      if (width(run) > X + (X + 1) / 2 + 1 && run.start > strings[k].start - s &&
          run.end < strings[k].end + s &&
          (best < 0 || width(run) > width(runs[k * cells + static_cast<size_t>(best)])))
        best = static_cast<int>(f);
    }
    if (best >= 0) {
      // Cells count from 1 below the top line, so a dot in the second cell gives 0x12. 0x10 alone
      // is left for a string with a mark above and no dot.
      chord.strings[k] = static_cast<uint16_t>(0x10 + best + 1);
      continue;
    }
    int markTop = 0;
    if (FindMarkAbove(strings[k], frets.front().start, s, k > 0 && k + 1 < stringCount, &markTop)) {
      chord.strings[k] = 0x10;
      chordTop = std::min(chordTop, markTop);
    }
  }
  TShortRect bar;
  const int top = frets.front().start;
  if (FindBarre(Rect(strings.front().start, top - u - (3 * s) / 2, strings.back().end, top - u), s,
                &bar)) {
    // Finds the strings nearest to the two ends of the bar, the left end measured from right edges
    // and the right end from left edges.
    size_t from = 0, to = stringCount - 1;
    for (size_t k = 0; k < stringCount; ++k) {
      if (std::abs(strings[k].end - bar.left) < std::abs(strings[from].end - bar.left)) from = k;
      if (std::abs(strings[k].start - bar.right) < std::abs(strings[to].start - bar.right)) to = k;
    }
    // The first string of the barre carries 0x80 and, in its top four bits, the index of the last.
    // From string 0 to 5 that adds 0x5080, so a dot stored as 0x11 becomes 0x5091. A bar that
    // comes down to one string is ignored.
    if (to > from)
      chord.strings[from] = static_cast<uint16_t>(chord.strings[from] | 0x80 | (to << 12));
  }
  const TShortRect rect =
      Rect(strings.front().start, chordTop, strings.back().end, frets.back().end);
  // The chord is filed under the builder's stave index where there is one; without a builder, or
  // with a negative index, the table's current stave serves.
  const int staveIndex =
      m_engine.Builder() ? m_engine.Builder()->GetCursorStaveIndex(0) : m_table.current;
  m_engine.PageLocalizer().GuitarChords().AddChord(
      staveIndex >= 0 ? staveIndex : m_table.current,
      CRect(rect.left, rect.top, rect.right, rect.bottom), chord);
  if (chordOut) *chordOut = chord;
  if (chordRect) *chordRect = rect;
  return true;
}

// Option 513 gives the number of strings to look for. The list of frames can be dropped because
// the search has already put frames and chords into the page localizer; the result is 1 whether or
// not any were found.
int CRecogEngine::RecognizeGuitarFrames(int, const TStaveTable& table, TSymbolPassBuffers&,
                                        const TStaveZone& zone) {
  CGuitarFrameSearch(*this, table, RecognitionOptions().Get(513)).RecognizeGuitarFrames(zone);
  return 1;
}
