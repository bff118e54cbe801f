#pragma once
// The voice order of a vertical event: its four slots are put in an order
// that continues the voices of the neighbouring event (the previous one, or
// for a grace event the next one), and otherwise gives the highest chord the
// first free slot. The result is a permutation: out[s] is the event slot
// whose chunk belongs in slot s; (0, 1, 2, 3) changes nothing.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CDurationChunk;
class CVerticalEventChunk;

// What the assignment compares of one voice.
struct TVoiceEntry {
  int32_t top = 0;        // highest pitch word (a rest: its base pitch)
  int32_t bottom = 0;     // lowest pitch word
  int32_t start = 0;      // the event's time in the bar
  int32_t end = 0;        // start + played length
  int32_t rank = -1;      // -1 until ranked
  int32_t direction = 0;  // stem up +1, down -1, else 0
  CDurationChunk* chunk = nullptr;
};

using TVoicePermutation = std::array<int, 4>;

// The entries of one event's slots, taken through a permutation.
class CVoicesStruct {
 public:
  CVoicesStruct() = default;
  virtual ~CVoicesStruct() = default;

  // Slot i takes an entry of the chunk in the event's slot permutation[i]
  // (identity without one).
  void Build(const CVerticalEventChunk& ve, const TVoicePermutation* permutation = nullptr);
  // Slot by slot both empty or both the same chunk.
  bool SameAssignment(const CVoicesStruct& other) const;
  // Earlier-ending voices get lower ranks, less the offset, at least 0.
  void Rank(int32_t offset);

  const TVoiceEntry* GetEntry(int slot) const { return m_entries[static_cast<size_t>(slot)].get(); }
  void SetEntry(int slot, const CDurationChunk& chunk, const CVerticalEventChunk& ve);
  const TVoicePermutation& GetPermutation() const { return m_permutation; }
  int GetCount() const { return m_count; }

 private:
  std::array<std::unique_ptr<TVoiceEntry>, 4> m_entries;
  TVoicePermutation m_permutation{0, 1, 2, 3};
  int m_count = 0;
};

class TVoiceAssignment {
 public:
  // Fills out with the best order; always answers 1.
  int Compute(const CVerticalEventChunk& ve, TVoicePermutation& out);

  // The steps of Compute, open for tests.
  static void DefaultOrder(const CVerticalEventChunk& ve, TVoicePermutation& out);
  static std::unique_ptr<CVoicesStruct> ReferenceFromPrevious(const CVerticalEventChunk& ve);
  static std::unique_ptr<CVoicesStruct> ReferenceFromNext(const CVerticalEventChunk& ve);
  void AddAllCandidates(const CVerticalEventChunk& ve);
  void AddCandidate(const CVerticalEventChunk& ve, const TVoicePermutation& permutation);
  static int32_t Cost(const CVoicesStruct& reference, const CVoicesStruct& candidate,
                      const TVoicePermutation& defaultOrder);
  const std::vector<std::unique_ptr<CVoicesStruct>>& GetCandidates() const { return m_candidates; }
  void Clear();

 private:
  std::vector<std::unique_ptr<CVoicesStruct>> m_candidates;
  std::vector<std::unique_ptr<CVoicesStruct>> m_discarded;
};
