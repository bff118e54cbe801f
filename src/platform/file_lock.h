#pragma once
// An exclusive lock on a file, held by this object while it lives. The
// kernel drops it when the process ends, however it ends (kill -9 too), so a
// lock that cannot be taken belongs to a program that still runs.
#include <filesystem>

namespace nv {

class CFileLock {
 public:
  enum class Result {
    kLocked,         // this object holds the lock now
    kHeldElsewhere,  // another live lock holds it (another program or object)
    kFailed,         // the lock file cannot be made or opened
  };

  CFileLock() = default;
  // Releases the lock and removes its file.
  ~CFileLock();
  CFileLock(const CFileLock&) = delete;
  CFileLock& operator=(const CFileLock&) = delete;

  // Takes the lock of the file at `path` (made when missing) without
  // waiting. A lock already held by this object is released first.
  Result TryLock(const std::filesystem::path& path);
  // Removes the lock file, then releases the lock; nothing when none is held.
  void Release();
  bool IsLocked() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
  std::filesystem::path m_path;
};

}  // namespace nv
