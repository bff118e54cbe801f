/*
 * Keeps one bar of a part across its tracks: a slot per track, which may be null, plus the bar's
 * start tick and time signature. Lengths come from the signature and the division, or from the
 * score bar when the length is not nominal, and UpdateStartTimes carries them forward through the
 * following bars. Whatever alters a length must therefore run it, or GetEndTick and lookups by
 * tick work with old starts. A time signature is held as values in each bar, with its event in the
 * first measure, whereas keys and tempo are looked up as events and may govern from an earlier
 * bar.
 */
#include "midi/model/midi_system.h"

#include <algorithm>
#include <array>

#include "history/operation_manager.h"
#include "midi/model/midi.h"
#include "midi/model/midi_event_factory.h"
#include "midi/model/midi_id_replay.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_operations.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_track.h"
#include "midi/model/play_order.h"
#include "model/score_types.h"
#include "model/system.h"
#include "notation/barline_chunk.h"

namespace st = nv::midi_status;
namespace mt = nv::meta_type;

namespace {

// Score units of a quarter note times 8: score time x division x 8 / this
// gives ticks.
constexpr int64_t kScoreUnitsPerEighthTick = 8 * int64_t{kQuarterTime};  // 344064

// Rounds down where C++ division cuts toward zero: -7 / 2 is -3 with a remainder, and the signs
// differ, so the answer is -4. The divisor must not be zero.
int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace

int64_t BarTicks(int32_t division, int32_t numerator, int32_t denominator) {
  if (denominator <= 0) return 0;
  // Multiplies before dividing, in 64 bits, to keep fractions of a beat: 6/8 at division 480 gives
  // 480 * 6 * 4 / 8 = 1440.
  return int64_t{division} * numerator * 4 / denominator;
}

// The slots start out null, one for each track the part has now; without a part there are none.
CMidiSystem::CMidiSystem(int32_t id, CMidiPart* part)
    : CMidiObject(id), m_pPart(part), m_measures(part ? part->GetTrackCount() : 0, nullptr) {}

// ---------------------------------------------------------------------------
// Slots

CMidiMeasure* CMidiSystem::GetMeasure(const CMidiTrack* track) const {
  // A track of another part is refused, as its index would pick an unrelated slot here.
  if (!track || track->GetPart() != m_pPart) return nullptr;
  return GetMeasureAt(track->GetTrackIndex());
}

CMidiMeasure* CMidiSystem::GetMeasureAt(int32_t index) const {
  return index >= 0 && index < GetSlotCount() ? m_measures[index] : nullptr;
}

void CMidiSystem::SetMeasureAt(int32_t index, CMidiMeasure* measure) {
  if (index >= 0 && index < GetSlotCount()) m_measures[index] = measure;
}

CMidiMeasure* CMidiSystem::GetMeasureBefore(const CMidiMeasure* measure) const {
  auto it = std::find(m_measures.begin(), m_measures.end(), measure);
  // The null test matters because searching for null would find the first empty slot. The
  // neighbour returned can itself be null when its slot is empty.
  if (!measure || it == m_measures.end() || it == m_measures.begin()) return nullptr;
  return *(it - 1);
}

CMidiMeasure* CMidiSystem::GetMeasureAfter(const CMidiMeasure* measure) const {
  auto it = std::find(m_measures.begin(), m_measures.end(), measure);
  if (!measure || it == m_measures.end() || it + 1 == m_measures.end()) return nullptr;
  return *(it + 1);
}

void CMidiSystem::InsertMeasureSlot(int32_t index) {
  // An index out of range is pulled to the nearest end, whereas RemoveMeasureSlot ignores one.
  // Slots are looked up by track index, so the two must be kept in step.
  index = std::clamp(index, 0, GetSlotCount());
  m_measures.insert(m_measures.begin() + index, nullptr);
}

void CMidiSystem::RemoveMeasureSlot(int32_t index) {
  if (index >= 0 && index < GetSlotCount()) m_measures.erase(m_measures.begin() + index);
}

CMidiMeasure* CMidiSystem::FindMeasureById(int32_t id) const {
  for (CMidiMeasure* measure : m_measures)
    if (measure && measure->GetId() == id) return measure;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Timing

bool CMidiSystem::HasTimeSignature(int32_t numerator, int32_t denominator, int32_t clocks,
                                   int32_t thirtySeconds) const {
  return m_numerator == numerator && m_denominator == denominator && m_clocks == clocks &&
         m_thirtySeconds == thirtySeconds;
}

bool CMidiSystem::HasSameTimeSignature(const CMidiSystem& other) const {
  return HasTimeSignature(other.m_numerator, other.m_denominator, other.m_clocks,
                          other.m_thirtySeconds);
}

int32_t CMidiSystem::GetDivision() const {
  CMidi* midi = m_pPart ? m_pPart->GetMidi() : nullptr;
  // Without a MIDI model the default division stands in, so lengths can still be worked out.
  return midi ? midi->GetDivision() : CMidi::kDefaultDivision;
}

int32_t CMidiSystem::GetBeatLength() const {
  // Zero for a denominator that is not positive, so callers test it before dividing. At division
  // 480 a denominator of 8 gives 240.
  return m_denominator > 0 ? SaturateToInt32(int64_t{GetDivision()} * 4 / m_denominator) : 0;
}

CSystem* CMidiSystem::GetScoreBar() const {
  return dynamic_cast<CSystem*>(GetScorePartner());
}

void CMidiSystem::MarkAllChanged() {
  for (CMidiMeasure* measure : m_measures)
    if (measure) measure->MarkChanged(true);
  if (m_pPart) m_pPart->FlushChangedMeasures(true);
}

int32_t CMidiSystem::GetBarLength() const {
  // A bar whose length follows its content lasts as long as its score twin.
  if (!IsNominalLength())
    if (const CSystem* bar = GetScoreBar(); bar && bar->GetDuration() > 0)
      return ScoreTimeToTicks(bar->GetDuration());
  return GetNominalBarLength();
}

int32_t CMidiSystem::GetNominalBarLength() const {
  return SaturateToInt32(BarTicks(GetDivision(), m_numerator, m_denominator));
}

int32_t CMidiSystem::GetLength() const {
  // A bar that stands for several counts them all: three bars of 4/4 at division 480 give 1920 * 3
  // = 5760.
  return SaturateToInt32(int64_t{GetBarLength()} * m_barCount);
}

int32_t CMidiSystem::GetLengthAtDivision(int32_t division) const {
  // Uses the signature alone, so a score bar whose length follows its content has no influence
  // here, unlike in GetLength.
  return SaturateToInt32(BarTicks(division, m_numerator, m_denominator) * m_barCount);
}

int32_t CMidiSystem::GetEndTick() const {
  // Takes the stored start of the next bar, which is right only once UpdateStartTimes has run; the
  // last bar adds its own length.
  if (const CMidiSystem* next = GetNextSystem()) return next->m_start;
  return SaturateToInt32(int64_t{m_start} + GetLength());
}

int32_t CMidiSystem::ScoreTimeToTicks(int64_t scoreTime) const {
  // At division 480 a quarter, 43008 units, gives 480 ticks. Rounding down puts a time of -1 on
  // tick -1, not on 0, so it stays before the bar line.
  return SaturateToInt32(FloorDiv(scoreTime * GetDivision() * 8, kScoreUnitsPerEighthTick));
}

int32_t CMidiSystem::TicksToScoreTime(int64_t ticks) const {
  const int64_t division = GetDivision();
  if (division <= 0) return 0;
  // The fraction is cut off: tick 1 at division 480 is 344064 / 3840 = 89.6, giving 89.
  return SaturateToInt32(ticks * kScoreUnitsPerEighthTick / (division * 8));
}

int32_t CMidiSystem::TicksToBeats(int32_t ticks, int32_t& remainder) const {
  const int32_t beat = GetBeatLength();
  // Without a usable beat length all ticks are left over, which also avoids dividing by zero.
  if (beat <= 0) {
    remainder = ticks;
    return 0;
  }
  remainder = ticks % beat;
  return ticks / beat;
}

void CMidiSystem::DurationToBarBeatTick(int32_t ticks, int32_t& bars, int32_t& beats,
                                        int32_t& rest) const {
  // Splits the ticks using this bar's length while the signature stays the same, then hands the
  // rest to the first bar that differs. With two 4/4 bars before a last bar in 3/4 at division
  // 480, 5000 ticks use 3840 for 2 bars, and the other 1160 give 2 beats and 200 ticks.
  bars = beats = rest = 0;
  const int64_t length = GetLength();
  const int32_t beat = GetBeatLength();
  if (length <= 0) {
    rest = ticks;
    return;
  }
  // The run of following bars with this time signature.
  int64_t run = 0;
  const CMidiSystem* bar = this;
  // Counts every bar of the run at this bar's length without asking each for its own.
  while (bar && bar->HasSameTimeSignature(*this)) {
    run += length;
    bar = bar->GetNextSystem();
  }
  // When no other signature follows, bar is null and the run is treated as endless, so ticks past
  // the last bar still become bars.
  const int64_t within = bar ? std::min<int64_t>(ticks, run) : ticks;
  bars = SaturateToInt32(within / length);
  const int64_t inBar = within % length;
  beats = beat > 0 ? SaturateToInt32(inBar / beat) : 0;
  rest = SaturateToInt32(beat > 0 ? inBar % beat : inBar);
  // Here the part before was a whole number of bars, so beats and rest are still zero and the sums
  // need no carry.
  if (bar && ticks > run) {
    int32_t moreBars = 0, moreBeats = 0, moreTicks = 0;
    bar->DurationToBarBeatTick(SaturateToInt32(ticks - run), moreBars, moreBeats, moreTicks);
    bars += moreBars;
    beats += moreBeats;
    rest += moreTicks;
  }
}

int32_t CMidiSystem::BarBeatTickToDuration(int32_t bars, int32_t beats, int32_t ticks) const {
  const int64_t length = GetLength();
  int64_t sum = 0;
  const CMidiSystem* bar = this;
  // Uses up one bar at a time within the run. In the 4/4 example 2 bars, 2 beats and 200 ticks
  // give 3840 + 960 + 200 = 5000.
  while (bars >= 1 && bar && bar->HasSameTimeSignature(*this)) {
    sum += length;
    --bars;
    bar = bar->GetNextSystem();
  }
  // Bars are left over and the signature changes, so the remainder is measured from the new bar
  // with its own lengths.
  if (bars >= 1 && bar)
    return SaturateToInt32(sum + bar->BarBeatTickToDuration(bars, beats, ticks));
  // Past the last bar the run goes on with this bar's length, as in
  // DurationToBarBeatTick, so that the two stay inverse.
  if (bars >= 1) sum += length * bars;
  return SaturateToInt32(sum + int64_t{beats} * GetBeatLength() + ticks);
}

void CMidiSystem::SetBarCount(int32_t count) {
  // At least one bar is kept, since a count of zero would give the bar no length.
  m_barCount = count > 0 ? count : 1;
  UpdateStartTimes();
}

void CMidiSystem::SetNominalLength(bool nominal) {
  if (IsNominalLength() == nominal) return;
  // Set before the start times are updated, because GetBarLength reads it to choose between the
  // signature and the score bar.
  m_nominalLength = nominal ? 1 : 0;
  UpdateStartTimes();
  MarkAllChanged();
}

void CMidiSystem::UpdateStartTimes() {
  // Runs before any start tick moves.
  if (CMidi* midi = m_pPart ? m_pPart->GetMidi() : nullptr) midi->StopUnlessRecording();
  // Goes forward from this bar because each start needs the previous one already updated; a 4/4
  // bar and then a 3/4 bar at division 480 put the third at 1920 + 1440 = 3360. Starts before this
  // bar are taken as right.
  for (CMidiSystem* bar = this; bar; bar = bar->GetNextSystem()) {
    const CMidiSystem* previous = bar->GetPreviousSystem();
    bar->m_start =
        previous ? SaturateToInt32(int64_t{previous->m_start} + previous->GetLength()) : 0;
  }
  // A score's tracks end with its last bar: when the bars grow or shrink
  // (a multi-measure rest, a time signature, an undo of either) their ends
  // of track follow, or a written file would cut the last bars off.
  if (m_pPart && m_pPart->HasScoreTwin())
    for (int32_t i = 0; i < m_pPart->GetTrackCount(); ++i)
      if (CMidiTrack* track = m_pPart->GetTrack(i); track && track->GetEndOfTrack())
        track->PlaceEndAtLastBar();
  // Comes last, when the start ticks are final. A bar with a negative index is left out.
  if (m_barIndex >= 0 && m_pPart && m_pPart->GetAutoDrumTrack())
    m_pPart->GetAutoDrumTrack()->RenderAutoDrums(this);
}

// ---------------------------------------------------------------------------
// Time signature

bool CMidiSystem::IsValidTimeSignature(int32_t numerator, int32_t denominator, int32_t division) {
  if (numerator < 1 || denominator < 1 || denominator > 64) return false;
  // Only a power of two shares no bit with the number below it: 8 & 7 is 0, but 6 & 5 is 4 and is
  // refused.
  if ((denominator & (denominator - 1)) != 0) return false;
  // The bar must last at least one tick: 1/64 at division 8 comes to 32 / 64, which is cut to 0
  // and refused.
  return BarTicks(division, numerator, denominator) >= 1;
}

void CMidiSystem::SetValues(int32_t numerator, int32_t denominator, int32_t clocks,
                            int32_t thirtySeconds) {
  m_numerator = numerator;
  m_denominator = denominator;
  m_clocks = clocks;
  m_thirtySeconds = thirtySeconds;
}

void CMidiSystem::AssignTimeSignature(int32_t numerator, int32_t denominator, int32_t clocks,
                                      int32_t thirtySeconds) {
  // Sets this bar alone, without checking the values, reaching later bars or updating start times;
  // all of that is left to the caller.
  SetValues(numerator, denominator, clocks, thirtySeconds);
}

bool CMidiSystem::SetTimeSignature(int32_t numerator, int32_t denominator, int32_t clocks,
                                   int32_t thirtySeconds, CMidiIdReplay* ids) {
  if (!IsValidTimeSignature(numerator, denominator, GetDivision())) return false;
  CMidiSystem* bar = this;
  // This bar takes the values even if it has its own event; later bars take them up to the next
  // one with an event, where another signature begins.
  do {
    bar->SetValues(numerator, denominator, clocks, thirtySeconds);
    bar = bar->GetNextSystem();
  } while (bar && !bar->GetTimeSignatureEvent());
  // Needs the new values in all the bars, since their lengths decide the starts.
  UpdateStartTimes();
  if (CMidiMeasure* first = GetFirstMeasure()) {
    const CMidiSystem* previous = GetPreviousSystem();
    const bool sameAsBefore = previous && previous->HasSameTimeSignature(*this);
    // An event is added only where the signature really changes from the previous bar and none is
    // there yet; the first bar, having no previous one, gets one too.
    if (!sameAsBefore && !GetTimeSignatureEvent()) {
      CMidi* midi = m_pPart ? m_pPart->GetMidi() : nullptr;
      // Ids come from the replay object when one is given, otherwise from the model, or are 0
      // without either.
      const int32_t id = ids ? ids->Next(midi) : (midi ? midi->NextObjectId() : 0);
      first->AddEvent(new CMidiTimeSignature(id));
    }
  }
  return true;
}

TPlayBarline CMidiSystem::GetPlayBarline(bool start) const {
  TPlayBarline answer;
  const auto* twin = dynamic_cast<const CSystem*>(GetScorePartner());
  const CBarlineChunk* barline = twin ? twin->GetBarline(start) : nullptr;
  // Without a score bar or barline the default-built answer is returned.
  if (!barline) return answer;
  answer.kind = barline->GetKind();
  answer.endingMask = static_cast<uint32_t>(barline->GetEndingMask());
  answer.repeatCount = barline->GetParam(CBarlineChunk::kParamRepeatCount);
  answer.endsEnding = barline->EndsEnding();
  std::array<uint8_t, 32> kinds{};
  barline->MarkJumpKinds(kinds.data(), kinds.size());
  // Each marked kind sets the bit of its number, so kind 3 sets 8; kind 0 is passed over. The
  // array's 32 places keep the shift within 32 bits.
  for (size_t kind = 1; kind < kinds.size(); ++kind)
    if (kinds[kind]) answer.jumps |= 1u << kind;
  return answer;
}

CMidiTimeSignature* CMidiSystem::GetTimeSignatureEvent() const {
  CMidiMeasure* first = GetFirstMeasure();
  return first ? dynamic_cast<CMidiTimeSignature*>(
                     first->FindFirstFrom(0, st::kMeta, mt::kTimeSignature))
               : nullptr;
}

CMidiTimeSignature* CMidiSystem::ChangeTimeSignature(COperationManager& manager, int32_t numerator,
                                                     int32_t denominator, int32_t clocks,
                                                     int32_t thirtySeconds) {
  // Equal values alone are not enough: a bar that merely inherits the signature has no event and
  // goes on to the change.
  if (HasTimeSignature(numerator, denominator, clocks, thirtySeconds) && GetTimeSignatureEvent())
    return GetTimeSignatureEvent();
  // A bar of the score takes the signature there (the score keeps no MIDI
  // clocks), and passes it on to this bar.
  if (CSystem* twin = manager.GetHistory() ? GetScoreBar() : nullptr) {
    twin->ChangeTimeSignature(manager, numerator, denominator);
    return GetTimeSignatureEvent();
  }
  manager.Add(new COpMidiTimeSignatureChg(this, numerator, denominator, clocks, thirtySeconds));
  // Looked up again because the change may have created the event; null when the bar ends up
  // without one.
  return GetTimeSignatureEvent();
}

CMidiTimeSignature* CMidiSystem::ChangeTimeSignatureAndKeep(COperationManager& manager,
                                                            int32_t numerator,
                                                            int32_t denominator) {
  // Compares only the fraction; the clocks and thirty-seconds of the bar are passed on as they
  // are.
  if (numerator == m_numerator && denominator == m_denominator && GetTimeSignatureEvent())
    return GetTimeSignatureEvent();
  return ChangeTimeSignature(manager, numerator, denominator, m_clocks, m_thirtySeconds);
}

// ---------------------------------------------------------------------------
// Key signatures

CMidiMetaKeySignature* CMidiSystem::GetKeySignatureEvent(int32_t trackIndex) const {
  CMidiTrack* track = m_pPart ? m_pPart->GetTrack(trackIndex) : nullptr;
  if (!track) return nullptr;
  // Finds the key in force at the bar's end, so the event can lie in an earlier bar. Callers that
  // alter or remove it compare its system with this one first.
  if (auto* event = dynamic_cast<CMidiMetaKeySignature*>(
          track->FindLastBefore(GetEndTick(), st::kMeta, mt::kKeySignature)))
    return event;
  CMidiMeasure* measure = GetMeasureAt(trackIndex);
  return measure ? dynamic_cast<CMidiMetaKeySignature*>(
                       measure->FindNextOfKind(nullptr, st::kMeta, mt::kKeySignature))
                 : nullptr;
}

CMidiMetaKeySignature* CMidiSystem::GetFirstKeySignatureEvent() const {
  for (int32_t i = 0; i < GetSlotCount(); ++i)
    if (CMidiMetaKeySignature* event = GetKeySignatureEvent(i)) return event;
  return nullptr;
}

void CMidiSystem::SetKeySignature(int32_t trackIndex, int32_t key, bool minor) {
  const int32_t tonality = minor ? 1 : 0;
  auto hasValues = [&](const CMidiMetaKeySignature* event) {
    return event && event->GetSharpsFlats() == key && event->GetTonality() == tonality;
  };
  CMidiMetaKeySignature* event = GetKeySignatureEvent(trackIndex);
  // The key wanted is already in force, perhaps from an earlier bar, so no event is added.
  if (hasValues(event)) return;
  const CMidiSystem* previous = GetPreviousSystem();
  CMidiMetaKeySignature* before = previous ? previous->GetKeySignatureEvent(trackIndex) : nullptr;
  // When event differs from before, the key changes within this bar. With 1 sharp before and 2
  // sharps here, asking for 1 sharp removes the event instead of repeating the key.
  if (event && event != before && hasValues(before)) {
    // The earlier key governs again.
    event->DetachFromMeasure(event->GetMeasure(), true);
    return;
  }
  // An event from an earlier bar must not be altered, or the key would change there too, so this
  // bar gets its own.
  if (!event || !event->GetMeasure() || event->GetMeasure()->GetSystem() != this) {
    CMidiMeasure* measure = GetMeasureAt(trackIndex);
    if (!measure) return;
    CMidi* midi = m_pPart ? m_pPart->GetMidi() : nullptr;
    event = new CMidiMetaKeySignature(midi ? midi->NextObjectId() : 0);
    measure->AddEvent(event);
    measure->RepositionEvent(event, nullptr);
  }
  event->SetSharpsFlats(key);
  event->SetTonality(tonality);
}

void CMidiSystem::RemoveKeySignature(int32_t trackIndex) {
  CMidiMetaKeySignature* event = GetKeySignatureEvent(trackIndex);
  // A key inherited from an earlier bar is left alone.
  if (event && event->GetMeasure() && event->GetMeasure()->GetSystem() == this)
    event->DetachFromMeasure(event->GetMeasure(), true);
}

bool CMidiSystem::ChangeTempo(COperationManager& manager, int32_t microsecondsPerQuarter) {
  CMidi* midi = m_pPart ? m_pPart->GetMidi() : nullptr;
  if (!midi || microsecondsPerQuarter <= 0) return false;
  // A tempo event that is found is altered; only without one is a new event inserted at tick 0 of
  // the first measure.
  if (auto* tempo = dynamic_cast<CMidiTempo*>(midi->FindTempoEvent(m_start + 1)))
    return tempo->ChangeTempo(manager, microsecondsPerQuarter);
  auto* inserted = dynamic_cast<CMidiTempo*>(
      InsertMidiEventInMeasure(manager, GetFirstMeasure(), 0, st::kMeta, mt::kTempo));
  if (!inserted) return false;
  // The result is not passed on, because the insertion alone already counts as a change.
  inserted->ChangeTempo(manager, microsecondsPerQuarter);
  return true;
}

bool CMidiSystem::HasMultiRest() const {
  const CSystem* bar = GetScoreBar();
  return bar && bar->GetMeasureCount() > 0;
}

void CMidiSystem::SetMultiRest(COperationManager& manager, int32_t count) {
  // Without a score bar nothing happens; a count of 0 is how ClearMultiRest takes the rest away.
  if (CSystem* bar = GetScoreBar()) bar->InsertMultiRest(manager, count);
}

void CMidiSystem::ClearMultiRest(COperationManager& manager) {
  if (HasMultiRest()) SetMultiRest(manager, 0);
}

void CMidiSystem::ChangeKeySignatureAll(COperationManager& manager, int32_t key, bool minor) {
  // Works on a copy of the slots, so the loop stays valid even if a change alters m_measures.
  const std::vector<CMidiMeasure*> measures(m_measures.begin(), m_measures.end());
  for (CMidiMeasure* measure : measures)
    if (measure) measure->ChangeKeySignature(manager, key, minor);
}

// ---------------------------------------------------------------------------

bool CMidiSystem::HasSavedMarkRange(int32_t* first, int32_t* last) const {
  const bool wanted = first && last;
  // Zero stands for no range, which works because slot 0 never enters it. Marks in slots 0, 2 and
  // 5 give true with 2 and 5; marks in slot 0 alone give true with 0 and 0. The range is filled
  // only when both pointers are given.
  if (wanted) *first = *last = 0;
  bool found = false;
  for (int32_t i = 0; i < GetSlotCount(); ++i) {
    if (!m_measures[i] || !m_measures[i]->HasSavedMarks()) continue;
    found = true;
    if (!wanted || i == 0) continue;
    if (*first == 0) *first = i;
    *last = i;
  }
  return found;
}

void CMidiSystem::MoveMasterEventsTo(CMidiSystem* bar) {
  CMidiMeasure* from = GetFirstMeasure();
  CMidiMeasure* to = bar ? bar->GetFirstMeasure() : nullptr;
  // Moving a measure's events to itself would never end, as each event taken off would be added
  // back.
  if (!from || !to || from == to) return;
  while (!from->GetEvents().empty()) {
    CMidiTrackEvent* event = from->GetEvents().front();
    // A refused detach leaves the event in front, so without the break the loop would not end; the
    // events still there then stay in this bar.
    if (!event->DetachFromMeasure(from, false)) break;
    to->AddEvent(event);
  }
}
