#pragma once
// Whole-file reads and safe whole-file writes, used by every file format.
//
// Each call answers false on failure and, when `error` is given, puts there a
// sentence for the user naming the file and the reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace nv {

// The default read limit: file sizes are kept in 32-bit fields.
inline constexpr size_t kMaxWholeFileBytes = 0x7FFFFFFF;

// Reads the whole of a regular file. Devices, pipes and folders are refused
// without waiting on them, and so is a file larger than maxBytes before any
// memory is taken for it.
bool ReadWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& out,
                   size_t maxBytes = kMaxWholeFileBytes, std::string* error = nullptr);

// A file's bytes in memory that nothing cleared before the read filled it:
// a vector first writes zeros over all of it, which for a large file costs
// as much as the read. A large file's memory starts on a huge-page
// boundary, so that the most of it lies in huge pages.
struct TFileBytes {
  struct TFree {
    void operator()(uint8_t* bytes) const { std::free(bytes); }
  };
  std::unique_ptr<uint8_t[], TFree> data;
  size_t size = 0;
};
// ReadWholeFile into such memory.
bool ReadWholeFile(const std::filesystem::path& path, TFileBytes& out,
                   size_t maxBytes = kMaxWholeFileBytes, std::string* error = nullptr);

// Reads at most the first n bytes of a regular file (fewer when it is
// shorter), with the checks of ReadWholeFile, so that a reader can look at a
// file's header before reading it whole. `fileSize`, when given, receives the
// size of the whole file.
bool ReadFilePrefix(const std::filesystem::path& path, size_t n, std::vector<uint8_t>& out,
                    std::string* error = nullptr, uint64_t* fileSize = nullptr);

// Replaces the file with the bytes, so that a failed save never destroys the
// previous file: the bytes go to a temporary file in the same folder, which
// is flushed to disk and renamed over the target.
// - A symbolic link (or a chain of them) is followed: the file it finally
//   names is replaced and the link stays; a dangling link creates that file.
// - Anything but a regular file is refused, and so is a file whose permission
//   bits do not let the effective user write it, even for the superuser.
// - The file's permission bits are kept, and its owner and group where the
//   process may set them; a new file gets 0666 less the umask.
// - The file is a new inode afterwards: other hard links to it keep the old
//   bytes, as with any save that cannot be seen half done.
bool WriteFileAtomically(const std::filesystem::path& path, const void* data, size_t size,
                         std::string* error = nullptr);

}  // namespace nv
