#pragma once
// One Qt application object per test binary, made on first use and kept for
// the life of the process (Qt allows one at a time, and tests of a binary
// may run in one process). Headless binaries use QCoreApplication, those of
// the user interface QApplication.
#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <thread>

namespace nv::test {

template <class Application = QCoreApplication>
Application& QtApp() {
  static int argc = 1;
  static char name[] = "notevander_tests";
  static char* argv[] = {name, nullptr};
  // Never deleted: it must outlive every other static of the binary.
  static Application* app = new Application(argc, argv);
  return *app;
}

// Runs the event loop until the condition holds or the time is up; answers
// the condition. The limit only ends a wait that fails: sanitized binaries
// on a loaded machine take seconds for what a quiet one does at once.
inline bool ProcessEventsUntil(const std::function<bool()>& condition, int timeoutMs = 60000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace nv::test
