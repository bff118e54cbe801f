// Stave detection: a five-line trace for each candidate of the long-run
// list, its ends settled, stored as a stave record; then the ends of all
// staves are checked, the staves grouped into systems and the skew measured.
#include <algorithm>
#include <cstdlib>

#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "recognition/control/long_runs.h"
#include "recognition/control/recog_engine.h"
#include "recognition/control/stave_trace.h"

using namespace nv::recognition;

namespace {

// The extension type of the line ends followed during detection.
constexpr int kFollowType = 1;
// Upper bound for each repeated end search, which could otherwise go on while its result stays 0.
constexpr int kEndLoops = 5;

}  // namespace

int CRecogEngine::DetectStaves(TLongRunList& list) {
  TStaveTable& table = *m_staveTable;
  table = TStaveTable{};
  *m_traceTable = TStaveTraceTable{};
  const int q = m_sixth;
  // Trace slots count from 1 and stave records from 0, so trace k belongs to record k - 1. Both
  // advance only when StoreStave accepts the stave.
  int k = 1;
  int lastStaveRow = 0;
  constexpr int kLeft = 0, kRight = 1;
  for (int i = 1; i < list.header.count - 2; ++i) {
    // With q at 40, a candidate less than 30 rows below the last one handled is passed over. The
    // row starts at 0, so this also covers the top of the page.
    if (list.Entry(i).bestRow - lastStaveRow < q - q / 4) continue;
    TStaveTrace trace{};
    const int taken = BuildStaveTrace(1, i, trace, list);
    if (taken == 0) continue;

    // ReachStaveEnds starts from the main cluster in the trace header, so the clusters are found
    // again after the steps that move line ends.
    FindTraceEndClusters(trace, kLeft);
    FindTraceEndClusters(trace, kRight);
    TrimTrace(trace, 1);
    ExtendTraceLines(trace, kFollowType, kLeft);
    FindTraceEndClusters(trace, kLeft);
    ExtendTraceLines(trace, kFollowType, kRight);
    FindTraceEndClusters(trace, kRight);
    TrimTrace(trace, 0);
    // In mode 0 a result of 0 has two meanings: the measured end agrees within a unit, or it lies
    // elsewhere (-1) but failed the checks (+1). Both lead to another search below.
    const int leftResult = ReachStaveEnds(trace, 0, kLeft);
    ExtendTraceLines(trace, kFollowType, kLeft);
    FindTraceEndClusters(trace, kLeft);
    const int rightResult = ReachStaveEnds(trace, 0, kRight);
    ExtendTraceLines(trace, kFollowType, kRight);
    FindTraceEndClusters(trace, kRight);
    TrimTrace(trace, 0);
    FindTraceEndClusters(trace, kLeft);
    FindTraceEndClusters(trace, kRight);

    // The ends are searched again while the search confirms nothing and the
    // end keeps moving.
    if (leftResult == 0) {
      for (int pass = 0; pass < kEndLoops; ++pass) {
        const int before = trace.header.leftMain.x;
        ExtendTraceLines(trace, kFollowType, kLeft);
        const int result = ReachStaveEnds(trace, 0, kLeft);
        FindTraceEndClusters(trace, kLeft);
        if (result != 0 || trace.header.leftMain.x == before) break;
      }
    }
    // The second search, in mode 1, runs whatever the first one gave, and it no longer extends the
    // lines between passes.
    for (int pass = 0; pass < kEndLoops; ++pass) {
      const int before = trace.header.leftMain.x;
      const int result = ReachStaveEnds(trace, 1, kLeft);
      FindTraceEndClusters(trace, kLeft);
      if (result != 0 || trace.header.leftMain.x == before) break;
    }
    if (rightResult == 0) {
      for (int pass = 0; pass < kEndLoops; ++pass) {
        ExtendTraceLines(trace, kFollowType, kRight);
        const int result = ReachStaveEnds(trace, 0, kRight);
        FindTraceEndClusters(trace, kRight);
        if (result != 0) break;
      }
    }
    for (int pass = 0; pass < kEndLoops; ++pass) {
      const int result = ReachStaveEnds(trace, 1, kRight);
      FindTraceEndClusters(trace, kRight);
      if (result != 0) break;
    }

    // Tested before the slot is written, so k never goes past kMaxStaves. Leaving the loop keeps
    // the staves already stored, and the steps after it still run on them.
    if (k > kMaxStaves) {
      std::string formatted = nv::LoadResString(IDS_TOO_MANY_STAVES);
      if (const size_t at = formatted.find("%d"); at != std::string::npos)
        formatted.replace(at, 2, std::to_string(kMaxStaves));
      Report(IDS_TOO_MANY_STAVES, IDS_CAPTION_WARNING, MB_ICONWARNING, formatted);
      break;
    }
    // The slot keeps the trace as it was before the last trim, while the record is built from the
    // trimmed one. A refused stave leaves k alone, so the next candidate overwrites the slot.
    m_traceTable->traces[k] = trace;
    TrimTrace(trace, 0);
    if (StoreStave(table, trace)) {
      ++k;
      // Together with the loop's own step this skips the entries taken: 5 taken at entry 10
      // continue at 15, and the next distance is measured from entry 14.
      i += taken - 1;
    }
    lastStaveRow = list.Entry(i).bestRow;
  }

  CheckStaveEnds(table);
  const bool systems = GetSystems();
  RemoveBackwardSamples();
  MeasureSkew();
  SplitSystemAtGap();
  // The next free trace slot, in the first words of slot 0.
  m_traceTable->traces[0].header.first = static_cast<int16_t>(k);
  // When the grouping fails the caller gets 0, although the stored records and traces remain in
  // their tables.
  return systems ? k - 1 : 0;
}

bool CRecogEngine::StoreStave(TStaveTable& table, const TStaveTrace& trace) {
  // Every refusal comes before the table is touched, so a false result leaves records, count and
  // current as they were.
  const int index = table.current;
  if (index < 0 || index >= kMaxStaves || trace.LineCount() < kStaffLines) return false;
  const TTraceHeader& h = trace.header;
  const int gap = h.gap, unit = m_unit;
  // The second cluster gives the end when at least as many lines stop there as at the main one.
  const int left = h.leftSecond.count >= h.leftMain.count ? h.leftSecond.x : h.leftMain.x;
  const int right = h.rightSecond.count >= h.rightMain.count ? h.rightSecond.x : h.rightMain.x;

  int longest = 0;  // words of the longest point list
  for (int slot = h.first; slot < h.first + kStaffLines; ++slot)
    longest = std::max(longest, 2 * trace.Line(slot).PointCount());
  // Two words make a point: 8 points give 4 steps and 9 samples, 5 points give 2 and 5, a single
  // point gives 1 and 3.
  const int steps = longest > 15 ? 4 : longest >= 4 ? longest / 4 : 1;
  const int samples = 2 * steps + 1;

  TStaveRecord stave{};
  stave.lineGap = gap;
  stave.left = left;
  stave.right = right;
  stave.sampleCount = samples;
  const int length = right - left;
  const int t = length >> steps;
  stave.samples[0].x = left;
  stave.samples[samples - 1].x = right;
  for (int j = 1; j < steps; ++j) {
    // Distances double away from both ends, so samples are densest there: a length of 1600 in 4
    // steps gives 100, 200, 400, then 800 in the middle, and 1200, 1400, 1500.
    stave.samples[j].x = left + (1 << (j - 1)) * t;
    stave.samples[samples - 1 - j].x = right - (1 << (j - 1)) * t;
  }
  stave.samples[steps].x = (left + (1 << (steps - 1)) * t + right - (1 << (steps - 1)) * t) >> 1;
  for (int m = 0; m < kStaffLines; ++m) {
    const int slot = h.first + m;
    const TTraceLine& line = trace.Line(slot);
    if (line.PointCount() < 1) return false;
    stave.samples[0].y[m] = line.FirstPoint().y;
    stave.samples[samples - 1].y[m] = line.LastPoint().y;
    for (int j = 1; j + 1 < samples; ++j)
      stave.samples[j].y[m] = TraceLineYAt(trace, stave.samples[j].x, slot);
  }

  if (length < Width() / 8) return false;
  const int closest = std::min((gap + 1) / 2, 2 * unit);
  for (int j = 0; j <= steps; ++j)
    for (int m = 0; m + 1 < kStaffLines; ++m)
      if (stave.samples[j].y[m + 1] - stave.samples[j].y[m] < closest) return false;
  // A solid block with long edges is no stave.
  int filled = 0;
  for (int j = 1; j + 1 < samples; ++j) {
    const TStaveSample& sample = stave.samples[j];
    const int tall = sample.y[4] - sample.y[0];
    if (tall > 1999) return false;
    const TShortRect rect = Clipped(std::max(stave.samples[j - 1].x, sample.x - tall), sample.y[0],
                                    std::min(stave.samples[j + 1].x, sample.x + tall), sample.y[4]);
    const TRunProfile rows = RowProfileOf(m_runImage, rect);
    long black = 0;
    for (int r = 0; r < rows.Size(); ++r) black += rows[r];
    if (static_cast<long>(rect.Width()) * rect.Height() * 9 / 10 < black) ++filled;
  }
  // With 4 steps, 5 of the 7 inner samples must be more than nine tenths black to refuse the
  // stave; with 1 or 2 steps one is enough.
  if (filled > 0 && filled >= 2 * steps - 3) return false;

  table.records[index] = stave;
  ++table.count;
  ++table.current;
  return true;
}
