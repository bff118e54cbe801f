/*
 * Keeps a spanner's data object consistent with its two markers, its owner staff and its segments.
 * After the ends move, RebuildSegments walks the measures between the markers, reuses or creates
 * segments, lays out their extents and flushes playback. Loading has two phases: ReadBody stores
 * ids, and Link later turns them into pointers. Creating and pasting apply an operation that makes
 * the object, look it up by its new id and then add the markers, while deletion takes the markers
 * before the object. Marker links are held on both sides and must change together.
 */
#include "notation/long_chunk_data.h"

#include <algorithm>
#include <array>

#include "history/long_chunk_operations.h"
#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/midi_services.h"
#include "model/paste_options.h"
#include "model/staff.h"
#include "notation/long_chunk.h"
#include "notation/long_chunk_end.h"
#include "platform/string_ids.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {
// IsDataTag recognises just these tags, so a new spanner kind has to be entered here too.
constexpr std::array<ChunkTag, 13> kDataTags = {
    MakeTag("acc-"), MakeTag("al8-"), MakeTag("bea-"), MakeTag("cre-"), MakeTag("dyn-"),
    MakeTag("gli-"), MakeTag("oss-"), MakeTag("ped-"), MakeTag("slu-"), MakeTag("tie-"),
    MakeTag("tre-"), MakeTag("tri-"), MakeTag("tup-"),
};

void DeleteSegment(CLongChunk* segment) {
  // A segment standing in a measure has to leave through that measure, which lists it; one without
  // a measure has nothing to leave and is deleted directly.
  if (CMeasure* measure = segment->GetMeasure())
    segment->DetachFromMeasure(measure, true, nullptr);
  else
    delete segment;
}

// Whether a marker makes its spanner part of a copy: its measure is
// selected as a whole, or the marker itself is marked.
bool MarkerCounts(const CLongChunkEnd* marker) {
  if (!marker) return false;
  const CMeasure* measure = marker->GetMeasure();
  return (measure && measure->IsWholeSelected()) || marker->IsCopyMarked();
}

// Where a marker lands in a paste: the measure made from its measure, its
// position shifted by the offset and carried over whole measures.
CMeasure* PasteTarget(const CLongChunkEnd& marker, const CPasteAssociationsMap* associations,
                      MeasurePos offset, MeasurePos& position) {
  const CMeasure* source = marker.GetMeasure();
  // The position is left untouched on this path, so callers must test the returned measure before
  // using it.
  if (!associations || !source) return nullptr;
  CMeasure* measure = associations->FindAt(source->GetId(), marker.GetPosition());
  // Summed in 64 bits so that a large offset cannot overflow the position type.
  int64_t at = int64_t{offset} + marker.GetPosition();
  // The comparison is strict: a position of exactly kMeasureEnd stays at the end of its measure,
  // while kMeasureEnd + 10 becomes 10 in the next one. Running past the last measure yields null.
  while (at > kMeasureEnd && measure) {
    measure = measure->GetNextMeasure();
    at -= kMeasureEnd;
  }
  position = static_cast<MeasurePos>(at);
  return measure;
}
}  // namespace

bool CLongChunkData::IsDataTag(ChunkTag tag) {
  return std::find(kDataTags.begin(), kDataTags.end(), tag) != kDataTags.end();
}

ChunkTag CLongChunkData::FamilyTag(ChunkTag dataTag, char fourth) {
  // The fourth letter is the lowest byte of a tag, so "slu-" with '[' gives "slu[". The unsigned
  // cast keeps a char with its high bit set from spreading into the other three letters.
  return (dataTag & ~ChunkTag{0xff}) | static_cast<unsigned char>(fourth);
}

CLongChunkData::~CLongChunkData() {
  std::vector<CLongChunk*> segments;
  // Each segment calls ForgetSegment from its destructor, which would change m_segments during the
  // loop; swapping the list out first leaves that call an empty list.
  segments.swap(m_segments);
  for (CLongChunk* segment : segments) DeleteSegment(segment);
  // The markers outlive this object in their measures, so their pointers back to it are cleared.
  if (m_pStart) m_pStart->SetData(nullptr);
  if (m_pEnd) m_pEnd->SetData(nullptr);
}

bool CLongChunkData::SetStaff(CStaff* staff) {
  // Besides saving work, this test stops the recursion when the staff's list calls back.
  if (staff == m_pStaff) return true;
  m_pStaff = staff;
  // The staff's list calls back here and finds the owner set.
  if (staff) staff->AddSpanner(this);
  return true;
}

void CLongChunkData::AttachEnd(CLongChunkEnd* marker) {
  if (!marker) return;
  CLongChunkEnd** end = marker->GetTag() == GetStartTag() ? &m_pStart
                        : marker->GetTag() == GetEndTag() ? &m_pEnd
                                                          : nullptr;
  // A marker already in its slot returns early; otherwise the code below would detach and reattach
  // it.
  if (!end || *end == marker) return;
  // The former owner must let go before SetData below, because its DetachEnd sets the marker's
  // data to null and would wipe out the new link.
  if (CLongChunkData* previous = marker->GetData()) previous->DetachEnd(marker);
  // A marker pushed out of the slot stays in its measure but no longer names this object.
  if (*end) (*end)->SetData(nullptr);
  *end = marker;
  marker->SetData(this);
}

void CLongChunkData::DetachEnd(CLongChunkEnd* marker) {
  if (!marker) return;
  if (marker == m_pStart)
    m_pStart = nullptr;
  else if (marker == m_pEnd)
    m_pEnd = nullptr;
  else
    return;
  marker->SetData(nullptr);
}

void CLongChunkData::HideWithUndo(COperationManager& manager, bool hidden) {
  manager.Begin(IDS_CHANGE_CHUNK_VISIBILITY);
  manager.Apply(new COpHideLongChunk(this, hidden));
  manager.End();
}

void CLongChunkData::CollectSegments(ScoreObjectList& list) const {
  list.insert(list.end(), m_segments.begin(), m_segments.end());
}

CMeasure* CLongChunkData::GetFirstSpannedMeasure() const {
  // With one end missing there is no span at all, and a rebuild then removes the existing
  // segments.
  return m_pStart && m_pEnd ? m_pStart->GetMeasure() : nullptr;
}

CMeasure* CLongChunkData::GetLastSpannedMeasure() const {
  return m_pStart && m_pEnd ? m_pEnd->GetMeasure() : nullptr;
}

int32_t CLongChunkData::GetStartX() const {
  return m_pStart ? m_pStart->GetX() : 0;
}
int32_t CLongChunkData::GetEndX() const {
  return m_pEnd ? m_pEnd->GetX() : 0;
}

void CLongChunkData::RebuildSegments() {
  // The list comes before the layout, which reads the measure of each segment and treats the first
  // and last ones specially.
  RebuildSegmentList();
  LayoutSegments();
  // The notes the spanner plays changed: playback follows at once.
  FlushMidiTrack();
}

void CLongChunkData::RebuildSegmentList() {
  // Without a staff there is no source of ids: segments whose measures are still spanned are kept,
  // but no new ones are made.
  TObjectIdCounter* counter = m_pStaff ? m_pStaff->GetIdCounter() : nullptr;
  std::vector<CLongChunk*> old;
  // The old segments move aside and are taken back one by one. When a span over measures 3 to 5
  // moves to 4 to 6, those of 4 and 5 are reused, 6 gets a new one, and 3 is left in the old list
  // to be deleted.
  old.swap(m_segments);
  CMeasure* first = GetFirstSpannedMeasure();
  CMeasure* last = GetLastSpannedMeasure();
  if (first && last) {
    // An end before the start never meets the walk: the segments then run
    // to the end of the staff.
    for (CMeasure* measure = first; measure;
         measure = measure == last ? nullptr : measure->GetNextMeasure()) {
      auto kept = std::find_if(old.begin(), old.end(), [measure](const CLongChunk* segment) {
        return segment->GetMeasure() == measure;
      });
      if (kept != old.end()) {
        m_segments.push_back(*kept);
        old.erase(kept);
      } else if (counter) {
        CLongChunk* segment = CreateSegment(counter->NewId());
        // A kind without segments returns null for the first measure, so walking on would be
        // pointless.
        if (!segment) break;
        m_segments.push_back(segment);
        segment->AttachToMeasure(measure);
      }
    }
  }
  // These are no longer in m_segments, so their destructors' ForgetSegment calls leave the new
  // list as it is.
  for (CLongChunk* segment : old) DeleteSegment(segment);
  // Runs even when no segment is left, so that a kind with covered elements can bring them up to
  // date with the lost span.
  CollectCovered();
}

void CLongChunkData::LayoutSegments() {
  // With no segments the total width stored earlier stays as it was.
  if (m_segments.empty()) return;
  for (CLongChunk* segment : m_segments) {
    const CMeasure* measure = segment->GetMeasure();
    segment->SetExtent(0, measure ? measure->GetBarWidth() : 0);
  }
  CLongChunk* first = m_segments.front();
  CLongChunk* last = m_segments.back();
  // Each of the two calls reads back the edge it does not set, so a single segment gets both ends:
  // in a bar 400 wide with markers at 50 and 300 it goes from 0..400 to 50..400 to 50..300.
  first->SetExtent(GetStartX(), first->GetEndX());
  last->SetExtent(last->GetStartX(), GetEndX());
  // The lower bound of 1 keeps zero and negative totals, as when both markers share one x, away
  // from kinds that scale by the width.
  StoreTotalWidth(SaturateToInt32(std::max<int64_t>(SetWidthsAroundSegments(), 1)));
}

int64_t CLongChunkData::SetWidthsAroundSegments() {
  // Two passes, since the width after a segment needs the total first. Widths 100, 200 and 50
  // total 350, and the middle segment gets 100 before and 350 - 100 - 200 = 50 after. The sums are
  // 64-bit and are saturated only when stored.
  int64_t total = 0;
  for (CLongChunk* segment : m_segments)
    total += int64_t{segment->GetEndX()} - segment->GetStartX();
  int64_t before = 0;
  for (CLongChunk* segment : m_segments) {
    const int64_t width = int64_t{segment->GetEndX()} - segment->GetStartX();
    segment->SetWidthsAround(SaturateToInt32(before), SaturateToInt32(total - before - width));
    before += width;
  }
  return total;
}

void CLongChunkData::ForgetSegment(const CLongChunk* segment) {
  // A segment that is not listed changes nothing, which the destructor and the rebuild rely on.
  m_segments.erase(std::remove(m_segments.begin(), m_segments.end(), segment), m_segments.end());
}

void CLongChunkData::SetBasePitchWithUndo(COperationManager& manager, uint32_t word) {
  manager.Apply(new COpLongChunkBasePitchEx(this, word));
}

bool CLongChunkData::SetParamWithUndo(COperationManager& manager, int index, int32_t value) {
  return manager.Apply(new COpLongChunkProperty(this, index, value));
}

void CLongChunkData::SetVoiceWithUndo(COperationManager& manager, int32_t voice) {
  manager.Apply(new COpLongChunkVoice(this, voice));
}

void CLongChunkData::PasteInto(CStaff& target, COperationManager& manager,
                               const CPasteAssociationsMap* associations,
                               const TPasteFilter* filter, MeasurePos offset) const {
  (void)target, (void)manager, (void)associations, (void)filter, (void)offset;
}

bool CLongChunkData::FindPasteTargets(const CPasteAssociationsMap* associations, MeasurePos offset,
                                      TPasteTargets& targets) const {
  if (!m_pStart || !m_pEnd) return false;
  targets.startMeasure = PasteTarget(*m_pStart, associations, offset, targets.startPosition);
  targets.endMeasure = PasteTarget(*m_pEnd, associations, offset, targets.endPosition);
  // On failure the targets may be half filled, so callers must not read them after false.
  if (!targets.startMeasure || !targets.endMeasure) return false;
  // Example: with the start at 500 and the end at 200 in one target measure, the end moves to
  // kMeasureEnd. Ends in different measures are not compared.
  if (targets.startMeasure == targets.endMeasure && targets.endPosition < targets.startPosition)
    targets.endPosition = kMeasureEnd;
  return true;
}

void CLongChunkData::CreatePastedMarkers(COperationManager& manager, CLongChunkData& copy,
                                         const TPasteTargets& targets) const {
  manager.Apply(new COpLongChunkEndCreate(&copy, targets.startMeasure, GetStartTag(),
                                          manager.NewObjectId(), targets.startPosition));
  manager.Apply(new COpLongChunkEndCreate(&copy, targets.endMeasure, GetEndTag(),
                                          manager.NewObjectId(), targets.endPosition));
}

CLongChunkData* CLongChunkData::PasteCommon(CStaff& target, COperationManager& manager,
                                            const CPasteAssociationsMap* associations,
                                            MeasurePos offset) const {
  const ObjectId id = manager.NewObjectId();
  manager.Apply(new COpLongChunkCreate(&target, GetTag(), id, GetKind()));
  // The operation does not hand back what it made, so the new object is found by the id chosen
  // beforehand.
  CLongChunkData* copy = target.FindLongChunkData(id);
  if (!copy) return nullptr;
  TPasteTargets targets;
  // The copy is returned here without markers and also without the source's properties; callers
  // cannot take a non-null result as a complete spanner.
  if (!FindPasteTargets(associations, offset, targets)) return copy;
  CreatePastedMarkers(manager, *copy, targets);
  copy->CopyPropertiesFromWithUndo(manager, *this);
  return copy;
}

void CLongChunkData::RehomeWithUndo(COperationManager& manager) {
  if (!m_pStart || !m_pEnd) return;
  CMeasure* startMeasure = m_pStart->GetMeasure();
  CMeasure* endMeasure = m_pEnd->GetMeasure();
  CStaff* staff = startMeasure ? startMeasure->GetStaff() : nullptr;
  // An end outside a measure, or a start measure without a staff, leaves the spanner as it is,
  // neither moved nor deleted.
  if (!staff || !endMeasure) return;
  if (endMeasure->GetStaff() == staff) {
    if (staff == m_pStaff) return;
    // The copy is made while this object still has its markers and settings, since both are read
    // from it.
    CLongChunkData* copy =
        CreateSpannerWithUndo(manager, GetTag(), GetKind(), startMeasure, m_pStart->GetPosition(),
                              endMeasure, m_pEnd->GetPosition());
    if (copy) copy->CopyPropertiesFromWithUndo(manager, *this);
  }
  // Reached also when the ends lie in two staves. It must stay the last statement, because without
  // a history the object may no longer exist afterwards.
  DeleteWithUndo(manager);
}

bool CLongChunkData::DeleteMarkersAndSelf(COperationManager& manager) {
  const bool history = manager.GetHistory() != nullptr;
  // The braced list holds copies of both pointers, so the loop still reaches the end marker if
  // deleting the start marker clears m_pStart.
  for (CLongChunkEnd* marker : {m_pStart, m_pEnd})
    if (marker) DeleteMarker(manager, marker);
  if (history) return manager.Add(new COpLongChunkDel(this));
  // No member may be used after this call, hence the constant result.
  DeleteLongChunkData(this);
  return true;
}

void CLongChunkData::DeleteMarker(COperationManager& manager, CLongChunkEnd* marker) {
  if (manager.GetHistory())
    manager.Add(new COpLongChunkEndDel(marker));
  else if (CMeasure* measure = marker->GetMeasure())
    marker->DetachFromMeasure(measure, true, nullptr);
  else
    delete marker;
}

void CLongChunkData::DeleteSelf(ScoreObjectList* list) {
  // The notes it played play plainly again once it is gone.
  IMidiServices* midi = GetMidiServices();
  // The measure and the MIDI services are fetched up front, because both are found through members
  // that are gone after the deletion.
  CMeasure* flushAt = m_pStart && m_pStart->GetMeasure() ? m_pStart->GetMeasure()
                      : m_pStaff                         ? m_pStaff->GetMeasure(0)
                                                         : nullptr;
  // An empty note list dissolves the partner group while the object can still identify it.
  if (midi) midi->SyncSpannerGroup(*this, {});
  // The list receives addresses for the caller to drop its own references by; this object is
  // destroyed just below, so the caller must not follow its pointer.
  if (list) CollectSegments(*list);
  if (m_pStaff) m_pStaff->RemoveSpanner(this);
  if (list) list->push_back(this);
  delete this;
  // From here on only local variables are used.
  if (midi && flushAt) midi->FlushMeasureChanges(*flushAt);
}

void CLongChunkData::FlushMidiTrack() const {
  if (!m_pStaff || !m_pStaff->GetMidiTrack()) return;
  // A start marker outside any measure ends the flush; measure 0 stands in only when there is no
  // start marker. GetMidiServices differs and falls back to measure 0 in both cases.
  CMeasure* measure = m_pStart ? m_pStart->GetMeasure() : m_pStaff->GetMeasure(0);
  if (!measure) return;
  if (IMidiServices* midi = measure->GetMidiServices()) midi->FlushMeasureChanges(*measure);
}

IMidiServices* CLongChunkData::GetMidiServices() const {
  const CMeasure* measure = m_pStart && m_pStart->GetMeasure() ? m_pStart->GetMeasure()
                            : m_pStaff                         ? m_pStaff->GetMeasure(0)
                                                               : nullptr;
  return measure ? measure->GetMidiServices() : nullptr;
}

void CLongChunkData::SyncMidiGroupWith(const std::vector<CNoteChunk*>& notes) {
  if (IMidiServices* midi = GetMidiServices()) midi->SyncSpannerGroup(*this, notes);
}

void CLongChunkData::SetCopyMark(bool value) {
  CScoreObject::SetCopyMark(value);
  if (m_pStart) m_pStart->SetCopyMark(value);
  if (m_pEnd) m_pEnd->SetCopyMark(value);
}

bool CLongChunkData::UpdateCopyMark() {
  // Cleared directly and not through SetCopyMark(false), which would also clear the markers' own
  // marks before MarkerCounts reads them.
  m_copyMark = 0;
  // One counting end is enough, and SetCopyMark then marks both markers so that the copy has its
  // two ends.
  if (IsSelected() || MarkerCounts(m_pStart) || MarkerCounts(m_pEnd)) SetCopyMark(true);
  return m_copyMark != 0;
}

void CLongChunkData::MarkIfVoiceIn(const int32_t* voices, int count) {
  for (int i = 0; i < count; ++i)
    if (GetVoice() == -1 || GetVoice() == voices[i]) SetCopyMark(true);
}

void CLongChunkData::InitReferenceIds() {
  m_refGroups.assign(kGroupCount, {});
  m_refGroups[kStaffGroup].assign(1, 0);
  m_refGroups[kMarkerGroup].assign(2, 0);
}

void CLongChunkData::EnsureGroups() {
  // Groups of the right number are kept, so SetOwnerStaffId and SetMarkerIds can be called in
  // either order without wiping each other's ids.
  if (m_refGroups.size() != kGroupCount) InitReferenceIds();
  m_refGroups[kStaffGroup].resize(1, 0);
  m_refGroups[kMarkerGroup].resize(2, 0);
}

void CLongChunkData::WriteBody(CVazWriter& writer) const {
  // An id of 0 stands for a missing link. ReadBody must take the fields in exactly this order.
  writer.WriteU32(m_pStaff ? m_pStaff->GetId() : 0);
  writer.WriteU32(m_pStart ? m_pStart->GetId() : 0);
  writer.WriteU32(m_pEnd ? m_pEnd->GetId() : 0);
  writer.WriteU8(m_hidden);
}

void CLongChunkData::ReadBody(CVazReader& reader) {
  // Only ids are known at this point; the pointers stay unset until Link is offered the matching
  // objects.
  InitReferenceIds();
  m_refGroups[kStaffGroup][0] = reader.ReadU32();
  m_refGroups[kMarkerGroup][0] = reader.ReadU32();
  m_refGroups[kMarkerGroup][1] = reader.ReadU32();
  // Any nonzero byte becomes 1, so the flag is written back in one form.
  m_hidden = reader.ReadU8() != 0 ? 1 : 0;
}

void CLongChunkData::Link(CScoreObject* target) {
  // Without sized groups there are no stored ids to match, and indexing them would run out of
  // bounds.
  if (m_refGroups.size() != kGroupCount) return;
  const ObjectId id = target->GetId();
  const ChunkTag tag = target->GetTag();
  const auto& markers = m_refGroups[kMarkerGroup];
  // Both sides are set at once: a damaged file must not leave a marker
  // pointing at one data object and another pointing at it.
  if ((tag == GetStartTag() && !markers.empty() && markers[0] == id) ||
      (tag == GetEndTag() && markers.size() > 1 && markers[1] == id)) {
    AttachEnd(static_cast<CLongChunkEnd*>(target));
  } else if (tag == tags::kStaff && HasReference(kStaffGroup, id)) {
    // The staff lists the object in its own link step.
    m_pStaff = static_cast<CStaff*>(target);
  }
}

void CLongChunkData::ForgetLinks() {
  // DetachEnd clears the marker's side as well. The staff is not told, so its list is not changed
  // here.
  if (m_pStart) DetachEnd(m_pStart);
  if (m_pEnd) DetachEnd(m_pEnd);
  m_pStaff = nullptr;
}

void CLongChunkData::SetOwnerStaffId(ObjectId id) {
  EnsureGroups();
  m_refGroups[kStaffGroup][0] = id;
}

void CLongChunkData::SetMarkerIds(ObjectId startId, ObjectId endId) {
  EnsureGroups();
  m_refGroups[kMarkerGroup][0] = startId;
  m_refGroups[kMarkerGroup][1] = endId;
}

int CLongChunkData::GetExtraIdCount() const {
  return m_refGroups.size() == kGroupCount ? static_cast<int>(m_refGroups[kExtraGroup].size()) : 0;
}

CLongChunkData* CreateSpannerWithUndo(COperationManager& manager, ChunkTag dataTag, int32_t kind,
                                      CMeasure* startMeasure, MeasurePos startPosition,
                                      CMeasure* endMeasure, MeasurePos endPosition) {
  CStaff* staff = startMeasure ? startMeasure->GetStaff() : nullptr;
  // Both measures are checked before the first operation, so a missing one leaves nothing half
  // made in the undo history.
  if (!staff || !endMeasure) return nullptr;
  const ObjectId id = manager.NewObjectId();
  manager.Apply(new COpLongChunkCreate(staff, dataTag, id, kind));
  CLongChunkData* data = staff->FindLongChunkData(id);
  if (!data) return nullptr;
  // The markers come after the object because their operations take a pointer to it. For a "slu-"
  // object they get the tags "slu[" and "slu]", by which AttachEnd tells start from end.
  manager.Apply(new COpLongChunkEndCreate(data, startMeasure,
                                          CLongChunkData::FamilyTag(dataTag, '['),
                                          manager.NewObjectId(), startPosition));
  manager.Apply(new COpLongChunkEndCreate(data, endMeasure, CLongChunkData::FamilyTag(dataTag, ']'),
                                          manager.NewObjectId(), endPosition));
  return data;
}
