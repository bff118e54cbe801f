#pragma once
// Progress of a long operation whose worker function runs on a thread of its
// own. The worker divides its work into nested ranges of steps, counts steps,
// sets a status line and asks whether the user cancelled. The main thread
// waits in Run; the user interface replaces the plain wait by a modal dialog
// that polls the position twice a second.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/progress.h"

class CProgressContext : public IProgress {
 public:
  using WorkerFunction = std::function<int(CProgressContext& context, void* data)>;
  // Shows progress while the worker runs and returns once `done` is true;
  // the default (no interface) simply waits.
  using Waiter = std::function<void(CProgressContext& context)>;

  CProgressContext(WorkerFunction worker, void* data);
  ~CProgressContext() override = default;
  CProgressContext(const CProgressContext&) = delete;
  CProgressContext& operator=(const CProgressContext&) = delete;

  // Runs the worker on a thread of its own and answers its result.
  int Run();
  // Installs the waiter used by every later Run (the UI's progress dialog).
  static void SetWaiter(Waiter waiter);

  // Worker side.
  void Reset();
  void PushRange(int steps) override;
  void Step(int steps = 1) override;
  void PopRange() override;
  void SetStatusText(const std::string& text) override;
  void SetStatusTextId(unsigned stringId);
  std::string GetStatusText() const;
  bool IsCancelled() const override { return m_cancelled; }
  void Cancel() { m_cancelled = true; }

  // Read by the waiting side.
  double GetPosition() const { return m_position; }
  bool IsDone() const { return m_done; }

 private:
  struct SavedRange {
    double position, stepSize, rangeBase;
    int stepsInRange, stepsDone;
  };
  void Pump();

  WorkerFunction m_worker;
  void* m_pData;
  std::atomic<double> m_position{0.0};
  std::atomic<bool> m_done{false};
  std::atomic<bool> m_cancelled{false};
  double m_stepSize = 1.0;
  double m_rangeBase = 0.0;
  int m_stepsInRange = 1;
  int m_stepsDone = 0;
  std::vector<SavedRange> m_savedRanges;  // most recent last
  mutable std::mutex m_statusMutex;
  std::string m_status;
  int m_result = 0;
};
