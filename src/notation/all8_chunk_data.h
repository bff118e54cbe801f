#pragma once
// The data object of an ottava line over the stems it covers. Kind 5 sounds
// an octave higher than written, every other kind an octave lower. Its
// markers, body, drawing and edits come with the spanner family.
#include <cstdint>

#include "notation/long_chunk_data.h"

class CAll8ChunkData : public CLongChunkData {
 public:
  static constexpr int32_t kOctaveUp = 5;

  int32_t GetKind() const { return m_kind; }
  void SetKind(int32_t kind) { m_kind = kind; }
  // +1 or -1 octaves.
  int32_t GetOctaveShift() const { return m_kind == kOctaveUp ? 1 : -1; }

 protected:
  explicit CAll8ChunkData(ObjectId id) : CLongChunkData(MakeTag("al8-"), id) {}

 private:
  int32_t m_kind = kOctaveUp;
};
