/*
 * Looks up where a note head stands, and turns a staff change or a paste of a head pair into
 * changes to their spanner. A head's measure is reached through its vertical event, its x through
 * its stem. The heads are only read here; the spanner is moved, deleted or copied with the
 * operation manager passed in.
 */
#include "notation/note_pair_spanner.h"

#include "history/long_chunk_operations.h"
#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/paste_options.h"
#include "model/staff.h"
#include "notation/long_chunk_data.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/vertical_event_chunk.h"

CMeasure* MeasureOfNote(const CNoteChunk* note) {
  const CVerticalEventChunk* event = note ? note->GetVe() : nullptr;
  return event ? event->GetMeasure() : nullptr;
}

int32_t StemXOfNote(const CNoteChunk* note) {
  const CStemChunk* stem = note ? note->GetStem() : nullptr;
  return stem ? stem->GetStemX(-1) : 0;
}

void RehomeNotePairWithUndo(CLongChunkData& spanner, const CNoteChunk* first,
                            const CNoteChunk* second, COperationManager& manager) {
  const CMeasure* firstMeasure = MeasureOfNote(first);
  const CMeasure* lastMeasure = MeasureOfNote(second);
  // A head outside a measure counts as missing too, so the spanner stays as it is instead of
  // falling through to the delete.
  if (!first || !second || !firstMeasure || !lastMeasure) return;
  if (firstMeasure->GetStaff() == lastMeasure->GetStaff()) {
    CStaff* staff = firstMeasure->GetStaff();
    // A spanner already in this staff gets no operation.
    if (staff && staff != spanner.GetStaff())
      manager.Apply(new COpLongChunkChangeStaff(&spanner, staff));
    return;
  }
  spanner.DeleteWithUndo(manager);
}

void PasteNotePair(const CLongChunkData& spanner, const CNoteChunk* first, const CNoteChunk* second,
                   CStaff& target, COperationManager& manager,
                   const CPasteAssociationsMap* associations) {
  const ObjectId id = manager.NewObjectId();
  // The operation builds the spanner, so it is fetched back by its id.
  manager.Apply(new COpLongChunkCreate(&target, spanner.GetTag(), id, 0));
  CLongChunkData* copy = target.FindLongChunkData(id);
  if (!copy || !associations) return;
  for (const CNoteChunk* note : {first, second}) {
    if (!note) continue;
    auto* pasted = dynamic_cast<CNoteChunk*>(associations->Find(note->GetId()));
    if (pasted) manager.Apply(new COpLongChunkAssociate(copy, pasted));
  }
}
