/*
 * Works out which stems lie under a span that runs between two markers, and keeps that relation on
 * both sides. Collect drops the old stems and walks the staff chunk by chunk with NextAlongStaff,
 * looking into the voice slots of the vertical events it meets. The marking, note and event
 * queries then read the list it left. Release tells the stems as well, while Remove changes this
 * list alone.
 */
#include "notation/covered_stems.h"

#include <algorithm>

#include "model/measure.h"
#include "notation/long_chunk_data.h"
#include "notation/long_chunk_end.h"
#include "notation/stem_chunk.h"
#include "notation/vertical_event_chunk.h"

namespace {}  // namespace

CMeasureChunk* NextAlongStaff(const CMeasureChunk* chunk) {
  const CMeasure* measure = chunk->GetMeasure();
  if (!measure) return nullptr;
  if (CMeasureChunk* next = measure->GetNextChunk(chunk, 0)) return next;
  // Measures with an empty chunk list are passed over, so null means that no later measure holds a
  // chunk.
  for (measure = measure->GetNextMeasure(); measure; measure = measure->GetNextMeasure())
    if (!measure->GetChunks().empty()) return measure->GetChunks().front();
  return nullptr;
}

void CCoveredStems::Collect(CLongChunkData& span, bool toStaffEnd) {
  // Runs before the checks below: a span that has lost a marker must still let go of its old
  // stems.
  Release(span);
  const CLongChunkEnd* start = span.GetStartMarker();
  const CLongChunkEnd* end = span.GetEndMarker();
  if (!start || start == end || (!end && !toStaffEnd)) return;
  const int32_t voice = span.GetVoice();
  for (CMeasureChunk* chunk = NextAlongStaff(start); chunk && chunk != end;
       chunk = NextAlongStaff(chunk)) {
    if (chunk->GetTag() != tags::kVerticalEvent) continue;
    const auto* event = static_cast<const CVerticalEventChunk*>(chunk);
    for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
      if (voice != -1 && slot != voice) continue;
      CDurationChunk* held = event->GetVoiceChunk(slot);
      // A slot can be empty or hold something other than a stem, such as a rest; the tag check
      // makes the cast below valid.
      if (!held || held->GetTag() != tags::kStem) continue;
      auto* stem = static_cast<CStemChunk*>(held);
      stem->AttachCoveringSpan(&span);
      m_stems.push_back(stem);
    }
  }
}

void CCoveredStems::Release(CLongChunkData& span) {
  for (CStemChunk* stem : m_stems) stem->DetachCoveringSpan(&span);
  m_stems.clear();
}

void CCoveredStems::Remove(const CStemChunk* stem) {
  m_stems.erase(std::remove(m_stems.begin(), m_stems.end(), stem), m_stems.end());
}

void CCoveredStems::Mark(bool mark) const {
  for (CStemChunk* stem : m_stems) mark ? stem->Mark() : stem->Unmark();
}

std::vector<CNoteChunk*> CCoveredStems::GetNotes() const {
  std::vector<CNoteChunk*> notes;
  for (const CStemChunk* stem : m_stems)
    notes.insert(notes.end(), stem->GetNotes().begin(), stem->GetNotes().end());
  return notes;
}

CVerticalEventChunk* CCoveredStems::GetFirstEvent() const {
  return m_stems.empty() ? nullptr : m_stems.front()->GetVe();
}

CVerticalEventChunk* CCoveredStems::GetLastEvent() const {
  return m_stems.empty() ? nullptr : m_stems.back()->GetVe();
}

int CCoveredStems::CountEvents() const {
  int count = 0;
  const CVerticalEventChunk* last = nullptr;
  for (const CStemChunk* stem : m_stems) {
    // Stems of one event stand side by side after Collect, so comparing with the previous one is
    // enough: events A, A, B count as 2.
    if (stem->GetVe() != last) ++count;
    last = stem->GetVe();
  }
  return count;
}
