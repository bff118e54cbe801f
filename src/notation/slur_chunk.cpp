/*
 * Keeps a slur's shape and playback values, edits them through undoable operations, and lays out,
 * draws and drags the curve segment by segment. The data object holds four points for the whole
 * slur; segments store no shape and read it from there. Points 0 and 3 give the heights of the
 * ends, points 1 and 2 are offsets from those ends, with 256 height units to a step. One routine
 * turns them into coordinates for both drawing and handles, and a dragged handle changes the point
 * of its own index. Flipping and pasting depend on the covered stems being collected first.
 */
#include "notation/slur_chunk.h"

#include <algorithm>

#include "history/long_chunk_operations.h"
#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/staff.h"
#include "notation/item_pools.h"
#include "notation/long_chunk_end.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/string_ids.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {
constexpr ChunkTag kSlurSegmentTag = MakeTag("slu~");
constexpr int32_t kFallbackExtension = 25;
// Two steps between a flipped slur's ends and its notes.
constexpr int32_t kFlipClearance = 512;
// An inner control point keeps at least one step from its end's height.
constexpr int32_t kMinInnerHeight = 256;

// Falls back to 25 when there are no program options or the stored value is negative; a stored 0
// is kept.
int32_t DefaultExtension() {
  const IPropertiesOwner* options = GetProgramOptions();
  const int32_t value = options ? options->GetSettingInt(nv::opt::kSlurPlaybackExtension) : -1;
  return value >= 0 ? value : kFallbackExtension;
}

// Heights inside one step of the end are pushed out to a full step on the same side: 100 becomes
// 256 and -100 becomes -256. Exactly 0 goes to -256. Larger offsets pass through, cut to the
// 32-bit range.
int32_t AwayFromEnd(int64_t height) {
  if (height >= kMinInnerHeight || height <= -kMinInnerHeight) return SaturateToInt32(height);
  return height <= 0 ? -kMinInnerHeight : kMinInnerHeight;
}

}  // namespace

// ---------------------------------------------------------------- data

CSlurChunkData::CSlurChunkData(ObjectId id)
    : CArcChunkData(MakeTag("slu-"), id), m_extension(DefaultExtension()) {
  // The outer points take an absolute height, while both inner points take the same offset,
  // because each is measured from its own end towards the middle.
  m_points[0].second = kDefaultHeight;
  m_points[3].second = kDefaultHeight;
  m_points[1] = kDefaultInnerPoint;
  m_points[2] = kDefaultInnerPoint;
}

CSlurChunkData::~CSlurChunkData() {
  m_covered.Release(*this);
}

void CSlurChunkData::CollectCovered() {
  m_covered.Collect(*this, true);
  SyncMidiGroup();
}

// Puts the ends two steps beyond the outermost position of the first and last covered events: a
// lowest position of 1024 gives 512 when flipped below, a highest of 1024 gives 1536 when flipped
// above. Answers false, with no operation applied, when nothing is covered.
bool CSlurChunkData::FlipWithUndo(COperationManager& manager, bool below) {
  // The covered events are read right after this, so the staff's spanners have to be current.
  if (CStaff* staff = GetStaff()) staff->RecalcSpanners();
  const CVerticalEventChunk* first = m_covered.GetFirstEvent();
  const CVerticalEventChunk* last = m_covered.GetLastEvent();
  if (!first || !last) return false;
  SetCurvatureSignWithUndo(manager, !below);
  const int32_t clearance = below ? -kFlipClearance : kFlipClearance;
  auto height = [below, clearance](const CVerticalEventChunk* event) {
    return (below ? event->GetMinBottomPosition() : event->GetMaxTopPosition()) + clearance;
  };
  SetEndHeightWithUndo(manager, true, height(first));
  SetEndHeightWithUndo(manager, false, height(last));
  return ReshapeWithUndo(manager);
}

CLongChunk* CSlurChunkData::CreateSegment(ObjectId id) {
  return new CSlurChunk(id, this);
}

// Switching off only adds a flag bit to the percentage, so the number is still stored while the
// extension is inactive.
void CSlurChunkData::SetPlaybackExtension(int32_t percentage, bool on) {
  m_extension = on ? percentage : percentage | kExtensionOff;
  SyncMidiGroup();
  FlushMidiTrack();
}

void CSlurChunkData::SetExtendDurationWithUndo(COperationManager& manager, int32_t percentage,
                                               bool on) {
  manager.Begin(IDS_SLUR_PROPERTIES);
  manager.Apply(new COpSlurExtendDurationValue(this, percentage, on));
  manager.End();
}

// Current values are recorded before the deletion, because undo runs backwards: the slur is
// recreated first, then its values are put back. Voice and visibility are reset only when there is
// a history to restore them from.
bool CSlurChunkData::DeleteWithUndo(COperationManager& manager) {
  manager.Begin(IDS_DELETE_LEGATO);
  const bool history = manager.GetHistory() != nullptr;
  if (history) {
    SetVoiceWithUndo(manager, -1);
    HideWithUndo(manager, false);
  }
  RecordPointsWithUndo(manager);
  // Both markers are fetched into the list before the first one is deleted.
  for (CLongChunkEnd* marker : {GetStartMarker(), GetEndMarker()})
    if (marker) DeleteMarker(manager, marker);
  manager.Apply(new COpSlurExtendDurationValue(this, GetExtensionPercent(), !IsExtensionOff()));
  bool result = true;
  // Without a history the data is deleted directly, so nothing after this point may use a member;
  // only the manager and a local are touched.
  if (history)
    result = manager.Add(new COpLongChunkDel(this));
  else
    DeleteLongChunkData(this);
  manager.End();
  return result;
}

// Chunk data of another class is ignored. Both extension parts are copied, so a switched-off slur
// passes on its percentage too.
void CSlurChunkData::CopyPropertiesFromWithUndo(COperationManager& manager,
                                                const CLongChunkData& other) {
  const auto* slur = dynamic_cast<const CSlurChunkData*>(&other);
  if (!slur) return;
  for (int i = 0; i < kPointCount; ++i) {
    const Point point = slur->GetPoint(i);
    manager.Apply(new COpArcChangePoint(this, i, point.first, point.second));
  }
  manager.Apply(
      new COpSlurExtendDurationValue(this, slur->GetExtensionPercent(), !slur->IsExtensionOff()));
}

void CSlurChunkData::PasteInto(CStaff& target, COperationManager& manager,
                               const CPasteAssociationsMap* associations,
                               const TPasteFilter* filter, MeasurePos offset) const {
  (void)filter;
  TPasteTargets targets;
  if (!FindPasteTargets(associations, offset, targets)) return;
  // A paste whose end measure lies before its start measure is dropped; both ends in one measure
  // are allowed.
  if (target.FindMeasureIndex(targets.endMeasure) < target.FindMeasureIndex(targets.startMeasure))
    return;
  const ObjectId id = manager.NewObjectId();
  manager.Apply(new COpLongChunkCreate(&target, GetTag(), id, GetKind()));
  // The operation returns no pointer, so the copy is looked up by the id reserved for it.
  CLongChunkData* copy = target.FindLongChunkData(id);
  if (!copy) return;
  CreatePastedMarkers(manager, *copy, targets);
  copy->CopyPropertiesFromWithUndo(manager, *this);
  // The copy's first covered head is needed below, so its stems are collected once the markers
  // exist.
  copy->CollectCovered();
  // A slur pasted a third higher keeps its shape a third higher.
  const CNoteChunk* mine = FirstCoveredHead();
  const CNoteChunk* theirs = static_cast<CSlurChunkData*>(copy)->FirstCoveredHead();
  if (!mine || !theirs) return;
  // Only the step part of the pitches counts: a paste two steps higher gives 2 x 256 = 512. Moving
  // the two ends is enough, since the inner points are relative to them.
  const int64_t shift = (int64_t{theirs->GetPitch() & CNoteChunk::kStepMask} -
                         int64_t{mine->GetPitch() & CNoteChunk::kStepMask}) *
                        256;
  auto* pasted = static_cast<CSlurChunkData*>(copy);
  pasted->SetEndHeightWithUndo(manager, true, SaturateToInt32(GetEndHeight(true) + shift));
  pasted->SetEndHeightWithUndo(manager, false, SaturateToInt32(GetEndHeight(false) + shift));
}

// Null when no stem is covered or the first one has no notes; the paste then keeps the copied
// heights unshifted.
const CNoteChunk* CSlurChunkData::FirstCoveredHead() const {
  const CStemChunk* stem = m_covered.IsEmpty() ? nullptr : m_covered.Get().front();
  return stem && !stem->GetNotes().empty() ? stem->GetNotes().front() : nullptr;
}

void CSlurChunkData::WriteBody(CVazWriter& writer) const {
  CArcChunkData::WriteBody(writer);
  writer.WriteU8(static_cast<uint8_t>(m_voice));
  writer.WriteU8(static_cast<uint8_t>(m_extension));
  writer.WriteU8(m_extraFlag);
}

// Must read the three trailing bytes in the order WriteBody puts them. Only the outer heights are
// repaired as position words, because the inner points hold offsets. Any nonzero flag byte reads
// back as 1.
void CSlurChunkData::ReadBody(CVazReader& reader) {
  CArcChunkData::ReadBody(reader);
  for (int index : {0, 3}) {
    int32_t& height = m_points[static_cast<size_t>(index)].second;
    height = static_cast<int32_t>(RepairPositionWord(static_cast<uint32_t>(height)));
  }
  m_voice = VoiceFromByte(reader.ReadU8());
  m_extension = reader.ReadU8();
  m_extraFlag = reader.ReadU8() != 0 ? 1 : 0;
}

// ---------------------------------------------------------------- segment

CSlurChunk::CSlurChunk(ObjectId id, CSlurChunkData* data) : CArcChunk(id, kSlurSegmentTag, data) {}

bool CSlurChunk::AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const {
  return AcceptsSpannerTool(modeFlags, toolId, extra, kLegatoTool, kLegatoTool);
}

// The first inner point is counted rightwards from the start and the second leftwards from the
// end. Where the slur continues from or into another segment, that side is widened by the handle
// offset. Clamping is for drawing; handles need the stored, unclamped points.
TCurveShape CSlurChunk::ComputeCurve(const TDisplayListItem& item, int32_t unit, bool clamp) const {
  const CSlurChunkData* slur = GetSlur();
  TCurveShape curve;
  int32_t* x = curve.x;
  int32_t* y = curve.y;
  x[0] = item.left - GetBeforeWidth();
  if (!IsStartSegment()) x[0] -= slur->GetStartHandleOffset(unit);
  y[0] = slur->GetEndHeight(true);
  x[3] = item.right + GetAfterWidth();
  if (!IsEndSegment()) x[3] += slur->GetEndHandleOffset(unit);
  y[3] = slur->GetEndHeight(false);
  const auto [dx1, dy1] = slur->GetPoint(1);
  const auto [dx2, dy2] = slur->GetPoint(2);
  x[1] = x[0] + dx1;
  y[1] = y[0] + dy1;
  x[2] = x[3] - dx2;
  y[2] = y[3] + dy2;
  curve.left = item.left;
  curve.right = item.right;
  if (!clamp) return curve;
  // Crossed inner points meet halfway: with ends at 0 and 30 and both offsets 20, they fall at 20
  // and 10 and both become 15.
  if (x[2] < x[1]) x[1] = x[2] = (x[1] + x[2]) / 2;
  // This pass also lifts the end to at least the start, so the upper limit used by the next pass
  // is never left of the start.
  for (int i : {1, 2, 3}) x[i] = std::max(x[i], x[0]);
  for (int i : {0, 1, 2}) x[i] = std::min(x[i], x[3]);
  return curve;
}

void CSlurChunk::CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                                    std::vector<int32_t>& list, uint32_t layoutFlags) {
  (void)layoutFlags;
  const CSlurChunkData* slur = GetSlur();
  const int32_t y0 = slur->GetEndHeight(true);
  const int32_t y3 = slur->GetEndHeight(false);
  const int32_t y1 = y0 + slur->GetPoint(1).second;
  const int32_t y2 = y3 + slur->GetPoint(2).second;
  // The box spans all four control heights, not just the ends, since the inner points pull the
  // curve away from them.
  const int32_t low = std::min({y0, y1, y2, y3});
  const int32_t high = std::max({y0, y1, y2, y3});
  const int32_t left = xOffset + GetStartX() - GetStartHandleOffset(unit);
  int32_t right = xOffset + GetEndX() + GetEndHandleOffset(unit);
  // A segment whose right edge falls left of its left edge becomes a zero-width item at its start.
  const bool collapsed = right < left;
  const int32_t index = pool.Acquire();
  pool.Get(index)->Set(this, collapsed ? xOffset + GetStartX() : left, low,
                       collapsed ? xOffset + GetStartX() : right, high, xOffset + GetStartX());
  list.push_back(index);
  RememberUnit(unit);
}

void CSlurChunk::Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
                      const CRect* clip) const {
  (void)clip;
  if (GetData()->IsSelected()) flags |= ISymbolPainter::kMarked | ISymbolPainter::kActiveStaffLine;
  painter.PushDrawState(flags, GetData()->GetVoice(), 0);
  painter.DrawCurve(ComputeCurve(item, GetUnit(), true));
  painter.PopDrawState(1);
}

void CSlurChunk::CreateHandles(THandlePool& pool, std::vector<int32_t>& list,
                               const TDisplayListItem& item) {
  const TCurveShape curve = ComputeCurve(item, GetUnit(), false);
  // Adds an end and its inner point as linked handles, with the point index as the handle kind
  // that ApplyHandleDrag switches on. A slur in one segment gets both pairs, a middle segment
  // none.
  auto pair = [&](int a, int b, int32_t offset) {
    const int32_t first = AddHandle(pool, list, item, curve.x[a], curve.y[a], a, offset);
    const int32_t second = AddHandle(pool, list, item, curve.x[b], curve.y[b], b, offset);
    pool.Get(first)->Link(second);
  };
  if (IsStartSegment()) pair(0, 1, CLongChunk::GetStartHandleOffset(GetUnit()));
  if (IsEndSegment()) pair(2, 3, CLongChunk::GetEndHandleOffset(GetUnit()));
}

void CSlurChunk::ApplyHandleDrag(const TDragHandle& handle, int32_t x, int32_t value,
                                 COperationManager& manager) {
  CSlurChunkData* slur = GetSlur();
  const int64_t moved = int64_t{x} - handle.x;
  switch (handle.kind) {
    case 0:
      // Only the height goes into the point; the horizontal movement is passed to the start
      // marker, if there is one.
      manager.Apply(new COpArcChangePoint(slur, 0, slur->GetPoint(0).first, value));
      if (CLongChunkEnd* start = slur->GetStartMarker())
        start->DragToX(x + handle.chunkData1, handle.staffLine, manager);
      break;
    case 1: {
      const auto [dx1, dy1] = slur->GetPoint(1);
      (void)dy1;
      // The offset never goes left of the start: 20 dragged 30 to the left gives 0, not -10. The
      // dragged height is absolute, so the end's height is subtracted before storing.
      manager.Apply(new COpArcChangePoint(slur, 1,
                                          SaturateToInt32(std::max<int64_t>(0, dx1 + moved)),
                                          AwayFromEnd(int64_t{value} - slur->GetEndHeight(true))));
      break;
    }
    case 2: {
      const auto [dx2, dy2] = slur->GetPoint(2);
      (void)dy2;
      // This offset grows leftwards, hence the minus: 40 dragged 15 to the right leaves 25.
      manager.Apply(new COpArcChangePoint(slur, 2,
                                          SaturateToInt32(std::max<int64_t>(0, dx2 - moved)),
                                          AwayFromEnd(int64_t{value} - slur->GetEndHeight(false))));
      break;
    }
    case 3:
      manager.Apply(new COpArcChangePoint(slur, 3, slur->GetPoint(3).first, value));
      if (CLongChunkEnd* end = slur->GetEndMarker())
        end->DragToX(x - handle.chunkData1, handle.staffLine, manager);
      break;
    default: break;
  }
}
