#pragma once
// Builds a VAZ image in memory: big-endian primitives, the file header and
// the chunk record frame. A file is saved with one write at the end.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/score_types.h"
#include "vazfile/vaz_versions.h"

class CVazReader;
struct LOGFONTA;

class CVazWriter {
 public:
  static constexpr uint16_t kVersion = vaz::kCurrent;
  static constexpr int32_t kInitialCapacity = 102400;
  static constexpr size_t kMaxCounted = 0xFFFF;

  explicit CVazWriter(std::string path = {});

  // Appends the low n bytes (n = 1, 2 or 4) of the value, most significant first.
  void WriteValue(uint32_t value, int n);
  void WriteU8(uint8_t v) { WriteValue(v, 1); }
  void WriteU16(uint16_t v) { WriteValue(v, 2); }
  void WriteU32(uint32_t v) { WriteValue(v, 4); }
  void WriteI16(int16_t v) { WriteValue(static_cast<uint16_t>(v), 2); }
  void WriteI32(int32_t v) { WriteValue(static_cast<uint32_t>(v), 4); }

  // "VAZ " and version 530.
  void WriteFileHeader();

  // Opens a record: tag, a length placeholder and the object id. Records never
  // nest; EndChunk stores the length of the whole record.
  void BeginChunk(ChunkTag tag, ObjectId id);
  void EndChunk();

  // Bytes in order, without a count.
  void WriteRaw(const void* data, size_t n);
  // Counted byte block (u16 n, n bytes); more than 65535 bytes are cut to 65535.
  void WriteBytes(const void* data, size_t n);
  // Counted byte block whose count is cut to its low 16 bits.
  void WriteBytesU16(const void* data, size_t n);
  // Counted string: the UTF-8 text stored in Windows-1252, no terminator.
  void WriteStdString(std::string_view text);
  // Id list: u16 n, n x u32.
  void WriteIdList(const std::vector<ObjectId>& ids);
  // A fixed field: counted block of exactly `fieldSize` bytes holding the
  // text in Windows-1252, cut or zero-padded to the field.
  void WriteFixedField(std::string_view utf8, size_t fieldSize);
  // A font field by field (see CVazReader::ReadLogFont); the face name is
  // stored without its terminator.
  void WriteLogFont(const LOGFONTA& font);

  // Writing only the selected objects (the clipboard's copy): containers
  // then list only their copy-marked children.
  bool IsSelectionOnly() const { return m_selectionOnly; }
  void SetSelectionOnly(bool value) { m_selectionOnly = value; }

  // Saves the whole image to the path, safely (see nv::WriteFileAtomically).
  // False, with the reason in `error`, when the file cannot be written or
  // when a record was too long for its 16-bit length field (the image would
  // not read back).
  bool SaveToFile(std::string* error = nullptr);

  // Gives the reader a copy of the written bytes; answers the length.
  int32_t CopyBufferTo(CVazReader& reader) const;

  const std::vector<uint8_t>& Bytes() const { return m_buffer; }
  int32_t GetLength() const { return static_cast<int32_t>(m_buffer.size()); }
  int32_t GetCapacity() const { return m_capacity; }
  const std::string& GetPath() const { return m_path; }
  // A record reached 65536 bytes or more: its length field cannot hold it.
  bool HasOverflow() const { return m_overflow; }

 private:
  void Reserve(size_t n);
  void Append(const void* data, size_t n);

  std::vector<uint8_t> m_buffer;
  int32_t m_capacity = kInitialCapacity;
  int32_t m_openRecord = -1;
  std::string m_path;
  bool m_overflow = false;
  bool m_selectionOnly = false;
};
