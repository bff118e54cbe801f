/*
 * A frameless window that fills itself with one picture, shows itself from its constructor and
 * closes through Close(), called from outside or by its own timer.
 */
#include "app/ui/splash.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimerEvent>

#include "app/ui/program_pictures.h"

CSplash::CSplash()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  // Closing deletes the object, so it must be created with new and not be used after Close().
  setAttribute(Qt::WA_DeleteOnClose);
  auto* picture = new QLabel(this);
  picture->setPixmap(SplashPicture(kSide));
  picture->setGeometry(0, 0, kSide, kSide);
  QPoint place(0, 0);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    place = screen->availableGeometry().topLeft();
  setGeometry(QRect(place, QSize(kSide, kSide)));
  m_timer.start(kCloseMs, this);
  show();
}

void CSplash::Close() {
  m_timer.stop();
  close();
}

void CSplash::timerEvent(QTimerEvent* event) {
  if (event->timerId() != m_timer.timerId()) {
    QWidget::timerEvent(event);
    return;
  }
  Close();
}
