#include "model/bar_spacing.h"

#include <algorithm>
#include <cmath>

#include "model/measure.h"
#include "model/system.h"
#include "notation/duration_chunk.h"
#include "notation/measure_chunk.h"
#include "notation/time_signature_chunk.h"
#include "notation/vertical_event_chunk.h"

namespace {

// Rounds of moving the events: each may be refused a place by its
// neighbours and take another, which may free a place for them.
constexpr int kMovePasses = 10;
// The middle of the bar, where a whole-bar rest stands.
constexpr MeasurePos kBarMiddle = kMeasureEnd / 2;

// Spanner ends and texts keep their place; the spanners and texts place
// themselves against the events.
bool KeepsItsPlace(ChunkTag tag) {
  static const ChunkTag kKept[] = {
      MakeTag("acc["), MakeTag("acc]"), MakeTag("al8["), MakeTag("al8]"), MakeTag("cre["),
      MakeTag("cre]"), MakeTag("dyn["), MakeTag("dyn]"), MakeTag("slu["), MakeTag("slu]"),
      MakeTag("tri["), MakeTag("tri]"), MakeTag("tup["), MakeTag("tup]"), MakeTag("text"),
  };
  return std::find(std::begin(kKept), std::end(kKept), tag) != std::end(kKept);
}

const CVerticalEventChunk* AsMainEvent(const CMeasureChunk* chunk) {
  if (chunk->GetTag() != tags::kVerticalEvent) return nullptr;
  const auto* ve = static_cast<const CVerticalEventChunk*>(chunk);
  return ve->IsGrace() ? nullptr : ve;
}

int32_t KeyOf(const CVerticalEventChunk& ve) {
  return ve.GetTime() - ve.GetGraceTime();
}

// The measures the pass works on, with their slot in the bar.
template <typename F>
void ForEachSpacedMeasure(const CSystem& bar, F f) {
  for (int staff = 0; staff < bar.GetSlotCount(); ++staff)
    if (CMeasure* measure = bar.GetMeasure(staff); measure && !measure->IsOnOssiaStaff())
      f(*measure, staff);
}

}  // namespace

bool TBarSpacing::Run() {
  Collect();
  if (!ComputePositions()) return false;
  Apply();
  return true;
}

void TBarSpacing::Collect() {
  m_entries.clear();
  ForEachSpacedMeasure(m_bar, [&](CMeasure& measure, int staff) {
    // Nine eighths of the staff size, from layout units into positions.
    const int32_t width = measure.GetContentWidth();
    const int32_t unit =
        width > 0
            ? static_cast<int32_t>(static_cast<double>(measure.GetEffectiveLineDistance() * 9 / 8) /
                                   width * kMeasureEnd)
            : 0;
    const std::vector<CMeasureChunk*> chunks = measure.GetChunks();
    for (const CMeasureChunk* chunk : chunks) {
      const CVerticalEventChunk* ve = AsMainEvent(chunk);
      if (!ve) continue;
      int32_t accidentals = 0;
      int32_t extra = 0;
      for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot)
        if (const CDurationChunk* voice = ve->GetVoiceChunk(slot)) {
          accidentals = std::max(accidentals, voice->GetAccidentalWidth());
          extra = std::max(extra, voice->GetExtraWidth());
        }
      const int32_t key = KeyOf(*ve);
      const int32_t left = unit * accidentals / 4 + (key == 0 ? 2 * unit : 0);
      const int32_t right = unit * extra / 4 + (chunk == chunks.back() ? unit : 0);
      AddEntry(key, left, right, staff, ve->GetPosition());
    }
  });
}

void TBarSpacing::AddEntry(int32_t key, int32_t left, int32_t right, int staff,
                           MeasurePos position) {
  const auto at = static_cast<size_t>(staff);
  for (TSpacingEntry& entry : m_entries) {
    if (entry.key != key) continue;
    entry.left = std::max(entry.left, left);
    entry.right = std::max(entry.right, right);
    if (at < entry.oldPositions.size() && entry.oldPositions[at] == TSpacingEntry::kNoPosition)
      entry.oldPositions[at] = position;
    return;
  }
  TSpacingEntry entry;
  entry.key = key;
  entry.left = left;
  entry.right = right;
  entry.oldPositions.assign(std::max(static_cast<size_t>(m_bar.GetSlotCount()), at + 1),
                            TSpacingEntry::kNoPosition);
  entry.oldPositions[at] = position;
  m_entries.push_back(std::move(entry));
  std::stable_sort(m_entries.begin(), m_entries.end(),
                   [](const TSpacingEntry& a, const TSpacingEntry& b) { return a.key < b.key; });
}

bool TBarSpacing::ComputePositions() {
  int64_t fixed = 0;
  for (const TSpacingEntry& entry : m_entries) fixed += int64_t{entry.left} + entry.right;
  const int64_t free = kMeasureEnd - fixed;
  if (free <= 0) return false;
  uint32_t length = m_bar.GetDuration();
  if (const CTimeSignatureChunk* signature = m_bar.GetTimeSignature();
      signature && m_bar.GetUseNominalLength() &&
      static_cast<uint32_t>(signature->GetBarLength()) >= length)
    length = static_cast<uint32_t>(signature->GetBarLength());
  if (length == 0) return false;
  const double scale = static_cast<double>(free) / length;
  double total = 0.0;
  int32_t previous = 0;
  for (TSpacingEntry& entry : m_entries) {
    total += static_cast<uint32_t>(entry.key - previous) * scale;
    total += entry.left;
    entry.position = static_cast<int32_t>(total);
    total += entry.right;
    previous = entry.key;
  }
  return true;
}

const TSpacingEntry* TBarSpacing::FindEntry(int32_t key) const {
  for (const TSpacingEntry& entry : m_entries)
    if (entry.key == key) return &entry;
  return nullptr;
}

void TBarSpacing::Apply() {
  // The events first, every staff in each pass: a chord joined by an
  // arpeggio to chords of other staves moves with them, and may have to
  // wait until their neighbours there have moved out of the way.
  for (int pass = 0; pass < kMovePasses; ++pass) {
    bool moved = false;
    ForEachSpacedMeasure(m_bar, [&](CMeasure& measure, int) { moved |= MoveEvents(measure); });
    if (!moved) break;
  }
  // The other chunks follow where the events went.
  ForEachSpacedMeasure(m_bar, [&](CMeasure& measure, int staff) {
    for (CMeasureChunk* chunk : std::vector<CMeasureChunk*>(measure.GetChunks())) {
      if (AsMainEvent(chunk) || KeepsItsPlace(chunk->GetTag())) continue;
      // A clef at the bar's start is the measure's start clef and stands in
      // the clef column: moved with the first event it would stop being one.
      if (chunk->GetTag() == tags::kClef && chunk->GetPosition() == 0) continue;
      const MeasurePos target = MapPosition(staff, chunk->GetPosition());
      if (target != chunk->GetPosition()) chunk->SetPositionWithUndo(m_ops, target);
    }
    if (const CDurationChunk* rest = measure.GetWholeRest();
        rest && rest->GetVe()->GetPosition() != kBarMiddle)
      rest->GetVe()->SetPositionWithUndo(m_ops, kBarMiddle);
  });
}

bool TBarSpacing::MoveEvents(CMeasure& measure) {
  bool moved = false;
  for (CMeasureChunk* chunk : std::vector<CMeasureChunk*>(measure.GetChunks())) {
    const CVerticalEventChunk* ve = AsMainEvent(chunk);
    const TSpacingEntry* entry = ve ? FindEntry(KeyOf(*ve)) : nullptr;
    if (!entry || chunk->GetPosition() == entry->position) continue;
    MeasurePos target = entry->position;
    MeasurePos alternative = target;
    if (!chunk->ValidatePosition(target, alternative)) target = alternative;
    if (target == chunk->GetPosition()) continue;
    chunk->SetPositionWithUndo(m_ops, target);
    moved = true;
  }
  return moved;
}

MeasurePos TBarSpacing::MapPosition(int staff, MeasurePos p) const {
  const auto at = static_cast<size_t>(staff);
  int64_t b = 0, c = 0;
  int64_t d = kMeasureEnd, e = kMeasureEnd;
  for (const TSpacingEntry& entry : m_entries) {
    if (at >= entry.oldPositions.size() || entry.oldPositions[at] == TSpacingEntry::kNoPosition)
      continue;
    const int64_t old = entry.oldPositions[at];
    if (old < p) {
      b = old;
      c = entry.position;
      continue;
    }
    d = old;
    e = entry.position;
    break;
  }
  // A chunk at the old place of the first event (d = b = p) would divide
  // 0 by 0: it goes where that event goes.
  if (d == b) return static_cast<MeasurePos>(e);
  return static_cast<MeasurePos>(std::trunc(
      static_cast<double>(p - b) / static_cast<double>(d - b) * static_cast<double>(e - c) +
      static_cast<double>(c)));
}
