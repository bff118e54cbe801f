// Pasting an event: its records, renumbered from the target document's
// counter, go in as one atom, so that every value of its stems, rests and
// heads comes along without an edit per value.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "history/chunk_records_operations.h"
#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/paste_options.h"
#include "notation/arpeggio_chunk.h"
#include "notation/clef_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/vertical_event_chunk.h"

void CVerticalEventChunk::PasteInto(CMeasure& measure, COperationManager& manager,
                                    CPasteAssociationsMap* associations, const TPasteFilter* filter,
                                    MeasurePos offset) const {
  (void)filter;
  // Where middle C stands under the clef here: a head pasted under another
  // clef moves by the difference, so that it keeps its name and octave.
  const CMeasure* own = GetMeasure();
  const CClefChunk* ownClef = own ? own->GetClefAt(GetPosition()) : nullptr;
  ScoreObjectList made;
  CMeasureChunk* copy = BuildChunkFromRecords(WriteChunkRecords(*this), made);
  if (!copy) return;
  // The arpeggio is copied on its own after the event: its links to the
  // arpeggios of the other staves name copied ids that the records alone
  // cannot join to the pasted neighbours.
  const CArpeggioChunk* arpeggio = nullptr;
  if (auto* copiedEvent = dynamic_cast<CVerticalEventChunk*>(copy)) {
    if (CArpeggioChunk* copiedArpeggio = copiedEvent->GetArpeggio()) {
      copiedArpeggio->DetachFromVe(false);
      arpeggio = m_pArpeggio;
    }
  }
  // The records come back in the order they were written; the ids they had
  // are this event's objects' ids.
  std::vector<ObjectId> copiedIds;
  std::vector<ObjectId> newIds;
  copiedIds.reserve(made.size());
  newIds.reserve(made.size());
  for (CScoreObject* object : made) {
    copiedIds.push_back(object->GetId());
    object->SetId(manager.NewObjectId());
    newIds.push_back(object->GetId());
  }
  copy->SetPosition(GetPosition() + offset);
  const ObjectId id = copy->GetId();
  std::vector<uint8_t> records = WriteChunkRecords(*copy);
  FreeBuiltObjects(made);

  manager.Apply(new COpMeasureChunkRecordsIns(&measure, id, std::move(records)));
  auto* pasted = dynamic_cast<CVerticalEventChunk*>(measure.FindChunkById(id));
  if (!pasted) return;
  if (associations) {
    ScoreObjectList objects;
    pasted->CollectObjects(objects);
    for (CScoreObject* object : objects)
      for (size_t i = 0; i < newIds.size(); ++i)
        if (newIds[i] == object->GetId()) associations->Associate(copiedIds[i], object);
  }
  if (associations) associations->NotePastedEvent(&measure, id, GetId());
  if (arpeggio) arpeggio->CopyToWithUndo(*pasted, manager, associations);
  const CClefChunk* targetClef = measure.GetClefAt(pasted->GetPosition());
  const int32_t shift = ownClef && targetClef ? static_cast<int32_t>(targetClef->GetMiddleCStep()) -
                                                    static_cast<int32_t>(ownClef->GetMiddleCStep())
                                              : 0;
  if (shift != 0)
    for (int slot = 0; slot < kVoiceCount; ++slot)
      if (auto* stem = dynamic_cast<CStemChunk*>(pasted->GetVoiceChunk(slot)))
        stem->ShiftPitchWithUndo(manager, shift);
}

bool CVerticalEventChunk::JoinChordStandingHere(COperationManager& manager,
                                                const std::set<ObjectId>& pasted) {
  CMeasure* measure = GetMeasure();
  if (!measure) return false;
  // The nearest other event, whatever its kind: a grace event standing
  // nearer keeps a normal one from joining a chord further off.
  CVerticalEventChunk* nearest = nullptr;
  int64_t best = INT64_MAX;
  for (CMeasureChunk* chunk : measure->GetChunks()) {
    if (chunk == this || chunk->GetTag() != tags::kVerticalEvent || pasted.contains(chunk->GetId()))
      continue;
    const int64_t distance = std::llabs(int64_t{chunk->GetPosition()} - GetPosition());
    if (distance < best) {
      best = distance;
      nearest = static_cast<CVerticalEventChunk*>(chunk);
    }
  }
  if (!nearest || nearest->IsGrace() != IsGrace() || best >= HeadWidthInPositions()) return false;
  MergeInto(manager, *nearest);
  if (HasVoices()) return false;
  DeleteWithUndo(manager);
  return true;
}
