/*
 * Keeps one part of a MIDI model as a grid: tracks, the first being the master, crossed with a
 * chain of bar objects that have a measure slot per track. Inserting or removing on either axis
 * updates the other, so track indexes, slots, bar indexes and start times must move together, in
 * the order used here. Lookups by tick walk the bar chain, and the conversions between ticks and
 * bar, beat and tick rest on the same chain, as do the time texts. A bar can be added directly or,
 * through the operation manager, as an undoable change. When the part has a score partner, its
 * name and the bars selected for playback come from there.
 */
#include "midi/model/midi_part.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>

#include "history/operation_manager.h"
#include "midi/model/midi.h"
#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_hints.h"
#include "midi/model/midi_id_replay.h"
#include "midi/model/midi_instrument.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_operations.h"
#include "midi/model/midi_track.h"
#include "midi/model/play_order.h"
#include "model/part.h"
#include "model/system.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace {

// A part without a model gives its new objects the id 0.
int32_t NextId(CMidi* midi) {
  return midi ? midi->NextObjectId() : 0;
}

// Reads up to three integers separated by ':' as "%d:%d:%d" does; answers
// how many were read.
int ReadColonSeparated(const std::string& text, std::array<int32_t, 3>& values) {
  // A field that was not read keeps the caller's value: "3:2" answers 2 and leaves the third entry
  // alone.
  const char* p = text.c_str();
  int count = 0;
  for (int i = 0; i < 3; ++i) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(p, &end, 10);
    if (end == p) break;
    values[i] = static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
    ++count;
    p = end;
    if (i < 2) {
      if (*p != ':') break;
      ++p;
    }
  }
  return count;
}

}  // namespace

// The part owns its tracks and bars. The list is emptied before the bars go, so it holds no
// deleted track at that point.
CMidiPart::~CMidiPart() {
  for (CMidiTrack* track : m_tracks) delete track;
  m_tracks.clear();
  m_systems.RemoveAll(true);
}

// Null without a partner, and also when the partner is not a score part; callers use it as the
// test for both.
CPart* CMidiPart::GetScorePart() const {
  return dynamic_cast<CPart*>(GetScorePartner());
}

void CMidiPart::RelayoutScorePart() {
  if (CPart* part = GetScorePart()) part->Relayout();
}

// The score part's name wins over the stored one, which counts only for a part without score part.
// The reference is into whichever object supplied it.
const std::string& CMidiPart::GetName() const {
  if (const CPart* part = GetScorePart()) return part->GetName();
  return m_name;
}

std::string CMidiPart::GetDisplayName(bool shortForm) const {
  // Shown from 1, while m_partIndex counts from 0.
  const auto number = static_cast<unsigned>(m_partIndex + 1);
  const std::string& name = GetName();
  if (shortForm) {
    if (name.empty()) return nv::FormatPrintf(nv::LoadResString(IDS_MIDI_NUMBER).c_str(), number);
    return nv::FormatPrintf(nv::LoadResString(IDS_MIDI_NUMBER_NAME).c_str(), number, name.c_str());
  }
  if (name.empty()) return nv::FormatPrintf(nv::LoadResString(IDS_MIDI_SCORE_PART).c_str(), number);
  return nv::FormatPrintf(nv::LoadResString(IDS_MIDI_SCORE_PART_NAME).c_str(), number,
                          name.c_str());
}

bool CMidiPart::TimeInTicks() const {
  return m_pMidi && m_pMidi->IsTimeInTicks();
}

// ---------------------------------------------------------------------------
// Tracks

int32_t CMidiPart::GetTrackCount(bool withoutMaster) const {
  // Leaving out the master never takes an empty part below 0.
  const auto count = static_cast<int32_t>(m_tracks.size());
  return withoutMaster && count > 0 ? count - 1 : count;
}

CMidiTrack* CMidiPart::GetTrack(int32_t index) const {
  return index >= 0 && index < GetTrackCount() ? m_tracks[index] : nullptr;
}

int32_t CMidiPart::GetTrackIndex(const CMidiTrack* track) const {
  auto it = std::find(m_tracks.begin(), m_tracks.end(), track);
  return it == m_tracks.end() ? -1 : static_cast<int32_t>(it - m_tracks.begin());
}

CMidiTrack* CMidiPart::FindTrackById(int32_t id) const {
  for (CMidiTrack* track : m_tracks)
    if (track->GetId() == id) return track;
  return nullptr;
}

bool CMidiPart::CanDeleteTrack(const CMidiTrack* track) const {
  if (!track || GetTrackIndex(track) < 0) return false;
  if (!HasScoreTwin()) return track != GetFirstTrack();
  // A score part keeps its drum track and at least one staff.
  return track != m_pDrumTrack && GetTrackCount(true) > 1;
}

void CMidiPart::RenumberTracks(int32_t from) {
  for (int32_t i = std::max(from, 0); i < GetTrackCount(); ++i) m_tracks[i]->m_trackIndex = i;
}

void CMidiPart::UpdateGlobalTrackIndexes() {
  if (m_pMidi)
    m_pMidi->UpdateGlobalTrackIndexes(m_partIndex);
  else
    m_firstGlobalTrackIndex = 0;
}

// On success the part takes the track over; a null track is refused. The index is clamped, so too
// large a value appends.
bool CMidiPart::InsertTrack(int32_t index, CMidiTrack* track) {
  if (!track) return false;
  if (m_pMidi) m_pMidi->StopUnlessRecording();
  index = std::clamp(index, 0, GetTrackCount());
  m_tracks.insert(m_tracks.begin() + index, track);
  track->m_pPart = this;
  RenumberTracks(index);
  UpdateGlobalTrackIndexes();

  // The track's measures are paired with the bars in order. With 3 measures and 5 bars, the last
  // two bars keep an empty slot at this index; the slot is needed all the same, since slot numbers
  // are track indexes.
  CMidiMeasure* measure = track->GetFirstMeasure();
  for (CMidiSystem* bar = GetFirstSystem(); bar; bar = bar->GetNextSystem()) {
    bar->InsertMeasureSlot(index);
    if (measure) {
      bar->SetMeasureAt(index, measure);
      measure->m_pSystem = bar;
      measure = measure->GetNextMeasure();
    }
  }
  // Measures left over get bars appended for them. The flag is false because this track already
  // brings its own measure for each of those bars.
  for (; measure; measure = measure->GetNextMeasure()) {
    CMidiSystem* bar = InsertSystem(NextId(m_pMidi), GetSystemCount(), false);
    bar->SetMeasureAt(index, measure);
    measure->m_pSystem = bar;
  }
  if (m_style) track->SetStyle(m_style);
  if (m_pMidi) {
    // The model learns of the track before the views do, and both come after the indexes and slots
    // are complete.
    m_pMidi->OnTrackInserted(track);
    CMidiTrackInsertHint hint(track);
    m_pMidi->NotifyViews(nv::midi_update::kTrackInserted, &hint);
  }
  return true;
}

void CMidiPart::RemoveTrack(CMidiTrack* track, bool deleteIt) {
  if (m_pMidi) m_pMidi->StopUnlessRecording();
  const int32_t index = GetTrackIndex(track);
  if (!track || index < 0) return;
  // Read up front, as both notifications carry the id.
  const int32_t id = track->GetId();
  if (m_pMidi) {
    // Views hear of the removal while the track is still in the list and its slots still exist.
    CMidiTrackRemoveHint before(nv::midi_update::kTrackRemoving, track, id);
    m_pMidi->NotifyViews(nv::midi_update::kTrackRemoving, &before);
    // A recording into the track ends; playback stops reading it.
    m_pMidi->OnTrackRemoved(track);
  }
  // EnsureAutoDrumTrack takes a non-null pointer as a live track; cleared, it makes a new one next
  // time.
  if (track == m_pDrumTrack) m_pDrumTrack = nullptr;
  m_tracks.erase(m_tracks.begin() + index);
  RenumberTracks(index);
  UpdateGlobalTrackIndexes();
  // Uses the index the track had, which is still the number of its slot in the bars.
  for (CMidiSystem* bar = GetFirstSystem(); bar; bar = bar->GetNextSystem())
    bar->RemoveMeasureSlot(index);
  if (m_pMidi) {
    CMidiTrackRemoveHint after(nv::midi_update::kTrackRemoved, track, id);
    m_pMidi->NotifyViews(nv::midi_update::kTrackRemoved, &after);
  }
  // Must come last, because the second notification still hands out the pointer. Without the flag
  // the caller has the track from here on.
  if (deleteIt) delete track;
}

// Leaves a part with no bars and a single new track. The bars go before InsertTrack, which would
// otherwise add slots to them.
void CMidiPart::Reset() {
  for (CMidiTrack* track : m_tracks) delete track;
  m_tracks.clear();
  m_pDrumTrack = nullptr;
  m_systems.RemoveAll(true);
  InsertTrack(0, new CMidiTrack(NextId(m_pMidi), this, true));
}

// ---------------------------------------------------------------------------
// Bars

int32_t CMidiPart::GetSystemIndex(const CMidiSystem* bar) const {
  // The part is compared first, so a bar of another part answers -1 without a search.
  return bar && bar->GetPart() == this ? m_systems.IndexOf(bar) : -1;
}

CMidiSystem* CMidiPart::FindSystemById(int32_t id) const {
  for (CMidiSystem* bar = GetFirstSystem(); bar; bar = bar->GetNextSystem())
    if (bar->GetId() == id) return bar;
  return nullptr;
}

// One bar object can stand for several bars, so this differs from the object's index. With objects
// of 1, 4 and 1 bars, the third has the number 5. A null bar, or one not in the chain, gives -1.
int32_t CMidiPart::GetBarNumber(const CMidiSystem* bar) const {
  int32_t number = 0;
  for (CMidiSystem* at = GetFirstSystem(); at; at = at->GetNextSystem()) {
    if (at == bar) return number;
    number += at->GetBarCount();
  }
  return -1;
}

// Number of the last object plus the bars it holds: 5 + 1 = 6 for objects of 1, 4 and 1 bars.
int32_t CMidiPart::GetBarCount() const {
  const CMidiSystem* last = GetLastSystem();
  return last ? GetBarNumber(last) + last->GetBarCount() : 0;
}

int32_t CMidiPart::GetEndTime() const {
  const CMidiSystem* last = GetLastSystem();
  return last ? last->GetStart() + last->GetLength() : 0;
}

// With endInclusive a tick on a bar line belongs to the bar that ends there. For bars of 1920
// ticks, tick 1920 finds the second bar without the flag and the first with it. A tick past the
// end gives the last bar, so callers that need the tick covered must compare the end themselves;
// null comes only from a part without bars.
CMidiSystem* CMidiPart::FindSystemAt(int32_t tick, bool endInclusive) const {
  const int64_t shift = endInclusive ? 1 : 0;
  const auto startsBy = [&](const CMidiSystem* bar) { return bar->GetStart() + shift <= tick; };
  // Each bar is a step along a chain that lies spread through a large
  // model, a miss of the cache each: a tick in the song's second half (a
  // track's end, above all) is looked for from the last bar back.
  CMidiSystem* last = GetLastSystem();
  if (last && tick >= last->GetStart() / 2) {
    CMidiSystem* bar = last;
    while (!startsBy(bar) && bar->GetPreviousSystem()) bar = bar->GetPreviousSystem();
    return bar;
  }
  // Starting with the first bar gives tick 0 an answer even with endInclusive, where no bar starts
  // early enough.
  CMidiSystem* found = GetFirstSystem();
  for (CMidiSystem* bar = found; bar && startsBy(bar); bar = bar->GetNextSystem()) found = bar;
  return found;
}

// Walks from a bar near the goal, which pays off for ticks asked in sequence. The start must
// belong to this part, as it is not checked here; null falls back to the full lookup.
CMidiSystem* CMidiPart::FindSystemFrom(CMidiSystem* start, int32_t tick, bool endInclusive) const {
  if (!start) return FindSystemAt(tick, endInclusive);
  const int64_t shift = endInclusive ? 1 : 0;
  CMidiSystem* bar = start;
  if (tick < bar->GetStart() + shift) {
    while (bar->GetPreviousSystem() && tick < bar->GetPreviousSystem()->GetEndTick() + shift)
      bar = bar->GetPreviousSystem();
    return bar;
  }
  while (bar->GetNextSystem() && bar->GetNextSystem()->GetStart() + shift <= tick)
    bar = bar->GetNextSystem();
  return bar;
}

void CMidiPart::RenumberBars(int32_t from) {
  const int32_t index = std::max(from, 0);
  RenumberBarsFrom(GetSystem(index), index);
}

// Starts at a bar already in hand, so that appending need not search the chain. A null bar does
// nothing, as after the removal of the last one.
void CMidiPart::RenumberBarsFrom(CMidiSystem* bar, int32_t index) {
  for (; bar; bar = bar->GetNextSystem()) bar->m_barIndex = index++;
}

CMidiSystem* CMidiPart::InsertSystem(int32_t id, int32_t index, bool allTracks) {
  if (m_pMidi) m_pMidi->StopUnlessRecording();
  auto* bar = new CMidiSystem(id, this);
  // An index out of range appends (found without walking the chain).
  const int32_t count = GetSystemCount();
  const int32_t position = index >= 0 && index < count ? index : count;
  // The bar joins the chain and gets its index and start time before measures are made, since
  // InsertMeasure receives both the bar and its position.
  m_systems.InsertAt(position, bar);
  RenumberBarsFrom(bar, position);
  bar->UpdateStartTimes();
  // With allTracks false, a track still gets a measure here when it has no score twin but its part
  // has one.
  for (CMidiTrack* track : m_tracks) {
    // Without the flag the measures come from the score or from the caller.
    if (!allTracks && (track->HasScoreTwin() || !HasScoreTwin())) continue;
    auto* measure = new CMidiMeasure(NextId(m_pMidi));
    // A refused measure has no owner and is deleted here.
    if (!track->InsertMeasure(position, measure, bar)) delete measure;
  }
  return bar;
}

CMidiSystem* CMidiPart::AppendSystem(bool allTracks) {
  return InsertSystem(NextId(m_pMidi), GetSystemCount(), allTracks);
}

// A bar that is not in this part changes nothing.
void CMidiPart::RemoveSystem(CMidiSystem* bar, bool removeAllMeasures) {
  if (m_pMidi) m_pMidi->StopUnlessRecording();
  const int32_t index = GetSystemIndex(bar);
  if (index < 0) return;
  // Taken out of the chain without being destroyed: the code below still reads its slots.
  m_systems.Remove(bar, false);
  RenumberBars(index);
  // The bar that moved up to this index now starts where the removed one did, and later start
  // times follow from it.
  if (CMidiSystem* next = GetSystem(index)) next->UpdateStartTimes();
  bar->m_barIndex = -1;
  // Otherwise the measures stay with their tracks, and the caller has to deal with them.
  if (!removeAllMeasures) return;
  for (int32_t i = 0; i < bar->GetSlotCount(); ++i)
    if (CMidiMeasure* measure = bar->GetMeasureAt(i); measure && measure->GetTrack())
      measure->GetTrack()->RemoveMeasure(measure, false, true);
}

// Lengthens the part with new bars until the tick is covered, without an undoable operation;
// GetSystemAt is the undoable way. With two bars of 1920 ticks, tick 5000 appends one, ending at
// 5760. With endInclusive, tick 3840 still fits the second bar and appends none.
CMidiSystem* CMidiPart::GetSystemAtDirect(int32_t tick, bool endInclusive, CMidiSystem* from) {
  const int64_t shift = endInclusive ? 1 : 0;
  CMidiSystem* bar =
      FindSystemFrom(from && from->GetPart() == this ? from : nullptr, tick, endInclusive);
  while (!bar || tick >= bar->GetEndTick() + shift) {
    bar = InsertSystem(NextId(m_pMidi), GetSystemCount(), true);
    // A bar without length would never bring the end closer to the tick, and the loop would not
    // finish.
    if (bar->GetLength() <= 0) return nullptr;
  }
  return bar;
}

// Same search as GetSystemAtDirect, but each missing bar comes from AddMidiSystem and can be
// undone.
CMidiSystem* CMidiPart::GetSystemAt(COperationManager& manager, int32_t tick, bool endInclusive) {
  const int64_t shift = endInclusive ? 1 : 0;
  CMidiSystem* bar = FindSystemAt(tick, endInclusive);
  while (!bar || tick >= bar->GetEndTick() + shift) {
    bar = AddMidiSystem(manager, this, GetSystemCount());
    if (!bar || bar->GetLength() <= 0) return nullptr;
  }
  return bar;
}

// ---------------------------------------------------------------------------
// Part-wide operations

std::unique_ptr<TPlayOrder> CMidiPart::BuildPlayOrder() const {
  // Null without a score part. Otherwise the first unbroken run of selected bars is the order:
  // with bars 2, 3 and 6 selected, 2 and 3 are played.
  if (!GetScorePart()) return nullptr;
  auto order = std::make_unique<TPlayOrder>();
  int32_t index = 0;
  for (CMidiSystem* bar = GetFirstSystem(); bar; bar = bar->GetNextSystem(), ++index) {
    const auto* twin = dynamic_cast<const CSystem*>(bar->GetScorePartner());
    if (twin && twin->IsAnyMeasureWholeSelected())
      order->entries.push_back({index, bar, 0});
    else if (!order->IsEmpty())
      break;
  }
  // Nothing selected: the order is worked out from the bars of the part.
  if (order->IsEmpty()) CPlayOrder(CMidiPartBars(*this)).Build(*order);
  return order;
}

void CMidiPart::RescaleDivision(int32_t oldDivision, int32_t newDivision,
                                const TMidiIdReplays* ids) {
  // The start times are renewed first, before the tracks rescale their events against the bars.
  if (CMidiSystem* first = GetFirstSystem()) first->UpdateStartTimes();
  // A copy, so the loop holds even if a track's rescaling changes the list.
  const std::vector<CMidiTrack*> tracks = m_tracks;
  for (CMidiTrack* track : tracks) track->RescaleDivision(oldDivision, newDivision, ids);
}

void CMidiPart::SortAllEvents(int32_t mode) {
  for (CMidiTrack* track : m_tracks) track->SortAllEvents(mode);
}

// Makes the track once; later calls only render its content again.
void CMidiPart::EnsureAutoDrumTrack() {
  if (m_pDrumTrack) {
    m_pDrumTrack->RenderAutoDrums(GetFirstSystem());
    return;
  }
  auto* track = new CMidiTrack(NextId(m_pMidi), this, false);
  track->SetName(nv::LoadResString(IDS_AUTOMATIC_DRUM_TRACK));
  // Its content is generated; the editor does not let the user edit it.
  track->SetEditable(false);
  // Known as the drum track before it joins, so that it takes no style.
  m_pDrumTrack = track;
  AppendTrack(track);
  // InsertTrack gave each bar an empty slot; these measures fill them before the drums are
  // rendered into them.
  for (CMidiSystem* bar = GetFirstSystem(); bar; bar = bar->GetNextSystem())
    track->AppendMeasure(new CMidiMeasure(NextId(m_pMidi)), bar);
  track->RenderAutoDrums(GetFirstSystem());
}

CMidiTrack* CMidiPart::NewTrackWithMeasures(int32_t index, int32_t endTick) {
  auto* track = new CMidiTrack(NextId(m_pMidi), this, false);
  InsertTrack(index, track);
  for (CMidiSystem* bar = GetFirstSystem(); bar; bar = bar->GetNextSystem())
    track->AppendMeasure(new CMidiMeasure(NextId(m_pMidi)), bar);
  // Set once the measures exist, so that the end has one to stand in.
  track->SetEndOfTrack(endTick);
  return track;
}

// Moves the events of the first track to new tracks, one per used channel, or all to a single one
// without the flag. The first track itself stays.
void CMidiPart::SplitByChannel(bool split) {
  if (!GetFirstSystem() || m_tracks.empty()) return;
  CMidiTrack* master = m_tracks.front();
  const CMidiMetaEOT* end = master->GetEndOfTrack();
  // The new tracks end where the first track does, or at the part's end if its end mark is in no
  // measure.
  const int32_t endTick = end && end->GetMeasure() ? end->GetAbsoluteTime() : GetEndTime();

  std::array<CMidiTrack*, 16> byChannel{};
  CMidiTrack* defaultTarget = nullptr;
  if (split) {
    // Instruments in id order, so that the new tracks take their ids in a
    // fixed order; the tracks stand in channel order whatever the order.
    std::vector<CMidiInstrument*> used;
    for (const auto& [instrument, count] : master->GetUses())
      if (count > 0) used.push_back(instrument);
    std::sort(used.begin(), used.end(), [](const CMidiInstrument* a, const CMidiInstrument* b) {
      return a->GetId() < b->GetId();
    });
    for (CMidiInstrument* instrument : used) {
      const int32_t channel = instrument->GetChannel();
      // Several instruments on one channel share the track made for the first of them.
      if (channel < 0 || channel > 15 || byChannel[channel]) continue;
      // Counts the lower channels that already have a track. If 0 and 9 have theirs at indexes 1
      // and 2, channel 3 counts one, goes in at index 2 and pushes 9 to index 3.
      const auto below = std::count_if(byChannel.begin(), byChannel.begin() + channel,
                                       [](const CMidiTrack* track) { return track != nullptr; });
      byChannel[channel] = NewTrackWithMeasures(1 + static_cast<int32_t>(below), endTick);
    }
    // When the loop made tracks, index 1 holds the one for the lowest channel.
    defaultTarget = GetTrack(1);
  } else {
    defaultTarget = NewTrackWithMeasures(GetTrackCount(), endTick);
    byChannel.fill(defaultTarget);
  }
  for (CMidiMeasure* measure = master->GetFirstMeasure(); measure;
       measure = measure->GetNextMeasure())
    measure->MoveEventsByChannel(byChannel, defaultTarget);
}

// Gives each channel event the instrument of the program change that governs it: the latest so far
// on its port and channel in its own track, else the latest in the part. An event with neither
// keeps its instrument. The changes form one undoable group.
void CMidiPart::ReassignInstruments(COperationManager& manager) {
  manager.Begin(IDS_CHANGE_MIDI_CHANNEL);
  // Every channel event of the part in time order; at equal times in track
  // order.
  struct Timed {
    int32_t tick;
    int32_t track;
    CMidiEvent* event;
  };
  // Collected before anything changes, so that the changes cannot disturb the walk through the
  // tracks.
  std::vector<Timed> events;
  for (int32_t i = 0; i < GetTrackCount(); ++i)
    for (CMidiTrackEvent* event = m_tracks[i]->GetNextEvent(nullptr); event;
         event = m_tracks[i]->GetNextEvent(event))
      if (auto* channelEvent = dynamic_cast<CMidiEvent*>(event))
        events.push_back({event->GetAbsoluteTime(), i, channelEvent});
  // Stability matters: events of one track at the same tick keep their order, so a program change
  // standing before a note there governs it.
  std::stable_sort(events.begin(), events.end(), [](const Timed& a, const Timed& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.track < b.track;
  });
  using Key = std::pair<int32_t, int32_t>;  // (port, channel)
  std::map<Key, CMidiInstrument*> inPart;
  std::map<std::pair<int32_t, Key>, CMidiInstrument*> inTrack;
  for (const Timed& timed : events) {
    CMidiInstrument* instrument = timed.event->GetInstrument();
    if (!instrument) continue;
    const Key key{instrument->GetPort(), instrument->GetChannel()};
    // Program changes set the state for what follows and are never altered themselves.
    if (dynamic_cast<CMidiProgramChange*>(timed.event)) {
      inPart[key] = instrument;
      inTrack[{timed.track, key}] = instrument;
      continue;
    }
    auto own = inTrack.find({timed.track, key});
    CMidiInstrument* governing = own != inTrack.end() ? own->second : nullptr;
    // For instance, a program change at tick 0 in track 1 governs a note at tick 480 in track 2 on
    // the same port and channel, until track 2 has its own.
    if (!governing && inPart.count(key)) governing = inPart[key];
    if (governing && governing != instrument) timed.event->ChangeInstrument(manager, governing);
  }
  manager.End();
}

// The event's own track is asked first, and its answer stands even if another track has a later
// program change. Otherwise the latest one among all tracks counts.
CMidiInstrument* CMidiPart::FindProgramInstrument(const CMidiEvent* event, int32_t channel,
                                                  int32_t port) const {
  if (!event) return nullptr;
  const int32_t tick = event->GetAbsoluteTime();
  const CMidiTrack* own = event->GetTrack();
  if (own && own->GetPart() == this)
    if (CMidiInstrument* instrument = own->FindProgramInstrument(tick, channel, port))
      return instrument;
  const CMidiTrackEvent* latest = nullptr;
  CMidiInstrument* found = nullptr;
  for (const CMidiTrack* track : m_tracks) {
    const auto* program = track->FindProgramChange(tick, channel, port);
    // At equal times the earlier track wins.
    if (program && (!latest || program->GetAbsoluteTime() > latest->GetAbsoluteTime())) {
      latest = program;
      found = program->GetInstrument();
    }
  }
  return found;
}

// ---------------------------------------------------------------------------
// Time

void CMidiPart::TicksToBarBeatTick(int32_t tick, int32_t& bar, int32_t& beat,
                                   int32_t& tickOut) const {
  // All results count from 0, and a part without bars gives zeros. With 4/4 bars of 1920 ticks and
  // beats of 480, tick 2500 is 580 into the second bar: bar 1, beat 1, tick 100.
  bar = beat = tickOut = 0;
  const CMidiSystem* at = GetFirstSystem();
  if (!at) return;
  while (at->GetEndTick() <= tick && at->GetNextSystem()) {
    bar += at->GetBarCount();
    at = at->GetNextSystem();
  }
  int32_t offset = tick - at->GetStart();
  const int32_t length = at->GetBarLength();
  // Serves objects of several bars and also ticks past the end. If the last object is one
  // 1920-tick bar starting at 1920, tick 6000 has the offset 4080: two bars more, with 240 left.
  if (length > 0 && offset >= length) {
    bar += offset / length;
    offset %= length;
  }
  const int32_t beatLength = at->GetBeatLength();
  if (beatLength > 0) {
    beat = offset / beatLength;
    tickOut = offset % beatLength;
  } else {
    // Without a beat length there is nothing to divide by, so the whole offset stays in ticks.
    tickOut = offset;
  }
}

int32_t CMidiPart::BarBeatTickToTicks(int32_t bar, int32_t beat, int32_t tick) const {
  const CMidiSystem* at = GetFirstSystem();
  // Positions count from 0. A negative field gives 0, the same answer as the very start, so
  // ParseTime tests for negatives beforehand.
  if (bar < 0 || beat < 0 || tick < 0 || !at) return 0;
  int64_t n = bar;
  int64_t a = beat;
  int64_t sum = 0;
  auto answer = [&](const CMidiSystem* reached) {
    // Summed in 64 bits and clamped, so a huge typed bar number ends at the limit instead of
    // wrapping. Ticks are added as they are, even beyond a beat.
    const int64_t value = tick + sum + (a > 0 ? a * reached->GetBeatLength() : 0);
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
  };
  int32_t left = at->GetBarCount();
  for (;;) {
    // The object's bars are used up; without a next one the rest is worked out below.
    if (left == 0) {
      if (!at->GetNextSystem()) break;
      at = at->GetNextSystem();
      left = at->GetBarCount();
    }
    // `at` holds the bar reached.
    if (n > 0) {
      --n;
      --left;
      sum += at->GetBarLength();
      continue;
    }
    // Beats past the end of the bar carry into the next one, counted by the
    // numerator of the bar they are in.
    if (a >= at->GetNumerator()) {
      n = 1;
      a -= at->GetNumerator();
      continue;
    }
    return answer(at);
  }
  // Past the last bar object, bars take its length.
  const int64_t numerator = std::max(at->GetNumerator(), 1);
  // The first pass adds the bars still owed, the second those carried from the beats. With
  // numerator 4, 9 beats become 2 bars and 1 beat. The minimum of 1 above keeps the division from
  // failing.
  for (;;) {
    sum += n * at->GetBarLength();
    n = 0;
    if (a < numerator) break;
    n = a / numerator;
    a %= numerator;
  }
  return answer(at);
}

// Bars and beats are shown from 1, ticks from 0: with 1920-tick bars and 480-tick beats, tick 2500
// reads "2:2:0100".
std::string CMidiPart::FormatTime(int32_t tick) const {
  if (TimeInTicks()) return std::to_string(tick);
  int32_t bar = 0, beat = 0, rest = 0;
  TicksToBarBeatTick(tick, bar, beat, rest);
  return nv::FormatPrintf("%u:%u:%04u", static_cast<unsigned>(bar + 1),
                          static_cast<unsigned>(beat + 1), static_cast<unsigned>(rest));
}

// Takes fields counted from 0. Outside tick display they are printed as given, without carrying
// excess beats or ticks.
std::string CMidiPart::FormatBarBeatTick(int32_t bar, int32_t beat, int32_t tick) const {
  if (TimeInTicks()) return FormatTime(BarBeatTickToTicks(bar, beat, tick));
  return nv::FormatPrintf("%u:%u:%04u", static_cast<unsigned>(bar + 1),
                          static_cast<unsigned>(beat + 1), static_cast<unsigned>(tick));
}

// Answers -1 for text it refuses. A time typed as "0:1:0" is refused, because its bar becomes -1.
int32_t CMidiPart::ParseTime(const std::string& text) const {
  if (TimeInTicks()) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Zero with text left over means no usable number, as for "abc". "12abc" passes as 12, and
    // empty text as 0.
    if (value == 0 && *end != '\0') return -1;
    return static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
  }
  int32_t bar = 0, beat = 0, tick = 0;
  if (!ParseBarBeatTick(text, bar, beat, tick) || bar < 0 || beat < 0 || tick < 0) return -1;
  return BarBeatTickToTicks(bar, beat, tick);
}

bool CMidiPart::ParseBarBeatTick(const std::string& text, int32_t& bar, int32_t& beat,
                                 int32_t& tick) const {
  if (TimeInTicks()) {
    // ParseTime does not come back here in tick display, so the two do not call each other
    // endlessly.
    const int32_t ticks = ParseTime(text);
    if (ticks < 0) return false;
    TicksToBarBeatTick(ticks, bar, beat, tick);
    return true;
  }
  std::array<int32_t, 3> values{0, 0, 0};
  // A position names at least its bar and beat.
  if (ReadColonSeparated(text, values) < 2) return false;
  // "3:2" gives bar 2, beat 1, tick 0. The results can be negative, as for "0:1", and it is up to
  // the caller to refuse them.
  bar = values[0] - 1;
  beat = values[1] - 1;
  tick = values[2];
  return true;
}

// ---------------------------------------------------------------------------
// Marks

bool CMidiPart::HasMarks() const {
  if (IsMarked()) return true;
  return std::any_of(m_tracks.begin(), m_tracks.end(),
                     [](const CMidiTrack* track) { return track->HasMarks(); });
}

void CMidiPart::MarkRange(int32_t start, int32_t end, uint32_t channelMask) {
  SetRangeWithin(start, end, GetEndTime());
  Mark();
  // The tracks get the range as the part stored it against its end time, not as the caller passed
  // it.
  for (CMidiTrack* track : m_tracks) track->MarkRange(GetRangeStart(), GetRangeEnd(), channelMask);
}

void CMidiPart::ApplyToChildren(RangeOp op, uint8_t value, bool self) {
  for (CMidiTrack* track : m_tracks) Apply(*track, op, value, self);
}

// ---------------------------------------------------------------------------

CMidiSystem* AddMidiSystem(COperationManager& manager, CMidiPart* part, int32_t index) {
  if (!part) return nullptr;
  // Begin and End join the bar, its time signature and its measures into one undo step.
  manager.Begin(IDS_ADD_MIDI_SYSTEM);
  const auto id = static_cast<int32_t>(manager.NewObjectId());
  manager.Add(new COpMidiSystemIns(part, id, index));
  // The operation makes the bar itself, so it is looked up by the id reserved for it.
  CMidiSystem* bar = part->FindSystemById(id);
  if (bar) {
    // The bar takes over the metre before it; a new first bar has none to copy.
    if (const CMidiSystem* previous = bar->GetPreviousSystem())
      bar->ChangeTimeSignature(manager, previous->GetNumerator(), previous->GetDenominator(),
                               previous->GetClocks(), previous->GetThirtySeconds());
    for (int32_t i = 0; i < part->GetTrackCount(); ++i)
      AddMidiMeasure(manager, part->GetTrack(i), bar);
  }
  manager.End();
  return bar;
}

void CMidiPart::SetStyle(const std::shared_ptr<CMidiStyle>& style) {
  // Kept as well as passed on, because InsertTrack gives it to tracks that join later.
  m_style = style;
  for (CMidiTrack* track : m_tracks) track->SetStyle(style);
}
