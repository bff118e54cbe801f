// Deleting and moving the selected objects of a score, part by part and bar
// by bar. None opens a step: the command around them does.
#include <algorithm>
#include <vector>

#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/arpeggio_chunk.h"
#include "notation/measure_chunk.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/time_signature_chunk.h"
#include "notation/vertical_event_chunk.h"

namespace {

// The event's selected arpeggio (with its chain) and voices, and the
// selected heads of its other stems.
void DeleteSelectedOfEvent(CVerticalEventChunk& ve, COperationManager& manager) {
  if (CArpeggioChunk* arpeggio = ve.GetArpeggio(); arpeggio && arpeggio->IsSelected())
    arpeggio->DeleteWithUndo(manager);
  for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
    CDurationChunk* voice = ve.GetVoiceChunk(slot);
    if (!voice) continue;
    // A selected voice goes as a whole, so its heads are not looked at one by one. In a voice that
    // stays, only a stem has heads to delete; the cast passes over other kinds.
    if (voice->IsSelected()) {
      voice->DeleteWithUndo(manager);
      continue;
    }
    if (auto* stem = dynamic_cast<CStemChunk*>(voice))
      for (CNoteChunk* note : std::vector<CNoteChunk*>(stem->GetNotes()))
        if (note->IsSelected()) note->DeleteWithUndo(manager);
  }
}

}  // namespace

void CMeasure::DeleteSelection(COperationManager& manager) {
  // Whole-measure selection takes precedence: the selection flags of the single chunks are not
  // consulted.
  if (m_wholeSelected) {
    ClearContent(manager, true);
    return;
  }
  if (m_pBar && m_pBar->OwnsTimeSignature())
    if (CTimeSignatureChunk* signature = m_pBar->GetTimeSignature())
      if (signature->IsSelected()) signature->DeleteWithUndo(manager);
  // Walks a copy, since deletions change m_chunks. Each pointer is looked up in the live list
  // before it is used.
  for (CMeasureChunk* chunk : std::vector<CMeasureChunk*>(m_chunks)) {
    // An earlier deletion may have taken this chunk along.
    if (std::find(m_chunks.begin(), m_chunks.end(), chunk) == m_chunks.end()) continue;
    if (chunk->GetTag() != tags::kVerticalEvent) {
      if (chunk->IsSelected()) chunk->DeleteWithUndo(manager);
      continue;
    }
    auto* ve = static_cast<CVerticalEventChunk*>(chunk);
    DeleteSelectedOfEvent(*ve, manager);
    // Deleting the voices may already have removed the event, so it is looked up again before
    // HasVoices is called. An event left without voices goes too, even if it was not selected
    // itself.
    if (std::find(m_chunks.begin(), m_chunks.end(), chunk) != m_chunks.end() && !ve->HasVoices())
      ve->DeleteWithUndo(manager);
  }
}

void CSystem::DeleteSelection(COperationManager& manager) {
  for (CMeasure* measure : std::vector<CMeasure*>(m_measures))
    if (measure) measure->DeleteSelection(manager);
}

void CSystemManager::DeleteSelectionInBars(COperationManager& manager) {
  for (CSystem* bar : std::vector<CSystem*>(m_bars)) {
    // A bar hidden already is not one the selection emptied: it stays.
    const bool hiddenBefore = bar->IsAllHidden();
    // Compared before and after, so that only a bar this call emptied is removed.
    bar->DeleteSelection(manager);
    if (hiddenBefore || !bar->IsAllHidden()) continue;
    // The last remaining bar is not deleted singly. If all of three bars are emptied, two go
    // through Delete and the third leads to DeleteAll, after which the copied list must not be
    // followed further.
    if (GetSystemCount() < 2) {
      DeleteAll(manager);
      break;
    }
    bar->Delete(manager);
  }
  // Done once after the loop, which the break also reaches.
  RecomputeTimings();
}

void CPart::DeleteSelection(COperationManager& manager) {
  if (m_pManager) m_pManager->DeleteSelectionInBars(manager);
}

void CScore::DeleteSelection(COperationManager& manager) {
  for (CPart* part : std::vector<CPart*>(m_parts))
    if (part) part->DeleteSelection(manager);
}

// The two directions work on different objects: dy shifts the pitch of selected voices, whether or
// not their event is selected, while dx moves selected chunks within their measure.
void CPart::NudgeSelection(COperationManager& manager, int32_t dx, int32_t dy) {
  if (!m_pManager) return;
  for (CSystem* bar : m_pManager->GetSystems())
    for (int i = 0; i < bar->GetSlotCount(); ++i) {
      CMeasure* measure = bar->GetMeasure(i);
      if (!measure) continue;
      for (CMeasureChunk* chunk : std::vector<CMeasureChunk*>(measure->GetChunks())) {
        if (chunk->GetTag() == tags::kVerticalEvent && dy != 0) {
          auto* ve = static_cast<CVerticalEventChunk*>(chunk);
          for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot)
            if (CDurationChunk* voice = ve->GetVoiceChunk(slot))
              if (voice->IsSelected()) voice->ShiftPitchWithUndo(manager, dy);
        }
        // With dx of 0 nothing is written, so a purely vertical nudge records no position edits.
        if (dx == 0 || !chunk->IsSelected()) continue;
        // Added in 64 bits so that a large dx cannot overflow before the clamp. From 0x7F00, a dx
        // of 0x200 gives 0x8100, which is held at kMeasureEnd, 0x8000.
        const int64_t at = std::clamp<int64_t>(int64_t{chunk->GetPosition()} + dx, 0, kMeasureEnd);
        chunk->SetPositionWithUndo(manager, static_cast<MeasurePos>(at));
      }
    }
  RefreshBars();
}
