#include "midi/model/midi_id_replay.h"

#include "midi/model/midi.h"

int32_t CMidiIdReplay::Next(CMidi* midi) {
  if (m_next < m_ids.size()) return m_ids[m_next++];
  const int32_t id = midi ? midi->NextObjectId() : 0;
  m_ids.push_back(id);
  ++m_next;
  return id;
}
