#pragma once
// Building notes, chords and rests in a score's measures through the
// model's own insertion calls, for the tests of the notation objects.
// Header-only.
#include <cstdint>
#include <initializer_list>

#include "history/long_chunk_operations.h"
#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/staff.h"
#include "notation/note_chunk.h"
#include "notation/rest_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/tie_chunk_data.h"
#include "notation/vertical_event_chunk.h"

namespace nv::test {

// An own-staff pitch word, steps above the bottom line (negative: below).
constexpr uint32_t Own(int32_t steps) {
  return kOwnStaff | static_cast<uint32_t>(static_cast<int32_t>(kBottomLineStep) + steps);
}

// A pitch head: steps above the bottom line and the written accidental.
struct THeadSpec {
  int32_t steps;
  uint8_t accidental = 0;
};

// A chord of the code in the slot of the event at the position of the
// measure (made when no event stands there).
inline CStemChunk* AddChord(COperationManager& manager, CMeasure& measure, MeasurePos position,
                            int slot, int32_t code, std::initializer_list<THeadSpec> heads) {
  CVerticalEventChunk* ve = nullptr;
  for (CMeasureChunk* chunk : measure.GetChunks())
    if (chunk->GetTag() == tags::kVerticalEvent && chunk->GetPosition() == position)
      ve = static_cast<CVerticalEventChunk*>(chunk);
  if (!ve) ve = InsertVeWithUndo(manager, &measure, position);
  CStemChunk* stem = InsertStemWithUndo(manager, ve, slot, code);
  if (!stem) return nullptr;
  for (const THeadSpec& head : heads) {
    CNoteChunk* note = InsertNoteHeadWithUndo(manager, stem, Own(head.steps));
    if (note && head.accidental) note->SetAccidentalWithUndo(manager, head.accidental);
  }
  return stem;
}

inline CRestChunk* AddRest(COperationManager& manager, CMeasure& measure, MeasurePos position,
                           int slot, int32_t code) {
  CVerticalEventChunk* ve = InsertVeWithUndo(manager, &measure, position);
  return InsertRestWithUndo(manager, ve, slot, code);
}

// A tie made as the editor makes it: the data object in the first head's
// staff, then its two heads.
inline CTieChunkData* AddTie(COperationManager& manager, CNoteChunk* first, CNoteChunk* second) {
  const ObjectId id = manager.NewObjectId();
  CStaff* staff = first->GetStem()->GetMeasure()->GetStaff();
  manager.Apply(new COpLongChunkCreate(staff, MakeTag("tie-"), id, 0));
  auto* tie = static_cast<CTieChunkData*>(staff->FindLongChunkData(id));
  manager.Apply(new COpLongChunkAssociate(tie, first));
  manager.Apply(new COpLongChunkAssociate(tie, second));
  return tie;
}

}  // namespace nv::test
