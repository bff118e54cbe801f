/*
 * Ties a chunk to its owner measure and turns its horizontal position into x, into time in the bar
 * and back from x. Attaching and detaching keep three things in step: the owner pointer, the
 * measure's list and the MIDI partner. User changes go through the operation manager as edits,
 * while loading fills the fields directly: the body gives the measure's id and Link later turns it
 * into the pointer. Most geometry falls back to 0 while there is no owner. The simple-position
 * variant adds a vertical word and lets a drag cross into a neighbouring bar.
 */
#include "notation/measure_chunk.h"

#include <array>

#include "history/measure_chunk_operations.h"
#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/midi_services.h"
#include "model/system.h"
#include "notation/clef_chunk.h"
#include "notation/item_pools.h"
#include "notation/time_signature_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "platform/string_ids.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {

constexpr std::array<ChunkTag, 9> kSegmentTags = {
    MakeTag("acc~"), MakeTag("cre~"), MakeTag("dyn~"), MakeTag("gli~"), MakeTag("oss~"),
    MakeTag("ped~"), MakeTag("slu~"), MakeTag("tre~"), MakeTag("tri~"),
};

// The placement bits of a position word.
constexpr uint32_t kWordPlacementMask = 0x2f000000;
// This bit lies inside the placement mask, so a repaired word counts as placed the next time it is
// checked.
constexpr uint32_t kWordOwnStaff = 0x8000000;
// The direction code of a simple-position chunk's handle.
constexpr int32_t kFreeDirection = 3;

IMidiServices* MeasureChunkMidi(const CMeasure* measure) {
  return measure ? measure->GetMidiServices() : nullptr;
}

}  // namespace

uint32_t RepairPositionWord(uint32_t word) {
  // The addition cannot carry, because the bit is known to be clear here: 0x00000005 becomes
  // 0x08000005, and a word with a placement bit passes unchanged.
  return (word & kWordPlacementMask) == 0 ? word + kWordOwnStaff : word;
}

MeasurePos WrapIntoPreviousMeasure(MeasurePos position) {
  // Expects a negative position and yields 0 to 0x7fff. -1 becomes 0x7fff and -0x8000 becomes 0;
  // -0x8001 is more than a bar away, the quotient becomes 1 and the result is 0x7fff again. Whole
  // extra bars are folded away, not walked.
  return position + kMeasureEnd + kMeasureEnd * ((-position - 1) / kMeasureEnd);
}

MeasurePos WrapIntoNextMeasure(MeasurePos position) {
  // Expects a position above 0x8000 and yields 1 to 0x8000, so a bar's end stays an end: 0x8001
  // becomes 1, 0x10000 becomes 0x8000 and 0x10001 becomes 1.
  return position - kMeasureEnd - kMeasureEnd * ((position - (kMeasureEnd + 1)) / kMeasureEnd);
}

// ---------------------------------------------------------------- CMeasureChunk

CMeasureChunk::~CMeasureChunk() {
  if (m_pMeasure) m_pMeasure->ForgetChunk(this);
}

bool CMeasureChunk::IsSpanSegment() const {
  for (ChunkTag tag : kSegmentTags)
    if (GetTag() == tag) return true;
  return false;
}

bool CMeasureChunk::AttachToMeasure(CMeasure* measure) {
  if (!measure || measure == m_pMeasure) return false;
  // Set before the measure lists the chunk, so a nested call for the same measure stops at the
  // check above.
  m_pMeasure = measure;
  measure->AddChunk(this);
  if (measure->GetMidiMeasure())
    if (IMidiServices* midi = MeasureChunkMidi(measure)) midi->OnChunkAttached(*this, *measure);
  return true;
}

bool CMeasureChunk::DetachFromMeasure(CMeasure* measure, bool deleteIt,
                                      ScoreObjectList* collector) {
  if (!measure || measure != m_pMeasure) return false;
  // The MIDI side is told while the owner is still set and the chunk certainly exists.
  if (measure->GetMidiMeasure())
    if (IMidiServices* midi = MeasureChunkMidi(measure))
      midi->OnChunkDetached(*this, *measure, deleteIt);
  // Cleared before the removal: if that deletes the chunk, the destructor finds no owner and does
  // not call back into the measure.
  m_pMeasure = nullptr;
  // May delete this chunk: nothing of it is touched afterwards.
  measure->RemoveChunk(this, deleteIt, collector);
  return true;
}

void CMeasureChunk::MoveToWithUndo(COperationManager& manager, CMeasure* measure,
                                   MeasurePos position) {
  if (measure && measure != m_pMeasure) SetMeasureWithUndo(manager, measure);
  SetPositionWithUndo(manager, position);
}

void CMeasureChunk::SetPositionWithUndo(COperationManager& manager, MeasurePos position) {
  manager.Apply(new COpMeasureChunkMove(this, position));
}

bool CMeasureChunk::ValidatePosition(MeasurePos position, MeasurePos& alternative) const {
  alternative = position;
  return true;
}

void CMeasureChunk::SetMeasureWithUndo(COperationManager& manager, CMeasure* measure) {
  if (measure && measure != m_pMeasure)
    manager.Apply(new COpMeasureChunkChangeMeasure(this, measure));
}

// Negotiates in up to three rounds, and edits only once a position is accepted, so false leaves
// both chunks alone. With the other at 1000, this chunk may refuse and offer 1200; if the other
// refuses that and offers 1400, this chunk has the last word on 1400.
bool CMeasureChunk::AlignPositionWithUndo(COperationManager& manager, CMeasureChunk& other) {
  const MeasurePos p = other.GetPosition();
  MeasurePos q = 0;
  if (ValidatePosition(p, q)) {
    SetPositionWithUndo(manager, p);
    return true;
  }
  MeasurePos r = 0;
  if (other.ValidatePosition(q, r)) {
    // The position is this chunk's own offer, so both have to move, unlike in the first round.
    other.SetPositionWithUndo(manager, q);
    SetPositionWithUndo(manager, q);
    return true;
  }
  MeasurePos unused = 0;
  if (ValidatePosition(r, unused)) {
    SetPositionWithUndo(manager, r);
    other.SetPositionWithUndo(manager, r);
    return true;
  }
  return false;
}

bool CMeasureChunk::IsPartSelected(ChunkTag tag) const {
  (void)tag;
  return IsSelected();
}

IPropertiesOwner* CMeasureChunk::GetDocumentOptions() const {
  return m_pMeasure ? m_pMeasure->GetPropertyOwner() : nullptr;
}

void CMeasureChunk::PasteInto(CMeasure& measure, COperationManager& manager,
                              CPasteAssociationsMap* associations, const TPasteFilter* filter,
                              MeasurePos offset) const {
  (void)measure, (void)manager, (void)associations, (void)filter, (void)offset;
}

// Interpolates linearly between two anchors, by default the bar's start at time 0 and its end at
// the bar length. Between events at 0x2000 (time 100) and 0x6000 (time 300), position 0x4000 gives
// 100 + 0x2000 * 200 / 0x4000 = 200.
ScoreTime CMeasureChunk::GetTimeInBar() const {
  if (!m_pMeasure) return 0;
  int64_t a = 0;
  int64_t timeA = 0;
  if (const auto* before = static_cast<const CVerticalEventChunk*>(
          m_pMeasure->GetPrevChunk(this, tags::kVerticalEvent))) {
    a = before->GetPosition();
    timeA = before->GetTime();
  }
  int64_t d = kMeasureEnd;
  int64_t timeD = kWholeTime;
  if (const auto* after = static_cast<const CVerticalEventChunk*>(
          m_pMeasure->GetNextChunk(this, tags::kVerticalEvent))) {
    d = after->GetPosition();
    timeD = after->GetTime();
  } else if (const CTimeSignatureChunk* signature = m_pMeasure->GetTimeSignature()) {
    // Without a following event the bar's end is the anchor; a whole note's time stands in when
    // there is no time signature either.
    timeD = signature->GetBarLength();
  }
  // Neighbours sharing one position leave no span to divide by.
  if (d - a <= 0) return 0;
  // The product exceeds 32 bits for ordinary bars.
  return SaturateToInt32(timeA + (m_position - a) * (timeD - timeA) / (d - a));
}

int32_t CMeasureChunk::GetX() const {
  if (!m_pMeasure) return 0;
  // The product is formed in 64 bits before the division; a content width of 800 at position
  // 0x4000 adds 400 to the offset.
  return SaturateToInt32(m_pMeasure->GetContentOffset() +
                         int64_t{m_pMeasure->GetContentWidth()} * m_position / kMeasureEnd +
                         ClefRoomBefore());
}

int32_t CMeasureChunk::ClefRoomBefore() const {
  // A clef change inside the bar at an event's own position stands where
  // the event would: the event steps right by the clef's width and half a
  // space. A clef at the bar's start stands in the clef column instead.
  if (GetTag() != tags::kVerticalEvent || m_position == 0) return 0;
  // The owner is used unchecked: GetX, the caller, returns early without one.
  const int32_t unit = m_pMeasure->GetEffectiveLineDistance();
  for (const CMeasureChunk* chunk : m_pMeasure->GetChunks())
    if (chunk->GetTag() == tags::kClef && chunk->GetPosition() == m_position && !chunk->IsHidden())
      return CClefChunk::GetWidth(unit, true) + unit / 2;
  return 0;
}

int64_t CMeasureChunk::GetOrderKey() const {
  const CSystem* bar = m_pMeasure ? m_pMeasure->GetBar() : nullptr;
  const int64_t barIndex = bar ? bar->GetIndex() : 0;
  // The bar index fills the high half and the position the low half, so bar 2 at 0x4000 gives
  // 0x200004000. Going through unsigned keeps a position's sign bits out of the bar half. A chunk
  // without a bar sorts as bar 0.
  return static_cast<int64_t>(static_cast<uint64_t>(barIndex) << 32 |
                              static_cast<uint32_t>(m_position));
}

ObjectId CMeasureChunk::GetOwnerMeasureId() const {
  const auto& groups = ReferenceGroups();
  return groups.size() > kMeasureGroup && !groups[kMeasureGroup].empty()
             ? groups[kMeasureGroup].front()
             : 0;
}

void CMeasureChunk::HideWithUndo(COperationManager& manager, bool hidden) {
  manager.Begin(IDS_CHANGE_CHUNK_VISIBILITY);
  manager.Apply(new COpHideChunk(this, hidden));
  manager.End();
}

void CMeasureChunk::SetUncommonNameWithUndo(COperationManager& manager, const std::string& text) {
  manager.Apply(new COpMeasureChunkSetUncommonName(this, text));
}

MeasurePos CMeasureChunk::PositionOfX(int32_t x) const {
  if (!m_pMeasure) return 0;
  const int64_t width = m_pMeasure->GetContentWidth();
  if (width <= 0) return 0;
  // Reverses the linear part of GetX but not the clef room: 400 units into a content width of 800
  // gives 0x4000.
  return SaturateToInt32((int64_t{x} - m_pMeasure->GetContentOffset()) * kMeasureEnd / width);
}

void CMeasureChunk::ApplyHandleDrag(const TDragHandle& handle, int32_t x, int32_t value,
                                    COperationManager& manager) {
  if (handle.kind == kHorizontalHandle) {
    // Clamped first, so a drag beyond the bar ends at its edge and a derived class is asked only
    // about positions within the bar.
    MeasurePos position = std::clamp(PositionOfX(x), MeasurePos{0}, kMeasureEnd);
    MeasurePos alternative = position;
    if (!ValidatePosition(position, alternative)) position = alternative;
    SetPositionWithUndo(manager, position);
  } else if (handle.kind == kSpacingHandle && handle.staffLine) {
    // The value goes to the first measure of the handle's line, which need not be this chunk's
    // owner; x plays no part.
    if (CMeasure* first = handle.staffLine->GetFirstMeasure())
      first->SetParamUndoable(manager, CMeasure::kParamPositionWord, value);
  }
}

bool CMeasureChunk::DeleteWithUndo(COperationManager& manager) {
  if (!manager.GetHistory()) {
    DeleteMeasureChunk(this);
    return true;
  }
  // Comes before the deletion so that undo, running backwards, has the chunk again when it
  // restores the flag.
  HideWithUndo(manager, false);
  manager.Add(new COpMeasureChunkDel(this));
  return true;
}

void CMeasureChunk::InitReferenceIds() {
  CChunk::InitReferenceIds();
  // One slot holding id 0 must exist, since ReadBody stores into it without checking the size.
  m_refGroups[kMeasureGroup].assign(1, 0);
}

void CMeasureChunk::WriteBody(CVazWriter& writer) const {
  CChunk::WriteBody(writer);
  // The id goes before the position, as ReadBody expects; 0 stands for no owner.
  writer.WriteU32(m_pMeasure ? m_pMeasure->GetId() : 0);
  writer.WriteI32(m_position);
}

void CMeasureChunk::ReadBody(CVazReader& reader) {
  CChunk::ReadBody(reader);
  // Only the id is known at this point. The owner pointer stays as it is until Link is given the
  // matching measure.
  m_refGroups[kMeasureGroup][0] = reader.ReadU32();
  m_position = reader.ReadI32();
}

void CMeasureChunk::Link(CScoreObject* target) {
  // The tag is tested before the cast, and targets of another kind or with another id are ignored.
  if (target->GetTag() == tags::kMeasure && HasReference(kMeasureGroup, target->GetId()))
    m_pMeasure = static_cast<CMeasure*>(target);
}

// ---------------------------------------------------------------- CMeasureSimplePosChunk

void CMeasureSimplePosChunk::SetPitchWithUndo(COperationManager& manager, uint32_t positionWord) {
  manager.Apply(new COpMeasureChunkSimplePosPitch(this, positionWord));
}

void CMeasureSimplePosChunk::ApplyHandleDrag(const TDragHandle& handle, int32_t x, int32_t value,
                                             COperationManager& manager) {
  if (handle.kind != kPositionWordHandle) return;
  IStaffLine* line = handle.staffLine;
  SetPitchWithUndo(manager, static_cast<uint32_t>(value));
  // Worked out before any change of measure, because the conversion uses the present owner's
  // content area.
  MeasurePos position = PositionOfX(x);
  CMeasure* measure = GetMeasure();
  // In the first measure of the line the position is left negative and applied as it is; the last
  // measure treats positions beyond its end likewise. Elsewhere the chunk moves over, so -1 lands
  // at 0x7fff of the previous bar, or stops at the edge if there is no such bar.
  if (position < 0 && measure && !(line && line->GetFirstMeasure() == measure)) {
    if (CMeasure* previous = measure->GetPrevMeasure()) {
      SetMeasureWithUndo(manager, previous);
      position = WrapIntoPreviousMeasure(position);
    } else {
      position = 0;
    }
  } else if (position > kMeasureEnd && measure && !(line && line->GetLastMeasure() == measure)) {
    if (CMeasure* next = measure->GetNextMeasure()) {
      SetMeasureWithUndo(manager, next);
      position = WrapIntoNextMeasure(position);
    } else {
      position = kMeasureEnd;
    }
  }
  // Applied directly, so neither ValidatePosition nor an override of SetPositionWithUndo takes
  // part in this drag.
  manager.Apply(new COpMeasureChunkMove(this, position));
}

void CMeasureSimplePosChunk::CreateHandles(THandlePool& pool, std::vector<int32_t>& list,
                                           const TDisplayListItem& item) {
  const int32_t x = item.value;
  const int32_t index = pool.Acquire();
  pool.Get(index)->Bind(x, static_cast<int32_t>(m_positionWord), kFreeDirection, this,
                        kPositionWordHandle);
  list.push_back(index);
}

bool CMeasureSimplePosChunk::DeleteWithUndo(COperationManager& manager) {
  // Sets the word to the value it already has; the point is to have it in the history for the
  // re-created chunk.
  if (manager.GetHistory()) SetPitchWithUndo(manager, m_positionWord);
  return CMeasureChunk::DeleteWithUndo(manager);
}

void CMeasureSimplePosChunk::WriteBody(CVazWriter& writer) const {
  CMeasureChunk::WriteBody(writer);
  writer.WriteU32(m_positionWord);
}

void CMeasureSimplePosChunk::ReadBody(CVazReader& reader) {
  CMeasureChunk::ReadBody(reader);
  // Repaired on loading only; SetPositionWord takes a word as given.
  m_positionWord = RepairPositionWord(reader.ReadU32());
}
