// Barlines of staves joined by barlines: each merged piece of the gaps is
// looked for on every stave of its system at once, where the drift between
// the staves says it must lie. The positions must agree across the staves,
// and the ends of the stroke must stop at the staff (or run on to the next
// stave) so that stems and other long strokes are not taken for barlines.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "recognition/control/recog_engine.h"

using namespace nv::recognition;

namespace {

// Header fields of a barline row while the linked staves are placed: how
// many of the row's barlines stop at the stave above (second field) and
// below (third), and the same two marks of the barline being placed.
int16_t& UpperEnds(TBarlineRow& row) {
  return row[0].top;
}
// This is the field FirstIndex() reads, so that index means nothing for a row while its lower ends
// are being counted here.
int16_t& LowerEnds(TBarlineRow& row) {
  return row[0].right;
}
int16_t& UpperMark(TBarlineRow& row) {
  return row[0].bottom;
}
uint16_t& LowerMark(TBarlineRow& row) {
  return row[0].flags;
}

// Measures of a profile of the end tests.
bool HasWhiteRow(const TRunProfile& rows) {
  // A row profile holds the black count of each row, so a minimum of 0 means some row is blank
  // across the whole box. An empty profile proves nothing and answers false.
  return rows.Size() > 0 && rows.min == 0;
}
// Some column is black over more than num/den of the box height.
bool ReachesShare(const TRunProfile& columns, int num, int den) {
  return den * columns.max > num * columns.rect.Height();
}
// One stroke through the box, short of its ends.
bool RunsThrough(const TRunProfile& columns) {
  const int h = columns.rect.Height();
  // For a box 100 high the limit is 100 - 13 - 25 = 62, so the stroke may miss more than a third
  // of the box.
  return columns.max >= h - (h + 4) / 8 - (h + 2) / 4;
}
bool NearlyFull(const TRunProfile& columns) {
  const int h = columns.rect.Height();
  return columns.max >= h - h / 16;
}

}  // namespace

// Splits the page into systems [a, end), each running on while the next stave is joined to its
// previous one, and rebuilds their barline rows. A last stave that stands alone is not entered,
// since the loop needs a stave after a.
void CRecogEngine::ProcessLinkedStaves() {
  TStaveTable& table = *m_staveTable;
  const int staves = std::clamp(table.count, 0, kMaxStaves);
  for (int a = 0; a + 1 < staves;) {
    int end = a + 1;
    while (end < staves && (table.records[end].systemFlags & kJoinedToPrevious) != 0) ++end;
    // A count of 1 leaves the header alone, so every row of the system starts empty and the rows
    // can grow in step.
    for (int s = a; s < end; ++s) m_barlines->rows[s].SetCount(1);
    bool spaced = false;
    for (int s = a + 1; s < end; ++s) spaced |= (table.records[s].barlineFlags & 8) != 0;
    if (spaced) {
      BarlinesFromSpaceBarlines(a, end, false);
    } else {
      for (int s = a; s < end; ++s) {
        table.records[s].connectionFlags &=
            ~(kConnectedThroughSystem | kConnectedToPrevious | kConnectedToNext);
        table.records[s].barlineFlags &= ~(2 | 4 | 8);
      }
      // Without a stave marked as joined to the one above, the links are cleared first; only the
      // system that ends the page still has its gap pieces tried, and then bit 2 of barlineFlags
      // stays unset.
      if (end == staves) BarlinesFromSpaceBarlines(a, end, true);
    }
    a = end;
  }
}

// Confirms the merged gap pieces of a system one at a time, then uses the tallies of stroke ends
// to undo links between staves whose barlines mostly stop short, and last classes the widths of
// what was kept.
void CRecogEngine::BarlinesFromSpaceBarlines(int a, int end, bool pageEnd) {
  TStaveTable& table = *m_staveTable;
  const TBarlineRow& merged = m_spaceBarlines->rows[a];
  // The first element carries the x to look at; the call leaves the y of the five staff lines in
  // elements 1 to 5. The top line of the first stave becomes the height from which drift is
  // measured.
  int32_t lines[6] = {merged.Count() > 1 ? merged[1].left : table.records[a].left};
  TStaveTableRef::GetStaffLinesAt(lines, table.records[a]);
  const int y0 = lines[1];
  for (int s = a; s < end; ++s) UpperEnds(m_barlines->rows[s]) = LowerEnds(m_barlines->rows[s]) = 0;
  for (int m = 1; m < merged.Count() && TBarlineRow::Fits(m); ++m)
    if (merged[m].flags != 0) ConfirmSpaceBarline(m, a, end, y0, pageEnd);

  auto unlink = [&] {
    for (int s = a; s < end; ++s) {
      table.records[s].connectionFlags &=
          ~(kConnectedThroughSystem | kConnectedToPrevious | kConnectedToNext);
      table.records[s].barlineFlags &= ~(2 | 4 | 8);
    }
  };
  // Count() includes the header, and up to two more are taken off for a stave with system and
  // connection flags. With four barlines n goes 5, 4, 3, so n / 2 is 1 and two ends on one side
  // are enough to break that link.
  if ((table.records[a].connectionFlags & kConnectedThroughSystem) != 0) {
    for (int i = a; i < end; ++i) {
      TStaveRecord& stave = table.records[i];
      TBarlineRow& row = m_barlines->rows[i];
      int n = row.Count();
      if (stave.systemFlags != 0) {
        stave.systemFlags |= kStrokeAtLeft;
        --n;
      }
      if (stave.connectionFlags != 0) {
        stave.connectionFlags |= kStrokeTested;
        --n;
      }
      if (n <= 0) {
        // With nothing left to vote, the links of the whole system go, and the staves after this
        // one are not looked at.
        unlink();
        break;
      }
      // Most barlines stop at this stave: it is not joined on that side.
      if (UpperEnds(row) > n / 2) {
        stave.barlineFlags &= ~8;
        stave.connectionFlags &= ~kConnectedToPrevious;
        if (i > a) {
          // A link is held by both staves that share it, so both halves are cleared together. The
          // matching step below changes stave i + 1 before its own turn, and so can affect how
          // much is taken off its count.
          table.records[i - 1].barlineFlags &= ~4;
          table.records[i - 1].connectionFlags &= ~kConnectedToNext;
        }
      }
      if (LowerEnds(row) > n / 2) {
        stave.barlineFlags &= ~4;
        stave.connectionFlags &= ~kConnectedToNext;
        if (i + 1 < end) {
          table.records[i + 1].barlineFlags &= ~8;
          table.records[i + 1].connectionFlags &= ~kConnectedToPrevious;
        }
      }
    }
  }
  ClassifyBarlineWidths(a, end);
}

// Looks for merged piece m on every stave of the system and writes the finds at the same record
// index X in each row. The candidate is first located, then checked for agreement between staves,
// then for its ends; the counts advance only after the last step, so a refusal leaves the rows as
// long as they were.
void CRecogEngine::ConfirmSpaceBarline(int m, int a, int end, int y0, bool pageEnd) {
  TStaveTable& table = *m_staveTable;
  const TBarlineRow& merged = m_spaceBarlines->rows[a];
  const TBarlineRecord& piece = merged[m];
  const int unit = m_unit, n = end - a;
  // The rows grow together, so the count of the first one gives the free index for all of them. If
  // any row is full, the piece is dropped before anything is written.
  const int X = m_barlines->rows[a].Count();
  for (int s = a; s < end; ++s)
    if (!TBarlineRow::Fits(m_barlines->rows[s].Count())) return;
  const int mode = table.records[a].mergeMode;
  const int x = piece.left;
  std::vector<int> shift(static_cast<size_t>(n), 0), expectedAt(static_cast<size_t>(n), 0);
  int previousShift = 0;

  for (int s = a; s < end; ++s) {
    TStaveRecord& stave = table.records[s];
    TBarlineRow& row = m_barlines->rows[s];
    TBarlineRecord& record = row[X];
    // A cleared record has flags 0, which the later steps read as not found on this stave. It
    // still takes index X if the piece is accepted, keeping the rows aligned.
    record = TBarlineRecord{};
    if (!pageEnd) stave.barlineFlags |= 2;
    const int gap = stave.lineGap;
    int32_t lines[6] = {x};
    TStaveTableRef::GetStaffLinesAt(lines, stave);
    int expected;
    // A piece less than one line gap right of the stave's start, or left of it, is expected
    // exactly at that start.
    if (x - stave.left < gap) {
      expected = stave.left;
    } else if (mode == kMergeByDrift) {
      // The drift is the number of rows per column of slant: a stave 300 rows below y0 with a
      // drift of 100 is searched 3 columns further left.
      expected = x - (stave.drift == 0 ? 0 : RoundedDiv(lines[1] - y0, stave.drift));
    } else {
      const int length = stave.right - stave.left;
      // The two end offsets are blended by distance. On a stave from 0 to 1000 with offsets 4 and
      // 8, x = 250 gives (4 * 750 + 8 * 250) / 1000 = 5, so the stroke is expected at 255.
      expected = length <= 0 ? x
                             : x + (stave.leftOffset * std::max(0, stave.right - x) +
                                    stave.rightOffset * std::max(0, x - stave.left)) /
                                       length;
    }
    expectedAt[static_cast<size_t>(s - a)] = expected;
    // The window covers the piece itself and its expected place, half a gap wider on each side and
    // moved by the error found on the stave before. With gap 20, a piece at 500 to 504, expected
    // 503 and previous shift 2, it spans 495 to 519.
    int left = std::max(0, std::min(x, expected + previousShift - gap / 2));
    int right = std::min(
        Width(),
        std::max<int>(piece.right, expected + previousShift + piece.right - piece.left + gap / 2));
    // When a neighbouring piece reaches into the window, the window moves away by half the overlap
    // and keeps its width, which lowers the chance of picking up the neighbour's stroke.
    if (m + 1 < merged.Count() && TBarlineRow::Fits(m + 1) && merged[m + 1].left < right) {
      const int by = (right - merged[m + 1].left) / 2;
      left -= by;
      right -= by;
    }
    if (m > 1 && merged[m - 1].right > left) {
      const int by = (merged[m - 1].right - left) / 2;
      left += by;
      right += by;
    }
    const int top = lines[1] - unit, bottom = lines[5] + unit;
    const TShortRect box = Clipped(left, top, right, bottom);
    const TRunProfile p = CandidateColumnProfile(box.left, box.top, box.right, box.bottom);
    if (p.Size() == 0) continue;
    const int M = p.max;
    const int steep = m_resolution > 192 ? 2 * gap + gap / 2 : 2 * gap - gap / 2;
    // A tall peak sets its own threshold just below itself: with unit 3, a peak of 85 gives 85 - 5
    // - 3 = 77. A lower peak is measured against one and a half gaps instead.
    const int threshold = M > steep ? M - M / 16 - unit : gap + gap / 2;
    int start = 0, width = 0;
    int code = MeasureBarlineBand(box, threshold, &start, &width);
    if (code == 0 || (code == kBarlineThick && M < 4 * gap - gap / 2)) continue;
    // Two pieces can lead to the same stroke; a start within half a unit of the previous record is
    // not entered again. Index 0 is the header, hence the test on X.
    if (X >= 2 && 2 * std::abs(start - row[X - 1].left) < unit) continue;
    // A band that begins well left of the stave is cut back to the stave's start and entered as a
    // thin line at least 3 columns wide.
    if (start < stave.left - unit) {
      start = stave.left;
      code = kBarlineThin;
      width = unit > 2 ? unit : 3;
    }
    record.left = static_cast<int16_t>(start);
    record.right = static_cast<int16_t>(start + width);
    record.top = static_cast<int16_t>(top);
    record.bottom = static_cast<int16_t>(bottom);
    int flags = code;
    const bool inside = start - stave.left >= gap && stave.right - (start + width) >= gap;
    const bool linked = (stave.connectionFlags & (kConnectedToNext | kConnectedToPrevious)) != 0;
    const bool alone = (m <= 1 || piece.left - merged[m - 1].right >= 2 * unit) &&
                       (m + 1 >= merged.Count() || !TBarlineRow::Fits(m + 1) ||
                        merged[m + 1].left - piece.right >= 2 * unit);
    // A stroke away from both stave ends, on a stave without links and without a close neighbour,
    // has no other support and could be a stem, so it must pass the stricter test. A result of 1
    // adds kBarlineUnclassed to the width class.
    if (inside && !linked && alone) {
      TShortRect band;
      band.Set(record.left, record.top, record.right, record.bottom);
      const int isolated = TestIsolatedStroke(s, band);
      if (isolated == -1 || isolated == 0) {
        record = TBarlineRecord{};
        continue;
      }
      flags |= isolated;
    }
    // Near the stave's start the opening flag replaces the width class and whatever the test above
    // added.
    if (start < stave.left + 2 * unit) flags = kBarlineOpening;
    record.flags = static_cast<uint16_t>(flags);
    shift[static_cast<size_t>(s - a)] = previousShift = start - expected;
  }

  // The positions must agree once the common drift is taken out.
  int sum = 0;
  for (int s = a + 1; s < end; ++s) sum += shift[static_cast<size_t>(s - a)];
  const int mean = sum / n;
  const TBarlineRecord& firstRecord = m_barlines->rows[a][X];
  for (int s = a + 1; s < end && firstRecord.flags != 0; ++s) {
    const TBarlineRecord& record = m_barlines->rows[s][X];
    if (record.flags == 0) continue;
    // Takes out both the expected slant and the mean error before comparing. With x 500, expected
    // 505, found 507 and mean 1, the corrected place is 501. With a gap of 20, a distance of 15 or
    // more from the first stave's record drops the piece on every stave. If the first stave has no
    // record, nothing is compared.
    const int corrected = record.left - (expectedAt[static_cast<size_t>(s - a)] - x) - mean;
    if (4 * std::abs(corrected - firstRecord.left) >= 3 * table.records[s].lineGap) {
      for (int k = a; k < end; ++k) m_barlines->rows[k][X] = TBarlineRecord{};
      return;
    }
  }

  // The ends of the stroke, stave by stave, with two allowances for the
  // staves of large systems.
  int a1 = n / 4, a2 = n / 4;
  bool failed = false, allowanceSet = false;
  for (int s = a; s < end; ++s) {
    const TStaveRecord& stave = table.records[s];
    TBarlineRow& row = m_barlines->rows[s];
    const TBarlineRecord& record = row[X];
    if (record.flags == 0) continue;
    const int gap = stave.lineGap, ink = stave.lineInk, c = ink + ink / 4;
    const int top = record.top, bottom = record.bottom, bl = record.left - gap / 2,
              br = record.right + gap / 2;
    auto columnMax = [&](int t, int b) {
      const TShortRect box = Clipped(bl, t, br, b);
      return std::pair{CandidateColumnProfile(box.left, box.top, box.right, box.bottom).max, box};
    };
    auto stroke = [&](const TShortRect& box) { return MeasureStrokeBand(box, c) != 0; };
    // The first stave found with the system-wide connection raises the allowance once, to 6 for
    // eight staves, replacing what was left of it. A tall column that does not measure as a stroke
    // costs one at once.
    if ((stave.connectionFlags & kConnectedThroughSystem) != 0 && !allowanceSet) {
      allowanceSet = true;
      a1 = n / 2 + n / 4;
      const auto [max, box] = columnMax(top, bottom);
      if (max > bottom - top - 2 * unit && !stroke(box)) --a1;
    }
    // Close to the stave's start the end tests are skipped, so an opening line neither marks an
    // end nor uses up an allowance.
    if (record.left - stave.left < 2 * gap) continue;
    const bool farFromEnd = stave.right - record.left >= 4 * gap;
    const bool separate = X <= 2 || record.left - row[X - 1].right > unit;
    {
      // The box reaches one gap above the record. If no column nearly fills it, the stroke stops
      // at this stave. Strokes near the stave's right end or close to the previous barline cast no
      // vote.
      const auto [max, box] = columnMax(top - gap, bottom);
      if ((max <= box.Height() - unit - unit / 2 || !stroke(box)) && farFromEnd && separate)
        UpperMark(row) = 1;
    }
    {
      const auto [max, box] = columnMax(top, bottom + gap);
      if ((max <= box.Height() - unit - unit / 2 || !stroke(box)) && farFromEnd && separate)
        LowerMark(row) = 1;
    }
    // Bit 8 stands for a link to the stave above and bit 4 for one below. The costly end tests are
    // skipped when the ink already fits the links: running on through a linked side, and blank
    // beyond an unlinked one.
    const int flags = stave.barlineFlags;
    bool skip = false;
    auto continues = [&](int t, int b) {
      const auto [max, box] = columnMax(t, b);
      if (max <= box.Height() - unit - unit / 2) return false;
      return stroke(box) || !farFromEnd || (X >= 3 && record.left - row[X - 1].right <= unit);
    };
    auto empty = [&](int t, int b) { return columnMax(t, b).first < unit; };
    if ((flags & 8) && (flags & 4)) {
      const auto [max, box] = columnMax(top - unit - gap, bottom + unit + gap);
      skip = max > box.Height() - unit && stroke(box);
    } else if ((flags & 8) == 0 && empty(top - unit - gap, top - unit)) {
      if (flags & 4)
        skip = continues(top, bottom + gap);
      else if (empty(bottom + unit, bottom + unit + gap))
        skip = continues(top - unit, bottom + unit);
    } else if ((flags & 4) == 0 && empty(bottom + unit, bottom + unit + gap)) {
      if (flags & 8)
        skip = continues(top - gap, bottom);
      else if (empty(top - unit - gap, top - unit))
        skip = continues(top - unit, bottom + unit);
    }
    if (!skip) {
      TShortRect band;
      band.Set(record.left, record.top, record.right, record.bottom);
      // A linked side needs no end test. Thus a stave linked on both sides cannot fail here, and
      // an unlinked one must pass at both ends; a failure costs one however many ends are wrong.
      const bool upper = (flags & 8) != 0 || TestBarlineTop(s, band) != 0;
      if ((flags & 4) != 0) {
        if (!upper) {
          --a1;
          failed = true;
        }
      } else if (!upper || TestBarlineBottom(s, band) == 0) {
        --a1;
        failed = true;
      }
    }
    // At higher resolutions the tallest column near the stroke must also exceed the line ink plus
    // two gaps. Systems of fewer than four staves have no allowance for this, so one short stroke
    // rejects the piece.
    if (m_resolution > 192) {
      const TShortRect box = Clipped(record.left - unit, top, record.right + unit, bottom);
      if (CandidateColumnProfile(box.left, box.top, box.right, box.bottom).max <= ink + 2 * gap)
        --a2;
    }
  }

  // The failed flag is needed because the deduction for a connected system can take a1 below zero
  // by itself when the system has a single stave.
  const bool givenUp = (failed && a1 < 0) || a2 < 0;
  for (int s = a; s < end; ++s) {
    TBarlineRow& row = m_barlines->rows[s];
    if (!givenUp) {
      row.SetCount(X + 1);
      // The marks join the row's tallies only for an accepted piece, and are reset either way so
      // that they do not leak into the next one.
      UpperEnds(row) = static_cast<int16_t>(UpperEnds(row) + UpperMark(row));
      LowerEnds(row) = static_cast<int16_t>(LowerEnds(row) + LowerMark(row));
    } else {
      row[X] = TBarlineRecord{};
    }
    UpperMark(row) = 0;
    LowerMark(row) = 0;
  }
}

// Finds the column nearest the middle of the box that reaches the threshold, the right one on a
// tie, and widens it to a band. Answers the width class, or 0 with start and width left untouched
// when no column is tall enough.
int CRecogEngine::MeasureBarlineBand(const TShortRect& box, int threshold, int* start,
                                     int* width) const {
  const TRunProfile p = CandidateColumnProfile(box.left, box.top, box.right, box.bottom);
  const int n = p.Size(), middle = n / 2;
  int at = -1;
  for (int k = 0; k <= n && at < 0; ++k) {
    if (middle + k < n && p[middle + k] >= threshold)
      at = middle + k;
    else if (middle - k >= 0 && middle - k < n && p[middle - k] >= threshold)
      at = middle - k;
  }
  if (at < 0) return 0;
  // At low resolution the band's edges may be slightly shorter than its core: a threshold of 32
  // lets columns of 30 join.
  const int level = m_resolution <= 192 ? threshold - threshold / 16 : threshold;
  int first = at, last = at;
  while (first > 0 && p[first - 1] >= level) --first;
  while (last + 1 < n && p[last + 1] >= level) ++last;
  *start = box.left + first;
  *width = last - first + 1;
  // With unit 3, widths up to 6 are thin, 7 to 15 thick and 16 or more a wide stroke.
  const int g = m_unit < 2 ? 4 : 2 * m_unit;
  if (*width <= g) return kBarlineThin;
  return *width > std::max<int>(m_unit, 3) + 2 * g ? kBarlineWideStroke : kBarlineThick;
}

int CRecogEngine::MeasureStrokeBand(const TShortRect& box, int low) const {
  const TRunProfile p = CandidateColumnProfile(box.left, box.top, box.right, box.bottom);
  int start = 0, width = 0;
  return p.Size() == 0 ? 0 : MeasureThroughBand(box, low, p.max, &start, &width);
}

// Answers -1 when the stroke has no blank row near one of its ends, 0 when a later check refuses
// it, and otherwise the result of the side test. At 192 and below the blank rows alone decide.
int CRecogEngine::TestIsolatedStroke(int s, const TShortRect& box) const {
  const TStaveRecord& stave = m_staveTable->records[s];
  const int unit = m_unit, gap = stave.lineGap, ink = stave.lineInk;
  const int left = box.left, right = box.right, top = box.top, bottom = box.bottom,
            mid = (top + bottom) / 2;
  auto rows = [&](int l, int t, int r, int b) { return ClippedRowProfile(l, t, r, b); };
  auto columns = [&](int l, int t, int r, int b) { return ClippedColumnProfile(l, t, r, b); };
  // A stem runs on beyond the staff: no white row within 8 units.
  const int endsRight = right + std::max(2, unit / 2);
  for (const auto& [from, to] :
       {std::pair{top - 8 * unit, top + unit}, std::pair{bottom - unit, bottom + 8 * unit}}) {
    const TRunProfile r = rows(left - unit, from, endsRight, to);
    if (r.Size() == 0 || r.min != 0) return -1;
  }
  if (m_resolution <= 192) return 1;
  const TRunProfile above = columns(left, top - unit - gap, right, top);
  const TRunProfile below = columns(left, bottom, right, bottom + unit + gap);
  // The strips beyond the ends must keep more than a unit free of the stroke: with unit 3 and gap
  // 20 they are 23 high, so a column of 20 is refused and one of 19 passes.
  if (above.rect.Height() - above.max <= unit || below.rect.Height() - below.max <= unit) return 0;
  int whiteBelow = below.rect.Height() - below.max;
  const int r = TestStrokeSides(s, box, gap);
  if (r == -1 || r == 0) return 0;
  auto sideMinima = [&](int t, int b) {
    return std::pair{columns(left - unit, t, left, b).min, columns(right, t, right + unit, b).min};
  };
  auto freeRow = [&](int t, int b) {
    const TRunProfile p = rows(left - unit, t, right + unit, b);
    return p.Size() > 0 && p.min == 0;
  };
  {
    // Staff lines add the same ink left and right, so a large difference between the side minima
    // points to something attached on one side. In the upper half a blank row near the top excuses
    // it.
    const auto [l, rr] = sideMinima(top - gap, mid + gap / 2);
    if (std::abs(l - rr) > ink + ink / 2 && !freeRow(top - gap / 2, top + unit)) return 0;
  }
  {
    const auto [l, rr] = sideMinima(mid + gap / 2, bottom + gap);
    if (std::abs(l - rr) > unit) {
      const TRunProfile p = rows(left - unit, bottom, right + unit, bottom + gap);
      if (p.Size() == 0 || p.min != 0) return 0;
      whiteBelow = p.max;
    }
  }
  return StrokeEndTerms(left, right, top, bottom, whiteBelow) >= unit ? r : 0;
}

// Compares the ink beside the stroke, first over the whole staff and then by halves. Answers 1 for
// a barline-like stroke and 0 for an uneven or weak one; -1 means both sides are about equally
// heavy, and -2 that the heavier side is only a little above the line ink.
int CRecogEngine::TestStrokeSides(int s, const TShortRect& box, int z) const {
  const TStaveRecord& stave = m_staveTable->records[s];
  const int unit = m_unit, gap = stave.lineGap, ink = stave.lineInk;
  const int left = box.left, right = box.right, top = box.top, bottom = box.bottom,
            mid = (top + bottom) / 2;
  auto columns = [&](int l, int t, int r, int b) { return ClippedColumnProfile(l, t, r, b); };
  const int L = columns(left - 2 * unit, top + unit, left, bottom - unit).min;
  const int R = columns(right, top + unit, right + 2 * unit, bottom - unit).min;
  const int d = std::abs(L - R);
  if (std::max(L, R) > ink) {
    // With an ink of 15, a heavier side of 16 to 22 answers -2; from 23 on, sides less than a unit
    // apart answer -1.
    if (std::max(L, R) < ink + (ink + 1) / 2) return -2;
    if (d < unit) return -1;
  }
  if (d >= unit) {
    // At the stave's right end the lines stop on one side, so uneven ink is normal there and the
    // stroke is judged by height alone.
    if (std::abs(right - stave.right) <= 2 * unit)
      return columns(left - unit / 2, top, right + unit / 2, bottom).max > ink + ink / 2 + z ? 1
                                                                                             : 0;
    if (2 * d > 3 * unit && std::max(L, R) > ink - d / 4 - unit) return 0;
  }
  auto half = [&](int t, int b, int* l, int* band, int* r) {
    *l = CandidateColumnProfile(left - unit, t, left, b).min;
    *band = CandidateColumnProfile(left, t, right, b).max;
    *r = CandidateColumnProfile(right, t, right + unit, b).min;
  };
  int lu, bu, ru;
  half(top, mid, &lu, &bu, &ru);
  if (std::abs(lu - ru) > 3 * unit) return 0;
  // A difference of between two and three units is accepted only if the tallest column is within a
  // unit of four gaps, the height of a five-line staff.
  if (std::abs(lu - ru) > 2 * unit) {
    const TRunProfile span = CandidateColumnProfile(left - unit / 2, top - 2 * unit,
                                                    right + unit / 2, bottom + 2 * unit);
    if (std::abs(span.max - 4 * gap) > unit) return 0;
    lu = span.min;
  }
  if (bu - std::max(lu, ru) < 2 * unit) return 0;
  int ll, bl, rl;
  half(mid, bottom, &ll, &bl, &rl);
  // The lower half has its own limits, half the line ink both for the difference and for how far
  // the stroke must stand out.
  if (std::abs(ll - rl) > ink / 2 || bl - std::max(ll, rl) <= ink / 2) return 0;
  return 1;
}

// The upper end of a barline: it stops at the staff, or it runs on through
// the stave above.
int CRecogEngine::TestBarlineTop(int s, const TShortRect& box) const {
  // Answers 1 when the top end suits a barline and 0 when it does not. At low resolution a blank
  // row just above settles it; failing that, ink over more than a quarter of the two gaps above
  // refuses it.
  const TStaveRecord& stave = m_staveTable->records[s];
  const int unit = m_unit, gap = stave.lineGap;
  const int left = box.left, right = box.right, top = box.top, bottom = box.bottom;
  if (m_resolution <= 192) {
    if (HasWhiteRow(ClippedRowProfile(left - gap, top - 2 * unit, right + gap, top))) return 1;
    return ReachesShare(
               ClippedColumnProfile(left - unit, top - unit - 2 * gap, right + unit, top - unit), 1,
               4)
               ? 0
               : 1;
  }
  // The stroke counts as running on upwards only if all three strips above are more than half
  // black in some column and no blank row crosses the stave's top edge.
  bool on = true;
  for (const auto& [t, b] : {std::pair{top - gap, top}, std::pair{top - unit - 2 * gap, top - unit},
                             std::pair{top - unit - 4 * gap, top - unit}})
    on &= ReachesShare(ClippedColumnProfile(left - unit, t, right + unit, b), 1, 2);
  on &= !HasWhiteRow(ClippedRowProfile(left - gap, top - 2 * unit, right + gap, top + 2 * unit));
  if (!on) {
    // A stroke that stops at the top is accepted at once when no stave is linked below. With such
    // a link it should also run on downwards, or at least have similar ink on both sides to reach
    // the last test.
    if ((stave.barlineFlags & 4) == 0) return 1;
    if (RunsThrough(ClippedColumnProfile(left - unit, top + gap, right + unit, bottom + 3 * gap)))
      return 1;
    const int c = (left + right) / 2;
    const int lmin = ClippedColumnProfile(left - 2 * unit, top - gap / 2, c, bottom + gap / 2).min;
    const int rmin = ClippedColumnProfile(c, top - gap / 2, right + 2 * unit, bottom + gap / 2).min;
    if (std::abs(lmin - rmin) > 4 * unit) return 0;
  }
  return NearlyFull(ClippedColumnProfile(left - unit, top - unit, right + unit, bottom + 4 * gap))
             ? 1
             : 0;
}

// Mirrors TestBarlineTop for the lower end, with bit 8, the link above, in the place of bit 4. At
// higher resolutions it looks for no blank row and does not compare the two sides.
int CRecogEngine::TestBarlineBottom(int s, const TShortRect& box) const {
  const TStaveRecord& stave = m_staveTable->records[s];
  const int unit = m_unit, gap = stave.lineGap;
  const int left = box.left, right = box.right, top = box.top, bottom = box.bottom;
  if (m_resolution <= 192) {
    if (HasWhiteRow(ClippedRowProfile(left - gap, bottom, right + gap, bottom + 2 * unit)))
      return 1;
    return ReachesShare(ClippedColumnProfile(left - unit, bottom + unit, right + unit,
                                             bottom + unit + 2 * gap),
                        1, 4)
               ? 0
               : 1;
  }
  bool on = true;
  for (const auto& [t, b] :
       {std::pair{bottom, bottom + gap}, std::pair{bottom + unit, bottom + unit + 2 * gap},
        std::pair{bottom + unit, bottom + unit + 4 * gap}})
    on &= ReachesShare(ClippedColumnProfile(left - unit, t, right + unit, b), 1, 2);
  if (!on) {
    if ((stave.barlineFlags & 8) == 0) return 1;
    if (RunsThrough(ClippedColumnProfile(left - unit, top - 3 * gap, right + unit, bottom - gap)))
      return 1;
  }
  // Reached by a stroke that runs on below, or by one that stops without clearly running up into
  // the stave above: a column must fill all but a sixteenth of the box from four gaps above.
  return NearlyFull(ClippedColumnProfile(left - unit, top - 4 * gap, right + unit, bottom + unit))
             ? 1
             : 0;
}
