// The spanners that join two note heads let go of them when they go away,
// so that no head keeps a link to a tie or glissando that no longer exists.
#include "notation/gliss_chunk_data.h"
#include "notation/note_chunk.h"
#include "notation/tie_chunk_data.h"

CTieChunkData::~CTieChunkData() {
  if (m_pFirst && m_pFirst->GetTieOut() == this) m_pFirst->SetTieLink(nullptr, false);
  if (m_pSecond && m_pSecond->GetTieIn() == this) m_pSecond->SetTieLink(nullptr, true);
}

CGlissChunkData::~CGlissChunkData() {
  if (m_pFirst && m_pFirst->GetGlissOut() == this) m_pFirst->SetGlissLink(nullptr, false);
  if (m_pSecond && m_pSecond->GetGlissIn() == this) m_pSecond->SetGlissLink(nullptr, true);
}
