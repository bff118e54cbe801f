/*
 * Holds a trill's value, accidental, voice and base height in one data object, from which its
 * segments take what they draw. Setting the value or collecting the covered chunks also syncs the
 * MIDI group. Undoable edits are handed to the operation manager, while SetValue and
 * SnapToNearestEvent act at once and record nothing. Reading fills in defaults for fields that
 * older files lack.
 */
#include "notation/trill_chunk.h"

#include <cstdlib>

#include "history/long_chunk_operations.h"
#include "history/operation_manager.h"
#include "model/measure.h"
#include "notation/item_pools.h"
#include "notation/long_chunk_end.h"
#include "notation/symbol_painter_interface.h"
#include "notation/vertical_event_chunk.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/string_ids.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_versions.h"
#include "vazfile/vaz_writer.h"

namespace {
constexpr ChunkTag kTrillSegmentTag = MakeTag("tri~");
constexpr int32_t kFallbackValue = 5;

// Nine eighths of the staff space as a measure position.
int64_t SnapRange(const CMeasure& measure) {
  // Positions count 0x8000 to the bar width: a line distance of 80 gives a reach of 90, which in a
  // bar 900 wide is 3276. A bar without width gives 0, so only an event at the very same position
  // is in reach.
  const int64_t width = measure.GetBarWidth();
  if (width <= 0) return 0;
  const int64_t space = int64_t{measure.GetParam(CMeasure::kParamLineDistance)} * 9 / 8;
  return space * 0x8000 / width;
}
}  // namespace

// ---------------------------------------------------------------- data

CTrillChunkData::CTrillChunkData(ObjectId id) : CLongChunkData(MakeTag("tri-"), id) {
  const IPropertiesOwner* options = GetProgramOptions();
  // Missing options and a negative setting both lead to the fallback; a setting of 0 is kept.
  const int32_t value = options ? options->GetSettingInt(nv::opt::kTrillValue) : -1;
  m_value = value >= 0 ? value : kFallbackValue;
}

CTrillChunkData::~CTrillChunkData() {
  m_covered.Release(*this);
}

CLongChunk* CTrillChunkData::CreateSegment(ObjectId id) {
  return new CTrillChunk(id, this);
}

void CTrillChunkData::CollectCovered() {
  m_covered.Collect(*this, false);
  SyncMidiGroup();
}

void CTrillChunkData::SetValue(int32_t value) {
  m_value = value;
  SyncMidiGroup();
  FlushMidiTrack();
}

void CTrillChunkData::SetValueWithUndo(COperationManager& manager, int32_t value) {
  manager.Begin(IDS_TRILL_PROPERTIES);
  manager.Apply(new COpTrillChangeValue(this, value));
  manager.End();
}

void CTrillChunkData::SetAccidentalWithUndo(COperationManager& manager, uint8_t accidental) {
  manager.Begin(IDS_CHANGE_TRILL_ACCIDENTAL);
  manager.Apply(new COpTrillChangeAccdt(this, accidental));
  manager.End();
}

// Puts the start just before the event and an end in the same measure just after it: for an event
// at 5000 they land on 4999 and 5001, however far off the end was. An end in another measure
// stays. Moving markers can upset the measure's order, hence the final sort.
void CTrillChunkData::SnapToNearestEvent() {
  CLongChunkEnd* start = GetStartMarker();
  CMeasure* measure = start ? start->GetMeasure() : nullptr;
  if (!measure) return;
  const CVerticalEventChunk* event = measure->FindNearestVerticalEvent(start->GetPosition(), 0);
  if (!event ||
      std::llabs(int64_t{event->GetPosition()} - start->GetPosition()) > SnapRange(*measure))
    return;
  start->SetPosition(event->GetPosition() - 1);
  if (CLongChunkEnd* end = GetEndMarker(); end && end->GetMeasure() == measure)
    end->SetPosition(event->GetPosition() + 1);
  measure->SortChunks();
}

bool CTrillChunkData::DeleteWithUndo(COperationManager& manager) {
  manager.Begin(IDS_DELETE_TRILL);
  bool result = true;
  if (manager.GetHistory()) {
    // Brought to the defaults a plain re-creation has, so that undoing the
    // atoms after it restores the trill as it was.
    SetAccidentalWithUndo(manager, 0);
    SetVoiceWithUndo(manager, -1);
    HideWithUndo(manager, false);
    SetBasePitchWithUndo(manager, kDefaultBasePosition);
    for (CLongChunkEnd* marker : {GetStartMarker(), GetEndMarker()})
      if (marker) DeleteMarker(manager, marker);
    // The value does not change here. A re-created trill takes its value from the program options,
    // so the present one is recorded for undo to put back once the trill exists again.
    manager.Add(new COpTrillChangeValue(this, m_value));
    result = manager.Add(new COpLongChunkDel(this));
  } else {
    // Without a history nothing will be undone, so the properties need no resetting first.
    result = DeleteMarkersAndSelf(manager);
  }
  manager.End();
  return result;
}

void CTrillChunkData::PasteInto(CStaff& target, COperationManager& manager,
                                const CPasteAssociationsMap* associations,
                                const TPasteFilter* filter, MeasurePos offset) const {
  (void)filter;
  if (CLongChunkData* copy = PasteCommon(target, manager, associations, offset))
    copy->CopyPropertiesFromWithUndo(manager, *this);
}

void CTrillChunkData::CopyPropertiesFromWithUndo(COperationManager& manager,
                                                 const CLongChunkData& other) {
  // Another kind of long chunk is ignored and leaves this trill unchanged.
  const auto* trill = dynamic_cast<const CTrillChunkData*>(&other);
  if (!trill) return;
  manager.Apply(new COpLongChunkVoice(this, trill->GetVoice()));
  manager.Apply(new COpTrillChangeValue(this, trill->m_value));
}

void CTrillChunkData::WriteBody(CVazWriter& writer) const {
  CLongChunkData::WriteBody(writer);
  // A voice of -1 goes out as byte 255, and the value is stored in 16 bits.
  writer.WriteU8(static_cast<uint8_t>(m_voice));
  writer.WriteU16(static_cast<uint16_t>(m_value));
  writer.WriteU8(m_accidental);
  writer.WriteU32(m_basePosition);
}

void CTrillChunkData::ReadBody(CVazReader& reader) {
  CLongChunkData::ReadBody(reader);
  // One version brought both the voice byte and the base position, though they stand at opposite
  // ends of the body. Each field must be read only if the file has it, or all later reads would be
  // shifted.
  const bool voiceAndHeight = reader.GetVersion() >= vaz::kTrillVoiceHeight;
  m_voice = voiceAndHeight ? VoiceFromByte(reader.ReadU8()) : -1;
  m_value = reader.ReadU16();
  m_accidental = reader.GetVersion() >= vaz::kTrillAccidental ? reader.ReadU8() : 0;
  m_basePosition = voiceAndHeight ? reader.ReadU32() : kDefaultBasePosition;
}

// ---------------------------------------------------------------- segment

CTrillChunk::CTrillChunk(ObjectId id, CTrillChunkData* data)
    : CLongChunk(id, kTrillSegmentTag, data) {}

// The answer 0 also means that the tool is no accidental tool, which AcceptsTool relies on.
uint8_t CTrillChunk::AccidentalOfTool(int32_t toolId) {
  switch (toolId) {
    case kSharpTool: return CTrillChunkData::kSharp;
    case kFlatTool: return CTrillChunkData::kFlat;
    case kNaturalTool: return CTrillChunkData::kNatural;
    default: return 0;
  }
}

bool CTrillChunk::AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const {
  using namespace chunk_tools;
  if (AcceptsSpannerTool(modeFlags, toolId, extra, kTrillTool, kTrillTool)) return true;
  return (modeFlags & (kInsertMode | kDeleteByGroupMode)) && AccidentalOfTool(toolId) != 0;
}

void CTrillChunk::CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                                     std::vector<int32_t>& list, uint32_t layoutFlags) {
  (void)layoutFlags;
  // Made signed before the subtraction, so a base of 100 gives a band from -156 to 356 instead of
  // wrapping round.
  const int32_t base = static_cast<int32_t>(GetData()->GetBasePitch());
  AddDisplayItem(pool, list, xOffset, unit, base - 256, base + 256);
}

void CTrillChunk::Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
                       const CRect* clip) const {
  (void)clip;
  const CTrillChunkData* data = GetTrill();
  if (data->IsSelected()) flags |= ISymbolPainter::kSelected;
  painter.PushDrawState(flags, data->GetVoice(), 0);
  // The outer ends take in the trill's neighbouring widths, while item.left and item.right bound
  // this segment. With an item from 200 to 300, widths of 50 before and 80 after and a unit of 8,
  // a segment that is not the last gets a tail of 9 and runs from 150 to 389.
  const int32_t tail = IsEndSegment() ? 0 : (9 * GetUnit()) / 8;
  const int32_t x0 = item.left - GetBeforeWidth();
  const int32_t x1 = item.right + GetAfterWidth() + tail;
  painter.DrawTrill(IsStartSegment(), x0, item.left, item.right, x1, data->GetBasePitch(),
                    data->GetAccidental());
  painter.PopDrawState(1);
}
