#pragma once
// Reads a VAZ image held whole in memory: big-endian primitives, the file
// header and record frames. Every read is bounds-checked: a read that would
// pass the end of the buffer reads zeros, leaves the position at the end and
// marks the reader failed, so that a truncated or crafted file stops its load
// instead of reading outside the buffer.
#include <cstdint>
#include <string>
#include <vector>

#include "model/score_types.h"

class CNotevander4Doc;
class CVazWriter;

// The 10-byte frame in front of every record.
struct TVazRecordHeader {
  static constexpr int32_t kSize = 10;
  int32_t start = 0;  // offset of the record's first byte
  ChunkTag tag = 0;
  uint16_t length = 0;  // of the whole record, header included
  ObjectId id = 0;
  int64_t End() const { return int64_t{start} + length; }
};

// Why a record frame cannot be followed.
enum class VazFrameError {
  kNone,
  kTruncatedHeader,  // fewer than 10 bytes remain
  kLengthBelowHeader,  // a length below 10 would not move the reader on
  kPastEnd,  // the record claims more bytes than remain
};
const char* DescribeFrameError(VazFrameError error);

class CVazReader {
 public:
  static constexpr uint32_t kMagicVaz = MakeTag("VAZ ");
  static constexpr uint32_t kMagicVazN = MakeTag("VAZN");

  // A reader for a file; nothing is read until LoadFile.
  CVazReader(std::string path, CNotevander4Doc* document);
  // A reader over a copy of a writer's bytes: magic "VAZ ", version 530, no
  // header to read.
  CVazReader(const CVazWriter& writer, CNotevander4Doc* document);
  // A reader over given bytes (tests, tools, the clipboard), version 530.
  CVazReader(std::vector<uint8_t> bytes, CNotevander4Doc* document);

  // Reads the whole file into the buffer; false when it cannot be read.
  bool LoadFile();
  // Reads the frame of the record at the position. On a fault the position
  // moves to the end of the buffer and the reader is marked failed; the
  // header fields read so far are kept for the message.
  VazFrameError ReadRecordHeader(TVazRecordHeader& header);

  // Reads magic and version; false when fewer than 6 bytes remain.
  bool ReadHeader();
  bool HasValidMagic() const { return m_magic == kMagicVaz || m_magic == kMagicVazN; }

  // Reads n bytes (1, 2 or 4) big-endian into the low n bytes of the
  // destination, leaving its higher bytes as they were.
  void ReadValue(void* destination, int n);
  uint8_t ReadU8();
  uint16_t ReadU16();
  uint32_t ReadU32();
  int16_t ReadI16() { return static_cast<int16_t>(ReadU16()); }
  int32_t ReadI32() { return static_cast<int32_t>(ReadU32()); }

  // n bytes in file order.
  void ReadRaw(void* destination, size_t n);
  // A counted string: copies min(n, capacity) bytes, advances past all n;
  // nothing is appended.
  void ReadStringN(char* destination, size_t capacity);
  // A counted string up to its first NUL, converted from Windows-1252 to UTF-8.
  std::string ReadStdString();
  // A counted block of bytes as stored.
  void ReadByteVector(std::vector<uint8_t>& out);
  // u16 count, then count x u32.
  void ReadIdList(std::vector<ObjectId>& out);
  // Moves on by n bytes (bounded like a read).
  void Skip(size_t n);

  int32_t GetPosition() const { return m_position; }
  // Clamped to the buffer.
  void SetPosition(int64_t position);
  int32_t GetSize() const { return static_cast<int32_t>(m_buffer.size()); }
  int32_t Remaining() const { return GetSize() - m_position; }
  bool AtEnd() const { return m_position >= GetSize(); }

  // A read passed the end of the buffer, or a caller reported corrupt data.
  bool Failed() const { return m_failed; }
  void SetFailed() { m_failed = true; }

  uint32_t GetMagic() const { return m_magic; }
  uint16_t GetVersion() const { return m_version; }
  void SetVersion(uint16_t version) { m_version = version; }
  const std::string& GetPath() const { return m_path; }
  CNotevander4Doc* GetDocument() const { return m_pDocument; }

 private:
  // Checks that n bytes remain; otherwise fails and moves to the end.
  bool Take(size_t n);

  std::vector<uint8_t> m_buffer;
  std::string m_path;
  int32_t m_position = 0;
  CNotevander4Doc* m_pDocument = nullptr;
  uint32_t m_magic = 0;
  uint16_t m_version = 0;
  bool m_failed = false;

  friend class CVazWriter;
};
