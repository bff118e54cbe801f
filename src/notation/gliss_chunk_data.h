#pragma once
// The data object of a glissando from its first note head to its second.
// Its body, drawing, playing and edits come with the spanner family.
#include "notation/long_chunk_data.h"

class CNoteChunk;

class CGlissChunkData : public CLongChunkData {
 public:
  // The heads forget the link.
  ~CGlissChunkData() override;

  CNoteChunk* GetFirstNote() const { return m_pFirst; }
  CNoteChunk* GetSecondNote() const { return m_pSecond; }
  void SetFirstNote(CNoteChunk* note) { m_pFirst = note; }
  void SetSecondNote(CNoteChunk* note) { m_pSecond = note; }

 protected:
  explicit CGlissChunkData(ObjectId id) : CLongChunkData(MakeTag("gli-"), id) {}

 private:
  CNoteChunk* m_pFirst = nullptr;
  CNoteChunk* m_pSecond = nullptr;
};
