// The velocity and tempo lanes of a staff line.
#include <algorithm>
#include <map>
#include <set>

#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/system.h"
#include "notation/dynamics_chunk_data.h"
#include "notation/layout_pools.h"
#include "notation/long_chunk.h"
#include "notation/note_chunk.h"
#include "notation/simple_measure_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/tempo_change.h"
#include "notation/tempo_chunk_data.h"
#include "notation/vertical_event_chunk.h"
#include "render/controller_lanes.h"
#include "render/layout_painter.h"
#include "render/staff_line_layout.h"
#include "render/system_line_layout.h"

namespace lanes {

// The events must come in playing order. Example with bars of 1920: events at 960 in one bar and
// at 0 and 480 in the next give 960, 1920 and 2400. Only bars that hold a listed event add their
// length.
std::vector<int64_t> GetContinuousTimes(const std::vector<const CVerticalEventChunk*>& events) {
  std::vector<int64_t> times;
  int64_t sum = 0;
  const CMeasure* bar = nullptr;
  for (const CVerticalEventChunk* event : events) {
    const CMeasure* measure = event->GetMeasure();
    // Each bar the walk leaves adds its length, so that times run on from
    // the first event's bar start.
    if (bar && measure != bar) sum += bar->GetBarLength();
    bar = measure;
    times.push_back(event->GetTime() + sum);
  }
  return times;
}

std::pair<int64_t, int64_t> GetSpanTimes(const std::vector<const CVerticalEventChunk*>& events) {
  if (events.empty()) return {0, 0};
  const std::vector<int64_t> times = GetContinuousTimes(events);
  // The first event's own time equals times.front(), as nothing has been added yet. Start, end and
  // the list from GetContinuousTimes thus share one origin and can be compared directly.
  return {events.front()->GetTime(), times.back()};
}

}  // namespace lanes

namespace {

// The tag is checked before the static_cast, and callers rely on a true result for the same cast.
// Events without note heads get no velocity mark.
bool HasNoteHeads(const CChunk* chunk) {
  return chunk && chunk->GetTag() == tags::kVerticalEvent &&
         static_cast<const CVerticalEventChunk*>(chunk)->CountNoteHeads() > 0;
}

// A lane point keeps its chunk without attaching to it: the chunk's item
// list belongs to the display item pool.
void SetLanePoint(TDisplayListItem& item, CChunk* chunk, const CRect& rect, int32_t value,
                  uint8_t kind, IStaffLine* staffLine) {
  item.left = rect.left;
  item.top = rect.top;
  item.right = rect.right;
  item.bottom = rect.bottom;
  item.chunk = chunk;
  item.value = value;
  item.kindFlags = kind;
  item.staffLine = staffLine;
}

bool IsTempoMark(ChunkTag tag) {
  return tag == tags::kTempoMark || tag == tags::kTempoWord;
}

// The vertical events a dynamics span covers, in order, each once.
std::vector<const CVerticalEventChunk*> CoveredEvents(const CDynamicsChunkData& span) {
  std::vector<const CVerticalEventChunk*> events;
  // Only neighbouring repeats are dropped, so stems that share an event have to stand next to each
  // other in the span's list.
  for (const CStemChunk* stem : span.GetCoveredStems())
    if (const CVerticalEventChunk* event = stem ? stem->GetVe() : nullptr)
      if (events.empty() || events.back() != event) events.push_back(event);
  return events;
}

// (x in the line, time in the bar) of the measure's vertical events.
std::vector<std::pair<int32_t, int64_t>> EventTimes(const CMeasure& measure) {
  std::vector<std::pair<int32_t, int64_t>> events;
  for (const CMeasureChunk* chunk : measure.GetChunks())
    if (chunk->GetTag() == tags::kVerticalEvent)
      events.emplace_back(measure.GetX() + chunk->GetX(),
                          static_cast<const CVerticalEventChunk*>(chunk)->GetTime());
  // Sorted by x, since MapToMeasure looks for neighbours from left to right and would otherwise
  // depend on the order of the chunks.
  std::sort(events.begin(), events.end());
  return events;
}

// Linear interpolation in whole numbers, with the fraction cut off: x 150 between (100, 0) and
// (200, 480) gives 240. Two equal x values return y0, which avoids a division by zero.
int64_t Lerp(int64_t x, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  return x1 == x0 ? y0 : y0 + (y1 - y0) * (x - x0) / (x1 - x0);
}

// Where a mark at x in its measure falls on another staff line's measure
// of the same bar: the mark's time between its neighbouring events, then
// the x of that time between the other measure's events.
int32_t MapToMeasure(const CMeasure& own, int32_t x, const CMeasure& other) {
  // Kept in a local variable because left and right point into it. The loop leaves left at the
  // last event at or before x and right at the first one after it.
  const auto events = EventTimes(own);
  const std::pair<int32_t, int64_t>* left = nullptr;
  const std::pair<int32_t, int64_t>* right = nullptr;
  for (const auto& event : events) {
    if (event.first <= x)
      left = &event;
    else if (!right)
      right = &event;
  }
  // With no events in its own measure there is no time to go by, and x is returned unchanged.
  if (!left && !right) return x;
  // A missing neighbour is replaced by the bar's edge: time 0 at the measure's x, or the full bar
  // length at its right end.
  const int64_t leftX = left ? left->first : own.GetX();
  const int64_t leftTime = left ? left->second : 0;
  const int64_t rightX = right ? right->first : own.GetX() + own.GetBarWidth();
  const int64_t rightTime = right ? right->second : own.GetBarLength();
  // Example: own events at x 100 (time 0) and x 300 (time 960) put a mark at x 200 at time 480. If
  // the other measure has events at x 120 (time 0) and x 220 (time 480), the result is 220.
  const int64_t time = Lerp(x, leftX, leftTime, rightX, rightTime);

  int64_t belowX = other.GetX(), belowTime = 0;
  int64_t aboveX = other.GetX() + other.GetBarWidth(), aboveTime = other.GetBarLength();
  bool aboveFound = false;
  for (const auto& [eventX, eventTime] : EventTimes(other)) {
    // The strict comparison makes an event at exactly this time the upper neighbour, so the mark
    // lands on that event's x without rounding.
    if (eventTime < time) {
      belowX = eventX;
      belowTime = eventTime;
    } else if (!aboveFound) {
      aboveX = eventX;
      aboveTime = eventTime;
      aboveFound = true;
    }
  }
  return static_cast<int32_t>(Lerp(time, belowTime, belowX, aboveTime, aboveX));
}

}  // namespace

// One mark for each item with note heads. The old marks are released first, so building again
// replaces them instead of adding a second set.
void CStaffLineLayout::BuildVelocityItems() {
  ReleaseVelocityItems();
  for (int32_t index : m_chunkItems) {
    const TDisplayListItem* item = m_pools.items.Get(index);
    if (!item || !HasNoteHeads(item->chunk)) continue;
    const int32_t lane = m_pools.velocityItems.Acquire();
    TDisplayListItem* mark = m_pools.velocityItems.Get(lane);
    // The mark covers the 4 units left of the item and the whole lane height: at x 500 it runs
    // from 496 to 500. Its middle, 498, is where DrawVelocityLane draws and where
    // SetVelocitiesAlongLine reads the pen, so the three offsets belong together.
    const int32_t x = item->left;
    SetLanePoint(*mark, item->chunk,
                 CRect(x - 4, static_cast<int32_t>(lanes::kOwnStaffWord | lanes::kLaneBottom), x,
                       static_cast<int32_t>(lanes::kOwnStaffWord | lanes::kLaneTop)),
                 x - 4, TDisplayListItem::kVelocityItem, this);
    m_velocityItems.push_back(lane);
  }
  m_velocityItemsBuilt = true;
}

// Collects points from all staff lines of the system in order of x, gradual changes first and
// single marks second, and only then turns them into pool items.
void CStaffLineLayout::BuildTempoItems() {
  ReleaseTempoItems();
  struct TPoint {
    int32_t x, y;
    CChunk* chunk;
  };
  std::vector<TPoint> points;
  // Inserts before the first point whose x is not smaller, so of two points with the same x the
  // one added later comes first.
  auto insert = [&](TPoint point) {
    auto at =
        std::find_if(points.begin(), points.end(), [&](const TPoint& p) { return p.x >= point.x; });
    points.insert(at, point);
  };
  // Gradual tempo changes first: eleven points from their start to their
  // end tempo after the tempo before them, then back to that tempo.
  std::set<const CAccelerandoChunkData*> laidOut;
  for (const auto& staffLine : m_pLine->GetStaffLines())
    for (const CMeasure* measure : staffLine->GetMeasures())
      for (CMeasureChunk* chunk : measure->GetChunks()) {
        const auto* segment = dynamic_cast<const CAccelerandoChunk*>(chunk);
        const CAccelerandoChunkData* span = segment ? segment->GetTempoChange() : nullptr;
        const CVerticalEventChunk* first = span ? span->GetFirstCoveredEvent() : nullptr;
        const CVerticalEventChunk* last = span ? span->GetLastCoveredEvent() : nullptr;
        if (!first || !last || !first->GetMeasure() || !last->GetMeasure()) continue;
        // Every segment of a span names the whole span: it is laid out
        // once, also when all its events stand in one bar.
        if (!laidOut.insert(span).second) continue;
        m_accelerandoBars[0] = first->GetMeasure()->GetBar()->GetIndex();
        m_accelerandoBars[1] = last->GetMeasure()->GetBar()->GetIndex();
        const int32_t x1 = first->GetMeasure()->GetX() + first->GetX();
        const int32_t x2 = last->GetMeasure()->GetX() + last->GetX();
        const auto at =
            std::find_if(points.begin(), points.end(), [&](const TPoint& p) { return p.x >= x1; });
        // The base is the tempo of the last point left of the span, read back from its y, or the
        // default tempo when no point lies before it.
        const int32_t base =
            at == points.begin() ? lanes::kDefaultTempo : lanes::YToTempo((at - 1)->y);
        int32_t endWidth = 0;
        if (const TDisplayListItem* item = last->FindDisplayItemOnStaff(nullptr))
          endWidth = item->right - item->left;
        // Gathered separately and inserted as one block: adding to points inside the loop could
        // invalidate the iterator at, and the block keeps the order of the span's points.
        std::vector<TPoint> inserted;
        for (const lanes::TTempoPoint& point : lanes::GradualTempoPoints(
                 x1, x2, span->GetBeginTempo(), span->GetEndTempo(), base, endWidth))
          inserted.push_back({point.x, point.y, chunk});
        points.insert(at, inserted.begin(), inserted.end());
      }
  for (const auto& staffLine : m_pLine->GetStaffLines())
    for (const CMeasure* measure : staffLine->GetMeasures())
      for (CMeasureChunk* chunk : measure->GetChunks()) {
        if (!IsTempoMark(chunk->GetTag())) continue;
        const auto* tempo = dynamic_cast<const ITempoChange*>(chunk);
        if (!tempo) continue;
        int32_t x = measure->GetX() + chunk->GetX();
        // Equal times can stand at different x on another staff, so a mark from there is moved to
        // this staff line's spacing. If this staff line has no measure for the bar, the mark is
        // left out.
        if (staffLine.get() != this) {
          const CMeasure* mine = nullptr;
          for (const CMeasure* each : m_measures)
            if (each->GetBar() == measure->GetBar()) mine = each;
          if (!mine) continue;
          x = MapToMeasure(*measure, x, *mine);
        }
        insert({x, lanes::TempoToY(tempo->GetMidiTempo()), chunk});
      }
  for (const TPoint& point : points) {
    const int32_t index = m_pools.tempoItems.Acquire();
    TDisplayListItem* item = m_pools.tempoItems.Get(index);
    // Top and bottom are both the tempo's y, and DrawTempoLane reads it back from top.
    SetLanePoint(*item, point.chunk, CRect(point.x, point.y, point.x + 5, point.y), point.x,
                 TDisplayListItem::kTempoItem, this);
    m_tempoItems.push_back(index);
  }
  m_tempoItemsBuilt = true;
}

// Works in two passes: each event first gets the height of its average velocity, then hairpins
// replace the heights of the events they cover. Drawing waits until both are done.
void CStaffLineLayout::DrawVelocityLane(ILayoutPainter& painter) {
  if (IsOssia()) return;
  if (!m_velocityItemsBuilt) BuildVelocityItems();
  // (chunk item, lane y) in the order of the items.
  std::vector<std::pair<int32_t, int32_t>> heights;
  std::map<const CChunk*, size_t> markOfEvent;
  for (int32_t index : m_chunkItems) {
    const TDisplayListItem* item = m_pools.items.Get(index);
    if (!item || !HasNoteHeads(item->chunk)) continue;
    const auto* event = static_cast<const CVerticalEventChunk*>(item->chunk);
    // The size taken before the append is the index of the entry about to be added, which lets the
    // hairpin pass find it by event.
    markOfEvent.emplace(event, heights.size());
    heights.emplace_back(index, lanes::VelocityToY(event->GetAverageVelocity()));
  }
  for (int32_t index : m_chunkItems) {
    const TDisplayListItem* item = m_pools.items.Get(index);
    const auto* segment = item ? dynamic_cast<const CLongChunk*>(item->chunk) : nullptr;
    const auto* span =
        segment ? dynamic_cast<const CDynamicsChunkData*>(segment->GetData()) : nullptr;
    if (!span) continue;
    const int32_t a = span->GetBeginVelocity();
    const int32_t b = span->GetEndVelocity();
    const auto events = CoveredEvents(*span);
    // A span with equal begin and end velocity has no slope to apply, so the notes keep their own
    // heights.
    if (a == b || events.empty()) continue;
    const auto [t0, tEnd] = lanes::GetSpanTimes(events);
    const std::vector<int64_t> times = lanes::GetContinuousTimes(events);
    for (size_t i = 0; i < events.size(); ++i) {
      auto found = markOfEvent.find(events[i]);
      // A covered event without a mark on this staff line is skipped, but it has already counted
      // in the times, so the slope runs through it unbroken.
      if (found == markOfEvent.end()) continue;
      const int32_t own = events[i]->GetAverageVelocity();
      // Only notes left at the default velocity follow the hairpin.
      const int32_t velocity = own == lanes::kDefaultNoteVelocity
                                   ? lanes::HairpinVelocityAt(a, b, t0, tEnd, times[i])
                                   : own;
      // Overwrites the entry, so where two spans cover the same event the one later in the item
      // order wins.
      heights[found->second].second = lanes::VelocityToY(velocity);
    }
  }
  for (const auto& [index, y] : heights)
    painter.DrawVelocityMark(this, m_pools.items.Get(index)->left - 2, y);
}

void CStaffLineLayout::DrawTempoLane(ILayoutPainter& painter) {
  if (IsOssia()) return;
  if (!m_tempoItemsBuilt) BuildTempoItems();
  const std::vector<TBarEntry>& entries = m_pLine->GetBarEntries();
  // The line ends at the sum of the bar widths less the courtesy space at the bar ends: bars of
  // 3000 and 2800 with 400 on the second give 5400. The index test covers a list of entries
  // shorter than the measures.
  int32_t end = 0;
  for (size_t i = 0; i < m_measures.size(); ++i)
    end += m_measures[i]->GetBarWidth() - (i < entries.size() ? entries[i].courtesyEnd : 0);
  const CSystem* first = m_pLine->GetFirstBar();
  int32_t y = lanes::TempoToY(first ? first->GetStartTempo() : lanes::kDefaultTempo);
  // Each item adds two points, one at the old height and one at the new, which makes steps.
  // Starting at y 50 with a mark at x 300 and y 80, the points are (0, 50), (300, 50), (300, 80)
  // and (end, 80).
  std::vector<CPoint> points{{0, y}};
  for (int32_t index : m_tempoItems) {
    const TDisplayListItem* item = m_pools.tempoItems.Get(index);
    points.emplace_back(item->left, y);
    y = item->top;
    points.emplace_back(item->left, y);
  }
  points.emplace_back(end, y);
  painter.DrawTempoLine(this, points);
}

// Sets the notes under a pen stroke and returns whether any changed. A stroke without horizontal
// extent is refused at once. The marks need no rebuilding afterwards, since they hold no velocity
// and the lane reads it from the events when drawn.
bool CStaffLineLayout::SetVelocitiesAlongLine(COperationManager& manager, int32_t x1, uint32_t y1,
                                              int32_t x2, uint32_t y2) {
  if (x1 == x2) return false;
  if (!m_velocityItemsBuilt) BuildVelocityItems();
  bool changed = false;
  for (int32_t index : m_velocityItems) {
    const TDisplayListItem* item = m_pools.velocityItems.Get(index);
    if (!item || !HasNoteHeads(item->chunk)) continue;
    const auto velocity = lanes::PenVelocityAt(x1, y1, x2, y2, item->left + 2);
    if (!velocity) continue;
    const auto* event = static_cast<const CVerticalEventChunk*>(item->chunk);
    // Compared with the average of the event, so a chord that already averages the pen's value
    // keeps the differences between its heads. Otherwise every head gets the same velocity.
    if (*velocity == event->GetAverageVelocity()) continue;
    std::vector<CNoteChunk*> heads;
    event->CollectNoteHeads(heads);
    for (CNoteChunk* head : heads) head->SetVelocityWithUndo(manager, *velocity);
    changed = true;
  }
  return changed;
}

bool CStaffLineLayout::RemoveTempoMarksBetween(COperationManager& manager, int32_t x1, int32_t x2) {
  // Marks are collected first and deleted afterwards, because deleting inside the loop could
  // change the chunk list being walked.
  std::vector<CMeasureChunk*> doomed;
  for (const CMeasure* measure : m_measures)
    for (CMeasureChunk* chunk : measure->GetChunks()) {
      // Only kTempoMark chunks in this staff line's own measures are removed. Tempo words, and
      // marks that the lane shows from other staves, stay.
      if (chunk->GetTag() != tags::kTempoMark) continue;
      const int32_t x = measure->GetX() + chunk->GetX();
      // The start of the stroke is excluded and its end included, in either direction. From 100 to
      // 200 a mark at 200 goes and one at 100 stays; from 200 to 100 it is the other way round.
      // Equal ends remove nothing.
      if ((x1 < x && x <= x2) || (x2 <= x && x < x1)) doomed.push_back(chunk);
    }
  for (CMeasureChunk* chunk : doomed) chunk->DeleteWithUndo(manager);
  if (doomed.empty()) return false;
  // Tempo items hold plain chunk pointers, so they are rebuilt at once rather than left pointing
  // at the deleted marks.
  BuildTempoItems();
  return true;
}
