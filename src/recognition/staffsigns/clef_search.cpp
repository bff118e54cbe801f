// The clef searches: candidate boxes cut from a zone's column profile,
// scored by shape, and the decision between the shapes.
#include "recognition/staffsigns/clef_search.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "recognition/control/recog_engine.h"
#include "recognition/freesymbols/loc_managers.h"
#include "recognition/staffsigns/clef_scorer.h"

using namespace nv::recognition;

namespace {

// The treble changes of the first pass that the second pass checks against.
constexpr size_t kRememberedChanges = 40;

}  // namespace

namespace nv::recognition {

// Ties go to treble first, then bass, and a score exactly at its threshold is not accepted. The
// percussion answer comes only when all three scores fail. When treble passes but is beaten by a
// bass score that itself fails, the chain runs on to the C clef and may end in 0, which means no
// clef and no percussion check.
int DecideClef(double treble, double bass, double cClef, int cKind) {
  if (treble <= kTrebleAccept && bass <= kBassAccept && cClef <= kCClefAccept)
    return kAskPercussion;
  if (treble > kTrebleAccept && treble >= bass && treble >= cClef) return kClefTreble;
  if (bass > kBassAccept && bass >= cClef) return kClefBass;
  if (cClef > kCClefAccept) return cKind;
  return 0;
}

// Compares the free rows above and below the clef's body. With h = 40 the tolerance is 42 / 4 =
// 10, so spaces of 3 and 12 still differ by only 9 and give alto, while 0 and 12 give tenor
// because the body sits high. A space may be negative when the body reaches beyond the zone.
int CClefKind(int spaceAbove, int spaceBelow, int h) {
  if (std::abs(spaceAbove - spaceBelow) < (h + 2) / 4) return kClefAlto;
  return spaceAbove < spaceBelow ? kClefTenor : kClefMezzoSoprano;
}

// Grows a segment from the seed column *start and returns its peak value. A seed outside the
// profile or not above t gives -1 and leaves the three outputs untouched, so callers must test the
// result before using them.
int FindProfileSegment(const int16_t* profile, int length, int t, int* start, int* end, int* peak) {
  int s = *start;
  if (s < 0 || s >= length || profile[s] <= t) return -1;
  while (s > 0 && profile[s - 1] > t) --s;
  int e = *start, weak = 0;
  // The right side grows more leniently than the left: columns above five sixths of t are let
  // through as weak ones. With t = 20 the values 17 to 20 are weak, five in a row are taken and
  // the sixth ends the segment, since 6 * 4 > 20. Each strong column cuts the count to a quarter,
  // so ink that recovers keeps the segment alive.
  while (e + 1 < length && profile[e + 1] * 6 > 5 * t) {
    if (profile[e + 1] <= t) {
      if (++weak * 4 > t) break;
    } else {
      weak /= 4;
    }
    ++e;
  }
  int best = s;
  for (int i = s; i <= e; ++i)
    if (profile[i] > profile[best]) best = i;
  *start = s;
  *end = e;
  *peak = best;
  return profile[best];
}

// Works on a flat array: list[0] is the number of values in use including the four header values,
// list[1] the offset of the latest insertion, and rectangles follow from offset 4, four values
// each. The first insertion into an empty list leaves list[0] = 8 and list[1] = 4. Capacity counts
// values, not rectangles, and a full list is returned unchanged with 0.
int InsertRectSorted(const TShortRect& rect, int16_t* list, int capacityValues) {
  int used = list[0];
  if (used < 4) used = 4;
  if (used + 4 > capacityValues) return 0;
  int at = 4;
  while (at < used) {
    const int16_t left = list[at], top = list[at + 1];
    // Both comparisons are strict, so a rectangle with the same left and top goes in behind its
    // equals; duplicates are kept.
    if (left > rect.left || (left == rect.left && top > rect.top)) break;
    at += 4;
  }
  std::memmove(list + at + 4, list + at, static_cast<size_t>(used - at) * sizeof(int16_t));
  list[at] = rect.left;
  list[at + 1] = rect.top;
  list[at + 2] = rect.right;
  list[at + 3] = rect.bottom;
  list[0] = static_cast<int16_t>(used + 4);
  list[1] = static_cast<int16_t>(at);
  return 1;
}

}  // namespace nv::recognition

namespace {

// The candidates of a profile's segments above t: each segment alone, and
// joined with each of the `memory` segments before it when the whole is at
// most h wide and the gap at most h/2.
template <class Offer>
void ForEachJoinedSegment(const std::vector<int16_t>& p, int t, int h, size_t memory,
                          Offer&& offer) {
  const int n = static_cast<int>(p.size());
  std::vector<std::pair<int, int>> remembered;
  for (int i = 0; i < n;) {
    int s = i, e = 0, peak = 0;
    if (FindProfileSegment(p.data(), n, t, &s, &e, &peak) < 0) {
      ++i;
      continue;
    }
    // The lone segment is offered before its joins. In change mode the sink lets a later candidate
    // win an overlapping tie, so the wider box is preferred there; in start mode the earlier one
    // stays.
    offer(s, e);
    for (const auto& [first, last] : remembered)
      if (e - first <= h && s - last <= h / 2) offer(first, e);
    // Stored only after the joins, so a segment is never joined with itself. The list holds plain
    // segments, not joined ones, and a join with an older one spans everything in between.
    remembered.emplace_back(s, e);
    if (remembered.size() > memory) remembered.erase(remembered.begin());
    i = e + 1;
  }
}

// Segments a treble candidate joins; a C clef's thick and thin bars make
// two segments of their own before its arcs, so it looks one further back.
constexpr size_t kTrebleSegmentMemory = 2;
constexpr size_t kCClefSegmentMemory = 3;

}  // namespace

namespace nv::recognition {

// In mode 1 only the single best candidate survives. In the other mode a candidate above
// kChangeAccept waits in `pending` and competes with later ones that overlap it; the first that
// does not overlap sends it out. The last one therefore stays pending until the caller runs Flush.
void TClefCandidateSink::Offer(double score, const TShortRect& rect, int kind) {
  if (mode == 1) {
    if (score > best.score) best = {score, rect, kind};
    return;
  }
  if (score <= kChangeAccept) return;
  if (pending.score >= 0) {
    if (Meets(pending.rect, rect)) {
      if (score >= pending.score) pending = {score, rect, kind};
      return;
    }
    Flush();
  }
  pending = {score, rect, kind};
}

// A negative pending score marks an empty slot, which makes a repeated call harmless. The two
// outputs are independent: either pointer may be null, and a full foundSigns list does not keep
// the clef from being added to `clefs`.
void TClefCandidateSink::Flush() {
  if (pending.score < 0) return;
  if (foundSigns) InsertRectSorted(pending.rect, foundSigns, capacity);
  if (clefs) clefs->AddItem(stave, pending.rect, kClefChangeBit | pending.kind);
  pending = {};
}

// The edges are half open, so rectangles that merely touch do not meet.
bool TClefCandidateSink::Meets(const TShortRect& a, const TShortRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace nv::recognition

CClefSearch::CClefSearch(const CRecogEngine& engine, const TStaveRecord& stave)
    : m_engine(engine), m_image(engine.RunImage()), m_stave(stave) {}

// The result has exactly one value per column of the rectangle, so index i stands for column
// rect.left + i even where the profile came back shorter. The minimum is taken before the zero
// padding and is not lowered by it.
std::vector<int16_t> CClefSearch::ColumnProfile(const TShortRect& rect, int* minimum) const {
  const TRunProfile profile = ColumnProfileOf(m_image, rect);
  if (minimum) *minimum = profile.min;
  std::vector<int16_t> values = profile.values;
  values.resize(static_cast<size_t>(std::max(rect.Width(), 0)), 0);
  return values;
}

// Tells a clef from ink that goes on past the stave, such as a stem or barline: true when every
// row for a full stave height above the top line, or below the bottom line, has ink within the
// box's columns. With lines at 100 and 140 these are rows 60 to 99 and 141 to 180. One empty row
// on a side clears that side.
bool CClefSearch::RunsOnBeyondTheStave(const TShortRect& rect) const {
  int32_t lines[6] = {(rect.left + rect.right) / 2};
  TStaveTableRef::GetStaffLinesAt(lines, m_stave);
  const int top = lines[1], bottom = lines[kStaffLines], h = bottom - top;
  if (h <= 0 || rect.right <= rect.left) return false;
  // Rows beyond the page hold no ink.
  const auto filled = [&](int from, int to) {
    if (from < 0 || to > m_image.Height()) return false;
    return RowProfileOf(m_image, rect.left, from, rect.right, to).min > 0;
  };
  return filled(top - h, top) || filled(bottom + 1, bottom + 1 + h);
}

// `first` and `last` are inclusive columns counted from zone.rect.left, hence the + 1 for the
// exclusive right edge. On a slanted zone top and bottom are interpolated: ends at columns 100 and
// 300 with tops 50 and 70 give a top of 50 + 20 * 50 / 200 = 55 for a candidate at column 150.
TShortRect CClefSearch::CandidateRect(const TZone& zone, int first, int last) const {
  TShortRect rect;
  int top = zone.rect.top, bottom = zone.rect.bottom;
  if (std::abs(zone.leftEnd.top - zone.rightEnd.top) > zone.h / 8) {
    // A slanted zone: the lines at the candidate's left column.
    const int span = std::max(1, zone.rightEnd.left - zone.leftEnd.left);
    const int at = zone.rect.left + first - zone.leftEnd.left;
    top = zone.leftEnd.top + (zone.rightEnd.top - zone.leftEnd.top) * at / span;
    bottom = zone.leftEnd.bottom + (zone.rightEnd.bottom - zone.leftEnd.bottom) * at / span;
  }
  rect.Set(zone.rect.left + first, top, zone.rect.left + last + 1, bottom);
  return rect;
}

// Walks the smoothed column profile as a row of humps and scores each one, each joined with the
// hump before it when they lie close, and runs of three close humps. The scorer judges the shape;
// this loop only proposes left and right edges.
void CClefSearch::SearchBassClef(int mode, const TZone& zone, TSink& sink) const {
  const int h = zone.h;
  std::vector<int16_t> v = ColumnProfile(zone.rect);
  const int n = static_cast<int>(v.size());
  if (n < 4 || h <= 0) return;
  // Two passes of a 1-2-1 average keep single-column noise from passing for a rise or fall below.
  // It runs in place, so the left neighbour is already smoothed, and the two end columns stay as
  // they are.
  for (int pass = 0; pass < 2; ++pass)
    for (int j = 1; j + 1 < n; ++j)
      v[j] = static_cast<int16_t>((v[j - 1] + 2 * v[j] + v[j + 1] + 2) / 4);
  int start = 0;
  // At the stave start, up to h / 3 leading columns with little more than a quarter height of ink
  // or less are skipped, so the first hump begins at real ink.
  if (mode == 1)
    while (start < std::min(n, h / 3) && v[start] <= (h + 2) / 4) ++start;

  const CClefScorer scorer(m_image, &m_stave, &m_engine);
  const auto score = [&](int first, int last) {
    if (last <= first) return;
    TShortRect rect = CandidateRect(zone, first, last);
    const int bodyRight = rect.right;
    const double s = scorer.ScoreBassClef(&rect, mode);
    if (mode == 0 && s > kChangeAccept && RunsOnBeyondTheStave(rect)) return;
    // A change inside a measure shows the clef's two dots right of its
    // body (the scorer then widens the box over them); stacked heads with
    // a stem down score as a bass clef without any.
    if (mode == 0 && s > kChangeAccept && rect.right <= bodyRight) return;
    sink.Offer(s, rect, kClefBass);
  };
  // A slope is a change of at least 3 over two or three columns, so a slow drift counts as flat.
  // The index checks keep the look-back inside the profile.
  const auto rises = [&](int j) {
    return (j >= 2 && v[j] >= v[j - 2] + 3) || (j >= 3 && v[j] >= v[j - 3] + 3);
  };
  const auto falls = [&](int j) {
    return (j >= 2 && v[j] <= v[j - 2] - 3) || (j >= 3 && v[j] <= v[j - 3] - 3);
  };
  enum { kNone, kRising, kFalling };
  int base = start;
  // The latest own candidates, for the join of three.
  std::vector<std::pair<int, int>> own;
  // `start` is where the scan resumes, J the left edge of the current hump and `base` the left
  // edge of the one before. J slides right over flat ground until a slope is met.
  for (bool first = true; start < n - 1; first = false) {
    const int J0 = first ? std::min(start + 2, n - 1) : start;
    int J = J0, direction = kNone, flat = 0, end = n - 1;
    for (int j = J0 + 1; j < n; ++j) {
      int valley = -1;
      if (rises(j)) {
        if (direction == kFalling) valley = j;
        direction = kRising;
        flat = 0;
      } else if (falls(j)) {
        direction = kFalling;
        flat = 0;
      } else if (J > J0 + 2 || v[j] < v[base] + 3) {
        if (direction == kNone) {
          J = j;
        } else {
          ++flat;
          if (direction == kFalling && flat > 2) valley = j - 2;
          // The profile has levelled out near its height at J, so the hump is dropped and a new
          // one starts here. The allowed difference grows with the flat stretch: 0 after three
          // columns, 1 after four. A valley found in this same step now lies left of J and cannot
          // end the hump.
          if (flat > 2 && std::abs(v[j] - v[J]) * 3 < flat) {
            J = j;
            direction = kNone;
            flat = 0;
          }
        }
      }
      if (valley >= 0) {
        // A valley ends the hump only if it is far enough from J; with h = 40 that is 4 columns. A
        // nearer one is treated as a dent: the direction is reset and J stays.
        if (valley >= J + h / 8 - 1) {
          end = valley - 1;
          break;
        }
        direction = kNone;
        flat = 0;
      }
    }
    // Since `start` moves to `end`, this exit guarantees that each round advances and the loop
    // terminates.
    if (end <= start) break;
    score(J, end);
    own.emplace_back(J, end);
    if (own.size() >= 3) {
      const auto& a = own[own.size() - 3];
      const auto& b = own[own.size() - 2];
      const auto& c = own.back();
      const int gap = (h + 8) / 16;
      // Three humps are tried as one when both gaps are small, at most 3 columns for h = 40; this
      // catches a clef whose profile falls apart into pieces.
      if (b.first - a.second <= gap && c.first - b.second <= gap) score(a.first, end);
    }
    if (J <= J0 + h / 8 + 1 && base < J) score(base, end);
    base = J;
    start = end;
  }
}

// Runs two passes, one over the full zone height and one over its lower part, and offers joined
// segments of plausible width from both. Boxes always take the full height from CandidateRect,
// also in the second pass.
void CClefSearch::SearchTrebleClef(int mode, const TZone& zone, TSink& sink) const {
  const int h = zone.h;
  if (h <= 0) return;
  int c = 0;
  const std::vector<int16_t> profile = ColumnProfile(zone.rect, &c);
  int T = (5 * h + 8) / 16 + (h < 30 ? 1 : 0);
  // c is the ink that every column holds, normally the staff lines, and the threshold is fitted to
  // it. For h = 40 the base value is 13; c = 3 lowers it to 7 through the second limit, while c =
  // 10 raises it to 16 so that the lines alone do not reach it.
  if (c > 2) {
    T = std::max(T, c + (h + 4) / 7);
    T = std::min(T, (5 * c + 1) / 2 - 1);
    const int m = (h - c) / 6;
    T = std::min(T, c + m + m / 2);
  }
  const CClefScorer scorer(m_image, &m_stave, &m_engine);
  const auto passOver = [&](const std::vector<int16_t>& p, int t, int pass) {
    const auto offer = [&](int first, int last) {
      const int width = last - first;
      if (width < h / 4 || width > h) return;
      TShortRect rect = CandidateRect(zone, first, last);
      const double s = scorer.ScoreTrebleClef(&rect, mode);
      if (mode == 0 && s > kChangeAccept && RunsOnBeyondTheStave(rect)) return;
      if (mode == 0) {
        // In change mode the first pass remembers each accepted box, including those that lose in
        // the sink, and the second pass drops whatever overlaps one. The lower part thus only adds
        // clefs where the full height found none.
        if (pass == 1 && s > kChangeAccept && sink.firstPass.size() < kRememberedChanges)
          sink.firstPass.push_back(rect);
        if (pass == 2 &&
            std::any_of(sink.firstPass.begin(), sink.firstPass.end(),
                        [&](const TShortRect& r) { return TClefCandidateSink::Meets(r, rect); }))
          return;
      }
      sink.Offer(s, rect, kClefTreble);
    };
    ForEachJoinedSegment(p, t, h, kTrebleSegmentMemory, offer);
  };
  passOver(profile, T, 1);
  // The lower part alone finds a clef whose upper loop runs into a
  // neighbour's ink.
  TShortRect lower = zone.rect;
  lower.top = static_cast<int16_t>(zone.rect.top + (5 * h + 4) / 8);
  if (lower.IsEmpty()) return;
  int c2 = 0;
  const std::vector<int16_t> lowerProfile = ColumnProfile(lower, &c2);
  // Keeping the threshold above c2 matters: below it every column would exceed the threshold and
  // the whole zone would become one segment. For h = 40, T = 13 and c2 up to 4 the result is 5.
  const int T2 = std::max({(T - 1) / 2 - 2, (h + 5) / 10 + 1, c2 + 1});
  passOver(lowerProfile, T2, 2);
}

// Looks for the heavy bars in the middle band, with a quarter of the height cut off above and
// below. For h = 40 that leaves about 20 rows, of which a column must fill more than 13.
void CClefSearch::SearchCClef(int mode, const TZone& zone, TSink& sink) const {
  const int h = zone.h;
  if (h <= 0) return;
  TShortRect middle = zone.rect;
  middle.top = static_cast<int16_t>(zone.rect.top + (h + 2) / 4);
  middle.bottom = static_cast<int16_t>(zone.rect.bottom - (h + 2) / 4);
  if (middle.IsEmpty()) return;
  const std::vector<int16_t> p = ColumnProfile(middle);
  const int T = (5 * h + 8) / 16;
  const CClefScorer scorer(m_image, &m_stave, &m_engine);
  // The columns that hold no more than the staff lines crossing the band.
  int lines = p.empty() ? 0 : p.front();
  for (int16_t v : p) lines = std::min<int>(lines, v);
  const int arcs = lines + (h + 8) / 16;
  const auto offerOne = [&](int first, int last) {
    const int width = last - first;
    if (width < h / 4 || width > h) return;
    TShortRect rect = CandidateRect(zone, first, last);
    // Saved before scoring, because a nonzero score moves the box's top and bottom to the measured
    // body. The differences are the spaces from which CClefKind tells the clef's line.
    const int zoneTop = rect.top, zoneBottom = rect.bottom;
    const double s = scorer.ScoreCClef(&rect);
    if (mode == 0 && s > kChangeAccept && RunsOnBeyondTheStave(rect)) return;
    sink.Offer(s, rect, CClefKind(rect.top - zoneTop, zoneBottom - rect.bottom, h));
  };
  // Light arcs beside heavy bars may stay under the threshold in the band
  // between the outer spaces: a candidate is also tried out to the end of
  // the ink that follows it.
  const auto offer = [&](int first, int last) {
    offerOne(first, last);
    int end = last;
    while (end + 1 < static_cast<int>(p.size()) && p[static_cast<size_t>(end + 1)] > arcs) ++end;
    if (end > last) offerOne(first, end);
  };
  ForEachJoinedSegment(p, T, h, kCClefSegmentMemory, offer);
}

// Looks for two bars side by side: 0.5 when only the right one passes the `bar` test, 1 when both
// do. `profile` must start at zone.left. `result` may be written even when 0 is returned, so it
// counts only with a positive score.
double CClefSearch::FindPercussionClef(const TShortRect& zone, const std::vector<int16_t>& profile,
                                       TShortRect* result) const {
  const int g = zone.Height() / 4;
  if (g <= 0) return 0;
  const int low = static_cast<int>(1.8 * g), high = static_cast<int>(2.2 * g);
  const int spacing = static_cast<int>(0.4 * g);
  // A bar from the second line to the fourth covers the three inner lines;
  // the ink of the two outer lines is no part of its length.
  const int outerLines = 2 * m_stave.lineInk / 5;
  const int top = zone.top;
  // A bar: black at the second line's row, its run from about the second
  // line to about the fourth.
  const auto bar = [&](int column) {
    // `start` goes in as the row to probe and comes back as the run's first row. With g = 10 and
    // top = 0 the run must start in rows 6 to 11 and end in rows 29 to 34.
    int start = top + g, end = 0;
    if (m_image.GetColumnRunAt(zone.left + column, &start, &end)) return false;
    const int last = end - 1;
    return start > top + g - g / 2 && start < top + g + static_cast<int>(0.2 * g) &&
           last > top + 3 * g - static_cast<int>(0.2 * g) && last < top + 3 * g + g / 2;
  };
  double score = 0;
  // Far enough left that the first suitable column cannot form a pair.
  int L = -g;
  for (int i = 0; i < static_cast<int>(profile.size()); ++i) {
    const int length = profile[static_cast<size_t>(i)] - outerLines;
    if (length <= low || length >= high) continue;
    // With g = 10 the columns of a pair are 5 to 9 apart. Closer ones belong to the same thick bar
    // and only move L along to its right edge, so the distance is measured from the end of one bar
    // to the beginning of the next.
    if (i - L > spacing && i - L < g) {
      if (bar(i)) {
        score = 0.5;
        if (bar(L)) score += 0.5;
      }
      result->Set(zone.left + L, top + g, zone.left + i, top + 3 * g);
      if (score > 0) L = i;
    } else {
      L = i;
    }
  }
  return score;
}

// Each shape gets its own sink, so the best of each can be compared by DecideClef; the percussion
// search runs only when none is accepted. Returns 0 when nothing is found.
int CClefSearch::RecognizeClef(TShortRect* result) const {
  const int x0 = m_stave.left;
  const int top = m_stave.First().y[0], bottom = m_stave.First().y[kStaffLines - 1];
  const int h = bottom - top;
  int kind = 0;
  if (h > 0) {
    TZone zone;
    zone.h = h;
    zone.rect.Set(std::max(0, x0 - (h + 2) / 4), top, std::min(m_image.Width() - 1, x0 + 9 * h / 8),
                  bottom);
    std::vector<int16_t> profile = ColumnProfile(zone.rect);
    // What stands at the very start (a barline, a bracket) is passed over.
    const int width = static_cast<int>(profile.size());
    int start = -1, gap = -1;
    for (int i = 0; i + 1 < width; ++i) {
      const int v = profile[static_cast<size_t>(i)];
      if (v > (h + 4) / 8 && start == -1) start = i;
      if (v >= 2) {
        gap = -1;
      } else if (gap == -1) {
        // The first light column only opens a gap; the following ones may discard the start found
        // so far. With h = 40 a gap discards it once it is 3 columns long, or at once within the
        // first 14 columns. If no start remains, the zone keeps its left edge.
        gap = i;
      } else if (i - gap >= (h + 8) / 16 || i < (h + 2) / 3) {
        start = -1;
      }
    }
    if (start > 0) {
      zone.rect.left = static_cast<int16_t>(zone.rect.left + start);
      // Measured again because FindPercussionClef takes index 0 as the zone's left edge.
      profile = ColumnProfile(zone.rect);
    }
    // Equal ends mean no slant, so CandidateRect uses the zone's own top and bottom.
    zone.leftEnd = zone.rightEnd = zone.rect;
    TSink bass, treble, c;
    if (!zone.rect.IsEmpty()) {
      SearchBassClef(1, zone, bass);
      SearchTrebleClef(1, zone, treble);
      SearchCClef(1, zone, c);
    }
    const int decided = DecideClef(treble.best.score, bass.best.score, c.best.score, c.best.kind);
    if (decided == kAskPercussion) {
      TShortRect bars;
      if (!zone.rect.IsEmpty() && FindPercussionClef(zone.rect, profile, &bars) > 0) {
        kind = kClefPercussion;
        *result = bars;
      }
    } else if (decided == kClefTreble) {
      kind = decided;
      *result = treble.best.rect;
    } else if (decided == kClefBass) {
      kind = decided;
      *result = bass.best.rect;
    } else if (decided != 0) {
      kind = decided;
      *result = c.best.rect;
    }
  }
  // Done for every outcome: without a clef, `result` still holds what the caller passed in.
  if (result->left < x0) result->left = static_cast<int16_t>(x0);
  return kind;
}

void CClefSearch::CheckClefChange(const TShortRect& measure, int staveIndex, CLocMgr& clefs,
                                  int16_t* foundSigns, int capacityValues) const {
  const int W = m_image.Width(), u = m_engine.Unit();
  // The stave's lines at both ends of the measure.
  int32_t atLeft[6] = {measure.left}, atRight[6] = {measure.right};
  TStaveTableRef::GetStaffLinesAt(atLeft, m_stave);
  TStaveTableRef::GetStaffLinesAt(atRight, m_stave);
  const int H = m_image.Height();
  const auto clip = [H](int y) { return std::clamp(y, 0, H); };
  TZone zone;
  zone.leftEnd.Set(std::max(0, static_cast<int>(measure.left)), clip(atLeft[1]),
                   std::min<int>(W, measure.right), clip(atLeft[5]));
  zone.rightEnd.Set(std::max(0, static_cast<int>(measure.right)), clip(atRight[1]),
                    std::min<int>(W, measure.right), clip(atRight[5]));
  // The mean of the stave heights at both ends plus half a unit: heights 40 and 42 with u = 10
  // give 93 / 2 = 46.
  const int b = (u + (atLeft[5] - atLeft[1]) + (atRight[5] - atRight[1]) + 1) / 2;
  zone.h = b;
  if (b <= 0) return;
  const int top = (atLeft[1] + atRight[1]) / 2, bottom = (atLeft[5] + atRight[5]) / 2;
  const int right = std::min(W - 1, measure.right + 3 * b / 8);
  // First only a window at most b wide around the measure's end is examined, to find the last
  // column with ink. It may reach 3b / 8 past the measure.
  zone.rect.Set(std::max<int>(measure.left, right - b), top, right, bottom);
  if (zone.rect.IsEmpty()) return;
  const std::vector<int16_t> end = ColumnProfile(zone.rect);
  int n = -1;
  for (int i = 0; i < static_cast<int>(end.size()); ++i)
    if (end[static_cast<size_t>(i)] > (b + 10) / 20) n = i;
  if (n < 0) return;
  // The right edge must be set first, since n counts from the window's left edge; only then is the
  // zone widened to the whole measure.
  zone.rect.right = static_cast<int16_t>(zone.rect.left + n);
  zone.rect.left = measure.left;
  if (zone.rect.IsEmpty()) return;
  // CandidateRect interpolates between these two left edges, so they have to match the final zone.
  zone.leftEnd.left = zone.rect.left;
  zone.rightEnd.left = zone.rect.right;

  TSink sink;
  sink.mode = 0;
  sink.stave = staveIndex;
  sink.clefs = &clefs;
  sink.foundSigns = foundSigns;
  sink.capacity = capacityValues;
  SearchBassClef(0, zone, sink);
  // Flushing after each search keeps the shapes from competing: a pending bass clef would
  // otherwise be replaced by an overlapping treble with an equal or higher score.
  sink.Flush();
  SearchTrebleClef(0, zone, sink);
  sink.Flush();
  SearchCClef(0, zone, sink);
  sink.Flush();
}
