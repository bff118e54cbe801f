#pragma once
// The one thread on which every call of the scanner library is made: the
// library is not thread-safe and its reads block, so the user interface
// hands it work and stays free to show progress and offer Cancel.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace nv {

class CScannerThread {
 public:
  CScannerThread();
  // Finishes the work handed over, then ends the thread.
  ~CScannerThread();
  CScannerThread(const CScannerThread&) = delete;
  CScannerThread& operator=(const CScannerThread&) = delete;

  // Runs `work` on the thread after the work handed over before; the future
  // is ready when it has run.
  std::future<void> Post(std::function<void()> work);

 private:
  void Loop();

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::packaged_task<void()>> m_queue;
  bool m_stopping = false;
  std::thread m_thread;
};

}  // namespace nv
