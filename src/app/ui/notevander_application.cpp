#include "app/ui/notevander_application.h"

#include <QKeyEvent>

#include "app/notevander4_app.h"

CNotevanderApplication::CNotevanderApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool CNotevanderApplication::notify(QObject* receiver, QEvent* event) {
  return CNotevander4App::DispatchGuarded([&] {
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && receiver->isWidgetType()) {
      const auto* key = static_cast<QKeyEvent*>(event);
      CNotevander4App* app = CNotevander4App::Get();
      if (app && app->RouteAppKey(key->key(), type == QEvent::KeyPress, key->isAutoRepeat()))
        return true;
    }
    return QApplication::notify(receiver, event);
  });
}
