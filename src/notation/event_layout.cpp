/*
 * Moves the voices of an event to the right until they clear each other, then lines up their
 * accidentals to the left. Run sorts the voices by column and ComputeRange fixes the window of
 * rows. PlaceStem and PlaceRest read the first free x of their rows from m_rows and write their
 * own back, so each voice avoids those placed before it. Accidentals come last because their
 * obstacles are the final offsets of stems and heads; they are merged by pitch, ordered into
 * columns, placed one by one and copied back to the notes.
 */
#include "notation/event_layout.h"

#include <algorithm>
#include <climits>

#include "notation/beam_chunk_data.h"
#include "notation/note_chunk.h"
#include "notation/rest_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/vertical_event_chunk.h"

namespace {

// Positions are pitch words x 256.
constexpr int32_t kPositionsPerStep = 256;
// The rows reach at most 256 steps below and above the bottom line of the
// own staff.
constexpr int64_t kLowestRow = 0x87F00;
constexpr int64_t kHighestRow = 0x88100;
constexpr int64_t kRangeMargin = 5;
// Offsets in quarter head widths.
constexpr int32_t kHeadWidth = 4;
constexpr int32_t kFlagWidth = 6;
constexpr int32_t kFirstFlaggedCode = 5;

// The division drops anything below a whole step: 0x8801000 and 0x8801080 both give row 0x88010.
int64_t Row(int32_t position) {
  return position / kPositionsPerStep;
}

bool HasHeadsOnBothSides(const CStemChunk& stem) {
  return stem.GetArticulations()[TStemArticulations::kLayoutFlag] != 0;
}

int32_t Top(const CDurationChunk& chunk, const CStemChunk* stem) {
  return stem ? stem->GetTopPosition(false) : chunk.GetTopPosition();
}

int32_t Bottom(const CDurationChunk& chunk, const CStemChunk* stem, bool ignoreBeam) {
  return stem ? stem->GetBottomPosition(ignoreBeam) : chunk.GetBottomPosition();
}

bool HasAccidentals(const CStemChunk* stem) {
  if (!stem) return false;
  for (const CNoteChunk* note : stem->GetNotes())
    if (note->GetAccidental() != 0) return true;
  return false;
}

}  // namespace

void TEventLayout::Run() {
  static_assert(CVerticalEventChunk::kVoiceCount <= kMaxVoices);
  m_voiceCount = 0;
  for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot)
    if (CDurationChunk* chunk = m_ve.GetVoiceChunk(slot)) {
      // Reset ahead of the early returns, so a voice that is not placed this time does not keep an
      // old offset.
      chunk->SetHorizontalOffset(0);
      // In column order; among equal columns in slot order.
      int at = m_voiceCount++;
      for (; at > 0 && m_voices[at - 1].chunk->GetColumn() > chunk->GetColumn(); --at)
        m_voices[at] = m_voices[at - 1];
      m_voices[at] = {chunk, dynamic_cast<CStemChunk*>(chunk), 0, 0};
    }
  if (m_voiceCount == 0) return;
  // A lone voice meets nothing and stays at offset 0, so its rows are not
  // needed; only accidentals in front of its heads need placing. Most
  // events of a score are such.
  const bool lone = m_voiceCount == 1;
  if (lone && !HasAccidentals(m_voices[0].stem)) return;
  if (!ComputeRange()) return;
  if (!lone) {
    std::fill_n(m_rows.begin(), m_highest - m_lowest, TCell{nullptr, 0});
    for (const TVoice& voice : Voices()) {
      if (voice.stem)
        PlaceStem(*voice.stem);
      else if (auto* rest = dynamic_cast<CRestChunk*>(voice.chunk))
        PlaceRest(*rest);
    }
  }
  // This part reads the voices and their heads but not m_rows, which is why it also works for a
  // lone voice whose rows were not filled.
  CollectAccidentals();
  if (m_accidentals.empty()) return;
  OrderAccidentals();
  PlaceAccidentals();
  for (const TVoice& voice : Voices()) {
    if (!voice.stem) continue;
    for (CNoteChunk* note : voice.stem->GetNotes()) {
      if (note->GetAccidental() == 0) continue;
      // Notes of different voices at one pitch share an entry and get the same offset, one unit
      // left of the obstacle found.
      for (const TAccidentalEntry& entry : m_accidentals)
        if (entry.step == note->GetPitch()) note->SetAccidentalOffset(entry.x - 1);
    }
  }
}

bool TEventLayout::ComputeRange() {
  bool any = false;
  int64_t highest = 0;
  int64_t lowest = 0;
  for (int index = 0; index < m_voiceCount; ++index) {
    TVoice& voice = m_voices[index];
    // A stem without notes stops the layout of the whole event, with its voices left at offset 0.
    if (voice.stem && voice.stem->GetNoteCount() == 0) return false;
    voice.top = Row(Top(*voice.chunk, voice.stem));
    voice.bottom = Row(Bottom(*voice.chunk, voice.stem, false));
    highest = any ? std::max(highest, voice.top) : voice.top;
    lowest = any ? std::min(lowest, voice.bottom) : voice.bottom;
    any = true;
  }
  if (!any || highest == 0 || highest == lowest) return false;
  // The margin leaves room for the rows around heads and rests. Voices spanning 0x88010 to 0x88018
  // get the window 0x8800B to 0x8801D, whose upper end is exclusive, so 18 rows are used.
  m_highest = std::clamp(highest + kRangeMargin, kLowestRow, kHighestRow);
  m_lowest = std::clamp(lowest - kRangeMargin, kLowestRow, kHighestRow);
  static_assert(kHighestRow - kLowestRow <= kMaxRows);
  // Voices wholly beyond one limit have both ends clamped to it, which leaves no rows.
  return m_highest > m_lowest;
}

TEventLayout::TCell* TEventLayout::Cell(int64_t pitch) {
  if (pitch < m_lowest || pitch >= m_highest) return nullptr;
  return &m_rows[static_cast<size_t>(pitch - m_lowest)];
}

void TEventLayout::Fill(int64_t from, int64_t to, int32_t x) {
  for (int64_t row = std::max(from, m_lowest); row <= to && row < m_highest; ++row)
    m_rows[static_cast<size_t>(row - m_lowest)] = {nullptr, x};
}

void TEventLayout::PlaceStem(CStemChunk& stem) {
  const int64_t from =
      std::max(std::min(Row(stem.GetBottomPosition(true)), m_highest - 2), m_lowest + 2);
  const int64_t to =
      std::max(std::min(Row(stem.GetTopPosition(false)) + 1, m_highest - 2), m_lowest + 2);
  // A head may share the head of another voice at its pitch (a unison);
  // otherwise the stem moves right of what its heads meet.
  int32_t x = 0;
  bool shared = false;
  bool comparing = true;
  // Only heads left of the stem are compared. The first one that cannot share ends the comparison
  // for good, so the stem counts as shared only if all such heads inside the window can share.
  for (const CNoteChunk* note : stem.GetNotes()) {
    const TCell* cell = note->IsLeftOfStem() ? Cell(note->GetPitch()) : nullptr;
    if (!cell) continue;
    if (comparing && cell->head && note->CanShareWith(*cell->head)) {
      shared = true;
    } else {
      x = std::max(x, cell->x);
      shared = false;
      comparing = false;
    }
  }
  const int32_t a = HasHeadsOnBothSides(stem) ? kHeadWidth : 0;
  for (int64_t row = from; row <= to; ++row) {
    const TCell* cell = Cell(row);
    if (!cell || cell->x <= x + a) continue;
    const CNoteChunk* head = stem.FindNoteByPitch(static_cast<uint32_t>(row));
    // A row with one of this stem's own heads on its right does not push the stem. Elsewhere the
    // stem moves up to the cell's x, and a shared stem goes one unit further, once: a cell at 4
    // with a at 0 gives 5, after which other cells at 4 no longer push.
    if (!head || head->IsLeftOfStem()) {
      x = std::max(cell->x - a, x) + (shared ? 1 : 0);
      shared = false;
    }
  }
  stem.SetHorizontalOffset(x);
  // Fill overwrites without comparing, so the order runs from narrow to wide: the stem line first,
  // then heads, then the flag.
  Fill(from, to, x + a + 1);
  for (const CNoteChunk* note : stem.GetNotes()) {
    if (note->IsLeftOfStem() || !Cell(note->GetPitch())) continue;
    const int64_t p = note->GetPitch();
    Fill(p - 1, p + 1, x + a + kHeadWidth);
    // Set after Fill, which has just cleared the head of this row. Later voices look here for a
    // head to share.
    Cell(p)->head = note;
  }
  const int32_t code = stem.GetDurationCode();
  if (code >= kFirstFlaggedCode && !stem.IsBeamed()) {
    int64_t first = 0;
    int64_t last = 0;
    // The flag takes as many rows as the duration code, counted from the stem's tip towards the
    // heads. With the top at row 0x88020 and code 5 it fills 0x8801B to 0x8801F.
    if (stem.GetStemHeight() > 0) {
      const int64_t top = Row(stem.GetTopPosition(false));
      first = top - code;
      last = top - 1;
    } else {
      const int64_t bottom = Row(stem.GetBottomPosition(true));
      first = bottom + 1;
      last = bottom + code;
    }
    Fill(std::max(first, m_lowest + 1), std::min(last, m_highest - 1), x + a + kFlagWidth);
  }
}

// The rest keeps one row of clearance above and below and moves to the largest x it meets there:
// cells at 1 and 4 put it at 4. Its rows then become free only beyond its own width.
void TEventLayout::PlaceRest(CRestChunk& rest) {
  const int64_t from = std::clamp(Row(rest.GetBottomPosition()) - 1, m_lowest + 2, m_highest - 2);
  const int64_t to = std::clamp(Row(rest.GetTopPosition()) + 1, m_lowest + 2, m_highest - 2);
  int32_t x = 0;
  for (int64_t row = from; row <= to; ++row)
    if (const TCell* cell = Cell(row)) x = std::max(x, cell->x);
  rest.SetHorizontalOffset(x);
  Fill(from, to, x + CRestChunk::GetRestWidth(rest.GetDurationCode()));
}

void TEventLayout::CollectAccidentals() {
  m_accidentals.clear();
  for (const TVoice& voice : Voices()) {
    if (!voice.stem) continue;
    for (const CNoteChunk* note : voice.stem->GetNotes()) {
      if (note->GetAccidental() == 0) continue;
      const TAccidentalExtent extent = GetAccidentalExtent(note->GetAccidental());
      const int64_t step = note->GetPitch();
      const int32_t edge = note->GetHeadOffset();
      auto same = std::find_if(m_accidentals.begin(), m_accidentals.end(),
                               [&](const TAccidentalEntry& e) { return e.step == step; });
      if (same == m_accidentals.end()) {
        TAccidentalEntry entry;
        entry.step = step;
        entry.edge = edge;
        entry.above = extent.above;
        entry.below = extent.below;
        entry.width = extent.width;
        entry.rightOfStem = !note->IsLeftOfStem();
        m_accidentals.push_back(entry);
      } else {
        // A second accidental at the same pitch widens the entry to cover both: the leftmost edge
        // and the largest extents win.
        same->edge = std::min(same->edge, edge);
        same->above = std::max(same->above, extent.above);
        same->below = std::max(same->below, extent.below);
        same->width = std::max(same->width, extent.width);
      }
    }
  }
}

void TEventLayout::OrderAccidentals() {
  // Entries whose heads lie furthest right come first, then those right of the stem, then the
  // higher ones. The passes below take them in this sequence.
  std::sort(m_accidentals.begin(), m_accidentals.end(),
            [](const TAccidentalEntry& a, const TAccidentalEntry& b) {
              if (a.edge != b.edge) return a.edge > b.edge;
              if (a.rightOfStem != b.rightOfStem) return a.rightOfStem;
              return a.step > b.step;
            });
  // Columns from the right: each takes, from the top down, the accidentals
  // that clear the one above them.
  int next = 0;
  const int count = static_cast<int>(m_accidentals.size());
  while (next < count) {
    int64_t limit = INT32_MAX;
    int64_t previousBelow = 0;
    const int before = next;
    for (TAccidentalEntry& entry : m_accidentals) {
      if (entry.order >= 0) continue;
      // With 3 rows above and 3 below, an accidental under one at step 100 joins its column from
      // step 95 down, since 100 - 3 - 3 + 1 = 95; step 96 waits for a later pass.
      if (limit - entry.above - previousBelow + 1 < entry.step) continue;
      entry.order = next++;
      limit = entry.step;
      previousBelow = entry.below;
    }
    // A pass that takes nothing would repeat forever; whatever is left gets the next numbers in
    // sorted sequence.
    if (next == before) break;
  }
  for (TAccidentalEntry& entry : m_accidentals)
    if (entry.order < 0) entry.order = next++;
  std::sort(m_accidentals.begin(), m_accidentals.end(),
            [](const TAccidentalEntry& a, const TAccidentalEntry& b) { return a.order < b.order; });
}

// Returns the leftmost x that blocks the row, or INT32_MAX if nothing does. Placed accidentals
// block only the rows strictly inside their extent: step 100 with 3 above and 3 below blocks 98 to
// 102.
int32_t TEventLayout::ObstacleAt(int64_t row) const {
  int32_t obstacle = INT32_MAX;
  for (const TVoice& voice : Voices()) {
    const CDurationChunk* chunk = voice.chunk;
    const CStemChunk* stem = voice.stem;
    if (row < voice.bottom || row > voice.top) continue;
    if (stem && HasHeadsOnBothSides(*stem)) {
      obstacle = std::min(obstacle, stem->GetHorizontalOffset() + kHeadWidth);
      for (const CNoteChunk* note : stem->GetNotes())
        if (note->GetPitch() == row) obstacle = std::min(obstacle, note->GetHeadOffset());
    } else {
      obstacle = std::min(obstacle, chunk->GetHorizontalOffset());
    }
  }
  for (const TAccidentalEntry& placed : m_accidentals)
    if (placed.placed && placed.step - placed.below < row && row < placed.step + placed.above)
      obstacle = std::min(obstacle, placed.x - placed.width);
  return obstacle;
}

void TEventLayout::PlaceAccidentals() {
  for (TAccidentalEntry& entry : m_accidentals) entry.placed = false;
  // The order from OrderAccidentals matters, as each entry sees only those already placed and goes
  // left of them. Its own flag is set after its scan, so it cannot block itself.
  for (TAccidentalEntry& entry : m_accidentals) {
    int32_t x = INT32_MAX;
    for (int64_t row = entry.step - entry.below; row <= entry.step + entry.above - 1; ++row)
      x = std::min(x, ObstacleAt(row));
    // With no obstacle in its rows the accidental stands at the edge of its head.
    entry.x = x == INT32_MAX ? entry.edge : x;
    entry.placed = true;
  }
}
