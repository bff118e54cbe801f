#include "midi/timer/timer_clock.h"

#include <chrono>

#include "midi/timer/timer_engine.h"

namespace {
int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

CRealTimeClock::CRealTimeClock() : m_originNs(SteadyNs()) {}

CRealTimeClock::~CRealTimeClock() {
  Attach(nullptr);
}

int64_t CRealTimeClock::NowUs() const {
  return (SteadyNs() - m_originNs) / 1000;
}

void CRealTimeClock::Wake() {
  std::lock_guard lock(m_mutex);
  m_woken = true;
  m_wake.notify_one();
}

void CRealTimeClock::Attach(CTimerEngine* engine) {
  if (m_thread.joinable()) {
    {
      std::lock_guard lock(m_mutex);
      m_stop = true;
      m_wake.notify_one();
    }
    m_thread.join();
  }
  m_stop = false;
  m_woken = false;
  if (engine) m_thread = std::thread([this, engine] { Run(engine); });
}

void CRealTimeClock::Run(CTimerEngine* engine) {
  for (;;) {
    engine->ProcessDue();
    const int64_t next = engine->NextWakeUs();
    std::unique_lock lock(m_mutex);
    const auto ready = [this] { return m_woken || m_stop; };
    if (next == kTimerNever) {
      m_wake.wait(lock, ready);
    } else {
      const int64_t waitUs = next - NowUs();
      if (waitUs > 0) m_wake.wait_for(lock, std::chrono::microseconds(waitUs), ready);
    }
    if (m_stop) return;
    m_woken = false;
  }
}

void CVirtualClock::AdvanceTo(int64_t us) {
  if (!m_pEngine) {
    if (us > m_nowUs) m_nowUs = us;
    return;
  }
  // Each step is one due time; a step that finds nothing due (the engine's
  // state changed) still moves the time, so this always ends.
  for (;;) {
    const int64_t next = m_pEngine->NextWakeUs();
    if (next > us) break;
    if (next > m_nowUs) m_nowUs = next;
    const int64_t before = m_nowUs;
    m_pEngine->ProcessDue();
    if (m_pEngine->NextWakeUs() <= before) break;  // nothing moved: stop looping
  }
  if (us > m_nowUs) m_nowUs = us;
  m_pEngine->ProcessDue();
}
