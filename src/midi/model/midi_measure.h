#pragma once
// One bar of one track: the events of that track in that bar, kept in
// sounding order, with their times relative to the start of the bar. A
// measure sits in its bar's slot for its track and in its track's chain of
// measures.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "midi/model/midi_linked_list.h"
#include "midi/model/midi_range_selection.h"
#include "midi/model/midi_status.h"
#include "midi/model/midi_track_event.h"
#include "model/score_types.h"
#include "notation/lyric.h"
#include "platform/object_pool.h"
#include "platform/pool_allocator.h"

class CMidi;
class CMidiDurationEndEvent;
class CMidiEvent;
class CMidiMetaKeySignature;
class CMidiNote;
class CMidiNoteGroup;
class CMidiPart;
class CMidiSystem;
class CMidiTrack;
class CMeasure;
class CMidiTrackEvent;
class COperationManager;

// A syllable of a measure: its start in the measure and its length, in ticks.
struct TMidiLyricRecord {
  int32_t start = 0;
  int32_t duration = 0;
  TLyric lyric;
};
// The syllables of one point in time, one per verse, verse 0 first.
using TMidiLyricPosition = std::vector<TMidiLyricRecord>;
// A measure's events; the list lies in the object pool beside them.
using TMidiEventList = std::vector<CMidiTrackEvent*, nv::TPoolAllocator<CMidiTrackEvent*>>;

class CMidiMeasure : public CMidiRangeSelectionObject, public ILinkedItem {
 public:
  explicit CMidiMeasure(int32_t id) : CMidiRangeSelectionObject(id) {}
  // Deletes its events.
  ~CMidiMeasure() override;

  // A file read makes one per track and bar: they lie in the object pool
  // beside their events.
  static void* operator new(size_t size) { return nv::PoolAllocate(size); }
  static void operator delete(void* measure, size_t size) noexcept { nv::PoolFree(measure, size); }

  CMidiTrack* GetTrack() const { return m_pTrack; }
  // The score twin; null when none.
  CMeasure* GetScoreMeasure() const;
  CMidiSystem* GetSystem() const { return m_pSystem; }
  CMidiPart* GetPart() const;
  CMidi* GetMidi() const;
  CMidiMeasure* GetNextMeasure() const { return TLinkedItemList<CMidiMeasure>::GetNext(this); }
  CMidiMeasure* GetPreviousMeasure() const {
    return TLinkedItemList<CMidiMeasure>::GetPrevious(this);
  }

  // Start tick of the bar (0 without bar), the bar's whole length (bar
  // length x bar count) and its beat length.
  int32_t GetStart() const;
  int32_t GetLength() const;
  int32_t GetBeatLength() const;
  int32_t ScoreTimeToTicks(int64_t scoreTime) const;
  void GetTimeSignature(int32_t& numerator, int32_t& denominator, int32_t& clocks,
                        int32_t& thirtySeconds) const;

  // The key signature in effect for this measure's track at the end of the
  // bar; with `fallBack`, the master track's when the track has none.
  CMidiMetaKeySignature* GetKeySignatureEvent(bool fallBack) const;
  void SetKeySignature(int32_t key, bool minor);
  void RemoveKeySignature();
  // Undoable: the event in effect changes, or a new one is inserted at the
  // start of this measure. A measure made from a score changes the score
  // measure's key instead (the mode alone goes to the event).
  CMidiMetaKeySignature* ChangeKeySignature(COperationManager& manager, int32_t key, bool minor);

  // Set through the score measure, which repeats the previous measure.
  bool IsRepeatLast() const { return m_repeatLast != 0; }
  void SetRepeatLastFlag(bool repeat) { m_repeatLast = repeat ? 1 : 0; }
  // Through the score twin, as an edit that sets this flag too; nothing
  // without a twin.
  void SetRepeatLast(COperationManager& manager, bool repeat);

  int32_t GetLowestKey() const { return m_lowestKey; }
  int32_t GetHighestKey() const { return m_highestKey; }
  // The key range of the notes; later notes that last nothing do not count.
  void UpdateKeyRange();
  bool IsVoiceUsed(int voice) const { return voice >= 0 && voice < 4 && m_voicesUsed[voice]; }
  void UpdateVoiceFlags();
  void SumNoteKeys(int64_t& sum, int32_t& count) const;
  // Every event drops its link to its score twin.
  void DetachAllEvents();

  // --- Changes: the measure joins its part's queue; with `notify` the note
  // groups it holds hear of it (and may mark the other measures they span).
  void MarkChanged(bool notify);
  // Every event of its own (neither made by a note group nor a note-off) is
  // made again from its score twin; then the events are sorted again.
  void RefreshFromScore();
  // The note groups apply their performance to the measure; then the events
  // are sorted again.
  void RenderNoteGroups();
  // After rendering: notes of one key in one staff voice do not overlap,
  // and of several tempo events at one time only the last made by a note
  // group (or the one of its own) stays.
  void ResolveOverlaps();
  void SettleTempoEvents();

  // The note groups registered with the measure, in note-group order after
  // rendering. The group's registration keeps both sides in step.
  const std::vector<CMidiNoteGroup*>& GetNoteGroups() const;
  void ListNoteGroup(CMidiNoteGroup* group);
  void UnlistNoteGroup(CMidiNoteGroup* group);

  // The lyrics of the measure in time order: from the score twin's vertical
  // events (every verse), else from its lyric events (one verse).
  void GetLyricPositions(std::vector<TMidiLyricPosition>& positions) const;

  // --- Events
  const TMidiEventList& GetEvents() const { return m_events; }
  int32_t GetEventCount() const { return static_cast<int32_t>(m_events.size()); }
  bool Contains(const CMidiTrackEvent* event) const;
  // Room for that many events without growing the list (a reader that
  // expects about as many as the last bar held).
  void ReserveEvents(size_t count) { m_events.reserve(count); }
  // Gives back the list's room beyond its events (a reader done with the
  // bar: a list that grew past what was reserved holds up to twice its
  // events, and a played song's lists fill tens of megabytes).
  void FitEvents() { m_events.shrink_to_fit(); }
  // The event joins the list in sounding order and its instrument is counted
  // in the track.
  bool AddEvent(CMidiTrackEvent* event);
  // For a file being read: a channel event just made, in no measure yet,
  // joins the list at that tick as AddEvent would put it, but its
  // instrument is not counted in the track: the reader counts each track's
  // uses once, at the end (CMidiTrack::AddUses).
  void AddReadEvent(CMidiEvent* event, int32_t tick) {
    // The event has no partner or measure yet, so its times need no upkeep.
    event->m_time = tick;
    event->m_notatedTime = tick;
    event->m_pMeasure = this;
    // The list is in sounding order: the event goes behind the last one it
    // does not sound before, as sorting the list with the event at its back
    // would put it, without the sort. A played song's events at one time
    // arrive in any rank, and a tied note's piece goes to the start of a bar
    // that holds events already.
    event->m_listed = true;
    // Mostly the event is later than the list's last one, or a note or
    // other event that ranks with everything else at its time (a chord's
    // next note) behind a last event of its time that is no meta event,
    // so not the end of track: those cases are inline, as a file read
    // passes every channel event here.
    if (m_events.empty() || m_events.back()->m_time < tick ||
        (m_events.back()->m_time == tick && RanksWithEverythingElse(*event) &&
         m_events.back()->GetStatus() != nv::midi_status::kMeta)) {
      m_events.push_back(event);
      return;
    }
    InsertReadEvent(event, tick);
  }
  // The event leaves the list, its instrument is uncounted, and it is
  // deleted when asked.
  bool RemoveEvent(CMidiTrackEvent* event, bool deleteIt);
  // Takes the event out and puts it back in sounding order, searching after
  // `neighbour` (from the start for null) and going behind events that
  // compare equal, so that events placed one after another at one time keep
  // that order (a file read back gives its events in the order written); a
  // partner follows its event.
  void RepositionEvent(CMidiTrackEvent* event, CMidiTrackEvent* neighbour);
  // Moves the event to stand right before `follower` when both are listed
  // here and sound together (an event brought back where it stood among
  // events at its time); false, changing nothing, otherwise.
  bool PlaceBefore(CMidiTrackEvent* event, const CMidiTrackEvent* follower);
  // A new partner of an event of this measure joins the list at those times
  // where RepositionEvent would put it after its owner (right behind the
  // owner when it lasts nothing), searching from the back.
  void InsertEndEvent(CMidiDurationEndEvent* end, int32_t time, int32_t notatedTime) {
    const CMidiDurationEvent* owner = end->GetOwner();
    end->m_time = time;
    end->m_notatedTime = notatedTime;
    end->m_pMeasure = this;
    end->m_listed = true;
    // A file read closes its notes in time order: an end later than its
    // note and than the list's last event goes behind it, as the search
    // would put it. That case is inline: a file read closes every note here.
    if (owner && time != owner->GetTime() &&
        (m_events.empty() || m_events.back() == owner || m_events.back()->GetTime() < time)) {
      m_events.push_back(end);
      return;
    }
    InsertEndEventInOrder(end, time);
  }
  void SortBySoundingTime();
  void SortByNotatedTime();
  // 1 notated order, else sounding order.
  void SortEvents(int32_t mode);

  CMidiTrackEvent* GetNextEvent(const CMidiTrackEvent* event) const;
  CMidiTrackEvent* GetPreviousEvent(const CMidiTrackEvent* event) const;
  CMidiTrackEvent* FindNextOfKind(const CMidiTrackEvent* after, uint32_t status,
                                  int32_t subType) const;
  CMidiTrackEvent* FindPreviousOfKind(const CMidiTrackEvent* before, uint32_t status,
                                      int32_t subType) const;
  // The last event of the kind sounding before the tick (ticks from the bar
  // start); callers pass tick + 1 to include an event at the tick.
  CMidiTrackEvent* FindLastBefore(int32_t tick, uint32_t status, int32_t subType) const;
  CMidiTrackEvent* FindFirstFrom(int32_t tick, uint32_t status, int32_t subType) const;
  CMidiTrackEvent* FindLastBeforeTime(int32_t tick, bool notated) const;
  CMidiTrackEvent* FindFirstAtTime(int32_t tick, bool notated) const;
  CMidiNote* FindNote(int32_t tick, int32_t key) const;
  CMidiTrackEvent* FindEventById(int32_t id) const;

  // Detaches every event, deleting them when asked.
  void Clear(bool deleteEvents);
  // Undoable deletion of the events; program changes that follow their
  // instrument and the end of track stay in a track linked to the score.
  void DeleteAllEvents(COperationManager& manager);
  // Undoable deletion of the events and the measure.
  void Delete(COperationManager& manager);
  // Counts (or uncounts) the instrument of every channel event in the track.
  void RegisterInstruments();
  void UnregisterInstruments();
  // Hands the events over to the measures of the same bar in other tracks:
  // channel events to the track of their instrument's channel, end of
  // track, tempo and time signature stay, the rest goes to the default
  // target; note-offs follow their notes.
  void MoveEventsByChannel(const std::array<CMidiTrack*, 16>& byChannel, CMidiTrack* defaultTarget);
  // Undoable: every own note that starts its chain (only marked ones with
  // the flag) moves by the halftones, limited to 0..127.
  void TransposeNotes(COperationManager& manager, int32_t halftones, bool markedOnly);

  bool HasMarks() const;
  bool HasSavedMarks() const;
  void MarkRange(int32_t start, int32_t end, uint32_t channelMask) override;

 protected:
  void ApplyToChildren(RangeOp op, uint8_t value, bool self) override;

 private:
  friend class CMidiTrack;
  friend class CMidiPart;
  void CountInstrument(CMidiTrackEvent* event, bool add);
  // Whether a channel event ranks among the events of its time with
  // everything but the end of track, behind which it goes (a note-on, a
  // pitch bend, a pressure; not a note-off, program change or controller,
  // which a sustain pedal change may be).
  static bool RanksWithEverythingElse(const CMidiTrackEvent& event) {
    const uint32_t status = event.GetStatus();
    return status != nv::midi_status::kNoteOff && status != nv::midi_status::kProgramChange &&
           status != nv::midi_status::kControlChange;
  }
  // The rest of AddReadEvent: an event no later than the list's last one.
  void InsertReadEvent(CMidiTrackEvent* event, int32_t tick);
  // The rest of InsertEndEvent: the end, its fields set, goes to its place
  // in the list.
  void InsertEndEventInOrder(CMidiDurationEndEvent* end, int32_t time);
  // Lists the event, which belongs to this measure, in sounding order.
  void ListInOrder(CMidiTrackEvent* event);
  void Sort(bool notated);

  CMidiTrack* m_pTrack = nullptr;
  CMidiSystem* m_pSystem = nullptr;
  TMidiEventList m_events;
  // Keys (0..127, -1 for none), the repeat flag and a flag per score voice
  // share eight bytes: a file read makes a measure per track and bar.
  int8_t m_lowestKey = -1;
  int8_t m_highestKey = -1;
  uint8_t m_repeatLast = 0;
  uint8_t m_voicesUsed[4] = {0, 0, 0, 0};
  // Made when the first group registers: only measures of a score's model
  // have groups, and a file read makes a measure per track and bar.
  std::unique_ptr<std::vector<CMidiNoteGroup*>> m_groups;
};

// Undoable creation of the track's measure in the bar; answers that measure.
CMidiMeasure* AddMidiMeasure(COperationManager& manager, CMidiTrack* track, CMidiSystem* bar);

// The two event orders: whether `a` comes before `b`.
bool SoundsBefore(const CMidiTrackEvent& a, const CMidiTrackEvent& b);
bool NotatedBefore(const CMidiTrackEvent& a, const CMidiTrackEvent& b);
