// The glissandi that join two note heads let go of them when they go away,
// so that no head keeps a link to a glissando that no longer exists (ties
// do the same in their own file).
#include "notation/gliss_chunk_data.h"
#include "notation/note_chunk.h"

CGlissChunkData::~CGlissChunkData() {
  if (m_pFirst && m_pFirst->GetGlissOut() == this) m_pFirst->SetGlissLink(nullptr, false);
  if (m_pSecond && m_pSecond->GetGlissIn() == this) m_pSecond->SetGlissLink(nullptr, true);
}
