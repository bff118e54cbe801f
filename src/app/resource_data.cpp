/*
 * Finds a numbered resource file, reads it on first use and keeps its bytes in a cache shared by
 * the whole program. A CResourceData merely points into that cache, so copying one copies no data.
 */
#include "app/resource_data.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/program_paths.h"

namespace {

// Resources read so far, by file, kept for the program's lifetime like
// resources mapped with an executable.
const std::vector<uint8_t>* FindResourceBytes(const std::filesystem::path& file) {
  static std::mutex mutex;
  static std::map<std::filesystem::path, std::unique_ptr<const std::vector<uint8_t>>> loaded;
  std::lock_guard lock(mutex);
  if (auto it = loaded.find(file); it != loaded.end()) return it->second.get();
  std::vector<uint8_t> bytes;
  // A failed read is not remembered, so a later Load tries the file again.
  if (!nv::ReadWholeFile(file, bytes)) return nullptr;
  auto& slot = loaded[file];
  slot = std::make_unique<const std::vector<uint8_t>>(std::move(bytes));
  return slot.get();
}

}  // namespace

CResourceData::CResourceData(uint32_t id, void* buffer, size_t bufferSize) {
  Load(id, buffer, bufferSize);
}

std::filesystem::path CResourceData::ResourcePath(uint32_t id) {
  return nv::ResourceFolder() / "rcdata" / (std::to_string(id) + ".bin");
}

size_t CResourceData::Load(uint32_t id, void* buffer, size_t bufferSize) {
  Release();
  const std::vector<uint8_t>* bytes = FindResourceBytes(ResourcePath(id));
  if (!bytes) return 0;
  m_id = id;
  m_pData = bytes->data();
  m_size = bytes->size();
  if (buffer) {
    // A missing resource has returned before this and leaves the buffer as it was. A resource of
    // 10 bytes in a buffer of 16 leaves 6 zeros; a longer one is cut, yet its full size is
    // returned.
    std::memset(buffer, 0, bufferSize);
    if (m_size > 0) std::memcpy(buffer, m_pData, std::min(m_size, bufferSize));
  }
  return m_size;
}

void CResourceData::Release() {
  m_id = 0;
  m_pData = nullptr;
  m_size = 0;
}
