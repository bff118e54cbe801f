/*
 * Lets notes written in a neighbouring staff take part in that staff's accidentals, by forwarding
 * the measure's accidental and step passes to the event that owns the notes. The constructor
 * enters the visitor in the measure's list, and the destructor takes it out of both the measure
 * and the event. Either link may already be null by then, so each is tested before use.
 */
#include "notation/visiting_ve.h"

#include "model/measure.h"
#include "model/midi_services.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/vertical_event_chunk.h"

namespace {
const CStemChunk* VisitedStem(const CVerticalEventChunk& event, int slot) {
  const CDurationChunk* voice = event.GetVoiceChunk(slot);
  // Empty slots and voices that are not stems give null; the tag check makes the static_cast
  // valid.
  return voice && voice->GetTag() == tags::kStem ? static_cast<const CStemChunk*>(voice) : nullptr;
}
}  // namespace

CVisitingVe::CVisitingVe(ObjectId id, CVerticalEventChunk* visited, uint32_t placement,
                         CMeasure* measure)
    : CVeBaseChunk(tags::kVisitingVe, id), m_pVisited(visited), m_placement(placement) {
  SetOwner(measure);
  if (measure) measure->AttachVisitor(this);
}

CVisitingVe::~CVisitingVe() {
  if (CMeasure* measure = GetMeasure()) {
    measure->DetachVisitor(this);
    SetOwner(nullptr);
  }
  if (m_pVisited) m_pVisited->ForgetVisitor(this);
}

void CVisitingVe::ApplyAccidentals(TAccidentalTable& running) {
  if (m_pVisited) m_pVisited->ApplyAccidentalsOf(m_placement, GetClef(), running);
}

void CVisitingVe::UpdateNoteSteps() {
  if (!m_pVisited) return;
  for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot)
    if (const CStemChunk* stem = VisitedStem(*m_pVisited, slot))
      for (CNoteChunk* head : stem->GetNotes())
        if (head->GetPlacement() == m_placement) {
          // Only heads of this placement are refreshed; the stem's other heads are left alone.
          head->UpdateStep();
          head->UpdateAlteration();
        }
  // The notes sound in the visited event's measure: its MIDI twin changed.
  if (CMeasure* home = m_pVisited->GetMeasure(); home && home->GetMidiMeasure())
    if (IMidiServices* midi = home->GetMidiServices()) midi->MarkMeasureChanged(*home);
}
