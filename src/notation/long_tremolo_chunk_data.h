#pragma once
// The data object of a two-note tremolo: the two stems it joins and its
// voice. Its strokes, body, drawing and playing come with the spanner
// family.
#include <cstdint>

#include "notation/long_chunk_data.h"

class CStemChunk;

class CLongTremoloChunkData : public CLongChunkData {
 public:
  CStemChunk* GetFirstStem() const { return m_pFirst; }
  CStemChunk* GetSecondStem() const { return m_pSecond; }
  void SetStems(CStemChunk* first, CStemChunk* second) {
    m_pFirst = first;
    m_pSecond = second;
  }
  int32_t GetVoice() const { return m_voice; }
  void SetVoice(int32_t voice) { m_voice = voice; }

 protected:
  explicit CLongTremoloChunkData(ObjectId id) : CLongChunkData(MakeTag("tre-"), id) {}

 private:
  CStemChunk* m_pFirst = nullptr;
  CStemChunk* m_pSecond = nullptr;
  int32_t m_voice = 0;
};
