/*
 * Turns a scroll bar into a two-way step button by recentring it after each change.
 */
#include "midi/ui/scroll_bar_spin.h"

#include <QScrollBar>
#include <QSignalBlocker>

void ConnectScrollBarSpin(QScrollBar* bar, const std::function<void(bool up)>& step) {
  if (!bar) return;
  bar->setRange(-1, 1);
  bar->setValue(0);
  QObject::connect(bar, &QScrollBar::valueChanged, bar, [bar, step](int value) {
    if (value == 0) return;
    step(value < 0);  // the upper arrow lowers the bar's value
    // Stops the recentring from emitting valueChanged again.
    const QSignalBlocker quiet(bar);
    bar->setValue(0);
  });
}
