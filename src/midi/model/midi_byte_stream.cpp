/*
 * Encodes numbers and raw bytes into a growing buffer and decodes them from memory. Writing
 * appends at the end, while the patch functions overwrite bytes already there and leave the size
 * alone. Multi-byte reads compare the count with what remains before touching the data, and a
 * shortfall goes through Fail, which leaves nothing to read.
 */
#include "midi/model/midi_byte_stream.h"

#include <algorithm>

void CMidiByteWriter::WriteBytes(const std::vector<uint8_t>& bytes) {
  m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

void CMidiByteWriter::WriteBytes(const uint8_t* data, size_t count) {
  if (data) m_bytes.insert(m_bytes.end(), data, data + count);
}

// 200 splits into the groups 0x48 and 0x01, lowest first, and goes out reversed as 0x81 0x48. The
// loop body runs once even for 0, giving one zero byte. Values above 0x0FFFFFFF take five bytes,
// more than CMidiByteReader accepts.
void CMidiByteWriter::WriteVarLen(uint32_t value) {
  uint8_t groups[5];
  int count = 0;
  do {
    groups[count++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (count > 1) WriteByte(groups[--count] | 0x80);
  WriteByte(groups[0]);
}

void CMidiByteWriter::WriteBE16(uint16_t value) {
  WriteByte(static_cast<uint8_t>(value >> 8));
  WriteByte(static_cast<uint8_t>(value));
}

void CMidiByteWriter::WriteBE24(uint32_t value) {
  WriteByte(static_cast<uint8_t>(value >> 16));
  WriteByte(static_cast<uint8_t>(value >> 8));
  WriteByte(static_cast<uint8_t>(value));
}

void CMidiByteWriter::WriteBE32(uint32_t value) {
  WriteBE16(static_cast<uint16_t>(value >> 16));
  WriteBE16(static_cast<uint16_t>(value));
}

void CMidiByteWriter::WriteLE32(uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) WriteByte(static_cast<uint8_t>(value >> shift));
}

void CMidiByteWriter::PatchBytes(size_t offset, const uint8_t* data, size_t count) {
  // The offset is tested first so that the subtraction cannot wrap. In a buffer of 10 bytes,
  // patching 4 bytes at offset 8 changes nothing, not even the two that would fit.
  if (!data || offset > m_bytes.size() || m_bytes.size() - offset < count) return;
  std::copy(data, data + count, m_bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

void CMidiByteWriter::PatchBE16(size_t offset, uint16_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  PatchBytes(offset, bytes, 2);
}

void CMidiByteWriter::PatchBE32(size_t offset, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                            static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  PatchBytes(offset, bytes, 4);
}

void CMidiByteWriter::PatchLE32(size_t offset, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  PatchBytes(offset, bytes, 4);
}

void CMidiByteWriter::WriteString(const std::string& text) {
  m_bytes.insert(m_bytes.end(), text.begin(), text.end());
}

void CMidiByteReader::Fail() {
  m_failed = true;
  m_position = m_size;
}

std::vector<uint8_t> CMidiByteReader::ReadBytes(size_t count) {
  if (count > GetRemaining()) {
    Fail();
    return {};
  }
  std::vector<uint8_t> bytes(m_pData + m_position, m_pData + m_position + count);
  m_position += count;
  return bytes;
}

uint32_t CMidiByteReader::ReadLongVarLen() {
  uint32_t value = 0;
  for (int i = 0; i < kMaxVarLenBytes; ++i) {
    const uint8_t byte = ReadByte();
    // ReadByte returns 0 at the end, which would otherwise pass for the last byte of the number.
    if (m_failed) return 0;
    value = value << 7 | (byte & 0x7F);
    if ((byte & 0x80) == 0) return value;
  }
  m_overlongNumber = true;
  Fail();
  return 0;
}

uint32_t CMidiByteReader::ReadLE32() {
  if (GetRemaining() < 4) {
    Fail();
    return 0;
  }
  uint32_t value = 0;
  // Widened before the shift: a plain byte promotes to int, where a top bit shifted by 24 would
  // reach the sign.
  for (int i = 0; i < 4; ++i) value |= uint32_t{m_pData[m_position++]} << (8 * i);
  return value;
}

uint32_t CMidiByteReader::ReadBigEndian(size_t count) {
  if (count > GetRemaining()) {
    Fail();
    return 0;
  }
  uint32_t value = 0;
  // The bytes 0x01 0xE0 give 1, then 1 x 256 + 224 = 480.
  for (size_t i = 0; i < count; ++i) value = value << 8 | m_pData[m_position++];
  return value;
}

void CMidiByteReader::Skip(size_t count) {
  // Skipping exactly what remains stops at the end without failing.
  if (count > GetRemaining())
    Fail();
  else
    m_position += count;
}
