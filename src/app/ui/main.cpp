// Notevander: starts the application and runs its message loop.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QStringList>
#include <string>
#include <vector>

#include "app/notevander4_app.h"
#include "app/ui/app_shell_ui.h"
#include "app/ui/notevander_application.h"
#include "app/ui/progress_dlg.h"
#include "platform/ui/checked_message_box_dialog.h"

namespace {

int gSignalFds[2] = {-1, -1};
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

}  // namespace

int main(int argc, char** argv) {
  CNotevanderApplication qtApp(argc, argv);
  QuitOnTerminationSignals(qtApp);
  InstallMessageBoxDialogs();
  InstallProgressDialogs();
  CAppShellUi shell;
  CNotevander4App app(shell);
  int exitCode = 0;
  if (app.InitInstance(Arguments(QApplication::arguments()))) {
    if (!gQuitRequested) exitCode = QApplication::exec();
  } else if (!shell.HandedOver()) {
    exitCode = 1;
  }
  const int shutDown = app.ExitInstance();
  return exitCode != 0 ? exitCode : shutDown;
}
