/*
 * Walks the events of one track, or of several tracks merged by time, forward or backward, in
 * score order or along a play order that can visit a bar more than once. A seek leaves a track
 * iterator pending just short of the wanted time, and the next Step() delivers the first event
 * beyond it in the direction of travel. The flat iterator keeps its track iterators sorted by
 * ascending time and works on the front one: the first of the list going forward, the last going
 * backward. Each step moves the front on, puts it back in its place and copies the position of the
 * new front. Pending and ended iterators report extreme times, so that sorting alone brings them
 * to the right end.
 */
#include "midi/model/midi_iterators.h"

#include <algorithm>
#include <climits>
#include <tuple>

#include "midi/model/midi.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_track.h"
#include "midi/model/midi_track_event.h"
#include "model/score_types.h"

// ---------------------------------------------------------------------------
// TPlayEventRef

bool TPlayEventRef::Set(CMidiTrackEvent* newEvent, int32_t index) {
  measure = nullptr;
  event = newEvent;
  wordIndex = index;
  return event != nullptr;
}

// The measure is stored only where the event can't tell it: at a bar marker, which has no event,
// and in a bar that plays the events of an earlier one.
bool TPlayEventRef::SetInBar(CMidiTrackEvent* newEvent, CMidiMeasure* barMeasure, int32_t index) {
  event = newEvent;
  wordIndex = index;
  measure = !newEvent || newEvent->GetMeasure() != barMeasure ? barMeasure : nullptr;
  return event || measure;
}

CMidiMeasure* TPlayEventRef::GetMeasure() const {
  if (measure) return measure;
  return event ? event->GetMeasure() : nullptr;
}

// With a stored measure the event's time within its bar counts from that measure. An event at 480
// of its own bar, played by a repeating bar that starts at 3840, gives 4320.
int32_t TPlayEventRef::GetMidiTime() const {
  if (!measure) return event ? event->GetAbsoluteTime() : 0;
  return measure->GetStart() + (event ? event->GetTime() : 0);
}

CMidiPart* TPlayEventRef::GetPart() const {
  const CMidiMeasure* own = GetMeasure();
  const CMidiTrack* track = own ? own->GetTrack() : nullptr;
  return track ? track->GetPart() : nullptr;
}

// ---------------------------------------------------------------------------
// CMidiTrackIterator

CMidiTrackIterator::CMidiTrackIterator(bool forward, CMidiTrack* track, const TPlayOrder* playOrder,
                                       bool ownsPlayOrder)
    : m_pTrack(track),
      m_pPlayOrder(playOrder),
      m_ownsPlayOrder(ownsPlayOrder),
      m_forward(forward) {}

CMidiTrackIterator::~CMidiTrackIterator() {
  if (m_ownsPlayOrder) delete m_pPlayOrder;
}

// A bar that repeats the last one has its events in an earlier measure, so the walk goes back to
// the first measure that is no such repeat. If there is none, the bar's own measure serves.
CMidiMeasure* CMidiTrackIterator::BarMeasure(CMidiSystem* bar) const {
  CMidiMeasure* own = bar ? bar->GetMeasure(m_pTrack) : nullptr;
  for (CMidiMeasure* measure = own; measure; measure = measure->GetPreviousMeasure())
    if (!measure->IsRepeatLast()) return measure;
  return own;
}

// Play time of the visit when there is a play order, else the start in the score; the index
// matters only in the first case.
int32_t CMidiTrackIterator::BarStartTime(CMidiSystem* bar, int32_t index) const {
  if (m_pPlayOrder) return m_pPlayOrder->PlayTimeOfEntry(index);
  return bar ? bar->GetStart() : 0;
}

int32_t CMidiTrackIterator::EventCount() const {
  return m_pMeasure ? m_pMeasure->GetEventCount() : 0;
}

CMidiTrackEvent* CMidiTrackIterator::EventAt(int32_t node) const {
  if (node < 0 || node >= EventCount()) return nullptr;
  return m_pMeasure->GetEvents()[static_cast<size_t>(node)];
}

// Pending counts as before everything in the direction of travel and ended as after everything. A
// bar marker has the time of the edge by which the bar is entered: its start going forward, its
// end going backward. Sums are made in 64 bits and clamped.
int32_t CMidiTrackIterator::GetTime(int32_t timeKind) const {
  if (m_pending) return m_forward ? INT_MIN : INT_MAX;
  if (m_position.IsEmpty()) return m_forward ? INT_MAX : INT_MIN;
  if (m_position.event)
    return SaturateToInt32(int64_t{m_position.event->GetTimeInMode(timeKind)} + m_barOffset);
  return m_forward ? m_barOffset
                   : SaturateToInt32(int64_t{m_barOffset} + (m_pBar ? m_pBar->GetLength() : 0));
}

// Turning round swaps the two ends: a pending iterator becomes current where it stands, or ended
// if it has no position, and an ended one becomes pending, so that its next step enters from the
// other end.
void CMidiTrackIterator::SetDirection(bool forward) {
  if (forward == m_forward) return;
  m_forward = forward;
  if (m_pending) {
    m_pending = false;
  } else if (m_position.IsEmpty()) {
    m_pending = true;
    m_position.Clear();
  } else if (m_position.IsBarMarker()) {
    // The next step leaves the bar the other way.
    m_node = forward ? EventCount() : -1;
  }
}

void CMidiTrackIterator::SeekDir(bool forward, int32_t timeKind, int32_t playTime) {
  SetDirection(forward);
  SeekTo(timeKind, playTime);
}

void CMidiTrackIterator::SeekDirToMidiTime(bool forward, int32_t timeKind, int32_t midiTime) {
  SetDirection(forward);
  SeekToMidiTime(timeKind, midiTime);
}

// The iterator stays pending even when it finds an event to stand on; Step() clears that. A
// negative time finds no bar, and the next step then starts from the first bar, or from the last
// one going backward.
void CMidiTrackIterator::SeekTo(int32_t timeKind, int32_t playTime) {
  m_pending = true;
  m_barJump = false;
  m_pBar = nullptr;
  m_index = -1;
  CMidiPart* part = m_pTrack ? m_pTrack->GetPart() : nullptr;
  if (playTime >= 0 && part) {
    if (m_pPlayOrder) {
      // Going backward, the bar wanted is the one that ends at the time: for 1920 the entry that
      // covers 1919 is looked up.
      m_index = m_pPlayOrder->EntryAtPlayTime(m_forward ? playTime : playTime - 1);
      m_pBar = m_pPlayOrder->MidiSystemOfEntry(m_index);
    } else {
      m_pBar = part->FindSystemAt(playTime, !m_forward);
    }
  }
  if (!m_pBar) {
    m_position.Clear();
    m_pMeasure = nullptr;
    m_index = -1;
    m_barOffset = 0;
    return;
  }
  m_barOffset = BarStartTime(m_pBar, m_index);
  PositionInBar(timeKind, SaturateToInt32(int64_t{playTime} - m_barOffset));
}

void CMidiTrackIterator::SeekToMidiTime(int32_t timeKind, int32_t midiTime) {
  m_pending = true;
  m_barJump = false;
  m_pBar = nullptr;
  m_index = -1;
  CMidiPart* part = m_pTrack ? m_pTrack->GetPart() : nullptr;
  if (midiTime >= 0 && part) {
    m_pBar = part->FindSystemAt(midiTime, !m_forward);
    if (m_pPlayOrder && m_pBar) {
      // The time names a place in the score, which the play order may visit several times or not
      // at all, so an entry near the bar is chosen and its bar taken over.
      m_index = m_pPlayOrder->FindEntryNear(m_pBar, m_forward, !m_forward);
      m_pBar = m_pPlayOrder->MidiSystemOfEntry(m_index);
    }
  }
  if (!m_pBar) {
    m_position.Clear();
    m_pMeasure = nullptr;
    m_index = -1;
    m_barOffset = 0;
    return;
  }
  m_barOffset = BarStartTime(m_pBar, m_index);
  // The offset counts from the bar's start in the score, not from m_barOffset, which is play time
  // here. For a bar at 1920 in the score and at 5760 in this visit, time 2000 gives offset 80.
  PositionInBar(timeKind, SaturateToInt32(int64_t{midiTime} - m_pBar->GetStart()));
}

void CMidiTrackIterator::PositionInBar(int32_t timeKind, int32_t offset) {
  m_pMeasure = BarMeasure(m_pBar);
  m_position.Clear();
  if (!m_pMeasure) return;
  const bool notated = timeKind == 1;
  // The event chosen lies on the near side of the offset, so that the next step goes over it. With
  // events at 0, 480 and 960 and offset 480, forward stands on 0 and steps to 480, backward stands
  // on 480 and steps to 0.
  CMidiTrackEvent* found = m_forward ? m_pMeasure->FindLastBeforeTime(offset, notated)
                                     : m_pMeasure->FindFirstAtTime(offset, notated);
  if (found) {
    const auto& events = m_pMeasure->GetEvents();
    m_node = static_cast<int32_t>(std::find(events.begin(), events.end(), found) - events.begin());
    m_position.SetInBar(found, m_pBar->GetMeasure(m_pTrack), m_forward ? 1 : -1);
    return;
  }
  // Nothing of the bar lies on the near side of the time: the iterator
  // stands at the boundary of the bar before it (in the direction of
  // travel), so that the next step enters this bar from its start.
  if (m_pMeasure->GetEventCount() > 0) {
    CMidiSystem* before = nullptr;
    int32_t index = m_index;
    if (m_pPlayOrder) {
      index = m_forward ? m_index - 1 : m_index + 1;
      before = m_pPlayOrder->MidiSystemOfEntry(index);
    } else {
      before = m_forward ? m_pBar->GetPreviousSystem() : m_pBar->GetNextSystem();
    }
    if (!before) {
      // The next step starts from the first (or last) bar.
      m_pBar = nullptr;
      m_pMeasure = nullptr;
      m_index = -1;
      m_barOffset = 0;
      return;
    }
    m_pBar = before;
    m_index = index;
    m_barOffset = BarStartTime(m_pBar, m_index);
    m_pMeasure = BarMeasure(m_pBar);
  }
  // One past the last event in the direction of travel, so Step() finds no further event here and
  // goes on to the next bar.
  m_node = m_forward ? EventCount() : -1;
}

// Without a measure the iterator is either pending outside the bars, and enters the first one of
// its direction, or ended, and stays so however often it is called.
bool CMidiTrackIterator::Step() {
  if (!m_pMeasure) {
    if (!m_pending) return false;
    m_pending = false;
    return m_forward ? NextBar() : PreviousBar();
  }
  m_pending = false;
  const int32_t count = EventCount();
  const int32_t word = m_forward ? 1 : -1;
  // A marker stands before the event at m_node, which is delivered now without moving the node. A
  // bar of three events entered by a jump thus takes four steps: the marker, then each event.
  if (m_position.IsBarMarker() && m_node >= 0 && m_node < count) {
    m_position.SetInBar(EventAt(m_node), m_pBar->GetMeasure(m_pTrack), word);
    return true;
  }
  const int32_t next = m_node + word;
  if (!m_position.IsBarMarker() && next >= 0 && next < count) {
    m_node = next;
    m_position.SetInBar(EventAt(m_node), m_pBar->GetMeasure(m_pTrack), word);
    return true;
  }
  return m_forward ? NextBar() : PreviousBar();
}

bool CMidiTrackIterator::NextBar() {
  CMidiPart* part = m_pTrack ? m_pTrack->GetPart() : nullptr;
  for (;;) {
    CMidiSystem* old = m_pBar;
    if (m_pPlayOrder) {
      if (old) {
        // The offset runs on by the length of the bar just left, so it must be added before m_pBar
        // changes.
        m_barOffset = SaturateToInt32(int64_t{m_barOffset} + old->GetLength());
        ++m_index;
      } else {
        m_index = 0;
        m_barOffset = 0;
      }
      m_pBar = m_pPlayOrder->MidiSystemOfEntry(m_index);
    } else {
      m_pBar = old ? old->GetNextSystem() : (part ? part->GetFirstSystem() : nullptr);
      if (m_pBar) m_barOffset = m_pBar->GetStart();
    }
    // A jump is any move to a bar that isn't the next one in the score. The first bar after a
    // start has no old bar and is never a jump.
    m_barJump = m_pBar && old && m_pBar != old->GetNextSystem();
    m_pMeasure = BarMeasure(m_pBar);
    if (!m_pBar || !m_pMeasure) {
      m_position.Clear();
      m_barOffset = 0;
      return false;
    }
    // Empty bars pass silently, unless a jump enters them.
    if (m_pMeasure->GetEventCount() == 0 && !m_barJump) continue;
    // After a jump the position is a marker without event, but the node is already set to the
    // first event for the step that follows.
    m_node = 0;
    m_position.SetInBar(m_barJump ? nullptr : EventAt(0), m_pBar->GetMeasure(m_pTrack), 1);
    return true;
  }
}

// Mirrors NextBar(), entering each bar at its last event.
bool CMidiTrackIterator::PreviousBar() {
  CMidiPart* part = m_pTrack ? m_pTrack->GetPart() : nullptr;
  for (;;) {
    CMidiSystem* old = m_pBar;
    if (m_pPlayOrder) {
      m_index = old ? m_index - 1 : m_pPlayOrder->GetCount() - 1;
      m_pBar = m_pPlayOrder->MidiSystemOfEntry(m_index);
      // Going back, the length of the bar being entered is subtracted, not that of the one left:
      // from a bar at 3840 into one of length 1920 the offset becomes 1920. From the end it is
      // looked up instead.
      m_barOffset = old ? SaturateToInt32(int64_t{m_barOffset} - (m_pBar ? m_pBar->GetLength() : 0))
                        : m_pPlayOrder->PlayTimeOfEntry(m_index);
    } else {
      m_pBar = old ? old->GetPreviousSystem() : (part ? part->GetLastSystem() : nullptr);
      if (m_pBar) m_barOffset = m_pBar->GetStart();
    }
    m_barJump = m_pBar && old && m_pBar != old->GetPreviousSystem();
    m_pMeasure = BarMeasure(m_pBar);
    if (!m_pBar || !m_pMeasure) {
      m_position.Clear();
      m_barOffset = 0;
      return false;
    }
    if (m_pMeasure->GetEventCount() == 0 && !m_barJump) continue;
    m_node = EventCount() - 1;
    m_position.SetInBar(m_barJump ? nullptr : EventAt(m_node), m_pBar->GetMeasure(m_pTrack), -1);
    return true;
  }
}

// The bar passed just before this one in the direction of travel; in a play order that is the
// neighbouring entry, which needn't be a neighbour in the score.
CMidiSystem* CMidiTrackIterator::GetBarBefore() const {
  if (!m_pBar) return nullptr;
  if (m_pPlayOrder) return m_pPlayOrder->MidiSystemOfEntry(m_forward ? m_index - 1 : m_index + 1);
  return m_forward ? m_pBar->GetPreviousSystem() : m_pBar->GetNextSystem();
}

// ---------------------------------------------------------------------------
// CMidiFlatIterator

bool TrackIteratorLessByTime(const CMidiTrackIterator& a, const CMidiTrackIterator& b) {
  return a.GetTime(0) < b.GetTime(0);
}

CMidiFlatIterator::CMidiFlatIterator(bool forward, CMidi& midi, bool usePlayOrder)
    : m_usePlayOrders(usePlayOrder), m_forward(forward) {
  for (int32_t p = 0; p < midi.GetPartCount(); ++p) {
    CMidiPart* part = midi.GetPart(p);
    for (int32_t t = 0; t < part->GetTrackCount(); ++t) AddIterator(part->GetTrack(t));
  }
}

// The given order is filed under its part's index, so part 2 gives a table of three entries with
// the first two null. The track iterators are told not to own it: they all share it, and it must
// be deleted once at most, by m_ownedOrders.
CMidiFlatIterator::CMidiFlatIterator(bool forward, CMidiPart& part, TPlayOrder* playOrder,
                                     bool ownsPlayOrder)
    : m_forward(forward) {
  if (ownsPlayOrder && playOrder) m_ownedOrders.emplace_back(playOrder);
  m_playOrders.assign(static_cast<size_t>(std::max(part.GetPartIndex(), 0) + 1), nullptr);
  m_playOrders.back() = playOrder;
  for (int32_t t = 0; t < part.GetTrackCount(); ++t)
    m_iterators.push_back(
        std::make_unique<CMidiTrackIterator>(forward, part.GetTrack(t), playOrder, false));
}

CMidiFlatIterator::CMidiFlatIterator(bool forward, const std::vector<CMidiTrack*>& tracks,
                                     bool usePlayOrder)
    : m_usePlayOrders(usePlayOrder), m_forward(forward) {
  for (CMidiTrack* track : tracks) AddIterator(track);
}

CMidiFlatIterator::~CMidiFlatIterator() = default;

// An order is built when the first track of a part asks for it, and then shared by the part's
// other tracks. The table holds plain pointers; they stay good while m_ownedOrders grows, since
// only the owning pointers move.
const TPlayOrder* CMidiFlatIterator::PlayOrderFor(CMidiPart* part) {
  if (!part) return nullptr;
  const auto index = static_cast<size_t>(std::max(part->GetPartIndex(), 0));
  if (m_playOrders.size() <= index) m_playOrders.resize(index + 1, nullptr);
  if (!m_playOrders[index] && m_usePlayOrders) {
    if (std::unique_ptr<TPlayOrder> order = part->BuildPlayOrder()) {
      m_playOrders[index] = order.get();
      m_ownedOrders.push_back(std::move(order));
    }
  }
  return m_playOrders[index];
}

const TPlayOrder* CMidiFlatIterator::GetPlayOrder(int32_t partIndex) const {
  if (partIndex < 0 || partIndex >= static_cast<int32_t>(m_playOrders.size())) return nullptr;
  return m_playOrders[static_cast<size_t>(partIndex)];
}

void CMidiFlatIterator::AddIterator(CMidiTrack* track) {
  if (!track) return;
  m_iterators.push_back(std::make_unique<CMidiTrackIterator>(
      m_forward, track, PlayOrderFor(track->GetPart()), false));
}

bool CMidiFlatIterator::Less(const CMidiTrackIterator& a, const CMidiTrackIterator& b) const {
  // (time, part, visit or bar, marker first, global track index)
  const auto key = [this](const CMidiTrackIterator& it) {
    const CMidiTrack* track = it.GetTrack();
    const CMidiPart* part = track ? track->GetPart() : nullptr;
    int32_t visit = 0;
    int32_t marker = 0;
    if (it.IsValid()) {
      if (it.GetPlayOrder())
        visit = it.GetPlayOrderIndex();
      else if (it.GetSystem())
        visit = it.GetSystem()->GetBarIndex();
      marker = it.GetPosition().event ? 1 : 0;
    }
    // The time decides first and the rest only breaks ties, so tracks of one part stay together
    // and a bar marker sorts before events of the same time and visit.
    return std::make_tuple(it.GetTime(m_timeKind), part ? part->GetPartIndex() : -1, visit, marker,
                           track ? track->GetGlobalIndex() : -1);
  };
  return key(a) < key(b);
}

void CMidiFlatIterator::SortAll() {
  std::stable_sort(m_iterators.begin(), m_iterators.end(),
                   [this](const auto& a, const auto& b) { return Less(*a, *b); });
}

CMidiTrackIterator* CMidiFlatIterator::GetFront() const {
  if (m_iterators.empty()) return nullptr;
  return m_forward ? m_iterators.front().get() : m_iterators.back().get();
}

// m_position is a copy, so each change of the front or its place must be followed by this call.
void CMidiFlatIterator::CopyFront() {
  const CMidiTrackIterator* front = GetFront();
  if (front)
    m_position = front->GetPosition();
  else
    m_position.Clear();
}

// The time kind is set before sorting because Less() reads it. All tracks are pending afterwards,
// and the next Step() moves each of them once.
void CMidiFlatIterator::SeekTo(int32_t timeKind, int32_t playTime) {
  m_timeKind = timeKind;
  for (auto& it : m_iterators) it->SeekTo(timeKind, playTime);
  SortAll();
  CopyFront();
}

void CMidiFlatIterator::SeekDir(bool forward, int32_t timeKind, int32_t playTime) {
  m_forward = forward;
  m_timeKind = timeKind;
  for (auto& it : m_iterators) it->SeekDir(forward, timeKind, playTime);
  SortAll();
  CopyFront();
}

void CMidiFlatIterator::SeekToMidiTime(int32_t timeKind, int32_t midiTime) {
  m_timeKind = timeKind;
  for (auto& it : m_iterators) it->SeekToMidiTime(timeKind, midiTime);
  SortAll();
  CopyFront();
}

// Needs a non-empty list in which only the front is out of order. Forward, a front that went from
// 480 to 960 before others at 480, 720 and 1200 is swapped twice and lands before 1200.
void CMidiFlatIterator::MoveFrontToPlace() {
  // Forward the front moves on past the iterators now before it; backward
  // back before those now after it. Equal ones stay behind it.
  if (m_forward) {
    for (size_t i = 0; i + 1 < m_iterators.size() && Less(*m_iterators[i + 1], *m_iterators[i]);
         ++i)
      std::swap(m_iterators[i], m_iterators[i + 1]);
  } else {
    for (size_t i = m_iterators.size() - 1; i > 0 && Less(*m_iterators[i], *m_iterators[i - 1]);
         --i)
      std::swap(m_iterators[i], m_iterators[i - 1]);
  }
}

// Pending tracks sort to the front, so the loop steps them one by one until the front has a real
// time. An ended front means that every track has ended.
bool CMidiFlatIterator::StepFront() {
  do {
    GetFront()->Step();
    MoveFrontToPlace();
  } while (GetFront()->IsPending());
  return !GetFront()->IsAtEnd();
}

bool CMidiFlatIterator::Step() {
  if (m_iterators.empty()) return false;
  StepFront();
  CopyFront();
  CMidiTrackIterator* front = GetFront();
  if (m_position.IsBarMarker()) {
    // One marker per bar and part: the other tracks of the part step past
    // theirs.
    const CMidiPart* part = front->GetTrack()->GetPart();
    for (auto& it : m_iterators)
      if (it.get() != front && it->GetTrack()->GetPart() == part) it->Step();
    // The front is left out of the sort: its marker was just copied to m_position, and it must
    // stay the current one.
    auto begin = m_iterators.begin() + (m_forward ? 1 : 0);
    auto end = m_iterators.end() - (m_forward ? 0 : 1);
    std::stable_sort(begin, end, [this](const auto& a, const auto& b) { return Less(*a, *b); });
  }
  return !front->IsAtEnd();
}

CMidiSystem* CMidiFlatIterator::GetSystem() const {
  const CMidiTrackIterator* front = GetFront();
  return front ? front->GetSystem() : nullptr;
}

int32_t CMidiFlatIterator::GetTime(int32_t timeKind) const {
  const CMidiTrackIterator* front = GetFront();
  if (!front) return m_forward ? INT_MAX : INT_MIN;
  return front->GetTime(timeKind);
}

bool CMidiFlatIterator::IsPending() const {
  const CMidiTrackIterator* front = GetFront();
  return front && front->IsPending();
}

bool CMidiFlatIterator::IsAtEnd() const {
  const CMidiTrackIterator* front = GetFront();
  return !front || front->IsAtEnd();
}

void CMidiFlatIterator::SetDirection(bool forward) {
  if (forward == m_forward || m_iterators.empty()) {
    m_forward = forward;
    return;
  }
  // Read before m_forward changes, as the direction decides which end is the front.
  CMidiTrackIterator* oldFront = GetFront();
  for (auto& it : m_iterators) {
    it->SetDirection(forward);
    // The other tracks stand on events not delivered yet, so they step back over them. With the
    // front at 480 and another track waiting at 720, that track returns to its event before 720,
    // while the front keeps the current one.
    if (it.get() != oldFront) it->Step();
  }
  // Reversing first puts the old front at the end where the new direction looks for it, and the
  // stable sort by time alone then keeps it there among equal times.
  std::reverse(m_iterators.begin(), m_iterators.end());
  std::stable_sort(m_iterators.begin(), m_iterators.end(),
                   [](const auto& a, const auto& b) { return TrackIteratorLessByTime(*a, *b); });
  m_forward = forward;
  CopyFront();
}

void CMidiFlatIterator::AddTrack(CMidiTrack* track) {
  if (!track) return;
  // Read before the new iterator is appended: going backward the last of the list is the front,
  // and that would be the new one.
  const int32_t time = GetTime(m_timeKind);
  AddIterator(track);
  // An extreme time means that there is no current place, and -1 makes the new track start from
  // its first or last bar. This must precede SortAll(), while the new iterator is still the last.
  m_iterators.back()->SeekTo(m_timeKind, time == INT_MIN || time == INT_MAX ? -1 : time);
  SortAll();
  if (!GetFront()->IsValid()) StepFront();
  CopyFront();
}

void CMidiFlatIterator::RemoveTrack(CMidiTrack* track) {
  auto it = std::find_if(m_iterators.begin(), m_iterators.end(),
                         [track](const auto& i) { return i->GetTrack() == track; });
  if (it == m_iterators.end()) return;
  m_iterators.erase(it);
  // Erasing keeps the others sorted, so the next in line becomes the front; it is stepped only if
  // it is pending or ended.
  if (!m_iterators.empty() && !GetFront()->IsValid()) StepFront();
  CopyFront();
}

void CMidiFlatIterator::OnEventRemoved(const CMidiTrackEvent* event) {
  if (!event) return;
  // Iterators on this event step on in their own direction. Several may move, so the whole list is
  // sorted again, not just the front.
  for (auto& it : m_iterators)
    if (it->GetPosition().event == event) it->Step();
  SortAll();
  if (!m_iterators.empty() && !GetFront()->IsValid()) StepFront();
  CopyFront();
}
