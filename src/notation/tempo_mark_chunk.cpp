/*
 * Implements the metronome mark and the arithmetic between its own beat unit and the quarter tempo
 * that MIDI uses. Both conversions rest on one duration table, so a change to the lengths shifts
 * the tempo read from a mark and the one written back to it. Undoable edits pass through a
 * recorded operation, while SetTempo stores at once and refreshes the MIDI event. An edited MIDI
 * time first moves the chunk to the right measure and only then to a position inside it.
 */
#include "notation/tempo_mark_chunk.h"

#include <algorithm>

#include "history/measure_chunk_operations.h"
#include "history/operation_manager.h"
#include "history/symbol_operations.h"
#include "model/measure.h"
#include "model/midi_services.h"
#include "model/staff.h"
#include "model/system.h"
#include "notation/item_pools.h"
#include "notation/palette_tools.h"
#include "notation/simple_measure_chunk.h"
#include "notation/symbol_painter_interface.h"
#include "platform/string_ids.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_versions.h"
#include "vazfile/vaz_writer.h"

namespace {

constexpr uint32_t kTempoMarkPositionWord = 0x8800c00;
constexpr int32_t kQuarterDurationLength = 0x4000;
constexpr int32_t kMarkWidthUnits = 8;
constexpr int32_t kMarkHeight = 6 * 256;

}  // namespace

// Each code halves the length of the one before: code 3 gives 32768, code 4 (a quarter) 16384 and
// code 5 8192. Code 0 counts as a quarter. Code 18 is the last that still gives a length, namely
// 1. Callers must expect 0 for anything outside the range.
int32_t GetDurationLength(int32_t code, int32_t dots) {
  if (code == 0) code = 4;
  // Codes far outside the table give no length rather than a shift past
  // the width of the value.
  if (code < 1 || code > 18 || dots < 0) return 0;
  int32_t length =
      code <= 4 ? kQuarterDurationLength << (4 - code) : kQuarterDurationLength >> (code - 4);
  int32_t addition = length;
  // Every dot adds half of the previous addition, so a dotted quarter is 16384 + 8192 = 24576. The
  // loop stops once the addition reaches 0, which keeps a huge dot count cheap.
  for (int32_t i = 0; i < dots && addition > 0; ++i) {
    addition >>= 1;
    length += addition;
  }
  return length;
}

// A dotted quarter at 80 gives 80 * 24576 / 16384 = 120 quarters. The product is formed in 64 bits
// and the division drops any fraction.
int32_t QuarterTempoFromBeatTempo(int32_t code, int32_t dots, int32_t beatsPerMinute) {
  return SaturateToInt32(int64_t{beatsPerMinute} * GetDurationLength(code, dots) /
                         GetDurationLength(4, 0));
}

// The inverse, guarded against a zero length. Because fractions are dropped, a round trip can lose
// a little: 100 quarters become 66 dotted quarters, which convert back to 99.
int32_t BeatTempoFromQuarterTempo(int32_t quarterTempo, int32_t code, int32_t dots) {
  const int32_t length = GetDurationLength(code, dots);
  return length > 0 ? SaturateToInt32(int64_t{quarterTempo} * GetDurationLength(4, 0) / length) : 0;
}

bool FollowMidiBarWithUndo(CMeasureChunk& chunk, COperationManager& manager, CMidiSystem* bar) {
  CMeasure* measure = chunk.GetMeasure();
  if (!measure) return false;
  IMidiServices* midi = measure->GetMidiServices();
  // Without a MIDI bar, services or MIDI measure there is nothing to follow. That counts as
  // success, so the caller still applies the time in the present measure.
  if (!bar || !midi || !measure->GetMidiMeasure()) return true;
  CSystem* target = midi->FindScoreBar(*bar);
  if (target == measure->GetBar()) return true;
  CMeasure* destination =
      target && measure->GetStaff() ? target->GetMeasure(measure->GetStaff()->GetIndex()) : nullptr;
  if (!destination) return false;
  chunk.SetMeasureWithUndo(manager, destination);
  return true;
}

void ApplyMidiTimeToChunk(CMeasureChunk& chunk, COperationManager& manager, CMidiSystem* bar,
                          ScoreTime time) {
  if (!FollowMidiBarWithUndo(chunk, manager, bar)) return;
  // Fetched after the follow, since that may have put the chunk into another measure, and the time
  // must be converted in the measure where the chunk now stands.
  CMeasure* measure = chunk.GetMeasure();
  if (!measure) return;
  MeasurePos position = measure->PositionForTime(time);
  if (position == chunk.GetPosition()) return;
  MeasurePos alternative = position;
  if (!chunk.ValidatePosition(position, alternative)) position = alternative;
  chunk.SetPositionWithUndo(manager, position);
}

// ---------------------------------------------------------------- CTempoMarkChunk

CTempoMarkChunk::CTempoMarkChunk(ObjectId id)
    : CMeasureSimplePosChunk(tags::kTempoMark, id, kTempoMarkPositionWord) {}

// Records no undo step. A mark outside a measure just keeps the values, as there is no MIDI event
// to reach.
void CTempoMarkChunk::SetTempo(const TTempo& tempo, bool shown) {
  m_tempo = tempo;
  m_shown = shown;
  if (CMeasure* measure = GetMeasure())
    if (IMidiServices* midi = measure->GetMidiServices()) midi->RefreshMidiEventFromScore(*this);
}

void CTempoMarkChunk::SetTempoWithUndo(COperationManager& manager, const TTempo& tempo) {
  manager.Begin(IDS_TEMPO_MARK_PROPERTIES);
  manager.Apply(new COpTempoMarkData(this, tempo, m_shown));
  manager.End();
}

// A dotted quarter (code 4, one dot) gives numerator 3 and shift 3, so 3/8. Code 1 without dots
// starts with shift -1, and the loop turns that into 2/1. Clamping the dots to 29 keeps the
// starting numerator within 32 bits.
std::pair<int32_t, int32_t> CTempoMarkChunk::GetNoteValueFraction() const {
  // (2^(dots + 1) - 1) / 2^(note value - 2 + dots), reduced to lowest
  // terms for the beat units that lie above a whole note.
  const int32_t dots = std::clamp(m_tempo.dots, 0, 29);
  int64_t numerator = (int64_t{1} << (dots + 1)) - 1;
  int32_t shift = m_tempo.noteValue - 2 + dots;
  while (shift < 0) {
    numerator <<= 1;
    ++shift;
  }
  return {SaturateToInt32(numerator), shift < 31 ? int32_t{1} << shift : INT32_MAX};
}

int32_t CTempoMarkChunk::GetMidiTempo() const {
  return QuarterTempoFromBeatTempo(m_tempo.noteValue, m_tempo.dots, m_tempo.beatsPerMinute);
}

// Keeps the beat unit and changes only the count: a quarter tempo of 120 on a dotted quarter
// stores 80.
void CTempoMarkChunk::SetMidiTempoWithUndo(COperationManager& manager, int32_t quarterTempo) {
  TTempo tempo = m_tempo;
  tempo.beatsPerMinute = BeatTempoFromQuarterTempo(quarterTempo, tempo.noteValue, tempo.dots);
  SetTempoWithUndo(manager, tempo);
}

void CTempoMarkChunk::ApplyMidiTime(COperationManager& manager, CMidiSystem* bar, ScoreTime time) {
  ApplyMidiTimeToChunk(*this, manager, bar, time);
}

bool CTempoMarkChunk::AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const {
  using namespace chunk_tools;
  if ((extra & kSecondaryHit) ||
      ((modeFlags & kInsertMode) && (modeFlags & kNoActiveTool) && toolId == 0))
    return true;
  // The tools from kToolLento to the metronome mark, together with a tempo, form one group, so
  // deleting by group with any of them also takes this mark.
  const bool own = (toolId >= nv::kToolLento && toolId <= kToolId) || toolId == nv::kToolATempo;
  if ((modeFlags & kDeleteByGroupMode) && (toolId == 0 || own)) return true;
  return (modeFlags & (kSelectMode | kPropertiesMode)) != 0;
}

void CTempoMarkChunk::CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                                         std::vector<int32_t>& list, uint32_t layoutFlags) {
  (void)layoutFlags;
  if (!m_shown) return;
  const int32_t x = GetX() + xOffset;
  const auto word = static_cast<int32_t>(GetPositionWord());
  const int32_t index = pool.Acquire();
  // The horizontal bounds are in layout units, the vertical ones in position-word units of 256 per
  // step. With x 100 and unit 10 the item runs from 95 to 180.
  pool.Get(index)->Set(this, x - unit / 2, word, x + kMarkWidthUnits * unit, word + kMarkHeight, x);
  list.push_back(index);
}

void CTempoMarkChunk::Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
                           const CRect* clip) const {
  (void)clip;
  if (!m_shown) return;
  if (IsSelected()) flags |= ISymbolPainter::kSelected;
  painter.PushDrawState(flags, -1, 0);
  painter.DrawMetronomeMark(item.value, GetPositionWord(), m_tempo.noteValue, m_tempo.dots,
                            m_tempo.beatsPerMinute);
  painter.PopDrawState(1);
}

bool CTempoMarkChunk::DeleteWithUndo(COperationManager& manager) {
  manager.Begin(IDS_REMOVE_TEMPO_MARK);
  // Applying the unchanged values puts them into the history ahead of the deletion, within the
  // same outer step.
  SetTempoWithUndo(manager, m_tempo);
  HideWithUndo(manager, false);
  CMeasureSimplePosChunk::DeleteWithUndo(manager);
  manager.End();
  return true;
}

void CTempoMarkChunk::WriteBody(CVazWriter& writer) const {
  CMeasureSimplePosChunk::WriteBody(writer);
  writer.WriteU8(static_cast<uint8_t>(m_tempo.noteValue));
  writer.WriteU8(static_cast<uint8_t>(m_tempo.dots));
  writer.WriteU16(static_cast<uint16_t>(m_tempo.beatsPerMinute));
  writer.WriteU8(HiddenByte());
  writer.WriteU8(m_shown ? 1 : 0);
}

void CTempoMarkChunk::ReadBody(CVazReader& reader) {
  CMeasureSimplePosChunk::ReadBody(reader);
  m_tempo.noteValue = reader.ReadU8();
  m_tempo.dots = reader.ReadU8();
  m_tempo.beatsPerMinute = reader.ReadU16();
  SetHidden(reader.ReadU8() != 0);
  // The test order matters: a record older than the flag has no such byte, so nothing more is read
  // and the mark counts as shown.
  m_shown = reader.GetVersion() < vaz::kTempoMarkShown || reader.ReadU8() != 0;
}

CTempoMarkChunk* InsertTempoMarkWithUndo(COperationManager& manager, CMeasure* measure,
                                         MeasurePos position, ObjectId id) {
  if (!measure) return nullptr;
  InsertMeasureChunkUndoable(manager, measure, tags::kTempoMark, position, id, 0);
  // The insertion hands back no chunk, so the new one is looked up by its id.
  return dynamic_cast<CTempoMarkChunk*>(measure->FindChunkById(id));
}
