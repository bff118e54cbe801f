#include "imaging/pdf_conversion.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/string_ids.h"
#include "platform/string_table.h"

extern char** environ;

namespace nv {
namespace {

using Clock = std::chrono::steady_clock;

// How often the hooks are polled while the program runs.
constexpr int kPollMilliseconds = 50;
// A stopped conversion has this long to remove its temporary files before
// it is killed.
constexpr auto kGraceAfterStop = std::chrono::seconds(5);
// What is kept of the program's messages.
constexpr size_t kMaxMessageBytes = 16 * 1024;

enum class RunEnd { kExited, kCancelled, kTimedOut, kNotStarted };

struct TRun {
  RunEnd end = RunEnd::kNotStarted;
  int exitStatus = -1;   // kExited: the status, -1 when a signal ended it
  std::string messages;  // what the program wrote to stderr
  int startError = 0;    // kNotStarted: errno
};

// A folder of its own in the temporary folder, removed with everything in
// it when the object goes.
class TPrivateFolder {
 public:
  TPrivateFolder() {
    std::error_code error;
    std::string pattern =
        (std::filesystem::temp_directory_path(error) / "notevander-pdf.XXXXXX").string();
    if (!error && mkdtemp(pattern.data())) m_path = pattern;
  }
  ~TPrivateFolder() {
    std::error_code error;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, error);
  }
  TPrivateFolder(const TPrivateFolder&) = delete;
  TPrivateFolder& operator=(const TPrivateFolder&) = delete;
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

// The program's environment with its temporary folder replaced.
std::vector<std::string> ChildEnvironment(const std::string& temporaryFolder) {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view variable(*entry);
    if (variable.starts_with("TMPDIR=") || variable.starts_with("TEMP=") ||
        variable.starts_with("TMP="))
      continue;
    variables.emplace_back(variable);
  }
  for (const char* name : {"TMPDIR=", "TEMP=", "TMP="}) variables.push_back(name + temporaryFolder);
  return variables;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Reads what the pipe holds; false at its end.
bool ReadAvailable(int fd, std::string& into) {
  char buffer[1024];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0 && into.size() < kMaxMessageBytes) into.append(buffer, static_cast<size_t>(n));
  return n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR));
}

// Starts the program with stderr into a pipe; the child asks for SIGTERM
// when this process ends (a program killed outright leaves no conversion
// running), and tells an exec failure through a second pipe.
pid_t StartProgram(const std::filesystem::path& program, std::vector<std::string> arguments,
                   std::vector<std::string> environment, int* messagesFd, int* startError) {
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment);
  const std::string programText = program.string();
  int messages[2], failure[2];
  if (pipe2(messages, O_CLOEXEC) != 0) {
    *startError = errno;
    return -1;
  }
  if (pipe2(failure, O_CLOEXEC) != 0) {
    *startError = errno;
    close(messages[0]);
    close(messages[1]);
    return -1;
  }
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    // Only system calls from here on: the child of a threaded process.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
    }
    dup2(messages[1], STDERR_FILENO);
    execve(programText.c_str(), argv.data(), envp.data());
    const int error = errno;
    (void)!write(failure[1], &error, sizeof error);
    _exit(127);
  }
  close(messages[1]);
  close(failure[1]);
  if (child < 0) {
    *startError = errno;
    close(messages[0]);
    close(failure[0]);
    return -1;
  }
  int error = 0;
  if (read(failure[0], &error, sizeof error) == sizeof error) {
    close(failure[0]);
    close(messages[0]);
    waitpid(child, nullptr, 0);
    *startError = error;
    return -1;
  }
  close(failure[0]);
  *messagesFd = messages[0];
  return child;
}

TRun RunConversion(const TPdfConversionHooks& hooks, const std::string& pdf,
                   const std::string& tiff, const std::string& temporaryFolder) {
  TRun run;
  int messages = -1;
  const pid_t child = StartProgram(hooks.program, {hooks.program.string(), pdf, tiff},
                                   ChildEnvironment(temporaryFolder), &messages, &run.startError);
  if (child < 0) return run;
  run.end = RunEnd::kExited;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(hooks.timeLimitSeconds);
  std::optional<Clock::time_point> killAt;
  int status = 0;
  for (;;) {
    pollfd wait{messages, POLLIN, 0};
    if (poll(&wait, messages >= 0 ? 1 : 0, kPollMilliseconds) > 0 &&
        !ReadAvailable(messages, run.messages)) {
      close(messages);
      messages = -1;
    }
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child || (done < 0 && errno != EINTR)) break;
    if (!killAt) {
      const bool cancelled = hooks.poll && !hooks.poll();
      const bool late = Clock::now() >= deadline;
      if (cancelled || late) {
        run.end = cancelled ? RunEnd::kCancelled : RunEnd::kTimedOut;
        kill(child, SIGTERM);
        killAt = Clock::now() + kGraceAfterStop;
      }
    } else if (Clock::now() >= *killAt) {
      kill(child, SIGKILL);
    } else if (hooks.poll) {
      hooks.poll();
    }
  }
  if (messages >= 0) {
    // Whatever the program wrote before it ended.
    fcntl(messages, F_SETFL, O_NONBLOCK);
    char buffer[1024];
    for (ssize_t n; (n = read(messages, buffer, sizeof buffer)) > 0;)
      if (run.messages.size() < kMaxMessageBytes)
        run.messages.append(buffer, static_cast<size_t>(n));
    close(messages);
  }
  if (run.end == RunEnd::kExited) run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The program's messages without its name, one reason a line.
std::string ReasonOf(const std::string& messages) {
  std::string reason;
  size_t start = 0;
  while (start < messages.size()) {
    size_t end = messages.find('\n', start);
    if (end == std::string::npos) end = messages.size();
    std::string_view line = std::string_view(messages).substr(start, end - start);
    start = end + 1;
    if (line.starts_with("pdfpages: ")) line.remove_prefix(10);
    if (line.empty()) continue;
    if (!reason.empty()) reason += '\n';
    reason += line;
  }
  return reason;
}

std::string DescribeFailure(const TRun& run, const TPdfConversionHooks& hooks) {
  switch (run.end) {
    case RunEnd::kNotStarted: return hooks.program.string() + ": " + std::strerror(run.startError);
    case RunEnd::kTimedOut:
      return FormatPercentArgs(LoadResString(IDS_PDF_CONVERSION_TIMED_OUT),
                               {std::to_string(hooks.timeLimitSeconds)});
    case RunEnd::kExited:
      if (std::string reason = ReasonOf(run.messages); !reason.empty()) return reason;
      return LoadResString(IDS_PDF_CONVERSION_ENDED);
    case RunEnd::kCancelled: break;
  }
  return {};
}

}  // namespace

bool FileExists(const std::string& path) {
  // Without waiting: a FIFO of that name would block an open for reading.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool ConvertPdfToTiff(const std::string& pdfPath, const std::string& tiffPath,
                      const TPdfConversionHooks& hooks) {
  std::error_code error;
  // Absolute paths: a name that starts with "-" cannot pass for an option.
  const std::string pdf = std::filesystem::absolute(pdfPath, error).string();
  const std::string tiff = std::filesystem::absolute(tiffPath, error).string();
  auto fail = [&](const std::string& reason) {
    if (hooks.report)
      hooks.report(LoadResString(IDS_PDF_CONVERSION_FAILED) +
                   (reason.empty() ? "" : "\n" + reason));
    return false;
  };
  if (FileExists(tiff)) {
    const ExistingTiffChoice choice =
        hooks.askExisting ? hooks.askExisting(tiff) : ExistingTiffChoice::kConvertAgain;
    if (choice == ExistingTiffChoice::kCancel) return false;
    if (choice == ExistingTiffChoice::kUseFile) return true;
    if (!std::filesystem::remove(tiff, error) || error) return fail(tiff + ": " + error.message());
  }
  TPrivateFolder folder;
  if (folder.Path().empty()) return fail(std::strerror(errno));
  if (hooks.progress) hooks.progress(true, pdf, tiff);
  const TRun run = RunConversion(hooks, pdf, tiff, folder.Path());
  if (hooks.progress) hooks.progress(false, pdf, tiff);
  if (run.end == RunEnd::kExited && run.exitStatus == 0) return true;
  if (run.end == RunEnd::kCancelled) return false;
  return fail(DescribeFailure(run, hooks));
}

}  // namespace nv
