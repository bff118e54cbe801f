#pragma once
// Builds VAZ images for tests record by record, so that frame and corruption
// cases say what they mean instead of patching bytes at computed offsets.
#include <cstdint>
#include <functional>
#include <vector>

#include "model/score_types.h"
#include "vazfile/vaz_writer.h"

namespace nv::test {

class VazBuilder {
 public:
  using Body = std::function<void(CVazWriter&)>;

  // Starts with the file header.
  explicit VazBuilder(uint16_t version = CVazWriter::kVersion, ChunkTag magic = MakeTag("VAZ ")) {
    m_writer.WriteU32(magic);
    m_writer.WriteU16(version);
  }
  // No header: a run of records as a clipboard or a part copy holds them.
  struct NoHeader {};
  explicit VazBuilder(NoHeader) {}

  // A record whose body the callback writes; the frame gets its true length.
  VazBuilder& Record(ChunkTag tag, ObjectId id, const Body& body = {}) {
    m_writer.BeginChunk(tag, id);
    if (body) body(m_writer);
    m_writer.EndChunk();
    return *this;
  }
  // A record whose length field says `length`, whatever the body holds.
  VazBuilder& RecordWithLength(ChunkTag tag, ObjectId id, uint16_t length,
                               const std::vector<uint8_t>& body = {}) {
    m_writer.WriteU32(tag);
    m_writer.WriteU16(length);
    m_writer.WriteU32(id);
    m_writer.WriteRaw(body.data(), body.size());
    return *this;
  }
  VazBuilder& Raw(const std::vector<uint8_t>& bytes) {
    m_writer.WriteRaw(bytes.data(), bytes.size());
    return *this;
  }

  // Where the next record starts.
  size_t Offset() const { return m_writer.Bytes().size(); }
  std::vector<uint8_t> Bytes() const { return m_writer.Bytes(); }
  // The image without its last n bytes.
  std::vector<uint8_t> BytesCutBy(size_t n) const {
    std::vector<uint8_t> bytes = m_writer.Bytes();
    bytes.resize(bytes.size() > n ? bytes.size() - n : 0);
    return bytes;
  }

 private:
  CVazWriter m_writer;
};

}  // namespace nv::test
