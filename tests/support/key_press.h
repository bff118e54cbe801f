#pragma once
// Key presses sent to a window as the user would type them (Qt Gui: the
// headless helpers of qt_app.h stay on Qt Core).
#include <QCoreApplication>
#include <QKeyEvent>

namespace nv::test {

// Sends a key press without modifiers straight to the object.
inline void PressKey(QObject* target, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &press);
}

}  // namespace nv::test
