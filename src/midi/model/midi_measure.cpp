#include "midi/model/midi_measure.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "history/operation_manager.h"
#include "midi/conversion/score_to_midi.h"
#include "midi/model/midi.h"
#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_chunk_twins.h"
#include "midi/model/midi_event_factory.h"
#include "midi/model/midi_instrument.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_note_group.h"
#include "midi/model/midi_operations.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_style.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_track.h"
#include "model/measure.h"
#include "notation/key_signature_chunk.h"
#include "notation/note_chunk.h"
#include "platform/string_ids.h"

// A file read makes a measure per track and bar; a field added in the
// wrong place shows here.
static_assert(sizeof(void*) != 8 || sizeof(CMidiMeasure) == 104);

namespace st = nv::midi_status;
namespace mt = nv::meta_type;

namespace {

bool IsEndOfTrack(const CMidiTrackEvent& event) {
  return event.GetStatus() == st::kMeta && event.GetSubType() == mt::kEndOfTrack;
}

int32_t ControllerValue(const CMidiTrackEvent& event) {
  const auto* control = dynamic_cast<const CMidiControlEvent*>(&event);
  return control ? control->GetValue() : 0;
}

// The place of an event among the events of its time, as one rank per
// event so that the two orders are strict weak orders (a sort may rely on
// that): note-offs, program changes, sustain-pedal changes (sounding order
// only; among themselves by rising value), everything else, the end of
// track. The note-off of a note that lasts nothing ranks with everything
// else, so that it stays behind its own note-on.
enum EqualTimeRank { kRankNoteOff, kRankProgram, kRankPedal, kRankOther, kRankEndOfTrack };

bool IsZeroLengthEnd(const CMidiTrackEvent& event, bool sounding) {
  const CMidiDurationEndEvent* end = event.AsDurationEnd();
  const CMidiDurationEvent* owner = end ? end->GetOwner() : nullptr;
  if (!owner || owner->GetMeasure() != end->GetMeasure()) return false;
  return sounding ? owner->GetTime() == end->GetTime()
                  : owner->GetNotatedTime() == end->GetNotatedTime();
}

EqualTimeRank RankAtEqualTime(const CMidiTrackEvent& event, bool sounding) {
  if (IsEndOfTrack(event)) return kRankEndOfTrack;
  if (event.GetStatus() == st::kNoteOff)
    return IsZeroLengthEnd(event, sounding) ? kRankOther : kRankNoteOff;
  if (event.GetStatus() == st::kProgramChange) return kRankProgram;
  if (sounding && event.GetStatus() == st::kControlChange &&
      event.GetSubType() == nv::controller::kSustainPedal)
    return kRankPedal;
  return kRankOther;
}

bool BeforeAtEqualTime(const CMidiTrackEvent& a, const CMidiTrackEvent& b, bool sounding) {
  const EqualTimeRank rankA = RankAtEqualTime(a, sounding);
  // Only the end of track ranks behind the rest, and nothing behind it: most
  // events (notes, controllers) are placed without ranking their neighbour.
  if (rankA == kRankOther) return IsEndOfTrack(b);
  if (rankA == kRankEndOfTrack) return false;
  const EqualTimeRank rankB = RankAtEqualTime(b, sounding);
  if (rankA != rankB) return rankA < rankB;
  return rankA == kRankPedal && ControllerValue(a) < ControllerValue(b);
}

// A stable merge sort: an element of the right run goes first only when it
// comes before the left one.
template <class Before>
void MergeSort(TMidiEventList& items, Before before) {
  const size_t n = items.size();
  TMidiEventList buffer(n);
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      const size_t mid = std::min(lo + width, n);
      const size_t hi = std::min(lo + 2 * width, n);
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi)
        buffer[k++] = before(*items[j], *items[i]) ? items[j++] : items[i++];
      while (i < mid) buffer[k++] = items[i++];
      while (j < hi) buffer[k++] = items[j++];
    }
    items.swap(buffer);
  }
}

bool OfKind(const CMidiTrackEvent& event, uint32_t status, int32_t subType) {
  return event.GetStatus() == status && event.GetSubType() == subType;
}

}  // namespace

bool SoundsBefore(const CMidiTrackEvent& a, const CMidiTrackEvent& b) {
  if (a.GetTime() != b.GetTime()) return a.GetTime() < b.GetTime();
  return BeforeAtEqualTime(a, b, true);
}

bool NotatedBefore(const CMidiTrackEvent& a, const CMidiTrackEvent& b) {
  if (a.GetNotatedTime() != b.GetNotatedTime()) return a.GetNotatedTime() < b.GetNotatedTime();
  return BeforeAtEqualTime(a, b, false);
}

CMidiMeasure::~CMidiMeasure() {
  // A measure deleted with its track or part never passes RemoveMeasure.
  if (CMidiPart* part = GetPart()) part->GetUpdateQueue().Remove(this);
  while (m_groups && !m_groups->empty()) {
    CMidiNoteGroup* group = m_groups->back();
    if (!group->UnregisterMeasure(this)) UnlistNoteGroup(group);
  }
  Clear(true);
}

const std::vector<CMidiNoteGroup*>& CMidiMeasure::GetNoteGroups() const {
  static const std::vector<CMidiNoteGroup*> none;
  return m_groups ? *m_groups : none;
}

void CMidiMeasure::ListNoteGroup(CMidiNoteGroup* group) {
  if (!m_groups) m_groups = std::make_unique<std::vector<CMidiNoteGroup*>>();
  std::vector<CMidiNoteGroup*>& groups = *m_groups;
  if (std::find(groups.begin(), groups.end(), group) != groups.end()) return;
  groups.push_back(group);
  std::stable_sort(groups.begin(), groups.end(), NoteGroupLess);
}

void CMidiMeasure::UnlistNoteGroup(CMidiNoteGroup* group) {
  if (m_groups) std::erase(*m_groups, group);
}

CMeasure* CMidiMeasure::GetScoreMeasure() const {
  return dynamic_cast<CMeasure*>(GetScorePartner());
}

void CMidiMeasure::MarkChanged(bool notify) {
  CMidiPart* part = GetPart();
  if (!part) return;
  part->GetUpdateQueue().Add(this);
  if (!notify) return;
  if (CMidiStyle* style = m_pTrack->GetStyle()) style->OnMeasureChanged(this);
  // Groups that span several measures mark the others too.
  const std::vector<CMidiNoteGroup*> groups = GetNoteGroups();
  for (CMidiNoteGroup* group : groups) group->OnMeasureChanged(this);
}

void CMidiMeasure::RefreshFromScore() {
  // A copy without note-offs and group-made events, taken before any
  // refresh: refreshing a note may delete its note-off (a note of no
  // length has none) or the generated pieces tied to it.
  std::vector<CMidiTrackEvent*> events;
  for (CMidiTrackEvent* event : m_events)
    if (!event->IsGenerated() && !event->AsDurationEnd()) events.push_back(event);
  for (CMidiTrackEvent* event : events) RefreshMidiEventFromScore(*event);
  SortBySoundingTime();
}

void CMidiMeasure::RenderNoteGroups() {
  CMidiStyle* style = m_pTrack ? m_pTrack->GetStyle() : nullptr;
  if (style) style->ApplyToMeasure(*this);
  if (m_groups) std::stable_sort(m_groups->begin(), m_groups->end(), NoteGroupLess);
  // A copy: a group may leave the measure while it renders.
  const std::vector<CMidiNoteGroup*> groups = GetNoteGroups();
  for (CMidiNoteGroup* group : groups) {
    const std::vector<CMidiNoteGroup*>& listed = GetNoteGroups();
    if (std::find(listed.begin(), listed.end(), group) != listed.end()) group->Render(*this);
  }
  if (style) style->FinishMeasure(*this);
  if (!groups.empty()) {
    ResolveOverlaps();
    SettleTempoEvents();
  }
  SortBySoundingTime();
}

void CMidiMeasure::ResolveOverlaps() {
  std::vector<CMidiNote*> notes;
  for (CMidiTrackEvent* event : m_events)
    if (auto* note = dynamic_cast<CMidiNote*>(event);
        note && !(note->GetTiePrev() && note->GetTiePrev()->GetMeasure() == this))
      notes.push_back(note);
  // The last note seen of each key in each staff voice.
  std::array<std::array<CMidiNote*, 128>, 4> last{};
  for (CMidiNote* note : notes) {
    int32_t voice = -1;
    const CMidiInstrument* instrument = note->GetInstrument();
    if (!instrument || !instrument->GetStaff(voice) || voice < 0 || voice > 3) continue;
    CMidiNote*& slot = last[static_cast<size_t>(voice)][static_cast<size_t>(note->GetKey())];
    CMidiNote* previous = slot;
    slot = note;
    if (!previous) continue;
    const int32_t previousEnd = previous->GetTime() + previous->GetDuration();
    const int32_t end = note->GetTime() + note->GetDuration();
    if (previousEnd <= note->GetTime()) continue;
    CMidiNote* target = nullptr;
    int32_t length = 0;
    if (note->IsGenerated()) {
      target = note;
      if (!note->GetTiePrev()) {
        length = end - previousEnd;
        note->SetTimeAndDuration(previousEnd, std::max(length, 0));
      }
    } else if (previous->IsGenerated()) {
      target = previous;
      length = previous->GetTieNext() ? 0 : note->GetTime() - previous->GetTime();
    } else if (previous->HasGroups() && !previous->GetTieNext()) {
      length = note->GetTime() - previous->GetTime();
      if (length > 0) target = previous;
    } else if (note->HasGroups() && !note->GetTiePrev()) {
      length = end - previousEnd;
      if (length > 0) {
        note->SetTimeAndDuration(previousEnd, length);
        target = note;
      }
    }
    if (!target) continue;
    if (length > 0) {
      target->SetDuration(length);
    } else if (target->IsGenerated()) {
      if (CMidiNote* source = target->GetSourceNote())
        if (CMidiNote* generated = target->GetGeneratedNote()) source->SetGeneratedNote(generated);
      if (target == note) slot = nullptr;
      target->DetachFromMeasure(this, true);
    }
  }
}

void CMidiMeasure::SettleTempoEvents() {
  std::vector<CMidiTempo*> group;
  auto settle = [&] {
    for (size_t i = 0; i + 1 < group.size(); ++i)
      if (group[i]->IsGenerated()) group[i]->DetachFromMeasure(this, true);
    group.clear();
  };
  const std::vector<CMidiTrackEvent*> events(m_events.begin(), m_events.end());
  for (CMidiTrackEvent* event : events) {
    auto* tempo = dynamic_cast<CMidiTempo*>(event);
    if (!tempo) continue;
    if (!group.empty() && group.front()->GetTime() != tempo->GetTime()) settle();
    group.push_back(tempo);
  }
}

CMidiPart* CMidiMeasure::GetPart() const {
  return m_pTrack ? m_pTrack->GetPart() : nullptr;
}

CMidi* CMidiMeasure::GetMidi() const {
  CMidiPart* part = GetPart();
  return part ? part->GetMidi() : nullptr;
}

int32_t CMidiMeasure::GetStart() const {
  return m_pSystem ? m_pSystem->GetStart() : 0;
}

int32_t CMidiMeasure::GetLength() const {
  return m_pSystem ? m_pSystem->GetLength() : 0;
}

int32_t CMidiMeasure::GetBeatLength() const {
  return m_pSystem ? m_pSystem->GetBeatLength() : 0;
}

int32_t CMidiMeasure::ScoreTimeToTicks(int64_t scoreTime) const {
  return m_pSystem ? m_pSystem->ScoreTimeToTicks(scoreTime) : 0;
}

void CMidiMeasure::GetTimeSignature(int32_t& numerator, int32_t& denominator, int32_t& clocks,
                                    int32_t& thirtySeconds) const {
  numerator = m_pSystem ? m_pSystem->GetNumerator() : 4;
  denominator = m_pSystem ? m_pSystem->GetDenominator() : 4;
  clocks = m_pSystem ? m_pSystem->GetClocks() : 120;
  thirtySeconds = m_pSystem ? m_pSystem->GetThirtySeconds() : 8;
}

// ---------------------------------------------------------------------------
// Key signatures

CMidiMetaKeySignature* CMidiMeasure::GetKeySignatureEvent(bool fallBack) const {
  if (!m_pTrack || !m_pSystem) return nullptr;
  CMidiMetaKeySignature* event = m_pSystem->GetKeySignatureEvent(m_pTrack->GetTrackIndex());
  if (!event && fallBack) event = m_pSystem->GetKeySignatureEvent(0);
  return event;
}

void CMidiMeasure::SetKeySignature(int32_t key, bool minor) {
  if (m_pTrack && m_pSystem) m_pSystem->SetKeySignature(m_pTrack->GetTrackIndex(), key, minor);
}

void CMidiMeasure::RemoveKeySignature() {
  if (m_pTrack && m_pSystem) m_pSystem->RemoveKeySignature(m_pTrack->GetTrackIndex());
}

CMidiMetaKeySignature* CMidiMeasure::ChangeKeySignature(COperationManager& manager, int32_t key,
                                                        bool minor) {
  const int32_t tonality = minor ? 1 : 0;
  // A measure of the score takes the key there, and its event follows; the
  // score keeps no tonality, which stays the event's.
  if (CMeasure* twin = ScoreMeasureForEdit(this, manager)) {
    ChangeScoreKeySignature(manager, *twin, key);
    CMidiMetaKeySignature* event = GetKeySignatureEvent(false);
    if (event) event->ChangeTonality(manager, tonality);
    return event;
  }
  CMidiMetaKeySignature* event = GetKeySignatureEvent(false);
  if (!event) return InsertMidiKeySignature(manager, this, 0, key, tonality);
  if (event->GetSharpsFlats() != key || event->GetTonality() != tonality)
    manager.Add(new COpMidiKeySignatureChg(event, key, tonality));
  return event;
}

// ---------------------------------------------------------------------------
// Notes

void CMidiMeasure::UpdateKeyRange() {
  m_lowestKey = m_highestKey = -1;
  bool first = true;
  for (CMidiTrackEvent* event : m_events) {
    auto* note = dynamic_cast<CMidiNote*>(event);
    if (!note) continue;
    const auto key = static_cast<int8_t>(note->GetKey());
    if (first) {
      m_lowestKey = m_highestKey = key;
      first = false;
      continue;
    }
    // A piece that lasts nothing hides nothing after it.
    if (note->GetDuration() <= 0) continue;
    m_lowestKey = std::min(m_lowestKey, key);
    m_highestKey = std::max(m_highestKey, key);
  }
}

void CMidiMeasure::UpdateVoiceFlags() {
  std::fill(std::begin(m_voicesUsed), std::end(m_voicesUsed), 0);
  for (CMidiTrackEvent* event : m_events)
    if (auto* note = dynamic_cast<CMidiNote*>(event);
        note && note->GetVoice() >= 0 && note->GetVoice() < 4)
      m_voicesUsed[note->GetVoice()] = 1;
}

void CMidiMeasure::SumNoteKeys(int64_t& sum, int32_t& count) const {
  for (CMidiTrackEvent* event : m_events)
    if (auto* note = dynamic_cast<CMidiNote*>(event)) {
      sum += note->GetKey();
      ++count;
    }
}

void CMidiMeasure::DetachAllEvents() {
  for (CMidiTrackEvent* event : m_events) event->Detach();
}

// ---------------------------------------------------------------------------
// The event list

bool CMidiMeasure::Contains(const CMidiTrackEvent* event) const {
  // Only compares pointers: callers ask about events that may be gone.
  return std::find(m_events.rbegin(), m_events.rend(), event) != m_events.rend();
}

void CMidiMeasure::CountInstrument(CMidiTrackEvent* event, bool add) {
  CMidiEvent* channelEvent = event->AsChannelEvent();
  if (!m_pTrack || !channelEvent) return;
  CMidiInstrument* instrument = channelEvent->GetInstrument();
  if (!instrument) return;
  const bool note = event->GetStatus() == st::kNoteOn;
  if (add)
    note ? m_pTrack->AddNoteUse(instrument) : m_pTrack->AddUse(instrument);
  else
    note ? m_pTrack->RemoveNoteUse(instrument) : m_pTrack->RemoveUse(instrument);
}

bool CMidiMeasure::AddEvent(CMidiTrackEvent* event) {
  if (!event) return false;
  if (event->GetMeasure() != this && event->GetMeasure()) {
    // An event stands in one list only.
    event->DetachFromMeasure(event->GetMeasure(), false);
  }
  if (event->AttachToMeasure(this)) return true;
  if (event->GetMeasure() != this || event->m_listed) return true;
  ListInOrder(event);
  CountInstrument(event, true);
  return true;
}

void CMidiMeasure::InsertReadEvent(CMidiTrackEvent* event, int32_t tick) {
  // The list is in time order, and the event sounds before every later
  // one: those are passed by halving, since a piece at a bar's start would
  // else be ranked against the whole bar one event at a time. Only the
  // events of its own time are ranked against it.
  auto at = m_events.back()->m_time == tick
                ? m_events.end()
                : std::upper_bound(m_events.begin(), m_events.end(), tick,
                                   [](int32_t time, const CMidiTrackEvent* listed) {
                                     return time < listed->m_time;
                                   });
  while (at != m_events.begin() && SoundsBefore(*event, **(at - 1))) --at;
  m_events.insert(at, event);
}

void CMidiMeasure::ListInOrder(CMidiTrackEvent* event) {
  // Events mostly arrive in time order (a file being read): one that
  // belongs at the end goes there without sorting the whole list again.
  const CMidiTrackEvent* back = m_events.empty() ? nullptr : m_events.back();
  const bool last = !back || !SoundsBefore(*event, *back);
  m_events.push_back(event);
  event->m_listed = true;
  if (!last) SortBySoundingTime();
}

bool CMidiMeasure::RemoveEvent(CMidiTrackEvent* event, bool deleteIt) {
  if (!event) return false;
  if (event->DetachFromMeasure(this, deleteIt)) return true;
  // Events mostly leave from the back (a measure cleared, the last one
  // undone).
  const auto it =
      event->m_listed ? std::find(m_events.rbegin(), m_events.rend(), event) : m_events.rend();
  const bool wasHere = it != m_events.rend();
  if (wasHere) {
    m_events.erase(std::next(it).base());
    event->m_listed = false;
    CountInstrument(event, false);
  }
  if (deleteIt) delete event;
  return true;
}

void CMidiMeasure::RepositionEvent(CMidiTrackEvent* event, CMidiTrackEvent* neighbour) {
  if (const auto it = std::find(m_events.rbegin(), m_events.rend(), event); it != m_events.rend())
    m_events.erase(std::next(it).base());
  event->m_listed = true;
  auto from = m_events.begin();
  if (neighbour) {
    const auto it = std::find(m_events.rbegin(), m_events.rend(), neighbour);
    from = it == m_events.rend() ? m_events.end() : std::next(it).base();
  }
  if (m_events.empty() || from == m_events.end()) {
    m_events.push_back(event);
  } else {
    if (neighbour) ++from;
    while (from != m_events.end() && !SoundsBefore(*event, **from)) ++from;
    m_events.insert(from, event);
  }
  if (!event->HasDuration()) return;
  if (CMidiTrackEvent* end = static_cast<CMidiDurationEvent*>(event)->GetEndEvent();
      end && end->GetMeasure() == this)
    RepositionEvent(end, event);
}

bool CMidiMeasure::PlaceBefore(CMidiTrackEvent* event, const CMidiTrackEvent* follower) {
  if (!event || !follower || event == follower) return false;
  if (SoundsBefore(*event, *follower) || SoundsBefore(*follower, *event)) return false;
  const auto at = std::find(m_events.begin(), m_events.end(), event);
  if (at == m_events.end() ||
      std::find(m_events.begin(), m_events.end(), follower) == m_events.end())
    return false;
  m_events.erase(at);
  m_events.insert(std::find(m_events.begin(), m_events.end(), follower), event);
  return true;
}

void CMidiMeasure::InsertEndEventInOrder(CMidiDurationEndEvent* end, int32_t time) {
  const CMidiDurationEvent* owner = end->GetOwner();
  auto at = m_events.end();
  if (IsZeroLengthEnd(*end, true)) {
    const auto it = std::find(m_events.rbegin(), m_events.rend(), owner);
    at = it.base();
  } else {
    // The list is in sounding order: behind the last event the end does not
    // sound before, never before its owner. A file read closes its notes in
    // time order, so this is mostly the end of the list, or behind the
    // other note-offs of its time: a note-off of a note that lasts ranks
    // with those alone.
    const bool ranksAsNoteOff = end->GetStatus() == st::kNoteOff;
    while (at != m_events.begin() && *(at - 1) != owner) {
      const CMidiTrackEvent& before = **(at - 1);
      if (before.GetTime() < time) break;
      if (before.GetTime() == time &&
          (ranksAsNoteOff ? before.GetStatus() == st::kNoteOff && !IsZeroLengthEnd(before, true)
                          : !BeforeAtEqualTime(*end, before, true)))
        break;
      --at;
    }
  }
  m_events.insert(at, end);
}

void CMidiMeasure::Sort(bool notated) {
  if (notated)
    MergeSort(m_events, NotatedBefore);
  else
    MergeSort(m_events, SoundsBefore);
}

void CMidiMeasure::SortBySoundingTime() {
  Sort(false);
}

void CMidiMeasure::SortByNotatedTime() {
  Sort(true);
}

void CMidiMeasure::SortEvents(int32_t mode) {
  Sort(mode == 1);
}

CMidiTrackEvent* CMidiMeasure::GetNextEvent(const CMidiTrackEvent* event) const {
  if (!event) return m_events.empty() ? nullptr : m_events.front();
  auto it = std::find(m_events.begin(), m_events.end(), event);
  if (it == m_events.end() || ++it == m_events.end()) return nullptr;
  return *it;
}

CMidiTrackEvent* CMidiMeasure::GetPreviousEvent(const CMidiTrackEvent* event) const {
  if (!event) return m_events.empty() ? nullptr : m_events.back();
  auto it = std::find(m_events.begin(), m_events.end(), event);
  if (it == m_events.end() || it == m_events.begin()) return nullptr;
  return *(it - 1);
}

CMidiTrackEvent* CMidiMeasure::FindNextOfKind(const CMidiTrackEvent* after, uint32_t status,
                                              int32_t subType) const {
  for (CMidiTrackEvent* event = GetNextEvent(after); event; event = GetNextEvent(event))
    if (OfKind(*event, status, subType)) return event;
  return nullptr;
}

CMidiTrackEvent* CMidiMeasure::FindPreviousOfKind(const CMidiTrackEvent* before, uint32_t status,
                                                  int32_t subType) const {
  for (CMidiTrackEvent* event = GetPreviousEvent(before); event; event = GetPreviousEvent(event))
    if (OfKind(*event, status, subType)) return event;
  return nullptr;
}

CMidiTrackEvent* CMidiMeasure::FindLastBefore(int32_t tick, uint32_t status,
                                              int32_t subType) const {
  CMidiTrackEvent* found = nullptr;
  for (CMidiTrackEvent* event : m_events)
    if (event->GetTime() < tick && OfKind(*event, status, subType)) found = event;
  return found;
}

CMidiTrackEvent* CMidiMeasure::FindFirstFrom(int32_t tick, uint32_t status, int32_t subType) const {
  for (CMidiTrackEvent* event : m_events)
    if (event->GetTime() >= tick && OfKind(*event, status, subType)) return event;
  return nullptr;
}

CMidiTrackEvent* CMidiMeasure::FindLastBeforeTime(int32_t tick, bool notated) const {
  CMidiTrackEvent* found = nullptr;
  for (CMidiTrackEvent* event : m_events)
    if (event->GetTimeInMode(notated ? 1 : 0) < tick) found = event;
  return found;
}

CMidiTrackEvent* CMidiMeasure::FindFirstAtTime(int32_t tick, bool notated) const {
  for (CMidiTrackEvent* event : m_events)
    if (event->GetTimeInMode(notated ? 1 : 0) >= tick) return event;
  return nullptr;
}

CMidiNote* CMidiMeasure::FindNote(int32_t tick, int32_t key) const {
  for (CMidiTrackEvent* event : m_events)
    if (auto* note = dynamic_cast<CMidiNote*>(event);
        note && note->GetTime() == tick && note->GetKey() == key)
      return note;
  return nullptr;
}

CMidiTrackEvent* CMidiMeasure::FindEventById(int32_t id) const {
  for (CMidiTrackEvent* event : m_events)
    if (event->GetId() == id) return event;
  return nullptr;
}

void CMidiMeasure::Clear(bool deleteEvents) {
  // From the back, so that each event leaves the list without moving the
  // others. The events of a large file lie far apart (those of the other
  // tracks were made between them): asking for the next few ahead lets
  // their cache misses overlap instead of coming one by one. A note-off,
  // which stands after its note, goes first and looks at the note, which
  // is not fetched yet: once the note-off is at hand, its note is asked for
  // too.
  constexpr size_t kAhead = 8;
  constexpr size_t kOwnerAhead = 4;
  while (!m_events.empty()) {
    const size_t size = m_events.size();
    if (size > kAhead) __builtin_prefetch(m_events[size - 1 - kAhead]);
    if (size > kOwnerAhead)
      if (const CMidiDurationEndEvent* end = m_events[size - 1 - kOwnerAhead]->AsDurationEnd())
        __builtin_prefetch(end->GetOwner());
    CMidiTrackEvent* event = m_events.back();
    if (!event->DetachFromMeasure(this, deleteEvents)) RemoveEvent(event, deleteEvents);
  }
}

void CMidiMeasure::DeleteAllEvents(COperationManager& manager) {
  const bool scoreTrack = m_pTrack && m_pTrack->HasScoreTwin();
  auto passedOver = [&](CMidiTrackEvent* event) {
    // A note-off goes with its note.
    if (dynamic_cast<CMidiDurationEndEvent*>(event)) return true;
    if (!scoreTrack) return false;
    auto* program = dynamic_cast<CMidiProgramChange*>(event);
    return (program && program->IsFollowingInstrument()) || IsEndOfTrack(*event);
  };
  for (;;) {
    auto it = std::find_if(m_events.begin(), m_events.end(),
                           [&](CMidiTrackEvent* event) { return !passedOver(event); });
    if (it == m_events.end()) break;
    CMidiTrackEvent* event = *it;
    auto* note = dynamic_cast<CMidiNote*>(event);
    if (event->IsGenerated()) {
      event->DetachFromMeasure(this, true);
    } else if (note && note->GetTiePrev()) {
      // A piece of a note tied from an earlier bar: the note now ends at
      // this bar line (its pieces here and after go with the chain).
      CMidiNote* head = note->GetTieHead();
      head->ChangeDuration(manager, note->GetAbsoluteTime() - head->GetAbsoluteTime());
    } else {
      event->Delete(manager);
    }
    // An event that would not go (no open transaction) must not stall the
    // walk.
    if (Contains(event)) break;
  }
}

void CMidiMeasure::Delete(COperationManager& manager) {
  CMidiTrack* track = m_pTrack;
  manager.Begin(IDS_REMOVE_MIDI_MEASURE);
  DeleteAllEvents(manager);
  manager.Add(new COpMidiMeasureDel(this));
  if (track) track->UpdateEndOfTrack(manager, false);
  manager.End();
}

void CMidiMeasure::RegisterInstruments() {
  for (CMidiTrackEvent* event : m_events) CountInstrument(event, true);
}

void CMidiMeasure::UnregisterInstruments() {
  for (CMidiTrackEvent* event : m_events) CountInstrument(event, false);
}

void CMidiMeasure::MoveEventsByChannel(const std::array<CMidiTrack*, 16>& byChannel,
                                       CMidiTrack* defaultTarget) {
  if (!m_pSystem) return;
  const std::vector<CMidiTrackEvent*> events(m_events.begin(), m_events.end());
  for (CMidiTrackEvent* event : events) {
    if (!Contains(event) || dynamic_cast<CMidiDurationEndEvent*>(event)) continue;
    CMidiTrack* target = defaultTarget;
    if (const auto* channelEvent = dynamic_cast<const CMidiEvent*>(event)) {
      const CMidiInstrument* instrument = channelEvent->GetInstrument();
      const int32_t channel = instrument ? instrument->GetChannel() : -1;
      target = channel >= 0 && channel < 16 ? byChannel[channel] : nullptr;
    } else if (event->GetStatus() == st::kMeta) {
      const int32_t type = event->GetSubType();
      if (type == mt::kEndOfTrack || type == mt::kTempo || type == mt::kTimeSignature)
        target = nullptr;
    }
    CMidiMeasure* to = target && target != m_pTrack ? m_pSystem->GetMeasure(target) : nullptr;
    if (!to) continue;
    event->DetachFromMeasure(this, false);
    to->AddEvent(event);
  }
}

void CMidiMeasure::TransposeNotes(COperationManager& manager, int32_t halftones, bool markedOnly) {
  // A note linked to the score changes there, and its measure is made
  // again: the later notes are found anew through their score twins.
  std::vector<std::pair<CMidiNote*, CNoteChunk*>> notes;
  for (CMidiTrackEvent* event : m_events)
    if (auto* note = dynamic_cast<CMidiNote*>(event);
        note && !note->IsGenerated() && !note->GetTiePrev() && (!markedOnly || note->IsMarked()))
      notes.emplace_back(note, note->GetNoteChunk());
  for (auto [note, twin] : notes) {
    // A tied head's chain moves with its first head's.
    if (twin && twin->GetPrevTiedNote()) continue;
    if (twin) note = dynamic_cast<CMidiNote*>(twin->GetMidiPartner());
    if (note) note->ChangePitch(manager, ClampTo7Bit(note->GetKey() + halftones));
  }
}

// ---------------------------------------------------------------------------
// Marks

bool CMidiMeasure::HasMarks() const {
  if (IsMarked()) return true;
  return std::any_of(m_events.begin(), m_events.end(),
                     [](const CMidiTrackEvent* event) { return event->IsMarked(); });
}

bool CMidiMeasure::HasSavedMarks() const {
  return std::any_of(m_events.begin(), m_events.end(),
                     [](const CMidiTrackEvent* event) { return event->IsMarkSaved(); });
}

void CMidiMeasure::MarkRange(int32_t start, int32_t end, uint32_t channelMask) {
  SetRangeWithin(start, end, GetLength());
  Mark();
  const int32_t from = GetRangeStart();
  const int32_t to = GetRangeEnd();
  for (CMidiTrackEvent* event : m_events) {
    if (from >= 0 && event->GetTime() < from) continue;
    if (to >= 0 && event->GetTime() > to) break;
    if (const auto* channelEvent = dynamic_cast<const CMidiEvent*>(event)) {
      const int32_t bit = ((channelEvent->GetChannel() % 32) + 32) % 32;
      if (!(channelMask & (uint32_t{1} << bit))) continue;
    }
    event->Mark();
  }
}

void CMidiMeasure::ApplyToChildren(RangeOp op, uint8_t value, bool) {
  for (CMidiTrackEvent* event : m_events) ApplyToObject(*event, op, value);
}

// ---------------------------------------------------------------------------

CMidiMeasure* AddMidiMeasure(COperationManager& manager, CMidiTrack* track, CMidiSystem* bar) {
  if (!track || !bar) return nullptr;
  manager.Begin(IDS_ADD_MIDI_MEASURE);
  manager.Add(new COpMidiMeasureIns(track, bar, static_cast<int32_t>(manager.NewObjectId())));
  track->UpdateEndOfTrack(manager, false);
  manager.End();
  return bar->GetMeasure(track);
}

void CMidiMeasure::SetRepeatLast(COperationManager& manager, bool repeat) {
  // The score twin's edit is what undo restores (the twin passes its flag
  // on to this measure); the flag is set here as well so that the bar plays
  // as pasted even where no score services pass it on.
  if (CMeasure* twin = GetScoreMeasure()) twin->SetRepeatLastUndoable(manager, repeat);
  SetRepeatLastFlag(repeat);
}
