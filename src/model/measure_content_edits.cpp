// Edits of a measure's content as a whole, with undo: splitting it at a
// point into the measure of a new bar, squeezing it into a stretch of the
// bar, merging the next bar's measure into it, and deleting by tag, range
// or voice.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "history/measure_chunk_operations.h"
#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/system.h"
#include "notation/clef_chunk.h"
#include "notation/duration_chunk.h"
#include "notation/measure_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "platform/string_ids.h"

namespace {

void MoveChunk(COperationManager& manager, CMeasureChunk* chunk, int64_t position) {
  const auto target = static_cast<MeasurePos>(position);
  if (target != chunk->GetPosition()) manager.Apply(new COpMeasureChunkMove(chunk, target));
}

// Chunks of one measure, in list order, and where each goes. The spanners'
// end markers go along with the notes: a marker left in place would let
// its spanner cover other notes than before. The order of chunks that end
// up at equal positions decides what a spanner covers too, and the list is
// sorted stably after every single move: chunks going right are moved last
// first, chunks going left first first, so that none passes another.
using TMoves = std::vector<std::pair<CMeasureChunk*, int64_t>>;
void MoveKeepingOrder(COperationManager& manager, const TMoves& moves) {
  for (auto move = moves.rbegin(); move != moves.rend(); ++move)
    if (move->second > move->first->GetPosition()) MoveChunk(manager, move->first, move->second);
  for (const auto& [chunk, position] : moves)
    if (position < chunk->GetPosition()) MoveChunk(manager, chunk, position);
}

bool IsListed(const CMeasure& measure, const CMeasureChunk* chunk) {
  const auto& chunks = measure.GetChunks();
  return std::find(chunks.begin(), chunks.end(), chunk) != chunks.end();
}

// The chunks of a measure that an edit moves one by one. A spanner's
// segments are left out: they follow their spanner, which makes them anew
// whenever one of its end markers or covered events moves, so a list taken
// before such a move would keep segments that are gone.
std::vector<CMeasureChunk*> OwnChunks(const std::vector<CMeasureChunk*>& chunks) {
  std::vector<CMeasureChunk*> own;
  own.reserve(chunks.size());
  for (CMeasureChunk* chunk : chunks)
    if (!chunk->IsLongChunk() && !chunk->IsSpanSegment()) own.push_back(chunk);
  return own;
}

}  // namespace

bool CMeasure::SplitInto(int32_t x, CMeasure& target, COperationManager& manager) {
  const int64_t width = GetContentWidth();
  if (width <= 0 || &target == this) return false;
  const int64_t c = (int64_t{x} - GetContentOffset()) * kMeasureEnd / width;
  // Both halves must keep some width: a split at an edge would divide by 0.
  if (c < 1 || c > kMeasureEnd - 1) return false;
  const std::vector<CMeasureChunk*> chunks = OwnChunks(m_chunks);
  for (CMeasureChunk* chunk : chunks)
    if (chunk->GetPosition() >= c) manager.Apply(new COpMeasureChunkChangeMeasure(chunk, &target));
  TMoves moves;
  for (CMeasureChunk* chunk : chunks) {
    const int64_t position = chunk->GetPosition();
    moves.emplace_back(chunk, position < c ? position * kMeasureEnd / c
                                           : (position - c) * kMeasureEnd / (kMeasureEnd - c));
  }
  MoveKeepingOrder(manager, moves);
  if (m_recogRect.HasPage() && GetBarStoredWidth() > 0) {
    const int64_t m =
        m_recogRect.left + int64_t{m_recogRect.right - m_recogRect.left} * x / GetBarStoredWidth();
    CRecogRect left = m_recogRect;
    CRecogRect right = m_recogRect;
    left.right = static_cast<int32_t>(m);
    right.left = static_cast<int32_t>(m);
    SetRecogRectUndoable(manager, left);
    target.SetRecogRectUndoable(manager, right);
  }
  return true;
}

void CMeasure::RescalePositions(MeasurePos from, MeasurePos to, COperationManager& manager) {
  TMoves moves;
  for (CMeasureChunk* chunk : OwnChunks(m_chunks))
    moves.emplace_back(chunk, std::llround(from + static_cast<double>(chunk->GetPosition()) *
                                                      (to - from) / kMeasureEnd));
  MoveKeepingOrder(manager, moves);
}

void CMeasure::MergeFrom(CMeasure& next, COperationManager& manager, bool keepPositions) {
  if (&next == this) return;
  if (!keepPositions) {
    const int64_t w1 = GetBarStoredWidth();
    const int64_t w2 = next.GetBarStoredWidth();
    const auto a = static_cast<MeasurePos>(w1 + w2 > 0 ? w1 * kMeasureEnd / (w1 + w2) : 0);
    RescalePositions(0, a, manager);
    next.RescalePositions(a, kMeasureEnd, manager);
  }
  const bool repeatLast = IsRepeatLast() && next.IsRepeatLast();
  if (repeatLast != IsRepeatLast()) SetRepeatLastUndoable(manager, repeatLast);
  // A marker or an event that moves rebuilds the segments of its spanners:
  // segments of next still to be moved may go, and new ones may be made in
  // next. So next's list is read afresh after every move, until only what
  // cannot move is left.
  for (size_t i = 0; i < next.m_chunks.size();) {
    CMeasureChunk* chunk = next.m_chunks[i];
    manager.Apply(new COpMeasureChunkChangeMeasure(chunk, this));
    if (i < next.m_chunks.size() && next.m_chunks[i] == chunk) ++i;
  }
  const CRecogRect& other = next.GetRecogRect();
  if (m_recogRect.HasPage() && other.page == m_recogRect.page) {
    CRecogRect merged = m_recogRect;
    merged.left = std::min(merged.left, other.left);
    merged.top = std::min(merged.top, other.top);
    merged.right = std::max(merged.right, other.right);
    merged.bottom = std::max(merged.bottom, other.bottom);
    SetRecogRectUndoable(manager, merged);
  }
}

void CMeasure::MoveTextAndTempoTo(COperationManager& manager, CMeasure& target) {
  if (&target == this) return;
  for (CMeasureChunk* chunk : std::vector<CMeasureChunk*>(m_chunks)) {
    const ChunkTag tag = chunk->GetTag();
    if (tag == MakeTag("temk") || tag == MakeTag("temp") || tag == MakeTag("text"))
      manager.Apply(new COpMeasureChunkChangeMeasure(chunk, &target));
  }
}

void CMeasure::DeleteRange(COperationManager& manager, ChunkTag tag, MeasurePos from, MeasurePos to,
                           bool all, bool atStartOnly) {
  from = std::max(from, 0);
  to = std::min(to, kMeasureEnd);
  for (CMeasureChunk* chunk : std::vector<CMeasureChunk*>(m_chunks)) {
    // A deletion may take other chunks with it.
    if (!IsListed(*this, chunk)) continue;
    if (tag != 0 && chunk->GetTag() != tag) continue;
    const MeasurePos position = chunk->GetPosition();
    if (position < from || position > to || (atStartOnly && position != 0)) continue;
    if (!all && (chunk->IsLongChunkEnd() || chunk->IsSpanSegment())) continue;
    chunk->DeleteWithUndo(manager);
  }
}

void CMeasure::DeleteAllOfTag(COperationManager& manager, ChunkTag tag, bool all) {
  DeleteRange(manager, tag, 0, kMeasureEnd, all, false);
}

void CMeasure::DeleteExceptTags(COperationManager& manager, const std::vector<ChunkTag>& keep) {
  for (CMeasureChunk* chunk : std::vector<CMeasureChunk*>(m_chunks))
    if (IsListed(*this, chunk) &&
        std::find(keep.begin(), keep.end(), chunk->GetTag()) == keep.end())
      chunk->DeleteWithUndo(manager);
  if (IsRepeatLast()) SetRepeatLastUndoable(manager, false);
}

void CMeasure::DeleteVoice(COperationManager& manager, int voice) {
  if (voice < 0 || voice >= CVerticalEventChunk::kVoiceCount) return;
  std::vector<CVerticalEventChunk*> events;
  CollectVerticalEvents(events);
  for (CVerticalEventChunk* ve : events) {
    if (!IsListed(*this, ve)) continue;
    if (CDurationChunk* chunk = ve->GetVoiceChunk(voice)) chunk->DeleteWithUndo(manager);
    if (IsListed(*this, ve) && !ve->HasVoices()) ve->DeleteWithUndo(manager);
  }
}

void CMeasure::MakeRepeatLast(COperationManager& manager) {
  manager.Begin(IDS_INSERT_REPEAT_LAST_MEASURE);
  ClearContent(manager, false);
  ShowHide(manager, true);
  SetRepeatLastUndoable(manager, true);
  manager.End();
}

void CMeasure::ClearMultiRest(COperationManager& manager) {
  if (m_pBar && m_pBar->GetMeasureCount() != 0) m_pBar->InsertMultiRest(manager, 0);
}

CClefChunk* CMeasure::SetClefRange(COperationManager& manager, int32_t kind, MeasurePos from,
                                   MeasurePos to) {
  if (from == -1) from = 0;
  const bool toEnd = to == -1 || to == kMeasureEnd;
  if (toEnd) to = kMeasureEnd;
  CMeasure* next = GetNextMeasure();
  auto kindAtTo = [&]() -> int32_t {
    const CClefChunk* clef =
        toEnd && next && next->GetClefAtStart() ? next->GetClefAtStart() : GetClefAt(to);
    return clef ? clef->GetKind() : CClefChunk::kTreble;
  };
  const int32_t kept = kindAtTo();
  for (CMeasureChunk* chunk : std::vector<CMeasureChunk*>(m_chunks))
    if (IsListed(*this, chunk) && chunk->GetTag() == tags::kClef && chunk->GetPosition() >= from &&
        chunk->GetPosition() < to)
      chunk->DeleteWithUndo(manager);
  CClefChunk* inserted = nullptr;
  if (const CClefChunk* current = GetClefAt(from); !current || current->GetKind() != kind) {
    inserted = InsertClefWithUndo(manager, this, from, manager.NewObjectId());
    if (inserted) inserted->SetKindWithUndo(manager, kind);
  }
  if (kept != kindAtTo()) {
    CMeasure* target = toEnd ? next : this;
    if (CClefChunk* clef =
            target ? InsertClefWithUndo(manager, target, toEnd ? 0 : to, manager.NewObjectId())
                   : nullptr)
      clef->SetKindWithUndo(manager, kept);
  }
  return inserted;
}
