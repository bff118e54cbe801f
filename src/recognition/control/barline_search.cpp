// The barline search of a page: the line ink of every stave, the column runs
// of each stave's zone, the walk that hands them to the candidate tests, the
// thin/thick decision per system and the final compaction with its
// repeat-dot checks.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "recognition/control/recog_engine.h"

using namespace nv::recognition;

namespace {

// Profiles of zones this high or higher are not taken for the line ink.
constexpr int kMaxInkZoneRows = 2000;
// Runs this wide at the left of a stave are not brace or bracket strokes.
constexpr int kMaxBraceRunWidth = 1000;
constexpr int kMaxWidthClusters = 10;

// A group of similar stroke widths: the rounded running mean and the number of strokes in it.
struct TWidthCluster {
  int mean = 0;
  int count = 0;
};

}  // namespace

// The zone of a stave: 4 gaps left of its first sample to 2 gaps right of
// its end, a unit above the top line and below the bottom line.
static TShortRect StaveZone(const TStaveRecord& stave, int unit, int width, int height) {
  const int gap = stave.lineGap;
  TShortRect zone;
  // Both end samples are consulted so that a slanted stave fits as well. Clamping to the page can
  // leave the zone empty, which the callers test.
  zone.Set(std::max(0, stave.First().x - 4 * gap),
           std::max(0, std::min(stave.First().y[0], stave.Last().y[0]) - unit),
           std::min(width, stave.right + 2 * gap),
           std::min(height, std::max(stave.First().y[4], stave.Last().y[4]) + unit));
  return zone;
}

// Estimates how much ink the staff lines alone put into a column, as the peak of the histogram of
// column sums. Without a usable zone or histogram it falls back to half a unit, at least 2.
int CRecogEngine::MeasureLineInk(const TStaveRecord& stave) const {
  const int fallback = m_unit >= 4 ? m_unit / 2 : 2;
  const TShortRect zone = StaveZone(stave, m_unit, Width(), Height());
  if (zone.IsEmpty() || zone.Height() >= kMaxInkZoneRows) return fallback;
  const TRunProfile profile = ColumnProfileOf(m_runImage, zone);
  std::vector<int16_t> histogram(static_cast<size_t>(zone.Height()) + 9, 0);
  const int largest = BuildProfileHistogram(zone, profile.values.data(), histogram.data());
  if (largest == 0) return fallback;
  // The peak search gets the line gap and the largest value through these slots, so they are
  // filled in after the histogram has been built.
  histogram[6] = static_cast<int16_t>(stave.lineGap);
  histogram[7] = static_cast<int16_t>(largest);
  return FindHistogramPeak(histogram.data());
}

// Collects the stretches of columns whose ink reaches the threshold, as pairs of page position and
// width. With threshold 10, zone.left 50 and profile 3 12 14 11 2, the one run is stored as 51, 3.
// The returned count is twice the number of runs, and runs beyond the list's capacity are dropped.
int CRecogEngine::FindColumnRuns(int threshold, const TShortRect& zone, const int16_t* profile,
                                 TColumnRunList& list) const {
  list = TColumnRunList{};
  int runs = 0;
  for (int i = 0; i < zone.Width() && runs < kMaxColumnRuns;) {
    if (profile[i] < threshold) {
      ++i;
      continue;
    }
    const int first = i;
    while (i < zone.Width() && profile[i] >= threshold) ++i;
    list.runs[2 * runs] = static_cast<int16_t>(zone.left + first);
    list.runs[2 * runs + 1] = static_cast<int16_t>(i - first);
    ++runs;
  }
  list.count = static_cast<int16_t>(2 * runs);
  return list.count;
}

// Walks the column runs once from left to right in three stages that share the run index: strokes
// before the stave, the opening barline, and the barlines after it. The stave's lineInk must have
// been measured before, since the threshold comes from it.
void CRecogEngine::SearchStaveBarlines(int s) {
  TStaveRecord& stave = m_staveTable->records[s];
  TBarlineRow& row = m_barlines->rows[s];
  row.SetCount(1);
  SetSearchStave(s);
  const int unit = m_unit, gap = stave.lineGap, ink = stave.lineInk;
  const TShortRect zone = StaveZone(stave, unit, Width(), Height());
  if (zone.IsEmpty()) return;
  const TRunProfile profile = ColumnProfileOf(m_runImage, zone);
  // Staff lines alone give about ink, so a barline column has to show nearly twice that: ink 16
  // gives 32 - 2 = 30. At resolutions above 192 it must also reach two line gaps.
  int threshold = 2 * ink - ink / 8;
  if (m_resolution > 192) threshold = std::max(threshold, 2 * gap);
  const int tolerance = ink / 8 + gap;
  if (FindColumnRuns(threshold, zone, profile.values.data(), m_columnRuns) == 0) return;

  const int runs = m_columnRuns.Size();
  int next = 1, run = 0;
  auto keep = [&](const TBarlineRecord& record, int flags) {
    // Once the row is full, further candidates are dropped without notice. The flags passed in
    // replace whatever the candidate test left in the record.
    if (!TBarlineRow::Fits(next)) return;
    row[next] = record;
    row[next].flags = static_cast<uint16_t>(flags);
    ++next;
  };
  // Brace and bracket strokes left of the stave start.
  for (; run < runs && m_columnRuns.Start(run) <= stave.left - (unit + 2) / 4 - 2 * unit; ++run) {
    if (m_columnRuns.Width(run) >= kMaxBraceRunWidth) continue;
    TBarlineRecord record;
    TestBarlineCandidate(run, next, tolerance, record);
    // The test result is ignored here. Flag 0 keeps the stroke out of the width clusters, and
    // CompactBarlines removes it unless ClassifyBarlineWidths marks its column because of another
    // stave.
    keep(record, 0);
  }
  // The opening barline; a run of 4 units or more ends it.
  for (; run < runs && m_columnRuns.Start(run) < stave.left + unit + unit / 2; ++run) {
    const bool last = m_columnRuns.Width(run) >= 4 * unit;
    TBarlineRecord record;
    const int result = TestBarlineCandidate(run, next, tolerance, record);
    if (result != 0) {
      // A wide run is cut down to one unit at the stave start, so its full width does not enter
      // the width clusters.
      if (result != 1 && m_columnRuns.Width(run) > 2 * unit) {
        record.left = static_cast<int16_t>(stave.left);
        record.right = static_cast<int16_t>(stave.left + unit);
      }
      keep(record, result == 1 ? kBarlineUnclassed : kBarlineOpening);
    }
    if (last) {
      ++run;
      break;
    }
  }
  // Only a stave joined to neither neighbour goes through the separate test for lone staves.
  const bool alone = (stave.systemFlags & (kJoinedToNext | kJoinedToPrevious)) == 0;
  for (; run < runs; ++run) {
    // Runs of 4 units or more are too wide to be taken for a barline.
    if (m_columnRuns.Width(run) >= 4 * unit) continue;
    TBarlineRecord record;
    const int result = alone ? TestLoneStaveCandidate(run, next, tolerance, record)
                             : TestBarlineCandidate(run, next, tolerance, record);
    if (result != 0) keep(record, result);
  }
  row.SetCount(next);
}

// Clusters the stroke widths of the staves first to end - 1, derives one split width between thin
// and thick, and lets the staves vote per column. The rows must be aligned already, because record
// i is taken as the same barline on every stave.
void CRecogEngine::ClassifyBarlineWidths(int first, int end) {
  if (first >= end) return;
  const int unit = m_unit;
  // Gives 1 for units up to 2 and 2 above, so a stroke joins a cluster only if its width is equal
  // or, at larger units, one pixel off.
  const int t1 = std::min(2, std::max(1, (unit + 1) / 2));
  std::vector<TWidthCluster> clusters;
  int longest = 1;
  for (int s = first; s < end; ++s) {
    const TBarlineRow& row = m_barlines->rows[s];
    longest = std::max(longest, row.Count());
    for (int i = 1; i < row.Count(); ++i) {
      if (row[i].flags == 0) continue;
      const int width = row[i].right - row[i].left;
      auto joined = std::find_if(clusters.begin(), clusters.end(), [&](const TWidthCluster& c) {
        return std::abs(c.mean - width) < t1;
      });
      if (joined != clusters.end()) {
        // The added half of the divisor rounds the mean: three strokes of mean 4 and a new width 5
        // give (5 + 12 + 2) / 4 = 4.
        joined->mean =
            (width + joined->count * joined->mean + (joined->count + 1) / 2) / (joined->count + 1);
        ++joined->count;
        continue;
      }
      // A full list gives up its smallest cluster, the latest one on a tie, so a new width can
      // still get in.
      if (static_cast<int>(clusters.size()) == kMaxWidthClusters) {
        auto smallest = clusters.begin();
        for (auto c = clusters.begin(); c != clusters.end(); ++c)
          if (c->count <= smallest->count) smallest = c;
        clusters.erase(smallest);
      }
      clusters.push_back({width, 1});
    }
  }
  // Gives 2 for units up to 3 and 3 from 4 on.
  const int t2 = std::clamp(unit - (unit + 2) / 4, 2, 3);
  // Fold clusters into the largest, or failing that the second largest.
  auto foldInto = [&](size_t target) {
    bool folded = false;
    for (size_t c = 0; c < clusters.size();) {
      if (c != target && std::abs(clusters[c].mean - clusters[target].mean) < t2) {
        // Only the count is taken over; the target keeps its mean, so folding does not make it
        // drift.
        clusters[target].count += clusters[c].count;
        clusters.erase(clusters.begin() + static_cast<long>(c));
        // Erasing an earlier cluster moves the target down one place.
        if (c < target) --target;
        folded = true;
      } else {
        ++c;
      }
    }
    return folded;
  };
  // Finds the clusters with the highest and second highest counts; an index equal to the list size
  // means there is none.
  auto ranked = [&](size_t* c1, size_t* c2) {
    *c1 = *c2 = clusters.size();
    for (size_t c = 0; c < clusters.size(); ++c) {
      if (*c1 == clusters.size() || clusters[c].count > clusters[*c1].count) {
        *c2 = *c1;
        *c1 = c;
      } else if (*c2 == clusters.size() || clusters[c].count > clusters[*c2].count) {
        *c2 = c;
      }
    }
  };
  // The ranking is redone after each fold because the counts have changed. Every fold shortens the
  // list, so the loop ends.
  for (;;) {
    size_t c1, c2;
    ranked(&c1, &c2);
    if (c1 == clusters.size()) break;
    if (foldInto(c1)) continue;
    if (c2 == clusters.size() || !foldInto(c2)) break;
  }
  size_t c1, c2;
  ranked(&c1, &c2);
  int split = 0;  // 0: one width
  if (c2 < clusters.size()) {
    const int m1 = clusters[c1].mean, m2 = clusters[c2].mean;
    // Two widths count as different only if they are at least 3 pixels and three quarters of the
    // smaller mean apart. Means 4 and 9 give split (4 + 9 + 1) / 2 = 7; means 3 and 5 leave it at
    // 0, and all strokes become thin.
    if (std::abs(m1 - m2) >= std::max(3, 3 * std::min(m1, m2) / 4)) split = (m1 + m2 + 1) / 2;
  }
  const int staves = end - first;
  for (int i = 1; i < longest && TBarlineRow::Fits(i); ++i) {
    int marked = 0, wide = 0;
    for (int s = first; s < end; ++s) {
      const TBarlineRow& row = m_barlines->rows[s];
      if (i >= row.Count()) continue;
      if (row[i].flags != 0) ++marked;
      if (row[i].right - row[i].left > split) ++wide;
    }
    // A column without a flagged record keeps its zeros and is removed by CompactBarlines.
    if (marked == 0) continue;
    // Thick needs more than half of the staves, 3 out of 4 for instance. The result replaces the
    // earlier flags of every stave in the column, including the unclassed and opening marks.
    const uint16_t flags = split != 0 && wide >= staves / 2 + 1 ? kBarlineThick : kBarlineThin;
    for (int s = first; s < end; ++s)
      if (i < m_barlines->rows[s].Count()) m_barlines->rows[s][i].flags = flags;
  }
}

// Drops the unflagged records of each row, then looks for repeat dots beside close pairs. It needs
// the thin and thick flags from ClassifyBarlineWidths, and the dot flags matter later when
// PairCode names the pair.
void CRecogEngine::CompactBarlines() {
  const int unit = m_unit;
  for (int s = 0; s < m_staveTable->count && s < kMaxStaves; ++s) {
    TBarlineRow& row = m_barlines->rows[s];
    // Kept records move down within the row; kept does not pass i, so no unread record is
    // overwritten.
    int kept = 1;
    for (int i = 1; i < row.Count() && TBarlineRow::Fits(i); ++i)
      if (row[i].flags != 0) row[kept++] = row[i];
    row.SetCount(kept);
    SetSearchStave(s);
    for (int i = 2; i < kept; ++i) {
      if (row[i].left - row[i - 1].left >= 8 * unit) continue;
      const int p = row[i - 1].flags & (kBarlineThin | kBarlineThick);
      const int c = row[i].flags & (kBarlineThin | kBarlineThick);
      // Dots are sought on the outer side of a thin stroke: direction 1 for the right stroke of a
      // pair, -1 for the left. Pairs of equal strokes are tried on both sides.
      if (p == kBarlineThick && c == kBarlineThin) {
        FindRepeatDots(s, i, 1, 6);
      } else if (p == kBarlineThin && c == kBarlineThick) {
        FindRepeatDots(s, i - 1, -1, 6);
      } else if (p == kBarlineThick && c == kBarlineThick) {
        FindRepeatDots(s, i, 1, 4);
        FindRepeatDots(s, i - 1, -1, 4);
      } else if (p == kBarlineThin && c == kBarlineThin &&
                 2 * (row[i].left - row[i - 1].left) < 9 * unit) {
        FindRepeatDots(s, i, 1, 2);
        FindRepeatDots(s, i - 1, -1, 2);
      } else {
        // These strokes form no pair, so the right one may still pair with its successor.
        continue;
      }
      // A thick-thin pair may follow directly, as in a double repeat.
      const bool thickThinFollows = i + 1 < kept && (row[i].flags & kBarlineThick) != 0 &&
                                    (row[i + 1].flags & kBarlineThin) != 0;
      // Normally the next pair starts after this one. In thin, thick, thin the thick stroke is
      // used twice, first with the left and then with the right thin stroke.
      if (!thickThinFollows) ++i;
    }
  }
}

// Runs the whole search in a fixed order: line ink, barlines between connected staves, the search
// per stave, alignment and classification per system, then compaction and braces. Missing tables
// or a failed allocation set the failure reason, show a message and return false.
bool CRecogEngine::GetBarlines() {
  if (!m_staveTable || !m_barlines || !m_spaceBarlines) {
    m_failureReason = IDS_PAGE_FAILED_MEMORY;
    Report(IDS_GET_BARLINES_NO_MEMORY, IDS_CAPTION_ERROR, MB_ICONERROR);
    return false;
  }
  TStaveTable& table = *m_staveTable;
  const int staves = std::clamp(table.count, 0, kMaxStaves);
  // All rows are emptied, not just those in use, so nothing from an earlier page remains.
  for (int s = 0; s < kMaxStaves; ++s) {
    m_barlines->rows[s].SetCount(1);
    m_spaceBarlines->rows[s].SetCount(1);
  }
  try {
    // The exchange clears the flag as it reads it, so a requested failure happens once and takes
    // the same path as a real lack of memory.
    if (std::exchange(m_failBarlineSearch, false)) throw std::bad_alloc();
    for (int s = 0; s < staves; ++s) table.records[s].lineInk = MeasureLineInk(table.records[s]);
    for (int s = 1; s < staves; ++s) {
      if ((table.records[s].connectionFlags & kConnectedToPrevious) == 0) continue;
      SetSearchStave(s);
      FindSpaceBarlines(s);
    }
    AlignSpaceBarlines();
    ProcessLinkedStaves();
    int systemStart = 0;
    bool searched = false;
    for (int s = 0; s < staves; ++s) {
      // Staves with this bit set are not searched here. A system in which no stave was searched is
      // neither aligned nor classified.
      if ((table.records[s].barlineFlags & 2) == 0) {
        SearchStaveBarlines(s);
        searched = true;
      }
      if ((table.records[s].systemFlags & kJoinedToNext) == 0 || s + 1 == staves) {
        if (searched) {
          // Alignment comes first because the classification compares records by index across the
          // staves.
          AlignSystemBarlines();
          ClassifyBarlineWidths(systemStart, s + 1);
        }
        systemStart = s + 1;
        searched = false;
      }
    }
    CompactBarlines();
    FindBracesAndBrackets();
  } catch (const std::bad_alloc&) {
    m_failureReason = IDS_PAGE_FAILED_MEMORY;
    Report(IDS_GET_BARLINES_NO_MEMORY, IDS_CAPTION_ERROR, MB_ICONERROR);
    return false;
  }
  return true;
}
