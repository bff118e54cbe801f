#pragma once
// A fixed-size ring of timed records with a direction (which way time runs
// for its records) and the pending flags of the messages that concern it.
// Not thread-safe on its own: the timer engine guards every buffer with its
// lock.
#include <cstddef>
#include <vector>

#include "midi/words/timer_types.h"

class CTimerCircularBuffer {
 public:
  explicit CTimerCircularBuffer(size_t capacity);

  size_t Capacity() const { return m_records.size(); }
  size_t Count() const { return m_count; }
  bool IsFull() const { return m_count == m_records.size(); }
  bool IsEmpty() const { return m_count == 0; }
  void Clear();

  // Appends a copy; false (nothing stored) when full.
  bool Put(const TTimerEvent& record);
  // Takes the oldest record; false when empty.
  bool Get(TTimerEvent& record);
  // The oldest record, null when empty.
  const TTimerEvent* Peek() const;
  // The record put last (kept after it was taken), null before the first put.
  const TTimerEvent* LastPut() const { return m_hasLastPut ? &m_lastPut : nullptr; }

  // 1 forwards, -1 backwards.
  int Direction() const { return m_direction; }
  void SetDirection(int direction) { m_direction = direction < 0 ? -1 : 1; }

  // The message kinds that are coalesced per buffer: one is posted only while
  // its flag is clear; the program clears it after handling the message.
  enum Kind { kPeriod, kTaken, kInput, kKindCount };
  bool IsPending(Kind kind) const { return m_pending[kind]; }
  void SetPending(Kind kind, bool pending) { m_pending[kind] = pending; }

 private:
  std::vector<TTimerEvent> m_records;
  size_t m_first = 0;
  size_t m_count = 0;
  TTimerEvent m_lastPut;
  bool m_hasLastPut = false;
  int m_direction = 1;
  bool m_pending[kKindCount] = {};
};
