#include "vazfile/vaz_writer.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/codepage.h"
#include "platform/file_io.h"
#include "platform/gdi_types.h"
#include "platform/huge_pages.h"
#include "vazfile/vaz_image_length.h"
#include "vazfile/vaz_reader.h"

namespace {

std::atomic<size_t> gLastImageLength{0};

// Only the part not written yet: what a growth copied is paged in already.
void AdviseRoomAhead(std::vector<uint8_t>& buffer) {
  nv::AdviseHugePages(buffer.data() + buffer.size(), buffer.capacity() - buffer.size());
}

}  // namespace

void vaz::NoteImageLength(size_t bytes) {
  gLastImageLength.store(bytes, std::memory_order_relaxed);
}

size_t vaz::LastImageLength() {
  return gLastImageLength.load(std::memory_order_relaxed);
}

CVazWriter::CVazWriter(std::string path) : m_path(std::move(path)) {
  m_buffer.reserve(static_cast<size_t>(m_capacity));
}

void CVazWriter::Reserve(size_t n) {
  // The buffer always keeps one spare byte: grow when the piece would reach
  // the capacity, doubling until it fits.
  if (m_buffer.size() + n < static_cast<size_t>(m_capacity)) return;
  size_t capacity = static_cast<size_t>(m_capacity);
  while (m_buffer.size() + n >= capacity) capacity *= 2;
  m_capacity = static_cast<int32_t>(std::min<size_t>(capacity, 0x7FFFFFFF));
  m_buffer.reserve(capacity);
  AdviseRoomAhead(m_buffer);
}

void CVazWriter::Append(const void* data, size_t n) {
  Reserve(n);
  const auto* p = static_cast<const uint8_t*>(data);
  m_buffer.insert(m_buffer.end(), p, p + n);
}

void CVazWriter::WriteValue(uint32_t value, int n) {
  // Most of a save is values of one to four bytes: after the one capacity
  // check each byte is a store, where a ranged insert cost a copy call per
  // value (three quarters of a save).
  Reserve(static_cast<size_t>(n));
  for (int shift = 8 * (n - 1); shift >= 0; shift -= 8)
    m_buffer.push_back(static_cast<uint8_t>(value >> shift));
}

void CVazWriter::WriteFileHeader() {
  // A whole image starts here. A large one takes room for about as much as
  // the last one at once: its doublings would copy it and, the buffer being
  // mapped afresh each time at that size, fault in twice its pages. A small
  // one grows in memory that the allocator hands back from earlier saves.
  constexpr size_t kLargeImage = size_t{16} << 20;
  const size_t expected = vaz::LastImageLength();
  if (expected >= kLargeImage && expected > m_buffer.size())
    Reserve(expected - m_buffer.size() + expected / 8);
  WriteU32(CVazReader::kMagicVaz);
  WriteU16(kVersion);
}

void CVazWriter::BeginChunk(ChunkTag tag, ObjectId id) {
  m_openRecord = GetLength();
  WriteU32(tag);
  WriteU16(0);
  WriteU32(id);
}

void CVazWriter::EndChunk() {
  if (m_openRecord < 0) return;
  const size_t length = m_buffer.size() - static_cast<size_t>(m_openRecord);
  if (length > 0xFFFF) m_overflow = true;
  m_buffer[static_cast<size_t>(m_openRecord) + 4] = static_cast<uint8_t>(length >> 8);
  m_buffer[static_cast<size_t>(m_openRecord) + 5] = static_cast<uint8_t>(length);
  m_openRecord = -1;
}

void CVazWriter::WriteRaw(const void* data, size_t n) {
  Append(data, n);
}

void CVazWriter::WriteBytes(const void* data, size_t n) {
  n = std::min(n, kMaxCounted);
  WriteU16(static_cast<uint16_t>(n));
  Append(data, n);
}

void CVazWriter::WriteBytesU16(const void* data, size_t n) {
  n &= 0xFFFF;
  WriteU16(static_cast<uint16_t>(n));
  Append(data, n);
}

void CVazWriter::WriteStdString(std::string_view text) {
  const std::string bytes = nv::Utf8ToCp1252(text);
  WriteBytes(bytes.data(), bytes.size());
}

void CVazWriter::WriteIdList(const std::vector<ObjectId>& ids) {
  const size_t n = std::min(ids.size(), kMaxCounted);
  Reserve(2 + 4 * n);
  WriteU16(static_cast<uint16_t>(n));
  for (size_t i = 0; i < n; ++i) WriteU32(ids[i]);
}

void CVazWriter::WriteFixedField(std::string_view utf8, size_t fieldSize) {
  std::string field = nv::Utf8ToCp1252(utf8);
  field.resize(fieldSize, '\0');
  WriteBytes(field.data(), fieldSize);
}

void CVazWriter::WriteLogFont(const LOGFONTA& f) {
  for (int32_t v : {f.lfHeight, f.lfWidth, f.lfEscapement, f.lfOrientation, f.lfWeight})
    WriteI32(v);
  for (uint8_t v : {f.lfItalic, f.lfUnderline, f.lfStrikeOut, f.lfCharSet, f.lfOutPrecision,
                    f.lfClipPrecision, f.lfQuality, f.lfPitchAndFamily})
    WriteU8(v);
  WriteBytes(f.lfFaceName, strnlen(f.lfFaceName, LOGFONTA::kFaceSize));
}

bool CVazWriter::SaveToFile(std::string* error) {
  if (m_overflow) {
    if (error) *error = "a record of the score is too large for the VAZ format";
    return false;
  }
  if (m_path.empty()) {
    if (error) *error = "no file name";
    return false;
  }
  return nv::WriteFileAtomically(m_path, m_buffer.data(), m_buffer.size(), error);
}

int32_t CVazWriter::CopyBufferTo(CVazReader& reader) const {
  reader.m_buffer = m_buffer;
  reader.m_position = 0;
  reader.m_failed = false;
  return GetLength();
}
