/*
 * Holds the part of a beam that falls in one measure: the stems standing there, the bars around
 * each of them, the drag handles and the drawing. Stems and segment point at each other, and the
 * calls that change the list keep both sides in step. The heights stay in the beam's data object;
 * SetStemEnds and Draw read them from there. ComputeLevels has to run after the stems change,
 * because Draw uses its result and paints nothing when the number of entries does not fit the
 * stems.
 */
#include "notation/beam_chunk.h"

#include <algorithm>

#include "model/measure.h"
#include "notation/beam_chunk_data.h"
#include "notation/item_pools.h"
#include "notation/stem_chunk.h"
#include "notation/symbol_painter_interface.h"

namespace {

constexpr ChunkTag kBeamSegmentTag = MakeTag("bea~");
// The band the segment's item covers: 12 to 14 steps above the bottom line.
constexpr int32_t kBeamItemLow = 0x800c00;
constexpr int32_t kBeamItemHigh = 0x800e00;

}  // namespace

CBeamChunk::CBeamChunk(ObjectId id, CBeamChunkData* data) : CLongChunk(id, kBeamSegmentTag, data) {}

CBeamChunk::~CBeamChunk() {
  ClearStems();
}

CBeamChunkData* CBeamChunk::GetBeam() const {
  return static_cast<CBeamChunkData*>(GetData());
}

void CBeamChunk::AddStem(CStemChunk* stem) {
  // A stem is listed once, so a single RemoveStem takes it out completely.
  if (!stem || std::find(m_stems.begin(), m_stems.end(), stem) != m_stems.end()) return;
  m_stems.push_back(stem);
  stem->SetBeamSegment(this);
}

void CBeamChunk::RemoveStem(CStemChunk* stem) {
  const auto at = std::find(m_stems.begin(), m_stems.end(), stem);
  if (at == m_stems.end()) return;
  m_stems.erase(at);
  // The link is cleared only if it still points here; a stem that has since joined another segment
  // keeps that one.
  if (stem->GetBeamSegment() == this) stem->SetBeamSegment(nullptr);
}

void CBeamChunk::ClearStems() {
  for (CStemChunk* stem : m_stems)
    if (stem->GetBeamSegment() == this) stem->SetBeamSegment(nullptr);
  m_stems.clear();
}

// A missing neighbour counts as 0 bars, so nothing is joined across that edge. Draw reads the
// result as one entry for the previous stem, one for each stem here, and one for the next stem.
void CBeamChunk::ComputeLevels(const CStemChunk* previous, const CStemChunk* next) {
  std::vector<TBeamStemInput> inputs;
  inputs.reserve(m_stems.size());
  for (const CStemChunk* stem : m_stems)
    inputs.push_back({stem->GetStemX(-1), stem->GetDurationCode(),
                      stem->GetProperty(CStemChunk::kPropHalfBeam) == 0});
  const auto barsOf = [](const CStemChunk* stem) {
    return stem ? BeamBarsOf(stem->GetDurationCode()) : 0;
  };
  // The width is taken in 64 bits and then limited, so that extreme positions cannot overflow.
  m_levels = ComputeBeamLevels(inputs, barsOf(previous), barsOf(next),
                               SaturateToInt32(int64_t{GetEndX()} - GetStartX()));
}

// Each end is start + rise * x / total, with x the distance along the whole beam. With start 1000,
// rise 400 and total 200, a stem at x 50 ends at 1100.
void CBeamChunk::SetStemEnds() {
  const CBeamChunkData* beam = GetBeam();
  const CStemChunk* first = beam ? beam->GetFirstStem() : nullptr;
  if (!first) return;
  const double start = static_cast<int32_t>(beam->GetStartPitch());
  const double rise = static_cast<double>(static_cast<int32_t>(beam->GetEndPitch())) - start;
  // Before the first layout the total width is -1; the lower limit of 1 also keeps the division
  // away from zero.
  const double total = std::max(1, beam->GetTotalWidth());
  // With no width before this segment, x counts from the first stem. Otherwise the earlier widths
  // are added: 300 before and a stem at 40 give 340.
  const int32_t firstX = GetBeforeWidth() == 0 ? first->GetStemX(-1) : 0;
  for (CStemChunk* stem : m_stems) {
    const double x = static_cast<double>(stem->GetStemX(-1)) + GetBeforeWidth() - firstX;
    // Pitches and widths of crafted files may carry the end past the range.
    stem->SetBeamEnd(static_cast<int32_t>(
        std::clamp(start + rise * x / total, double{INT32_MIN}, double{INT32_MAX})));
  }
}

void CBeamChunk::CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                                    std::vector<int32_t>& list, uint32_t layoutFlags) {
  (void)layoutFlags;
  AddDisplayItem(pool, list, xOffset, unit, kBeamItemLow, kBeamItemHigh);
}

void CBeamChunk::CreateHandles(THandlePool& pool, std::vector<int32_t>& list,
                               const TDisplayListItem& item) {
  const CBeamChunkData* beam = GetBeam();
  if (!beam) return;
  const auto add = [&](int32_t x, uint32_t height, int32_t kind) {
    const int32_t index = pool.Acquire();
    TDragHandle* handle = pool.Get(index);
    handle->Bind(x, static_cast<int32_t>(height), kHandleDirection, this, kind);
    handle->staffLine = item.staffLine;
    handle->flags |= TDragHandle::kBeamHandle;
    list.push_back(index);
  };
  // A beam that lies in one segment gets both handles.
  if (IsStartSegment()) add(item.left, beam->GetStartPitch(), kStartHeightHandle);
  if (IsEndSegment()) add(item.right, beam->GetEndPitch(), kEndHeightHandle);
}

void CBeamChunk::ApplyHandleDrag(const TDragHandle& handle, int32_t x, int32_t value,
                                 COperationManager& manager) {
  (void)x;
  CBeamChunkData* beam = GetBeam();
  if (!beam) return;
  // The value is a complete height word and goes into the beam's data as an edit; other handle
  // kinds are ignored.
  if (handle.kind == kStartHeightHandle)
    beam->SetStartPitchWithUndo(manager, static_cast<uint32_t>(value));
  else if (handle.kind == kEndHeightHandle)
    beam->SetEndPitchWithUndo(manager, static_cast<uint32_t>(value));
}

void CBeamChunk::Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
                      const CRect* clip) const {
  (void)clip;
  const CBeamChunkData* beam = GetBeam();
  const size_t count = m_stems.size();
  // The loops below read up to l[count + 1], so levels made for another number of stems must not
  // be used.
  if (!beam || m_levels.size() != count + 2) return;
  painter.PushDrawState(flags, beam->GetVoice(), 0);
  const int32_t headWidth = GetUnit() * 9 / 8;
  // Stem positions count from the measure, the item from the drawing. With item.left 500 and a
  // start of 30 the offset is 470, and a stem at 80 is drawn at 550.
  const int32_t measureX = item.left - GetStartX();
  // The x where the whole beam begins, so that the pieces of all measures lie on one sloping line.
  const int32_t origin = item.left - GetBeforeWidth();
  const int32_t start = static_cast<int32_t>(beam->GetStartPitch());
  const int32_t rise = static_cast<int32_t>(beam->GetEndPitch()) - start;
  const bool below = beam->IsBelow();
  const bool grace = beam->IsGrace();
  const auto bars = [&](int32_t n, int32_t x1, int32_t x2) {
    if (n > 0 && x2 > x1)
      painter.DrawBeamBars(n, beam->GetTotalWidth(), rise, origin, x1, x2, start, below, grace);
  };
  const std::vector<TBeamStemLevels>& l = m_levels;
  const auto stemX = [&](size_t i) { return l[i].x + measureX; };
  // Neighbours are joined by the bars both have; a surplus becomes a hook one headWidth long. With
  // 2 bars to the right of one stem and 1 to the left of the next, one bar spans the gap and a
  // two-bar hook starts at the first stem.
  for (size_t i = 1; i < count; ++i) {
    bars(std::min(l[i].right, l[i + 1].left), stemX(i), stemX(i + 1));
    if (l[i].right > l[i + 1].left) bars(l[i].right, stemX(i), stemX(i) + headWidth);
    if (l[i].right < l[i + 1].left) bars(l[i + 1].left, stemX(i + 1) - headWidth, stemX(i + 1));
  }
  // A measure without stems only passes on the bars shared by the stems before and after it.
  if (count == 0) {
    bars(std::min(l[0].right, l[1].left), item.left, item.right);
  } else {
    // Entries 0 and count + 1 stand for stems outside this segment, so these bars run to the
    // item's edges. Hooks are drawn here only for this segment's own stems.
    bars(std::min(l[0].right, l[1].left), item.left, stemX(1));
    bars(std::min(l[count].right, l[count + 1].left), stemX(count), item.right);
    if (l[count].right > l[count + 1].left)
      bars(l[count].right, stemX(count), stemX(count) + headWidth);
    if (l[0].right < l[1].left) bars(l[1].left, stemX(1) - headWidth, stemX(1));
  }
  painter.PopDrawState(1);
}
