/*
 * Runs event delivery inside DispatchGuarded and offers key presses and releases to RouteAppKey
 * first. A key taken there returns true at once and does not reach Qt's own handling.
 */
#include "app/ui/notevander_application.h"

#include <QKeyEvent>

#include "app/notevander4_app.h"
#include "platform/virtual_keys.h"

CNotevanderApplication::CNotevanderApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool CNotevanderApplication::notify(QObject* receiver, QEvent* event) {
  return CNotevander4App::DispatchGuarded([&] {
    const QEvent::Type type = event->type();
    // Qt sends a key to the native window object before the widget, so testing for a widget keeps
    // one stroke from being routed twice.
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && receiver->isWidgetType()) {
      const auto* key = static_cast<QKeyEvent*>(event);
      CNotevander4App* app = CNotevander4App::Get();
      // By key code only: what the key types never counts.
      const Qt::KeyboardModifiers modifiers = key->modifiers();
      const int code = nv::MakeKeyCode(
          nv::VirtualKeyFromQtKey(key->key(), modifiers.testFlag(Qt::KeypadModifier)),
          modifiers.testFlag(Qt::ShiftModifier), modifiers.testFlag(Qt::ControlModifier));
      if (app && (code & nv::kVirtualKeyMask) != 0 &&
          app->RouteAppKey(code, type == QEvent::KeyPress, key->isAutoRepeat()))
        return true;
    }
    return QApplication::notify(receiver, event);
  });
}
