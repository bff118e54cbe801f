// Giving a note head a sounding key: the spelling under the key signature
// and the accidentals in effect, kept consistent for the heads around it.
#include <algorithm>
#include <utility>
#include <vector>

#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/staff.h"
#include "notation/clef_chunk.h"
#include "notation/key_signature_chunk.h"
#include "notation/midi_spelling.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/vertical_event_chunk.h"

namespace {

constexpr uint8_t kNatural = 0x08;
constexpr uint8_t kFlat = 0x20;
constexpr uint8_t kSharp = 0x80;

std::vector<CNoteChunk*> HeadsOf(const CMeasure& measure) {
  std::vector<CNoteChunk*> heads;
  std::vector<CVerticalEventChunk*> events;
  measure.CollectVerticalEvents(events);
  for (const CVerticalEventChunk* ve : events)
    for (int slot = 0; slot < 4; ++slot)
      if (auto* stem = dynamic_cast<CStemChunk*>(ve->GetVoiceChunk(slot)))
        for (CNoteChunk* head : stem->GetNotes()) heads.push_back(head);
  return heads;
}

}  // namespace

void CNoteChunk::RespellForKey(int32_t key, COperationManager& manager) {
  CVerticalEventChunk* ve = GetVe();
  CMeasure* measure = ve ? ve->GetMeasure() : nullptr;
  if (!ve || !measure) return;
  const CKeySignatureChunk* signature = measure->GetKeySignature();
  const int32_t octaveShift = m_pStem ? m_pStem->GetOctaveShift() : 0;
  const TSpelledKey spelled =
      SpellMidiKey(key - octaveShift * 12, signature ? signature->GetKind() : 0,
                   signature ? signature->GetCount() : 0);
  const uint32_t placement = GetPlacement();
  const CClefChunk& clef = ve->GetClefFor(placement);
  const uint32_t pitch = placement | clef.DiatonicToStep(spelled.step, spelled.octave);

  // The alteration already in effect decides whether the sign is written.
  const int32_t inEffect = ve->GetAlterationBefore(spelled.octave * 7 + spelled.step);
  uint8_t accidental = spelled.accidental;
  if ((inEffect == 1 && accidental == kSharp) || (inEffect == -1 && accidental == kFlat))
    accidental = 0;
  else if (accidental == 0 && inEffect != 0)
    accidental = kNatural;
  if (pitch != m_pitch) SetPitchWithUndo(manager, pitch);
  if (accidental != m_accidental) SetAccidentalWithUndo(manager, accidental);
}

void CNoteChunk::SetSoundingPitch(int32_t key, COperationManager& manager) {
  CMeasure* first = m_pStem ? m_pStem->GetMeasure() : nullptr;
  if (!first) return;
  SpellChainForKey(key, manager);
  if (CStaff* staff = first->GetStaff())
    if (CPart* part = staff->GetPart()) part->Relayout();
}

void CNoteChunk::SpellChainForKey(int32_t key, COperationManager& manager) {
  CMeasure* first = m_pStem ? m_pStem->GetMeasure() : nullptr;
  if (!first) return;
  const std::vector<CNoteChunk*> chain = GetTieChain();
  CMeasure* last = first;
  for (const CNoteChunk* head : chain)
    if (CMeasure* measure = head->m_pStem ? head->m_pStem->GetMeasure() : nullptr;
        measure && CMeasure::IsInEarlierBar(last, measure))
      last = measure;

  // Every head of the measures spanned, with the key it is to sound.
  std::vector<std::pair<CNoteChunk*, int32_t>> targets;
  std::vector<CMeasure*> measures;
  for (CMeasure* measure = first; measure; measure = measure->GetNextMeasure()) {
    measures.push_back(measure);
    for (CNoteChunk* head : HeadsOf(*measure)) {
      const bool inChain = std::find(chain.begin(), chain.end(), head) != chain.end();
      targets.emplace_back(head, inChain ? key : head->GetSoundingKey());
    }
    if (measure == last) break;
  }

  manager.Begin(0);
  for (CNoteChunk* head : chain) {
    head->RespellForKey(key, manager);
    if (CMeasure* measure = head->m_pStem ? head->m_pStem->GetMeasure() : nullptr)
      measure->UpdatePitches();
  }
  // In list order, so that each head sees the accidentals of the heads
  // before it settled.
  for (auto& [head, target] : targets) {
    if (head->GetSoundingKey() == target) continue;
    head->RespellForKey(target, manager);
    if (CMeasure* measure = head->m_pStem ? head->m_pStem->GetMeasure() : nullptr)
      measure->UpdatePitches();
  }
  manager.End();
  // The MIDI twins play the new key when they are made again.
  for (CMeasure* measure : measures) measure->MarkMidiChanged();
}
