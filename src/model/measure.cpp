/*
 * Keeps what one staff holds in one bar: a list of chunks sorted by position, and links to the
 * bar, the staff, the key signature and the clefs in force at its start and end. Edits go through
 * an operation manager so that they can be undone, while the plain setters change the state
 * directly and tell the MIDI side where it has a counterpart. Clefs and key signatures are shared
 * with neighbouring measures, so adding or removing a clef relinks the whole staff, and each
 * relink ends in UpdatePitches. Loading runs in a fixed order: ReadBody notes the ids, Link turns
 * them into pointers, RepairAfterLink drops what belongs elsewhere and sorts, and AfterLoad
 * finishes. The last part converts between positions and times by interpolating between the timed
 * events.
 */
#include "model/measure.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "history/duration_chunk_operations.h"
#include "history/measure_operations.h"
#include "history/operation_manager.h"
#include "model/midi_services.h"
#include "model/score.h"
#include "model/score_document.h"
#include "model/staff.h"
#include "model/system.h"
#include "notation/clef_chunk.h"
#include "notation/duration_chunk.h"
#include "notation/key_signature_chunk.h"
#include "notation/measure_chunk.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/text_chunk.h"
#include "notation/text_measure.h"
#include "notation/time_signature_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "notation/visiting_ve.h"
#include "platform/string_ids.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_versions.h"
#include "vazfile/vaz_writer.h"

namespace {
// Reference groups of a loaded measure.
constexpr size_t kMeasureBarGroup = 0;
constexpr size_t kMeasureStaffGroup = 1;
constexpr size_t kChunkGroup = 2;
// The ids of this group are also kept in m_unlinkedChunkIds, which Link searches instead of the
// group itself.
constexpr size_t kKeySignatureGroup = 3;
constexpr size_t kMeasureGroupCount = 4;

// Chunks of this tag do not count as content in IsEmpty, get no copy mark, and stay out of a
// written selection.
constexpr ChunkTag kMetaTag = MakeTag("meta");

// The chunks a measure lists in its record.
constexpr std::array<ChunkTag, 35> kMeasureChunkTags = {
    MakeTag("vert"), MakeTag("clef"), MakeTag("text"), MakeTag("temk"), MakeTag("temp"),
    MakeTag("dyns"), MakeTag("expr"), MakeTag("fing"), MakeTag("guch"), MakeTag("brth"),
    MakeTag("pedl"), MakeTag("ped^"), MakeTag("ctrl"), MakeTag("chpr"), MakeTag("kepr"),
    MakeTag("pchg"), MakeTag("bend"), MakeTag("sysx"), MakeTag("meta"), MakeTag("acc["),
    MakeTag("acc]"), MakeTag("al8["), MakeTag("al8]"), MakeTag("cre["), MakeTag("cre]"),
    MakeTag("dyn["), MakeTag("dyn]"), MakeTag("oss["), MakeTag("oss]"), MakeTag("slu["),
    MakeTag("slu]"), MakeTag("tri["), MakeTag("tri]"), MakeTag("tup["), MakeTag("tup]"),
};

// Sorted, for the link pass, which asks for every chunk of a file.
constexpr auto kSortedMeasureChunkTags = [] {
  // Sorted at compile time, with the same default order that the binary search below relies on.
  auto sorted = kMeasureChunkTags;
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}();

bool IsMeasureChunkTag(ChunkTag tag) {
  return std::binary_search(kSortedMeasureChunkTags.begin(), kSortedMeasureChunkTags.end(), tag);
}

// Tag 0 is the wildcard that matches every chunk, so a search without a tag walks the whole list.
bool TagMatches(const CScoreObject* object, ChunkTag tag) {
  return tag == 0 || object->GetTag() == tag;
}

// Takes null and answers null for it; the tag is tested first because the static cast checks
// nothing itself.
CClefChunk* AsClef(CMeasureChunk* chunk) {
  return chunk && chunk->GetTag() == tags::kClef ? static_cast<CClefChunk*>(chunk) : nullptr;
}
}  // namespace

CMeasure::CMeasure(ObjectId id) : CScoreObject(tags::kMeasure, id) {}

// A measure without a bar counts as index -1 and so sorts in front of bar 0. Two such measures
// compare as equal, which keeps this a valid ordering for the sort functions.
bool CMeasure::IsInEarlierBar(const CMeasure* a, const CMeasure* b) {
  const int barA = a->m_pBar ? a->m_pBar->GetIndex() : -1;
  const int barB = b->m_pBar ? b->m_pBar->GetIndex() : -1;
  return barA < barB;
}

// Appending is the quick case. Otherwise, with bars 0, 2 and 5 in the list, a measure of bar 3 is
// earlier than the last, and upper_bound puts it in front of 5. A measure of a bar already listed
// goes behind the one that is there.
void CMeasure::InsertInBarOrder(std::vector<CMeasure*>& list, CMeasure* measure) {
  if (list.empty() || !IsInEarlierBar(measure, list.back())) {
    list.push_back(measure);
    return;
  }
  // The test above looked at the last entry alone, so the rest may still be out of order, and
  // upper_bound needs a sorted range.
  if (!std::is_sorted(list.begin(), list.end(), IsInEarlierBar))
    std::stable_sort(list.begin(), list.end(), IsInEarlierBar);
  list.insert(std::upper_bound(list.begin(), list.end(), measure, IsInEarlierBar), measure);
}

// The order matters: the clefs and the key signature are released first, because a clef of this
// measure also lies in the chunk list and is gone after DeleteAllChunks.
CMeasure::~CMeasure() {
  // The document may be going too: the signs forget the measure without
  // telling anybody else.
  if (m_pStartClef) m_pStartClef->RemoveMeasure(this, CClefChunk::kStartHolder);
  if (m_pEndClef) m_pEndClef->RemoveMeasure(this, CClefChunk::kEndHolder);
  m_pStartClef = m_pEndClef = nullptr;
  if (CKeySignatureChunk* signature = m_pKeySignature) {
    // Cleared before the call, so that nothing the signature does in return finds this measure
    // still holding it.
    m_pKeySignature = nullptr;
    signature->ForgetDestroyedMeasure(this);
  }
  DeleteAllChunks();
  // Visitors live only as long as the measure they stand in.
  for (CVisitingVe* visitor : std::vector<CVisitingVe*>(m_visitors)) {
    // The loop runs over a copy of the list, which stays valid even if a visitor takes itself off
    // m_visitors through DetachVisitor while it goes.
    visitor->ForgetMeasure();
    delete visitor;
  }
}

// ---------------------------------------------------------------- navigation

int CMeasure::GetBarIndex() const {
  // The staff's list decides, not the bar; without a staff the answer is -1.
  return m_pStaff ? m_pStaff->FindMeasureIndex(this) : -1;
}

// The bar is asked first and the staff is the fallback, so a measure that is linked to just one of
// them still finds its score.
CScore* CMeasure::GetScore() const {
  if (m_pBar) return m_pBar->GetScore();
  return m_pStaff ? m_pStaff->GetScore() : nullptr;
}

CSystemManager* CMeasure::GetSystemManager() const {
  return m_pBar ? m_pBar->GetSystemManager() : nullptr;
}

// Null as soon as one link of the chain from score to document is absent, so callers must be ready
// for it. The options belong to the document.
IPropertiesOwner* CMeasure::GetPropertyOwner() const {
  const CScore* score = GetScore();
  IScoreDocument* document = score ? score->GetDocument() : nullptr;
  return document ? &document->GetOptions() : nullptr;
}

IMidiServices* CMeasure::GetMidiServices() const {
  const CScore* score = GetScore();
  return score ? score->GetMidiServices() : nullptr;
}

void CMeasure::MarkMidiChanged() {
  if (GetMidiMeasure())
    if (IMidiServices* midi = GetMidiServices()) midi->MarkMeasureChanged(*this);
}

int32_t CMeasure::GetBarWidth() const {
  return m_pBar ? m_pBar->GetCurrentWidth() : 0;
}
int32_t CMeasure::GetBarStoredWidth() const {
  return m_pBar ? m_pBar->GetStoredWidth() : 0;
}
int32_t CMeasure::GetContentOffset() const {
  return m_pBar ? m_pBar->GetContentOffset() : 0;
}

// Maps the stretch from the content offset to the stored width onto 0..kMeasureEnd. With a content
// offset of 100 and a stored width of 500, offset 300 gives 200 * kMeasureEnd / 400, the middle of
// the bar. The result is not clamped: an offset left of the content comes out negative.
int32_t CMeasure::PositionFromX(int32_t offset) const {
  const int64_t content = GetContentOffset();
  const int64_t span = int64_t{GetBarStoredWidth()} - content;
  // Guards the division, and a bar whose content offset reaches its stored width has no room to
  // divide up.
  if (span <= 0) return kMeasureEnd;
  return static_cast<int32_t>((int64_t{offset} - content) * kMeasureEnd / span);
}

// Works from the current width, while PositionFromX uses the stored one. The result is negative
// when offset and margin together exceed the width.
int32_t CMeasure::GetContentWidth() const {
  if (!m_pBar) return 0;
  // Widths come from files: a crafted bar must not wrap the difference.
  return SaturateToInt32(int64_t{m_pBar->GetCurrentWidth()} - m_pBar->GetContentOffset() -
                         m_pBar->GetRightMargin());
}

CBarlineChunk* CMeasure::GetBarline(bool start) const {
  return m_pBar ? m_pBar->GetBarline(start) : nullptr;
}

CTimeSignatureChunk* CMeasure::GetTimeSignature() const {
  return m_pBar ? m_pBar->GetTimeSignature() : nullptr;
}

CMeasure* CMeasure::GetNextMeasure() const {
  if (!m_pBar) return nullptr;
  // The staff's index is the slot in the neighbouring bar as well; a measure without a staff falls
  // back on its place in its own bar.
  const int slot = m_pStaff ? m_pStaff->GetIndex() : m_pBar->FindMeasure(this);
  const CSystem* next = m_pBar->GetNextSystem();
  return next ? next->GetMeasure(slot) : nullptr;
}

CMeasure* CMeasure::GetPrevMeasure() const {
  if (!m_pBar) return nullptr;
  const int slot = m_pStaff ? m_pStaff->GetIndex() : m_pBar->FindMeasure(this);
  const CSystem* previous = m_pBar->GetPrevSystem();
  return previous ? previous->GetMeasure(slot) : nullptr;
}

CMeasure* CMeasure::GetMeasureBelow(bool inLayoutOnly) const {
  return m_pBar ? m_pBar->GetMeasureBelowOf(this, inLayoutOnly) : nullptr;
}

CMeasure* CMeasure::GetMeasureAbove(bool inLayoutOnly) const {
  return m_pBar ? m_pBar->GetMeasureAboveOf(this, inLayoutOnly) : nullptr;
}

// A measure without a staff counts as normal, not as ossia.
bool CMeasure::IsOnOssiaStaff() const {
  return m_pStaff && !m_pStaff->IsNormal();
}
int CMeasure::GetOssiaAboveCount() const {
  return m_pStaff ? m_pStaff->GetOssiaAboveCount() : 0;
}
int CMeasure::GetOssiaBelowCount() const {
  return m_pStaff ? m_pStaff->GetOssiaBelowCount() : 0;
}

// ---------------------------------------------------------------- life

bool CMeasure::Attach(CSystem* bar, CStaff* staff) {
  // Both links are set before anything else, because GetPrevMeasure and GetMidiServices below find
  // their way through them.
  m_pBar = bar;
  m_pStaff = staff;
  // Without a staff the bar must already hold the measure, since its slot is then looked up there.
  const int staffIndex = staff ? staff->GetIndex() : (bar ? bar->FindMeasure(this) : -1);
  if (bar) bar->SetMeasure(staffIndex, this);
  if (staff && bar) staff->SetMeasureAt(bar->GetIndex(), this);
  // Attaching clears the shown flag whatever it was before; showing the measure is a separate
  // step.
  m_shown = 0;
  // The key and the clef in effect at the end of the previous measure go on.
  if (const CMeasure* previous = GetPrevMeasure()) {
    // The signature is asked to take the measure on, rather than the pointer being set here, so
    // that its list of holders takes part.
    if (CKeySignatureChunk* signature = previous->GetKeySignature()) signature->AttachMeasure(this);
    if (CClefChunk* clef = previous->GetEndClef()) {
      // Start and end are the same clef for now. RelinkClefs tells them apart once the measure has
      // clefs of its own.
      SetStartClef(clef);
      SetEndClef(clef);
    }
  }
  // The MIDI side is told just for a normal staff, and when both the bar and the staff already
  // have their MIDI counterparts.
  if (staff && staff->IsNormal() && bar && bar->GetMidiSystem() && staff->GetMidiTrack())
    if (IMidiServices* midi = GetMidiServices()) midi->OnMeasureAttached(*this);
  return true;
}

void CMeasure::Remove(ScoreObjectList* collector) {
  // Told first, while bar and staff are still linked: GetMidiServices reaches the score through
  // them.
  if (GetMidiMeasure())
    if (IMidiServices* midi = GetMidiServices()) midi->OnMeasureRemoved(*this);
  if (m_pBar) {
    const int slot = m_pBar->FindMeasure(this);
    if (slot >= 0) m_pBar->TakeMeasure(slot);
  }
  if (m_pStaff) {
    const int index = m_pStaff->FindMeasureIndex(this);
    // The slot stays in the staff's list, so the measures behind keep their bar indexes.
    if (index >= 0) m_pStaff->RemoveMeasureAt(index, /*keepSlot=*/true);
  }
  // Releasing the clefs through the setters also takes the measure off their holder lists, which
  // would otherwise keep a pointer to a deleted object.
  SetStartClef(nullptr);
  SetEndClef(nullptr);
  if (CKeySignatureChunk* signature = m_pKeySignature)
    signature->DetachMeasure(this, true, collector);
  // The collector receives an address that is dead once this method returns. It may be compared
  // with other pointers but not followed, and the caller must not touch the measure afterwards.
  if (collector) collector->push_back(this);
  delete this;
}

// Hands the key and a clef change on to the next measure, empties and hides this one, then
// destroys it directly or, with a history, leaves that to a delete operation. The next measure is
// looked up at the start, while the links are whole.
void CMeasure::Delete(COperationManager& manager) {
  const bool withHistory = manager.GetHistory() != nullptr;
  CMeasure* next = GetNextMeasure();
  // What this measure starts goes on in the measures after it.
  if (OwnsKeySignature()) {
    CKeySignatureChunk* signature = m_pKeySignature;
    // The values are copied before the deletion, because the signature may not be read after it.
    const int32_t count = signature->GetCount();
    const uint8_t kind = signature->GetKind();
    const bool courtesy = signature->IsCourtesy();
    signature->DeleteWithUndo(manager);
    if (next && !next->OwnsKeySignature())
      if (CKeySignatureChunk* moved =
              InsertKeySignatureWithUndo(manager, manager.NewObjectId(), next))
        moved->SetKeyWithUndo(manager, count, kind, courtesy);
  }
  // A clef change inside the measure reaches the next one through a shared pointer. If this
  // measure starts in treble and changes to bass, clearing it would take the bass clef away, so
  // the next measure first gets one of its own at position 0.
  if (next && m_pEndClef && m_pStartClef != m_pEndClef && next->GetStartClef() == m_pEndClef) {
    const int32_t kind = m_pEndClef->GetKind();
    if (CClefChunk* clef = InsertClefWithUndo(manager, next, 0, manager.NewObjectId()))
      clef->SetKindWithUndo(manager, kind);
  }
  // Records the rectangle under its own value, for the same reason as the parameters further down.
  if (withHistory) SetRecogRectUndoable(manager, m_recogRect);
  ClearContent(manager, true);
  if (!withHistory) {
    // Without a history nothing has to be restored, so the measure goes at once and is not touched
    // again.
    DeleteMeasureDirect(this);
    return;
  }
  // Setting each parameter to its own value records it: undoing re-creates
  // the measure with the defaults, then these restore its values.
  for (int param = 0; param < kParamCount; ++param)
    SetParamUndoable(manager, param, GetParam(param));
  // Added last, so that an undo, which runs backwards, brings the measure back before the earlier
  // operations that refer to it.
  manager.Add(new COpMeasureDel(this));
}

// Empties the measure through undoable operations. The loop ends when the list is empty or when
// the first chunk is still in front after its own deletion, which would otherwise repeat forever.
void CMeasure::ClearContent(COperationManager& manager, bool hide) {
  // Deleting one chunk may take others with it: always the first goes.
  while (!m_chunks.empty()) {
    CMeasureChunk* first = m_chunks.front();
    first->DeleteWithUndo(manager);
    if (!m_chunks.empty() && m_chunks.front() == first) break;  // it cannot be deleted
  }
  // Recorded only when the mark is set, so that an unmarked measure adds no operation that changes
  // nothing.
  if (IsRepeatLast()) SetRepeatLastUndoable(manager, false);
  if (hide) ShowHide(manager, false);
}

void CMeasure::CopyLayoutTo(CMeasure& target, COperationManager& manager, bool withState) const {
  int32_t top = m_topDistance;
  int32_t bottom = m_bottomDistance;
  int32_t line = m_lineDistance;
  // An ossia staff is drawn at three quarters of the size of a normal one.
  if (target.IsOnOssiaStaff() && !IsOnOssiaStaff()) {
    // From normal to ossia a top distance of 20 becomes 5 and a line distance of 40 becomes 30;
    // the other branch turns them back into 20 and 40. Integer division drops remainders, so 22
    // becomes 5 and returns as 20. Between two staves of the same sort the values pass unchanged.
    top /= 4, bottom /= 4, line = line * 3 / 4;
  } else if (IsOnOssiaStaff() && !target.IsOnOssiaStaff()) {
    top *= 4, bottom *= 4, line = line * 4 / 3;
  }
  target.SetParamUndoable(manager, kParamTopDistance, top);
  target.SetParamUndoable(manager, kParamBottomDistance, bottom);
  target.SetParamUndoable(manager, kParamLineDistance, line);
  target.SetParamUndoable(manager, kParamPositionWord, static_cast<int32_t>(m_positionWord));
  if (!withState) return;
  // The operation takes a hide flag, hence the negation.
  manager.Apply(new COpHideMeasure(&target, !IsShown()));
  // The repeat mark is only ever switched on here; a target that already has one keeps it even
  // when this measure has none.
  if (IsRepeatLast()) target.SetRepeatLastUndoable(manager, true);
}

// ---------------------------------------------------------------- parameters

int32_t CMeasure::GetParam(int param) const {
  switch (param) {
    case kParamTopDistance: return m_topDistance;
    case kParamBottomDistance: return m_bottomDistance;
    case kParamLineDistance: return m_lineDistance;
    // The word travels as a signed value and is cast back in SetParam, which keeps all 32 bits.
    case kParamPositionWord: return static_cast<int32_t>(m_positionWord);
    // An unknown parameter reads as 0, and SetParam ignores it.
    default: return 0;
  }
}

// The distances are taken as they come, negative ones included. The line distance is clamped to
// 0..kMaxLineDistance because WriteBody stores it in 16 unsigned bits. No MIDI or layout follow-up
// happens here.
void CMeasure::SetParam(int param, int32_t value) {
  switch (param) {
    case kParamTopDistance: m_topDistance = value; break;
    case kParamBottomDistance: m_bottomDistance = value; break;
    // Only what the file keeps: a value beyond it would change on saving.
    case kParamLineDistance: m_lineDistance = std::clamp(value, 0, kMaxLineDistance); break;
    case kParamPositionWord: m_positionWord = static_cast<uint32_t>(value); break;
    default: break;
  }
}

void CMeasure::SetParamUndoable(COperationManager& manager, int param, int32_t value) {
  manager.Apply(new COpMeasureParam(this, param, value));
}

// Applies three separate operations and opens no group of its own, unlike ShowHide.
void CMeasure::SetStaffDistancesUndoable(COperationManager& manager, int32_t top, int32_t bottom,
                                         int32_t line) {
  SetParamUndoable(manager, kParamTopDistance, top);
  SetParamUndoable(manager, kParamBottomDistance, bottom);
  SetParamUndoable(manager, kParamLineDistance, line);
}

void CMeasure::ShowHide(COperationManager& manager, bool show) {
  manager.Begin(IDS_SHOW_HIDE_MEASURE);
  manager.Apply(new COpHideMeasure(this, !show));
  manager.End();
}

// Hides the voice in every vertical event, grace events included. A voice number out of range does
// nothing; events without that voice and chunks already hidden are passed over, so the undo list
// gets real changes alone.
void CMeasure::HideVoice(COperationManager& manager, int voice) {
  if (voice < 0 || voice >= CVerticalEventChunk::kVoiceCount) return;
  std::vector<CVerticalEventChunk*> events;
  CollectVerticalEvents(events);
  for (const CVerticalEventChunk* ve : events)
    if (CDurationChunk* chunk = ve->GetVoiceChunk(voice); chunk && !chunk->IsHidden())
      manager.Apply(new COpHideDurationChunk(chunk, true));
}

void CMeasure::SetRepeatLast(bool on) {
  // Kept as exactly 0 or 1, since WriteBody stores it as a byte.
  m_repeatLast = on ? 1 : 0;
  if (GetMidiMeasure())
    if (IMidiServices* midi = GetMidiServices()) midi->SetMeasureRepeatLast(*this, on);
}

void CMeasure::SetRepeatLastUndoable(COperationManager& manager, bool on) {
  manager.Apply(new COpMeasureMakeRepeatLast(this, on));
}

void CMeasure::SetRecogRectUndoable(COperationManager& manager, const CRecogRect& rect) {
  manager.Apply(new COpMeasureRecogRect(this, rect));
}

// ---------------------------------------------------------------- chunk list

CMeasureChunk* CMeasure::GetFirstChunk(ChunkTag tag) const {
  return GetNextChunk(nullptr, tag);
}
// A null chunk means the end of the list here and its beginning in GetFirstChunk, because each
// search starts at the first element of its own direction.
CMeasureChunk* CMeasure::GetLastChunk(ChunkTag tag) const {
  return GetPrevChunk(nullptr, tag);
}

CMeasureChunk* CMeasure::GetFirstSelectedChunk(ChunkTag tag) const {
  for (CMeasureChunk* chunk : m_chunks)
    if (TagMatches(chunk, tag) && chunk->IsSelected()) return chunk;
  return nullptr;
}

// Asked for the clef tag itself, this finds nothing.
CMeasureChunk* CMeasure::GetFirstNonClefChunk(ChunkTag tag) const {
  for (CMeasureChunk* chunk : m_chunks)
    if (TagMatches(chunk, tag) && chunk->GetTag() != tags::kClef) return chunk;
  return nullptr;
}

namespace {
// The first chunk of the tag after the given one (from the start without
// one), walking the range in its own direction.
template <typename Iterator>
CMeasureChunk* NextOfTagInRange(Iterator begin, Iterator end, const CMeasureChunk* chunk,
                                ChunkTag tag) {
  // The search starts behind the given chunk. One that is not in the list ends it with null
  // instead of starting over from the front.
  if (chunk) {
    begin = std::find(begin, end, chunk);
    if (begin == end) return nullptr;
    ++begin;
  }
  for (; begin != end; ++begin)
    if (TagMatches(*begin, tag)) return *begin;
  return nullptr;
}
}  // namespace

CMeasureChunk* CMeasure::GetNextChunk(const CMeasureChunk* chunk, ChunkTag tag) const {
  return NextOfTagInRange(m_chunks.begin(), m_chunks.end(), chunk, tag);
}

CMeasureChunk* CMeasure::GetPrevChunk(const CMeasureChunk* chunk, ChunkTag tag) const {
  // The reversed range makes "next" mean the closest chunk before the given one; a null chunk
  // starts at the last.
  return NextOfTagInRange(m_chunks.rbegin(), m_chunks.rend(), chunk, tag);
}

// Grace events are stepped over, but the given event may be one itself. Null starts at the front
// of the measure.
CVerticalEventChunk* CMeasure::GetNextVerticalEvent(const CVerticalEventChunk* ve) const {
  for (CMeasureChunk* chunk = GetNextChunk(ve, tags::kVerticalEvent); chunk;
       chunk = GetNextChunk(chunk, tags::kVerticalEvent)) {
    auto* event = static_cast<CVerticalEventChunk*>(chunk);
    if (!event->IsGrace()) return event;
  }
  return nullptr;
}

CVerticalEventChunk* CMeasure::GetPrevVerticalEvent(const CVerticalEventChunk* ve) const {
  for (CMeasureChunk* chunk = GetPrevChunk(ve, tags::kVerticalEvent); chunk;
       chunk = GetPrevChunk(chunk, tags::kVerticalEvent)) {
    auto* event = static_cast<CVerticalEventChunk*>(chunk);
    if (!event->IsGrace()) return event;
  }
  return nullptr;
}

CChunk* CMeasure::FindChunkById(ObjectId id) const {
  // The key signature in effect is matched even when an earlier measure started it, so the chunk
  // found need not belong to this measure.
  if (m_pKeySignature && m_pKeySignature->GetId() == id) return m_pKeySignature;
  for (CMeasureChunk* chunk : m_chunks)
    if (chunk->GetId() == id) return chunk;
  return nullptr;
}

bool CMeasure::HasChunkWithTag(ChunkTag tag) const {
  return GetFirstChunk(tag) != nullptr;
}

// Clefs, meta chunks and both ends of long chunks do not count as content, and the key signature
// is not looked at, as it lies outside the list. A list without chunks is empty too.
bool CMeasure::IsEmpty() const {
  return std::all_of(m_chunks.begin(), m_chunks.end(), [](const CMeasureChunk* chunk) {
    return chunk->GetTag() == tags::kClef || chunk->GetTag() == kMetaTag ||
           chunk->IsLongChunkEnd() || chunk->IsLongChunk();
  });
}

bool CMeasure::HasSelection(ChunkTag tag) const {
  for (const CMeasureChunk* chunk : m_chunks) {
    if (TagMatches(chunk, tag) && chunk->IsSelected()) return true;
    // An event that is not selected itself may still hold a selected part, such as one of the tag
    // asked for.
    if (chunk->GetTag() == tags::kVerticalEvent && chunk->IsPartSelected(tag)) return true;
  }
  // The key signature is tested whatever the tag, so a selected one answers true for any search.
  return m_pKeySignature && m_pKeySignature->IsSelected();
}

// Answers false for null alone. When AttachToMeasure answers true the chunk is not listed here,
// and one that is already listed is not added twice. A new chunk is appended and then sorted
// stably, so it lands behind the others at its position.
bool CMeasure::AddChunk(CMeasureChunk* chunk) {
  if (!chunk) return false;
  if (!chunk->AttachToMeasure(this) &&
      std::find(m_chunks.begin(), m_chunks.end(), chunk) == m_chunks.end()) {
    m_chunks.push_back(chunk);
    SortChunks();
    // A new clef changes the clef in effect from here on.
    if (chunk->GetTag() == tags::kClef && m_pStaff) m_pStaff->RelinkClefs();
  }
  // Timed by the edit that adds the chunk, once it is whole (see
  // CVerticalEventChunk::AcceptDurationChunk).
  return true;
}

// DetachFromMeasure goes first, and when it answers true nothing more is done here. Otherwise the
// chunk leaves the list, clefs are relinked, the collector is told and the chunk is deleted if
// asked. With deleteIt false the chunk lives on and is the caller's to keep or delete.
bool CMeasure::RemoveChunk(CMeasureChunk* chunk, bool deleteIt, ScoreObjectList* collector) {
  if (!chunk) return false;
  if (chunk->DetachFromMeasure(this, deleteIt, collector)) return true;
  auto it = std::find(m_chunks.begin(), m_chunks.end(), chunk);
  // Erased before the relinking below, which walks this list and would pick the clef up again.
  if (it != m_chunks.end()) m_chunks.erase(it);
  // Relinked while the clef still exists, so that no measure keeps it.
  if (chunk->GetTag() == tags::kClef && m_pStaff) m_pStaff->RelinkClefs();
  if (collector) collector->push_back(chunk);
  if (deleteIt) delete chunk;
  return true;
}

// Counts the chunks in front of this one at the same position. With positions 0, 480, 480, 480 the
// last chunk has rank 2. A chunk that is not listed gives -1, which MoveToRankAtPosition ignores.
int CMeasure::GetRankAtPosition(const CMeasureChunk* chunk) const {
  const auto it = std::find(m_chunks.begin(), m_chunks.end(), chunk);
  if (it == m_chunks.end()) return -1;
  const MeasurePos position = chunk->GetPosition();
  return static_cast<int>(std::count_if(m_chunks.begin(), it, [position](const CMeasureChunk* c) {
    return c->GetPosition() == position;
  }));
}

void CMeasure::MoveToRankAtPosition(CMeasureChunk* chunk, int rank) {
  if (rank < 0) return;
  const auto it = std::find(m_chunks.begin(), m_chunks.end(), chunk);
  if (it == m_chunks.end()) return;
  // Taken out first, so that the rank counts the other chunks alone. Moving C to rank 1 among A,
  // B, C at one position leaves A and B, steps over A, and gives A, C, B.
  m_chunks.erase(it);
  const MeasurePos position = chunk->GetPosition();
  // The list is sorted: the chunks at the position stand together, and the
  // chunk goes in front of the rank-th of them, or after the last.
  auto at = std::find_if(m_chunks.begin(), m_chunks.end(), [position](const CMeasureChunk* c) {
    return c->GetPosition() >= position;
  });
  // Stops at the end of the group, so a rank that is too large puts the chunk last at its position
  // and never among later ones.
  for (; rank > 0 && at != m_chunks.end() && (*at)->GetPosition() == position; --rank) ++at;
  m_chunks.insert(at, chunk);
}

// The sort must be stable: chunks at one position keep their order, which carries the ranks above
// and the order in which UpdatePitches passes accidentals on.
void CMeasure::SortChunks() {
  const auto before = [](const CMeasureChunk* a, const CMeasureChunk* b) {
    return a->GetPosition() < b->GetPosition();
  };
  // A loaded measure is mostly in order already; the stable sort would
  // still take a buffer.
  if (!std::is_sorted(m_chunks.begin(), m_chunks.end(), before))
    std::stable_sort(m_chunks.begin(), m_chunks.end(), before);
}

// A hint to the processor that changes no result, so it may be left out at any point.
void CMeasure::PrefetchChunks() const {
  // A loaded measure's chunks, with their voices and heads after each,
  // lie together in record order in the load's object pool; chunks that
  // edits spread over memory are left to the cache.
  constexpr std::ptrdiff_t kLine = 64;
  constexpr std::ptrdiff_t kLargestSpan = 64 * 1024;
  // What the last chunk holds follows it.
  constexpr std::ptrdiff_t kTail = 1024;
  if (m_chunks.empty()) return;
  const auto* from = reinterpret_cast<const char*>(m_chunks.front());
  const auto* to = reinterpret_cast<const char*>(m_chunks.back());
  // A last chunk that lies below the first, or more than 64 KB above it, shows that the chunks do
  // not lie together in list order.
  if (to < from || to - from > kLargestSpan) return;
  // With 640 bytes between first and last chunk this asks for (640 + 1024) / 64 = 26 lines. The
  // range may run past the objects, which is allowed because a prefetch of a bad address does not
  // fault.
  for (const char* line = from; line < to + kTail; line += kLine) __builtin_prefetch(line);
}

void CMeasure::MoveAllChunksTo(CMeasure& target) {
  std::vector<CMeasureChunk*> chunks;
  // The list is emptied before the walk, so this measure no longer names the chunks while the
  // target takes them in.
  chunks.swap(m_chunks);
  for (CMeasureChunk* chunk : chunks) {
    chunk->SetOwner(nullptr);
    target.AddChunk(chunk);
  }
  // The target's staff is relinked by AddChunk for each clef it lists; this call is for the staff
  // that has just lost them.
  if (m_pStaff) m_pStaff->RelinkClefs();
}

// Deletes outright, with no undo, no collector and no relinking. The list is swapped out and each
// owner cleared first, so that a dying chunk cannot reach back into the list being walked.
void CMeasure::DeleteAllChunks() {
  std::vector<CMeasureChunk*> chunks;
  chunks.swap(m_chunks);
  for (CMeasureChunk* chunk : chunks) {
    chunk->SetOwner(nullptr);
    delete chunk;
  }
}

// The walk runs over a copy. The search in the live list must stand before the tag test: it
// compares pointers alone, while reading the tag of a chunk that is already deleted would be
// invalid.
void CMeasure::DeleteVerticalEvents(COperationManager& manager) {
  // Deleting one event may take other chunks with it: a chunk is looked at
  // only while it is still listed.
  for (CMeasureChunk* chunk : std::vector<CMeasureChunk*>(m_chunks))
    if (std::find(m_chunks.begin(), m_chunks.end(), chunk) != m_chunks.end() &&
        chunk->GetTag() == tags::kVerticalEvent)
      chunk->DeleteWithUndo(manager);
}

// Drops the entry and nothing else: the chunk is not deleted and the clefs are not relinked.
void CMeasure::ForgetChunk(const CMeasureChunk* chunk) {
  auto it = std::find(m_chunks.begin(), m_chunks.end(), chunk);
  if (it != m_chunks.end()) m_chunks.erase(it);
}

// Appends to the list without clearing it, and takes grace events too.
void CMeasure::CollectVerticalEvents(std::vector<CVerticalEventChunk*>& list) const {
  for (CMeasureChunk* chunk : m_chunks)
    if (chunk->GetTag() == tags::kVerticalEvent)
      list.push_back(static_cast<CVerticalEventChunk*>(chunk));
}

// Scores each note by the squared distance from the point to the centre of its rectangle and keeps
// the smallest. The point must lie on the side that noteLeftOfPoint names, within three note
// widths of the far edge and one note height above or below. On a tie the first note found stays,
// so this measure wins over its neighbours.
CNoteChunk* CMeasure::FindNearestNote(int32_t x, int32_t y, bool noteLeftOfPoint,
                                      bool withNeighbours, int64_t* distance) const {
  CNoteChunk* best = nullptr;
  int64_t bestScore = INT64_MAX;
  const auto search = [&](const CMeasure* measure) {
    if (!measure) return;
    for (const CMeasureChunk* chunk : measure->m_chunks) {
      if (chunk->GetTag() != tags::kVerticalEvent) continue;
      const auto* ve = static_cast<const CVerticalEventChunk*>(chunk);
      for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
        // The cast gives null for an empty voice and for a chunk that is no stem, so one test
        // skips both.
        const auto* stem = dynamic_cast<const CStemChunk*>(ve->GetVoiceChunk(slot));
        if (!stem) continue;
        for (CNoteChunk* note : stem->GetNotes()) {
          const CRecogRect& r = note->GetRecogRect();
          // Notes without a page or with an empty rectangle have no usable place to measure from.
          if (!r.HasPage() || r.right <= r.left || r.bottom <= r.top) continue;
          const int64_t w = r.right - r.left, h = r.bottom - r.top;
          const bool across = noteLeftOfPoint ? (x >= r.left && x <= r.right + 3 * w)
                                              : (x <= r.right && x >= r.left - 3 * w);
          if (!across || y < r.top - h || y > r.bottom + h) continue;
          const int64_t dx = x - (r.left + r.right) / 2, dy = y - (r.top + r.bottom) / 2;
          const int64_t score = dx * dx + dy * dy;
          // For a note 10 wide and 8 high, a point 20 to the right of it at mid-height has dx = 25
          // and score 625, under the limit of 25 * (100 + 64) = 4100.
          if (score < bestScore && score < 25 * (w * w + h * h)) {
            bestScore = score;
            best = note;
          }
        }
      }
    }
  };
  search(this);
  if (withNeighbours) {
    search(GetPrevMeasure());
    search(GetNextMeasure());
  }
  // The distance handed back is squared, and INT64_MAX when no note was found.
  if (distance) *distance = best ? bestScore : INT64_MAX;
  return best;
}

void CMeasure::CountChunkTags(std::map<ChunkTag, int>& counter) const {
  for (const CMeasureChunk* chunk : m_chunks) ++counter[chunk->GetTag()];
  // Counted at the first holder alone, so a signature shared by several measures is counted once.
  if (OwnsKeySignature()) ++counter[tags::kKeySignature];
}

void CMeasure::DeselectAll() {
  for (CMeasureChunk* chunk : m_chunks) chunk->Deselect();
  if (m_pKeySignature) m_pKeySignature->Deselect();
  DeselectWhole();
}

void CMeasure::LayoutTexts(const ITextMeasure& measure) {
  // The verse count is the longest lyrics list of any event: events with 1, 3 and 2 lyrics give 3.
  // It is set even when it is 0, which clears an earlier count.
  int32_t verses = 0;
  for (CMeasureChunk* chunk : m_chunks)
    if (chunk->GetTag() == tags::kVerticalEvent)
      verses = std::max(verses, static_cast<int32_t>(
                                    static_cast<CVerticalEventChunk*>(chunk)->GetLyrics().size()));
  SetVerseCount(verses);
  for (CMeasureChunk* chunk : m_chunks) {
    if (chunk->GetTag() == tags::kText) {
      static_cast<CTextChunk*>(chunk)->UpdateExtent(measure);
    } else if (chunk->GetTag() == tags::kVerticalEvent) {
      static_cast<CVerticalEventChunk*>(chunk)->UpdateLyricWidths([&](const TLyric& lyric) {
        return measure.MeasureBlock(TTextBlock{{lyric.text}, ITextMeasure::kLyricStyle}).cx;
      });
    }
  }
}

void CMeasure::UnmarkAll() {
  for (CMeasureChunk* chunk : m_chunks) chunk->UnmarkAll();
  if (m_pKeySignature) m_pKeySignature->Unmark();
  ClearFlag();
}

// ---------------------------------------------------------------- clefs and key

void CMeasure::SetStartClef(CClefChunk* clef) {
  // Setting the same clef again does nothing. Otherwise the old clef drops the measure before the
  // new one takes it on, so pointer and holder lists always change together.
  if (clef == m_pStartClef) return;
  if (m_pStartClef) m_pStartClef->RemoveMeasure(this, CClefChunk::kStartHolder);
  m_pStartClef = clef;
  if (clef) clef->AddMeasure(this, CClefChunk::kStartHolder);
}

// Registered under a role of its own, so a measure can hold one clef as both start and end, and
// give up one role without losing the other.
void CMeasure::SetEndClef(CClefChunk* clef) {
  if (clef == m_pEndClef) return;
  if (m_pEndClef) m_pEndClef->RemoveMeasure(this, CClefChunk::kEndHolder);
  m_pEndClef = clef;
  if (clef) clef->AddMeasure(this, CClefChunk::kEndHolder);
}

// Called for a clef that is letting go, so only the pointers are cleared and the clef is not
// called back.
void CMeasure::ForgetClef(const CClefChunk* clef) {
  if (m_pStartClef == clef) m_pStartClef = nullptr;
  if (m_pEndClef == clef) m_pEndClef = nullptr;
}

// With clef A coming in, B at position 0 and C at 480, the start becomes B and the end C; without
// B the start stays A. The end clef is returned so that it can serve as the incoming clef of the
// next measure.
CClefChunk* CMeasure::RelinkClefs(CClefChunk* incoming) {
  CClefChunk* start = incoming;
  CClefChunk* running = incoming;
  for (CMeasureChunk* chunk : m_chunks) {
    CClefChunk* clef = AsClef(chunk);
    if (!clef) continue;
    // Of several clefs at position 0 the last in the list becomes the start clef.
    if (clef->GetPosition() == 0) start = clef;
    running = clef;
  }
  SetStartClef(start);
  SetEndClef(running);
  // After both setters, because the pitches are worked out from the clefs they store.
  UpdatePitches();
  return m_pEndClef;
}

CClefChunk* CMeasure::GetClefAt(MeasurePos position) const {
  CClefChunk* clef = m_pStartClef;
  for (CMeasureChunk* chunk : m_chunks) {
    // A clef exactly at the position already counts. Stopping early relies on the list being
    // sorted.
    if (chunk->GetPosition() > position) break;
    if (CClefChunk* own = AsClef(chunk)) clef = own;
  }
  return clef;
}

// Looks at the measure's own clefs alone; an inherited start clef does not count and gives null.
CClefChunk* CMeasure::GetClefAtStart() const {
  for (CMeasureChunk* chunk : m_chunks)
    if (CClefChunk* clef = AsClef(chunk); clef && clef->GetPosition() == 0) return clef;
  return nullptr;
}

bool CMeasure::OwnsStartClef() const {
  return m_pStartClef && m_pStartClef->GetMeasure() == this && m_pStartClef->GetPosition() == 0;
}

// Deletes a clef at position 0 that repeats the kind already in effect from the previous measure.
// Clefs further into the measure stay, even of the same kind. Without a previous measure nothing
// is in effect yet, so the first clef stays as well.
void CMeasure::RemoveRedundantClefs(COperationManager& manager) {
  const CMeasure* previous = GetPrevMeasure();
  CClefChunk* inEffect = previous ? previous->GetEndClef() : nullptr;
  for (size_t i = 0; i < m_chunks.size();) {
    CClefChunk* clef = AsClef(m_chunks[i]);
    if (!clef || clef == inEffect) {
      ++i;
      continue;
    }
    if (!inEffect || clef->GetKind() != inEffect->GetKind() || clef->GetPosition() != 0) {
      inEffect = clef;
      ++i;
      continue;
    }
    // The walk goes on with the chunk that now stands where the clef stood.
    clef->DeleteWithUndo(manager);
    if (i < m_chunks.size() && m_chunks[i] == clef) ++i;  // it could not be deleted
  }
  // The clef that survived last is in force at the end, or the inherited one when none is left.
  SetEndClef(inEffect);
}

// The old signature is told when another replaces it, while the new one is not told here. Setting
// null clears the pointer and tells nobody.
void CMeasure::SetKeySignature(CKeySignatureChunk* signature) {
  if (m_pKeySignature && signature && signature != m_pKeySignature)
    m_pKeySignature->DetachMeasure(this, false, nullptr);
  m_pKeySignature = signature;
}

void CMeasure::ForgetKeySignature(const CKeySignatureChunk* signature) {
  if (m_pKeySignature == signature) m_pKeySignature = nullptr;
}

// Several measures share one signature, and the first holder stands for it. Writing, counting and
// collecting ask this, so that the signature is handled once.
bool CMeasure::OwnsKeySignature() const {
  return m_pKeySignature && m_pKeySignature->IsFirstHolder(this);
}

// With inEffect set, the width is given in every measure the key governs; otherwise only the
// measure that starts the key needs room, and the others answer 0.
int32_t CMeasure::GetKeySignatureSpace(int32_t unit, bool inEffect) const {
  if (!m_pKeySignature) return 0;
  if (inEffect) return m_pKeySignature->GetWidth(unit, false);
  return OwnsKeySignature() ? m_pKeySignature->GetWidth(unit, true) : 0;
}

void CMeasure::UpdatePitches() {
  // Two staves that write into each other come back here through their
  // visitors: the pass that is running already takes care of this measure.
  if (m_updatingPitches) return;
  // Stays set until the last line, past the calls to the neighbours, so this function must not
  // gain a return in between: the measure would then never update again.
  m_updatingPitches = true;
  // Events follow the start clef until a clef of the list comes before them.
  CClefChunk* running = m_pStartClef;
  for (CMeasureChunk* chunk : m_chunks) {
    if (CClefChunk* clef = AsClef(chunk)) {
      running = clef;
    } else if (chunk->GetTag() == tags::kVerticalEvent) {
      // Null stands for the start clef, so an event holds a pointer of its own only after a clef
      // change inside the measure.
      static_cast<CVerticalEventChunk*>(chunk)->SetClef(running == m_pStartClef ? nullptr
                                                                                : running);
    }
  }
  // Visitors stand at their events' positions, behind this staff's own
  // events there.
  std::vector<CVisitingVe*> visitors = m_visitors;
  // A visitor without an event counts as standing at position 0.
  const auto positionOf = [](const CVisitingVe* visitor) {
    return visitor->GetVisited() ? visitor->GetVisited()->GetPosition() : 0;
  };
  // A copy is sorted, so m_visitors keeps its own order; the stable sort keeps visitors at one
  // position in the order they were attached.
  std::stable_sort(
      visitors.begin(), visitors.end(),
      [&](const CVisitingVe* a, const CVisitingVe* b) { return positionOf(a) < positionOf(b); });
  for (CVisitingVe* visitor : visitors) {
    CClefChunk* clef = GetClefAt(positionOf(visitor));
    visitor->SetClef(clef == m_pStartClef ? nullptr : clef);
  }
  // The running accidentals start from the key signature's table and pass
  // through the events in list order.
  TAccidentalTable accidentals{};
  if (m_pKeySignature) m_pKeySignature->FillAccidentalTable(accidentals);
  auto visitor = visitors.begin();
  for (CMeasureChunk* chunk : m_chunks) {
    if (chunk->GetTag() != tags::kVerticalEvent) continue;
    // The strict comparison puts a visitor behind the staff's own events at its position. With own
    // events at 0 and 480 and a visitor at 0, the table passes through the event at 0, the
    // visitor, then the event at 480.
    for (; visitor != visitors.end() && positionOf(*visitor) < chunk->GetPosition(); ++visitor)
      (*visitor)->UpdateAccidentalState(accidentals);
    static_cast<CVerticalEventChunk*>(chunk)->UpdateAccidentalState(accidentals);
  }
  // Visitors at or behind the last event's position, or all of them in a measure without events.
  for (; visitor != visitors.end(); ++visitor) (*visitor)->UpdateAccidentalState(accidentals);
  if (GetMidiMeasure())
    if (IMidiServices* midi = GetMidiServices()) midi->MarkMeasureChanged(*this);
  // Notes written across carry their signs into the neighbouring staff.
  std::vector<CMeasure*> neighbours;
  for (CMeasureChunk* chunk : m_chunks)
    if (chunk->GetTag() == tags::kVerticalEvent) {
      const auto* event = static_cast<const CVerticalEventChunk*>(chunk);
      for (const uint32_t placement : {kStaffAbove, kStaffBelow})
        if (const CVeBaseChunk* stand = event->GetVisitor(placement);
            stand && stand->GetMeasure() &&
            std::find(neighbours.begin(), neighbours.end(), stand->GetMeasure()) ==
                neighbours.end())
          neighbours.push_back(stand->GetMeasure());
    }
  // Run from a list in which each neighbour stands once, after this measure's own accidentals are
  // settled. If a neighbour calls back, the guard at the top ends that call.
  for (CMeasure* neighbour : neighbours) neighbour->UpdatePitches();
  m_updatingPitches = false;
}

// Attaching twice lists the visitor once. The destructor deletes whatever is still listed, so a
// visitor must be detached before anyone else deletes it.
void CMeasure::AttachVisitor(CVisitingVe* visitor) {
  if (std::find(m_visitors.begin(), m_visitors.end(), visitor) == m_visitors.end())
    m_visitors.push_back(visitor);
}

void CMeasure::DetachVisitor(const CVisitingVe* visitor) {
  m_visitors.erase(std::remove(m_visitors.begin(), m_visitors.end(), visitor), m_visitors.end());
}

// Gives this measure a signature of its own when it merely inherits one, then sets the key. With
// keepFollowing, a next measure that had count 2 and shows 0 after the change is given count 2
// again.
CKeySignatureChunk* CMeasure::ChangeKeySignature(COperationManager& manager, int32_t count,
                                                 uint8_t kind, bool keepFollowing) {
  if (m_pKeySignature && m_pKeySignature->GetCount() == count && m_pKeySignature->GetKind() == kind)
    return m_pKeySignature;
  CMeasure* next = GetNextMeasure();
  const CKeySignatureChunk* following = keepFollowing && next ? next->GetKeySignature() : nullptr;
  // Copied now, because the signature behind `following` may be the one that is changed or removed
  // below; afterwards the pointer serves only as a flag.
  const int32_t followingCount = following ? following->GetCount() : 0;
  const uint8_t followingKind = following ? following->GetKind() : 0;
  if (!OwnsKeySignature()) InsertKeySignatureWithUndo(manager, manager.NewObjectId(), this);
  // The insertion may have failed and left the measure without a key.
  if (!m_pKeySignature) return nullptr;
  m_pKeySignature->SetKeyWithUndo(manager, count, kind, true);
  if (following) {
    const CKeySignatureChunk* now = next->GetKeySignature();
    // The call passes false, so restoring the next measure goes one step and does not run on
    // through the score.
    if (!now || now->GetCount() != followingCount || now->GetKind() != followingKind)
      next->ChangeKeySignature(manager, followingCount, followingKind, false);
  }
  return m_pKeySignature;
}

// Returns the clef that is in force at the start afterwards, or null when none could be inserted.
// A kind that already fits records nothing.
CClefChunk* CMeasure::SetStartClefKindUndoable(COperationManager& manager, int32_t kind) {
  if (m_pStartClef && m_pStartClef->GetKind() == kind) return m_pStartClef;
  // A clef of the measure's own changes; an inherited one stays as it is in
  // the measures before, and the measure gets a clef of its own.
  if (OwnsStartClef()) {
    m_pStartClef->SetKindWithUndo(manager, kind);
    return m_pStartClef;
  }
  CClefChunk* clef = InsertClefWithUndo(manager, this, 0, manager.NewObjectId());
  if (clef) clef->SetKindWithUndo(manager, kind);
  return clef;
}

// Moves the key and the start clef that begin here to the next measure, each only if that measure
// has none of its own. Kind, count and flags are read before the deletion, since the old objects
// may not be read after it.
void CMeasure::CarryOverTo(COperationManager& manager, CMeasure& next) {
  if (OwnsKeySignature() && !next.OwnsKeySignature()) {
    CKeySignatureChunk* signature = m_pKeySignature;
    const int32_t count = signature->GetCount();
    const uint8_t kind = signature->GetKind();
    const bool courtesy = signature->IsCourtesy();
    signature->DeleteWithUndo(manager);
    if (CKeySignatureChunk* moved =
            InsertKeySignatureWithUndo(manager, manager.NewObjectId(), &next))
      moved->SetKeyWithUndo(manager, count, kind, courtesy);
  }
  if (OwnsStartClef() && !next.OwnsStartClef()) {
    const int32_t kind = m_pStartClef->GetKind();
    const bool hidden = m_pStartClef->IsHidden();
    m_pStartClef->DeleteWithUndo(manager);
    if (CClefChunk* clef = InsertClefWithUndo(manager, &next, 0, manager.NewObjectId())) {
      clef->HideWithUndo(manager, hidden);
      clef->SetKindWithUndo(manager, kind);
    }
  }
}

// ---------------------------------------------------------------- copy marks

void CMeasure::SetCopyMark(bool value) {
  CScoreObject::SetCopyMark(value);
  // Meta events are never copied.
  for (CMeasureChunk* chunk : m_chunks) chunk->SetCopyMark(chunk->GetTag() != kMetaTag && value);
  if (m_pKeySignature) m_pKeySignature->SetCopyMark(value);
}

// A wholly selected measure marks everything in it except meta chunks. Otherwise each chunk works
// out its own mark, and one marked chunk is enough to mark the measure. The loop does not stop at
// the first hit, because every chunk needs its mark refreshed.
bool CMeasure::UpdateCopyMark() {
  m_copyMark = m_wholeSelected;
  for (CMeasureChunk* chunk : m_chunks) {
    if (chunk->GetTag() == kMetaTag)
      chunk->SetCopyMark(false);
    else if (m_wholeSelected)
      chunk->SetCopyMark(true);
    else if (chunk->UpdateCopyMark())
      m_copyMark = 1;
  }
  if (m_pKeySignature) {
    if (m_wholeSelected)
      m_pKeySignature->SetCopyMark(true);
    else if (m_pKeySignature->UpdateCopyMark())
      m_copyMark = 1;
  }
  return IsCopyMarked();
}

// ---------------------------------------------------------------- VAZ

std::vector<const CMeasureChunk*> CMeasure::ChunksToWrite(const CVazWriter& writer) const {
  // Write and WriteBody both take their chunks from here, so that the ids in the record and the
  // chunks that follow it agree.
  std::vector<const CMeasureChunk*> chunks;
  if (!writer.IsSelectionOnly()) {
    for (const CMeasureChunk* chunk : m_chunks)
      if (chunk->IsStored()) chunks.push_back(chunk);
    return chunks;
  }
  // A selection keeps the clef it starts with, marked or not.
  const CClefChunk* startClef =
      m_pStartClef && m_pStartClef->GetMeasure() == this ? m_pStartClef : nullptr;
  // Put in front and then excluded from the loop below, so that it is written once.
  if (startClef) chunks.push_back(startClef);
  for (const CMeasureChunk* chunk : m_chunks)
    if (chunk->IsCopyMarked() && chunk != startClef && chunk->GetTag() != kMetaTag &&
        chunk->IsStored())
      chunks.push_back(chunk);
  return chunks;
}

void CMeasure::Write(CVazWriter& writer) const {
  // The measure's record comes first, then its chunks, then the key signature if the measure is
  // its first holder.
  WriteRecord(writer);
  for (const CMeasureChunk* chunk : ChunksToWrite(writer)) chunk->Write(writer);
  if (OwnsKeySignature() && (!writer.IsSelectionOnly() || m_pKeySignature->IsCopyMarked()))
    m_pKeySignature->Write(writer);
}

void CMeasure::WriteBody(CVazWriter& writer) const {
  // Order and widths of the fields must match ReadBody. An absent bar or staff is stored as id 0.
  writer.WriteU32(m_pBar ? m_pBar->GetId() : 0);
  writer.WriteU32(m_pStaff ? m_pStaff->GetId() : 0);
  // Measures that merely inherit the key store 0; after a load the staff links them to it.
  writer.WriteU32(OwnsKeySignature() ? m_pKeySignature->GetId() : 0);
  writer.WriteI32(m_topDistance);
  writer.WriteI32(m_bottomDistance);
  writer.WriteU16(static_cast<uint16_t>(m_lineDistance));
  writer.WriteU32(m_positionWord);
  m_recogRect.Write(writer);
  writer.WriteU8(m_shown);
  writer.WriteU8(m_repeatLast);
  std::vector<ObjectId> ids;
  for (const CMeasureChunk* chunk : ChunksToWrite(writer)) ids.push_back(chunk->GetId());
  writer.WriteIdList(ids);
}

void CMeasure::ReadBody(CVazReader& reader) {
  // Clears the groups as well as sizing them, so nothing of an earlier read is left for Link to
  // match.
  m_refGroups.assign(kMeasureGroupCount, {});
  m_refGroups[kMeasureBarGroup] = {reader.ReadU32()};
  m_refGroups[kMeasureStaffGroup] = {reader.ReadU32()};
  m_refGroups[kKeySignatureGroup] = {reader.ReadU32()};
  m_topDistance = reader.ReadI32();
  m_bottomDistance = reader.ReadI32();
  m_lineDistance = reader.ReadU16();
  // Files below this version lack the field, and reading it anyway would shift everything after
  // it; m_positionWord then keeps its value.
  if (reader.GetVersion() >= vaz::kMeasurePositionWord) m_positionWord = reader.ReadU32();
  m_recogRect.Read(reader);
  // Any nonzero byte becomes 1, so the flags hold 0 or 1 whatever the file says.
  m_shown = reader.ReadU8() != 0 ? 1 : 0;
  m_repeatLast = reader.ReadU8() != 0 ? 1 : 0;
  reader.ReadIdList(m_refGroups[kChunkGroup]);
  m_unlinkedChunkIds.clear();
  m_unlinkedChunkIds.reserve(m_refGroups[kChunkGroup].size());
  for (const ObjectId id : m_refGroups[kChunkGroup])
    m_unlinkedChunkIds.push_back(uint64_t{id} << 1);
  m_unlinkedChunkIdsSorted = false;
}

// Each entry is an id shifted left by one, its low bit set once the id has
// linked: sorting the entries sorts the ids, and an id listed twice links
// once. Sorted when the first chunk links, not per id added.
bool CMeasure::TakeUnlinkedChunkId(ObjectId id) {
  if (!m_unlinkedChunkIdsSorted) {
    std::sort(m_unlinkedChunkIds.begin(), m_unlinkedChunkIds.end());
    m_unlinkedChunkIds.erase(std::unique(m_unlinkedChunkIds.begin(), m_unlinkedChunkIds.end()),
                             m_unlinkedChunkIds.end());
    m_unlinkedChunkIdsSorted = true;
  }
  // Id 5 is stored as 10 and becomes 11 once linked. A second request for 5 again searches for 10,
  // lands on 11 and answers false. The order holds, since 11 is still below the entry 12 of id 6.
  // In 64 bits the shift loses no bit of the id.
  const uint64_t entry = uint64_t{id} << 1;
  const auto found = std::lower_bound(m_unlinkedChunkIds.begin(), m_unlinkedChunkIds.end(), entry);
  if (found == m_unlinkedChunkIds.end() || *found != entry) return false;
  *found |= 1;
  return true;
}

void CMeasure::SetLegacyIds(ObjectId barId, ObjectId staffId) {
  // Resizing keeps the groups that are already filled, so the legacy setters can be called in any
  // order.
  m_refGroups.resize(kMeasureGroupCount);
  m_refGroups[kMeasureBarGroup] = {barId};
  m_refGroups[kMeasureStaffGroup] = {staffId};
}

void CMeasure::AppendLegacyChunkId(ObjectId id) {
  m_refGroups.resize(kMeasureGroupCount);
  m_refGroups[kChunkGroup].push_back(id);
  m_unlinkedChunkIds.push_back(uint64_t{id} << 1);
  // The new entry went to the end, so the list must be sorted again before the next search.
  m_unlinkedChunkIdsSorted = false;
}

void CMeasure::RemoveLegacyChunkId(ObjectId id) {
  m_refGroups.resize(kMeasureGroupCount);
  auto ids = m_refGroups[kChunkGroup];
  ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
  // The shift drops the low bit, so the entry goes whether or not its id has linked already.
  std::erase_if(m_unlinkedChunkIds, [id](uint64_t entry) { return entry >> 1 == id; });
}

void CMeasure::SetLegacyKeySignatureId(ObjectId id) {
  m_refGroups.resize(kMeasureGroupCount);
  m_refGroups[kKeySignatureGroup] = {id};
}

// Takes a target only if its tag and its id match what the record named, and ignores the rest.
// Chunks are appended in the order they arrive; RepairAfterLink sorts them.
void CMeasure::Link(CScoreObject* target) {
  const ObjectId id = target->GetId();
  const ChunkTag tag = target->GetTag();
  if (tag == tags::kSystem && HasReference(kMeasureBarGroup, id)) {
    m_pBar = static_cast<CSystem*>(target);
  } else if (tag == tags::kStaff && HasReference(kMeasureStaffGroup, id)) {
    m_pStaff = static_cast<CStaff*>(target);
  } else if (tag == tags::kKeySignature && HasReference(kKeySignatureGroup, id)) {
    // The first signature that matches stays; a second with the same id is ignored.
    if (m_pKeySignature) return;
    m_pKeySignature = static_cast<CKeySignatureChunk*>(target);
    m_pKeySignature->AppendLoadedMeasure(this);
  } else if (IsMeasureChunkTag(tag) && TakeUnlinkedChunkId(id)) {
    CMeasureChunk* chunk = target->AsMeasureChunk();
    // The tag alone does not prove the type. The id has been used up by now, so it will not link
    // another object.
    if (!chunk) return;
    // The chunks come one by one: room for all the record names at once.
    if (m_chunks.empty()) m_chunks.reserve(m_unlinkedChunkIds.size());
    m_chunks.push_back(chunk);
  }
}

void CMeasure::RepairAfterLink(CLoadClaims& claimed) {
  // A chunk belongs to the measure its own record names, once.
  std::erase_if(m_chunks, [&](CMeasureChunk* chunk) {
    // Ownership is tested first, so that a chunk of another measure is not claimed here and lost
    // to its real owner. Claim refuses what somebody has taken already.
    return chunk->GetMeasure() != this || !claimed.Claim(chunk);
  });
  SortChunks();
  // Tells AfterLoad that the list is in order and need not be checked again.
  m_sortedSinceRepair = true;
  // The swap with an empty vector gives the memory back, which clear() would keep.
  std::vector<uint64_t>().swap(m_unlinkedChunkIds);
  // Events settle their voices, stems their note heads, the same way.
  for (CMeasureChunk* chunk : m_chunks)
    if (chunk->GetTag() == tags::kVerticalEvent)
      static_cast<CVerticalEventChunk*>(chunk)->RepairAfterLink(claimed);
  // The key signature starts over with its owner; the measures it governs
  // beyond that are linked by the staff after the load.
  if (CKeySignatureChunk* signature = m_pKeySignature) {
    if (claimed.Claim(signature)) {
      // Forgets the holders gathered while linking and begins again with this measure, which makes
      // it the first holder that OwnsKeySignature asks for.
      signature->ForgetLinks();
      signature->AppendLoadedMeasure(this);
    } else {
      m_pKeySignature = nullptr;
    }
  }
}

void CMeasure::AfterLoad() {
  if (!m_sortedSinceRepair) SortChunks();
  // Reset, so that an AfterLoad without a repair before it sorts for itself.
  m_sortedSinceRepair = false;
  // The score times every bar at the end of the load, when the time
  // signatures have reached the bars that do not write their own.
}

// Lets go without deleting or telling anybody. The chunk list must be cleared, because the
// destructor deletes every chunk it still finds there, and after a failed link those may belong to
// another measure.
void CMeasure::ForgetLinks() {
  m_pBar = nullptr;
  m_pStaff = nullptr;
  m_pKeySignature = nullptr;
  m_chunks.clear();
  std::vector<uint64_t>().swap(m_unlinkedChunkIds);
}

// Passes on what the chunks hold, and the key signature from its first holder alone; the measure
// does not add itself.
void CMeasure::CollectObjects(ScoreObjectList& list) {
  for (CMeasureChunk* chunk : m_chunks) chunk->CollectObjects(list);
  if (OwnsKeySignature()) m_pKeySignature->CollectObjects(list);
}

namespace {

// The (position, time) points of the bar: its start, every timed vertical
// event in list order, its end.
std::vector<std::pair<int64_t, int64_t>> TimingPoints(const CMeasure& measure) {
  std::vector<std::pair<int64_t, int64_t>> points{{0, 0}};
  for (const CMeasureChunk* chunk : measure.GetChunks()) {
    if (chunk->GetTag() != tags::kVerticalEvent) continue;
    const auto* event = static_cast<const CVerticalEventChunk*>(chunk);
    // Untimed events have nothing to contribute, and grace events are left out so that they do not
    // bend the line between their neighbours.
    if (event->GetTime() == CVerticalEventChunk::kNoTime || event->IsGrace()) continue;
    points.emplace_back(event->GetPosition(), event->GetTime());
  }
  const CTimeSignatureChunk* signature = measure.GetTimeSignature();
  // Without a time signature the bar counts as kWholeTime long.
  points.emplace_back(kMeasureEnd, signature ? signature->GetBarLength() : kWholeTime);
  return points;
}

// Interpolates `from` (first of each point when byPosition, else second)
// into the other coordinate over the span that holds it.
int32_t Interpolate(const std::vector<std::pair<int64_t, int64_t>>& points, int64_t from,
                    bool byPosition) {
  auto key = [&](const std::pair<int64_t, int64_t>& p) { return byPosition ? p.first : p.second; };
  auto other = [&](const std::pair<int64_t, int64_t>& p) {
    return byPosition ? p.second : p.first;
  };
  // Needs at least two points, which TimingPoints supplies. For points (0,0), (400,480),
  // (1000,1920), position 700 moves i to 2 and gives 480 + 300 * 1440 / 600 = 1200; time 1200
  // leads back to 400 + 720 * 600 / 1440 = 700. Values outside the bar continue the line of the
  // first or last span.
  size_t i = 1;
  while (i + 1 < points.size() && key(points[i]) <= from) ++i;
  const auto& a = points[i - 1];
  const auto& d = points[i];
  const int64_t span = key(d) - key(a);
  // Points that share a coordinate have no slope; the earlier one's value is used and the division
  // by zero avoided.
  if (span <= 0) return SaturateToInt32(other(a));
  return SaturateToInt32(other(a) + (from - key(a)) * (other(d) - other(a)) / span);
}

}  // namespace

// The points are gathered afresh on every call, so the result follows the events as they stand, at
// the cost of a walk over the chunks.
ScoreTime CMeasure::TimeAtPosition(MeasurePos position) const {
  return Interpolate(TimingPoints(*this), position, true);
}

// The same points read the other way round. Integer division drops fractions, so a trip through
// both functions can end slightly off where it began.
MeasurePos CMeasure::PositionForTime(ScoreTime time) const {
  return Interpolate(TimingPoints(*this), time, false);
}
