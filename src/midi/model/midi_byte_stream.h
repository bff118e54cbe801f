#pragma once
// The byte form of MIDI events as standard MIDI files hold them: a writer
// that appends bytes, big-endian numbers and variable-length quantities, and
// a bounds-checked reader over bytes held in memory. A read past the end
// reads zeros, leaves the position at the end and marks the reader failed
// for good, so that a truncated or crafted event body stops its read instead
// of reading outside the buffer. Every event writes and reads its own bytes
// through these two; the file reader and writer only frame them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CMidiByteWriter {
 public:
  void WriteByte(uint8_t value) { m_bytes.push_back(value); }
  void WriteBytes(const std::vector<uint8_t>& bytes);
  void WriteBytes(const uint8_t* data, size_t count);
  // Groups of 7 bits, most significant first, 0x80 on every byte but the
  // last: 0..127 is one byte, a 32-bit value takes up to five.
  void WriteVarLen(uint32_t value);
  void WriteBE16(uint16_t value);
  // The low 24 bits, high byte first.
  void WriteBE24(uint32_t value);
  void WriteBE32(uint32_t value);
  void WriteLE32(uint32_t value);
  // Overwrites four bytes written before (a chunk length known only once
  // its body is written); nothing when they lie past the end.
  void PatchBE16(size_t offset, uint16_t value);
  void PatchBE32(size_t offset, uint32_t value);
  void PatchLE32(size_t offset, uint32_t value);
  void PatchBytes(size_t offset, const uint8_t* data, size_t count);
  // The bytes of the text as they are, without length.
  void WriteString(const std::string& text);

  const std::vector<uint8_t>& GetBytes() const { return m_bytes; }
  size_t GetSize() const { return m_bytes.size(); }
  void Clear() { m_bytes.clear(); }

 private:
  std::vector<uint8_t> m_bytes;
};

class CMidiByteReader {
 public:
  // The longest variable-length quantity a standard MIDI file holds.
  static constexpr int kMaxVarLenBytes = 4;

  // Reads the bytes in place: they must outlive the reader.
  CMidiByteReader(const uint8_t* data, size_t size) : m_pData(data), m_size(size) {}
  explicit CMidiByteReader(const std::vector<uint8_t>& bytes)
      : m_pData(bytes.data()), m_size(bytes.size()) {}

  // Inline: a file read asks for every byte of the file through it.
  uint8_t ReadByte() {
    if (m_position >= m_size) {
      Fail();
      return 0;
    }
    return m_pData[m_position++];
  }
  // Two bytes (the data bytes of most messages) with one bounds check; near
  // the end the same as two ReadByte calls.
  void ReadPair(uint8_t& first, uint8_t& second) {
    if (m_size - m_position < 2) {
      first = ReadByte();
      second = ReadByte();
      return;
    }
    first = m_pData[m_position];
    second = m_pData[m_position + 1];
    m_position += 2;
  }
  // Appends nothing and fails when fewer than `count` bytes remain (the
  // position then moves to the end); else the next `count` bytes.
  std::vector<uint8_t> ReadBytes(size_t count);
  // A variable-length quantity of at most four bytes; a longer one reads as
  // 0 and fails the reader. Inline for the one-byte numbers that most delta
  // times of a file are.
  uint32_t ReadVarLen() {
    if (m_failed || m_position >= m_size || m_pData[m_position] & 0x80) return ReadLongVarLen();
    return m_pData[m_position++];
  }
  uint32_t ReadBE16() { return ReadBigEndian(2); }
  uint32_t ReadBE24() { return ReadBigEndian(3); }
  uint32_t ReadBE32() { return ReadBigEndian(4); }
  // Four bytes, least significant first; 0 and failed when fewer remain.
  uint32_t ReadLE32();
  // Moves on, failing when fewer bytes remain.
  void Skip(size_t count);
  // Moves to an offset from the start (the end included); an offset beyond
  // the end fails the reader.
  void Seek(size_t position) {
    if (position > m_size)
      Fail();
    else
      m_position = position;
  }
  // The byte `ahead` places after the position, without moving; 0 past the
  // end (the reader does not fail).
  uint8_t PeekByte(size_t ahead = 0) const {
    return ahead < GetRemaining() ? m_pData[m_position + ahead] : 0;
  }
  bool AtEnd() const { return m_position >= m_size; }
  // The next `count` bytes in place when that many remain, else null with
  // the reader unchanged (a failed reader has none left). A short item read
  // from it takes one bounds check where a byte at a time took one each;
  // Advance then moves past the bytes it used.
  const uint8_t* Window(size_t count) const {
    return GetRemaining() >= count ? m_pData + m_position : nullptr;
  }
  // Moves past bytes of the window just taken: `count` is at most its size.
  void Advance(size_t count) { m_position += count; }

  size_t GetPosition() const { return m_position; }
  size_t GetSize() const { return m_size; }
  size_t GetRemaining() const { return m_size - m_position; }
  bool Failed() const { return m_failed; }
  // Whether the failure was a variable-length quantity of more than four
  // bytes (rather than bytes running out).
  bool FailedOnOverlongNumber() const { return m_overlongNumber; }

 private:
  // Marks the reader failed and moves to the end.
  void Fail();
  uint32_t ReadLongVarLen();
  // `count` bytes, most significant first; 0 and failed when fewer remain.
  uint32_t ReadBigEndian(size_t count);

  const uint8_t* m_pData;
  size_t m_size;
  size_t m_position = 0;
  bool m_failed = false;
  bool m_overlongNumber = false;
};
