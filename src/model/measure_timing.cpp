// The measure's timing: the times of its vertical events in the bar, the
// placement of grace events, the check against the bar's length, and the
// conversions between score time and measure position.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "model/measure.h"
#include "model/midi_services.h"
#include "model/system.h"
#include "notation/duration_chunk.h"
#include "notation/rest_chunk.h"
#include "notation/time_signature_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "options/option_ids.h"
#include "options/properties_owner.h"

namespace {

constexpr int kVoices = CVerticalEventChunk::kVoiceCount;
// Duration codes: 2 is a whole note, 3 a half.
constexpr int32_t kWholeCode = 2;
constexpr int32_t kHalfCode = 3;
// How far a voice may end from the expected length before the bar is wrong.
constexpr int64_t kTimingTolerance = 4;

bool IsRest(const CDurationChunk* chunk) {
  return chunk && chunk->GetTag() == tags::kRest;
}

// A rest of a half or longer advances its voice by at most a bar.
bool IsLongRest(const CDurationChunk* chunk) {
  // Smaller codes are longer values, so a double whole, code 1, counts as well.
  return IsRest(chunk) && chunk->GetDurationCode() <= kHalfCode;
}

ScoreTime SlotLength(const CVerticalEventChunk& ve, int slot) {
  const CDurationChunk* chunk = ve.GetVoiceChunk(slot);
  return chunk ? chunk->GetLength(/*nominal=*/true) : 0;
}

std::vector<CVerticalEventChunk*> EventsOf(const CMeasure& measure) {
  std::vector<CVerticalEventChunk*> events;
  measure.CollectVerticalEvents(events);
  return events;
}

}  // namespace

// ---------------------------------------------------------------- time and position

ScoreTime CMeasure::GetBarLength() const {
  const CTimeSignatureChunk* signature = GetTimeSignature();
  return signature ? signature->GetBarLength() : kWholeTime;
}

MeasurePos CMeasure::TimeToPosition(ScoreTime time) const {
  const int64_t length = GetBarLength();
  if (length <= 0) return 0;
  return static_cast<MeasurePos>(int64_t{time} * kMeasureEnd / length);
}

ScoreTime CMeasure::PositionToTime(MeasurePos position) const {
  return static_cast<ScoreTime>(int64_t{position} * GetBarLength() / kMeasureEnd);
}

// Interpolates between the last event at or before the time and the first at or after it; where
// there is none, the start or the end of the bar stands in. With neighbours at time 100, position
// 200 and time 200, position 300, time 150 gives 200 + 0.5 * 100 = 250.
MeasurePos CMeasure::PositionForTimeBetween(ScoreTime time) const {
  const std::vector<CVerticalEventChunk*> events = EventsOf(*this);
  int64_t d = 0, c = 0;
  for (const CVerticalEventChunk* ve : events)
    if (ve->GetTime() <= time) {
      d = ve->GetTime();
      c = ve->GetPosition();
    }
  int64_t b = GetBarLength(), e = kMeasureEnd;
  for (auto it = events.rbegin(); it != events.rend(); ++it)
    if ((*it)->GetTime() >= time) {
      b = (*it)->GetTime();
      e = (*it)->GetPosition();
    }
  // One event exactly at the time gives its own position. Several at that time make b equal to d;
  // the middle between the first and the last is taken, and no division by zero arises.
  if (c == e) return static_cast<MeasurePos>(c);
  if (b - d <= 0) return static_cast<MeasurePos>((c + e) / 2);
  return static_cast<MeasurePos>(
      c + std::trunc(static_cast<double>(time - d) / static_cast<double>(b - d) *
                     static_cast<double>(e - c)));
}

CVerticalEventChunk* CMeasure::FindVerticalEventAtTime(ScoreTime time, bool fromEnd) const {
  const std::vector<CVerticalEventChunk*> events = EventsOf(*this);
  if (fromEnd) {
    for (auto it = events.rbegin(); it != events.rend(); ++it)
      if ((*it)->GetTime() == time) return *it;
    return nullptr;
  }
  for (CVerticalEventChunk* ve : events)
    if (ve->GetTime() == time) return ve;
  return nullptr;
}

CVerticalEventChunk* CMeasure::FindVerticalEventAtFraction(double fraction, bool fromEnd) const {
  return FindVerticalEventAtTime(
      static_cast<ScoreTime>(std::ceil(static_cast<double>(GetBarLength()) * fraction)), fromEnd);
}

// A negative side admits only events at or before the position, a positive one only those at or
// after it, and 0 both. On a tie the earlier event stays: for position 100, events at 80 and 120
// give the one at 80.
CVerticalEventChunk* CMeasure::FindNearestVerticalEvent(MeasurePos position, int side) const {
  CVerticalEventChunk* nearest = nullptr;
  int64_t best = INT64_MAX;
  for (CVerticalEventChunk* ve : EventsOf(*this)) {
    if ((side < 0 && ve->GetPosition() > position) || (side > 0 && ve->GetPosition() < position))
      continue;
    const int64_t distance = std::llabs(int64_t{ve->GetPosition()} - position);
    if (distance < best) {
      best = distance;
      nearest = ve;
    } else if (nearest && distance > best) {
      // The events come in order of position, so once the distance grows no later one can be
      // nearer.
      break;
    }
  }
  return nearest;
}

void CMeasure::GetUsedVoices(bool (&used)[4]) const {
  std::fill(std::begin(used), std::end(used), false);
  for (const CVerticalEventChunk* ve : EventsOf(*this))
    for (int slot = 0; slot < kVoices; ++slot)
      if (ve->GetVoiceChunk(slot)) used[slot] = true;
}

int CMeasure::CountVoices() const {
  bool used[4];
  GetUsedVoices(used);
  return static_cast<int>(std::count(std::begin(used), std::end(used), true));
}

bool CMeasure::HasVoice(int voice) const {
  if (voice < 0 || voice >= kVoices) return false;
  bool used[4];
  GetUsedVoices(used);
  return used[voice];
}

// Only a rest that stands alone counts: a second event, even a grace event, or a second voice
// gives null.
CDurationChunk* CMeasure::GetWholeRest() const {
  const std::vector<CVerticalEventChunk*> events = EventsOf(*this);
  if (events.size() != 1 || events.front()->CountVoices() != 1) return nullptr;
  for (int slot = 0; slot < kVoices; ++slot) {
    CDurationChunk* chunk = events.front()->GetVoiceChunk(slot);
    if (chunk) return IsRest(chunk) && chunk->GetDurationCode() == kWholeCode ? chunk : nullptr;
  }
  return nullptr;
}

// ---------------------------------------------------------------- timing

bool CMeasure::ComputeTiming(bool skipGrace) {
  // Walks the events in order and keeps in ends the time up to which each voice is filled. An
  // event normally starts at the latest end among the voices it holds: with voice 0 filled to 200
  // and voice 1 to 100, an event holding both starts at 200.
  const std::vector<CVerticalEventChunk*> events = EventsOf(*this);
  // PlaceGraceEvents adds to the grace times, so those of an earlier pass are cleared before
  // anything is timed.
  for (CVerticalEventChunk* ve : events) ve->ClearGraceTimes();
  const CTimeSignatureChunk* signature = GetTimeSignature();
  // With no time signature there is no bar length to cap long rests by, hence the large value
  // instead of the whole that GetBarLength assumes.
  const int64_t barLength = signature ? signature->GetBarLength() : INT_MAX;
  std::array<int64_t, kVoices> ends{};
  const CVerticalEventChunk* previous = nullptr;
  for (CVerticalEventChunk* ve : events) {
    if (ve->IsGrace()) continue;
    int64_t t = 0;
    bool onlyLongRests = false;
    int lastSlot = -1;
    for (int i = 0; i < kVoices; ++i) {
      const CDurationChunk* chunk = ve->GetVoiceChunk(i);
      if (!chunk) continue;
      t = std::max(t, ends[i]);
      onlyLongRests = lastSlot < 0 ? IsLongRest(chunk) : onlyLongRests && IsLongRest(chunk);
      lastSlot = i;
    }
    // A voice that starts later than the others begins where the previous
    // event's first voice ends.
    if (previous && t <= previous->GetTime()) {
      // With the previous event at 100 and its voices lasting 50 and 200, an event in a voice
      // still at 0 moves to 150. It would otherwise start before the event that precedes it.
      int64_t earliest = INT64_MAX;
      for (int i = 0; i < kVoices; ++i)
        if (previous->GetVoiceChunk(i))
          earliest = std::min(earliest, int64_t{previous->GetTime()} + SlotLength(*previous, i));
      if (earliest != INT64_MAX && t < earliest) t = earliest;
    }
    // Long rests alone start where the highest voice they stand in ended, whatever the other
    // voices do, so a whole rest written in mid-bar can still start at 0.
    ve->SetTime(static_cast<ScoreTime>(onlyLongRests ? ends[lastSlot] : t));
    for (int i = 0; i < kVoices; ++i) {
      const CDurationChunk* chunk = ve->GetVoiceChunk(i);
      if (!chunk) continue;
      // A long rest is added to its voice's own end and capped at the bar; anything else sets the
      // end from the event's start, closing a gap the voice had before it.
      if (IsLongRest(chunk))
        ends[i] += std::min<int64_t>(SlotLength(*ve, i), barLength);
      else
        ends[i] = t + SlotLength(*ve, i);
    }
    if (lastSlot >= 0 && !onlyLongRests) previous = ve;
  }
  const uint32_t before = m_duration;
  // Set before the grace events are placed: a grace event with no normal event after it takes the
  // measure's end from here.
  m_duration = static_cast<uint32_t>(*std::max_element(ends.begin(), ends.end()));
  if (m_pBar) m_pBar->MeasureDurationChanged(*this, before);
  if (!skipGrace) PlaceGraceEvents();
  if (GetMidiMeasure())
    if (IMidiServices* midi = GetMidiServices()) midi->MarkMeasureChanged(*this);
  return CheckTiming();
}

void CMeasure::PlaceGraceEvents() {
  const std::vector<CVerticalEventChunk*> events = EventsOf(*this);
  // No time marks a grace event as unplaced. Both passes skip those that have one, so the second
  // pass takes only what the first could not place.
  for (CVerticalEventChunk* ve : events)
    if (ve->IsGrace()) ve->SetTime(CVerticalEventChunk::kNoTime);

  // Before the beat: the grace notes take their time from the end of the
  // notes before them, which are shortened by it.
  auto beforeTheBeat = [&] {
    const CVerticalEventChunk* following = nullptr;
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
      CVerticalEventChunk* ve = *it;
      if (!ve->IsGrace()) {
        following = ve;
        continue;
      }
      if (ve->GetTime() != CVerticalEventChunk::kNoTime) continue;
      std::array<CDurationChunk*, kVoices> previous{};
      std::array<int64_t, kVoices> end{}, shortEnd{};
      int64_t e = following ? following->GetTime() : static_cast<int64_t>(m_duration);
      for (int i = 0; i < kVoices; ++i) {
        if (!ve->GetVoiceChunk(i)) continue;
        for (const CVerticalEventChunk* p = ve->GetPrevVe(); p && !previous[i]; p = p->GetPrevVe())
          previous[i] = p->GetVoiceChunk(i);
        if (previous[i]) {
          end[i] = int64_t{previous[i]->GetLength(true)} + previous[i]->GetNominalVeTime();
          shortEnd[i] = int64_t{previous[i]->GetLength(false)} + previous[i]->GetVeTime();
        }
        e = std::max(e, end[i]);
      }
      // The earliest end still free in the voices that reach e, earlier shortening included. With
      // end and e at 400, shortEnd at 370 and a grace length of 20, the event goes to 350 and the
      // shortening becomes 400 - 370 + 20 = 50.
      int64_t a = e;
      for (int i = 0; i < kVoices; ++i)
        if (ve->GetVoiceChunk(i) && end[i] == e) a = std::min(a, shortEnd[i]);
      // At 0 there is no time before the event to take; it stays unplaced, and onTheBeat can still
      // take it if that pass comes second.
      if (a == 0) continue;
      const int64_t length = ve->GetMaxLength(true);
      ve->SetTime(static_cast<ScoreTime>(a - length));
      for (int i = 0; i < kVoices; ++i)
        if (previous[i] && end[i] == e)
          previous[i]->SetGraceShortening(static_cast<ScoreTime>(end[i] - a + length));
    }
  };
  // On the beat: the grace notes take the time of the next note, which is
  // delayed by them.
  auto onTheBeat = [&] {
    // Going forwards stacks several grace events on one note: with the note at 0 and grace lengths
    // 30 and 20, they get 0 and 30, and the note moves to 50 with a delay of 50.
    for (size_t k = 0; k < events.size(); ++k) {
      CVerticalEventChunk* ve = events[k];
      if (!ve->IsGrace() || ve->GetTime() != CVerticalEventChunk::kNoTime) continue;
      CVerticalEventChunk* next = nullptr;
      for (size_t j = k + 1; j < events.size() && !next; ++j)
        if (!events[j]->IsGrace()) next = events[j];
      if (!next) continue;
      const ScoreTime length = ve->GetMaxLength(true);
      ve->SetTime(next->GetTime());
      next->SetTime(next->GetTime() + length);
      next->SetGraceTime(next->GetGraceTime() + length);
    }
  };
  // The option defaults to 1 (also where the document does not define it).
  const IPropertiesOwner* options = GetPropertyOwner();
  const int32_t placement = options ? options->GetPrefInt(nv::opt::kGraceNotePlayback) : -1;
  const bool beforeFirst = placement == 1 || placement == -1;
  // The order settles the leftovers: grace events at the very start fall to the second pass here,
  // and those with no normal event after them do so in the other order.
  if (beforeFirst) {
    beforeTheBeat();
    onTheBeat();
  } else {
    onTheBeat();
    beforeTheBeat();
  }
}

bool CMeasure::CheckTiming() {
  m_timingError = 0;
  if (!m_pStaff || !m_pBar || IsOnOssiaStaff() || IsRepeatLast() || m_pBar->GetMeasureCount() > 1)
    return false;
  const CTimeSignatureChunk* signature = GetTimeSignature();
  const bool nominal = m_pBar->GetUseNominalLength() && signature;
  int64_t expected = 0;
  if (nominal) {
    expected = signature->GetBarLength();
  } else {
    if (m_pBar->HasTimingErrorBefore(m_pBar->FindMeasure(this))) {
      m_timingError = 1;
      return true;
    }
    expected = m_pBar->GetDuration();
  }
  // A long rest lasts a bar at most, as in the timing pass: a whole-bar rest
  // in a 3/4 bar fills the bar, not a whole note.
  const int64_t barLength = signature ? signature->GetBarLength() : INT64_MAX;
  std::array<int64_t, kVoices> end;
  // -1 marks a voice not met yet; a voice that does not appear is not checked against the bar.
  end.fill(-1);
  bool sawWholeRest = false;
  size_t eventCount = 0;
  for (const CVerticalEventChunk* ve : EventsOf(*this)) {
    if (ve->IsGrace()) continue;
    ++eventCount;
    for (int i = 0; i < kVoices; ++i) {
      const CDurationChunk* chunk = ve->GetVoiceChunk(i);
      if (!chunk) continue;
      const int64_t length =
          IsLongRest(chunk) ? std::min<int64_t>(SlotLength(*ve, i), barLength) : SlotLength(*ve, i);
      if (end[i] == -1 && IsRest(chunk) && chunk->GetDurationCode() == kWholeCode) {
        end[i] = length;
        sawWholeRest = true;
        continue;
      }
      // Mirrors ComputeTiming: long rests add up in their voice and are not tested against the
      // event's time, which may differ.
      if (IsLongRest(chunk)) {
        end[i] = length + (end[i] == -1 ? 0 : end[i]);
        continue;
      }
      // A voice must go on exactly where it ended, the grace delay taken off: an end of 400 fits
      // an event at 450 with a delay of 50. The first note of a voice is not tested, so a voice
      // may enter late.
      if (end[i] != -1 && end[i] + ve->GetGraceTime() != ve->GetTime()) {
        m_timingError = 1;
        return true;
      }
      end[i] = length + ve->GetTime() - ve->GetGraceTime();
    }
  }
  // A whole rest as the only normal event fills a bar of any length.
  if (eventCount == 1 && sawWholeRest) return false;
  for (int i = 0; i < kVoices; ++i) {
    if (end[i] == -1 || std::llabs(end[i] - expected) <= kTimingTolerance) continue;
    if (nominal) {
      m_timingError = 1;
      return true;
    }
    // Without a nominal length the expected length is the bar's own duration, so the mismatch is
    // handed to the bar and the result stays false.
    m_pBar->MarkAllTimingErrors();
  }
  return false;
}

// Returns whether any event changed its order, which Invalidate uses to decide how far to go. The
// |= still calls each event once moved is true.
bool CMeasure::ReorderEventVoices(COperationManager& manager, bool graceOnly) {
  const std::vector<CVerticalEventChunk*> events = EventsOf(*this);
  bool moved = false;
  if (!graceOnly)
    for (CVerticalEventChunk* ve : events)
      if (!ve->IsGrace()) moved |= ve->ReorderVoicesWithUndo(manager);
  for (auto it = events.rbegin(); it != events.rend(); ++it)
    if ((*it)->IsGrace()) moved |= (*it)->ReorderVoicesWithUndo(manager);
  return moved;
}

void CMeasure::RetimeAfterInvalidate() {
  if (m_pBar) m_pBar->RecomputeTiming();
  // Comes after the retiming, because ComputeTiming queues the measure: flushing earlier would
  // leave those changes waiting.
  if (GetMidiMeasure())
    if (IMidiServices* midi = GetMidiServices()) midi->FlushMeasureChanges(*this);
}

void CMeasure::Invalidate(COperationManager& manager, bool graceOnly, bool noNeighbours) {
  ReorderEventVoices(manager, graceOnly);
  // The calls made for neighbours below pass graceOnly and so end here; without this exit measures
  // would keep invalidating each other.
  if (graceOnly || noNeighbours) {
    RetimeAfterInvalidate();
    return;
  }
  // The voices of the following measures continue those before them: each
  // measure is ordered anew until one keeps its order, so an edit reaches
  // as far as it changes something and not to the end of a long staff.
  // The run is walked as the nesting of one call per measure would: every
  // measure's neighbours first, from the last of the run back to this one.
  std::vector<CMeasure*> run{this};
  for (CMeasure* next = GetNextMeasure(); next; next = next->GetNextMeasure()) {
    run.push_back(next);
    // The measure that kept its order is already in the run, so it is retimed too.
    if (!next->ReorderEventVoices(manager, false)) break;
  }
  for (auto it = run.rbegin(); it != run.rend(); ++it) {
    if (CMeasure* previous = (*it)->GetPrevMeasure()) previous->Invalidate(manager, true, false);
    (*it)->RetimeAfterInvalidate();
  }
}

CDurationChunk* CMeasure::InsertRestAtTime(COperationManager& manager, double fraction,
                                           uint32_t durationBits, int voice) {
  if (voice < 0 || voice >= kVoices) return nullptr;
  int32_t code = 0;
  int32_t dots = 0;
  DecodeDurationBits(durationBits, code, dots);
  CVerticalEventChunk* ve = FindOrInsertEventAtFraction(manager, fraction, /*fromEnd=*/false);
  // A rest does not share a voice: an occupied one gives null.
  if (!ve || ve->GetVoiceChunk(voice)) return nullptr;
  CDurationChunk* rest = InsertRestWithUndo(manager, ve, voice, code);
  if (rest && dots > 0) GiveInsertedDots(manager, *rest, dots);
  return rest;
}

CDurationChunk* CMeasure::InsertRestAtScoreTime(COperationManager& manager, ScoreTime time,
                                                uint32_t durationBits, int voice) {
  if (voice < 0 || voice >= kVoices) return nullptr;
  int32_t code = 0;
  int32_t dots = 0;
  DecodeDurationBits(durationBits, code, dots);
  CVerticalEventChunk* ve = FindOrInsertEventAtScoreTime(manager, time, /*fromEnd=*/false);
  if (!ve || ve->GetVoiceChunk(voice)) return nullptr;
  CDurationChunk* rest = InsertRestWithUndo(manager, ve, voice, code);
  if (rest && dots > 0) GiveInsertedDots(manager, *rest, dots);
  return rest;
}

void CMeasure::GiveInsertedDots(COperationManager& manager, CDurationChunk& chunk, int32_t dots) {
  // The flag covers only the change of dots. Restoring its former value, not false, keeps it set
  // for a caller that had set it.
  const bool held = m_timingHeld;
  m_timingHeld = true;
  chunk.SetDotsWithUndo(manager, dots, false);
  m_timingHeld = held;
}

// Bit 9 of 512 decodes to code 2 without dots. The event is put halfway along the bar, but in an
// empty measure ComputeTiming starts it at 0.
CDurationChunk* CMeasure::AddWholeRest(COperationManager& manager) {
  // 512 is a whole note in 1/512 whole notes.
  return InsertRestAtTime(manager, 0.5, 512, 0);
}

void CMeasure::ApplyTimesFrom(COperationManager& manager, const CMeasure& source) {
  const std::vector<CVerticalEventChunk*> events = EventsOf(*this);
  // All new positions are worked out before any event moves, so the moves cannot affect the
  // interpolation even if source is this measure.
  std::vector<MeasurePos> positions;
  for (const CVerticalEventChunk* ve : events)
    positions.push_back(source.PositionForTimeBetween(ve->GetTime()));
  for (size_t i = 0; i < events.size(); ++i)
    if (events[i]->GetPosition() != positions[i])
      events[i]->SetPositionWithUndo(manager, positions[i]);
}
