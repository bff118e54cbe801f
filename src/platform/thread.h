#pragma once
// Base of worker threads that are objects: a subclass puts its work into
// Run, the owner creates the object, starts it (optionally suspended and with
// a chosen stack size), waits for it and deletes it. The object outlives its
// thread; results go into the subclass's own fields before Run returns.
#include <atomic>
#include <cstddef>
#include <memory>

class QThread;

class CThread {
 public:
  CThread();
  // Waits for a thread that is still running, so the thread never outlives
  // the object it works on; owners wait first (a subclass's own fields are
  // gone by the time this runs).
  virtual ~CThread();
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  // Creates the thread, suspended until Resume when asked; stackSize 0 is
  // the system's default. False when a thread was already started or could
  // not be created.
  bool Start(bool suspended = false, size_t stackSize = 0);
  // Lets a suspended thread run; false when there is nothing to resume.
  bool Resume();
  // Waits until the thread has ended (at most timeoutMs when given); true
  // when it has ended or never started.
  bool Wait(int timeoutMs = -1);
  bool IsRunning() const;
  // 0 once Run has returned; 1 for a thread entry without an object.
  int GetExitCode() const { return m_exitCode; }

  // The thread's entry: 1 when there is no object, else Run and 0.
  static int ThreadProc(CThread* thread);

 protected:
  virtual void Run() = 0;

 private:
  bool StartNow();

  std::unique_ptr<QThread> m_thread;
  bool m_suspended = false;
  std::atomic<int> m_exitCode{-1};
};
