#pragma once
// The data object of a tuplet: count notes in the time of n, over the
// duration chunks it covers (each of which keeps the tuplet in its own list
// and scales its length by the ratio). Its markers, segments, body, drawing
// and edits come with the spanner family.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "notation/long_chunk_data.h"

class CDurationChunk;

class CTupletChunkData : public CLongChunkData {
 public:
  static constexpr int32_t kDefaultCount = 3;
  static constexpr int32_t kDefaultInTheTimeOf = 2;

  int32_t GetCount() const { return m_count; }
  int32_t GetInTheTimeOf() const { return m_inTheTimeOf; }
  void SetRatio(int32_t count, int32_t inTheTimeOf) {
    m_count = count;
    m_inTheTimeOf = inTheTimeOf;
  }
  // The voice it applies to; -1 every voice.
  int32_t GetVoice() const { return m_voice; }

  const std::vector<CDurationChunk*>& GetCovered() const { return m_covered; }
  void AddCovered(CDurationChunk* chunk) {
    if (std::find(m_covered.begin(), m_covered.end(), chunk) == m_covered.end())
      m_covered.push_back(chunk);
  }
  // A covered chunk that goes away.
  void RemoveCovered(CDurationChunk* chunk) {
    m_covered.erase(std::remove(m_covered.begin(), m_covered.end(), chunk), m_covered.end());
  }

 protected:
  explicit CTupletChunkData(ObjectId id) : CLongChunkData(MakeTag("tup-"), id) {}

 private:
  std::vector<CDurationChunk*> m_covered;
  int32_t m_count = kDefaultCount;
  int32_t m_inTheTimeOf = kDefaultInTheTimeOf;
  int32_t m_voice = -1;
};
