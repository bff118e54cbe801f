/*
 * Runs a subclass's Run on a QThread. Start creates the thread object, and StartNow launches it,
 * either straight away or later from Resume. The exit code is stored on the new thread once
 * ThreadProc returns.
 */
#include "platform/thread.h"

#include <QThread>

CThread::CThread() = default;

CThread::~CThread() {
  Wait();
}

bool CThread::Start(bool suspended, size_t stackSize) {
  if (m_thread) return false;
  m_thread.reset(QThread::create([this] { m_exitCode = ThreadProc(this); }));
  if (!m_thread) return false;
  if (stackSize > 0) m_thread->setStackSize(static_cast<unsigned>(stackSize));
  m_suspended = suspended;
  if (!suspended) return StartNow();
  return true;
}

bool CThread::StartNow() {
  m_thread->start();
  // A thread that could not be created is neither running nor finished.
  if (m_thread->isRunning() || m_thread->isFinished()) return true;
  // Dropping the failed thread lets Start be called again.
  m_thread.reset();
  return false;
}

bool CThread::Resume() {
  if (!m_thread || !m_suspended) return false;
  m_suspended = false;
  return StartNow();
}

bool CThread::Wait(int timeoutMs) {
  // A suspended thread has not been launched yet, so there is nothing to wait for.
  if (!m_thread || m_suspended) return true;
  return timeoutMs < 0 ? m_thread->wait()
                       : m_thread->wait(QDeadlineTimer(static_cast<qint64>(timeoutMs)));
}

bool CThread::IsRunning() const {
  return m_thread && m_thread->isRunning();
}

int CThread::ThreadProc(CThread* thread) {
  if (!thread) return 1;
  thread->Run();
  return 0;
}
