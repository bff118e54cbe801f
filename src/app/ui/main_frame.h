#pragma once
// The program's main window.
#include <QMainWindow>

class CMainFrame : public QMainWindow {
 public:
  CMainFrame();
};
