/*
 * Implements the marker at either end of a spanner, and the moving of such markers along with an
 * event. A marker and its data object point at each other; voice, deletion and being written all
 * depend on that pointer. A drag turns an x into a measure position, moves the marker by edits
 * through the operation manager and then has the spanner's segments rebuilt. On reading, the data
 * id waits in a reference group until Link meets the object it names.
 */
#include "notation/long_chunk_end.h"

#include <algorithm>

#include "history/measure_chunk_operations.h"
#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/midi_services.h"
#include "model/staff.h"
#include "notation/item_pools.h"
#include "notation/long_chunk_data.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {
// Whether the measure stands on the staff line, by bar order.
bool IsOnLine(const CMeasure* measure, const IStaffLine* line) {
  const CMeasure* first = line ? line->GetFirstMeasure() : nullptr;
  const CMeasure* last = line ? line->GetLastMeasure() : nullptr;
  if (!measure || !first || !last) return false;
  const int index = measure->GetBarIndex();
  return measure->GetStaff() == first->GetStaff() && index >= first->GetBarIndex() &&
         index <= last->GetBarIndex();
}
}  // namespace

CLongChunkEnd::~CLongChunkEnd() {
  if (m_pData) m_pData->DetachEnd(this);
}

bool CLongChunkEnd::IsStartMarker() const {
  return m_pData && m_pData->GetStartMarker() == this;
}
bool CLongChunkEnd::IsEndMarker() const {
  return m_pData && m_pData->GetEndMarker() == this;
}

void CLongChunkEnd::DragToX(int32_t x, const IStaffLine* line, COperationManager& manager) {
  CMeasure* measure = GetMeasure();
  // x counts from this line's left edge, so it means nothing for a marker whose measure stands
  // elsewhere.
  if (!IsOnLine(measure, line)) return;
  const double relative = static_cast<double>(x) - measure->GetX();
  const int32_t width = measure->GetContentWidth();
  // With the measure at 100, offset 20 and width 360, x 300 gives (200 - 20) / 360, half of
  // kMeasureEnd. A result below 0 or past kMeasureEnd is kept, as MoveToPositionWithUndo takes it
  // as a step into the neighbouring measure.
  const double exact =
      width > 0 ? (relative - measure->GetContentOffset()) / width * kMeasureEnd : 0.0;
  MoveToPositionWithUndo(line, SaturateToInt32(static_cast<int64_t>(exact)), manager);
  if (m_pData) m_pData->RebuildSegments();
  // Fetched again, since the move may have put the marker into another measure.
  if (CMeasure* now = GetMeasure())
    if (IMidiServices* midi = now->GetMidiServices()) midi->FlushMeasureChanges(*now);
}

void CLongChunkEnd::MoveToPositionWithUndo(const IStaffLine* line, MeasurePos position,
                                           COperationManager& manager) {
  CMeasure* measure = GetMeasure();
  if (!measure) return;
  // One measure step at most; at the ends of the line (or of the staff) the
  // marker stays in its measure, at its edge.
  auto stepTo = [&](CMeasure* neighbour) {
    SetMeasureWithUndo(manager, neighbour);
    if (!neighbour->IsShown()) neighbour->ShowHide(manager, true);
  };
  if (position < 0) {
    CMeasure* previous =
        line && line->GetFirstMeasure() == measure ? nullptr : measure->GetPrevMeasure();
    if (previous) {
      stepTo(previous);
      position = WrapIntoPreviousMeasure(position);
    } else {
      position = 0;
    }
  } else if (position > kMeasureEnd) {
    CMeasure* next =
        line && line->GetLastMeasure() == measure ? nullptr : measure->GetNextMeasure();
    if (next) {
      stepTo(next);
      position = WrapIntoNextMeasure(position);
    } else {
      position = kMeasureEnd;
    }
  }
  // The ends keep their order inside one measure.
  if (m_pData) {
    const CLongChunkEnd* start = m_pData->GetStartMarker();
    const CLongChunkEnd* end = m_pData->GetEndMarker();
    // GetMeasure() already names the measure stepped into. With the end at 500, a start sent to
    // 700 stops at 499; a start sent to 500 stays there, as equal positions are allowed.
    if (this == start && end && end->GetMeasure() == GetMeasure() && end->GetPosition() < position)
      position = end->GetPosition() - 1;
    else if (this == end && start && start->GetMeasure() == GetMeasure() &&
             start->GetPosition() > position)
      position = start->GetPosition() + 1;
  }
  manager.Apply(new COpMeasureChunkMove(this, position));
  // Runs after the move is applied, so it works on the new measure and position.
  if (m_pData) m_pData->NormalizeEndsWithUndo(manager);
}

void CLongChunkEnd::SetCopyMark(bool value) {
  CScoreObject::SetCopyMark(value);
  // Passing on only a differing mark stops the calls once data and marker agree.
  if (m_pData && m_pData->IsCopyMarked() != value) m_pData->SetCopyMark(value);
}

void CLongChunkEnd::MarkIfVoiceIn(const int32_t* voices, int count) {
  for (int i = 0; i < count; ++i)
    if (GetVoice() == voices[i]) SetCopyMark(true);
}

bool CLongChunkEnd::DeleteWithUndo(COperationManager& manager) {
  // Deleting one marker deletes the whole spanner; without data nothing is done.
  return m_pData ? m_pData->DeleteWithUndo(manager) : false;
}

int32_t CLongChunkEnd::GetVoice() const {
  return m_pData ? m_pData->GetVoice() : -1;
}

void CLongChunkEnd::Write(CVazWriter& writer) const {
  if (IsStored()) CMeasureChunk::Write(writer);
}

void CLongChunkEnd::InitReferenceIds() {
  CMeasureChunk::InitReferenceIds();
  // One slot, 0 until an id is read; ReadBody stores into it unchecked, so the group must have its
  // size by then.
  m_refGroups[kDataGroup].assign(1, 0);
}

void CLongChunkEnd::WriteBody(CVazWriter& writer) const {
  CMeasureChunk::WriteBody(writer);
  writer.WriteU32(m_pData ? m_pData->GetId() : 0);
}

void CLongChunkEnd::ReadBody(CVazReader& reader) {
  CMeasureChunk::ReadBody(reader);
  m_refGroups[kDataGroup][0] = reader.ReadU32();
}

void CLongChunkEnd::Link(CScoreObject* target) {
  // Only a spanner data object can be the marker's data, whatever id a
  // damaged file names; it takes the marker when the tags agree.
  if (CLongChunkData::IsDataTag(target->GetTag()) && HasReference(kDataGroup, target->GetId()))
    static_cast<CLongChunkData*>(target)->AttachEnd(this);
  else
    CMeasureChunk::Link(target);
}

void CLongChunkEnd::ForgetLinks() {
  if (m_pData) m_pData->DetachEnd(this);
  CMeasureChunk::ForgetLinks();
}

void CLongChunkEnd::SetDataId(ObjectId id) {
  if (m_refGroups.size() != kReferenceGroupCount) InitReferenceIds();
  m_refGroups[kDataGroup].assign(1, id);
}

namespace {

void MoveMarkerWithUndo(COperationManager& manager, CLongChunkEnd& marker, CMeasure& measure,
                        MeasurePos position) {
  position = std::clamp(position, MeasurePos{0}, kMeasureEnd);
  // An unchanged place makes no edit; the second pass of MoveAttachedMarkersWithUndo relies on
  // this.
  if (marker.GetMeasure() == &measure && marker.GetPosition() == position) return;
  marker.MoveToWithUndo(manager, &measure, position);
}

// Whether the rules keep the marker where it is.
bool KeepsItsPlace(const TAttachedMarker& attached, bool start, const TAttachedMarkerStep& step) {
  const CLongChunkEnd& marker = *attached.marker;
  const bool sameMeasure = marker.GetMeasure() == step.measure;
  if (!sameMeasure) return !step.anyMeasure;
  // With the step at 300, a start at 100 stays if its spanner covers one element, but with three
  // it stays only under keepLater. An end at 400 stays only under keepLater.
  if (start)
    return marker.GetPosition() <= step.position && (step.keepLater || attached.coveredCount < 2);
  return marker.GetPosition() >= step.position && step.keepLater;
}

}  // namespace

void MoveAttachedMarkersWithUndo(COperationManager& manager,
                                 const std::vector<TAttachedMarker>& markers, bool starts,
                                 const TAttachedMarkerStep& step) {
  if (!step.measure) return;
  std::vector<CLongChunkEnd*> moving;
  for (const TAttachedMarker& attached : markers)
    if (attached.marker && !KeepsItsPlace(attached, starts, step) &&
        std::find(moving.begin(), moving.end(), attached.marker) == moving.end())
      moving.push_back(attached.marker);
  // In the order of the measure's list (markers of other measures after).
  const std::vector<CMeasureChunk*>& list = step.measure->GetChunks();
  // A marker outside the list gets the list's size as its place, so it sorts last; the stable sort
  // keeps such markers in their given order.
  const auto place = [&list](const CLongChunkEnd* marker) {
    return std::find(list.begin(), list.end(), marker) - list.begin();
  };
  std::stable_sort(
      moving.begin(), moving.end(),
      [&place](const CLongChunkEnd* a, const CLongChunkEnd* b) { return place(a) < place(b); });
  const auto right = [&step](const CLongChunkEnd* marker) {
    return marker->GetMeasure() == step.measure && marker->GetPosition() < step.position;
  };
  for (auto it = moving.rbegin(); it != moving.rend(); ++it)
    if (right(*it)) MoveMarkerWithUndo(manager, **it, *step.measure, step.position);
  // Markers the first loop moved can pass this test too, since they now stand at the position;
  // MoveMarkerWithUndo finds them in place and does nothing. Markers from other measures are moved
  // here.
  for (CLongChunkEnd* marker : moving)
    if (!right(marker)) MoveMarkerWithUndo(manager, *marker, *step.measure, step.position);
}
