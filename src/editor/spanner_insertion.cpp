/*
 * Inserts slurs, hairpins, ottavas, trills, tempo words, tuplets, arpeggios and pedal lines as
 * undo steps. Line spanners and tuplets share one path: FindRange reduces the selection to one
 * staff and yields the two ends and the vertical extent, the data object is created and given its
 * settings, and Finish closes the step and lays the part out. If creation fails, the step is
 * cancelled. Pedal lines take their ends from click coordinates instead, and arpeggios walk down
 * the staves of the part. Whatever is needed from the position's staff line has to be read before
 * Finish lays the part out.
 */
#include "editor/spanner_insertion.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <memory>
#include <string>

#include "editor/selection_rect.h"
#include "editor/selection_set.h"
#include "editor/stem_voice_commands.h"
#include "history/arpeggio_operations.h"
#include "history/operation_manager.h"
#include "model/chunk_list_manager.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/staff.h"
#include "model/system_manager.h"
#include "notation/arpeggio_chunk.h"
#include "notation/duration_chunk.h"
#include "notation/guitar_chord_chunk.h"
#include "notation/item_pools.h"
#include "notation/long_chunk_data.h"
#include "notation/note_chunk.h"
#include "notation/palette_tools.h"
#include "notation/pedal_chunk_data.h"
#include "notation/slur_chunk.h"
#include "notation/tuplet_chunk_data.h"
#include "notation/vertical_event_chunk.h"
#include "platform/string_ids.h"
#include "render/display_list.h"
#include "render/staff_line_layout.h"

namespace {

// Decides which selected chunks count towards a spanner's minimum and can become its ends;
// MakeFilter supplies the matching list manager.
enum class Filter { kStems, kEvents, kDurations };
// The order of the settings after the voice.
enum class Order { kFlipSlur, kHiddenThenPlacement, kPlacementThenHidden };

// One table row describes a tool completely, so InsertLineSpanner needs no code per tool. A new
// line spanner is a new row, and the array size must grow with it.
struct TLineSpanner {
  int32_t tool;
  uint32_t stepName;
  ChunkTag dataTag;
  int32_t kind;
  Filter filter;
  // Counted after the filter and the staff restriction, not on the raw selection.
  size_t minimum;
  // Offset from the notes in position-word units; 0 for the slur, which
  // places itself.
  int32_t offset;
  // When false, the selection's voice is ignored and the new data keeps the voice it was created
  // with.
  bool withVoice;
  Order order;
  // Overrides the band's direction in the placement, so the spanner goes above even when the band
  // was drawn upward.
  bool alwaysAbove;
  bool recalc;
};

// A staff step is 256 units in a position word, so these distances are three and five steps from
// the outermost note.
constexpr int32_t kNear = 768;
constexpr int32_t kFar = 1280;

// Rows with a minimum of 1 can span a single object, because FindRange widens the range by one
// position at each end. The slur and the crescendo and decrescendo rows need two stems. Only the
// slur leaves the spanners without a recalculation in Finish.
constexpr std::array<TLineSpanner, 11> kLineSpanners{{
    {nv::kToolLegato, IDS_INSERT_LEGATO, MakeTag("slu-"), 0, Filter::kStems, 2, 0, true,
     Order::kFlipSlur, false, false},
    {nv::kToolCrescendoHairpin, IDS_INSERT_CRESCENDO, MakeTag("dyn-"), 1, Filter::kStems, 2, kFar,
     true, Order::kHiddenThenPlacement, false, true},
    {nv::kToolDecrescendoHairpin, IDS_INSERT_DECRESCENDO, MakeTag("dyn-"), 2, Filter::kStems, 2,
     kFar, true, Order::kHiddenThenPlacement, false, true},
    {nv::kToolCrescendoWord, IDS_INSERT_CRESCENDO, MakeTag("cre-"), 1, Filter::kStems, 2, kNear,
     true, Order::kHiddenThenPlacement, false, true},
    {nv::kToolDecrescendoWord, IDS_INSERT_DECRESCENDO, MakeTag("cre-"), 2, Filter::kStems, 2, kNear,
     true, Order::kHiddenThenPlacement, false, true},
    {nv::kToolRitenuto, IDS_INSERT_RITENUTO, MakeTag("acc-"), 9, Filter::kEvents, 1, kNear, false,
     Order::kPlacementThenHidden, false, true},
    {nv::kToolAccelerando, IDS_INSERT_ACCELERANDO, MakeTag("acc-"), 3, Filter::kEvents, 1, kNear,
     false, Order::kPlacementThenHidden, false, true},
    {nv::kToolDecel, IDS_INSERT_DECELERANDO, MakeTag("acc-"), 4, Filter::kEvents, 1, kNear, false,
     Order::kPlacementThenHidden, false, true},
    {nv::kToolOttavaAlto, IDS_INSERT_OTTAVA_ALTO, MakeTag("al8-"), 5, Filter::kStems, 1, kFar, true,
     Order::kPlacementThenHidden, false, true},
    {nv::kToolOttavaBasso, IDS_INSERT_OTTAVA_BASSO, MakeTag("al8-"), 6, Filter::kStems, 1, kFar,
     true, Order::kPlacementThenHidden, false, true},
    {nv::kToolTrill, IDS_INSERT_TRILL, MakeTag("tri-"), 0, Filter::kStems, 1, kNear, true,
     Order::kHiddenThenPlacement, true, true},
}};

// count notes are played in the time of inTheTimeOf: the triplet row reads 3 in the time of 2.
struct TTupletTool {
  int32_t tool, count, inTheTimeOf;
};
// The duplet is the one row with fewer notes than the time they fill, 2 in the time of 3.
constexpr std::array<TTupletTool, 6> kTupletTools{{{nv::kToolDuplet, 2, 3},
                                                   {nv::kToolTriplet, 3, 2},
                                                   {nv::kToolQuadruplet, 4, 3},
                                                   {nv::kToolQuintuplet, 5, 4},
                                                   {nv::kToolSextuplet, 6, 4},
                                                   {nv::kToolSeptuplet, 7, 4}}};
constexpr int32_t kCustomTupletTool = nv::kToolCustomRhythmicGroup;

constexpr int32_t kNotchedPedalTool = nv::kToolPedalNotchedLine;
constexpr int32_t kPlainPedalTool = nv::kToolPedalPlainLine;

// The nearest a spanner comes to the staff: six steps below its bottom
// line, six above its top line.
constexpr uint32_t kLowestPlace = 0x87FFA00;
// With 0x100 units a step and the bottom line at 0x8800000, six steps below gives 0x87FFA00. The
// top line lies eight steps up, and six more make 0xE00.
constexpr uint32_t kHighestPlace = 0x8800E00;

// The event that places a selected chunk.
CVerticalEventChunk* EventOf(CChunk* chunk) {
  // An event places itself; a duration chunk is placed by the event it belongs to, which can be
  // null. For other chunks the result is null too, so callers have to check it.
  if (auto* event = dynamic_cast<CVerticalEventChunk*>(chunk)) return event;
  auto* duration = dynamic_cast<CDurationChunk*>(chunk);
  return duration ? duration->GetVe() : nullptr;
}

// Each enumerator needs a case here, because FindRange uses the result without a null check.
std::unique_ptr<CTaggedChunkListManager> MakeFilter(Filter filter) {
  switch (filter) {
    case Filter::kStems: return std::make_unique<CStemListManager>();
    case Filter::kEvents: return std::make_unique<CVeListManager>();
    case Filter::kDurations: return std::make_unique<CDurationChunkListManager>();
  }
  return nullptr;
}

// The selected objects of the filter on the current staff, in score order,
// with the measures and positions the spanner runs between; empty when
// fewer than the minimum.
struct TRange {
  std::vector<CChunk*> entries;
  CMeasure* startMeasure = nullptr;
  MeasurePos startPosition = 0;
  CMeasure* endMeasure = nullptr;
  MeasurePos endPosition = 0;
  uint32_t lowest = 0;
  uint32_t highest = 0;
  // Test this rather than the entries: they can be filled while the measures are still null,
  // namely when the first or last entry has no event.
  bool IsValid() const { return startMeasure && endMeasure; }
};

TRange FindRange(const TStructurePosition& at, const TSpannerSelection& selection, Filter filter,
                 size_t minimum) {
  TRange range;
  const CStaff* staff = at.staffLine ? at.staffLine->GetStaff() : nullptr;
  if (!staff || selection.chunks.empty()) return range;
  std::unique_ptr<CTaggedChunkListManager> list = MakeFilter(filter);
  // The minimum is checked after each narrowing. Two selected stems on different staves pass the
  // first test but leave one on this staff, too few for a slur.
  if (list->Collect(selection.chunks) < minimum || list->KeepStaff(staff) < minimum) return range;
  // The front and back entries become the two ends, so they must be in score order, whatever order
  // the chunks were selected in.
  list->Sort();
  range.entries = list->GetList();
  CVerticalEventChunk* first = EventOf(range.entries.front());
  CVerticalEventChunk* last = EventOf(range.entries.back());
  if (!first || !last) return range;
  // Events at the very start or end of a bar keep the spanner's ends inside it.
  range.startMeasure = first->GetMeasure();
  // One position of margin on each side puts the first and last event inside the range. An event
  // at 120 starts it at 119; one at 0 would give -1 and is held at 0.
  range.startPosition = std::clamp(first->GetPosition() - 1, 0, kMeasureEnd);
  range.endMeasure = last->GetMeasure();
  range.endPosition = std::clamp(last->GetPosition() + 1, 0, kMeasureEnd);
  // The first entry is known to have an event by now, so the starting value of lowest is replaced
  // at least once. Entries without an event do not affect the extent.
  int32_t lowest = INT32_MAX;
  int32_t highest = 0;
  for (CChunk* entry : range.entries)
    if (const CVerticalEventChunk* event = EventOf(entry)) {
      lowest = std::min(lowest, event->GetMinBottomPosition());
      highest = std::max(highest, event->GetMaxTopPosition());
    }
  range.lowest = static_cast<uint32_t>(lowest);
  range.highest = static_cast<uint32_t>(highest);
  return range;
}

// The highest point of the chord diagrams the range runs over at the staff
// unit; 0 when there are none. A diagram keeps its low default position word
// and rises far above it, so its own word says nothing of how high it reaches.
uint32_t ChordDiagramTop(const TRange& range, int32_t unit) {
  int32_t highest = 0;
  // Walks forward measure by measure until the end measure has been searched, or until the chain
  // runs out.
  for (CMeasure* measure = range.startMeasure; measure; measure = measure->GetNextMeasure()) {
    for (CMeasureChunk* chunk : measure->GetChunks()) {
      // Hidden diagrams take no room, so they do not push a spanner up.
      if (chunk->GetTag() != tags::kGuitarChord || chunk->IsHidden()) continue;
      // Positions are compared only in the two outer measures, since those between lie wholly
      // inside the range. When start and end are the same measure, both tests apply to it.
      if ((measure == range.startMeasure && chunk->GetPosition() < range.startPosition) ||
          (measure == range.endMeasure && chunk->GetPosition() > range.endPosition))
        continue;
      highest = std::max(highest, static_cast<const CGuitarChordChunk*>(chunk)->GetTopWord(unit));
    }
    if (measure == range.endMeasure) break;
  }
  return static_cast<uint32_t>(highest);
}

void Place(COperationManager& manager, CLongChunkData& data, const TRange& range, bool upward,
           int32_t offset, int32_t unit) {
  // Chord diagrams matter only to a spanner placed above. If the notes reach 0x8801000 and a
  // diagram 0x8801800, the offset is added to the diagram's top.
  const uint32_t highest =
      upward ? range.highest : std::max(range.highest, ChordDiagramTop(range, unit));
  data.SetBasePitchWithUndo(manager, SpannerPlacement(upward, range.lowest, highest, offset));
}

void Finish(COperationManager& manager, const TStructurePosition& at, bool recalc) {
  // The order matters: the step is closed first, then the spanners are recalculated while the
  // staff line can still be used, and the layout, which replaces that line, comes last.
  manager.End();
  if (recalc && at.staffLine && at.staffLine->GetStaff())
    at.staffLine->GetStaff()->RecalcSpanners();
  if (at.part) at.part->Relayout();
}
}  // namespace

TSpannerSelection SpannerSelectionOf(const TListTriple& selection) {
  TSpannerSelection result;
  result.chunks = selection.GetChunks();
  // Without a band the direction counts as not upward, which places spanners above the notes.
  result.upward = selection.GetBand() && selection.GetBand()->IsUpward();
  // This can be kNoChunks or kMixedVoices instead of a real voice, and it is handed on in that
  // form.
  result.voice = selection.GetCommonVoice();
  return result;
}

// An upward band places the spanner below the notes, otherwise it goes above; the limit keeps it
// clear of the staff. With lowest 0x8800000 and d 768, the result 0x87FFD00 is too near, so
// 0x87FFA00 is used. With highest 0x8801000 the sum 0x8801300 lies beyond the limit and stands.
// The sums are made in 64 bits so that mixing signed and unsigned values cannot distort them.
uint32_t SpannerPlacement(bool upward, uint32_t lowest, uint32_t highest, int32_t d) {
  if (upward)
    return std::min(static_cast<uint32_t>(static_cast<int64_t>(lowest) - d), kLowestPlace);
  return std::max(static_cast<uint32_t>(static_cast<int64_t>(highest) + d), kHighestPlace);
}

bool InsertLineSpanner(COperationManager& manager, const TStructurePosition& at,
                       const TSpannerSelection& selection, int32_t tool, bool hidden) {
  const auto spanner = std::find_if(kLineSpanners.begin(), kLineSpanners.end(),
                                    [tool](const TLineSpanner& s) { return s.tool == tool; });
  if (spanner == kLineSpanners.end()) return false;
  const TRange range = FindRange(at, selection, spanner->filter, spanner->minimum);
  if (!range.IsValid()) return false;
  manager.Begin(spanner->stepName);
  CLongChunkData* data =
      CreateSpannerWithUndo(manager, spanner->dataTag, spanner->kind, range.startMeasure,
                            range.startPosition, range.endMeasure, range.endPosition);
  // Cancelling takes the place of End here, so a failed creation does not leave the step open.
  if (!data) {
    manager.Cancel();
    return false;
  }
  if (spanner->withVoice) data->SetVoiceWithUndo(manager, selection.voice);
  const bool upward = selection.upward && !spanner->alwaysAbove;
  // The staff line needs no check: FindRange gives an invalid range without one, and that has
  // already been refused.
  const int32_t unit = at.staffLine->GetStaffSpace();
  // The two placement cases differ only in the order in which their operations reach the undo
  // manager.
  switch (spanner->order) {
    case Order::kFlipSlur:
      data->HideWithUndo(manager, hidden);
      if (auto* slur = dynamic_cast<CSlurChunkData*>(data)) {
        // The covered objects are collected before the flip, so that the slur has them when its
        // side is set.
        slur->CollectCovered();
        slur->FlipWithUndo(manager, selection.upward);
      }
      break;
    case Order::kHiddenThenPlacement:
      data->HideWithUndo(manager, hidden);
      Place(manager, *data, range, upward, spanner->offset, unit);
      break;
    case Order::kPlacementThenHidden:
      Place(manager, *data, range, upward, spanner->offset, unit);
      data->HideWithUndo(manager, hidden);
      break;
  }
  Finish(manager, at, spanner->recalc);
  return true;
}

bool InsertTuplet(COperationManager& manager, const TStructurePosition& at,
                  const TSpannerSelection& selection, int32_t tool, int32_t n, int32_t m,
                  bool hidden, uint32_t modeWord) {
  TTupletTool ratio{tool, n, m};
  std::string label;
  if (tool == kCustomTupletTool) {
    // Only the custom ratio can be out of range, as the others come from the table.
    if (n <= 0 || m <= 0) return false;
    // Two ten-digit numbers, the colon and the terminator need 22 characters, so any pair of
    // positive values fits.
    char text[32];
    std::snprintf(text, sizeof text, "%i:%i", n, m);
    label = text;
  } else {
    const auto found = std::find_if(kTupletTools.begin(), kTupletTools.end(),
                                    [tool](const TTupletTool& t) { return t.tool == tool; });
    if (found == kTupletTools.end()) return false;
    ratio = *found;
    // Preset groups show just their count, so a quintuplet is labelled 5, while a custom 7 in the
    // time of 5 is labelled 7:5.
    label = std::to_string(ratio.count);
  }
  const TRange range = FindRange(at, selection, Filter::kDurations, 1);
  // A tuplet must lie within one measure, so a selection that crosses a barline is refused before
  // the step opens.
  if (!range.IsValid() || range.startMeasure != range.endMeasure) return false;
  manager.Begin(IDS_INSERT_TUPLET);
  CTupletChunkData* tuplet = CreateTupletWithUndo(manager, range.startMeasure, range.startPosition,
                                                  range.endMeasure, range.endPosition);
  if (!tuplet) {
    manager.Cancel();
    return false;
  }
  tuplet->SetVoiceWithUndo(manager, selection.voice);
  tuplet->HideWithUndo(manager, hidden);
  // Both ends of the bracket get this height, which makes it level. Chord diagrams are not taken
  // into account here, unlike in Place.
  const uint32_t height = SpannerPlacement(selection.upward, range.lowest, range.highest, kNear);
  tuplet->SetBracketPitchWithUndo(manager, 0, height);
  tuplet->SetBracketPitchWithUndo(manager, 1, height);
  tuplet->SetRatioWithUndo(manager, ratio.count, ratio.inTheTimeOf, label);
  // The follow-ups need the ratio in place and must run before Finish, so that their changes fall
  // inside this step.
  RunRhythmFollowUps(manager, *range.startMeasure, modeWord);
  Finish(manager, at, false);
  return true;
}

bool InsertArpeggio(COperationManager& manager, CPart& part, const TSpannerSelection& selection) {
  CSystemManager* staves = part.GetSystemManager();
  if (!staves || selection.chunks.empty()) return false;
  // Builds a new list for each staff, because KeepStaff throws away the notes of the others. The
  // result is null when the staff has no selected note.
  const auto notesOn = [&](const CStaff* staff) {
    auto notes = std::make_unique<CNoteChunkListManager>();
    if (notes->Collect(selection.chunks) == 0 || notes->KeepStaff(staff) == 0)
      return decltype(notes)();
    notes->Sort();
    return notes;
  };
  // Staves above the first one with selected notes are passed over; if there is none, nothing is
  // begun.
  int first = 0;
  while (first < staves->GetStaffCount() && !notesOn(staves->GetStaff(first))) ++first;
  if (first == staves->GetStaffCount()) return false;
  manager.Begin(IDS_INSERT_ARPEGGIO);
  const int32_t arrow = selection.upward ? 0 : 1;
  CVerticalEventChunk* previousChord = nullptr;
  CArpeggioChunk* previous = nullptr;
  // The arpeggio runs through neighbouring staves and stops at the first without selected notes:
  // with notes on staves 0, 1 and 3 it covers 0 and 1. Leaving the loop early keeps what was
  // already inserted.
  for (int index = first; index < staves->GetStaffCount(); ++index) {
    const auto notes = notesOn(staves->GetStaff(index));
    if (!notes) break;
    // The list is sorted, so the front note belongs to the earliest selected chord on this staff.
    const auto* head = static_cast<const CNoteChunk*>(notes->GetList().front());
    CVerticalEventChunk* chord = head->GetVe();
    // A chord that already has an arpeggio ends the run, so no chord gets a second one.
    if (!chord || chord->GetArpeggio()) break;
    // Later chords on the staff are dropped, so the pitch range below comes from the selected
    // notes of this chord alone.
    notes->KeepVerticalEvent(chord);
    // Chords at different positions can be joined only if they share a bar and this one can be
    // aligned with the chord above; otherwise the run ends there.
    if (previousChord && chord->GetPosition() != previousChord->GetPosition() &&
        (chord->GetMeasure()->GetBar() != previousChord->GetMeasure()->GetBar() ||
         !chord->AlignPositionWithUndo(manager, *previousChord)))
      break;
    manager.Apply(new COpArpeggioIns(chord, manager.NewObjectId(), arrow));
    // The operation puts the arpeggio on the chord, so it is read back from there; null means that
    // the insertion failed.
    CArpeggioChunk* arpeggio = chord->GetArpeggio();
    if (!arpeggio) break;
    int32_t lowest = 0;
    int32_t highest = 0;
    notes->GetPitchRange(lowest, highest);
    arpeggio->SetPitchesWithUndo(manager, highest, lowest);
    // Links each staff's arpeggio to the one before it, so that the parts form one sign across the
    // staves.
    if (previous) previous->ConnectWithUndo(manager, arpeggio);
    previous = arpeggio;
    previousChord = chord;
  }
  manager.End();
  part.Relayout();
  return previous != nullptr;
}

bool InsertPedalLine(COperationManager& manager, const TStructurePosition& at, int32_t startX,
                     uint32_t startWord, int32_t endX, uint32_t endWord, int32_t tool,
                     bool hidden) {
  if ((tool != kNotchedPedalTool && tool != kPlainPedalTool) || !at.staffLine) return false;
  int32_t startOffset = 0;
  int32_t endOffset = 0;
  // Clamping lets a drag that starts or ends beyond the measures still find one.
  CMeasure* startMeasure = at.staffLine->FindMeasureAtX(startX, startOffset, true);
  CMeasure* endMeasure = at.staffLine->FindMeasureAtX(endX, endOffset, true);
  if (!startMeasure || !endMeasure) return false;
  // The line runs inside the measures it starts and ends in.
  const MeasurePos start =
      std::clamp(layout::XToMeasurePos(*startMeasure, startOffset), 0, kMeasureEnd);
  const MeasurePos end = std::clamp(layout::XToMeasurePos(*endMeasure, endOffset), 0, kMeasureEnd);
  manager.Begin(IDS_INSERT_PEDAL);
  const int32_t kind =
      tool == kPlainPedalTool ? CLongPedalChunkData::kPlainLine : CLongPedalChunkData::kNotchedLine;
  CLongPedalChunkData* line =
      CreatePedalLineWithUndo(manager, kind, startMeasure, start, endMeasure, end);
  if (!line) {
    manager.Cancel();
    return false;
  }
  line->HideWithUndo(manager, hidden);
  // The lower word is the base and the distance to the higher one is the extra value, whichever
  // end was clicked first. Words 0x87FF600 and 0x87FF900 give base 0x87FF600 and extra 0x300.
  // Subtracting the smaller from the larger cannot wrap.
  line->SetBasePitchWithUndo(manager, std::min(startWord, endWord));
  line->SetExtraValueWithUndo(
      manager, static_cast<int32_t>(std::max(startWord, endWord) - std::min(startWord, endWord)));
  Finish(manager, at, true);
  return true;
}

bool InsertPedalStep(COperationManager& manager, const TStructurePosition& at,
                     const TDisplayListItem& touched, int32_t x) {
  CLongPedalChunkData* line = nullptr;
  // The click can land on a segment of the line or on one of its steps; both lead to the same
  // pedal line, which the new step joins.
  if (auto* segment = dynamic_cast<CLongPedalChunk*>(touched.chunk))
    line = segment->GetPedal();
  else if (auto* step = dynamic_cast<CLongPedalStepChunk*>(touched.chunk))
    line = step->GetPedal();
  // A touched item that belongs to no pedal line is refused before the step opens.
  if (!line || !at.staffLine) return false;
  int32_t offset = 0;
  CMeasure* measure = at.staffLine->FindMeasureAtX(x, offset, true);
  if (!measure) return false;
  // A bar whose signs fill it has no content width to divide by.
  const MeasurePos position = std::clamp(layout::XToMeasurePos(*measure, offset), 0, kMeasureEnd);
  manager.Begin(IDS_INSERT_PEDAL);
  CreatePedalStepWithUndo(manager, measure, position, line);
  Finish(manager, at, false);
  return true;
}
