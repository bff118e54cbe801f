#pragma once
// Lets a worker thread ask the main thread for something that only the main
// thread may do (a dialog, a message box) and wait for the answer. Each call
// is a request of its own, queued to the thread of the target (the main
// window) and answered there one at a time, so several workers may ask at
// once. A request made while there is no target, or still waiting when the
// target goes away, is answered at once with the fallback, so a worker never
// waits for a window that is gone.
#include <functional>

class QObject;

namespace nv {

class CMainThreadRelay {
 public:
  // The object whose thread answers (the main window), or null. Call it on
  // that thread; the target's destruction clears it.
  static void SetTarget(QObject* target);
  static bool HasTarget();

  // Runs `request` on the target's thread and answers its result; the
  // fallback when there is no target or it goes away first. Called on the
  // target's own thread, the request runs at once. A request that throws
  // answers the fallback to its worker; the exception goes on in the main
  // thread's dispatch.
  static int Call(std::function<int()> request, int fallback = 0);
};

}  // namespace nv
