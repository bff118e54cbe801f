#pragma once
// The data object of a beam: the stems it joins, left to right, and the
// voice it belongs to. Its levels, layout, body, drawing and edits come
// with the spanner family.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "notation/long_chunk_data.h"

class CStemChunk;

class CBeamChunkData : public CLongChunkData {
 public:
  const std::vector<CStemChunk*>& GetStems() const { return m_stems; }
  CStemChunk* GetFirstStem() const { return m_stems.empty() ? nullptr : m_stems.front(); }
  void AddStem(CStemChunk* stem) {
    if (std::find(m_stems.begin(), m_stems.end(), stem) == m_stems.end()) m_stems.push_back(stem);
  }
  void RemoveStem(CStemChunk* stem) {
    m_stems.erase(std::remove(m_stems.begin(), m_stems.end(), stem), m_stems.end());
  }
  int32_t GetVoice() const { return m_voice; }
  void SetVoice(int32_t voice) { m_voice = voice; }

 protected:
  explicit CBeamChunkData(ObjectId id) : CLongChunkData(MakeTag("bea-"), id) {}

 private:
  std::vector<CStemChunk*> m_stems;
  int32_t m_voice = 0;
};
