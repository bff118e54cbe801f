#pragma once
// The playback window's receiver of the timer library's messages: the
// library posts from its timing thread, and the relay hands each message,
// with the same payload, to a handler on the thread that made the relay (the
// user-interface thread) through Qt's event queue. Needs a Qt application
// object (Qt Core only).
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "midi/words/timer_types.h"

class CTimerMessageRelay : public ITimerMessageSink {
 public:
  using Handler = std::function<void(uint32_t message, uintptr_t wParam, intptr_t lParam)>;

  explicit CTimerMessageRelay(Handler handler);
  // Messages still queued are dropped; later posts are ignored.
  ~CTimerMessageRelay() override;
  CTimerMessageRelay(const CTimerMessageRelay&) = delete;
  CTimerMessageRelay& operator=(const CTimerMessageRelay&) = delete;

  // Any thread.
  void PostTimerMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

 private:
  class CReceiver;
  std::mutex m_mutex;  // guards the receiver against a post during destruction
  std::unique_ptr<CReceiver> m_pReceiver;
};
