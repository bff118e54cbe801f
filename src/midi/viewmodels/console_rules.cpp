/*
 * Computes the playback console's figures and window geometry: volume percentages, transposition
 * items, scroll steps, drag rectangles and the reaction to an update code. These functions work
 * from their arguments and constant tables alone, so they can be called in any order. Only
 * CPositionReportGate keeps state, a count of reports still to drop, so it must be asked once per
 * report, in the order of arrival.
 */
#include "midi/viewmodels/console_rules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "midi/viewmodels/console_kit_rules.h"

double PortVolumePercent(int value) {
  return value * 100.0 / kPortVolumeMax;
}

int RoundedPortVolumePercent(int value) {
  return static_cast<int>(std::floor(PortVolumePercent(value) + 0.5));
}

int PortVolumeFromPercent(int percent) {
  // 50 percent gives 32767, as the division drops the half; RoundedPortVolumePercent turns that
  // back into 50, so whole percents from 0 to 100 survive the round trip.
  return percent * kPortVolumeMax / 100;
}

std::vector<TTranspositionItem> MakeTranspositionItems() {
  std::vector<TTranspositionItem> items;
  for (int value = kConsoleTranspositionRange; value >= -kConsoleTranspositionRange; --value) {
    items.push_back({std::to_string(value), value});
  }
  return items;
}

int TranspositionItemIndex(int value) {
  // MakeTranspositionItems lists downwards, so the index is the distance from the top: 24 gives 0,
  // 0 gives 24, -24 gives 48.
  return kConsoleTranspositionRange -
         std::clamp(value, -kConsoleTranspositionRange, kConsoleTranspositionRange);
}

std::string FormatBarBeat(int bar, int beat) {
  char text[32];
  std::snprintf(text, sizeof text, "%d:%d", bar, beat);
  return text;
}

namespace {
struct TReactionRow {
  int code;
  TConsoleReaction reaction;
};

constexpr TConsoleReaction Refresh(int first, int last) {
  TConsoleReaction r;
  r.refresh[0] = {first, last};
  return r;
}

constexpr TConsoleReaction Rebuild() {
  TConsoleReaction r;
  r.rebuild = true;
  return r;
}

constexpr TConsoleReaction PlayState() {
  TConsoleReaction r;
  r.transport = r.position = r.tempo = true;
  r.refresh[0] = {10, 14};
  r.refresh[1] = {4, 7};
  return r;
}

constexpr TConsoleReaction TempoOnly() {
  TConsoleReaction r;
  r.tempo = true;
  return r;
}

constexpr std::array<TReactionRow, 12> kReactions{{
    {0, Refresh(0, 15)},
    {5, Rebuild()},
    {6, Rebuild()},
    {8, Rebuild()},
    {9, Rebuild()},
    {13, PlayState()},
    {14, TempoOnly()},
    {15, Refresh(10, 11)},
    {16, Refresh(12, 13)},
    {17, Refresh(14, 14)},
    {18, Refresh(4, 7)},
    {19, Rebuild()},
}};
}  // namespace

TConsoleReaction ConsoleReactionTo(int code) {
  for (const TReactionRow& row : kReactions) {
    if (row.code == code) return row.reaction;
  }
  // Both default ranges run from 0 to -1, so a code without a row refreshes no column.
  return {};
}

bool CPositionReportGate::Accept(bool dragging) {
  if (dragging) {
    // Each report during the drag restarts the count, so the two after the last of them are
    // dropped and the third applies.
    m_skip = kSkippedReports;
    return false;
  }
  if (m_skip > 0) {
    --m_skip;
    return false;
  }
  return true;
}

int StepControllerValue(int value, int code, int position) {
  switch (code) {
    case nv::kScrollLineUp: return std::max(value - 1, 0);
    case nv::kScrollLineDown: return std::min(value + 1, 127);
    case nv::kScrollPageUp: return std::max(value - 10, 0);
    case nv::kScrollPageDown: return std::min(value + 10, 127);
    case nv::kScrollThumbPosition:
    case nv::kScrollThumbTrack: return std::clamp(position, 0, 127);
    case nv::kScrollTop: return 0;
    case nv::kScrollBottom: return 127;
    default: return value;
  }
}

namespace {
// One axis of the clamp: the edges cut to the area, then widened back.
void ClampSpan(int32_t& low, int32_t& high, int32_t areaLow, int32_t areaHigh, int32_t smallest) {
  low = std::max(low, areaLow);
  high = std::min(high, areaHigh);
  if (high - low >= smallest) return;
  // With area 0..1000, smallest 300 and edges 900..1200, the cut leaves 100, so low moves to 700.
  // In an area only 200 wide, low stops at the area's edge and high ends 100 past it.
  low = std::max(areaLow, high - smallest);
  if (high - low < smallest) high = low + smallest;
}
}  // namespace

CRect ClampConsoleRect(CRect window, CRect workArea, CSize smallest) {
  ClampSpan(window.left, window.right, workArea.left, workArea.right, smallest.cx);
  ClampSpan(window.top, window.bottom, workArea.top, workArea.bottom, smallest.cy);
  return window;
}

ConsoleHit ConsoleHitTest(CPoint point, CSize window, int border) {
  if (point.y < border) return ConsoleHit::kTop;
  if (point.y >= window.cy - border) return ConsoleHit::kBottom;
  return ConsoleHit::kCaption;
}

CRect SizeConsoleRect(CRect start, ConsoleHit edge, int dy, int smallestHeight) {
  // The limit is measured from the edge that stays: top 100, bottom 400, smallest 200 and dy 150
  // stop the top at 200.
  if (edge == ConsoleHit::kTop)
    start.top = std::min(start.top + dy, start.bottom - smallestHeight);
  else if (edge == ConsoleHit::kBottom)
    start.bottom = std::max(start.bottom + dy, start.top + smallestHeight);
  return start;
}
