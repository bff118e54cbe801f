// Pasting an event: its records, renumbered from the target document's
// counter, go in as one atom, so that every value of its stems, rests and
// heads comes along without an edit per value.
#include <utility>
#include <vector>

#include "history/chunk_records_operations.h"
#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/paste_options.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/vertical_event_chunk.h"

void CVerticalEventChunk::PasteInto(CMeasure& measure, COperationManager& manager,
                                    CPasteAssociationsMap* associations,
                                    const TPasteFilter* filter, MeasurePos offset) const {
  (void)filter;
  // What each head sounds here, under this measure's clef and key.
  std::vector<std::pair<ObjectId, int32_t>> keys;
  for (int slot = 0; slot < kVoiceCount; ++slot)
    if (const auto* stem = dynamic_cast<const CStemChunk*>(GetVoiceChunk(slot)))
      for (const CNoteChunk* note : stem->GetNotes())
        keys.emplace_back(note->GetId(), note->GetSoundingKey());
  ScoreObjectList made;
  CMeasureChunk* copy = BuildChunkFromRecords(WriteChunkRecords(*this), made);
  if (!copy) return;
  // The records come back in the order they were written; the ids they had
  // are this event's objects' ids.
  std::vector<ObjectId> copiedIds;
  copiedIds.reserve(made.size());
  for (CScoreObject* object : made) {
    copiedIds.push_back(object->GetId());
    object->SetId(manager.NewObjectId());
  }
  copy->SetPosition(GetPosition() + offset);
  const ObjectId id = copy->GetId();
  std::vector<ObjectId> newIds;
  newIds.reserve(made.size());
  for (CScoreObject* object : made) newIds.push_back(object->GetId());
  std::vector<uint8_t> records = WriteChunkRecords(*copy);
  FreeBuiltObjects(made);

  manager.Apply(new COpMeasureChunkRecordsIns(&measure, id, std::move(records)));
  auto* pasted = dynamic_cast<CVerticalEventChunk*>(measure.FindChunkById(id));
  if (!pasted || !associations) return;
  ScoreObjectList objects;
  pasted->CollectObjects(objects);
  for (CScoreObject* object : objects)
    for (size_t i = 0; i < newIds.size(); ++i)
      if (newIds[i] == object->GetId()) associations->Associate(copiedIds[i], object);
  // A head pasted under another clef or key keeps sounding what it sounded.
  for (const auto& [copiedId, key] : keys) {
    auto* note = dynamic_cast<CNoteChunk*>(associations->Find(copiedId));
    if (note && note->GetSoundingKey() != key) note->RespellForKey(key, manager);
  }
}
