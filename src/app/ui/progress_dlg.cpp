/*
 * Shows how far background work has come and holds the caller until it ends.
 * InstallProgressDialogs registers one waiter for a single context and one for a job of several
 * rows; each builds its dialog on the stack and runs it modally. A timer then drives both dialogs:
 * a tick copies the worker's state into the controls and closes the dialog once the work is done.
 * Cancelling is a request to the worker, so the dialog stays until a later tick finds it finished.
 */
#include "app/ui/progress_dlg.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <chrono>
#include <thread>

#include "platform/message_box.h"
#include "platform/ui/main_wnd.h"

namespace {

// Controls of dialogs 309 and 25005.
constexpr uint32_t kSingleTemplate = 309;
constexpr uint32_t kMultiTemplate = 25005;
constexpr int kBarId = 2042;
constexpr int kElapsedId = 2049;
constexpr int kRemainingId = 2050;
constexpr int kTotalId = 2051;
constexpr int kStatusId = 2052;
constexpr int kFirstRowBarId = 2043;
constexpr int kGroupId = 2100;
constexpr int kTimeLabelIds[] = {2091, 2092, 2093};
// Both dialogs poll at this rate, and it is also how long a single job runs before its dialog can
// appear.
constexpr int kTickMs = 500;
constexpr int kBarRange = 1000;
// Rows of the several-worker dialog, in pixels.
constexpr int kRowPitch = 50;
constexpr int kRowInset = 10;
constexpr int kFirstRowBarTop = 40;
constexpr int kRowBarHeight = 20;

// Expects a fraction from 0 to 1 and cuts off the remainder: 0.5 gives 500 and 0.9996 gives 999,
// so the bar is not full before 1.
int BarValue(double fraction) {
  return static_cast<int>(fraction * kBarRange);
}

void ShowTimes(CDialog& dialog, const nv::TProgressTimes& times) {
  dialog.SetDlgItemText(kElapsedId, times.elapsed);
  dialog.SetDlgItemText(kRemainingId, times.remaining);
  dialog.SetDlgItemText(kTotalId, times.total);
}

// What both dialogs show when they open: empty times (as their fields start),
// the status line, and the bar's range.
void InitProgressControls(CDialog& dialog, const nv::TProgressTimes& times,
                          const std::string& status) {
  ShowTimes(dialog, times);
  dialog.SetDlgItemText(kStatusId, status);
  if (auto* bar = dialog.GetDlgItemAs<QProgressBar>(kBarId)) bar->setRange(0, kBarRange);
}

// What both dialogs show at a tick: the bar, the times and the status line.
void ShowProgress(CDialog& dialog, nv::TProgressTimes& times, double fraction, int64_t elapsedMs,
                  const std::string& status) {
  if (auto* bar = dialog.GetDlgItemAs<QProgressBar>(kBarId)) bar->setValue(BarValue(fraction));
  // The update has to come before the texts are shown, or they would lag a tick behind the bar.
  times.Update(elapsedMs, fraction);
  ShowTimes(dialog, times);
  dialog.SetDlgItemText(kStatusId, status);
}

}  // namespace

// ---- CProgressDlg

CProgressDlg::CProgressDlg(CProgressContext& context, QWidget* parent)
    : CDialog(kSingleTemplate, parent), m_context(context) {
  connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
}

bool CProgressDlg::OnInitDialog() {
  InitProgressControls(*this, m_times, m_context.GetStatusText());
  m_timer.start(kTickMs);
  return true;
}

// The dialog is created but left hidden; OnTimer decides whether it is shown. The loop pointer is
// set before the first wait because a tick may already call EndDialog there.
int CProgressDlg::DoModal() {
  m_ended = false;
  if (Create())
    OnInitDialog();
  else
    m_timer.start(kTickMs);  // no dialog to show, but still wait for the worker
  setWindowModality(Qt::ApplicationModal);
  QEventLoop loop;
  m_pLoop = &loop;
  // User input is held back until the dialog is up or the work has ended, so clicks cannot reach
  // other windows while no visible modal dialog blocks them. Timer ticks still get through, and
  // they end this wait.
  while (!m_ended && !isVisible())
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                    QEventLoop::WaitForMoreEvents);
  // Quitting a loop that is not running has no effect, so the flag is what keeps an already
  // finished job from entering the loop and never leaving it.
  if (!m_ended) loop.exec(QEventLoop::DialogExec);
  m_pLoop = nullptr;
  return m_result;
}

void CProgressDlg::EndDialog(int result) {
  m_result = result;
  m_ended = true;
  m_timer.stop();
  hide();
  if (m_pLoop) m_pLoop->quit();
}

void CProgressDlg::OnTimer() {
  ShowProgress(*this, m_times, m_context.GetFraction(), m_context.GetElapsedMs(),
               m_context.GetStatusText());
  // Testing for the end before showing keeps a job that is done by the first tick from flashing a
  // dialog. Without the bar control the dialog stays hidden, and DoModal remains in its first loop
  // until the work ends.
  if (m_context.IsDone())
    EndDialog(0);
  else if (GetDlgItem(kBarId))
    show();
}

void CProgressDlg::OnCancel() {
  // The dialog stays open while the worker winds down; OnTimer closes it when IsDone turns true.
  // Disabling the button shows that the request was taken.
  m_context.Cancel();
  EnableDlgItem(IDCANCEL, false);
}

void CProgressDlg::showEvent(QShowEvent* event) {
  m_wasShown = true;
  CDialog::showEvent(event);
}

// ---- CMultithreadProgressDlg

CMultithreadProgressDlg::CMultithreadProgressDlg(CMultithreadProgressJob& job, QWidget* parent)
    : CDialog(kMultiTemplate, parent), m_job(job) {
  connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
}

bool CMultithreadProgressDlg::OnInitDialog() {
  InitProgressControls(*this, m_times, m_job.GetStatusText());
  m_timer.start(kTickMs);
  QWidget* group = GetDlgItem(kGroupId);
  if (!group) return true;
  const QRect box = group->geometry();
  const QWidget* labelFont = GetDlgItem(kTimeLabelIds[0]);
  const int rows = m_job.GetRowCount();
  for (int i = 0; i < rows; ++i) {
    auto* bar = new QProgressBar(this);
    bar->setRange(0, kBarRange);
    bar->setValue(0);
    bar->setTextVisible(false);
    // Row 0 has its bar 40 pixels below the group's top and further rows follow 50 apart, with the
    // label in the 20 pixels directly above the bar. Row 1 thus has its label at 70 and its bar at
    // 90.
    const QRect barRect(box.x() + kRowInset, box.y() + kFirstRowBarTop + kRowPitch * i,
                        box.width() - 2 * kRowInset, kRowBarHeight);
    bar->setGeometry(barRect);
    RegisterControl(kFirstRowBarId + i, bar);
    auto* label = new QLabel(this);
    if (labelFont) label->setFont(labelFont->font());
    label->setGeometry(barRect.translated(0, -kRowBarHeight));
    m_rowBars.push_back(bar);
    m_rowLabels.push_back(label);
  }
  // The rows push everything below the group box down.
  const int grow = rows * kRowPitch;
  group->resize(group->width(), group->height() + grow);
  std::vector<int> below = {IDCANCEL, kElapsedId, kRemainingId, kTotalId};
  below.insert(below.end(), std::begin(kTimeLabelIds), std::end(kTimeLabelIds));
  for (int id : below)
    if (QWidget* control = GetDlgItem(id)) control->move(control->x(), control->y() + grow);
  // The dialog is not placed yet: it first shows centred over its parent,
  // at its grown size. Placing it here would pin it to the screen's corner.
  setFixedSize(width(), height() + grow);
  return true;
}

void CMultithreadProgressDlg::OnTimer() {
  // Bars and labels are looked up by row index, so the job must not gain rows after OnInitDialog
  // has created them.
  for (int i = 0; i < m_job.GetRowCount(); ++i) {
    const CProgressContext* row = m_job.GetRow(i);
    m_rowBars[i]->setValue(BarValue(row->GetPosition()));
    m_rowLabels[i]->setText(QString::fromStdString(row->GetStatusText()));
  }
  ShowProgress(*this, m_times, m_job.GetOverallFraction(), m_job.GetElapsedMs(),
               m_job.GetStatusText());
  if (m_job.IsDone()) EndDialog(0);
}

void CMultithreadProgressDlg::OnCancel() {
  m_job.CancelAll();
  EnableDlgItem(IDCANCEL, false);
}

void InstallProgressDialogs() {
  CProgressContext::SetWaiter([](CProgressContext& context) {
    CProgressDlg dialog(context, AfxGetMainWnd());
    dialog.DoModal();
  });
  CMultithreadProgressJob::SetWaiter([](CMultithreadProgressJob& job) {
    CMultithreadProgressDlg dialog(job, AfxGetMainWnd());
    // Without its template the dialog cannot show; the worker is still waited for.
    if (dialog.DoModal() < 0)
      while (!job.IsDone()) {
        // Handling events keeps the program's windows painting meanwhile, and the short sleep
        // keeps the polling from occupying a processor.
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
  });
}
