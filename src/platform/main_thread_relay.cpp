#include "platform/main_thread_relay.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace nv {
namespace {

// One worker's question and, once given, its answer.
struct TRelayRequest {
  std::function<int()> work;
  int fallback = 0;
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  int result = 0;

  void Answer(int value) {
    {
      std::lock_guard lock(mutex);
      if (done) return;
      done = true;
      result = value;
    }
    answered.notify_all();
  }
  int Await() {
    std::unique_lock lock(mutex);
    answered.wait(lock, [this] { return done; });
    return result;
  }
};

struct TRelayState {
  std::mutex mutex;
  QObject* target = nullptr;
  QMetaObject::Connection targetGone;
  std::deque<std::shared_ptr<TRelayRequest>> queue;
  bool draining = false;  // the target's thread only
};

TRelayState& State() {
  static TRelayState state;
  return state;
}

// Answers every request still waiting with its fallback.
void AbandonQueued(std::deque<std::shared_ptr<TRelayRequest>>& queue) {
  for (auto& request : queue) request->Answer(request->fallback);
  queue.clear();
}

// Runs on the target's thread: answers the queued requests in order. A
// request that opens a modal dialog runs a nested event loop; requests that
// arrive meanwhile wait for it instead of opening a second dialog on top.
void Drain() {
  TRelayState& state = State();
  if (state.draining) return;
  state.draining = true;
  for (;;) {
    std::shared_ptr<TRelayRequest> request;
    {
      std::lock_guard lock(state.mutex);
      if (state.queue.empty()) break;
      request = state.queue.front();
      state.queue.pop_front();
    }
    try {
      request->Answer(request->work());
    } catch (...) {
      request->Answer(request->fallback);
      state.draining = false;
      throw;
    }
  }
  state.draining = false;
}

}  // namespace

void CMainThreadRelay::SetTarget(QObject* target) {
  TRelayState& state = State();
  std::deque<std::shared_ptr<TRelayRequest>> abandoned;
  {
    std::lock_guard lock(state.mutex);
    if (state.target == target) return;
    QObject::disconnect(state.targetGone);
    state.target = target;
    if (!target) {
      abandoned.swap(state.queue);
    } else {
      state.targetGone = QObject::connect(target, &QObject::destroyed, [] { SetTarget(nullptr); });
      // Requests queued for a previous target go to the new one.
      if (!state.queue.empty())
        QMetaObject::invokeMethod(
            target, [] { Drain(); }, Qt::QueuedConnection);
    }
  }
  AbandonQueued(abandoned);
}

bool CMainThreadRelay::HasTarget() {
  TRelayState& state = State();
  std::lock_guard lock(state.mutex);
  return state.target != nullptr;
}

int CMainThreadRelay::Call(std::function<int()> request, int fallback) {
  TRelayState& state = State();
  auto item = std::make_shared<TRelayRequest>();
  item->work = std::move(request);
  item->fallback = fallback;
  bool onTargetThread = false;
  {
    std::lock_guard lock(state.mutex);
    if (!state.target) return fallback;
    // On the answering thread itself, waiting would never end: run at once.
    onTargetThread = state.target->thread() == QThread::currentThread();
    if (!onTargetThread) {
      state.queue.push_back(item);
      QMetaObject::invokeMethod(
          state.target, [] { Drain(); }, Qt::QueuedConnection);
    }
  }
  if (onTargetThread) return item->work();
  return item->Await();
}

}  // namespace nv
