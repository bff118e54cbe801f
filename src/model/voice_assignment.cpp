/*
 * Decides which of an event's voices should stand in which of the four slots, so that lines
 * continue smoothly from the neighbouring event. Compute builds a reference from the previous
 * event, or from the next one for a grace event, then a default order by pitch. It tries the
 * permutations of the slots, drops duplicates and those that break a beam, tremolo, tie or
 * permanent voice, and takes the cheapest of the rest. Without a reference or a fitting candidate
 * the default order stands. The candidate lists are working state, cleared at both ends of a full
 * run.
 */
#include "model/voice_assignment.h"

#include <algorithm>
#include <cstdlib>

#include "notation/beam_chunk_data.h"
#include "notation/duration_chunk.h"
#include "notation/long_tremolo_chunk_data.h"
#include "notation/stem_chunk.h"
#include "notation/vertical_event_chunk.h"

namespace {

constexpr int kSlots = CVerticalEventChunk::kVoiceCount;
// In a permutation, element i names the source voice whose chunk stands in slot i.
constexpr TVoicePermutation kIdentity = {0, 1, 2, 3};
// Weights of the cost: a slot empty on one side, a rank step, a unit of
// stem-direction difference, a unit of pitch gap (capped), a deviation
// from the default order.
constexpr int32_t kEmptySlotCost = 10000000;
// Keeps the pitch part below 1000, the weight of one direction step, so pitch decides only where
// direction and rank cost the same.
constexpr int32_t kMaxGap = 999;

int32_t Direction(const CDurationChunk& chunk, const CVerticalEventChunk& ve) {
  // Zero means no direction. The tag test must also come before the cast below, which is valid for
  // stems only.
  if (ve.IsGrace() || chunk.GetTag() != tags::kStem || chunk.GetDurationCode() < 3) return 0;
  return static_cast<const CStemChunk&>(chunk).GetStemHeight() <= 0 ? -1 : 1;
}

// Whether the chunk may stand in the slot: its permanent voice, its beam's
// and its two-note tremolo's voice, and the voice of the stem its ties
// come from.
bool FitsSlot(const CDurationChunk& chunk, int slot) {
  // -1 means that the chunk is not bound to a voice.
  if (chunk.GetPermanentVoice() != -1 && chunk.GetPermanentVoice() != slot) return false;
  // Only chunks after the first must follow the beam's voice; the first is not held by it. The
  // tremolo test works the same way.
  if (const CBeamChunkData* beam = chunk.GetBeam();
      beam && !chunk.IsFirstInBeam() && beam->GetVoice() != slot)
    return false;
  if (const CLongTremoloChunkData* tremolo = chunk.GetLongTremolo();
      tremolo && !chunk.IsLongTremoloStart() && tremolo->GetVoice() != slot)
    return false;
  if (const CDurationChunk* tied = chunk.GetTiedStem(0);
      tied && tied->GetTiedStem(1) && tied->GetVoice() != slot)
    return false;
  return true;
}

}  // namespace

// ---------------------------------------------------------------- structures

void CVoicesStruct::SetEntry(int slot, const CDurationChunk& chunk, const CVerticalEventChunk& ve) {
  auto entry = std::make_unique<TVoiceEntry>();
  entry->top = static_cast<int32_t>(chunk.GetTopPitch());
  entry->bottom = static_cast<int32_t>(chunk.GetBottomPitch());
  entry->start = chunk.GetVeTime();
  entry->end = entry->start + chunk.GetLength(true);
  entry->direction = Direction(chunk, ve);
  // The entry does not own the chunk, so the score's chunks must outlive this structure.
  entry->chunk = const_cast<CDurationChunk*>(&chunk);
  // Counted only when the slot was empty, so replacing an entry keeps the count right.
  if (!m_entries[static_cast<size_t>(slot)]) ++m_count;
  m_entries[static_cast<size_t>(slot)] = std::move(entry);
}

void CVoicesStruct::Build(const CVerticalEventChunk& ve, const TVoicePermutation* permutation) {
  m_permutation = permutation ? *permutation : kIdentity;
  m_count = 0;
  for (int i = 0; i < kSlots; ++i) {
    m_entries[static_cast<size_t>(i)].reset();
    const int source = m_permutation[static_cast<size_t>(i)];
    // A source outside the four voices leaves the slot empty.
    if (source < 0 || source >= kSlots) continue;
    if (const CDurationChunk* chunk = ve.GetVoiceChunk(source)) SetEntry(i, *chunk, ve);
  }
}

bool CVoicesStruct::SameAssignment(const CVoicesStruct& other) const {
  for (size_t i = 0; i < m_entries.size(); ++i) {
    const TVoiceEntry* a = m_entries[i].get();
    const TVoiceEntry* b = other.m_entries[i].get();
    if ((a == nullptr) != (b == nullptr)) return false;
    // Compares chunks, not permutations: exchanging two empty voices gives the same assignment.
    if (a && a->chunk != b->chunk) return false;
  }
  return true;
}

// Ranks the slots by when their notes end, earliest lowest, and lowers each rank by the offset,
// but not below 0. Ends of 480 and 240 with two empty slots sort to -1, -1, 240, 480; with offset
// 1 the ranks are 2 and 1. Equal ends share a rank, because the search stops at the first match.
void CVoicesStruct::Rank(int32_t offset) {
  std::array<int32_t, kSlots> ends{};
  for (size_t i = 0; i < ends.size(); ++i) ends[i] = m_entries[i] ? m_entries[i]->end : -1;
  std::array<int32_t, kSlots> sorted = ends;
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 0; i < m_entries.size(); ++i) {
    if (!m_entries[i]) continue;
    const auto first = std::find(sorted.begin(), sorted.end(), ends[i]);
    m_entries[i]->rank = std::max(0, static_cast<int32_t>(first - sorted.begin()) - offset);
  }
}

// ---------------------------------------------------------------- assignment

void TVoiceAssignment::DefaultOrder(const CVerticalEventChunk& ve, TVoicePermutation& out) {
  CVoicesStruct current;
  current.Build(ve);
  std::array<const TVoiceEntry*, kSlots> entries{};
  std::vector<int> free;
  for (int j = 0; j < kSlots; ++j) {
    entries[static_cast<size_t>(j)] = current.GetEntry(j);
    out[static_cast<size_t>(j)] = j;
    const TVoiceEntry* entry = entries[static_cast<size_t>(j)];
    // Slots whose chunk has a permanent voice are left out and keep their place; empty slots take
    // part.
    if (!entry || entry->chunk->GetPermanentVoice() == -1) free.push_back(j);
  }
  // Bubble the free slots: occupied first, higher top first, and at equal
  // top a stem-up chord before the others.
  const size_t n = free.size();
  for (size_t k = 1; k < n; ++k) {
    // Since k is at least 1, l never drops below 0 and the unsigned index cannot wrap.
    for (size_t l = n - 1; l >= k; --l) {
      const auto a = static_cast<size_t>(free[l]);
      const auto b = static_cast<size_t>(free[l - 1]);
      const TVoiceEntry* A = entries[a];
      const TVoiceEntry* B = entries[b];
      if (A &&
          (!B || A->top > B->top || (A->top == B->top && A->direction == 1 && B->direction != 1))) {
        // Both arrays move together, so that later comparisons see the new order. With tops 60 and
        // 67 in voices 0 and 1, the result begins 1, 0.
        std::swap(entries[a], entries[b]);
        std::swap(out[a], out[b]);
      }
    }
  }
}

std::unique_ptr<CVoicesStruct> TVoiceAssignment::ReferenceFromPrevious(
    const CVerticalEventChunk& ve) {
  const CVerticalEventChunk* previous = ve.GetPrevVe();
  if (!previous) return nullptr;
  auto reference = std::make_unique<CVoicesStruct>();
  reference->Build(*previous);
  const uint32_t t = static_cast<uint32_t>(previous->GetTime());
  // Slots still empty take notes of earlier events that sound on when the
  // previous event starts.
  for (const CVerticalEventChunk* earlier = previous->GetPrevVe(); earlier;
       earlier = earlier->GetPrevVe()) {
    for (int i = 0; i < kSlots; ++i) {
      // Walking backwards, the nearest event that fills a slot wins.
      if (reference->GetEntry(i)) continue;
      const CDurationChunk* chunk = earlier->GetVoiceChunk(i);
      if (!chunk) continue;
      const auto end = static_cast<uint32_t>(chunk->GetVeTime() + chunk->GetLength(false));
      // Strictly later: with the previous event at 960, a note from 480 of length 480 has ended,
      // while one of length 720 still sounds.
      if (end > t) reference->SetEntry(i, *chunk, *earlier);
    }
    if (reference->GetCount() == kSlots) break;
  }
  // The offset grows with the number of voices to place. With four different ends and two voices,
  // the ranks are 0, 0, 1 and 2, so the two slots that end first cost nothing extra.
  reference->Rank(ve.CountVoices() - 1);
  return reference;
}

std::unique_ptr<CVoicesStruct> TVoiceAssignment::ReferenceFromNext(const CVerticalEventChunk& ve) {
  const CVerticalEventChunk* next = ve.GetNextVe();
  if (!next) return nullptr;
  auto reference = std::make_unique<CVoicesStruct>();
  reference->Build(*next);
  return reference;
}

void TVoiceAssignment::AddCandidate(const CVerticalEventChunk& ve,
                                    const TVoicePermutation& permutation) {
  auto candidate = std::make_unique<CVoicesStruct>();
  candidate->Build(ve, &permutation);
  // Duplicates can be dropped without loss: the cost looks at occupied slots only, so equal
  // assignments cost the same. With two occupied voices, the 24 permutations leave 12 different
  // assignments.
  for (const auto& earlier : m_candidates) {
    if (earlier->SameAssignment(*candidate)) {
      m_discarded.push_back(std::move(candidate));
      return;
    }
  }
  for (int s = 0; s < kSlots; ++s) {
    const TVoiceEntry* entry = candidate->GetEntry(s);
    if (entry && !FitsSlot(*entry->chunk, s)) {
      m_discarded.push_back(std::move(candidate));
      return;
    }
  }
  m_candidates.push_back(std::move(candidate));
}

void TVoiceAssignment::AddAllCandidates(const CVerticalEventChunk& ve) {
  // Must start in ascending order, as next_permutation stops after the last arrangement and would
  // skip those before the start.
  TVoicePermutation permutation = kIdentity;
  do {
    AddCandidate(ve, permutation);
  } while (std::next_permutation(permutation.begin(), permutation.end()));
  if (m_candidates.empty()) m_discarded.clear();
}

int32_t TVoiceAssignment::Cost(const CVoicesStruct& reference, const CVoicesStruct& candidate,
                               const TVoicePermutation& defaultOrder) {
  int32_t cost = 0;
  for (int i = 0; i < kSlots; ++i) {
    const TVoiceEntry* r = reference.GetEntry(i);
    const TVoiceEntry* c = candidate.GetEntry(i);
    if (r && c) {
      // Overlapping pitch ranges have no gap; otherwise it is the squared distance between the
      // nearer edges. A reference top of 64 and a candidate bottom of 67 give 9; a distance of 32
      // gives 1024, capped to 999.
      int64_t gap = 0;
      if (r->top < c->bottom)
        gap = int64_t{r->top - c->bottom} * (r->top - c->bottom);
      else if (r->bottom > c->top)
        gap = int64_t{r->bottom - c->top} * (r->bottom - c->top);
      gap = std::min<int64_t>(gap, kMaxGap);
      // The final factor 10 leaves the last digit for deviations from the default order, which
      // therefore only break ties. Opposite directions, rank 1 and gap 9 give (2 + 10) * 1000 + 9
      // = 12009, times 10.
      cost += ((std::abs(r->direction - c->direction) + 10 * r->rank) * 1000 +
               static_cast<int32_t>(gap)) *
              10;
    } else {
      // Also charged when both sides are empty, so the total falls with each slot filled on both
      // sides. This outweighs direction, rank and pitch together.
      cost += kEmptySlotCost;
    }
    if (c &&
        candidate.GetPermutation()[static_cast<size_t>(i)] != defaultOrder[static_cast<size_t>(i)])
      cost += 1;
  }
  return cost;
}

void TVoiceAssignment::Clear() {
  m_candidates.clear();
  m_discarded.clear();
}

int TVoiceAssignment::Compute(const CVerticalEventChunk& ve, TVoicePermutation& out) {
  Clear();
  std::unique_ptr<CVoicesStruct> reference =
      ve.IsGrace() ? ReferenceFromNext(ve) : ReferenceFromPrevious(ve);
  // Must run before the costs are taken, as out serves as the default order in Cost and is the
  // answer when nothing better is found.
  DefaultOrder(ve, out);
  if (!reference) return 1;
  AddAllCandidates(ve);
  const CVoicesStruct* winner = nullptr;
  int32_t best = 0;
  for (const auto& candidate : m_candidates) {
    const int32_t cost = Cost(*reference, *candidate, out);
    if (cost == -1) continue;
    // Strictly less, so the earliest candidate wins a tie.
    if (!winner || cost < best) {
      winner = candidate.get();
      best = cost;
    }
  }
  // Copied before Clear, which destroys the winner along with the candidate list.
  if (winner) out = winner->GetPermutation();
  Clear();
  return 1;
}
