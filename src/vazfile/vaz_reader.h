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

class IScoreDocument;
class CVazWriter;
class TIdGroup;
struct LOGFONTA;

// The 10-byte frame in front of every record.
struct TVazRecordHeader {
  static constexpr int32_t kSize = 10;
  int32_t start = 0;  // offset of the record's first byte
  ChunkTag tag = 0;
  uint16_t length = 0;  // of the whole record, header included
  ObjectId id = 0;
  int64_t End() const { return int64_t{start} + length; }
  bool operator==(const TVazRecordHeader&) const = default;
};

// Why a record frame cannot be followed.
enum class VazFrameError {
  kNone,
  kTruncatedHeader,    // fewer than 10 bytes remain
  kLengthBelowHeader,  // a length below 10 would not move the reader on
  kPastEnd,            // the record claims more bytes than remain
};
const char* DescribeFrameError(VazFrameError error);

class CVazReader {
 public:
  static constexpr uint32_t kMagicVaz = MakeTag("VAZ ");
  static constexpr uint32_t kMagicVazN = MakeTag("VAZN");

  // A reader for a file; nothing is read until LoadFile.
  CVazReader(std::string path, IScoreDocument* document);
  // A reader over a copy of a writer's bytes: magic "VAZ ", version 530, no
  // header to read.
  CVazReader(const CVazWriter& writer, IScoreDocument* document);
  // A reader over given bytes (tests, tools, the clipboard), version 530.
  CVazReader(std::vector<uint8_t> bytes, IScoreDocument* document);

  // The largest VAZ file read; real scores stay far below it.
  static constexpr size_t kMaxFileBytes = 64 * 1024 * 1024;

  // Reads the file into the buffer. The header is looked at first: a file
  // that does not start with a VAZ magic is not read further (only its first
  // bytes are kept, and ReadHeader then tells what they are). False, with
  // GetError telling why, when the file cannot be read, is not a regular
  // file, or is larger than kMaxFileBytes.
  bool LoadFile();
  const std::string& GetError() const { return m_error; }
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
  // The fixed-width reads are inline: a load makes millions of them.
  uint8_t ReadU8() {
    if (!Take(1)) return 0;
    return m_buffer[static_cast<size_t>(m_position++)];
  }
  uint16_t ReadU16() {
    if (!Take(2)) return 0;
    const uint8_t* p = m_buffer.data() + m_position;
    m_position += 2;
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
  }
  uint32_t ReadU32() {
    if (!Take(4)) return 0;
    const uint8_t* p = m_buffer.data() + m_position;
    m_position += 4;
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
  }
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
  void ReadIdList(TIdGroup out);
  // A counted string read into a fixed field of `fieldSize` Windows-1252
  // bytes (at most 64): the field's text up to its first NUL, as UTF-8.
  std::string ReadFixedFieldText(size_t fieldSize);
  // A font field by field: five i32 (height, width, escapement, orientation,
  // weight), eight u8 (italic ... pitch and family) and the counted face
  // name, of which the 32-byte face field keeps what fits.
  void ReadLogFont(LOGFONTA& font);

  // Guards a stored count before anything is allocated for it: true when
  // what remains can hold `count` items of at least `minBytesEach` bytes;
  // otherwise the reader is marked failed, moves to the end and answers
  // false. Inline: every list of a record asks, with a constant size.
  bool CheckCount(uint64_t count, size_t minBytesEach) {
    if (minBytesEach == 0 || count <= static_cast<uint64_t>(Remaining()) / minBytesEach)
      return true;
    Fail();
    return false;
  }
  // Whether the record read last (the whole buffer when none was) holds n
  // more bytes from the position: fields that later versions appended to a
  // record are read only when they are there.
  bool RecordHasRoom(size_t n) const;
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
  IScoreDocument* GetDocument() const { return m_pDocument; }

 private:
  // Checks that n bytes remain; otherwise fails and moves to the end.
  bool Take(size_t n) {
    if (n <= static_cast<size_t>(Remaining())) return true;
    Fail();
    return false;
  }
  void Fail();

  std::vector<uint8_t> m_buffer;
  std::string m_path;
  std::string m_error;
  int32_t m_position = 0;
  int64_t m_recordEnd = -1;  // end of the record read last; -1 before any
  IScoreDocument* m_pDocument = nullptr;
  uint32_t m_magic = 0;
  uint16_t m_version = 0;
  bool m_failed = false;

  friend class CVazWriter;
};
