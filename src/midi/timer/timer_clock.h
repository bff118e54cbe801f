#pragma once
// What drives the timer engine: a clock that tells the time in microseconds
// and runs the engine's due work. The real-time clock runs a thread over the
// steady clock; the virtual clock moves only when a test (or the offline
// renderer) says so, and then runs every due step at its exact time.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class CTimerEngine;

class ITimerClock {
 public:
  virtual ~ITimerClock() = default;
  virtual int64_t NowUs() const = 0;
  // The engine's schedule changed: look again at when it is next due.
  virtual void Wake() = 0;
  // Starts (engine given) or stops (null) driving an engine.
  virtual void Attach(CTimerEngine* engine) = 0;
};

class CRealTimeClock : public ITimerClock {
 public:
  CRealTimeClock();
  ~CRealTimeClock() override;
  int64_t NowUs() const override;
  void Wake() override;
  void Attach(CTimerEngine* engine) override;

 private:
  void Run(CTimerEngine* engine);

  const int64_t m_originNs;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_woken = false;
  bool m_stop = false;
  std::thread m_thread;
};

class CVirtualClock : public ITimerClock {
 public:
  int64_t NowUs() const override { return m_nowUs; }
  void Wake() override {}
  void Attach(CTimerEngine* engine) override { m_pEngine = engine; }

  // Moves the time forward, running each due step of the attached engine at
  // its own time on the way. The time never goes back.
  void AdvanceTo(int64_t us);
  void AdvanceBy(int64_t us) { AdvanceTo(m_nowUs + us); }

 private:
  int64_t m_nowUs = 0;
  CTimerEngine* m_pEngine = nullptr;
};
