#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace nv {
namespace {

int OpenLockFile(const std::filesystem::path& path) {
  int fd;
  do fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  while (fd < 0 && errno == EINTR);
  // A lock file that exists in a folder this user may not write to still
  // locks when opened for reading.
  if (fd < 0 && (errno == EACCES || errno == EROFS)) {
    do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    while (fd < 0 && errno == EINTR);
  }
  return fd;
}

// Whether the path still names the file the descriptor is open on: a holder
// removes its lock file before it releases the lock, so a lock taken on a
// file removed meanwhile guards nothing.
bool StillNamed(int fd, const std::filesystem::path& path) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace

CFileLock::~CFileLock() {
  Release();
}

CFileLock::Result CFileLock::TryLock(const std::filesystem::path& path) {
  Release();
  // A few rounds: each one lost means another holder came and went.
  for (int round = 0; round < 8; ++round) {
    const int fd = OpenLockFile(path);
    if (fd < 0) return Result::kFailed;
    int locked;
    do locked = ::flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
      const int err = errno;
      ::close(fd);
      return err == EWOULDBLOCK ? Result::kHeldElsewhere : Result::kFailed;
    }
    if (StillNamed(fd, path)) {
      m_fd = fd;
      m_path = path;
      return Result::kLocked;
    }
    ::close(fd);
  }
  return Result::kHeldElsewhere;
}

void CFileLock::Release() {
  if (m_fd < 0) return;
  ::unlink(m_path.c_str());
  ::close(m_fd);
  m_fd = -1;
  m_path.clear();
}

}  // namespace nv
