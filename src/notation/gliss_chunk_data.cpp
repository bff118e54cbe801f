/*
 * Joins two notes by a glissando and draws the line between them. The data object holds the two
 * notes while each note points back to it, so joining and removing must keep both sides in step.
 * On loading, ReadBody stores two note ids, Link turns them into notes as the objects turn up, and
 * AfterLoad tidies the pair. LayoutSegments picks the insets from the side of each head, and the
 * segment applies them when it draws.
 */
#include "notation/gliss_chunk_data.h"

#include <algorithm>

#include "history/long_chunk_operations.h"
#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/paste_options.h"
#include "model/staff.h"
#include "notation/item_pools.h"
#include "notation/note_chunk.h"
#include "notation/note_pair_links.h"
#include "notation/note_pair_spanner.h"
#include "notation/stem_chunk.h"
#include "notation/symbol_painter_interface.h"
#include "notation/vertical_event_chunk.h"
#include "platform/string_ids.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {
constexpr ChunkTag kGlissSegmentTag = MakeTag("gli~");
// Size-unit insets from the stem line: small on the head's side of the
// stem, a head's width more on the other.
constexpr double kNearInset = 0.3;
constexpr double kFarInset = 1.3;
// The display item's fixed height band.
constexpr int32_t kItemTop = 0x801000;
constexpr int32_t kItemBottom = 0x801100;

// One step below the head's position.
int32_t LineHeightOf(const CNoteChunk* note) {
  // For pitch 0x88010 the result is 0x8801000 - 0x100 = 0x8800F00. A missing note gives 0.
  return note ? static_cast<int32_t>(note->GetPitch() << 8) - 256 : 0;
}
}  // namespace

// ---------------------------------------------------------------- data

CGlissChunkData::CGlissChunkData(ObjectId id) : CLongChunkData(MakeTag("gli-"), id) {}

CGlissChunkData::~CGlissChunkData() {
  ReleaseNoteLinks(*this, m_pFirst, m_pSecond);
}

CLongChunk* CGlissChunkData::CreateSegment(ObjectId id) {
  return new CGlissChunk(id, this);
}

void CGlissChunkData::AddNote(CNoteChunk* note) {
  // Once the first end is set, each further note goes to the second end, even if that one is
  // taken.
  SetNote(m_pFirst ? 1 : 0, note);
}

void CGlissChunkData::SetNote(int index, CNoteChunk* note) {
  if (index != 0 && index != 1) return;
  JoinNoteEnd(*this, index == 0 ? m_pFirst : m_pSecond, index, note, &CGlissChunkData::RemoveNote);
}

void CGlissChunkData::RemoveNote(CNoteChunk* note) {
  if (!note) return;
  if (note == m_pFirst) {
    m_pFirst = nullptr;
    // The note's link is cleared only while it still points here, so a note that now belongs to
    // another glissando keeps that link.
    if (note->GetGlissOut() == this) note->SetGlissLink(nullptr, false);
  } else if (note == m_pSecond) {
    m_pSecond = nullptr;
    if (note->GetGlissIn() == this) note->SetGlissLink(nullptr, true);
  }
}

int32_t CGlissChunkData::GetVoice() const {
  return m_pFirst ? m_pFirst->GetVoice() : -1;
}

bool CGlissChunkData::IsCopyMarked() const {
  return m_pFirst && m_pSecond && m_pFirst->IsCopyMarked() && m_pSecond->IsCopyMarked();
}

bool CGlissChunkData::UpdateCopyMark() {
  m_copyMark = 0;
  // The second head follows a selected first one; a selected second head
  // alone copies nothing.
  if (m_pFirst && m_pFirst->IsSelected()) {
    m_pFirst->SetCopyMark(true);
    m_copyMark = 1;
    if (m_pSecond) m_pSecond->SetCopyMark(true);
  }
  // Both heads must be marked: a selected first head without a second sets m_copyMark, yet the
  // result is false.
  return IsCopyMarked();
}

CMeasure* CGlissChunkData::GetFirstSpannedMeasure() const {
  return m_pFirst && m_pSecond ? MeasureOfNote(m_pFirst) : nullptr;
}

CMeasure* CGlissChunkData::GetLastSpannedMeasure() const {
  return m_pFirst && m_pSecond ? MeasureOfNote(m_pSecond) : nullptr;
}

int32_t CGlissChunkData::GetStartX() const {
  return StemXOfNote(m_pFirst);
}
int32_t CGlissChunkData::GetEndX() const {
  return StemXOfNote(m_pSecond);
}

void CGlissChunkData::LayoutSegments() {
  // Without segments nothing is laid out; with an end missing the base layout still runs and the
  // insets keep their last values.
  if (GetSegments().empty()) return;
  CLongChunkData::LayoutSegments();
  if (!m_pFirst || !m_pSecond) return;
  // The tests are mirrored because the line leaves the first stem to the right and reaches the
  // second from the left. A head right of the first stem or left of the second lies in its way and
  // needs the wide inset.
  m_startFactor = m_pFirst->IsLeftOfStem() ? kNearInset : kFarInset;
  m_endFactor = m_pSecond->IsLeftOfStem() ? kFarInset : kNearInset;
}

void CGlissChunkData::SyncMidiGroup() {
  std::vector<CNoteChunk*> notes;
  for (CNoteChunk* note : {m_pFirst, m_pSecond})
    if (note) notes.push_back(note);
  SyncMidiGroupWith(notes);
}

bool CGlissChunkData::DeleteWithUndo(COperationManager& manager) {
  manager.Begin(IDS_DELETE_GLISSANDO);
  // The braced list copies both pointers first, so the loop does not depend on the members while
  // the notes are detached. Detaching comes before the deletion, which would otherwise leave notes
  // tied to it.
  for (CNoteChunk* note : {m_pSecond, m_pFirst})
    if (note) manager.Apply(new COpLongChunkDeassociate(this, note));
  bool result = true;
  if (manager.GetHistory())
    result = manager.Add(new COpLongChunkDel(this));
  else
    DeleteLongChunkData(this);
  manager.End();
  return result;
}

void CGlissChunkData::RehomeWithUndo(COperationManager& manager) {
  RehomeNotePairWithUndo(*this, m_pFirst, m_pSecond, manager);
}

void CGlissChunkData::PasteInto(CStaff& target, COperationManager& manager,
                                const CPasteAssociationsMap* associations,
                                const TPasteFilter* filter, MeasurePos offset) const {
  (void)filter, (void)offset;
  PasteNotePair(*this, m_pFirst, m_pSecond, target, manager, associations);
}

void CGlissChunkData::InitReferenceIds() {
  CLongChunkData::InitReferenceIds();
  // ReadBody and Link index slots 0 and 1 directly, so both must exist before a body is read.
  m_refGroups[kExtraGroup].assign(2, 0);
}

void CGlissChunkData::WriteBody(CVazWriter& writer) const {
  CLongChunkData::WriteBody(writer);
  // A missing end is written as id 0, which keeps the body the same length.
  writer.WriteU32(m_pFirst ? m_pFirst->GetId() : 0);
  writer.WriteU32(m_pSecond ? m_pSecond->GetId() : 0);
}

void CGlissChunkData::ReadBody(CVazReader& reader) {
  CLongChunkData::ReadBody(reader);
  m_refGroups[kExtraGroup][0] = reader.ReadU32();
  m_refGroups[kExtraGroup][1] = reader.ReadU32();
}

void CGlissChunkData::Link(CScoreObject* target) {
  // While the reference groups exist, a note ends here even if its id matches neither slot; it is
  // not passed on to the base class.
  if (m_refGroups.size() == kGroupCount && target->GetTag() == tags::kNote) {
    if (const int index = StoredNoteIndex(m_refGroups[kExtraGroup], target->GetId()); index >= 0)
      SetNote(index, static_cast<CNoteChunk*>(target));
    return;
  }
  CLongChunkData::Link(target);
}

void CGlissChunkData::AfterLoad() {
  DropForeignNotes(*this, m_pFirst, m_pSecond);
  // One note cannot be both ends: it stays the first, and its incoming link is cleared if it
  // points here.
  if (m_pFirst && m_pFirst == m_pSecond) {
    CNoteChunk* note = m_pSecond;
    m_pSecond = nullptr;
    if (note->GetGlissIn() == this) note->SetGlissLink(nullptr, true);
  }
}

void CGlissChunkData::ForgetLinks() {
  RemoveNote(m_pSecond);
  RemoveNote(m_pFirst);
  CLongChunkData::ForgetLinks();
}

// ---------------------------------------------------------------- segment

CGlissChunk::CGlissChunk(ObjectId id, CGlissChunkData* data)
    : CLongChunk(id, kGlissSegmentTag, data) {}

void CGlissChunk::CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                                     std::vector<int32_t>& list, uint32_t layoutFlags) {
  (void)layoutFlags;
  // Draw scales its insets by this unit, so it has to be remembered before the item is painted.
  RememberUnit(unit);
  const int32_t index = pool.Acquire();
  pool.Get(index)->Set(this, xOffset + GetStartX(), kItemTop, xOffset + GetEndX(), kItemBottom,
                       xOffset + GetStartX());
  list.push_back(index);
}

void CGlissChunk::Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
                       const CRect* clip) const {
  (void)flags, (void)clip;
  const CGlissChunkData* gliss = GetGliss();
  // Both heads are needed, as each gives the height of its end of the line.
  if (!gliss->GetFirstNote() || !gliss->GetSecondNote()) return;
  const int32_t unit = GetUnit();
  // With unit 8, no extra widths and an item from 100 to 200, factors 1.3 and 0.3 give a line from
  // 110 to 198, the insets being cut to whole units. The sums run in 64 bits and are saturated on
  // the way out, so extreme positions do not wrap.
  const int64_t x1 =
      int64_t{item.left} - GetBeforeWidth() + static_cast<int64_t>(unit * gliss->GetStartFactor());
  const int64_t x2 =
      int64_t{item.right} + GetAfterWidth() - static_cast<int64_t>(unit * gliss->GetEndFactor());
  painter.DrawGlissando(SaturateToInt32(x1), LineHeightOf(gliss->GetFirstNote()),
                        SaturateToInt32(x2), LineHeightOf(gliss->GetSecondNote()), item.left,
                        item.right);
}
