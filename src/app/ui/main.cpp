// Notevander: starts the application and runs its message loop.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QMdiSubWindow>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "app/notevander4_app.h"
#include "app/notevander4_doc.h"
#include "app/ui/app_shell_ui.h"
#include "app/ui/child_frame.h"
#include "app/ui/main_frame.h"
#include "app/ui/notevander_application.h"
#include "app/ui/progress_dlg.h"
#include "app/ui/score_view.h"
#include "appstart/notevander_subsystems.h"
#include "history/operation_manager.h"
#include "midi/playback/midi_playback.h"
#include "midi/ui/step_keypad_window.h"
#include "model/score.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/ui/checked_message_box_dialog.h"
#include "platform/ui/dialog.h"

namespace {

int gSignalFds[2] = {-1, -1};
constexpr uint32_t kFileOpenCommand = 57601;
constexpr uint32_t kFileSaveAsCommand = 57604;
bool gQuitRequested = false;

void OnTerminationSignal(int) {
  const char c = 1;
  [[maybe_unused]] ssize_t n = ::write(gSignalFds[0], &c, 1);
}

// SIGTERM and SIGINT end the message loop, so the program shuts down the same
// way as when its window is closed. During start-up they also end the loops
// of boxes waiting for the user, and the main loop is not entered.
void QuitOnTerminationSignals(QApplication& app) {
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalFds) != 0) return;
  auto* notifier = new QSocketNotifier(gSignalFds[1], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
    char c;
    [[maybe_unused]] ssize_t n = ::read(gSignalFds[1], &c, 1);
    gQuitRequested = true;
    QCoreApplication::exit(0);
  });
  struct sigaction sa {};
  sa.sa_handler = OnTerminationSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

// The command line's words after the program name, once Qt has taken its own.
std::vector<std::string> Arguments(const QStringList& all) {
  std::vector<std::string> words;
  for (qsizetype i = 1; i < all.size(); ++i) words.push_back(all[i].toStdString());
  return words;
}

// ---- Hooks for the tests that run the real program; nothing else uses them.
// --test-answer=yes|no: every message box prints its text on stdout and is
//   answered Yes (No) where it offers that, else with its default button.
// --test-edits=N: after start-up, N undoable steps (each inserts a part) are
//   made on the active document's score.
// --test-file-open=PATH: after start-up, File > Open runs and its dialog
//   answers PATH.
// --test-save-as=PATH: after that, File > Save As runs and its dialog
//   answers PATH.
// --test-command=N: after that, the main window runs command N (for
//   instance 57650, Cascade).
// --test-shot=PATH: last, the whole main window is saved as PNG, and the
//   captions are printed: "caption: main TEXT" and "caption: child TEXT".
// --test-play: last, the main window runs the Space key's command; it
//   prints "play: started" when the active document plays and
//   "play: ended" when its playback has stopped again.
// --test-dialog-ok=ID[,ID...]: every modal dialog of those template ids
//   prints "dialog: ID TITLE" when it shows and is closed with OK.
// --test-grab=PATH (with --test-zoom-in=N): the active score view zooms in
//   N steps, scrolls to its last page and saves what it shows as PNG; it
//   prints "grab: part P page Q at X,Y zoom Z", where the page stands.
constexpr const char* kTestAnswerSwitch = "--test-answer=";
constexpr const char* kTestEditsSwitch = "--test-edits=";
constexpr const char* kTestFileOpenSwitch = "--test-file-open=";
constexpr const char* kTestGrabSwitch = "--test-grab=";
constexpr const char* kTestSaveAsSwitch = "--test-save-as=";
constexpr const char* kTestShotSwitch = "--test-shot=";
constexpr const char* kTestCommandSwitch = "--test-command=";
constexpr const char* kTestDialogOkSwitch = "--test-dialog-ok=";
constexpr const char* kTestZoomInSwitch = "--test-zoom-in=";
constexpr const char* kTestPlaySwitch = "--test-play";
constexpr uint32_t kPlaySpaceCommand = 32922;

std::string SwitchValue(const std::vector<std::string>& words, const std::string& name) {
  for (const std::string& word : words)
    if (word.rfind(name, 0) == 0) return word.substr(name.size());
  return {};
}

void InstallTestAnswer(const std::string& answer) {
  if (answer != "yes" && answer != "no") return;
  const bool yes = answer == "yes";
  SetMessageBoxHandler([yes](const std::string& text, unsigned type) -> int {
    std::printf("message: %s\n", text.c_str());
    std::fflush(stdout);
    const unsigned buttons = type & MB_TYPEMASK;
    if (buttons == MB_YESNO || buttons == MB_YESNOCANCEL) return yes ? IDYES : IDNO;
    return DefaultMessageBoxAnswer(type);
  });
}

// Answers the dialogs of the given templates with OK as soon as they show.
class CTestDialogAnswerer : public QObject {
 public:
  CTestDialogAnswerer(std::set<uint32_t> templates, QObject* parent)
      : QObject(parent), m_templates(std::move(templates)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* dialog = event->type() == QEvent::Show ? dynamic_cast<CDialog*>(watched) : nullptr;
    if (dialog && dialog->isModal() && m_templates.count(dialog->GetTemplateId())) {
      std::printf("dialog: %u %s\n", dialog->GetTemplateId(),
                  dialog->windowTitle().toStdString().c_str());
      std::fflush(stdout);
      QTimer::singleShot(0, dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); });
    }
    return false;
  }

 private:
  std::set<uint32_t> m_templates;
};

void InstallTestDialogAnswers(QApplication& app, const std::string& list) {
  if (list.empty()) return;
  std::set<uint32_t> templates;
  for (const char* p = list.c_str(); *p;) {
    char* end = nullptr;
    templates.insert(static_cast<uint32_t>(std::strtoul(p, &end, 10)));
    if (end == p) break;
    p = *end == ',' ? end + 1 : end;
  }
  app.installEventFilter(new CTestDialogAnswerer(std::move(templates), &app));
}

void MakeTestEdits(const CAppShellUi& shell, const std::string& count) {
  auto* document = dynamic_cast<CNotevander4Doc*>(shell.GetActiveDocument());
  const int edits = count.empty() ? 0 : std::atoi(count.c_str());
  if (!document || !document->GetScore()) return;
  COperationManager& manager = *document->GetOperationManager();
  CScore& score = *document->GetScore();
  for (int i = 0; i < edits; ++i) {
    manager.Begin(IDS_INSERT_PART);
    score.InsertPartUndoable(manager, score.GetPartCount());
    manager.End();
  }
}

void RunTestFileOpen(CAppShellUi& shell, const std::string& path) {
  if (path.empty() || !shell.GetMainFrame()) return;
  shell.SetTestOpenDialogAnswer(path);
  shell.GetMainFrame()->OnCommand(kFileOpenCommand);
}

void RunTestSaveAs(CAppShellUi& shell, const std::string& path) {
  if (path.empty() || !shell.GetMainFrame()) return;
  shell.SetTestSaveDialogAnswer(path);
  shell.GetMainFrame()->OnCommand(kFileSaveAsCommand);
}

void RunTestCommand(const CAppShellUi& shell, const std::string& command) {
  if (command.empty() || !shell.GetMainFrame()) return;
  QApplication::processEvents();
  shell.GetMainFrame()->OnCommand(
      static_cast<uint32_t>(std::strtoul(command.c_str(), nullptr, 10)));
}

void RunTestShot(const CAppShellUi& shell, const std::string& path) {
  CMainFrame* frame = shell.GetMainFrame();
  if (path.empty() || !frame) return;
  QApplication::processEvents();
  frame->grab().toImage().save(QString::fromStdString(path), "PNG");
  std::printf("caption: main %s\n", frame->windowTitle().toStdString().c_str());
  if (const QMdiSubWindow* child = frame->GetActiveFrame())
    std::printf("caption: child %s\n", child->windowTitle().toStdString().c_str());
  std::fflush(stdout);
}

void RunTestPlay(const CAppShellUi& shell, const std::vector<std::string>& words) {
  if (std::find(words.begin(), words.end(), kTestPlaySwitch) == words.end()) return;
  if (!shell.GetMainFrame() || !CMidiPlayback::GetInstance()) return;
  QApplication::processEvents();
  shell.GetMainFrame()->OnCommand(kPlaySpaceCommand);
  if (!CMidiPlayback::GetInstance()->IsPlaying()) return;
  std::printf("play: started\n");
  std::fflush(stdout);
  auto* poll = new QTimer(shell.GetMainFrame());
  QObject::connect(poll, &QTimer::timeout, poll, [poll] {
    const CMidiPlayback* playback = CMidiPlayback::GetInstance();
    if (playback && playback->IsPlaying()) return;
    std::printf("play: ended\n");
    std::fflush(stdout);
    poll->deleteLater();
  });
  poll->start(20);
}

void RunTestGrab(const CAppShellUi& shell, const std::string& path, const std::string& steps) {
  CNotevander4View* view =
      shell.GetMainFrame() ? shell.GetMainFrame()->GetActiveScoreView() : nullptr;
  if (path.empty() || !view) return;
  QApplication::processEvents();
  for (int i = steps.empty() ? 0 : std::atoi(steps.c_str()); i > 0; --i) view->ZoomIn();
  const int last = static_cast<int>(view->GetArrangement().GetPages().size()) - 1;
  view->ScrollToPage(last);
  QApplication::processEvents();
  view->viewport()->grab().toImage().save(QString::fromStdString(path), "PNG");
  if (last < 0) return;
  const nv::TArrangedPage& page = view->GetArrangement().GetPages()[static_cast<size_t>(last)];
  const QRect rect = view->PageRectInViewport(last);
  std::printf("grab: part %d page %d at %d,%d zoom %.17g\n", page.part, page.page, rect.x(),
              rect.y(), view->GetZoom());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  CNotevanderApplication qtApp(argc, argv);
  QuitOnTerminationSignals(qtApp);
  InstallMessageBoxDialogs();
  InstallProgressDialogs();
  const std::vector<std::string> arguments = Arguments(QApplication::arguments());
  InstallTestAnswer(SwitchValue(arguments, kTestAnswerSwitch));
  InstallTestDialogAnswers(qtApp, SwitchValue(arguments, kTestDialogOkSwitch));
  CAppShellUi shell;
  CNotevanderSubsystems subsystems;
  InstallStepKeypadWindow();
  CNotevander4App app(shell, &subsystems);
  int exitCode = 0;
  if (app.InitInstance(arguments)) {
    MakeTestEdits(shell, SwitchValue(arguments, kTestEditsSwitch));
    RunTestFileOpen(shell, SwitchValue(arguments, kTestFileOpenSwitch));
    RunTestSaveAs(shell, SwitchValue(arguments, kTestSaveAsSwitch));
    RunTestCommand(shell, SwitchValue(arguments, kTestCommandSwitch));
    RunTestGrab(shell, SwitchValue(arguments, kTestGrabSwitch),
                SwitchValue(arguments, kTestZoomInSwitch));
    RunTestShot(shell, SwitchValue(arguments, kTestShotSwitch));
    RunTestPlay(shell, arguments);
    if (!gQuitRequested) exitCode = QApplication::exec();
  } else if (!shell.HandedOver()) {
    exitCode = 1;
  }
  // Ended by a signal (logout, kill): nobody can be asked to save, so the
  // unsaved work is kept for the next start to offer back.
  if (gQuitRequested) app.KeepModifiedForRecovery();
  // The views go before the documents they show.
  shell.DestroyDocumentWindows();
  const int shutDown = app.ExitInstance();
  return exitCode != 0 ? exitCode : shutDown;
}
