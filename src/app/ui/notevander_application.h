#pragma once
// The Qt application of the program: every event goes through the
// application object's guarded dispatch, so a handler that throws is
// reported and the program goes on, and keys are offered to the
// computer-keyboard MIDI map and the step-time keypad first.
#include <QApplication>

class CNotevanderApplication : public QApplication {
 public:
  CNotevanderApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};
