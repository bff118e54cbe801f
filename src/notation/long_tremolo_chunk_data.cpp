/*
 * Ties a two-note tremolo to its two stems, and draws and plays it from them. AddStem, RemoveStem
 * and Link keep a slot here and the stem's back link in step. Voice, visibility, copy mark,
 * spanned measures and x range are read from the stems on demand, while LayoutSegments stores the
 * stem ends that Draw uses later. Adding or removing a stem, or setting the bar count, calls
 * SyncMidiGroup so that playback follows. Creating and pasting go through the operation manager,
 * and the new data is then looked up in the staff by its id.
 */
#include "notation/long_tremolo_chunk_data.h"

#include "history/long_chunk_operations.h"
#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/paste_options.h"
#include "model/staff.h"
#include "notation/item_pools.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/symbol_painter_interface.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {
constexpr ChunkTag kTremoloSegmentTag = MakeTag("tre~");
// The same vertical extent for each item; Draw takes only left and right from the item and the
// heights from the stem ends.
constexpr int32_t kTremoloItemTop = 0x800f00;
constexpr int32_t kTremoloItemBottom = 0x801000;

CMeasure* MeasureOfStem(const CStemChunk* stem) {
  return stem ? stem->GetMeasure() : nullptr;
}
}  // namespace

// ---------------------------------------------------------------- data

CLongTremoloChunkData::CLongTremoloChunkData(ObjectId id) : CLongChunkData(MakeTag("tre-"), id) {}

CLongTremoloChunkData::~CLongTremoloChunkData() {
  RemoveStem(m_pSecond);
  RemoveStem(m_pFirst);
}

CLongChunk* CLongTremoloChunkData::CreateSegment(ObjectId id) {
  return new CLongTremoloChunk(id, this);
}

void CLongTremoloChunkData::AddStem(CStemChunk* stem) {
  if (!stem || stem == m_pFirst || stem == m_pSecond) return;
  (m_pFirst ? m_pSecond : m_pFirst) = stem;
  stem->SetLongTremolo(this);
  // The stem now sounds half its length; then the group takes the notes
  // made anew.
  if (CMeasure* measure = MeasureOfStem(stem)) measure->MarkMidiChanged();
  SyncMidiGroup();
}

void CLongTremoloChunkData::RemoveStem(CStemChunk* stem) {
  if (!stem) return;
  if (stem == m_pFirst)
    m_pFirst = nullptr;
  else if (stem == m_pSecond)
    m_pSecond = nullptr;
  else
    return;
  // A stem that already points at another tremolo keeps that link.
  if (stem->GetLongTremolo() == this) stem->SetLongTremolo(nullptr);
  // The stem sounds its whole length again.
  if (CMeasure* measure = MeasureOfStem(stem)) measure->MarkMidiChanged();
  SyncMidiGroup();
}

void CLongTremoloChunkData::ForgetStem(const CStemChunk* stem) {
  // The stem is only compared by address and not read, as it is going away.
  if (stem && stem == m_pFirst) m_pFirst = nullptr;
  if (stem && stem == m_pSecond) m_pSecond = nullptr;
}

void CLongTremoloChunkData::AssociateStemWithUndo(COperationManager& manager, CStemChunk* stem) {
  if (stem) manager.Apply(new COpLongChunkAssociate(this, stem));
}

bool CLongTremoloChunkData::AreBarsBelow() const {
  const CStemChunk* stem = m_pFirst ? m_pFirst : m_pSecond;
  // A height of 0 counts as a down-stem, as it does in LayoutSegments.
  return stem && stem->GetStemHeight() <= 0;
}

bool CLongTremoloChunkData::IsHidden() const {
  if (!m_pFirst || !m_pSecond) return true;
  return m_pFirst->IsHidden() || m_pSecond->IsHidden();
}

bool CLongTremoloChunkData::IsCopyMarked() const {
  return m_pFirst && m_pSecond && m_pFirst->IsCopyMarked() && m_pSecond->IsCopyMarked();
}

int32_t CLongTremoloChunkData::GetVoice() const {
  return m_pFirst ? m_pFirst->GetVoice() : m_pSecond ? m_pSecond->GetVoice() : -1;
}

int32_t CLongTremoloChunkData::GetParam(int index) const {
  return index == kBarCountParam ? m_barCount : CLongChunkData::GetParam(index);
}

// Only the low byte of a bar count is kept, the same as WriteBody saves: 258 becomes 2. The MIDI
// group is brought up to date before the track is flushed.
void CLongTremoloChunkData::SetParam(int index, int32_t value) {
  if (index != kBarCountParam) {
    CLongChunkData::SetParam(index, value);
    return;
  }
  // Stored in one byte.
  m_barCount = static_cast<uint8_t>(value);
  SyncMidiGroup();
  FlushMidiTrack();
}

CMeasure* CLongTremoloChunkData::GetFirstSpannedMeasure() const {
  return m_pFirst && m_pSecond ? MeasureOfStem(m_pFirst) : nullptr;
}

CMeasure* CLongTremoloChunkData::GetLastSpannedMeasure() const {
  return m_pFirst && m_pSecond ? MeasureOfStem(m_pSecond) : nullptr;
}

int32_t CLongTremoloChunkData::GetStartX() const {
  return m_pFirst ? m_pFirst->GetStemX(-1) : 0;
}
int32_t CLongTremoloChunkData::GetEndX() const {
  return m_pSecond ? m_pSecond->GetStemX(-1) : 0;
}

void CLongTremoloChunkData::LayoutSegments() {
  if (GetSegments().empty()) return;
  CLongChunkData::LayoutSegments();
  if (m_pFirst)
    m_firstEnd =
        m_pFirst->GetStemHeight() > 0 ? m_pFirst->GetTopPosition() : m_pFirst->GetBottomPosition();
  if (m_pSecond)
    m_secondEnd = m_pSecond->GetStemHeight() < 1 ? m_pSecond->GetBottomPosition()
                                                 : m_pSecond->GetTopPosition();
}

void CLongTremoloChunkData::SyncMidiGroup() {
  // Playback alternates the highest heads of the two stems.
  std::vector<CNoteChunk*> notes;
  // A missing stem leaves the list empty, and a stem without heads adds none; the base is called
  // in each case, so it also hears when the pair is broken.
  if (m_pFirst && m_pSecond) {
    for (const CStemChunk* stem : {m_pFirst, m_pSecond})
      if (!stem->GetNotes().empty()) notes.push_back(stem->GetNotes().back());
  }
  SyncMidiGroupWith(notes);
}

bool CLongTremoloChunkData::DeleteWithUndo(COperationManager& manager) {
  SetParamWithUndo(manager, kBarCountParam, 1);
  // AddStem fills the first slot before the second. Letting go of the second stem first means that
  // undo, running backwards, brings back the first stem first and each returns to its slot.
  for (CStemChunk* stem : {m_pSecond, m_pFirst})
    if (stem) manager.Apply(new COpLongChunkDeassociate(this, stem));
  // Without a history there is nothing to restore later, so the object is deleted at once; no
  // member may be touched after this call.
  if (!manager.GetHistory()) return DeleteLongChunkData(this);
  return manager.Add(new COpLongChunkDel(this));
}

void CLongTremoloChunkData::PasteInto(CStaff& target, COperationManager& manager,
                                      const CPasteAssociationsMap* associations,
                                      const TPasteFilter* filter, MeasurePos offset) const {
  (void)filter, (void)offset;
  const ObjectId id = manager.NewObjectId();
  manager.Apply(new COpLongChunkCreate(&target, GetTag(), id, 0));
  auto* copy = dynamic_cast<CLongTremoloChunkData*>(target.FindLongChunkData(id));
  if (!copy) return;
  copy->SetParamWithUndo(manager, kBarCountParam, m_barCount);
  for (const CStemChunk* stem : {m_pFirst, m_pSecond}) {
    CScoreObject* pasted = stem && associations ? associations->Find(stem->GetId()) : nullptr;
    if (pasted && pasted->GetTag() == tags::kStem)
      copy->AssociateStemWithUndo(manager, static_cast<CStemChunk*>(pasted));
  }
}

void CLongTremoloChunkData::RehomeWithUndo(COperationManager& manager) {
  const CMeasure* first = MeasureOfStem(m_pFirst);
  const CMeasure* second = MeasureOfStem(m_pSecond);
  if (!first || !second) return;
  CStaff* staff = first->GetStaff();
  // The data belongs to one staff, so stems in two staves cannot share it. A stem without a
  // measure has already ended the method with nothing changed.
  if (staff != second->GetStaff()) {
    DeleteWithUndo(manager);
    return;
  }
  if (staff && staff != GetStaff()) manager.Apply(new COpLongChunkChangeStaff(this, staff));
}

void CLongTremoloChunkData::InitReferenceIds() {
  CLongChunkData::InitReferenceIds();
  // Slot 0 is for the first stem, slot 1 for the second; ReadBody fills both without a check.
  m_refGroups[kExtraGroup].assign(2, 0);
}

void CLongTremoloChunkData::WriteBody(CVazWriter& writer) const {
  CLongChunkData::WriteBody(writer);
  // A missing stem is written as 0, an id that Link ignores; ReadBody must read the fields in this
  // same order.
  writer.WriteU32(m_pFirst ? m_pFirst->GetId() : 0);
  writer.WriteU32(m_pSecond ? m_pSecond->GetId() : 0);
  writer.WriteU8(static_cast<uint8_t>(m_barCount));
}

void CLongTremoloChunkData::ReadBody(CVazReader& reader) {
  CLongChunkData::ReadBody(reader);
  m_refGroups[kExtraGroup][0] = reader.ReadU32();
  m_refGroups[kExtraGroup][1] = reader.ReadU32();
  m_barCount = reader.ReadU8();
}

void CLongTremoloChunkData::Link(CScoreObject* target) {
  if (m_refGroups.size() == kGroupCount && target->GetTag() == tags::kStem) {
    const auto& stems = m_refGroups[kExtraGroup];
    const ObjectId id = target->GetId();
    auto* stem = static_cast<CStemChunk*>(target);
    if (id == 0 || stem == m_pFirst || stem == m_pSecond) return;
    // Each stem goes to its saved slot whatever the order of linking. With stored ids 12 and 15,
    // stem 15 arriving first becomes the second stem, where AddStem would have made it the first.
    if (!stems.empty() && stems[0] == id && !m_pFirst)
      m_pFirst = stem;
    else if (stems.size() > 1 && stems[1] == id && !m_pSecond)
      m_pSecond = stem;
    else
      return;
    stem->SetLongTremolo(this);
    return;
  }
  CLongChunkData::Link(target);
}

void CLongTremoloChunkData::ForgetLinks() {
  RemoveStem(m_pSecond);
  RemoveStem(m_pFirst);
  CLongChunkData::ForgetLinks();
}

CLongTremoloChunkData* CreateTremoloWithUndo(COperationManager& manager, CStemChunk* first,
                                             CStemChunk* second) {
  CMeasure* measure = MeasureOfStem(first);
  CStaff* staff = measure ? measure->GetStaff() : nullptr;
  // No first stem, or one without a measure or staff, makes no tremolo and leaves no edit behind.
  if (!staff) return nullptr;
  const ObjectId id = manager.NewObjectId();
  manager.Apply(new COpLongChunkCreate(staff, MakeTag("tre-"), id, 0));
  auto* tremolo = dynamic_cast<CLongTremoloChunkData*>(staff->FindLongChunkData(id));
  if (!tremolo) return nullptr;
  tremolo->AssociateStemWithUndo(manager, first);
  tremolo->AssociateStemWithUndo(manager, second);
  return tremolo;
}

// ---------------------------------------------------------------- segment

CLongTremoloChunk::CLongTremoloChunk(ObjectId id, CLongTremoloChunkData* data)
    : CLongChunk(id, kTremoloSegmentTag, data) {}

bool CLongTremoloChunk::DeleteWithUndo(COperationManager& manager) {
  // Deleting the data may take this segment with it, so nothing of the segment is used afterwards.
  GetTremolo()->DeleteWithUndo(manager);
  return true;
}

void CLongTremoloChunk::CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                                           std::vector<int32_t>& list, uint32_t layoutFlags) {
  (void)layoutFlags;
  RememberUnit(unit);
  const int32_t index = pool.Acquire();
  // With offset 1000, start 50 and end 250 the item runs from 1050 to 1250.
  pool.Get(index)->Set(this, xOffset + GetStartX(), kTremoloItemTop, xOffset + GetEndX(),
                       kTremoloItemBottom, xOffset + GetStartX());
  list.push_back(index);
}

void CLongTremoloChunk::Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
                             const CRect* clip) const {
  (void)clip;
  const CLongTremoloChunkData* data = GetTremolo();
  painter.PushDrawState(flags, data->GetVoice(), 0);
  // The rise is the second end minus the first: ends 400 and 250 give -150. The left edge less the
  // width before this segment is where the whole tremolo begins, so segments in successive
  // measures continue the same bars.
  painter.DrawTremoloBeams(data->GetBarCount(), data->GetTotalWidth(),
                           data->GetSecondEnd() - data->GetFirstEnd(), item.left - GetBeforeWidth(),
                           item.left, item.right, static_cast<uint32_t>(data->GetFirstEnd()),
                           data->AreBarsBelow());
  painter.PopDrawState(1);
}
