/*
 * Runs posted work in order on one thread, which sleeps until work or the stop flag arrives.
 */
#include "imaging/scanner_thread.h"

#include <utility>

namespace nv {

// The thread is declared last, so the mutex and queue exist before Loop uses them.
CScannerThread::CScannerThread() : m_thread([this] { Loop(); }) {}

CScannerThread::~CScannerThread() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_wake.notify_one();
  m_thread.join();
}

std::future<void> CScannerThread::Post(std::function<void()> work) {
  std::packaged_task<void()> task(std::move(work));
  std::future<void> done = task.get_future();
  {
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(task));
  }
  m_wake.notify_one();
  return done;
}

void CScannerThread::Loop() {
  for (;;) {
    std::packaged_task<void()> task;
    {
      std::unique_lock lock(m_mutex);
      m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
      if (m_queue.empty()) return;  // stopping with nothing left
      task = std::move(m_queue.front());
      m_queue.pop_front();
    }
    // Run without the lock, so Post never waits for a scan; exceptions land in the future.
    task();
  }
}

}  // namespace nv
