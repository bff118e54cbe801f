#pragma once
// The start-up picture: shown while the program starts, gone when start-up
// ends or after three seconds, whichever comes first.
#include <QBasicTimer>
#include <QWidget>

class CSplash : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSide = 436;
  static constexpr int kCloseMs = 3000;

  // Shows itself at the work area's top left; it deletes itself when it
  // closes.
  CSplash();
  // Stops the timer and goes.
  void Close();

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  QBasicTimer m_timer;
};
