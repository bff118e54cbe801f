// Note heads placed at a time of the bar, as the conversion from MIDI
// writes them.
#include <cmath>

#include "model/measure.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/vertical_event_chunk.h"

namespace {
// A new head's word before the key is spelled: own staff, middle line.
constexpr uint32_t kNewHeadPitch = 0x88000;
}  // namespace

// Code and dots come from one run of set bits: 384 is 256 + 128, so bit 8 gives code 3 and bit 7
// one dot. With none of bits 10 to 2 set, the result is code 4 without dots, the value bit 7 alone
// would give.
void CMeasure::DecodeDurationBits(uint32_t durationBits, int32_t& code, int32_t& dots) {
  // The highest of bits 10..2 gives the value (bit 10 a double whole), the
  // set bits right below it the dots.
  code = 4;
  dots = 0;
  for (int bit = 10; bit >= 2; --bit) {
    if (!(durationBits & (1u << bit))) continue;
    code = 11 - bit;
    for (int below = bit - 1; below >= 0 && (durationBits & (1u << below)); --below) ++dots;
    return;
  }
}

CVerticalEventChunk* CMeasure::FindOrInsertEventAtFraction(COperationManager& manager,
                                                           double fraction, bool fromEnd) {
  // Rounded up as in FindVerticalEventAtFraction, so that both look for the same time.
  const auto time =
      static_cast<ScoreTime>(std::ceil(static_cast<double>(GetBarLength()) * fraction));
  if (CVerticalEventChunk* ve = FindVerticalEventAtTime(time, fromEnd)) return ve;
  CVerticalEventChunk* ve = InsertVeWithUndo(
      manager, this, static_cast<MeasurePos>(fraction * static_cast<double>(kMeasureEnd)));
  // Giving the new event the searched time lets a later insert at that time find it instead of
  // adding another event.
  if (ve) ve->SetTime(time);
  return ve;
}

CVerticalEventChunk* CMeasure::FindOrInsertEventAtScoreTime(COperationManager& manager,
                                                            ScoreTime time, bool fromEnd) {
  if (CVerticalEventChunk* ve = FindVerticalEventAtTime(time, fromEnd)) return ve;
  // The product below is formed in 64 bits, and a bar without length puts the event at position 0.
  const int64_t length = GetBarLength();
  const auto position =
      static_cast<MeasurePos>(length > 0 ? int64_t{time} * kMeasureEnd / length : 0);
  CVerticalEventChunk* ve = InsertVeWithUndo(manager, this, position);
  if (ve) ve->SetTime(time);
  return ve;
}

CNoteChunk* CMeasure::InsertNoteAtTime(COperationManager& manager, int32_t key, double fraction,
                                       uint32_t durationBits, int voice) {
  return InsertNoteAtScoreTime(
      manager, key,
      static_cast<ScoreTime>(std::ceil(static_cast<double>(GetBarLength()) * fraction)),
      durationBits, voice);
}

CNoteChunk* CMeasure::InsertNoteAtScoreTime(COperationManager& manager, int32_t key, ScoreTime time,
                                            uint32_t durationBits, int voice) {
  if (voice < 0 || voice >= CVerticalEventChunk::kVoiceCount) return nullptr;
  int32_t code = 0;
  int32_t dots = 0;
  DecodeDurationBits(durationBits, code, dots);
  // The last event at the time is taken, where rests take the first.
  CVerticalEventChunk* ve = FindOrInsertEventAtScoreTime(manager, time, /*fromEnd=*/true);
  if (!ve) return nullptr;
  CStemChunk* stem = nullptr;
  // An occupied voice takes the head only as a further note of its chord, on a stem of the same
  // code and dots. Anything else there gives null and leaves the voice as it was.
  if (CDurationChunk* present = ve->GetVoiceChunk(voice)) {
    stem = dynamic_cast<CStemChunk*>(present);
    if (!stem || stem->GetDurationCode() != code || stem->GetDots() != dots) return nullptr;
  } else {
    stem = InsertStemWithUndo(manager, ve, voice, code);
    if (!stem) return nullptr;
    if (dots > 0) GiveInsertedDots(manager, *stem, dots);
  }
  CNoteChunk* head = InsertNoteHeadWithUndo(manager, stem, kNewHeadPitch);
  if (head) head->SpellChainForKey(key, manager);
  return head;
}
