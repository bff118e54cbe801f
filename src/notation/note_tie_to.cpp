// Ties between heads: one made between two given heads (conversion from
// MIDI), and the editor's ties, which look for their target themselves.
#include <utility>
#include <vector>

#include "history/long_chunk_operations.h"
#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/staff.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/tie_chunk_data.h"
#include "notation/vertical_event_chunk.h"
#include "platform/string_ids.h"

CTieChunkData* CNoteChunk::TieTo(COperationManager& manager, CNoteChunk* target) {
  CMeasure* measure = GetVe() ? GetVe()->GetMeasure() : nullptr;
  CStaff* staff = measure ? measure->GetStaff() : nullptr;
  // Refusing before an id is taken or an operation applied leaves nothing to undo.
  if (!staff || !target || target == this || m_pTieOut || target->GetTieIn()) return nullptr;
  const ObjectId id = manager.NewObjectId();
  manager.Apply(new COpLongChunkCreate(staff, MakeTag("tie-"), id, 0));
  auto* tie = dynamic_cast<CTieChunkData*>(staff->FindLongChunkData(id));
  if (!tie) return nullptr;
  manager.Apply(new COpLongChunkAssociate(tie, this));
  manager.Apply(new COpLongChunkAssociate(tie, target));
  return tie;
}

namespace {
// A tie reaches at most this many bars on.
constexpr int kTieReachBars = 2;
// The step part of a pitch word at or below the middle staff line.
constexpr uint32_t kMiddleLineStep = 0x8004;
// Keeps the low 16 bits only, unlike CNoteChunk::kStepMask, which members of CNoteChunk see first
// under the same name.
constexpr uint32_t kStepMask = 0xFFFF;

// The next duration chunk in the voice after the event, along the staff.
CDurationChunk* NextInVoice(const CVerticalEventChunk* event, int voice) {
  bool past = false;
  for (CMeasure* m = event->GetMeasure(); m; m = m->GetNextMeasure()) {
    for (const CMeasureChunk* chunk : m->GetChunks()) {
      // Everything up to and including the event itself is skipped; the flag stays set across the
      // following measures.
      if (!past) {
        past = chunk == event;
        continue;
      }
      const auto* next = dynamic_cast<const CVerticalEventChunk*>(chunk);
      // The first chunk held in the voice ends the search whatever its kind, so a rest stops a tie
      // from reaching past it: the caller's cast to a stem then fails.
      if (CDurationChunk* held = next ? next->GetVoiceChunk(voice) : nullptr) return held;
    }
  }
  return nullptr;
}
}  // namespace

CNoteChunk* CNoteChunk::FindTieTarget() const {
  const CVerticalEventChunk* event = GetVe();
  const CMeasure* measure = event ? event->GetMeasure() : nullptr;
  if (!measure || !m_pStem) return nullptr;
  CNoteChunk* best = nullptr;
  std::pair<int, MeasurePos> bestKey{0, 0};
  const int own = m_pStem->GetVoice();
  // The own voice comes first and later candidates must be strictly earlier, so it wins when two
  // stand at the same position. Meeting it again among 0 to 3 changes nothing.
  const int voices[] = {own, 0, 1, 2, 3};
  for (const int voice : voices) {
    if (voice < 0 || voice >= CVerticalEventChunk::kVoiceCount) continue;
    const auto* stem = dynamic_cast<const CStemChunk*>(NextInVoice(event, voice));
    if (!stem) continue;
    for (CNoteChunk* head : stem->GetNotes()) {
      // The whole word is compared, placement included, but not the accidental.
      if (head->GetPitch() != m_pitch) continue;
      const CVerticalEventChunk* at = head->GetVe();
      // Pairs compare by bar first, then by position within the bar.
      const std::pair<int, MeasurePos> key{at->GetMeasure()->GetBarIndex(), at->GetPosition()};
      if (!best || key < bestKey) {
        best = head;
        bestKey = key;
      }
      break;
    }
  }
  // Tested only after the choice: when the earliest head is taken, no later candidate is tried in
  // its place.
  if (!best || best->GetTieIn()) return nullptr;
  // From bar 3 at position p the limit is bar 5 at p: a head there still passes, one later in bar
  // 5 does not.
  const std::pair<int, MeasurePos> limit{measure->GetBarIndex() + kTieReachBars,
                                         event->GetPosition()};
  return bestKey > limit ? nullptr : best;
}

CTieChunkData* CNoteChunk::TieToNextWithUndo(COperationManager& manager, bool hidden, bool below) {
  CNoteChunk* target = m_pTieOut ? nullptr : FindTieTarget();
  if (!target) return nullptr;
  manager.Begin(IDS_INSERT_TIE);
  CTieChunkData* tie = TieTo(manager, target);
  if (tie) {
    tie->HideWithUndo(manager, hidden);
    // Set before the spanners are recalculated, so that the points recorded below belong to the
    // side chosen.
    tie->SetParamWithUndo(manager, 1, below ? 1 : 0);
    // The staff gives the new arc its shape; recorded, so that a redo
    // brings the same curve back.
    if (CStaff* staff = GetVe()->GetMeasure()->GetStaff()) staff->RecalcSpanners();
    tie->RecordPointsWithUndo(manager);
  }
  manager.End();
  return tie;
}

int CStemChunk::TieAllWithUndo(COperationManager& manager, bool flip) {
  manager.Begin(IDS_INSERT_MULTIPLE_TIE);
  std::vector<CTieChunkData*> made;
  // A copy is walked, so the loop does not depend on the stem's own list staying unchanged during
  // the edits.
  for (CNoteChunk* head : std::vector<CNoteChunk*>(GetNotes())) {
    if (!head->CanTie()) continue;
    // A low word of 0x8004 gives true, 0x8005 false.
    const bool below = (head->GetPitch() & kStepMask) <= kMiddleLineStep;
    if (CTieChunkData* tie = head->TieToNextWithUndo(manager, false, below)) made.push_back(tie);
  }
  if (flip) {
    // Each tie recorded its points for the unflipped side when it was made, so after the switch
    // the staff is recalculated once and the points are recorded again.
    for (CTieChunkData* tie : made) tie->SetParamWithUndo(manager, 1, tie->GetParam(1) ? 0 : 1);
    if (CStaff* staff = GetMeasure() ? GetMeasure()->GetStaff() : nullptr) staff->RecalcSpanners();
    for (CTieChunkData* tie : made) tie->RecordPointsWithUndo(manager);
  }
  manager.End();
  return static_cast<int>(made.size());
}

void CStemChunk::DeleteAllTiesWithUndo(COperationManager& manager) {
  manager.Begin(IDS_DELETE_MULTIPLE_TIE);
  // Only ties leaving this stem go; those arriving from earlier heads stay.
  for (CNoteChunk* head : std::vector<CNoteChunk*>(GetNotes()))
    if (CTieChunkData* tie = head->GetTieOut()) tie->DeleteWithUndo(manager);
  manager.End();
}
