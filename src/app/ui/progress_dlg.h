#pragma once
// The modal "Please Wait" dialogs shown while long operations run their
// worker functions: one bar for a single worker (dialog 309), and one bar and
// status line per worker row plus an overall bar for a job of several
// workers (dialog 25005). Both read the progress every 500 ms, show the
// elapsed time and, once a hundredth of the work is done, the estimated
// total and remaining times, and close at the first tick after the worker
// has returned. Cancel only raises the flag the workers check.
#include <QTimer>
#include <vector>

#include "app/progress_context.h"
#include "platform/ui/dialog.h"

class QEventLoop;
class QLabel;
class QProgressBar;

class CProgressDlg : public CDialog {
 public:
  explicit CProgressDlg(CProgressContext& context, QWidget* parent = nullptr);

  // The dialog stays hidden until its first tick, so a worker that returns
  // within 500 ms never shows it; user input waits meanwhile, as behind the
  // dialog. Answers 0 once the worker is done.
  int DoModal() override;
  void EndDialog(int result) override;
  // The 500 ms tick.
  void OnTimer();
  bool WasShown() const { return m_wasShown; }

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;
  void showEvent(QShowEvent* event) override;

 private:
  CProgressContext& m_context;
  QTimer m_timer;
  nv::TProgressTimes m_times;
  QEventLoop* m_pLoop = nullptr;
  bool m_ended = false;
  bool m_wasShown = false;
  int m_result = 0;
};

class CMultithreadProgressDlg : public CDialog {
 public:
  explicit CMultithreadProgressDlg(CMultithreadProgressJob& job, QWidget* parent = nullptr);

  // The 500 ms tick.
  void OnTimer();

 protected:
  // Places one row (label above bar) per worker inside the group box and
  // grows the dialog by 50 pixels a row.
  bool OnInitDialog() override;
  void OnCancel() override;

 private:
  CMultithreadProgressJob& m_job;
  QTimer m_timer;
  nv::TProgressTimes m_times;
  std::vector<QProgressBar*> m_rowBars;
  std::vector<QLabel*> m_rowLabels;
};

// Makes every progress context and job of the program wait under these
// dialogs, over the main window.
void InstallProgressDialogs();
