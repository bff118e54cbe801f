/*
 * Keeps a gradual tempo change as one data object that knows the vertical events it covers, and
 * draws it through a segment per measure. CollectCovered walks the staff between the markers and
 * attaches the span to each event; the events call back to fill the covered list, from which the
 * start and end ticks and the MIDI note group are taken. Kind-dependent values (default tempi,
 * tool, name of the deletion step) come from one table, with fallbacks for a kind that has no row.
 * Edits go through the operation manager, so they can be undone.
 */
#include "notation/tempo_chunk_data.h"

#include <algorithm>
#include <optional>

#include "history/long_chunk_operations.h"
#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/midi_services.h"
#include "notation/covered_stems.h"
#include "notation/item_pools.h"
#include "notation/long_chunk_end.h"
#include "notation/stem_chunk.h"
#include "notation/symbol_painter_interface.h"
#include "notation/vertical_event_chunk.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/string_ids.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {
constexpr ChunkTag kTempoSegmentTag = MakeTag("acc~");
// Tempi for a kind without a table row, and also for a known kind whose option is unavailable or
// not positive.
constexpr int32_t kUnknownKindBegin = 100;
constexpr int32_t kUnknownKindEnd = 150;

// A kind's tempo options, tool and deletion step.
struct TTempoChangeKind {
  int32_t kind;
  int32_t beginOption;
  int32_t endOption;
  int32_t toolId;
  uint32_t deleteStep;
};
// A new kind needs a row here; without one it gets the fallback tempi and is constructed as an
// accelerando.
constexpr TTempoChangeKind kTempoChangeKinds[] = {
    {CAccelerandoChunkData::kAccelerando, nv::opt::kTempoChange3Begin, nv::opt::kTempoChange3End,
     CAccelerandoChunk::kAccelerandoTool, IDS_DELETE_ACCELERANDO},
    {CAccelerandoChunkData::kDeceleration, nv::opt::kTempoChange4Begin, nv::opt::kTempoChange4End,
     CAccelerandoChunk::kDecelerationTool, IDS_DELETE_DECELERATION},
    {CAccelerandoChunkData::kRitenuto, nv::opt::kTempoChange9Begin, nv::opt::kTempoChange9End,
     CAccelerandoChunk::kRitenutoTool, IDS_DELETE_RITENUTO},
};

// Null for a kind without a row, so callers test the result before using it.
const TTempoChangeKind* TempoChangeKind(int32_t kind) {
  for (const TTempoChangeKind& row : kTempoChangeKinds)
    if (row.kind == kind) return &row;
  return nullptr;
}

// The absolute tick of the event's time plus `after` (score units), each
// converted on its own; 0 where the event's bar has no MIDI bar.
int32_t TickAfterEvent(const CVerticalEventChunk* event, ScoreTime after) {
  const CMeasure* measure = event ? event->GetMeasure() : nullptr;
  const IMidiServices* midi = measure ? measure->GetMidiServices() : nullptr;
  if (!midi) return 0;
  const std::optional<int32_t> at = midi->TickOfTimeInBar(*measure, event->GetTime());
  if (!at) return 0;
  if (after == 0) return *at;
  // A length is converted as if it began at the bar's start, and the bar's own tick is then taken
  // off. With the bar at tick 1920, the event at 2400 and the length converting to 2160, the
  // result is 2400 + 240 = 2640. If either conversion fails, the event's own tick is returned.
  const std::optional<int32_t> barStart = midi->TickOfTimeInBar(*measure, 0);
  const std::optional<int32_t> length = midi->TickOfTimeInBar(*measure, after);
  return *at + (length && barStart ? *length - *barStart : 0);
}

int32_t TempoOptionOr(int32_t option, int32_t fallback) {
  const IPropertiesOwner* options = GetProgramOptions();
  const int32_t value = options ? options->GetSettingInt(option) : -1;
  // Zero and negative settings count as unset: with fallback 100, a setting of 72 gives 72 and a
  // setting of 0 gives 100.
  return value > 0 ? value : fallback;
}

// Called only when a span is constructed, so changing the option later leaves existing spans as
// they are.
int32_t BeginTempoOf(int32_t kind) {
  const TTempoChangeKind* row = TempoChangeKind(kind);
  return row ? TempoOptionOr(row->beginOption, kUnknownKindBegin) : kUnknownKindBegin;
}

int32_t EndTempoOf(int32_t kind) {
  const TTempoChangeKind* row = TempoChangeKind(kind);
  return row ? TempoOptionOr(row->endOption, kUnknownKindEnd) : kUnknownKindEnd;
}
}  // namespace

// ---------------------------------------------------------------- tempo base

CTempoChunkData::CTempoChunkData(ChunkTag tag, ObjectId id, int32_t beginTempo, int32_t endTempo)
    : CLongChunkData(tag, id), m_beginTempo(beginTempo), m_endTempo(endTempo) {}

// The covered events keep pointers to their spans, so they must let go of this one before it
// disappears.
CTempoChunkData::~CTempoChunkData() {
  ReleaseCovered();
}

void CTempoChunkData::SetBeginTempo(int32_t tempo) {
  m_beginTempo = tempo;
  SyncMidiGroup();
  FlushMidiTrack();
}

void CTempoChunkData::SetEndTempo(int32_t tempo) {
  m_endTempo = tempo;
  SyncMidiGroup();
  FlushMidiTrack();
}

// Both tempi travel in one operation, so a single undo takes both back.
void CTempoChunkData::SetTempiWithUndo(COperationManager& manager, int32_t begin, int32_t end) {
  manager.Begin(IDS_TEMPO_CHANGE_PROPERTIES);
  manager.Apply(new COpAccelBeginEndValues(this, begin, end));
  manager.End();
}

// Null and already listed events are ignored. New ones go to the end, and the first and last
// entries give the start and end ticks, so events have to be attached in score order.
void CTempoChunkData::AddCoveredEvent(CVerticalEventChunk* event) {
  if (!event || std::find(m_events.begin(), m_events.end(), event) != m_events.end()) return;
  m_events.push_back(event);
}

void CTempoChunkData::RemoveCoveredEvent(CVerticalEventChunk* event) {
  m_events.erase(std::remove(m_events.begin(), m_events.end(), event), m_events.end());
}

int32_t CTempoChunkData::GetStartTick() const {
  return TickAfterEvent(GetFirstCoveredEvent(), 0);
}

int32_t CTempoChunkData::GetEndTick() const {
  const CVerticalEventChunk* last = GetLastCoveredEvent();
  return last ? TickAfterEvent(last, last->GetMaxLength(true)) : 0;
}

void CTempoChunkData::ReleaseCovered() {
  // Iterates over a copy, because detaching calls back into RemoveCoveredEvent, which erases from
  // m_events and would invalidate the loop's iterators.
  for (CVerticalEventChunk* event : std::vector<CVerticalEventChunk*>(m_events))
    event->DetachTempoSpan(this);
  m_events.clear();
}

// Starts from an empty list, so it can be repeated after the markers or events change. Without a
// start marker nothing is covered, and the MIDI group is still synchronised, with no notes.
void CTempoChunkData::CollectCovered() {
  ReleaseCovered();
  const CLongChunkEnd* start = GetStartMarker();
  const CLongChunkEnd* end = GetEndMarker();
  if (start) {
    for (CMeasureChunk* chunk = NextAlongStaff(start); chunk && chunk != end;
         chunk = NextAlongStaff(chunk))
      if (chunk->GetTag() == tags::kVerticalEvent)
        static_cast<CVerticalEventChunk*>(chunk)->AttachTempoSpan(this);
  }
  SyncMidiGroup();
}

void CTempoChunkData::SyncMidiGroup() {
  std::vector<CNoteChunk*> notes;
  for (const CVerticalEventChunk* event : m_events) {
    for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
      const CDurationChunk* held = event->GetVoiceChunk(slot);
      // Only stems carry note heads; the cast below relies on this tag check, and empty voice
      // slots or other duration chunks add nothing.
      if (!held || held->GetTag() != tags::kStem) continue;
      const auto& heads = static_cast<const CStemChunk*>(held)->GetNotes();
      notes.insert(notes.end(), heads.begin(), heads.end());
    }
  }
  SyncMidiGroupWith(notes);
}

void CTempoChunkData::MarkCovered(bool mark) {
  for (CVerticalEventChunk* event : m_events) mark ? event->Mark() : event->Unmark();
}

void CTempoChunkData::WriteBody(CVazWriter& writer) const {
  CLongChunkData::WriteBody(writer);
  writer.WriteU32(m_basePosition);
}

void CTempoChunkData::ReadBody(CVazReader& reader) {
  CLongChunkData::ReadBody(reader);
  m_basePosition = reader.ReadU32();
}

// ---------------------------------------------------------------- data

CAccelerandoChunkData::CAccelerandoChunkData(ObjectId id, int32_t kind)
    : CTempoChunkData(MakeTag("acc-"), id, BeginTempoOf(kind), EndTempoOf(kind)),
      m_kind(TempoChangeKind(kind) ? kind : kAccelerando) {}

CLongChunk* CAccelerandoChunkData::CreateSegment(ObjectId id) {
  return new CAccelerandoChunk(id, this);
}

// The operations before the deletion must stay ahead of it: undo runs backwards, so the span
// exists again by the time they are undone. The step is closed whether or not the deletion
// succeeds.
bool CAccelerandoChunkData::DeleteWithUndo(COperationManager& manager) {
  const TTempoChangeKind* row = TempoChangeKind(m_kind);
  manager.Begin(row ? row->deleteStep : IDS_DELETE_ACCELERANDO);
  if (manager.GetHistory()) {
    // A re-created span has its kind's default tempi and height; undoing
    // these atoms after the re-creation restores the recorded ones.
    manager.Apply(new COpAccelBeginEndValues(this, m_beginTempo, m_endTempo));
    SetBasePitchWithUndo(manager, m_basePosition);
    HideWithUndo(manager, false);
  }
  const bool result = DeleteMarkersAndSelf(manager);
  manager.End();
  return result;
}

void CAccelerandoChunkData::PasteInto(CStaff& target, COperationManager& manager,
                                      const CPasteAssociationsMap* associations,
                                      const TPasteFilter* filter, MeasurePos offset) const {
  (void)filter;
  PasteCommon(target, manager, associations, offset);
}

// Data that is not a tempo span changes nothing. The kind is not copied, and no step is begun
// here, unlike in SetTempiWithUndo.
void CAccelerandoChunkData::CopyPropertiesFromWithUndo(COperationManager& manager,
                                                       const CLongChunkData& other) {
  const auto* tempo = dynamic_cast<const CTempoChunkData*>(&other);
  if (!tempo) return;
  manager.Apply(new COpLongChunkBasePitchEx(this, tempo->GetBasePitch()));
  manager.Apply(new COpAccelBeginEndValues(this, tempo->GetBeginTempo(), tempo->GetEndTempo()));
}

// Kind and tempi are stored in 16 bits, so only values from 0 to 65535 read back unchanged.
// ReadBody must take the fields in this same order.
void CAccelerandoChunkData::WriteBody(CVazWriter& writer) const {
  CTempoChunkData::WriteBody(writer);
  writer.WriteU16(static_cast<uint16_t>(m_kind));
  writer.WriteU16(static_cast<uint16_t>(m_beginTempo));
  writer.WriteU16(static_cast<uint16_t>(m_endTempo));
}

void CAccelerandoChunkData::ReadBody(CVazReader& reader) {
  CTempoChunkData::ReadBody(reader);
  // The kind is not checked against the table; one without a row gets the accelerando tool and
  // deletion step.
  m_kind = reader.ReadU16();
  m_beginTempo = reader.ReadU16();
  m_endTempo = reader.ReadU16();
}

// ---------------------------------------------------------------- segment

CAccelerandoChunk::CAccelerandoChunk(ObjectId id, CAccelerandoChunkData* data)
    : CLongChunk(id, kTempoSegmentTag, data) {}

int32_t CAccelerandoChunk::GetToolId() const {
  const TTempoChangeKind* row = TempoChangeKind(GetData()->GetKind());
  return row ? row->toolId : kAccelerandoTool;
}

bool CAccelerandoChunk::AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const {
  using namespace chunk_tools;
  if (extra & kSecondaryHit) return true;
  // Any of the three tempo tools counts, whatever kind this segment has, so group deletion with
  // the ritenuto tool also accepts an accelerando.
  const bool own =
      toolId == kRitenutoTool || toolId == kAccelerandoTool || toolId == kDecelerationTool;
  if ((modeFlags & kDeleteByGroupMode) && (toolId == 0 || own)) return true;
  if (modeFlags & (kSelectMode | kPropertiesMode)) return true;
  // Insert mode accepts the segment only while no tool is active.
  return (modeFlags & kInsertMode) && (modeFlags & kNoActiveTool) && toolId == 0;
}

void CAccelerandoChunk::CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                                           std::vector<int32_t>& list, uint32_t layoutFlags) {
  (void)layoutFlags;
  const int32_t base = static_cast<int32_t>(GetData()->GetBasePitch());
  // A step is 256, so the default position 0x8801000 gives a range from 0x8800F00 to 0x8801200.
  AddDisplayItem(pool, list, xOffset, unit, base - 256, base + 512);
}

void CAccelerandoChunk::Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
                             const CRect* clip) const {
  (void)clip;
  // The geometry comes from the segment's first display item, and the item passed in serves only
  // when there is none.
  const TDisplayListItem* first = GetFirstDisplayItem();
  if (!first) first = &item;
  const CAccelerandoChunkData* data = GetTempoChange();
  // Selection is held by the span's data, so each of its segments is drawn selected. The flag has
  // to be set before the draw state is pushed, since the colour depends on it.
  if (data->IsSelected()) flags |= ISymbolPainter::kSelected;
  painter.PushDrawState(flags, -1, 0);
  painter.DrawAccelerandoWord(first->left, data->GetBasePitch(), data->GetKind(), flags,
                              (flags & kShowSpanExtentFlags) != 0, first->left - GetBeforeWidth(),
                              first->left, first->right, first->right + GetAfterExtent(GetUnit()));
  painter.PopDrawState(1);
}
