#pragma once
// The program's main window.
#include <QMainWindow>

class QMenu;

class CMainFrame : public QMainWindow {
  Q_OBJECT

 public:
  CMainFrame();

  // Brings the window to the front, restored when it was minimised (a
  // later start of the program asked for it).
  void BringToFront();

 signals:
  // A later start of the program handed over its command line (maybe empty).
  void openFromOtherInstance(const QString& commandLine);

 protected:
  // Every modified document is offered for saving first; Cancel keeps the
  // program running.
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildFileMenu();
  void FillRecentFiles();

  QMenu* m_fileMenu = nullptr;
  QList<QAction*> m_recentActions;
};
