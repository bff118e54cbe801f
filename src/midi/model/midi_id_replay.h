#pragma once
// The ids of the objects an undoable change creates, kept from its first run
// so that every later run (redo, or the inverse run again) creates them
// under the same ids, and later atoms still find them. The objects a run
// deletes are offered to the replay of the opposite direction, so that
// undoing the deletion brings them back under their old ids.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CMidi;

class CMidiIdReplay {
 public:
  // Starts a run over: the recorded ids are handed out again in order.
  void Rewind() { m_next = 0; }
  // The next recorded id, or a new one from the model (recorded).
  int32_t Next(CMidi* midi);
  // Records the id of an object that the opposite direction deleted, unless
  // it is recorded already.
  void Offer(int32_t id);

 private:
  std::vector<int32_t> m_ids;
  size_t m_next = 0;
};

// The ids a change creates, one record for each direction: the inverse of an
// atom shares them with the directions swapped.
struct TMidiIdReplays {
  std::shared_ptr<CMidiIdReplay> forward;
  std::shared_ptr<CMidiIdReplay> backward;
  static TMidiIdReplays Make() {
    return {std::make_shared<CMidiIdReplay>(), std::make_shared<CMidiIdReplay>()};
  }
  TMidiIdReplays Swapped() const { return {backward, forward}; }
};
