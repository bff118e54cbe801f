#pragma once
// Channel, meta and system-exclusive events of a score's bars live in the
// score as MIDI chunks, and the MIDI events are made from them. An edit,
// deletion or insertion from the MIDI side goes to the chunk, and the sync
// link brings the event along: a change of the event alone would be lost
// the next time its measure is made from the score, and with the next save.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "history/operation_manager.h"
#include "midi/model/midi_event_factory.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_system.h"
#include "model/measure.h"
#include "model/sync_objects.h"
#include "notation/key_signature_chunk.h"
#include "notation/midi_chunk.h"

// The event's score chunk of the class, when an edit goes there; null for
// the scratch edits of a manager without history (a drag, the event
// dialog), which the write-back at their end brings into the score.
template <class Chunk>
Chunk* ChunkTwinForEdit(const CMidiSyncObject& event, const COperationManager& manager) {
  if (!manager.GetHistory()) return nullptr;
  return dynamic_cast<Chunk*>(event.GetScorePartner());
}

// The "Delete midi event" step of an event kept by a score chunk: the chunk
// deletes itself and takes its event along. False when the event has none.
inline bool DeleteThroughChunkTwin(const CMidiSyncObject& event, COperationManager& manager,
                                   uint32_t stepName) {
  auto* chunk = ChunkTwinForEdit<CMidiChunk>(event, manager);
  if (!chunk) return false;
  manager.Begin(stepName);
  chunk->DeleteWithUndo(manager);
  manager.End();
  return true;
}

// The score measure an insertion into the MIDI measure goes to; null for a
// measure of the MIDI side alone and for a manager without history (a
// recording take, which the write-back at its end brings into the score).
inline CMeasure* ScoreMeasureForInsert(const COperationManager& manager,
                                       const CMidiMeasure* measure) {
  if (!manager.GetHistory() || !measure || !measure->GetSystem()) return nullptr;
  return measure->GetScoreMeasure();
}

// The "Insert midi event" step through the score: `insert` makes the chunk
// under a new id at the score time of the tick in the bar; the result is
// the chunk's MIDI twin as the event class (null when it is none).
template <class Event, class InsertChunk>
Event* InsertThroughScore(COperationManager& manager, CMidiMeasure& measure, int32_t tick,
                          InsertChunk insert) {
  CMeasure* scoreMeasure = ScoreMeasureForInsert(manager, &measure);
  if (!scoreMeasure) return nullptr;
  BeginInsertEventStep(manager);
  const ObjectId id = manager.NewObjectId();
  CMidiChunk* chunk = insert(*scoreMeasure, id, measure.GetSystem()->TicksToScoreTime(tick));
  EndInsertEventStep(manager);
  // A controller chunk lists its event instead of pairing with it.
  if (auto* controller = dynamic_cast<CControlEvChunk*>(chunk))
    return dynamic_cast<Event*>(controller->GetFirstControlEvent());
  return chunk ? dynamic_cast<Event*>(chunk->GetMidiPartner()) : nullptr;
}

// A meta event of the type with the data bytes, inserted through the score.
template <class Event>
Event* InsertMetaThroughScore(COperationManager& manager, int32_t type, CMidiMeasure& measure,
                              int32_t tick, const std::vector<uint8_t>& bytes) {
  return InsertThroughScore<Event>(
      manager, measure, tick, [&](CMeasure& scoreMeasure, ObjectId id, ScoreTime time) {
        return InsertMetaEventWithUndo(manager, &scoreMeasure, id, type, time, bytes);
      });
}

// A system-exclusive event (type 0xF0) or an escape event of the type,
// inserted through the score.
template <class Event>
Event* InsertSysExThroughScore(COperationManager& manager, int32_t type, CMidiMeasure& measure,
                               int32_t tick, const std::vector<uint8_t>& bytes) {
  return InsertThroughScore<Event>(
      manager, measure, tick, [&](CMeasure& scoreMeasure, ObjectId id, ScoreTime time) {
        return InsertSysExWithUndo(manager, &scoreMeasure, id, type, time, bytes);
      });
}

// The score measure's key signature for a MIDI key (sharps above 0, flats
// below); the key then holds for the following bars, as a MIDI key
// signature does.
inline void ChangeScoreKeySignature(COperationManager& manager, CMeasure& measure, int32_t key) {
  const uint8_t kind = key > 0   ? CKeySignatureChunk::kSharps
                       : key < 0 ? CKeySignatureChunk::kFlats
                                 : 0;
  measure.ChangeKeySignature(manager, std::abs(key), kind, false);
}

// The score measure a key signature event's edits go to; null outside the
// score and for scratch edits.
inline CMeasure* ScoreMeasureForEdit(const CMidiMeasure* measure,
                                     const COperationManager& manager) {
  return manager.GetHistory() && measure ? measure->GetScoreMeasure() : nullptr;
}
