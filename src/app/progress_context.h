#pragma once
// Progress of long operations whose worker functions run on threads of their
// own. A worker divides its work into nested ranges of steps, counts steps,
// sets a status line and asks whether the user cancelled; the main thread
// waits in Run while the user interface shows a modal dialog that reads the
// progress twice a second. Everything the two threads share is atomic or
// under the status line's lock.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/progress.h"

class CProgressContext : public IProgress {
 public:
  using WorkerFunction = std::function<int(CProgressContext& context, void* data)>;
  // Shows progress while the worker runs and returns once it is done; the
  // default (no interface) simply waits.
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
  // A pointer a caller may leave for its worker; the context ignores it.
  void SetSecondData(void* data) { m_pSecondData = data; }
  void* GetSecondData() const { return m_pSecondData; }

  // Read by the waiting side.
  // The share of the whole work done, as the worker last computed it.
  double GetPosition() const { return m_position; }
  // What the dialog shows: the position as of the worker's last report (a
  // Reset leaves it until the next one).
  double GetFraction() const { return m_fraction; }
  bool IsDone() const { return m_done; }
  // Milliseconds since the context was made.
  int64_t GetElapsedMs() const;

 private:
  struct SavedRange {
    double position, stepSize, rangeBase;
    int stepsInRange, stepsDone;
  };
  void Pump();

  WorkerFunction m_worker;
  void* m_pData;
  void* m_pSecondData = nullptr;
  int64_t m_startMs;
  std::atomic<double> m_position{0.0};
  std::atomic<double> m_fraction{0.0};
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

// A job whose worker function starts several workers of its own (one per
// processor), each reporting through a row context of the job, while the
// units the workers finish are counted for the whole.
class CMultithreadProgressJob {
 public:
  using WorkerFunction = std::function<int(CMultithreadProgressJob& job, void* data)>;
  using Waiter = std::function<void(CMultithreadProgressJob& job)>;

  CMultithreadProgressJob(int rows, int totalUnits, WorkerFunction worker, void* data);
  CMultithreadProgressJob(const CMultithreadProgressJob&) = delete;
  CMultithreadProgressJob& operator=(const CMultithreadProgressJob&) = delete;

  int Run();
  static void SetWaiter(Waiter waiter);

  int GetRowCount() const { return static_cast<int>(m_rows.size()); }
  // Null for a row out of range.
  CProgressContext* GetRow(int row) const;
  int GetTotalUnits() const { return m_totalUnits; }
  void AddUnitsDone(int units = 1) { m_unitsDone += units; }
  int GetUnitsDone() const { return m_unitsDone; }
  // Finished units plus the rows' shares of the units they work on, over
  // the total; 0 for a job of no units.
  double GetOverallFraction() const;

  // The job's own status line (the dialog's centred text).
  void SetStatusText(const std::string& text);
  std::string GetStatusText() const;

  // Cancels every row, then the job.
  void CancelAll();
  bool IsCancelled() const { return m_cancelled; }
  bool IsDone() const { return m_done; }
  int64_t GetElapsedMs() const;

 private:
  std::vector<std::unique_ptr<CProgressContext>> m_rows;
  int m_totalUnits;
  std::atomic<int> m_unitsDone{0};
  WorkerFunction m_worker;
  void* m_pData;
  int64_t m_startMs;
  std::atomic<bool> m_done{false};
  std::atomic<bool> m_cancelled{false};
  mutable std::mutex m_statusMutex;
  std::string m_status;
};

namespace nv {

// "hh:mm:ss" of whole seconds; hours are not limited to two digits.
std::string FormatProgressTime(unsigned seconds);

// The three times of a progress dialog. The estimates are made once more
// than a hundredth of the work is done; until then they keep their values.
struct TProgressTimes {
  std::string elapsed, remaining, total;
  void Update(int64_t elapsedMs, double fraction);
};

}  // namespace nv
