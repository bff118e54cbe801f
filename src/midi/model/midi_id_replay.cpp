/*
 * Hands out recorded object ids in order, then draws and records new ones from the model, or 0
 * without a model.
 */
#include "midi/model/midi_id_replay.h"

#include <algorithm>

#include "midi/model/midi.h"

int32_t CMidiIdReplay::Next(CMidi* midi) {
  if (m_next < m_ids.size()) return m_ids[m_next++];
  const int32_t id = midi ? midi->NextObjectId() : 0;
  m_ids.push_back(id);
  ++m_next;
  return id;
}

void CMidiIdReplay::Offer(int32_t id) {
  if (std::find(m_ids.begin(), m_ids.end(), id) == m_ids.end()) m_ids.push_back(id);
}
