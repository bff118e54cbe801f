#pragma once
// The ids of the objects an undoable change creates, kept from its first run
// so that every later run (redo, or the inverse run again) creates them
// under the same ids, and later atoms still find them.
#include <cstddef>
#include <cstdint>
#include <vector>

class CMidi;

class CMidiIdReplay {
 public:
  // Starts a run over: the recorded ids are handed out again in order.
  void Rewind() { m_next = 0; }
  // The next recorded id, or a new one from the model (recorded).
  int32_t Next(CMidi* midi);

 private:
  std::vector<int32_t> m_ids;
  size_t m_next = 0;
};
