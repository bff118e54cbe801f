#pragma once
// Whole-file reads and safe whole-file writes, used by every file format.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace nv {

// Reads the whole file. Fails when it cannot be opened or read, or when it is
// larger than maxBytes (file sizes are kept in 32-bit fields).
bool ReadWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& out,
                   size_t maxBytes = 0x7FFFFFFF);

// Writes the bytes to a temporary file in the target folder and renames it
// over the target, so that a failed save never destroys the previous file.
// Answers false (leaving the old file untouched) on any failure.
bool WriteFileAtomically(const std::filesystem::path& path, const void* data, size_t size);

}  // namespace nv
