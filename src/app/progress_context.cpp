/*
 * Runs a long operation on a thread of its own while the calling thread sits in a waiter, and
 * turns nested ranges of counted steps into one fraction of the whole. Run copies the installed
 * waiter, starts the thread, calls the waiter and then joins. The worker moves the position with
 * PushRange, Step and PopRange, and the waiting side reads it through atomics and the locked
 * status line. The multi-worker job uses the same runner, but adds its finished units to the
 * positions of its row contexts.
 */
#include "app/progress_context.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/string_table.h"
#include "platform/tick_count.h"

namespace {

// The waiter of a kind of progress, shared by every Run.
template <class Waiter>
class CWaiterSlot {
 public:
  void Set(Waiter waiter) {
    std::lock_guard lock(m_mutex);
    m_waiter = std::move(waiter);
  }
  // Hands out a copy, so the waiter runs outside the lock and a Set during a run affects later
  // runs only.
  Waiter Get() {
    std::lock_guard lock(m_mutex);
    return m_waiter;
  }

 private:
  std::mutex m_mutex;
  Waiter m_waiter;
};

CWaiterSlot<CProgressContext::Waiter> gContextWaiter;
CWaiterSlot<CMultithreadProgressJob::Waiter> gJobWaiter;

// Runs the work on a thread of its own while `wait` runs here; done is set
// when the work has returned.
int RunOnWorker(const std::function<int()>& work, std::atomic<bool>& done,
                const std::function<void()>& wait) {
  // Cleared before the thread starts, so a repeated Run does not show its waiter the done flag of
  // the run before.
  done = false;
  int result = 0;
  std::thread worker([&] {
    result = work();
    done = true;
  });
  if (wait) wait();
  // The waiter may return before the work has ended; the join still waits for it, and only then
  // may result be read.
  worker.join();
  return result;
}

}  // namespace

CProgressContext::CProgressContext(WorkerFunction worker, void* data)
    : m_worker(std::move(worker)), m_pData(data), m_startMs(nv::TickCountMs()) {
  Reset();
}

void CProgressContext::SetWaiter(Waiter waiter) {
  gContextWaiter.Set(std::move(waiter));
}

int CProgressContext::Run() {
  Waiter waiter = gContextWaiter.Get();
  m_result = RunOnWorker([this] { return m_worker ? m_worker(*this, m_pData) : 0; }, m_done,
                         waiter ? std::function<void()>([&] { waiter(*this); }) : nullptr);
  return m_result;
}

int64_t CProgressContext::GetElapsedMs() const {
  return nv::TickCountMs() - m_startMs;
}

// The cancel flag and the start time are left alone, so a cancelled context stays cancelled after
// a Reset.
void CProgressContext::Reset() {
  SetStatusText({});
  m_position = 0.0;
  m_stepSize = 1.0;
  m_rangeBase = 0.0;
  m_stepsInRange = 1;
  m_stepsDone = 0;
  m_savedRanges.clear();
}

// Subdivides the current step, not the whole range. On a fresh context PushRange(4) makes steps of
// 0.25, and one Step gives 0.25; PushRange(5) then makes steps of 0.05 from there, and two Steps
// give 0.35. PopRange returns to 0.25 and the next Step gives 0.5. A range of no steps gets size 0
// and does not move the position.
void CProgressContext::PushRange(int steps) {
  m_savedRanges.push_back({m_position, m_stepSize, m_rangeBase, m_stepsInRange, m_stepsDone});
  m_stepsInRange = steps;
  m_stepsDone = 0;
  m_stepSize = steps > 0 ? m_stepSize / steps : 0.0;
  m_rangeBase = m_position;
  Pump();
}

void CProgressContext::Step(int steps) {
  m_stepsDone += steps;
  Pump();
}

void CProgressContext::PopRange() {
  // No recomputation: the step this range subdivided is counted by the
  // caller's next Step.
  if (m_savedRanges.empty()) return;
  const SavedRange saved = m_savedRanges.back();
  m_savedRanges.pop_back();
  // Only m_position goes back to the start of the range; m_fraction keeps the last report, so the
  // dialog does not jump back before the caller's Step.
  m_position = saved.position;
  m_stepSize = saved.stepSize;
  m_rangeBase = saved.rangeBase;
  m_stepsInRange = saved.stepsInRange;
  m_stepsDone = saved.stepsDone;
}

void CProgressContext::SetStatusText(const std::string& text) {
  {
    std::lock_guard lock(m_statusMutex);
    m_status = text;
  }
  Pump();
}

void CProgressContext::SetStatusTextId(unsigned stringId) {
  SetStatusText(nv::LoadResString(stringId));
}

std::string CProgressContext::GetStatusText() const {
  std::lock_guard lock(m_statusMutex);
  return m_status;
}

void CProgressContext::Pump() {
  // Computed afresh from the count, so rounding errors do not add up from step to step.
  m_position = m_stepsDone * m_stepSize + m_rangeBase;
  m_fraction = m_position.load();
}

// ---- CMultithreadProgressJob

CMultithreadProgressJob::CMultithreadProgressJob(int rows, int totalUnits, WorkerFunction worker,
                                                 void* data)
    : m_totalUnits(totalUnits),
      m_worker(std::move(worker)),
      m_pData(data),
      m_startMs(nv::TickCountMs()) {
  // The rows get no worker function, as they only carry reports. They are held by pointer because
  // a context, with its mutex and atomics, cannot be moved when the vector grows.
  for (int i = 0; i < rows; ++i)
    m_rows.push_back(std::make_unique<CProgressContext>(nullptr, nullptr));
}

void CMultithreadProgressJob::SetWaiter(Waiter waiter) {
  gJobWaiter.Set(std::move(waiter));
}

int CMultithreadProgressJob::Run() {
  Waiter waiter = gJobWaiter.Get();
  return RunOnWorker([this] { return m_worker ? m_worker(*this, m_pData) : 0; }, m_done,
                     waiter ? std::function<void()>([&] { waiter(*this); }) : nullptr);
}

CProgressContext* CMultithreadProgressJob::GetRow(int row) const {
  return row >= 0 && row < GetRowCount() ? m_rows[row].get() : nullptr;
}

double CMultithreadProgressJob::GetOverallFraction() const {
  // A job of no units has nothing to show (and nothing to divide by).
  if (m_totalUnits <= 0) return 0.0;
  // With 10 units, 3 of them done and two rows at 0.5 and 0.2, this gives 0.3 + 0.05 + 0.02 =
  // 0.37.
  double fraction = static_cast<double>(m_unitsDone) / m_totalUnits;
  for (const auto& row : m_rows) fraction += row->GetPosition() / m_totalUnits;
  return fraction;
}

void CMultithreadProgressJob::SetStatusText(const std::string& text) {
  std::lock_guard lock(m_statusMutex);
  m_status = text;
}

std::string CMultithreadProgressJob::GetStatusText() const {
  std::lock_guard lock(m_statusMutex);
  return m_status;
}

void CMultithreadProgressJob::CancelAll() {
  // The rows come first, so whoever sees the job cancelled finds its rows cancelled too.
  for (const auto& row : m_rows) row->Cancel();
  m_cancelled = true;
}

int64_t CMultithreadProgressJob::GetElapsedMs() const {
  return nv::TickCountMs() - m_startMs;
}

// ---- Times

namespace nv {

std::string FormatProgressTime(unsigned seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", seconds / 3600, seconds % 3600 / 60,
                seconds % 60);
  return text;
}

void TProgressTimes::Update(int64_t elapsedMs, double fraction) {
  const unsigned elapsedSeconds = elapsedMs > 0 ? static_cast<unsigned>(elapsedMs / 1000) : 0;
  elapsed = FormatProgressTime(elapsedSeconds);
  if (fraction > 0.01) {
    // 30 seconds at a fraction of 0.25 give a total of 120 and 90 remaining. A fraction above 1
    // makes the total smaller than the elapsed time, hence the comparison before the unsigned
    // subtraction.
    const unsigned totalSeconds = static_cast<unsigned>(elapsedSeconds / fraction);
    total = FormatProgressTime(totalSeconds);
    remaining =
        FormatProgressTime(totalSeconds > elapsedSeconds ? totalSeconds - elapsedSeconds : 0);
  }
}

}  // namespace nv
