#include "app/progress_context.h"

#include <thread>

#include "platform/string_table.h"

namespace {

std::mutex gWaiterMutex;
CProgressContext::Waiter gWaiter;

}  // namespace

CProgressContext::CProgressContext(WorkerFunction worker, void* data)
    : m_worker(std::move(worker)), m_pData(data) {
  Reset();
}

void CProgressContext::SetWaiter(Waiter waiter) {
  std::lock_guard lock(gWaiterMutex);
  gWaiter = std::move(waiter);
}

int CProgressContext::Run() {
  m_done = false;
  std::thread worker([this] {
    m_result = m_worker(*this, m_pData);
    m_done = true;
  });
  Waiter waiter;
  {
    std::lock_guard lock(gWaiterMutex);
    waiter = gWaiter;
  }
  if (waiter) waiter(*this);
  worker.join();
  return m_result;
}

void CProgressContext::Reset() {
  SetStatusText({});
  m_position = 0.0;
  m_stepSize = 1.0;
  m_rangeBase = 0.0;
  m_stepsInRange = 1;
  m_stepsDone = 0;
  m_savedRanges.clear();
}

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

void CProgressContext::Pump() { m_position = m_stepsDone * m_stepSize + m_rangeBase; }
