#pragma once
// Helpers shared by the test binaries: a scratch folder per test, an
// environment variable set for a scope, capture of the message boxes shown to
// the user, and whole-file reads. Header-only: nothing in tests/support is
// built on its own, each test binary compiles what it includes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file_io.h"
#include "platform/message_box.h"

namespace nv::test {

// Whether a scratch folder exists when the test starts.
enum class ScratchDir { kCreate, kLeaveAbsent };

// A folder of its own per test, NV_TEST_BINARY_DIR / folder / test name:
// CTest runs the tests of a binary as parallel processes. Whatever an
// earlier run left there is removed first, and the folder goes with the
// object. A member of fixtures that cannot derive from ScratchDirTest.
class TScratchFolder {
 public:
  explicit TScratchFolder(const std::string& folder, ScratchDir start = ScratchDir::kCreate)
      : dir(std::filesystem::path(NV_TEST_BINARY_DIR) / folder /
            ::testing::UnitTest::GetInstance()->current_test_info()->name()) {
    std::filesystem::remove_all(dir);
    if (start == ScratchDir::kCreate) std::filesystem::create_directories(dir);
  }
  ~TScratchFolder() {
    // A destructor must not throw: a folder that cannot be removed is a
    // failure of the test instead.
    std::error_code error;
    std::filesystem::remove_all(dir, error);
    EXPECT_FALSE(error) << dir << ": " << error.message();
  }
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;

  const std::filesystem::path dir;
};

// A fixture with a scratch folder; the folder goes when the fixture ends
// (after the members of derived fixtures, so that stores and environment
// variables pointing into it are gone by then).
class ScratchDirTest : public ::testing::Test {
 protected:
  explicit ScratchDirTest(const std::string& folder, ScratchDir start = ScratchDir::kCreate)
      : scratch_(folder, start), dir_(scratch_.dir) {}

 private:
  TScratchFolder scratch_;

 protected:
  const std::filesystem::path dir_;
};

// Sets an environment variable for the life of the object, then puts back
// the value it had (or removes it when it had none).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Collects the messages shown to the user while it lives, answering each
// with IDOK, and puts the previous handler back when it ends.
class MessageCapture {
 public:
  MessageCapture() {
    previous_ = SetMessageBoxHandler([this](const std::string& text, unsigned type) {
      messages.push_back(text);
      types.push_back(type);
      return IDOK;
    });
  }
  ~MessageCapture() { SetMessageBoxHandler(previous_); }
  // The handler refers to this object: it cannot move.
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;

  std::vector<std::string> messages;
  std::vector<unsigned> types;

 private:
  MessageBoxHandler previous_;
};

// The whole file as text; empty when it is missing or cannot be read, with
// no failure (for files a test waits for, or judges by their content alone).
inline std::string ReadFileText(const std::filesystem::path& file) {
  std::vector<uint8_t> bytes;
  if (!nv::ReadWholeFile(file, bytes)) return {};
  return std::string(bytes.begin(), bytes.end());
}

// The whole file; a failure of the test when it cannot be read.
inline std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& file) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(nv::ReadWholeFile(file, bytes)) << file;
  return bytes;
}

// Runs `work` in a forked child process and answers the text it returned,
// for what must not happen to the test process itself (a file size limit,
// giving up the superuser's rights). The child ends with _exit, so nothing of
// the test process is torn down twice.
inline std::string RunInChildProcess(const std::function<std::string()>& work) {
  int fds[2];
  if (::pipe(fds) != 0) {
    ADD_FAILURE() << "no pipe";
    return {};
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    const std::string report = work();
    (void)!::write(fds[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string report;
  char buffer[512];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
  ::close(fds[0]);
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return report;
}

// A full disk for the calling (child) process: writes beyond `bytes` fail
// with EFBIG, SIGXFSZ ignored.
inline void LimitFileSize(rlim_t bytes) {
  ::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{bytes, bytes};
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

// Runs a shell command with a time limit: its exit code (-1 when it did not
// end normally) and what it wrote to stdout and stderr together.
struct CommandResult {
  int exitCode = -1;
  std::string output;
};
inline CommandResult RunCommand(const std::string& command, int timeoutSeconds = 60) {
  CommandResult result;
  const std::string limited = "timeout " + std::to_string(timeoutSeconds) + " " + command + " 2>&1";
  FILE* pipe = popen(limited.c_str(), "r");
  if (!pipe) return result;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) result.output += buffer;
  const int status = pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace nv::test
