#include "platform/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;
using Result = nv::CFileLock::Result;

class FileLockTest : public nv::test::ScratchDirTest {
 protected:
  FileLockTest() : ScratchDirTest("file_lock") {}
  const fs::path path_ = dir_ / "job.lock";
};

// One holder at a time; the file goes with the lock.
TEST_F(FileLockTest, OneHolderAtATime) {
  nv::CFileLock first, second;
  EXPECT_EQ(first.TryLock(path_), Result::kLocked);
  EXPECT_EQ(second.TryLock(path_), Result::kHeldElsewhere);
  EXPECT_FALSE(second.IsLocked());
  first.Release();
  EXPECT_FALSE(fs::exists(path_));
  EXPECT_EQ(second.TryLock(path_), Result::kLocked);
  EXPECT_EQ(first.TryLock(dir_ / "missing" / "job.lock"), Result::kFailed);
}

// A program killed while it holds the lock (kill -9) holds it no longer.
TEST_F(FileLockTest, AKilledHolderLeavesTheLockFree) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only system calls between fork and exit.
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT, 0600);
    const char done = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
    if (::write(ready[1], &done, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char done = 0;
  ASSERT_EQ(::read(ready[0], &done, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(done, 'y');
  nv::CFileLock lock;
  EXPECT_EQ(lock.TryLock(path_), Result::kHeldElsewhere);
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(lock.TryLock(path_), Result::kLocked);
}

}  // namespace
