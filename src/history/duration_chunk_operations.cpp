/*
 * Changes stems and rests in place and moves them between voice slots and events. The value atoms
 * find their chunk through the event at level 4 and the chunk at level 5, then write one value.
 * Moving to another event needs two paths, the chunk's and the target event's, and the inverse is
 * the same atom with the two ends exchanged.
 */
#include "history/duration_chunk_operations.h"

#include "notation/duration_chunk.h"
#include "notation/vertical_event_chunk.h"

namespace {

constexpr int kDurationEventLevel = 4;
constexpr int kDurationChunkLevel = 5;
// The chunk is looked up two levels below the measure.
constexpr int kDurationChunkDepth = 2;

// The dynamic cast accepts both stems and rests and gives null for a missing or different chunk.
CDurationChunk* TargetDurationChunk(CChunk* chunk) {
  return dynamic_cast<CDurationChunk*>(chunk);
}

}  // namespace

COpHideDurationChunk::COpHideDurationChunk(CDurationChunk* chunk, bool hidden)
    : TValueAtom(chunk && chunk->IsHidden(), hidden) {
  SetPathFromDurationChunk(chunk, m_targetIds, m_targets);
  SetDepth(kDurationChunkDepth);
}

bool COpHideDurationChunk::Set(bool hidden) {
  CDurationChunk* chunk = TargetDurationChunk(TargetChunk(kDurationChunkLevel));
  if (!chunk) return false;
  chunk->SetHidden(hidden);
  return true;
}

COpStemParamChg::COpStemParamChg(CDurationChunk* chunk, int32_t index, int32_t value)
    : TValueAtom(chunk ? chunk->GetProperty(index) : 0, value), m_index(index) {
  SetPathFromDurationChunk(chunk, m_targetIds, m_targets);
  SetDepth(kDurationChunkDepth);
}

// The recorded atom below writes through this too, so a change with undo and one without behave
// alike.
bool SetDurationPropertyDirect(CDurationChunk* chunk, int32_t index, int32_t value) {
  if (!chunk) return false;
  chunk->SetProperty(index, value);
  return true;
}

bool COpStemParamChg::Set(int32_t value) {
  return SetDurationPropertyDirect(TargetDurationChunk(TargetChunk(kDurationChunkLevel)), m_index,
                                   value);
}

COpDurationChunkPermanentVoice::COpDurationChunkPermanentVoice(CDurationChunk* chunk, int32_t voice)
    : TValueAtom(chunk ? chunk->GetPermanentVoice() : -1, voice) {
  SetPathFromDurationChunk(chunk, m_targetIds, m_targets);
  SetDepth(kDurationChunkDepth);
}

bool COpDurationChunkPermanentVoice::Set(int32_t voice) {
  CDurationChunk* chunk = TargetDurationChunk(TargetChunk(kDurationChunkLevel));
  if (!chunk) return false;
  chunk->SetPermanentVoice(voice);
  return true;
}

COpDurationChunkVoice::COpDurationChunkVoice(CDurationChunk* chunk, int32_t voice)
    : TValueAtom(chunk ? chunk->GetVoice() : -1, voice) {
  SetPathFromDurationChunk(chunk, m_targetIds, m_targets);
  SetDepth(kDurationChunkDepth);
}

bool COpDurationChunkVoice::Set(int32_t voice) {
  CDurationChunk* chunk = TargetDurationChunk(TargetChunk(kDurationChunkLevel));
  CVerticalEventChunk* ve = chunk ? chunk->GetVe() : nullptr;
  // The event makes the move, not the chunk, because another chunk may have to change slots with
  // this one. A chunk without an event fails here.
  return ve && ve->MoveToVoiceSlot(chunk, voice);
}

// The old voice is read now, before the move, and is -1 for a null chunk.
COpDurationChunkChangeVe::COpDurationChunkChangeVe(CDurationChunk* chunk,
                                                   CVerticalEventChunk* target, int32_t voice)
    : m_newVoice(voice), m_oldVoice(chunk ? chunk->GetVoice() : -1) {
  SetPathFromDurationChunk(chunk, m_targetIds, m_targets);
  SetPathFromMeasureChunk(target, m_eventIds, m_event);
  SetDepth(kDurationChunkDepth);
}

COpDurationChunkChangeVe::COpDurationChunkChangeVe(CScore* score, const IdPath& ids,
                                                   const IdPath& target, int32_t newVoice,
                                                   int32_t oldVoice)
    : m_eventIds(target), m_newVoice(newVoice), m_oldVoice(oldVoice) {
  SetTargetPath(score, ids, kDurationChunkDepth);
}

bool COpDurationChunkChangeVe::Execute() {
  if (!EnsureResolved()) return false;
  // The target event is looked up one level below its measure.
  if (!Resolve(GetScore(), m_eventIds, m_event, 1)) return false;
  CDurationChunk* chunk = TargetDurationChunk(TargetChunk(kDurationChunkLevel));
  auto* target =
      dynamic_cast<CVerticalEventChunk*>(static_cast<CChunk*>(m_event[kDurationEventLevel]));
  CVerticalEventChunk* source = chunk ? chunk->GetVe() : nullptr;
  // Both ends are checked before the chunk is detached, so a failure up to here leaves it where it
  // was.
  if (!source || !target) return false;
  // The voice at this moment, not the recorded m_oldVoice, is the slot a refused move must return
  // to.
  const int32_t oldVoice = chunk->GetVoice();
  // Passing false keeps the chunk alive while it belongs to no event.
  chunk->DetachFromVe(false);
  // The voice has to be set before attaching, since it tells the new event which slot is wanted.
  chunk->SetVoice(m_newVoice);
  if (!chunk->AttachToVe(target)) {
    // A refused move changes nothing: the chunk goes back to its slot.
    chunk->SetVoice(oldVoice);
    chunk->AttachToVe(source);
    return false;
  }
  // The chunk's path now runs through its new event; its voice there is
  // what undo moves it back from.
  m_newVoice = chunk->GetVoice();
  ReleaseTargets();
  return true;
}

// Say chunk 30 went from event 10, voice 2, to event 20 with voice -1 and landed in voice 0. The
// inverse then looks for chunk 30 under event 20, targets event 10, asks for voice 2 and keeps 0
// as its old voice. Execute must have run first, or the -1 would be passed on instead of the real
// slot.
std::unique_ptr<COperation> COpDurationChunkChangeVe::Invert() {
  IdPath moved = m_eventIds;
  moved[kDurationChunkLevel] = m_targetIds[kDurationChunkLevel];
  IdPath back = m_targetIds;
  // A target path ends at the event, so the chunk's level is cleared.
  back[kDurationChunkLevel] = 0;
  return std::make_unique<COpDurationChunkChangeVe>(GetScore(), moved, back, m_oldVoice,
                                                    m_newVoice);
}
