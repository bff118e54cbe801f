/*
 * Swings beamed eighths by rewriting the times and durations of the MIDI notes, while the score
 * chunks are only read. For each voice it walks the score measure's events in order and carries
 * one candidate first eighth, which the next event either completes to a pair or replaces. The
 * candidate can be seeded from the last event of the previous score measure; its extra length then
 * becomes an added note in this measure. Since a measure's result can depend on its neighbour,
 * OnMeasureChanged also marks neighbours joined to it by a beam.
 */
#include "midi/model/midi_style.h"

#include <algorithm>
#include <vector>

#include "midi/model/midi_measure.h"
#include "midi/model/midi_note.h"
#include "model/measure.h"
#include "notation/beam_chunk_data.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/vertical_event_chunk.h"

namespace {

constexpr int32_t kEighthCode = 5;

std::vector<CVerticalEventChunk*> EventsOf(const CMeasure& measure) {
  std::vector<CVerticalEventChunk*> events;
  for (CMeasureChunk* chunk : measure.GetChunks())
    if (chunk->GetTag() == tags::kVerticalEvent)
      events.push_back(static_cast<CVerticalEventChunk*>(chunk));
  return events;
}

// The eighth stem in the voice's slot, or null.
CStemChunk* EighthIn(const CVerticalEventChunk* event, int voice) {
  CDurationChunk* chunk = event ? event->GetVoiceChunk(voice) : nullptr;
  // The tag is tested before the static_cast below, which does no check of its own.
  if (!chunk || chunk->GetTag() != tags::kStem || chunk->GetDurationCode() != kEighthCode)
    return nullptr;
  return static_cast<CStemChunk*>(chunk);
}

// Null when the head has no MIDI partner or the partner is not a CMidiNote, so callers test the
// result.
CMidiNote* NoteOf(const CNoteChunk* head) {
  return dynamic_cast<CMidiNote*>(head->GetMidiPartner());
}

bool IsTied(const CMidiNote* note) {
  return note && (note->GetTiePrev() || note->GetTieNext());
}

bool AnyTied(const CStemChunk& stem) {
  return std::any_of(stem.GetNotes().begin(), stem.GetNotes().end(),
                     [](const CNoteChunk* head) { return IsTied(NoteOf(head)); });
}

// The stem just before this one in its beam; null when none.
const CStemChunk* BeamedBefore(const CStemChunk& stem) {
  const CBeamChunkData* beam = stem.GetBeam();
  if (!beam) return nullptr;
  const auto& stems = beam->GetStems();
  auto it = std::find(stems.begin(), stems.end(), &stem);
  // A stem missing from its beam's list is treated like the first one: nothing comes before it.
  return it == stems.end() || it == stems.begin() ? nullptr : *(it - 1);
}

bool BeamGoesOn(const CStemChunk& stem) {
  const CBeamChunkData* beam = stem.GetBeam();
  // Looks only at the last stem of the beam, so a beam of one stem does not go on.
  return beam && !beam->GetStems().empty() && beam->GetStems().back() != &stem;
}

}  // namespace

void CStyleSwing::ApplyToMeasure(CMidiMeasure& measure) {
  // Clearing comes before the score check, so a measure without a score twin is handled too, and
  // before the tie tests below, because this method itself sets ties.
  ClearGeneratedIn(measure);
  const CMeasure* score = measure.GetScoreMeasure();
  if (!score) return;
  const std::vector<CVerticalEventChunk*> events = EventsOf(*score);
  const CMeasure* previousScore = score->GetPrevMeasure();
  const std::vector<CVerticalEventChunk*> before =
      previousScore ? EventsOf(*previousScore) : std::vector<CVerticalEventChunk*>{};
  // Each voice is paired on its own, with a fresh candidate.
  for (int voice = 0; voice < CVerticalEventChunk::kVoiceCount; ++voice) {
    // A beamed eighth that ends the previous bar, sounding as written.
    CStemChunk* pending = nullptr;
    if (CStemChunk* last = before.empty() ? nullptr : EighthIn(before.back(), voice);
        last && last->GetBeam() && last->GetNoteCount() > 0) {
      const CMidiNote* note = NoteOf(last->GetNoteAt(0));
      // The note must sound its notated length and end exactly on its bar line, because the added
      // piece starts at tick 0 of this measure and has to join on to it.
      if (note && note->GetMeasure() && note->GetDuration() == note->GetNotatedDuration() &&
          note->GetTime() + note->GetDuration() == note->GetMeasure()->GetLength())
        pending = last;
    }
    for (const CVerticalEventChunk* event : events) {
      CStemChunk* current = EighthIn(event, voice);
      // Both stems must be neighbours in one beam and also lie in consecutive events, since any
      // event that does not fit resets the candidate. One tied note in either chord keeps the
      // whole pair straight.
      if (pending && current && BeamedBefore(*current) == pending && !AnyTied(*pending) &&
          !AnyTied(*current)) {
        int32_t delay = 0;
        for (const CNoteChunk* head : pending->GetNotes()) {
          CMidiNote* note = NoteOf(head);
          if (!note || !note->GetMeasure()) continue;
          const int32_t d = note->GetDuration();
          // For 480 ticks the first eighth becomes 640 and the delay 160; the second then starts
          // 160 later and lasts 320, so the pair still fills 960. Both divisions cut off
          // fractions: 100 ticks give 133 and 66. The last usable note of the first chord sets the
          // delay for the whole second chord.
          delay = 4 * d / 3 - d;
          if (note->GetMeasure() == &measure) {
            note->SetDuration(4 * d / 3);
          } else if (delay > 0) {
            // The first eighth ends the previous bar: it goes on here.
            CMidiNote* piece =
                AddNote(measure, *note, nullptr, note->GetKey(), 0, delay, note->GetVelocity());
            note->SetTieNext(piece);
          }
        }
        for (const CNoteChunk* head : current->GetNotes()) {
          CMidiNote* note = NoteOf(head);
          if (!note || note->GetMeasure() != &measure) continue;
          const int32_t d = note->GetDuration();
          note->SetTimeAndDuration(note->GetTime() + delay, 2 * d / 3);
        }
        // A completed pair leaves no candidate, so four beamed eighths swing as 1-2 and 3-4, never
        // 2-3.
        pending = nullptr;
      } else {
        // An eighth that did not close a pair may open the next one; an unbeamed or missing eighth
        // clears the candidate.
        pending = current && current->GetBeam() ? current : nullptr;
      }
    }
  }
}

void CStyleSwing::OnMeasureChanged(CMidiMeasure* measure) {
  if (!measure) return;
  // Done before the score check, so a measure without a score twin is still marked.
  measure->MarkChanged(false);
  const CMeasure* score = measure->GetScoreMeasure();
  if (!score) return;
  const std::vector<CVerticalEventChunk*> events = EventsOf(*score);
  if (events.empty()) return;
  for (int voice = 0; voice < CVerticalEventChunk::kVoiceCount; ++voice) {
    if (const CStemChunk* first = EighthIn(events.front(), voice); first && BeamedBefore(*first))
      if (CMidiMeasure* previous = measure->GetPreviousMeasure()) previous->MarkChanged(false);
    // The next measure seeds its first pair from this measure's last event, so it has to be worked
    // out again as well.
    if (const CStemChunk* last = EighthIn(events.back(), voice); last && BeamGoesOn(*last))
      if (CMidiMeasure* next = measure->GetNextMeasure()) next->MarkChanged(false);
  }
}
