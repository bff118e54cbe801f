/*
 * Keeps one guarded pointer to the main window, which Qt nulls when the widget is destroyed.
 */
#include "platform/ui/main_wnd.h"

#include <QPointer>
#include <QWidget>

namespace {

QPointer<QWidget>& MainWindow() {
  static QPointer<QWidget> window;
  return window;
}

}  // namespace

QWidget* AfxGetMainWnd() {
  return MainWindow().data();
}

void AfxSetMainWnd(QWidget* window) {
  MainWindow() = window;
}
