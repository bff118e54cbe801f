#include "dialogs/text_style_lib.h"

#include <cstring>
#include <system_error>

#include "platform/byte_order.h"
#include "platform/file_io.h"
#include "platform/program_paths.h"

namespace {

// A library far beyond any real one is not read into memory.
constexpr size_t kMaxLibraryBytes = 16 * 1024 * 1024;

}  // namespace

CETextStyleLib::CETextStyleLib(std::filesystem::path path) : m_path(std::move(path)) {
  RemoveAll();
  Load();
  m_loaded = m_styles;
}

CETextStyleLib::~CETextStyleLib() {
  // Only a changed library is written back: an unreadable or foreign file is
  // not replaced by an empty library just because the library was opened.
  if (m_styles != m_loaded) Save();
}

std::filesystem::path CETextStyleLib::GetPath() {
  return nv::UserDataFolder() / kFileName;
}

bool CETextStyleLib::Load() {
  std::vector<uint8_t> bytes;
  if (!nv::ReadWholeFile(m_path, bytes, kMaxLibraryBytes)) return false;
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kMagic, 4) != 0 ||
      nv::GetLe32(&bytes[4]) != kVersion)
    return false;
  size_t pos = 8;
  for (; pos + tagETextStyle::kRecordSize <= bytes.size(); pos += tagETextStyle::kRecordSize)
    Add(tagETextStyle::FromRecord(&bytes[pos]));
  return pos == bytes.size();
}

bool CETextStyleLib::Save() const {
  std::vector<uint8_t> bytes(8);
  std::memcpy(bytes.data(), kMagic, 4);
  nv::PutLe32(&bytes[4], kVersion);
  for (const tagETextStyle& style : m_styles) {
    const auto record = style.ToRecord();
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  std::error_code ec;
  std::filesystem::create_directories(m_path.parent_path(), ec);
  return nv::WriteFileAtomically(m_path, bytes.data(), bytes.size());
}
