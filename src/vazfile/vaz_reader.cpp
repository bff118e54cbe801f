/*
 * Decodes a VAZ image from one buffer through a single position that the reads move forward. A
 * reader gets its bytes from a file, from a writer or from a given vector; for a file, LoadFile
 * comes first, then ReadHeader, then the record frames and their fields. Counted strings, blocks
 * and id lists start with a 16-bit count that is checked against the remaining bytes before it is
 * used. A failed check sets a flag that stays set, so a caller can read a group of fields and ask
 * Failed afterwards.
 */
#include "vazfile/vaz_reader.h"

#include <algorithm>
#include <cstring>

#include "model/reference_groups.h"
#include "platform/byte_order.h"
#include "platform/codepage.h"
#include "platform/file_io.h"
#include "platform/gdi_types.h"
#include "vazfile/vaz_writer.h"

CVazReader::CVazReader(std::string path, IScoreDocument* document)
    : m_path(std::move(path)), m_pDocument(document) {}

// Magic and version are preset because ReadHeader is not called on these bytes; the writer fills
// the private buffer as a friend.
CVazReader::CVazReader(const CVazWriter& writer, IScoreDocument* document)
    : m_pDocument(document), m_magic(kMagicVaz), m_version(CVazWriter::kVersion) {
  writer.CopyBufferTo(*this);
}

CVazReader::CVazReader(std::vector<uint8_t> bytes, IScoreDocument* document)
    : m_buffer(std::move(bytes)),
      m_pDocument(document),
      m_magic(kMagicVaz),
      m_version(CVazWriter::kVersion) {}

// The bytes go into a local vector first, so a failed read leaves the reader's earlier buffer and
// position as they were and changes only the error text.
bool CVazReader::LoadFile() {
  std::vector<uint8_t> bytes;
  m_error.clear();
  if (!nv::ReadFilePrefix(m_path, 6, bytes, &m_error)) return false;
  const bool vaz = bytes.size() >= 4 && (nv::GetBe32(bytes.data()) == kMagicVaz ||
                                         nv::GetBe32(bytes.data()) == kMagicVazN);
  if (vaz && !nv::ReadWholeFile(m_path, bytes, kMaxFileBytes, &m_error)) return false;
  m_buffer = std::move(bytes);
  m_position = 0;
  m_failed = false;
  return true;
}

bool CVazReader::ReadHeader() {
  if (Remaining() < 6) {
    m_failed = true;
    m_position = GetSize();
    return false;
  }
  m_magic = ReadU32();
  m_version = ReadU16();
  return true;
}

void CVazReader::Fail() {
  m_failed = true;
  m_position = GetSize();
}

void CVazReader::ReadValue(void* destination, int n) {
  auto* dest = static_cast<uint8_t*>(destination);
  if (!Take(static_cast<size_t>(n))) {
    std::memset(dest, 0, static_cast<size_t>(n));
    return;
  }
  // Reverses the file order for a little-endian host: the bytes 02 12 are stored as 12 02, which a
  // 16-bit field then reads as 0x0212, or 530.
  for (int i = 0; i < n; ++i) dest[i] = m_buffer[static_cast<size_t>(m_position + n - 1 - i)];
  m_position += n;
}

void CVazReader::ReadRaw(void* destination, size_t n) {
  if (!Take(n)) {
    if (n > 0) std::memset(destination, 0, n);
    return;
  }
  if (n > 0) std::memcpy(destination, m_buffer.data() + m_position, n);
  m_position += static_cast<int32_t>(n);
}

// With a count of 40 and a capacity of 32, 32 bytes are copied and the position moves by 40, so
// the next field still lines up. A failed or shorter read leaves the rest of the destination
// untouched, so callers zero it beforehand.
void CVazReader::ReadStringN(char* destination, size_t capacity) {
  const size_t n = ReadU16();
  if (!Take(n)) return;
  if (n > 0 && capacity > 0)
    std::memcpy(destination, m_buffer.data() + m_position, std::min(n, capacity));
  m_position += static_cast<int32_t>(n);
}

std::string CVazReader::ReadStdString() {
  const size_t n = ReadU16();
  if (!Take(n)) return {};
  const char* p = reinterpret_cast<const char*>(m_buffer.data() + m_position);
  m_position += static_cast<int32_t>(n);
  const std::string_view bytes(p, n);
  // Without a NUL, find gives npos and substr keeps the whole string.
  return nv::Cp1252ToUtf8(bytes.substr(0, bytes.find('\0')));
}

void CVazReader::ReadByteVector(std::vector<uint8_t>& out) {
  const size_t n = ReadU16();
  // Cleared before the check, so a failed read gives an empty vector and not the caller's old
  // bytes.
  out.clear();
  if (!Take(n)) return;
  const auto begin = m_buffer.begin() + m_position;
  out.assign(begin, begin + static_cast<std::ptrdiff_t>(n));
  m_position += static_cast<int32_t>(n);
}

namespace {

template <class Ids>
void ReadIds(CVazReader& reader, Ids& out) {
  const size_t n = reader.ReadU16();
  // The count is checked against what remains before anything is allocated;
  // the ids then come in one copy and are put in host order in place.
  if (!reader.CheckCount(n, 4)) {
    out.clear();
    return;
  }
  out.assign(n, 0);
  reader.ReadRaw(out.data(), n * sizeof(ObjectId));
  for (ObjectId& id : out) id = nv::GetBe32(reinterpret_cast<const uint8_t*>(&id));
}

}  // namespace

void CVazReader::ReadIdList(std::vector<ObjectId>& out) {
  ReadIds(*this, out);
}

void CVazReader::ReadIdList(TIdGroup out) {
  ReadIds(*this, out);
}

std::string CVazReader::ReadFixedFieldText(size_t fieldSize) {
  char field[64] = {};
  fieldSize = std::min(fieldSize, sizeof field);
  ReadStringN(field, fieldSize);
  return nv::FixedFieldText(field, fieldSize);
}

void CVazReader::ReadLogFont(LOGFONTA& f) {
  for (int32_t* v : {&f.lfHeight, &f.lfWidth, &f.lfEscapement, &f.lfOrientation, &f.lfWeight})
    *v = ReadI32();
  for (uint8_t* v : {&f.lfItalic, &f.lfUnderline, &f.lfStrikeOut, &f.lfCharSet, &f.lfOutPrecision,
                     &f.lfClipPrecision, &f.lfQuality, &f.lfPitchAndFamily})
    *v = ReadU8();
  std::memset(f.lfFaceName, 0, LOGFONTA::kFaceSize);
  ReadStringN(f.lfFaceName, LOGFONTA::kFaceSize);
}

void CVazReader::Skip(size_t n) {
  if (Take(n)) m_position += static_cast<int32_t>(n);
}

// Clamped in 64 bits before narrowing, so a large offset cannot wrap. The failed flag stays as it
// is.
void CVazReader::SetPosition(int64_t position) {
  m_position = static_cast<int32_t>(std::clamp<int64_t>(position, 0, GetSize()));
}

const char* DescribeFrameError(VazFrameError error) {
  switch (error) {
    case VazFrameError::kNone: return "no error";
    case VazFrameError::kTruncatedHeader: return "truncated record header";
    case VazFrameError::kLengthBelowHeader: return "record length below 10";
    case VazFrameError::kPastEnd: return "record runs past the end of the file";
  }
  return "unknown error";
}

VazFrameError CVazReader::ReadRecordHeader(TVazRecordHeader& header) {
  header.start = m_position;
  if (Remaining() < TVazRecordHeader::kSize) {
    m_failed = true;
    m_position = GetSize();
    return VazFrameError::kTruncatedHeader;
  }
  header.tag = ReadU32();
  header.length = ReadU16();
  header.id = ReadU32();
  VazFrameError error = VazFrameError::kNone;
  // Header length counts its own 10 bytes: a record at 100 with length 30 ends at 130, which is
  // past the end of a 120-byte buffer.
  if (header.length < TVazRecordHeader::kSize)
    error = VazFrameError::kLengthBelowHeader;
  else if (header.End() > GetSize())
    error = VazFrameError::kPastEnd;
  if (error != VazFrameError::kNone) {
    m_failed = true;
    m_position = GetSize();
  } else {
    // Set only for a sound frame; RecordHasRoom measures against it.
    m_recordEnd = header.End();
  }
  return error;
}

// With the record ending at 130 and the position at 126, 4 bytes fit and 5 do not. The signed
// difference also answers false once the position has passed the record's end.
bool CVazReader::RecordHasRoom(size_t n) const {
  const int64_t end = m_recordEnd >= 0 ? m_recordEnd : GetSize();
  return !m_failed && end - m_position >= static_cast<int64_t>(n);
}
