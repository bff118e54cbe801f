#pragma once
// The data object of a tie: it joins its first note head to its second one
// of the same pitch, and each head keeps it as its outgoing or incoming tie.
// Its markers, segments, body, drawing and edits come with the spanner
// family.
#include "notation/long_chunk_data.h"

class CNoteChunk;

class CTieChunkData : public CLongChunkData {
 public:
  // The heads forget the link.
  ~CTieChunkData() override;

  CNoteChunk* GetFirstNote() const { return m_pFirst; }
  CNoteChunk* GetSecondNote() const { return m_pSecond; }
  // No back links: the heads keep theirs (CNoteChunk::SetTieLink).
  void SetFirstNote(CNoteChunk* note) { m_pFirst = note; }
  void SetSecondNote(CNoteChunk* note) { m_pSecond = note; }

 protected:
  explicit CTieChunkData(ObjectId id) : CLongChunkData(MakeTag("tie-"), id) {}

 private:
  CNoteChunk* m_pFirst = nullptr;
  CNoteChunk* m_pSecond = nullptr;
};
