#include "midi/timer/circular_buffer.h"

CTimerCircularBuffer::CTimerCircularBuffer(size_t capacity) : m_records(capacity) {}

void CTimerCircularBuffer::Clear() {
  m_first = 0;
  m_count = 0;
}

bool CTimerCircularBuffer::Put(const TTimerEvent& record) {
  if (IsFull()) return false;
  m_records[(m_first + m_count) % m_records.size()] = record;
  ++m_count;
  m_lastPut = record;
  m_hasLastPut = true;
  return true;
}

bool CTimerCircularBuffer::Get(TTimerEvent& record) {
  if (IsEmpty()) return false;
  record = m_records[m_first];
  m_first = (m_first + 1) % m_records.size();
  --m_count;
  return true;
}

const TTimerEvent* CTimerCircularBuffer::Peek() const {
  return IsEmpty() ? nullptr : &m_records[m_first];
}
