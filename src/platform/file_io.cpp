#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <iterator>
#include <random>
#include <system_error>

#include "platform/huge_pages.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace nv {
namespace fs = std::filesystem;

namespace {

// As many links as the kernel follows in one path before it gives up.
constexpr int kMaxLinksFollowed = 40;

bool Fail(std::string* error, uint32_t textId, const std::vector<std::string>& args) {
  if (error) *error = FormatPercentArgs(LoadResString(textId), args);
  return false;
}

bool FailWithErrno(std::string* error, const fs::path& path, int err) {
  return Fail(error, IDS_FILE_SYSTEM_ERROR, {path.string(), std::system_category().message(err)});
}

// A size the way a user reads it: "1 byte", "900 bytes", "1.5 KB", "64 MB".
// Built from integers, not printf, whose decimal point follows the user's
// locale once the GUI has set it, while the rest of the text is English.
std::string HumanSize(uint64_t bytes) {
  if (bytes == 1) return "1 byte";
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1024;
  size_t unit = 0;
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  const auto tenths = static_cast<uint64_t>(std::llround(value * 10));
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
  return text + " " + kUnits[unit];
}

// Opens a file for reading only when it is a regular file. O_NONBLOCK keeps a
// pipe without a writer from blocking the open; it has no effect on reads of
// a regular file. Answers the descriptor, or -1 with the error set.
int OpenRegularFile(const fs::path& path, struct stat& st, std::string* error) {
  int fd;
  do fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    FailWithErrno(error, path, errno);
    return -1;
  }
  if (::fstat(fd, &st) != 0) {
    FailWithErrno(error, path, errno);
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    Fail(error, IDS_NOT_REGULAR_FILE, {path.string()});
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads up to n bytes from the start of the file into the buffer; `got`
// tells how many. A file that another program shortens meanwhile gives what
// was there, not a tail of zeros.
bool ReadInto(int fd, uint8_t* buffer, size_t n, size_t& got, const fs::path& path,
              std::string* error) {
  got = 0;
  while (got < n) {
    const ssize_t r = ::read(fd, buffer + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return FailWithErrno(error, path, errno);
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return true;
}

bool ReadUpTo(int fd, size_t n, std::vector<uint8_t>& out, const fs::path& path,
              std::string* error) {
  // A large file's bytes fill fresh memory at once: in huge pages that is a
  // fault per two megabytes instead of one per page.
  out.reserve(n);
  AdviseHugePages(out.data(), n);
  out.resize(n);
  size_t got = 0;
  if (!ReadInto(fd, out.data(), n, got, path, error)) {
    out.clear();
    return false;
  }
  out.resize(got);
  return true;
}

bool ReadUpTo(int fd, size_t n, TFileBytes& out, const fs::path& path, std::string* error) {
  out.data.reset(static_cast<uint8_t*>(AllocateForHugePages(n)));
  if (!ReadInto(fd, out.data.get(), n, out.size, path, error)) {
    out = TFileBytes();
    return false;
  }
  return true;
}

template <class TBytes>
bool ReadWhole(const fs::path& path, TBytes& out, size_t maxBytes, std::string* error) {
  struct stat st {};
  const int fd = OpenRegularFile(path, st, error);
  if (fd < 0) return false;
  const auto size = static_cast<uint64_t>(st.st_size);
  bool ok;
  if (size > maxBytes)
    ok = Fail(error, IDS_FILE_TOO_LARGE, {path.string(), HumanSize(maxBytes)});
  else
    ok = ReadUpTo(fd, static_cast<size_t>(size), out, path, error);
  ::close(fd);
  return ok;
}

bool InOurGroups(gid_t gid) {
  if (gid == ::getegid()) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int got = ::getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

// Whether the permission bits let the effective user write the file. Not
// access(2): it grants the superuser everything, while a user who marks a
// score read-only expects it to stay as it is, whoever saves.
bool BitsAllowWriting(const struct stat& st) {
  if (st.st_uid == ::geteuid()) return (st.st_mode & S_IWUSR) != 0;
  if (InOurGroups(st.st_gid)) return (st.st_mode & S_IWGRP) != 0;
  return (st.st_mode & S_IWOTH) != 0;
}

// Follows symbolic links from the path to the file a save must replace.
// `exists` tells whether something is there (a dangling link names a file
// still to be made); `st` is then what it is. Answers 0 or an errno value.
int ResolveSaveTarget(fs::path path, fs::path& target, struct stat& st, bool& exists) {
  for (int links = 0; links <= kMaxLinksFollowed; ++links) {
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) return errno;
      exists = false;
      target = path;
      return 0;
    }
    if (!S_ISLNK(st.st_mode)) {
      exists = true;
      target = path;
      return 0;
    }
    std::error_code ec;
    const fs::path next = fs::read_symlink(path, ec);
    if (ec) return ec.value();
    // A relative link is relative to the folder holding it; an absolute one
    // replaces the whole path.
    path = path.parent_path() / next;
  }
  return ELOOP;
}

// Creates a new file in the folder under a short hidden name, so that a
// target whose name is already as long as names may be still gets one. The
// mode goes through the umask (and a default ACL) like any new file's,
// without reading the umask, which only a process-wide change can do.
// Answers the descriptor, or -1 with errno set.
int CreateTemporary(const fs::path& folder, mode_t mode, fs::path& name) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string leaf = ".nv";
    for (int i = 0; i < 6; ++i) leaf += kLetters[pick(random)];
    name = folder / leaf;
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || (errno != EEXIST && errno != EINTR)) return fd;
  }
  errno = EEXIST;
  return -1;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Gives the new file the owner and group of the one it replaces. Only the
// superuser may give a file away, and a user only to groups they are in:
// what cannot be kept is left as the process made it, as an editor does.
void KeepOwner(int fd, const struct stat& old) {
  struct stat now {};
  if (::fstat(fd, &now) != 0 || (now.st_uid == old.st_uid && now.st_gid == old.st_gid)) return;
  if (::fchown(fd, old.st_uid, old.st_gid) != 0)
    (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
}

// Makes the rename itself last through a power cut. The new file is in place
// whatever this answers, so a failure here (some file systems cannot sync a
// folder) is not reported as a failed save.
void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

bool ReadWholeFile(const fs::path& path, std::vector<uint8_t>& out, size_t maxBytes,
                   std::string* error) {
  out.clear();
  return ReadWhole(path, out, maxBytes, error);
}

bool ReadWholeFile(const fs::path& path, TFileBytes& out, size_t maxBytes, std::string* error) {
  out = TFileBytes();
  return ReadWhole(path, out, maxBytes, error);
}

bool ReadFilePrefix(const fs::path& path, size_t n, std::vector<uint8_t>& out, std::string* error,
                    uint64_t* fileSize) {
  out.clear();
  struct stat st {};
  const int fd = OpenRegularFile(path, st, error);
  if (fd < 0) return false;
  const auto size = static_cast<uint64_t>(st.st_size);
  if (fileSize) *fileSize = size;
  const bool ok = ReadUpTo(fd, static_cast<size_t>(std::min<uint64_t>(n, size)), out, path, error);
  ::close(fd);
  return ok;
}

bool WriteFileAtomically(const fs::path& path, const void* data, size_t size, std::string* error) {
  fs::path target;
  struct stat old {};
  bool exists = false;
  if (const int err = ResolveSaveTarget(path, target, old, exists); err != 0)
    return FailWithErrno(error, path, err);
  // Renaming over a device or a pipe would swap it for a plain file, and
  // over a folder cannot work: refuse before anything is written.
  if (exists && !S_ISREG(old.st_mode)) return Fail(error, IDS_NOT_REGULAR_FILE, {path.string()});
  if (exists && !BitsAllowWriting(old)) return Fail(error, IDS_FILE_READ_ONLY, {path.string()});

  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  fs::path temp;
  // A file replacing another stays private until it has that file's bits.
  const int fd = CreateTemporary(folder, exists ? 0600 : 0666, temp);
  if (fd < 0) return FailWithErrno(error, path, errno);

  int err = 0;
  if (!WriteAll(fd, data, size)) err = errno;
  if (err == 0 && exists) {
    // Ownership first: changing it may clear the set-id bits fchmod restores.
    KeepOwner(fd, old);
    if (::fchmod(fd, old.st_mode & 07777) != 0) err = errno;
  }
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  // Linux closes the descriptor even when close reports EINTR; the data was
  // synced already, so only other errors mean the file is not whole.
  if (::close(fd) != 0 && errno != EINTR && err == 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    return FailWithErrno(error, path, err);
  }
  SyncFolder(folder);
  return true;
}

}  // namespace nv
