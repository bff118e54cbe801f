/*
 * Joins two note heads with a tie and works out its curve, which may be cut into segments by
 * measures and lines. The data object owns the link to both heads, and each head points back to
 * it, so both sides have to be changed together. On loading, ids are read first, Link turns them
 * into heads, and AfterLoad and IsObsoleteAfterLoad then deal with ties that lack a proper pair.
 * Display items come before drawing, because each segment derives its part of the curve from the
 * items of its siblings on the same staff line.
 */
#include "notation/tie_chunk_data.h"

#include <algorithm>
#include <unordered_set>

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
#include "notation/vertical_event_chunk.h"
#include "platform/string_ids.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {
constexpr ChunkTag kTieSegmentTag = MakeTag("tie~");
// A step and an eighth, in position units: how far the curve's ends stand
// from the heads' centres.
constexpr int32_t kEndClearance = 288;
// Distances of the curve's ends from the stems, as multiples of the unit: at unit 10 they are 2
// and 12.
constexpr double kNearInset = 0.2;
constexpr double kFarInset = 1.2;

}  // namespace

// ---------------------------------------------------------------- data

CTieChunkData::CTieChunkData(ObjectId id) : CArcChunkData(MakeTag("tie-"), id) {}

// The heads keep plain pointers to the tie, so these must be released before it goes.
CTieChunkData::~CTieChunkData() {
  ReleaseNoteLinks(*this, m_pFirst, m_pSecond);
}

CLongChunk* CTieChunkData::CreateSegment(ObjectId id) {
  return new CTieChunk(id, this);
}

// Fills the start first and then the end, so the order of calls decides which head is which. With
// the start taken, a further head goes to the end.
void CTieChunkData::AttachNote(CNoteChunk* note) {
  SetNote(m_pFirst ? 1 : 0, note);
}

void CTieChunkData::SetNote(int index, CNoteChunk* note) {
  if (index != 0 && index != 1) return;
  JoinNoteEnd(*this, index == 0 ? m_pFirst : m_pSecond, index, note, &CTieChunkData::DetachNote);
}

// The tie's own pointer is cleared first, and the head's link only if it still names this tie,
// since the head may already belong to another. The flag of SetTieLink is false for the outgoing
// tie and true for the incoming one.
void CTieChunkData::DetachNote(CNoteChunk* note) {
  if (!note) return;
  if (note == m_pFirst) {
    m_pFirst = nullptr;
    if (note->GetTieOut() == this) note->SetTieLink(nullptr, false);
  }
  // A damaged file can name one head at both ends: it lets go of both.
  if (note == m_pSecond) DetachSecond();
}

void CTieChunkData::DetachSecond() {
  CNoteChunk* note = m_pSecond;
  m_pSecond = nullptr;
  if (note && note->GetTieIn() == this) note->SetTieLink(nullptr, true);
}

// A negative direction searches backwards, a positive one forwards and 0 both ways. For ties A-B,
// B-C and C-D, asking B-C about A is true with -1 or 0 and false with 1. The tie's own two heads
// match in any direction.
bool CTieChunkData::IsInTieChain(const CNoteChunk* note, int direction) const {
  if (!note) return false;
  // Each tie once: the ties of a damaged file may close a circle.
  std::unordered_set<const CTieChunkData*> seen{this};
  if (note == m_pFirst || note == m_pSecond) return true;
  if (direction <= 0) {
    for (const CTieChunkData* tie = m_pFirst ? m_pFirst->GetTieIn() : nullptr;
         tie && seen.insert(tie).second; tie = tie->m_pFirst ? tie->m_pFirst->GetTieIn() : nullptr)
      if (note == tie->m_pFirst || note == tie->m_pSecond) return true;
  }
  if (direction >= 0) {
    for (const CTieChunkData* tie = m_pSecond ? m_pSecond->GetTieOut() : nullptr;
         tie && seen.insert(tie).second;
         tie = tie->m_pSecond ? tie->m_pSecond->GetTieOut() : nullptr)
      if (note == tie->m_pFirst || note == tie->m_pSecond) return true;
  }
  return false;
}

void CTieChunkData::SetNoteId(bool start, ObjectId id) {
  EnsureGroups();
  auto notes = m_refGroups[kExtraGroup];
  notes.resize(2, 0);
  notes[start ? 0 : 1] = id;
}

// The bulge grows in stages with the length, in units of 256 per step. With d = 10, length 39
// gives 128, 40 to 80 give 256, 81 gives 512 and 161 gives 768. A tie below has the same values
// negated.
int32_t CTieChunkData::TieHeight(int64_t d, int64_t length, bool below) {
  int32_t height = 768;
  if (length < d)
    height = 48;
  else if (length < 4 * d)
    height = 128;
  else if (length <= 8 * d)
    height = 256;
  else if (length <= 16 * d)
    height = 512;
  return below ? -height : height;
}

void CTieChunkData::ComputeShape() {
  if (!m_pFirst || !m_pSecond) return;
  // Offsets are measured from the stem. A start head left of its stem needs only the near inset,
  // as the curve begins beyond the stem; at the end the cases are swapped, because the curve stops
  // before the head.
  m_startFactor = m_pFirst->IsLeftOfStem() ? kNearInset : kFarInset;
  m_endFactor = m_pSecond->IsLeftOfStem() ? kFarInset : kNearInset;
  const CMeasure* first = MeasureOfNote(m_pFirst);
  const CMeasure* last = MeasureOfNote(m_pSecond);
  const int64_t d = (int64_t{first ? first->GetParam(CMeasure::kParamLineDistance) : 0} +
                     (last ? last->GetParam(CMeasure::kParamLineDistance) : 0)) /
                    2;
  const int32_t total = GetTotalWidth();
  const int32_t h = TieHeight(d, total, IsBelow());
  const int32_t clearance = IsBelow() ? -kEndClearance : kEndClearance;
  const auto heightOf = [clearance](const CNoteChunk* note) {
    return static_cast<int32_t>(note->GetPitch() << 8) + clearance;
  };
  // Points 0 and 3 hold absolute heights, while the heights of points 1 and 2 are relative to the
  // nearer end. CreateDisplayItems depends on this when it adds them to the end heights.
  SetPoint(0, GetPoint(0).first, heightOf(m_pFirst));
  SetPoint(1, total / 3, h);
  SetPoint(2, total / 3, h);
  SetPoint(3, total, heightOf(m_pSecond));
}

// Sums the item widths in segment order for the whole staff line, so one call serves all siblings
// there. Widths 30, 50 and 20 give 0, 30 and 80. Segments without an item or on another line are
// passed over.
void CTieChunkData::ComputeBeforeOnLine(const CTieChunk* segment) {
  const TDisplayListItem* mine = segment ? segment->GetFirstDisplayItem() : nullptr;
  if (!mine) return;
  int32_t sum = 0;
  for (CLongChunk* each : GetSegments()) {
    const TDisplayListItem* item = each->GetFirstDisplayItem();
    if (!item || item->staffLine != mine->staffLine) continue;
    static_cast<CTieChunk*>(each)->SetBeforeOnLine(sum);
    sum += item->right - item->left;
  }
}

// The same sum from the last segment backwards: widths 30, 50 and 20 give 70, 20 and 0.
void CTieChunkData::ComputeAfterOnLine(const CTieChunk* segment) {
  const TDisplayListItem* mine = segment ? segment->GetFirstDisplayItem() : nullptr;
  if (!mine) return;
  int32_t sum = 0;
  const auto& segments = GetSegments();
  for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
    const TDisplayListItem* item = (*it)->GetFirstDisplayItem();
    if (!item || item->staffLine != mine->staffLine) continue;
    static_cast<CTieChunk*>(*it)->SetAfterOnLine(sum);
    sum += item->right - item->left;
  }
}

bool CTieChunkData::IsCopyMarked() const {
  return m_pFirst && m_pSecond && m_pFirst->IsCopyMarked() && m_pSecond->IsCopyMarked();
}

// The answer comes from the marks on the heads, not from m_copyMark. It can therefore be true for
// heads marked earlier although they are not selected now.
bool CTieChunkData::UpdateCopyMark() {
  m_copyMark = 0;
  if (m_pFirst && m_pSecond && m_pFirst->IsSelected() && m_pSecond->IsSelected()) {
    m_pFirst->SetCopyMark(true);
    m_pSecond->SetCopyMark(true);
    m_copyMark = 1;
  }
  return IsCopyMarked();
}

// After a true answer the caller must treat the tie as gone.
bool CTieChunkData::IsObsoleteAfterLoad(ScoreObjectList* removed) {
  if (m_pFirst && m_pSecond) return false;
  DeleteSelf(removed);
  return true;
}

bool CTieChunkData::IsHidden() const {
  return !m_pFirst || !m_pSecond || m_pFirst->IsHidden() || m_pSecond->IsHidden();
}

int32_t CTieChunkData::GetParam(int index) const {
  return index == 1 ? m_below : CArcChunkData::GetParam(index);
}

void CTieChunkData::SetParam(int index, int32_t value) {
  // Reduced to 0 or 1, so the value fits the single byte that WriteBody stores.
  if (index == 1)
    m_below = value != 0 ? 1 : 0;
  else
    CArcChunkData::SetParam(index, value);
}

int32_t CTieChunkData::GetVoice() const {
  return m_pFirst ? m_pFirst->GetVoice() : -1;
}

CMeasure* CTieChunkData::GetFirstSpannedMeasure() const {
  return m_pFirst && m_pSecond ? MeasureOfNote(m_pFirst) : nullptr;
}

CMeasure* CTieChunkData::GetLastSpannedMeasure() const {
  return m_pFirst && m_pSecond ? MeasureOfNote(m_pSecond) : nullptr;
}

int32_t CTieChunkData::GetStartX() const {
  return StemXOfNote(m_pFirst);
}
int32_t CTieChunkData::GetEndX() const {
  return StemXOfNote(m_pSecond);
}

void CTieChunkData::LayoutSegments() {
  if (GetSegments().empty()) return;
  // The base layout has to run first, since ComputeShape builds on the total width and on the
  // start point's x.
  CArcChunkData::LayoutSegments();
  ComputeShape();
}

bool CTieChunkData::DeleteWithUndo(COperationManager& manager) {
  manager.Begin(IDS_DELETE_TIE);
  const bool history = manager.GetHistory() != nullptr;
  if (history) {
    SetParamWithUndo(manager, 1, m_below);
    HideWithUndo(manager, false);
  }
  RecordPointsWithUndo(manager);
  // The end is let go before the start. Undone in reverse order, the start comes back first, which
  // is the order AttachNote expects.
  for (CNoteChunk* note : {m_pSecond, m_pFirst})
    if (note) manager.Apply(new COpLongChunkDeassociate(this, note));
  bool result = true;
  if (history)
    result = manager.Add(new COpLongChunkDel(this));
  else
    DeleteLongChunkData(this);
  manager.End();
  return result;
}

void CTieChunkData::RehomeWithUndo(COperationManager& manager) {
  RehomeNotePairWithUndo(*this, m_pFirst, m_pSecond, manager);
}

void CTieChunkData::PasteInto(CStaff& target, COperationManager& manager,
                              const CPasteAssociationsMap* associations, const TPasteFilter* filter,
                              MeasurePos offset) const {
  (void)filter, (void)offset;
  PasteNotePair(*this, m_pFirst, m_pSecond, target, manager, associations);
}

void CTieChunkData::InitReferenceIds() {
  CArcChunkData::InitReferenceIds();
  // Slot 0 is the start head and slot 1 the end head. ReadBody writes both by index, so they must
  // exist by then.
  m_refGroups[kExtraGroup].assign(2, 0);
}

void CTieChunkData::WriteBody(CVazWriter& writer) const {
  CArcChunkData::WriteBody(writer);
  // An id of 0 stands for a missing head.
  writer.WriteU32(m_pFirst ? m_pFirst->GetId() : 0);
  writer.WriteU32(m_pSecond ? m_pSecond->GetId() : 0);
  writer.WriteU8(m_below);
}

void CTieChunkData::ReadBody(CVazReader& reader) {
  CArcChunkData::ReadBody(reader);
  m_refGroups[kExtraGroup][0] = reader.ReadU32();
  m_refGroups[kExtraGroup][1] = reader.ReadU32();
  m_below = reader.ReadU8() != 0 ? 1 : 0;
}

void CTieChunkData::Link(CScoreObject* target) {
  // While the reference groups are in place, a note is matched against the two stored ids and
  // never passed to the base class, even when neither id fits.
  if (m_refGroups.size() == kGroupCount && target->GetTag() == tags::kNote) {
    if (const int index = StoredNoteIndex(m_refGroups[kExtraGroup], target->GetId()); index >= 0)
      SetNote(index, static_cast<CNoteChunk*>(target));
    return;
  }
  CArcChunkData::Link(target);
}

void CTieChunkData::AfterLoad() {
  DropForeignNotes(*this, m_pFirst, m_pSecond);
  // DetachNote would release both ends here. Dropping just the second leaves a tie with one head,
  // which IsObsoleteAfterLoad removes.
  if (m_pFirst && m_pFirst == m_pSecond) DetachSecond();
}

void CTieChunkData::ForgetLinks() {
  DetachNote(m_pSecond);
  DetachNote(m_pFirst);
  CArcChunkData::ForgetLinks();
}

// ---------------------------------------------------------------- segment

CTieChunk::CTieChunk(ObjectId id, CTieChunkData* data) : CArcChunk(id, kTieSegmentTag, data) {}

void CTieChunk::CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                                   std::vector<int32_t>& list, uint32_t layoutFlags) {
  (void)layoutFlags;
  RememberUnit(unit);
  const CTieChunkData* tie = GetTie();
  const int32_t y0 = tie->GetEndHeight(true);
  const int32_t y3 = tie->GetEndHeight(false);
  const int32_t y1 = y0 + tie->GetPoint(1).second;
  const int32_t y2 = y3 + tie->GetPoint(2).second;
  const int32_t index = pool.Acquire();
  pool.Get(index)->Set(this, xOffset + GetStartX(), std::min({y0, y1, y2, y3}), xOffset + GetEndX(),
                       std::max({y0, y1, y2, y3}), xOffset + GetStartX());
  list.push_back(index);
  // New items make the old sums stale. -1 marks them as unknown, and ComputeCurve works them out
  // again when needed.
  m_beforeOnLine = m_afterOnLine = -1;
}

// Every segment computes the whole curve of its staff line and keeps only its own left and right
// bounds, so the pieces meet. Take unit 10, near insets and widths 30, 50 and 20 from x 100. The
// middle segment has b = 30 and c = 20, which gives ends at 130 + 2 - 30 = 102 and 180 - 2 + 20 =
// 198; the first segment arrives at the same ends.
TCurveShape CTieChunk::ComputeCurve(const TDisplayListItem& item, int32_t unit) const {
  CTieChunkData* tie = GetTie();
  if (m_afterOnLine < 0) tie->ComputeAfterOnLine(this);
  if (m_beforeOnLine < 0) tie->ComputeBeforeOnLine(this);
  int64_t b = std::max(m_beforeOnLine, 0);
  const int64_t c = std::max(m_afterOnLine, 0);
  const CMeasure* measure = GetMeasure();
  const bool enters = b == 0 && item.left == 0;
  // A tie coming from the previous line starts half a line distance before the measure's content.
  // With distance 10 and content offset 40, b is -35 and the curve begins at 35.
  if (enters && measure) b = measure->GetEffectiveLineDistance() / 2 - measure->GetContentOffset();
  const int32_t lineWidth = item.staffLine ? item.staffLine->GetWidth() : 0;
  const bool leaves = c == 0 && lineWidth > 0 && item.right == lineWidth;
  const int64_t w = int64_t{item.right} - item.left + b + c;
  const int64_t dx = w / 3;
  // Uses the length on this line, not the total width, so each part of a broken tie gets a bulge
  // to suit its own length.
  const int32_t h = CTieChunkData::TieHeight(unit, w, tie->IsBelow());
  TCurveShape curve;
  curve.x[0] = SaturateToInt32(
      enters ? item.left - b : item.left + static_cast<int64_t>(unit * tie->GetStartFactor()) - b);
  curve.y[0] = tie->GetEndHeight(true);
  const int64_t x3 =
      leaves ? item.right : item.right - static_cast<int64_t>(unit * tie->GetEndFactor());
  curve.x[3] = SaturateToInt32(x3 + c);
  curve.y[3] = tie->GetEndHeight(false);
  curve.x[1] = SaturateToInt32(curve.x[0] + dx);
  curve.y[1] = curve.y[0] + h;
  curve.x[2] = SaturateToInt32(curve.x[3] - dx);
  curve.y[2] = curve.y[3] + h;
  // On a very short tie the insets can make the inner points cross. With x[1] = 105 and x[2] = 95
  // both become 100.
  if (curve.x[1] > curve.x[2]) curve.x[1] = curve.x[2] = (curve.x[1] + curve.x[2]) / 2;
  curve.left = item.left;
  curve.right = item.right;
  return curve;
}

void CTieChunk::Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
                     const CRect* clip) const {
  (void)clip;
  painter.PushDrawState(flags, GetData()->GetVoice(), 0);
  // The unit is the one remembered by CreateDisplayItems, so that has to run before the segment is
  // drawn.
  painter.DrawTie(ComputeCurve(item, GetUnit()));
  painter.PopDrawState(1);
}
