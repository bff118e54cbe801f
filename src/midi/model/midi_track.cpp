/*
 * Holds one track of a MIDI part as a list of measures, tied to the part's bars through a slot per
 * track, and looks up, moves and counts the events in them. Lookups across bar lines share two
 * search templates that pass from measure to measure. Note moves end in SetNoteDuration, which
 * splits a note into tied pieces at the bar lines. Measures enter through Place and leave through
 * RemoveMeasure, which keep the links to the bars, the instrument use counts and the end-of-track
 * event in step. Use counts in turn create and remove follow program changes. Renaming, adding and
 * deleting a track go through a COperationManager, while moves change the model directly.
 */
#include "midi/model/midi_track.h"

#include <algorithm>
#include <vector>

#include "history/operation_manager.h"
#include "midi/model/auto_drum_rendering.h"
#include "midi/model/midi.h"
#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_event_factory.h"
#include "midi/model/midi_hints.h"
#include "midi/model/midi_id_replay.h"
#include "midi/model/midi_instrument.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_operations.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_style.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_text_events.h"
#include "model/staff.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace st = nv::midi_status;
namespace mt = nv::meta_type;

CMidiTrack::CMidiTrack(int32_t id, CMidiPart* part, bool master)
    : CMidiRangeSelectionObject(id), m_pPart(part), m_master(master ? 1 : 0) {}

CMidiTrack::~CMidiTrack() {
  // The use counts go with the track: its measures no longer report to it.
  for (CMidiMeasure* measure = GetFirstMeasure(); measure; measure = measure->GetNextMeasure())
    measure->m_pTrack = nullptr;
  m_measures.RemoveAll(true);
  if (CMidiMetaEOT* end = m_pEndOfTrack) {
    m_pEndOfTrack = nullptr;
    end->m_pOwnerTrack = nullptr;
    // The track owns its end event only while that lies in no measure. Both links are cut before
    // this, so neither object points at the other during the delete.
    if (!end->GetMeasure()) delete end;
  }
}

CMidi* CMidiTrack::GetMidi() const {
  return m_pPart ? m_pPart->GetMidi() : nullptr;
}

// The index counted over the tracks of the parts before this one: a part whose first global index
// is 5 gives 7 for its track 2. Without a part the local index stands alone.
int32_t CMidiTrack::GetGlobalIndex() const {
  return m_pPart ? m_pPart->GetFirstGlobalTrackIndex() + m_trackIndex : m_trackIndex;
}

bool CMidiTrack::IsAutoDrumTrack() const {
  return m_pPart && m_pPart->GetAutoDrumTrack() == this;
}

std::string CMidiTrack::GetDisplayName(bool shortForm) const {
  const auto number = static_cast<unsigned>(m_trackIndex);
  CMidi* midi = GetMidi();
  // The part is shown only in the long form and from two parts on. The part index is raised by one
  // for display, while the track index is shown as it stands.
  if (shortForm || !midi || midi->GetPartCount() < 2) {
    if (m_name.empty()) return nv::FormatPrintf(nv::LoadResString(IDS_MIDI_NUMBER).c_str(), number);
    return nv::FormatPrintf(nv::LoadResString(IDS_MIDI_NUMBER_NAME).c_str(), number,
                            m_name.c_str());
  }
  const auto part = static_cast<unsigned>(m_pPart->GetPartIndex() + 1);
  if (m_name.empty())
    return nv::FormatPrintf(nv::LoadResString(IDS_MIDI_PART_TRACK).c_str(), part, number);
  return nv::FormatPrintf(nv::LoadResString(IDS_MIDI_PART_TRACK_NAME).c_str(), part, number,
                          m_name.c_str());
}

// Tries the first program change, then the first note-on, then the use table. The first event
// found settles it, even when its instrument is null, so a program change without an instrument is
// not followed by a look at the notes.
CMidiInstrument* CMidiTrack::GetMainInstrument() const {
  if (auto* program = dynamic_cast<CMidiEvent*>(FindNextOfKind(nullptr, st::kProgramChange, 0)))
    return program->GetInstrument();
  if (auto* note = dynamic_cast<CMidiEvent*>(FindNextOfKind(nullptr, st::kNoteOn, 0)))
    return note->GetInstrument();
  CMidiInstrument* found = nullptr;
  // The lowest id wins, so the answer does not depend on the order in which the table is walked.
  for (const auto& [instrument, count] : m_uses)
    if (!found || instrument->GetId() < found->GetId()) found = instrument;
  return found;
}

CMidiInstrument* CMidiTrack::GetInstrumentAt(int32_t tick) const {
  // Searching before tick + 1 lets a program change at the tick itself count.
  auto* program = dynamic_cast<CMidiEvent*>(FindLastBefore(tick + 1, st::kProgramChange, 0));
  return program ? program->GetInstrument() : nullptr;
}

// Refreshes the measures' ranges first and then joins them. Both keys stay -1 when no measure has
// notes; a measure with a negative lowest key is skipped, as it would otherwise win as the lowest.
void CMidiTrack::UpdateKeyRange() {
  m_lowestKey = m_highestKey = -1;
  for (CMidiMeasure* measure = GetFirstMeasure(); measure; measure = measure->GetNextMeasure()) {
    measure->UpdateKeyRange();
    if (measure->GetLowestKey() < 0) continue;
    if (m_lowestKey < 0 || measure->GetLowestKey() < m_lowestKey)
      m_lowestKey = measure->GetLowestKey();
    m_highestKey = std::max(m_highestKey, measure->GetHighestKey());
  }
}

// ---------------------------------------------------------------------------
// Measures

CMidiMeasure* CMidiTrack::FindMeasureById(int32_t id) const {
  for (CMidiMeasure* measure = GetFirstMeasure(); measure; measure = measure->GetNextMeasure())
    if (measure->GetId() == id) return measure;
  return nullptr;
}

// The bar is looked up in the part and then asked for this track's slot, so null can mean that
// there is no part, no bar at the tick, or a bar without a measure of this track.
CMidiMeasure* CMidiTrack::FindMeasureAt(int32_t tick, bool barLineToBarBefore) const {
  CMidiSystem* bar = m_pPart ? m_pPart->FindSystemAt(tick, barLineToBarBefore) : nullptr;
  return bar ? bar->GetMeasure(this) : nullptr;
}

CMidiMeasure* CMidiTrack::GetMeasureAt(COperationManager& manager, int32_t tick,
                                       bool barLineToBarBefore) {
  CMidiSystem* bar = m_pPart ? m_pPart->GetSystemAt(manager, tick, barLineToBarBefore) : nullptr;
  return bar ? bar->GetMeasure(this) : nullptr;
}

// The order matters. The bar and track links and the place in the list come before the instruments
// are registered, because the first use of an instrument may put a follow program change into the
// track's first measure, which must exist by then. The end event and the automatic drums come
// last, as they need the finished list.
void CMidiTrack::Place(CMidiMeasure* measure, CMidiSystem* bar, CMidiMeasure* before) {
  measure->m_pSystem = bar;
  bar->SetMeasureAt(m_trackIndex, measure);
  measure->m_pTrack = this;
  m_measures.InsertBefore(before, measure);
  measure->RegisterInstruments();
  if (m_pPart && m_pPart->HasScoreTwin()) PlaceEndAtLastBar();
  RenderAutoDrums(bar);
}

bool CMidiTrack::AppendMeasure(CMidiMeasure* measure, CMidiSystem* bar) {
  if (!measure || !m_pPart) return false;
  if (CMidi* midi = GetMidi()) midi->StopUnlessRecording();
  // The measure count is the index of the next bar: with three measures the track takes bar 3,
  // counted from 0. A bar is added to the part only when there is none at that index.
  if (!bar) bar = m_pPart->GetSystem(GetMeasureCount());
  if (!bar) bar = m_pPart->AppendSystem(false);
  if (!bar) return false;
  Place(measure, bar, nullptr);
  return true;
}

// Accepts an index from 0 up to and including the measure count. Unlike AppendMeasure it adds no
// bar and fails when the part has none at the index. Just the slot of the one bar is written; the
// measures of later bars stay in their slots.
bool CMidiTrack::InsertMeasure(int32_t index, CMidiMeasure* measure, CMidiSystem* bar) {
  if (!measure || !m_pPart) return false;
  if (CMidi* midi = GetMidi()) midi->StopUnlessRecording();
  if (index < 0 || index > GetMeasureCount()) return false;
  if (!bar) bar = m_pPart->GetSystem(index);
  if (!bar) return false;
  Place(measure, bar, m_measures.GetAt(index));
  return true;
}

// With shift the measures of the later bars move one bar forward to close the gap; without it the
// bar's slot is left empty. With deleteIt false the caller gets the measure back with its events
// and must keep or delete it.
bool CMidiTrack::RemoveMeasure(CMidiMeasure* measure, bool shift, bool deleteIt) {
  if (CMidi* midi = GetMidi()) midi->StopUnlessRecording();
  if (!measure || measure->m_pTrack != this) return false;
  // The queue must drop the measure before it goes, or a later flush would reach it through an old
  // pointer.
  if (m_pPart) m_pPart->GetUpdateQueue().Remove(measure);
  // The end event does not leave with the measure, which may come back by an undo. With a score
  // twin, PlaceEndAtLastBar below sets the end at the new last bar.
  if (m_pEndOfTrack && m_pEndOfTrack->GetMeasure() == measure)
    m_pEndOfTrack->DetachFromMeasure(measure, true);
  // A measure that lives on keeps its events and only withdraws their use counts; Place registers
  // them again. This must happen while m_pTrack is still set, because the counts are kept in the
  // track.
  if (deleteIt)
    measure->Clear(true);
  else
    measure->UnregisterInstruments();
  m_measures.Remove(measure, false);
  measure->m_pTrack = nullptr;

  CMidiSystem* lastTouched = measure->m_pSystem;
  // Removing the measure of bar 2 out of 4 puts the measure of bar 3 into bar 2 and that of bar 4
  // into bar 3. lastTouched then is bar 4, whose slot is emptied below. Empty slots move along as
  // null.
  if (shift && lastTouched) {
    for (CMidiSystem* next = lastTouched->GetNextSystem(); next;
         lastTouched = next, next = next->GetNextSystem()) {
      CMidiMeasure* moved = next->GetMeasureAt(m_trackIndex);
      lastTouched->SetMeasureAt(m_trackIndex, moved);
      if (moved) moved->m_pSystem = lastTouched;
    }
  }
  if (lastTouched) lastTouched->SetMeasureAt(m_trackIndex, nullptr);
  measure->m_pSystem = nullptr;
  if (m_pPart && m_pPart->HasScoreTwin()) PlaceEndAtLastBar();
  if (deleteIt) delete measure;
  return true;
}

void CMidiTrack::SortAllEvents(int32_t mode) {
  for (CMidiMeasure* measure = GetFirstMeasure(); measure; measure = measure->GetNextMeasure())
    measure->SortEvents(mode);
}

void CMidiTrack::FlushChanges(bool reRender) {
  if (m_pPart) m_pPart->FlushChangedMeasures(reRender);
}

void CMidiTrack::SetStyle(const std::shared_ptr<CMidiStyle>& style) {
  // The master track and the automatic drum track play no style.
  if (m_style == style || IsMaster() || IsAutoDrumTrack()) return;
  m_style = style;
  // The measures are only marked in the loop and flushed once after it. A track without measures
  // has nothing to flush.
  bool marked = false;
  for (CMidiMeasure* measure = GetFirstMeasure(); measure; measure = measure->GetNextMeasure()) {
    measure->MarkChanged(false);
    marked = true;
  }
  if (marked) FlushChanges(true);
}

void CMidiTrack::RenderAutoDrums(CMidiSystem* bar) {
  if (IsAutoDrumTrack()) RenderAutoDrumMeasures(*this, bar);
}

// ---------------------------------------------------------------------------
// Events across measures

template <class Find>
CMidiTrackEvent* CMidiTrack::SearchForward(const CMidiTrackEvent* after, Find find) const {
  // A null start means the whole track. With a start event the rest of its own measure is searched
  // first, and the later measures from their beginning. A start event that lies in no measure ends
  // the search with null.
  CMidiMeasure* measure = after ? after->GetMeasure() : GetFirstMeasure();
  if (after && measure) {
    if (CMidiTrackEvent* found = find(*measure, after)) return found;
    measure = measure->GetNextMeasure();
  }
  for (; measure; measure = measure->GetNextMeasure())
    if (CMidiTrackEvent* found = find(*measure, nullptr)) return found;
  return nullptr;
}

// The mirror of SearchForward: the part of the start event's measure before it, then the earlier
// measures from their ends. Null starts at the end of the last measure.
template <class Find>
CMidiTrackEvent* CMidiTrack::SearchBackward(const CMidiTrackEvent* before, Find find) const {
  CMidiMeasure* measure = before ? before->GetMeasure() : GetLastMeasure();
  if (before && measure) {
    if (CMidiTrackEvent* found = find(*measure, before)) return found;
    measure = measure->GetPreviousMeasure();
  }
  for (; measure; measure = measure->GetPreviousMeasure())
    if (CMidiTrackEvent* found = find(*measure, nullptr)) return found;
  return nullptr;
}

CMidiTrackEvent* CMidiTrack::GetNextEvent(const CMidiTrackEvent* event) const {
  return SearchForward(event, [](const CMidiMeasure& measure, const CMidiTrackEvent* from) {
    return measure.GetNextEvent(from);
  });
}

CMidiTrackEvent* CMidiTrack::GetPreviousEvent(const CMidiTrackEvent* event) const {
  return SearchBackward(event, [](const CMidiMeasure& measure, const CMidiTrackEvent* from) {
    return measure.GetPreviousEvent(from);
  });
}

CMidiTrackEvent* CMidiTrack::FindNextOfKind(const CMidiTrackEvent* after, uint32_t status,
                                            int32_t subType) const {
  return SearchForward(after, [&](const CMidiMeasure& measure, const CMidiTrackEvent* from) {
    return measure.FindNextOfKind(from, status, subType);
  });
}

CMidiTrackEvent* CMidiTrack::FindPreviousOfKind(const CMidiTrackEvent* before, uint32_t status,
                                                int32_t subType) const {
  return SearchBackward(before, [&](const CMidiMeasure& measure, const CMidiTrackEvent* from) {
    return measure.FindPreviousOfKind(from, status, subType);
  });
}

CMidiTrackEvent* CMidiTrack::FindLastBefore(int32_t tick, uint32_t status, int32_t subType) const {
  // A tick on the end line of the last bar has no bar after it, so the second lookup takes the bar
  // that ends there.
  CMidiMeasure* measure = FindMeasureAt(tick, false);
  if (!measure) measure = FindMeasureAt(tick, true);
  if (!measure) {
    // A bar without a measure of this track: the nearest earlier measure.
    for (CMidiSystem* bar = m_pPart ? m_pPart->FindSystemAt(tick, false) : nullptr; bar && !measure;
         bar = bar->GetPreviousSystem())
      measure = bar->GetMeasure(this);
  }
  if (!measure) return nullptr;
  // Measures count ticks from their own start: tick 2000 in a bar starting at 1920 is asked for as
  // 80. When the measure comes from an earlier bar, the difference is larger than its length, so
  // its events all lie before it.
  if (CMidiTrackEvent* found = measure->FindLastBefore(tick - measure->GetStart(), status, subType))
    return found;
  // The earlier measures lie wholly before the tick, so they are searched from their ends without
  // a limit.
  for (measure = measure->GetPreviousMeasure(); measure; measure = measure->GetPreviousMeasure())
    if (CMidiTrackEvent* found = measure->FindPreviousOfKind(nullptr, status, subType))
      return found;
  return nullptr;
}

CMidiTrackEvent* CMidiTrack::FindEventAt(int32_t tick, uint32_t status, int32_t subType) const {
  CMidiMeasure* measure = FindMeasureAt(tick, false);
  CMidiTrackEvent* found =
      measure ? measure->FindFirstFrom(tick - measure->GetStart(), status, subType) : nullptr;
  // The search gives the first match at or after the tick, so a later one has to be turned down
  // here.
  return found && found->GetAbsoluteTime() == tick ? found : nullptr;
}

// Walks back from the tick, which itself counts, until a program change has an instrument on the
// wanted channel and port. Program changes for other channels, or without an instrument, are
// passed over, so the result may lie far before the tick.
CMidiProgramChange* CMidiTrack::FindProgramChange(int32_t tick, int32_t channel,
                                                  int32_t port) const {
  for (CMidiTrackEvent* event = FindLastBefore(tick + 1, st::kProgramChange, 0); event;
       event = FindPreviousOfKind(event, st::kProgramChange, 0)) {
    auto* program = dynamic_cast<CMidiProgramChange*>(event);
    CMidiInstrument* instrument = program ? program->GetInstrument() : nullptr;
    if (instrument && instrument->GetChannel() == channel && instrument->GetPort() == port)
      return program;
  }
  return nullptr;
}

CMidiInstrument* CMidiTrack::FindProgramInstrument(int32_t tick, int32_t channel,
                                                   int32_t port) const {
  CMidiProgramChange* program = FindProgramChange(tick, channel, port);
  return program ? program->GetInstrument() : nullptr;
}

// A negative duration keeps the length of the whole tied chain. The head is placed first, within
// its measure or in another one, and SetNoteDuration then lays out the pieces again from there.
// Returns true without touching anything when tick and duration are already right.
bool CMidiTrack::MoveNote(CMidiNote* note, int32_t tick, int32_t duration,
                          const TMidiIdReplays* ids) {
  if (!note || !m_pPart) return false;
  if (duration < 0) duration = note->GetTotalDuration();
  CMidiMeasure* measure = note->GetMeasure();
  const bool here = measure && measure->GetTrack() == this;
  if (here && note->GetAbsoluteTime() == tick && duration == note->GetTotalDuration()) return true;
  if (here && measure->GetStart() <= tick && tick < measure->GetStart() + measure->GetLength()) {
    const int32_t time = tick - measure->GetStart();
    if (note->GetTime() != time || note->GetNotatedTime() != time) {
      note->SetTimes(time, time);
      measure->RepositionEvent(note, nullptr);
    }
  } else {
    CMidiSystem* bar = m_pPart->GetSystemAtDirect(tick, false);
    CMidiMeasure* target = bar ? bar->GetMeasure(this) : nullptr;
    // Checked before the note is detached, so that a failed move leaves it where it was.
    if (!target) return false;
    if (measure) note->DetachFromMeasure(measure, false);
    // The time is counted from the bar's start: tick 4000 in a bar starting at 3840 gives 160. It
    // is set before AddEvent, so the note enters the measure with its new time.
    const int32_t time = tick - bar->GetStart();
    note->SetTimes(time, time);
    target->AddEvent(note);
  }
  return SetNoteDuration(note, duration, ids);
}

// Notes take the way through MoveNote, since their tied pieces have to follow. Other events are
// repositioned in their measure or handed to the measure of the bar that holds the tick. atBarEnd
// lets an event rest on the closing line of a bar, as the end of track does.
bool CMidiTrack::MoveEvent(CMidiTrackEvent* event, int32_t tick, bool atBarEnd,
                           const TMidiIdReplays* ids) {
  if (!event || !m_pPart) return false;
  if (auto* note = dynamic_cast<CMidiNote*>(event)) return MoveNote(note, tick, -1, ids);
  CMidiMeasure* measure = event->GetMeasure();
  if (measure && measure->GetTrack() == this) {
    const int32_t start = measure->GetStart();
    // Summed wide: a crafted bar may end past the 32-bit range.
    const int64_t end = int64_t{start} + measure->GetLength();
    // For a bar from 1920 to 3840, tick 3840 stays in it with time 1920 when atBarEnd is set;
    // otherwise it belongs to the next bar with time 0.
    if (start <= tick && (tick < end || (atBarEnd && tick == end))) {
      const int32_t time = tick - start;
      if (event->GetTime() != time || event->GetNotatedTime() != time) {
        event->SetTimes(time, time);
        measure->RepositionEvent(event, nullptr);
      }
      return true;
    }
  }
  CMidiSystem* bar = m_pPart->GetSystemAtDirect(tick, atBarEnd);
  CMidiMeasure* target = bar ? bar->GetMeasure(this) : nullptr;
  if (!target) return false;
  const int32_t time = tick - bar->GetStart();
  if (measure && measure->GetSystem() == bar && event->GetTime() == time) return false;
  if (measure) event->DetachFromMeasure(measure, false);
  event->SetTimes(time, time);
  target->AddEvent(event);
  return true;
}

// Lays the note out as a chain of tied pieces, one per measure, reusing the pieces there are,
// adding missing ones and deleting the surplus. With bars of 1920, a note at time 1440 lasting
// 2880 becomes pieces of 480, 1920 and 480. The note passed in must be the head of its chain and
// lie in a measure; without a measure or a part nothing is done.
bool CMidiTrack::SetNoteDuration(CMidiNote* note, int32_t duration, const TMidiIdReplays* ids) {
  CMidiMeasure* measure = note ? note->GetMeasure() : nullptr;
  if (!measure || !m_pPart) return false;
  CMidi* midi = GetMidi();
  // New pieces take their ids from the forward replay when there is one, so that a repeated step
  // can give them the same ids again. Otherwise the MIDI supplies them.
  auto newId = [&]() {
    if (ids) return ids->forward->Next(midi);
    return midi ? midi->NextObjectId() : 0;
  };

  // The bars reach the note's end (a note ending on a bar line needs none
  // after it).
  m_pPart->GetSystemAtDirect(note->GetAbsoluteTime() + duration, true, measure->GetSystem());

  // The chain's note-off is kept aside and given to the new last piece.
  CMidiNote* tail = note->GetTieTail();
  CMidiDurationEndEvent* partner = tail->GetEndEvent();
  if (partner) {
    tail->ForgetEndEvent();
    partner->SetOwner(nullptr);
    partner->SetMovedFromHead(false);
    // Detached but not deleted: the same note-off object is linked to the last piece at the end.
    if (CMidiMeasure* at = partner->GetMeasure()) partner->DetachFromMeasure(at, false);
  }

  // Set while the chain is only partly linked, and cleared before the note-off is dealt with. No
  // return may be put in between, or the flag would stay set.
  m_buildingTieChain = true;
  CMidiNote* current = note;
  int32_t room = measure->GetLength() - note->GetTime();
  // The room is what is left of the current bar from the piece on. A duration equal to it still
  // fits, so a note ending on the bar line gets no empty piece in the next bar.
  while (room < duration) {
    CMidiMeasure* nextMeasure =
        current->GetMeasure() ? current->GetMeasure()->GetNextMeasure() : nullptr;
    // With no further measure the chain ends here, and the current piece takes the whole remaining
    // duration below, even past its bar.
    if (!nextMeasure) break;
    current->SetDurations(room, room);
    CMidiNote* next = current->GetTieNext();
    if (!next) {
      next = new CMidiNote(newId(), *current);
      // The instrument before the link: a linked piece would pass it to the
      // whole chain, again for every piece.
      next->SetInstrument(current->GetInstrument());
      current->SetTieNext(next);
    } else if (next->GetInstrument() != current->GetInstrument()) {
      next->SetInstrument(current->GetInstrument());
    }
    // A continued piece starts on the bar line, so its time is 0 in its measure.
    next->SetTimes(0, 0);
    if (next->GetMeasure() == nextMeasure) {
      nextMeasure->RepositionEvent(next, nullptr);
    } else {
      if (next->GetMeasure()) next->DetachFromMeasure(next->GetMeasure(), false);
      nextMeasure->AddEvent(next);
    }
    // The part used up by this piece is taken off, and the next round compares the remainder with
    // a whole bar.
    duration -= room;
    room = nextMeasure->GetLength();
    current = next;
  }
  current->SetDurations(duration, duration);

  // Pieces after the new end go.
  if (CMidiNote* rest = current->GetTieNext()) {
    current->SetTieNext(nullptr);
    while (rest) {
      // Read before the piece is deleted, since the link goes with it.
      CMidiNote* after = rest->GetTieNext();
      // The id is offered to the backward replay, so that the opposite step can make the piece
      // again under it.
      if (ids) ids->backward->Offer(rest->GetId());
      if (CMidiMeasure* at = rest->GetMeasure())
        rest->DetachFromMeasure(at, true);
      else
        delete rest;
      rest = after;
    }
  }

  m_buildingTieChain = false;
  // A note that came without a note-off leaves it to UpdateEndEvent whether it needs one.
  if (!partner) current->UpdateEndEvent();
  if (partner) {
    // A reused piece may have a note-off of its own; it must go first, so that the chain ends with
    // just the one kept aside.
    if (current->GetEndEvent()) current->RemoveEndEvent();
    current->LinkEndEvent(partner);
    // The note-off counts as moved from the head only when the chain has more than one piece.
    if (current != note) {
      partner->SetMovedFromHead(true);
      partner->SetNotatedTime(0);
    }
  }
  return true;
}

void CMidiTrack::TransposeNotes(COperationManager& manager, int32_t halftones, bool markedOnly) {
  for (CMidiMeasure* measure = GetFirstMeasure(); measure; measure = measure->GetNextMeasure())
    measure->TransposeNotes(manager, halftones, markedOnly);
}

// Walks the track's channel events in order and gives each the instrument of the program change
// that governs its port and channel. If instruments A and B share port 0 and channel 3, a note of
// A after a program change to B becomes a note of B. The changes form one undo step.
void CMidiTrack::ReassignInstruments(COperationManager& manager) {
  manager.Begin(IDS_CHANGE_MIDI_CHANNEL);
  std::map<std::pair<int32_t, int32_t>, CMidiInstrument*> current;  // (port, channel)
  std::vector<CMidiEvent*> events;
  // The events are gathered before anything changes, because a new instrument changes the use
  // counts, and these can insert or remove program changes while the track is being walked.
  for (CMidiTrackEvent* event = GetNextEvent(nullptr); event; event = GetNextEvent(event))
    if (auto* channelEvent = dynamic_cast<CMidiEvent*>(event)) events.push_back(channelEvent);
  for (CMidiEvent* event : events) {
    CMidiInstrument* instrument = event->GetInstrument();
    if (!instrument) continue;
    const std::pair<int32_t, int32_t> key{instrument->GetPort(), instrument->GetChannel()};
    if (dynamic_cast<CMidiProgramChange*>(event)) {
      current[key] = instrument;
      continue;
    }
    // Program changes passed in this track come first, then the part's search for the same channel
    // and port, and last the latest program change of this track, whatever its channel. If none is
    // found the event keeps its instrument.
    CMidiInstrument* governing = current.count(key) ? current[key] : nullptr;
    if (!governing && m_pPart)
      governing = m_pPart->FindProgramInstrument(event, key.second, key.first);
    if (!governing) governing = GetInstrumentAt(event->GetAbsoluteTime());
    if (governing && governing != instrument) event->ChangeInstrument(manager, governing);
  }
  manager.End();
}

// ---------------------------------------------------------------------------
// End of track

void CMidiTrack::SetEndOfTrack(int32_t tick) {
  // The event is made on first need and moved afterwards. When no measure can take it, it is still
  // held by the track, which is why the destructor looks for an end event without a measure.
  if (!m_pEndOfTrack) {
    CMidi* midi = GetMidi();
    m_pEndOfTrack = new CMidiMetaEOT(midi ? midi->NextObjectId() : 0);
    m_pEndOfTrack->m_pOwnerTrack = this;
  }
  MoveEvent(m_pEndOfTrack, tick, true);
}

void CMidiTrack::ForgetEndOfTrack(const CMidiTrackEvent* event) {
  if (!event || event != m_pEndOfTrack) return;
  m_pEndOfTrack->m_pOwnerTrack = nullptr;
  m_pEndOfTrack = nullptr;
}

// A track has one end event: a second one is ignored while another is held, and adopting the same
// one again does no harm.
void CMidiTrack::AdoptEndOfTrack(CMidiMetaEOT* event) {
  if (!event || (m_pEndOfTrack && m_pEndOfTrack != event)) return;
  m_pEndOfTrack = event;
  event->m_pOwnerTrack = this;
}

// The last measure that has events decides, by its last event. An event with a duration counts to
// its end, so one at 960 lasting 480 gives 1440; a negative duration cannot pull the result before
// the start. A track without events gives 0.
int32_t CMidiTrack::GetLastEventTime() const {
  for (CMidiMeasure* measure = GetLastMeasure(); measure; measure = measure->GetPreviousMeasure()) {
    if (measure->GetEvents().empty()) continue;
    const CMidiTrackEvent* last = measure->GetEvents().back();
    const int32_t time = last->GetAbsoluteTime();
    const auto* timed = dynamic_cast<const CMidiDurationEvent*>(last);
    return timed ? std::max(time, time + timed->GetDuration()) : time;
  }
  return 0;
}

void CMidiTrack::PlaceEndAtLastBar() {
  CMidiMeasure* last = GetLastMeasure();
  if (last && last->GetSystem()) SetEndOfTrack(last->GetSystem()->GetEndTick());
}

CMidiMetaEOT* CMidiTrack::UpdateEndOfTrack(COperationManager& manager, bool barEnd) {
  // Beside a score the end follows the last bar and is set directly, without an undo step.
  // Otherwise it follows the last event, or the end of that event's bar with barEnd, through the
  // manager.
  if (m_pPart && m_pPart->HasScoreTwin()) {
    PlaceEndAtLastBar();
    return m_pEndOfTrack;
  }
  int32_t tick = GetLastEventTime();
  // A tick on a bar line belongs to the bar before it: in bars of 1920, a last note ending at 3840
  // keeps the end in the second bar and does not ask for a third.
  CMidiMeasure* measure = FindMeasureAt(tick, true);
  if (!measure) return m_pEndOfTrack;
  if (barEnd) tick = measure->GetSystem()->GetEndTick();
  if (m_pEndOfTrack && m_pEndOfTrack->GetMeasure())
    m_pEndOfTrack->ChangeTime(manager, tick);
  else if (!m_pEndOfTrack)
    InsertEndOfTrack(manager, measure, tick - measure->GetStart());
  return m_pEndOfTrack;
}

// ---------------------------------------------------------------------------
// Instrument use

int32_t CMidiTrack::GetUseCount(CMidiInstrument* instrument) const {
  auto it = m_uses.find(instrument);
  return it == m_uses.end() ? 0 : it->second;
}

int32_t CMidiTrack::GetNoteUseCount(CMidiInstrument* instrument) const {
  auto it = m_noteUses.find(instrument);
  return it == m_noteUses.end() ? 0 : it->second;
}

CStaff* CMidiTrack::GetStaff() const {
  return dynamic_cast<CStaff*>(GetScorePartner());
}

std::string CMidiTrack::GetName() const {
  const CStaff* staff = GetStaff();
  return staff ? staff->GetDisplayName() : m_name;
}

void CMidiTrack::TakeName(const std::string& name) {
  m_name = name;
  // The staff is told only when its name differs, so a name that came from the staff is not set
  // there a second time.
  if (CStaff* staff = GetStaff(); staff && staff->GetDisplayName() != name) staff->SetName(name);
}

void CMidiTrack::UpdateNameFromEvents() {
  const auto* first = dynamic_cast<const CMidiMetaText*>(
      FindNextOfKind(nullptr, st::kMeta, nv::meta_type::kTrackName));
  // A staff's name is its own, and its event only follows it: clearing the
  // first bar's content takes the event along, and must not clear the name
  // (the staff makes the event again from its name on the next load).
  if (!first && GetStaff()) return;
  // The event's own text is needed here: GetString of a track-name event answers with the staff's
  // name on a staff track, which would hide a changed text. Without an event the name becomes
  // empty.
  TakeName(first ? first->GetOwnText() : std::string());
}

// Returns false when the name is already the track's. On a staff track the staff is renamed and
// keeps its short name; otherwise the track's name and its first track-name event are changed
// together.
bool CMidiTrack::Rename(COperationManager& manager, const std::string& name) {
  if (name == GetName()) return false;
  if (CStaff* staff = GetStaff()) {
    staff->SetNamesUndoable(manager, name, staff->GetShortName());
    return true;
  }
  // The own name first: undoing the event's insertion names the track from
  // its events, and this atom's undo then gives the old name back.
  manager.Apply(new COpMidiTrackNameChg(this, name));
  auto* event =
      dynamic_cast<CMidiMetaText*>(FindNextOfKind(nullptr, st::kMeta, nv::meta_type::kTrackName));
  // A track without such an event gets one at the start of its first measure. With no measure only
  // the name itself changes.
  if (!event && GetFirstMeasure())
    event = dynamic_cast<CMidiMetaText*>(InsertMidiEventInMeasure(
        manager, GetFirstMeasure(), 0, st::kMeta, nv::meta_type::kTrackName));
  if (event) event->ChangeString(manager, name);
  return true;
}

// Gives the count of an instrument, adding an entry of 0 when there is none. The last entry is
// remembered, since runs of events often share an instrument. The cached pointer needs a table
// that leaves its other entries in place on insertion and erasure; a container that moves them
// would leave it dangling.
int32_t& CMidiTrack::CountIn(UseTable& table, TUseCache& cache, CMidiInstrument* instrument) {
  if (cache.instrument != instrument || !cache.count) {
    cache.instrument = instrument;
    cache.count = &table[instrument];
  }
  return *cache.count;
}

// Unlike CountIn this adds no entry and gives null for an unknown instrument, so that removing a
// use never creates one.
int32_t* CMidiTrack::FindCount(UseTable& table, TUseCache& cache, CMidiInstrument* instrument) {
  if (cache.instrument == instrument && cache.count) return cache.count;
  auto it = table.find(instrument);
  if (it == table.end()) return nullptr;
  cache.instrument = instrument;
  cache.count = &it->second;
  return cache.count;
}

void CMidiTrack::EraseCount(UseTable& table, TUseCache& cache, CMidiInstrument* instrument) {
  // The cache must be emptied along with the entry, or its pointer would outlive the count.
  if (cache.instrument == instrument) cache = TUseCache();
  table.erase(instrument);
}

void CMidiTrack::AddUse(CMidiInstrument* instrument) {
  AddUses(instrument, 1, 0);
}

// A single note on a track with follow program changes makes two uses, the note and the program
// change. Removing the note leaves 1, so the program change is removed as well, which takes the
// count to 0 and the entry out of the table.
void CMidiTrack::RemoveUse(CMidiInstrument* instrument) {
  int32_t* uses = FindCount(m_uses, m_lastUse, instrument);
  if (!uses) return;
  if (*uses > 0) --*uses;
  // Copied because EraseCount frees the entry that uses points to.
  const int32_t count = *uses;
  if (count <= 0) EraseCount(m_uses, m_lastUse, instrument);
  // The follow program change is a use of its own: it goes when nothing
  // else plays the instrument.
  if (count < 2) RemoveFollowProgramChange(instrument);
}

void CMidiTrack::AddNoteUse(CMidiInstrument* instrument) {
  AddUses(instrument, 0, 1);
}

void CMidiTrack::AddUses(CMidiInstrument* instrument, int32_t uses, int32_t noteUses) {
  // Null instruments and calls that add nothing are dropped before a table entry could be made for
  // them.
  if (!instrument || uses + noteUses < 1) return;
  // A note use is a use as well.
  int32_t& count = CountIn(m_uses, m_lastUse, instrument);
  const bool first = count < 1;
  count += uses + noteUses;
  // The count is already raised here. The new program change adds a use of the same instrument in
  // turn, and that call must not take itself for the first one.
  if (first) EnsureFollowProgramChange(instrument);
  if (noteUses < 1) return;
  int32_t& notes = CountIn(m_noteUses, m_lastNoteUse, instrument);
  const bool firstNote = notes < 1;
  notes += noteUses;
  // Views hear of it only when the instrument gets its first note here, and in RemoveNoteUse when
  // it loses its last, not for the notes in between.
  if (firstNote)
    if (CMidi* midi = GetMidi()) midi->NotifyViews(nv::midi_update::kInstrumentInUse, nullptr);
}

void CMidiTrack::RemoveNoteUse(CMidiInstrument* instrument) {
  // A note is counted in both tables, so the general use is given back first, the counterpart of
  // AddUses.
  RemoveUse(instrument);
  int32_t* uses = FindCount(m_noteUses, m_lastNoteUse, instrument);
  if (!uses) return;
  if (--*uses <= 0) {
    EraseCount(m_noteUses, m_lastNoteUse, instrument);
    if (CMidi* midi = GetMidi()) midi->NotifyViews(nv::midi_update::kInstrumentInUse, nullptr);
  }
}

bool CMidiTrack::KeepsFollowProgramChanges() const {
  return HasScoreTwin() || IsAutoDrumTrack();
}

CMidiProgramChange* CMidiTrack::FindFollowProgramChange(CMidiInstrument* instrument) const {
  for (CMidiTrackEvent* event = FindNextOfKind(nullptr, st::kProgramChange, 0); event;
       event = FindNextOfKind(event, st::kProgramChange, 0)) {
    auto* program = dynamic_cast<CMidiProgramChange*>(event);
    if (program && program->IsFollowingInstrument() && program->GetInstrument() == instrument)
      return program;
  }
  return nullptr;
}

void CMidiTrack::EnsureFollowProgramChange(CMidiInstrument* instrument) {
  // A program change already following this instrument is enough, so there is at most one made
  // here per instrument.
  if (!KeepsFollowProgramChanges() || FindFollowProgramChange(instrument)) return;
  CMidiMeasure* first = GetFirstMeasure();
  // Without a measure there is no place for the event, and nothing is inserted.
  if (!first) return;
  CMidi* midi = GetMidi();
  auto* program = new CMidiProgramChange(midi ? midi->NextObjectId() : 0);
  program->SetFollowInstrument(true);
  first->AddEvent(program);
  program->SetInstrument(instrument);
}

void CMidiTrack::RemoveFollowProgramChange(CMidiInstrument* instrument) {
  if (!KeepsFollowProgramChanges()) return;
  if (CMidiProgramChange* program = FindFollowProgramChange(instrument))
    program->DetachFromMeasure(program->GetMeasure(), true);
}

// ---------------------------------------------------------------------------
// Creation, deletion, time base

bool CMidiTrack::Delete(COperationManager& manager) {
  // The deletion is one undo step: events, then measures, then the track itself. The result is
  // that of the last operation.
  if (!m_pPart) return false;
  manager.Begin(IDS_REMOVE_MIDI_TRACK);
  // The events first, from the first measure on, so that every tied note
  // goes as a whole with its first piece.
  for (CMidiMeasure* measure = GetFirstMeasure(); measure; measure = measure->GetNextMeasure())
    measure->DeleteAllEvents(manager);
  // Then the measures from the last back, so that the undo re-inserts them
  // in chain order.
  while (CMidiMeasure* last = GetLastMeasure()) {
    last->Delete(manager);
    // A measure that could not be deleted is still the last one; without this check the loop would
    // never end.
    if (GetLastMeasure() == last) break;
  }
  const bool removed = manager.Add(new COpMidiTrackDel(this));
  manager.End();
  return removed;
}

// Keeps the events at their absolute ticks while the bars around them change length. Going from
// 480 to 960 ticks a quarter, a 4/4 bar grows from 1920 to 3840, so an event at time 100 of the
// second bar, tick 2020, now belongs in the first bar at time 2020. The bars must already have
// their new lengths when this is called.
void CMidiTrack::RescaleDivision(int32_t oldDivision, int32_t newDivision,
                                 const TMidiIdReplays* ids) {
  (void)newDivision;
  if (!m_pPart) return;
  // The score regenerates the tracks it keeps in step.
  if (HasScoreTwin() || (m_pPart->HasScoreTwin() && (IsMaster() || IsAutoDrumTrack()))) return;

  struct Placed {
    CMidiTrackEvent* event;
    int32_t tick;
    int32_t duration;
  };
  // The old positions are all gathered before the first move, since moving events changes the
  // lists being walked. A note is noted once, by its head, with the duration of the whole chain.
  std::vector<Placed> placed;
  int64_t oldStart = 0;
  for (CMidiSystem* bar = m_pPart->GetFirstSystem(); bar; bar = bar->GetNextSystem()) {
    if (CMidiMeasure* measure = bar->GetMeasure(this)) {
      for (CMidiTrackEvent* event : measure->GetEvents()) {
        // Note-offs follow their notes, pieces their chains, and a time
        // signature stays at the start of its bar.
        if (dynamic_cast<CMidiDurationEndEvent*>(event) || dynamic_cast<CMidiTimeSignature*>(event))
          continue;
        auto* note = dynamic_cast<CMidiNote*>(event);
        if (note && note->GetTiePrev()) continue;
        placed.push_back({event, static_cast<int32_t>(oldStart + event->GetTime()),
                          note ? note->GetTotalDuration() : 0});
      }
    }
    // Bars without a measure of this track count as well, or the ticks of the events after them
    // would come out too low.
    oldStart += bar->GetLengthAtDivision(oldDivision);
  }
  for (const Placed& item : placed) {
    CMidiTrackEvent* event = item.event;
    CMidiMeasure* measure = event->GetMeasure();
    const bool atEnd = event == m_pEndOfTrack;
    // An event without a measure gets -1, which is never in place, so it goes through a move.
    const int32_t time = measure ? item.tick - measure->GetStart() : -1;
    // In the example above, tick 2020 against the second bar's new start of 3840 gives -1820, so
    // the event has to move. The end of track alone may also rest at the full length of its bar.
    const bool inPlace = measure && time == event->GetTime() && time >= 0 &&
                         (time < measure->GetLength() || (atEnd && time == measure->GetLength()));
    auto* note = dynamic_cast<CMidiNote*>(event);
    if (inPlace) {
      // Still at its tick in a bar that holds it: only a chain needs
      // splitting at the new bar lines.
      if (note) SetNoteDuration(note, item.duration, ids);
    } else if (note) {
      // One tick off first: a note whose absolute tick did not change would
      // otherwise count as already in place.
      note->SetTime(note->GetTime() + 1);
      MoveNote(note, item.tick, item.duration, ids);
    } else {
      MoveEvent(event, item.tick, atEnd, ids);
    }
  }
}

bool CMidiTrack::HasMarks() const {
  if (IsMarked()) return true;
  for (CMidiMeasure* measure = GetFirstMeasure(); measure; measure = measure->GetNextMeasure())
    if (measure->HasMarks()) return true;
  return false;
}

void CMidiTrack::MarkRange(int32_t start, int32_t end, uint32_t channelMask) {
  // The range is limited by the part's end, and the bounds are read back afterwards, because they
  // can differ from the arguments.
  SetRangeWithin(start, end, m_pPart ? m_pPart->GetEndTime() : 0);
  Mark();
  const int32_t from = GetRangeStart();
  const int32_t to = GetRangeEnd();
  for (CMidiMeasure* measure = GetFirstMeasure(); measure; measure = measure->GetNextMeasure()) {
    const int32_t barStart = measure->GetStart();
    const int32_t barEnd = measure->GetSystem() ? measure->GetSystem()->GetEndTick() : barStart;
    // A negative bound does not exclude a measure. Measures that end at or before the start are
    // skipped, and the first one starting at or after the end stops the loop, since the rest lie
    // later still.
    if (from >= 0 && from >= barEnd) continue;
    if (to >= 0 && barStart >= to) break;
    // The bounds are passed relative to the measure and may lie outside it: a range from 1000 to
    // 2500 reaches a bar starting at 1920 as -920 to 580.
    measure->MarkRange(from - barStart, to - barStart, channelMask);
  }
}

void CMidiTrack::ApplyToChildren(RangeOp op, uint8_t value, bool self) {
  for (CMidiMeasure* measure = GetFirstMeasure(); measure; measure = measure->GetNextMeasure())
    Apply(*measure, op, value, self);
}

// ---------------------------------------------------------------------------

CMidiTrack* AddMidiTrack(COperationManager& manager, CMidiPart* part, int32_t index,
                         const std::string& name) {
  if (!part) return nullptr;
  manager.Begin(IDS_ADD_MIDI_TRACK);
  // The id is fixed before the operation is made, so the track can be found by it afterwards.
  const auto id = static_cast<int32_t>(manager.NewObjectId());
  manager.Add(new COpMidiTrackIns(part, id, index, name));
  CMidiTrack* track = part->FindTrackById(id);
  // The new track gets a measure in each bar the part has, inside the same undo step as the track.
  // If the insertion gave no track, the step is closed all the same and null is returned.
  if (track)
    for (CMidiSystem* bar = part->GetFirstSystem(); bar; bar = bar->GetNextSystem())
      AddMidiMeasure(manager, track, bar);
  manager.End();
  return track;
}
