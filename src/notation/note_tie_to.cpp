// A tie made between two given heads (conversion from MIDI), where the
// editor's tie looks for its target itself.
#include "history/long_chunk_operations.h"
#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/staff.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/tie_chunk_data.h"
#include "notation/vertical_event_chunk.h"

CTieChunkData* CNoteChunk::TieTo(COperationManager& manager, CNoteChunk* target) {
  CMeasure* measure = GetVe() ? GetVe()->GetMeasure() : nullptr;
  CStaff* staff = measure ? measure->GetStaff() : nullptr;
  if (!staff || !target || target == this || m_pTieOut || target->GetTieIn()) return nullptr;
  const ObjectId id = manager.NewObjectId();
  manager.Apply(new COpLongChunkCreate(staff, MakeTag("tie-"), id, 0));
  auto* tie = dynamic_cast<CTieChunkData*>(staff->FindLongChunkData(id));
  if (!tie) return nullptr;
  manager.Apply(new COpLongChunkAssociate(tie, this));
  manager.Apply(new COpLongChunkAssociate(tie, target));
  return tie;
}
