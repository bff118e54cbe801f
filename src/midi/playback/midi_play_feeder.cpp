/*
 * Fills the timer library's circular buffer with timed MIDI words while a piece plays and follows
 * what has been played. An iterator walks the events of the model; FillBuffer puts them in play
 * order, while LinearRefill puts those inside a time window that SeekLinear moves. In play order,
 * records carry the address of an entry in m_sent as a cookie, and OnEventsTaken uses it to bring
 * the player's position, the views and the channel values up to date. m_resumeWord links one fill
 * to the next. Start has to come before the first fill, as it provides buffer and iterator.
 */
#include "midi/playback/midi_play_feeder.h"

#include <algorithm>
#include <climits>

#include "midi/model/midi.h"
#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_hints.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_status.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_track.h"
#include "midi/model/midi_track_event.h"
#include "midi/playback/midi_playback.h"
#include "midi/playback/midi_port_manager.h"
#include "midi/playback/midi_score_player.h"
#include "midi/playback/timer_binding.h"
#include "midi/words/timer_words.h"

namespace st = nv::midi_status;

namespace {

constexpr int32_t kPanController = 10;
constexpr int32_t kVolumeController = 7;

uint32_t Kind(const CMidiTrackEvent& event) {
  return event.GetStatus() & 0xF0;
}

// An end event leads back to the note that owns it, so a note's on and off both yield the same
// note; other events yield null.
CMidiNote* NoteOf(CMidiTrackEvent* event) {
  if (!event) return nullptr;
  if (auto* note = dynamic_cast<CMidiNote*>(event)) return note;
  if (const CMidiDurationEndEvent* end = event->AsDurationEnd())
    return dynamic_cast<CMidiNote*>(end->GetOwner());
  return nullptr;
}

bool IsNoteOnEvent(const CMidiTrackEvent& event) {
  return !event.AsDurationEnd() && dynamic_cast<const CMidiNote*>(&event) != nullptr;
}

bool IsNoteOffEvent(const CMidiTrackEvent& event) {
  const CMidiDurationEndEvent* end = event.AsDurationEnd();
  return end && dynamic_cast<const CMidiNote*>(end->GetOwner()) != nullptr;
}

}  // namespace

CMidiPlayFeeder::CMidiPlayFeeder(CMidiPlayer& player) : m_player(player) {}

CMidiPlayFeeder::~CMidiPlayFeeder() {
  // This notifies views through the player, so the player must outlive the feeder.
  ClearHighlights();
  if (m_buffer) TmrFreeCircularBuffer(m_buffer);
}

CMidi* CMidiPlayFeeder::GetMidi() const {
  return m_player.GetMidi();
}

void CMidiPlayFeeder::Reset() {
  if (!m_buffer)
    m_buffer = TmrAllocCircularBuffer(kBufferRecords);
  else
    TmrClearCircularBuffer(m_buffer);
  // The buffer has been emptied by now, so no record in it still carries the address of an entry
  // dropped here.
  m_sent.clear();
  for (std::vector<CMidiNote*>& held : m_heldNotes) held.clear();
  ClearHighlights();
  m_pIterator.reset();
  m_resumeWord = 0;
}

void CMidiPlayFeeder::Put(int32_t time, uint32_t word, uint32_t reverseWord, uintptr_t cookie,
                          uintptr_t extra) {
  TTimerEvent record;
  record.time = time;
  record.word = word;
  record.reverseWord = reverseWord;
  record.cookie = cookie;
  record.extra = extra;
  TmrPutEvent(m_buffer, record);
}

uintptr_t CMidiPlayFeeder::Remember(const TPlayEventRef& reference) {
  // The address of the entry serves as the cookie. That works because m_sent is a list, whose
  // entries stay in place when others are added or removed.
  m_sent.push_back(reference);
  return reinterpret_cast<uintptr_t>(&m_sent.back());
}

std::vector<CMidiNote*>* CMidiPlayFeeder::HeldNotesOf(const TPlayEventRef& reference) {
  const CMidiPart* part = reference.GetPart();
  const int32_t index = part ? part->GetPartIndex() : -1;
  if (index < 0) return nullptr;
  // The lists grow on demand, one for each part index. Growing may move them, so a returned
  // pointer should not be kept across another call.
  if (static_cast<size_t>(index) >= m_heldNotes.size())
    m_heldNotes.resize(static_cast<size_t>(index) + 1);
  return &m_heldNotes[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------------------
// Starting

void CMidiPlayFeeder::BuildIterator(bool byMidiTime, int32_t time) {
  ClearHighlights();
  CMidi* midi = GetMidi();
  const bool usePlayOrder = !m_player.IsRecordingFlagSet() && !m_player.IsLinear();
  // An iterator is made either with or without a play order and cannot change over, so one of the
  // wrong kind is dropped and made anew below.
  if (m_pIterator && (m_pIterator->GetPlayOrder(0) != nullptr) != usePlayOrder) m_pIterator.reset();
  // 0 means the next fill steps to a new event; a positive number is the word of the current event
  // to put next.
  m_resumeWord = 0;
  if (!midi) return;
  if (!m_pIterator) m_pIterator = std::make_unique<CMidiFlatIterator>(true, *midi, usePlayOrder);
  if (byMidiTime)
    m_pIterator->SeekToMidiTime(0, time);
  else
    m_pIterator->SeekTo(0, time);
  m_pIterator->Step();
  // The event just reached is put first by the next fill.
  if (m_pIterator->IsValid()) m_resumeWord = 1;
}

void CMidiPlayFeeder::Start() {
  if (!m_buffer) Reset();
  const int32_t time = m_player.GetCurrentPlayTime();
  BuildIterator(m_player.IsLinear(), time);
  const CMidi* midi = GetMidi();
  m_heldNotes.assign(static_cast<size_t>(midi ? midi->GetPartCount() : 0), {});
  if (m_player.IsLinear()) {
    // Linear mode starts with a window open on both sides and puts nothing yet; records come with
    // the first Refill or SeekLinear.
    m_linearTarget = time;
    m_linearLow = INT_MIN;
    m_linearHigh = INT_MAX;
    TmrSetPendingTakenEvent(m_buffer, 0);
    return;
  }
  Put(time - m_player.GetStartOffset(), 0, 0, 0, 0);
  // False here means there was nothing left to play and no loop, so play ends at once.
  if (!FillBuffer()) m_player.OnPlayEnd();
  TmrSetPendingTakenEvent(m_buffer, 0);
}

bool CMidiPlayFeeder::Refill() {
  if (m_player.IsLinear()) return LinearRefill();
  // Entries still in m_sent belong to records not yet reported as played, so play goes on until
  // they are through, even when there is nothing left to put.
  return FillBuffer() || !m_sent.empty();
}

// ---------------------------------------------------------------------------
// Filling in play order

bool CMidiPlayFeeder::SkipEvent(CMidiTrackEvent& event, int32_t playTime) const {
  const int32_t rangeEnd = m_player.GetRangeEndPlayTime();
  // With a range end at 1920, a note starting at 1920 is left out, while a note-off at 1920 still
  // goes out, as FillBuffer stops only at later times. A negative range end means no limit.
  if (rangeEnd >= 0 && playTime >= rangeEnd && IsNoteOnEvent(event)) return true;
  if (dynamic_cast<const CMidiTempo*>(&event)) {
    // Only the master track's tempo events count; those in other tracks are skipped.
    const CMidi* midi = GetMidi();
    if (!midi || event.GetTrack() != midi->GetMasterTrack()) return true;
  }
  if (!event.ShouldWrite(false)) return true;
  if (IsNoteOnEvent(event)) {
    const auto& note = static_cast<const CMidiNote&>(event);
    if (const CMidiNote* previous = note.GetTiePrev()) {
      // A tied note sounds on from the note before it, unless play came
      // here from elsewhere than that note's bar (a repeat or a jump).
      const CMidiMeasure* before = previous->GetMeasure();
      // Within one bar no jump can come between the two notes, so the tied note is never struck
      // again.
      if (before == event.GetMeasure()) return true;
      const CMidiTrackIterator* front = m_pIterator->GetFront();
      const CMidiSystem* barBefore = front ? front->GetBarBefore() : nullptr;
      // For a tie from bar 4 into bar 5, play arriving from bar 4 skips the second note; play
      // arriving from bar 8 strikes it, since its first note was not heard just before.
      if (before && barBefore && before->GetSystem() == barBefore) return true;
    }
  }
  return false;
}

// True means play goes on, whether the buffer is full or the iterator has just run out; false
// means the end was reached without a loop.
bool CMidiPlayFeeder::FillBuffer() {
  if (!GetMidi() || !m_pIterator) return false;
  if (m_pIterator->IsAtEnd()) {
    // The end of the piece: its longest part.
    int32_t end = 0;
    for (int32_t p = 0; p < GetMidi()->GetPartCount(); ++p)
      end = std::max(end, m_player.GetPartPlayLength(p));
    if (!Loop(end)) return false;
  }
  if (TmrIsBufFull(m_buffer)) return true;
  bool resume = m_resumeWord >= 1 && m_pIterator->IsValid();
  for (;;) {
    if (!resume) {
      // When the iterator runs out, the loop or the end is left to the next call, which finds
      // IsAtEnd.
      if (!m_pIterator->Step()) return true;
      m_resumeWord = 1;
    }
    resume = false;
    const TPlayEventRef position = m_pIterator->GetPosition();
    const int32_t time = m_pIterator->GetCurrentTime();
    // Records count from the start of play: with a start offset of 960, an event at play time 1440
    // is put at 480.
    const int32_t recordTime = time - m_player.GetStartOffset();
    const int32_t rangeEnd = m_player.GetRangeEndPlayTime();
    if (rangeEnd >= 0 && time > rangeEnd) {
      // Cleared before Loop, because Loop rebuilds the iterator and may set it to 1 for the event
      // at the restart.
      m_resumeWord = 0;
      return Loop(rangeEnd);
    }
    if (!position.event) {
      if (!position.IsBarMarker() || !position.GetPart()) continue;
      // A full buffer comes back to the same marker: the notes released
      // already have left the held list.
      if (!ReleaseHeldNotes(recordTime, position)) return true;
      TPlayEventRef marker = position;
      marker.wordIndex = 0;
      // The marker's record has no MIDI word and matters only for its cookie: once played, it
      // moves the part's position to the bar. Its word index 0 keeps ApplyPlayedEvent from going
      // further.
      Put(recordTime, 0, 0, Remember(marker), 0);
      m_resumeWord = 0;
      if (TmrIsBufFull(m_buffer)) return true;
      continue;
    }
    CMidiTrackEvent& event = *position.event;
    // The test is made only before the first word, so an event whose first words are already in
    // the buffer is completed.
    if (m_resumeWord == 1 && SkipEvent(event, time)) {
      m_resumeWord = 0;
      continue;
    }
    const int32_t count = event.GetMessageCount();
    for (int32_t word = std::max(m_resumeWord, 1); word <= count; ++word) {
      if (TmrIsBufFull(m_buffer)) {
        // If the buffer fills before word 2 of 3, the next fill carries on with word 2 of the same
        // event.
        m_resumeWord = word;
        return true;
      }
      // Held notes are updated with the first word only, so an event resumed at a later word is
      // not entered twice. The head of the tie stands for the whole chain, so the final note-off
      // finds the entry made at its start.
      if (word == 1) {
        if (std::vector<CMidiNote*>* held = HeldNotesOf(position)) {
          if (IsNoteOnEvent(event)) {
            held->push_back(static_cast<CMidiNote&>(event).GetTieHead());
          } else if (IsNoteOffEvent(event)) {
            CMidiNote* head = NoteOf(&event)->GetTieHead();
            auto found = std::find(held->begin(), held->end(), head);
            if (found != held->end()) held->erase(found);
          }
        }
      }
      TPlayEventRef reference = position;
      reference.wordIndex = word;
      Put(recordTime, event.GetMessage(word), 0, Remember(reference), 0);
    }
    m_resumeWord = 0;
  }
}

bool CMidiPlayFeeder::ReleaseHeldNotes(int32_t time, const TPlayEventRef& marker) {
  std::vector<CMidiNote*>* held = HeldNotesOf(marker);
  if (!held) return true;
  // Each note leaves the list just before its note-off is put, so a call repeated after a full
  // buffer goes on with the rest. A note without an end event is dropped silently.
  while (!held->empty()) {
    if (TmrIsBufFull(m_buffer)) return false;
    CMidiNote* head = held->front();
    held->erase(held->begin());
    CMidiDurationEndEvent* end = head->GetChainEndEvent();
    if (!end) continue;
    TPlayEventRef reference;
    // The off is booked in the marker's bar as word 1, so that ApplyPlayedEvent treats it as a
    // normal note-off and clears the highlight.
    reference.SetInBar(end, marker.GetMeasure(), 1);
    const uintptr_t cookie = Remember(reference);
    Put(time, end->GetMessage(1), end->GetMessage(-1), cookie, cookie);
  }
  return true;
}

bool CMidiPlayFeeder::Loop(int32_t time) {
  if (!m_player.IsLooping()) return false;
  // Notes sounding at the loop point would never get their note-offs.
  for (std::vector<CMidiNote*>& held : m_heldNotes) {
    // These offs carry no cookie, so no m_sent entry stands behind them and playing them does not
    // update the views.
    for (CMidiNote* head : held)
      if (CMidiDurationEndEvent* end = head->GetChainEndEvent())
        Put(time - m_player.GetStartOffset(), end->GetMessage(1), end->GetMessage(-1), 0, 0);
    held.clear();
  }
  // The player goes back to the range start first, because the restart time is then read from its
  // new position.
  m_player.SetPositionsFromMidi(m_player.GetRangeStart(), false);
  const int32_t restart = m_player.GetCurrentPlayTime();
  const uint32_t word = PackCode24(timer_code::kLoop, static_cast<uint32_t>(restart));
  // The record is stamped with the end of the loop, while its word carries the restart time:
  // looping from 960 to 3840, it is put at 3840 less the start offset and carries 960.
  Put(time - m_player.GetStartOffset(), word, word, 0, 0);
  BuildIterator(false, restart);
  return true;
}

// ---------------------------------------------------------------------------
// Linear mode

bool CMidiPlayFeeder::LinearRefill() {
  // False means that nothing was put and the buffer still had room.
  if (!GetMidi() || !m_pIterator || m_pIterator->IsAtEnd()) return false;
  if (TmrIsBufFull(m_buffer)) return true;
  bool any = false;
  bool resume = m_resumeWord != 0 && m_pIterator->IsValid();
  const bool forward = m_pIterator->IsForward();
  for (;;) {
    if (!resume) {
      if (!m_pIterator->Step()) return any;
      m_resumeWord = 1;
    }
    resume = false;
    const TPlayEventRef& position = m_pIterator->GetPosition();
    if (!position.event) {
      m_resumeWord = 0;
      continue;
    }
    const int32_t time = m_pIterator->GetCurrentTime();
    // Going forward the window's upper edge ends the fill, going backward its lower edge.
    if (forward ? time > m_linearHigh : time < m_linearLow) {
      // Beyond the window: the next refill starts with this event.
      m_resumeWord = 1;
      return any;
    }
    CMidiTrackEvent& event = *position.event;
    // Tied-on notes are skipped here without looking at bars, as no play order with jumps is in
    // use.
    const bool skip = Kind(event) == 0xF0 || !event.ShouldWrite(false) ||
                      (IsNoteOnEvent(event) && static_cast<CMidiNote&>(event).GetTiePrev());
    // The time test matters only going forward; going backward, an earlier event has already ended
    // the fill above.
    if (skip || time < m_linearLow) {
      m_resumeWord = 0;
      continue;
    }
    const int32_t count = event.GetMessageCount();
    for (int32_t word = std::max(std::abs(m_resumeWord), 1); word <= count; ++word) {
      if (TmrIsBufFull(m_buffer)) {
        m_resumeWord = word;
        return true;
      }
      // Linear records keep the iterator's time without the start offset, and their zero cookie
      // means that OnEventsTaken has nothing to apply for them.
      Put(time, event.GetMessage(word), event.GetMessage(-word), 0, 0);
      any = true;
    }
    m_resumeWord = 0;
  }
}

void CMidiPlayFeeder::SeekLinear(int32_t time) {
  time = std::max(time, 0);
  if (!GetMidi() || !m_pIterator) {
    m_linearTarget = time;
    return;
  }
  const bool forward = time >= m_linearTarget;
  // Asking for the same time again must not turn the direction: `forward` is true for equal times
  // and would otherwise flip an iterator running backward.
  if (time != m_linearTarget && forward != m_pIterator->IsForward()) {
    // Records waiting for the old direction are dropped, and playback is put at the old target,
    // from which the new window starts, before buffer and iterator are turned.
    TmrClearCircularBuffer(m_buffer);
    if (CMidiPlayback* playback = CMidiPlayback::GetInstance()) playback->GoToTime(m_linearTarget);
    TmrCBufSetDir(m_buffer, forward ? 1 : -1);
    m_pIterator->SetDirection(forward);
  }
  // The window spans the old and the new target: going from 1000 to 400 gives 400 to 1000, filled
  // backward.
  m_linearLow = std::min(time, m_linearTarget);
  m_linearHigh = std::max(time, m_linearTarget);
  m_linearTarget = time;
  LinearRefill();
}

// ---------------------------------------------------------------------------
// Played records

void CMidiPlayFeeder::OnEventsTaken(uintptr_t cookie) {
  // The cookie is compared, never followed: a record put before a reset
  // may still be reported after its entry is gone.
  auto found = std::find_if(m_sent.begin(), m_sent.end(), [cookie](const TPlayEventRef& entry) {
    return reinterpret_cast<uintptr_t>(&entry) == cookie;
  });
  if (found != m_sent.end()) {
    const auto end = std::next(found);
    // Applying may reach the views, which must not see the list change.
    std::list<TPlayEventRef> played;
    // Entries are in the order they were put, so a report for the fifth applies the first five. An
    // unknown cookie applies nothing.
    played.splice(played.begin(), m_sent, m_sent.begin(), end);
    for (const TPlayEventRef& entry : played)
      if (!entry.IsEmpty()) ApplyPlayedEvent(entry);
  }
  TmrSetPendingTakenEvent(m_buffer, 0);
}

void CMidiPlayFeeder::ApplyPlayedEvent(const TPlayEventRef& reference) {
  if (const CMidiPart* part = reference.GetPart()) {
    const int32_t index = part->GetPartIndex();
    m_player.SetPartPosition(index, reference.GetMidiTime());
    // The shared position follows the first part; another part moves it only while the first
    // part's position is negative.
    if (index == 0 || m_player.GetPartPosition(0) < 0)
      m_player.MovePosition(reference.GetMidiTime());
  }
  CMidiTrackEvent* event = reference.event;
  // An event of several words takes effect once, with its first word; bar markers end here, having
  // only moved the position.
  if (!event || reference.wordIndex != 1) return;
  if (IsNoteOnEvent(*event) || IsNoteOffEvent(*event)) {
    const bool on = IsNoteOnEvent(*event);
    // A note-off names the owning note, not the end event, so it matches the highlight its note-on
    // made.
    CPlayHighlight hint(on ? event : NoteOf(event), reference.measure, on);
    m_player.NotifyViews(nv::midi_update::kPlayHighlight, &hint);
    if (on) {
      m_highlights.push_back(reference);
    } else {
      CMidiNote* note = NoteOf(event);
      auto lit = std::find_if(m_highlights.begin(), m_highlights.end(),
                              [note](const TPlayEventRef& entry) { return entry.event == note; });
      if (lit != m_highlights.end()) m_highlights.erase(lit);
    }
    return;
  }
  if (auto* tempo = dynamic_cast<CMidiTempo*>(event)) {
    m_player.OnTempoPlayed(tempo->GetMicroseconds());
    return;
  }
  auto* channelEvent = dynamic_cast<CMidiEvent*>(event);
  CMidiInstrument* instrument = channelEvent ? channelEvent->GetInstrument() : nullptr;
  CMidiPortManager* ports = CMidiPortManager::GetInstance();
  if (!instrument || !ports) return;
  if (auto* program = dynamic_cast<CMidiProgramChange*>(event)) {
    ports->ApplyProgramChange(program->GetProgram(), *instrument);
  } else if (auto* control = dynamic_cast<CMidiControlEvent*>(event)) {
    // A 14-bit value is cut to its upper seven bits: 12800 becomes 100.
    const int32_t value = control->Is14Bit() ? control->GetValue() >> 7 : control->GetValue();
    if (control->GetController() == kPanController) ports->SetChannelPan(value, *instrument);
    if (control->GetController() == kVolumeController) ports->SetChannelVolume(value, *instrument);
  }
}

void CMidiPlayFeeder::ClearHighlights() {
  std::vector<TPlayEventRef> lit;
  // The list is emptied before the views are told, so a view that causes a change to m_highlights
  // cannot disturb this loop.
  lit.swap(m_highlights);
  for (const TPlayEventRef& entry : lit) {
    CPlayHighlight hint(entry.event, entry.measure, false);
    m_player.NotifyViews(nv::midi_update::kPlayHighlight, &hint);
  }
}

bool CMidiPlayFeeder::IsForward() const {
  // Without an iterator the direction counts as forward.
  return !m_pIterator || m_pIterator->IsForward();
}

// ---------------------------------------------------------------------------
// Edits while playing

void CMidiPlayFeeder::AddTrack(CMidiTrack* track) {
  if (m_pIterator) m_pIterator->AddTrack(track);
}

void CMidiPlayFeeder::OnTrackRemoved(CMidiTrack* track) {
  auto inTrack = [track](const TPlayEventRef& entry) {
    // The bars of the entries are read here, so the call has to come while the track's measures
    // still exist.
    const CMidiMeasure* measure = entry.GetMeasure();
    return measure && measure->GetTrack() == track;
  };
  std::erase_if(m_highlights, inTrack);
  // Entries stay in the list (their cookies may be in the buffer), emptied.
  for (TPlayEventRef& entry : m_sent)
    if (inTrack(entry)) entry.Clear();
  if (m_pIterator) m_pIterator->RemoveTrack(track);
}

void CMidiPlayFeeder::OnEventRemoved(CMidiTrackEvent* event) {
  auto lit = std::find_if(m_highlights.begin(), m_highlights.end(),
                          [event](const TPlayEventRef& entry) { return entry.event == event; });
  // The highlight is dropped without telling the views.
  if (lit != m_highlights.end()) m_highlights.erase(lit);
  if (m_pIterator) m_pIterator->OnEventRemoved(event);
  // Emptied entries keep their place, so cookies in the buffer still match, and OnEventsTaken
  // passes over them.
  for (TPlayEventRef& entry : m_sent)
    if (entry.event == event) entry.Clear();
}

void CMidiPlayFeeder::OnMidiDetached(CMidi* midi) {
  if (midi != GetMidi()) return;
  // The iterator was made for this model, so it goes with it; BuildIterator makes another when
  // play starts again.
  m_pIterator.reset();
  ClearHighlights();
}
