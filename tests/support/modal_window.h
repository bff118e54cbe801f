#pragma once
// Acting on a modal window of the user interface once it is up.
#include <QApplication>
#include <QTimer>

namespace nv::test {

// Calls `act` with the modal window of type Window once it is up, from a
// timer that polls without blocking, so it works however deeply the code
// that opens the window waits in event loops of its own.
template <class Window, class Act>
void WhenModal(Act act) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    auto* window = dynamic_cast<Window*>(QApplication::activeModalWidget());
    if (!window) return;
    timer->stop();
    timer->deleteLater();
    act(*window);
  });
  timer->start();
}

}  // namespace nv::test
