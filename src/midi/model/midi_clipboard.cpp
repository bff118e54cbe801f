/*
 * Keeps copied MIDI events in a private model and, for delete, cut and paste, changes a part
 * inside a step of the operation manager. A copy finds the bars and tracks with saved marks,
 * clones their events and measures the span they cover. A paste maps copied tracks to target
 * tracks, gets bars and space ready, and then inserts the events one repetition after the other.
 * Where a score is linked, notes go through a second manager without history and other events
 * through the document's, so the two must end or be cancelled together. Delete and paste gather
 * the touched measures in one list, emptied at their start and sorted once both managers have
 * ended.
 */
#include "midi/model/midi_clipboard.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <vector>

#include "history/operation_manager.h"
#include "midi/model/midi.h"
#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_instrument.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_text_events.h"
#include "midi/model/midi_track.h"
#include "platform/string_ids.h"

namespace {

bool ClipIsNoteOff(const CMidiTrackEvent& event) {
  return event.AsDurationEnd() != nullptr;
}

// Only the first note of a tied chain has no previous note. That note stands for the whole chain,
// so the edits and copies here pass over the later pieces.
bool ClipIsTieContinuation(const CMidiTrackEvent& event) {
  const auto* note = dynamic_cast<const CMidiNote*>(&event);
  return note && note->GetTiePrev();
}

bool ClipIsEndOfTrack(const CMidiTrackEvent& event) {
  return dynamic_cast<const CMidiMetaEOT*>(&event);
}

bool ClipIsProgramChange(const CMidiTrackEvent& event) {
  return dynamic_cast<const CMidiProgramChange*>(&event);
}

// Whether a copy takes the event.
bool ClipIsCopied(const CMidiTrackEvent& event) {
  // A chain is taken or left by the mark of its first note; marks on its later pieces alone copy
  // nothing.
  return event.IsMarkSaved() && !ClipIsNoteOff(event) && !ClipIsTieContinuation(event) &&
         !ClipIsEndOfTrack(event) && !event.IsGenerated();
}

// The notated end of an event: a note's whole chain, else its time.
int32_t ClipNotatedEnd(const CMidiTrackEvent& event) {
  // A tied note starting at 480 whose chain lasts 960 in total ends at 1440, even when its first
  // piece stops at a bar line. An event other than a note ends where it starts.
  const int32_t start = event.GetAbsoluteTick();
  if (const auto* note = dynamic_cast<const CMidiNote*>(&event))
    return start + note->GetTotalDuration(true);
  return start;
}

// Returns a list of its own, bar after bar, so a caller can insert or remove events while it loops
// without disturbing the iteration.
std::vector<CMidiTrackEvent*> ClipEventsOf(const CMidiTrack& track) {
  std::vector<CMidiTrackEvent*> events;
  for (CMidiMeasure* m = track.GetFirstMeasure(); m; m = m->GetNextMeasure())
    for (CMidiTrackEvent* event : m->GetEvents()) events.push_back(event);
  return events;
}

// The events an edit of the track works on: chains by their first note,
// no note-offs, program changes or end of track. Taken before the edit,
// which deletes and inserts pieces of chains.
std::vector<CMidiTrackEvent*> ClipEditableEventsOf(const CMidiTrack& track) {
  std::vector<CMidiTrackEvent*> events = ClipEventsOf(track);
  std::erase_if(events, [](const CMidiTrackEvent* event) {
    return ClipIsNoteOff(*event) || ClipIsTieContinuation(*event) || ClipIsProgramChange(*event) ||
           ClipIsEndOfTrack(*event);
  });
  return events;
}

}  // namespace

// The manager notes change through: the document's own, or in a part with a
// score a local one that keeps no undo, over the same document and ids,
// with a transaction of its own that ends or is cancelled with the
// document's.
class CMidiClipboard::CNotesManager {
 public:
  CNotesManager(COperationManager& manager, bool scoreLinked, const CMidi* midi, int name)
      : m_manager(manager) {
    // Without a score link no local manager is made: Get hands out the document's manager, and End
    // and Cancel do nothing, since the caller closes that one itself.
    if (!scoreLinked) return;
    m_local.emplace(manager.GetDocument(), nullptr, midi ? midi->GetObjectIdCounter() : nullptr);
    m_local->Begin(name);
  }
  COperationManager& Get() { return m_local ? *m_local : m_manager; }
  bool IsLocal() const { return m_local.has_value(); }
  void End() {
    if (m_local) m_local->End();
  }
  void Cancel() {
    if (m_local) m_local->Cancel();
  }

 private:
  COperationManager& m_manager;
  std::optional<COperationManager> m_local;
};

// Takes null, so callers can pass an event's measure unchecked. The same measure may be listed
// many times; SortChanged drops the repeats.
void CMidiClipboard::ListChanged(CMidiMeasure* measure) {
  if (measure) m_changed.push_back(measure);
}

void CMidiClipboard::ListChangedRange(CMidiTrack& track, int32_t from, int64_t to) {
  // The range is half open: with bars of 1920 ticks, from 1000 to 3840 lists the bars at 0 and
  // 1920 but not the one at 3840. A limit of INT64_MAX runs to the end of the track.
  for (CMidiMeasure* m = track.FindMeasureAt(std::max(from, 0), false); m && m->GetStart() < to;
       m = m->GetNextMeasure())
    ListChanged(m);
}

// Orders by start tick and then by track index, with a measure without a track counted as track 0.
// Sorting has to come first, because std::unique only drops repeats that stand side by side.
void CMidiClipboard::SortChanged() {
  const auto key = [](const CMidiMeasure* m) {
    const CMidiTrack* track = m->GetTrack();
    return std::tuple(m->GetStart(), track ? track->GetTrackIndex() : 0);
  };
  std::sort(m_changed.begin(), m_changed.end(),
            [&](const CMidiMeasure* a, const CMidiMeasure* b) { return key(a) < key(b); });
  m_changed.erase(std::unique(m_changed.begin(), m_changed.end()), m_changed.end());
}

CMidiClipboard::CMidiClipboard() = default;

CMidiClipboard::~CMidiClipboard() {
  // The model's events point into the list: the model goes first.
  m_pMidi.reset();
  m_pInstruments.reset();
}

bool CMidiClipboard::IsEmpty() const {
  const CMidiPart* part = m_pMidi ? m_pMidi->GetPart(0) : nullptr;
  return !part || !part->GetFirstSystem();
}

// ---------------------------------------------------------------------------
// Copy

bool CMidiClipboard::CopyPart(CMidiPart& part) {
  return Copy(part, nullptr);
}

bool CMidiClipboard::CopyTrack(CMidiTrack& track) {
  return track.GetPart() && Copy(*track.GetPart(), &track);
}

// Builds the new content in local objects and moves it into the members at the very end, so that
// each early return leaves the old content as it was.
bool CMidiClipboard::Copy(CMidiPart& part, CMidiTrack* onlyTrack) {
  // The bars and tracks that hold saved marks.
  int32_t firstBar = -1, lastBar = -1, lowTrack = INT32_MAX, highTrack = -1;
  int32_t barIndex = 0;
  for (CMidiSystem* bar = part.GetFirstSystem(); bar; bar = bar->GetNextSystem(), ++barIndex) {
    for (int32_t t = 0; t < part.GetTrackCount(); ++t) {
      CMidiTrack* track = part.GetTrack(t);
      if (!track || (onlyTrack && track != onlyTrack)) continue;
      CMidiMeasure* measure = bar->GetMeasure(track);
      if (!measure || !measure->HasSavedMarks()) continue;
      // Marks in bars 2 and 5 on tracks 1 and 3 give bars 2 to 5 and tracks 1 to 3. The unmarked
      // track 2 in between is copied as an empty track, which keeps the distance between the
      // others for a paste.
      if (firstBar < 0) firstBar = barIndex;
      lastBar = barIndex;
      lowTrack = std::min(lowTrack, t);
      highTrack = std::max(highTrack, t);
    }
  }
  if (firstBar < 0) return false;

  auto instruments = std::make_unique<CMidiInstrumentList>(nullptr);
  auto midi = std::make_unique<CMidi>();
  midi->RemoveAllParts();
  midi->SetOwnInstrumentList(instruments.get());
  instruments->SetModel(midi.get());
  // Ticks are copied as plain numbers, so the copy needs the source's division for them to keep
  // their length in beats.
  if (const CMidi* source = part.GetMidi()) midi->SetDivision(source->GetDivision());
  CMidiPart* copy = midi->CreatePart(0);
  if (!copy) return false;

  // Tracks: the master track's events go to the copy's master track.
  std::vector<std::pair<CMidiTrack*, CMidiTrack*>> tracks;  // source, copy
  for (int32_t t = lowTrack; t <= highTrack; ++t) {
    CMidiTrack* source = part.GetTrack(t);
    if (!source || (onlyTrack && source != onlyTrack)) continue;
    // The new part has a master track of its own at index 0, so none is appended for the source's
    // master.
    if (source->IsMaster()) {
      tracks.emplace_back(source, copy->GetTrack(0));
      continue;
    }
    auto* track = new CMidiTrack(midi->NextObjectId(), copy, false);
    track->SetName(source->GetName());
    // A track that could not be appended has no owner yet and must be deleted here.
    if (!copy->AppendTrack(track)) {
      delete track;
      return false;
    }
    tracks.emplace_back(source, track);
  }
  m_firstTrackIndex = lowTrack;

  // Bars of the range with their time signatures.
  CMidiSystem* first = part.GetSystem(firstBar);
  for (CMidiSystem* bar = first; bar; bar = bar->GetNextSystem()) {
    CMidiSystem* copied = copy->AppendSystem(true);
    copied->SetTimeSignature(bar->GetNumerator(), bar->GetDenominator(), bar->GetClocks(),
                             bar->GetThirtySeconds());
    if (bar == part.GetSystem(lastBar)) break;
  }

  // Events, each at its notated place relative to the range.
  std::map<CMidiInstrument*, CMidiInstrument*> instrumentCopies;
  auto copyInstrument = [&](CMidiInstrument* source) -> CMidiInstrument* {
    if (!source) return nullptr;
    // The map gives each source instrument a single copy, however many events play on it: emplace
    // reports a new entry just the first time, and later calls return the stored copy.
    auto [it, added] = instrumentCopies.emplace(source, nullptr);
    // Resolved, so that the copy outlives the source's staves; it keeps
    // the voice, which a paste into a score maps to the target's voice.
    if (added) it->second = instruments->AddInstrument(source->CloneResolved());
    return it->second;
  };
  const int32_t rangeStart = first->GetStart();
  const int32_t rangeEnd = part.GetSystem(lastBar)->GetEndTick();
  for (auto& [source, target] : tracks) {
    for (CMidiTrackEvent* event : ClipEventsOf(*source)) {
      const int32_t tick = event->GetAbsoluteTick();
      // The end is exclusive: an event at the last bar's end tick belongs to the next bar and is
      // left out.
      if (tick < rangeStart || tick >= rangeEnd || !ClipIsCopied(*event)) continue;
      CMidiTrackEvent* clone = event->Clone();
      if (!clone) continue;
      clone->SetId(midi->NextObjectId());
      // Ticks in the copy count from the first copied bar: with a range starting at 3840, an event
      // at 4320 gets offset 480. Its time within the bar is that offset less the start of the
      // copied bar it falls in.
      const int32_t offset = tick - rangeStart;
      CMidiSystem* bar = copy->FindSystemAt(offset, false);
      CMidiMeasure* measure = bar ? bar->GetMeasure(target) : nullptr;
      // The clone belongs to no measure yet, so it is deleted when there is none to take it.
      if (!measure) {
        delete clone;
        continue;
      }
      // A clone must not keep pointing to an instrument in the source's list, which may go away
      // before the clipboard does.
      if (CMidiEvent* channel = clone->AsChannelEvent())
        channel->SetInstrument(copyInstrument(event->AsChannelEvent()->GetInstrument()));
      clone->SetTimes(offset - bar->GetStart(), offset - bar->GetStart());
      if (auto* note = dynamic_cast<CMidiNote*>(clone)) {
        // The duration is read from the source note, whose chain is complete; the clone stands for
        // that chain alone, as the continuations are not copied.
        const int32_t duration = static_cast<const CMidiNote*>(event)->GetTotalDuration(true);
        measure->AddEvent(note);
        // The note has to be in a measure first; the move then gives it the full length of the
        // chain at its offset.
        target->MoveNote(note, offset, duration);
      } else {
        measure->AddEvent(clone);
      }
    }
  }

  // The copy replaces the old content.
  m_pMidi = std::move(midi);
  // The assignment above has already released the old model, so its events are gone before the
  // instruments they point to, as in the destructor.
  m_pInstruments = std::move(instruments);
  ComputeRange();
  return true;
}

// Finds the span from the first event to the last notated end, which is also the distance between
// repetitions. A note from 480 to 1440 and a controller at 1200 give start 480 and length 960. A
// lone controller gives length 0, and a copy with nothing but time signatures leaves both values
// at 0.
void CMidiClipboard::ComputeRange() {
  m_start = 0;
  m_length = 0;
  const CMidiPart* part = m_pMidi ? m_pMidi->GetPart(0) : nullptr;
  if (!part) return;
  int32_t start = INT32_MAX, end = 0;
  for (int32_t t = 0; t < part->GetTrackCount(); ++t)
    for (CMidiTrackEvent* event : ClipEventsOf(*part->GetTrack(t))) {
      // The bars' own time signatures are not content.
      if (ClipIsNoteOff(*event) || ClipIsEndOfTrack(*event) || ClipIsTieContinuation(*event) ||
          dynamic_cast<const CMidiTimeSignature*>(event))
        continue;
      start = std::min(start, event->GetAbsoluteTick());
      end = std::max(end, ClipNotatedEnd(*event));
    }
  if (start == INT32_MAX) return;
  m_start = start;
  m_length = end - start;
}

// ---------------------------------------------------------------------------
// Delete and cut

bool CMidiClipboard::DeleteMarkedPart(CMidiPart& part, COperationManager& manager) {
  return DeleteMarked(part, nullptr, manager);
}

bool CMidiClipboard::DeleteMarkedTrack(CMidiTrack& track, COperationManager& manager) {
  return track.GetPart() && DeleteMarked(*track.GetPart(), &track, manager);
}

bool CMidiClipboard::CutPart(CMidiPart& part, COperationManager& manager) {
  // The deletion runs only after a successful copy, so a cut without marks changes neither the
  // clipboard nor the part.
  return CopyPart(part) && DeleteMarkedPart(part, manager);
}

bool CMidiClipboard::CutTrack(CMidiTrack& track, COperationManager& manager) {
  return CopyTrack(track) && DeleteMarkedTrack(track, manager);
}

// Returns true even when no event was marked; the list of changed measures is then empty. A single
// refused deletion cancels the whole step.
bool CMidiClipboard::DeleteMarked(CMidiPart& part, CMidiTrack* onlyTrack,
                                  COperationManager& manager) {
  manager.Begin(IDS_CUT);
  m_changed.clear();
  // For a single track its staff decides whether notes bypass the document's history; for a whole
  // part its score part does.
  const bool linked = onlyTrack ? onlyTrack->GetStaff() != nullptr : part.GetScorePart() != nullptr;
  CNotesManager notes(manager, linked, part.GetMidi(), IDS_CUT);
  bool done = true;
  for (int32_t t = 0; t < part.GetTrackCount() && done; ++t) {
    CMidiTrack* track = part.GetTrack(t);
    if (!track || (onlyTrack && track != onlyTrack)) continue;
    for (CMidiTrackEvent* event : ClipEditableEventsOf(*track)) {
      if (!event->IsMarkSaved()) continue;
      // Listed before the deletion, while the event still knows its measure.
      ListChanged(event->GetMeasure());
      // Generated events are taken out of their measure directly and go through neither manager.
      if (event->IsGenerated()) {
        if (CMidiMeasure* measure = event->GetMeasure()) event->DetachFromMeasure(measure, true);
        continue;
      }
      const bool isNote = dynamic_cast<CMidiNote*>(event) != nullptr;
      if (!event->Delete(isNote ? notes.Get() : manager)) {
        done = false;
        break;
      }
    }
  }
  if (!done) {
    // Both managers are rolled back, and the list is emptied so that a caller does not write back
    // measures whose changes were undone.
    notes.Cancel();
    manager.Cancel();
    m_changed.clear();
    return false;
  }
  notes.End();
  manager.End();
  SortChanged();
  return true;
}

// ---------------------------------------------------------------------------
// Paste

struct CMidiClipboard::TPasteContext {
  CMidiPart& target;
  COperationManager& manager;
  COperationManager& notes;  // the manager notes change through
  const TMidiPasteOptions& options;
  std::map<CMidiTrack*, CMidiTrack*> tracks;  // copied -> target
  std::map<CMidiInstrument*, CMidiInstrument*> instruments;
  int32_t dropped = 0;
};

bool CMidiClipboard::Paste(CMidiPart& target, COperationManager& manager,
                           const TMidiPasteOptions& options, int32_t* dropped) {
  if (dropped) *dropped = 0;
  if (IsEmpty() || options.repetitions < 1) return false;
  // IsEmpty has just made sure that this part exists and has at least one bar.
  CMidiPart* copied = m_pMidi->GetPart(0);
  manager.Begin(IDS_PASTE);
  m_changed.clear();
  CNotesManager notes(manager, target.GetScorePart() != nullptr, target.GetMidi(), IDS_PASTE);
  TPasteContext context{target, manager, notes.Get(), options, {}, {}, 0};

  // Tracks: copied track i (after the master) to target track start + i - 1,
  // or all to the start track; new tracks after the last one.
  int32_t start = std::max(1, options.startTrack);
  // The old track count is the index the first new track will get. With four tracks it is 4, and
  // when all goes into one track, the later copied tracks find the new track there through
  // GetTrack(4).
  if (options.newTracks) start = target.GetTrackCount();
  for (int32_t i = 1; i < copied->GetTrackCount(); ++i) {
    CMidiTrack* source = copied->GetTrack(i);
    CMidiTrack* mapped = nullptr;
    if (options.newTracks && !(options.allIntoOneTrack && i > 1)) {
      mapped = AddMidiTrack(manager, &target, target.GetTrackCount(), "");
    } else {
      const int32_t index = options.allIntoOneTrack ? start : start + i - 1;
      mapped = target.GetTrack(index);
    }
    // Copied tracks that run past the last target track stay out of the map, and the insertion
    // loop below skips them.
    if (!mapped) {
      if (options.allIntoOneTrack) continue;
      break;
    }
    context.tracks[source] = mapped;
  }
  if (options.newTracks && options.allIntoOneTrack)
    for (auto& [source, mapped] : context.tracks) mapped = context.tracks.begin()->second;
  // The master is added after the loop above; earlier, that loop would send the copied master's
  // events to the new track too.
  if (CMidiTrack* master = target.GetTrack(0)) context.tracks[copied->GetTrack(0)] = master;

  // Tracks added above belong to the same step, so the cancel covers them as well.
  if (!PrepareTarget(context)) {
    notes.Cancel();
    manager.Cancel();
    m_changed.clear();
    return false;
  }
  for (int32_t k = 0; k < options.repetitions; ++k) {
    // With time 1920 and length 960, three repetitions start at 1920, 2880 and 3840. With length 0
    // they all start at the same tick.
    const int64_t at = int64_t{options.time} + int64_t{k} * m_length;
    if (at > INT32_MAX) break;
    for (int32_t i = 0; i < copied->GetTrackCount(); ++i) {
      CMidiTrack* source = copied->GetTrack(i);
      const auto it = context.tracks.find(source);
      if (it == context.tracks.end() || !it->second->IsEditable() || it->second->IsAutoDrumTrack())
        continue;
      PasteTrackAt(context, *source, *it->second, static_cast<int32_t>(at));
    }
  }
  notes.End();
  manager.End();
  SortChanged();
  if (dropped) *dropped = context.dropped;
  return true;
}

// Checks the tick range, provides bars, splits bars that stand for several, and then moves or
// clears events. The order matters: the later stages look up measures that must already exist as
// separate bars.
bool CMidiClipboard::PrepareTarget(TPasteContext& context) {
  const TMidiPasteOptions& options = context.options;
  // Computed in 64 bits: a length of 1,000,000,000 pasted three times would overflow 32 bits, and
  // is refused on the next line instead.
  const int64_t room = int64_t{m_length} * options.repetitions;
  if (options.time < 0 || int64_t{options.time} + room > INT32_MAX) return false;
  const auto length = static_cast<int32_t>(room);
  int32_t reach = options.time + length;
  if (options.mode == TMidiPasteOptions::kMakeRoom) {
    const CMidiSystem* last = context.target.GetLastSystem();
    // Events near the end of the part move by the full length, so bars have to reach that far
    // beyond the present end. The check also keeps the moved ticks within 32 bits.
    const int64_t end = int64_t{last ? last->GetEndTick() : 0} + length;
    if (end > INT32_MAX) return false;
    reach = static_cast<int32_t>(end);
  }
  if (!context.target.GetSystemAt(context.manager, reach, true)) return false;
  if (!context.target.SplitMultiRests(context.manager, options.time, length)) return false;

  if (options.mode == TMidiPasteOptions::kMakeRoom) {
    // Everything from the time on moves: every measure of the part after it.
    for (int32_t t = 0; t < context.target.GetTrackCount(); ++t)
      if (CMidiTrack* track = context.target.GetTrack(t)) {
        MakeRoom(context, *track, options.time, length);
        ListChangedRange(*track, options.time, INT64_MAX);
      }
    return true;
  }
  for (auto& [source, track] : context.tracks) {
    if (!track) continue;
    if (options.mode == TMidiPasteOptions::kReplace)
      ClearRange(context, *track, options.time, options.time + length);
    ListChangedRange(*track, options.time, int64_t{options.time} + length);
  }
  return true;
}

// Empties the half-open range from `from` to `to`. Notes count by the time they sound, so one held
// into the range is cut; other events count by their start alone.
void CMidiClipboard::ClearRange(TPasteContext& context, CMidiTrack& track, int32_t from,
                                int32_t to) {
  COperationManager& manager = context.notes;
  for (CMidiTrackEvent* event : ClipEditableEventsOf(track)) {
    if (!event->GetMeasure()) continue;
    const int32_t start = event->GetAbsoluteTick();
    const int32_t end = ClipNotatedEnd(*event);
    auto* note = dynamic_cast<CMidiNote*>(event);
    if (note) {
      if (end <= from || start >= to) continue;
    } else if (start < from || start >= to) {
      continue;
    }
    // A note held over from an earlier bar starts in a measure that the range listed by
    // PrepareTarget does not include, so its measure is listed here.
    ListChanged(event->GetMeasure());
    if (event->IsGenerated()) {
      event->DetachFromMeasure(event->GetMeasure(), true);
      continue;
    }
    // For a range of 960 to 1920, a note from 480 to 2400 becomes one from 480 to 960 and a second
    // one at 1920 lasting 480.
    if (note && start < from) {
      // The part before the range stays; the part after it comes back.
      if (end > to)
        if (CMidiMeasure* measure = track.FindMeasureAt(to, false))
          note->InsertLike(manager, measure, to - measure->GetStart(), end - to);
      note->ChangeDuration(manager, from - start);
    } else if (note && end > to) {
      // A note that starts inside and ends after the range keeps its tail: 1200 to 2400 with a
      // range end of 1920 becomes 1920 to 2400.
      note->ChangeTimeAndDuration(manager, to, end - to);
    } else {
      event->Delete(note ? manager : context.manager);
    }
  }
}

// Shifts what starts at or after `from` by `room` and splits notes that sound across it. The
// caller has already provided bars up to the new end.
void CMidiClipboard::MakeRoom(TPasteContext& context, CMidiTrack& track, int32_t from,
                              int32_t room) {
  COperationManager& manager = context.notes;
  std::vector<CMidiTrackEvent*> events = ClipEditableEventsOf(track);
  // From the end, so that nothing moves onto an event still to move.
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    CMidiTrackEvent* event = *it;
    if (!event->GetMeasure()) continue;
    const int32_t start = event->GetAbsoluteTick();
    const int32_t end = ClipNotatedEnd(*event);
    if (end < from) continue;
    if (event->IsGenerated()) {
      event->DetachFromMeasure(event->GetMeasure(), true);
      continue;
    }
    auto* note = dynamic_cast<CMidiNote*>(event);
    // With `from` 960 and `room` 1920, a note from 480 to 1440 keeps 480 ticks at its place, and
    // its other 480 ticks start at 2880. A note that ends exactly at `from` gets no second part
    // and keeps its length.
    if (note && start < from) {
      ListChanged(note->GetMeasure());
      if (end > from)
        if (CMidiMeasure* measure = track.FindMeasureAt(from + room, false))
          note->InsertLike(manager, measure, from + room - measure->GetStart(), end - from);
      note->ChangeDuration(manager, from - start);
    } else if (start >= from) {
      if (note)
        note->ChangeTimeAndDuration(manager, start + room, end - start);
      else
        event->ChangeTime(context.manager, start + room);
    }
  }
}

CMidiInstrument* CMidiClipboard::MapInstrument(TPasteContext& context, CMidiInstrument* copied,
                                               CMidiTrack& target) {
  if (!copied) return nullptr;
  CMidi* midi = context.target.GetMidi();
  CMidiInstrumentList* list = midi ? midi->GetInstrumentList() : nullptr;
  if (list && midi->GetScore()) {
    // The staff's voices are the instruments of a score track.
    int32_t voice = 0;
    // Called for the voice it fills in; the staff it returns is not used, since the target track's
    // own staff is the one that counts.
    copied->GetStaff(voice);
    CStaff* staff = target.GetStaff();
    return staff ? list->GetStaffVoiceInstrument(staff, std::clamp(voice, 0, 3)) : nullptr;
  }
  // The result is kept for the whole paste, so later events and repetitions share one instrument
  // instead of inserting another. A null result is kept too, and the insertion is not tried again.
  const auto it = context.instruments.find(copied);
  if (it != context.instruments.end()) return it->second;
  // The channel alone decides the match; the copied program and port matter only when a new
  // instrument is inserted.
  CMidiInstrument* mapped = list ? list->FindByChannel(copied->GetChannel()) : nullptr;
  if (!mapped && midi)
    mapped = InsertMidiInstrument(context.manager, midi, copied->GetProgram(), copied->GetPort(),
                                  copied->GetChannel(), copied->IsDrum(), false);
  context.instruments[copied] = mapped;
  return mapped;
}

void CMidiClipboard::PasteTrackAt(TPasteContext& context, CMidiTrack& copied, CMidiTrack& target,
                                  int32_t at) {
  std::vector<CMidiMeasure*> touched;
  for (CMidiTrackEvent* event : ClipEventsOf(copied)) {
    // Moves the first content event onto `at`: with start 480 and `at` 3840, an event at 720 lands
    // on 4080, which is 240 in a bar starting at 3840. Events before the content, such as the
    // first bar's time signature, can fall below 0 and are skipped.
    const int64_t tick = int64_t{at} + event->GetAbsoluteTick() - m_start;
    if (tick < 0) continue;
    if (tick > INT32_MAX) break;
    CMidiMeasure* measure = target.FindMeasureAt(static_cast<int32_t>(tick), false);
    if (!measure) break;
    // Done once per measure and call, before its first event goes in. Tie continuations, which
    // PasteEvent passes over, also get their measure listed here.
    if (std::find(touched.begin(), touched.end(), measure) == touched.end()) {
      touched.push_back(measure);
      ListChanged(measure);
      measure->SetRepeatLast(context.manager, false);
    }
    PasteEvent(context, *event, *measure, static_cast<int32_t>(tick) - measure->GetStart());
  }
}

bool CMidiClipboard::PasteEvent(TPasteContext& context, CMidiTrackEvent& event,
                                CMidiMeasure& measure, int32_t tick) {
  // These events count as handled rather than dropped: InsertMidiNote gets the whole duration of a
  // chain from its first note, and the bars' time signatures are not content.
  if (ClipIsNoteOff(event) || ClipIsTieContinuation(event) || ClipIsEndOfTrack(event) ||
      dynamic_cast<CMidiTimeSignature*>(&event))
    return true;
  if (ClipIsProgramChange(event) && measure.GetScoreMeasure()) return true;
  CMidiTrackEvent* inserted = nullptr;
  if (auto* note = dynamic_cast<CMidiNote*>(&event)) {
    inserted = InsertMidiNote(context.notes, &measure,
                              MapInstrument(context, note->GetInstrument(), *measure.GetTrack()),
                              tick, note->GetTotalDuration(), note->GetKey(), note->GetVelocity());
    if (auto* pasted = dynamic_cast<CMidiNote*>(inserted)) pasted->SetVoice(note->GetVoice());
  } else {
    // The copy plays on the mapped instrument; the clipboard's event keeps
    // its own.
    CMidiEvent* channel = event.AsChannelEvent();
    CMidiInstrument* own = channel ? channel->GetInstrument() : nullptr;
    if (channel) channel->SetInstrument(MapInstrument(context, own, *measure.GetTrack()));
    inserted = event.CopyToMeasure(context.manager, &measure, tick);
    // Put back at once, because later repetitions and pastes map from this pointer. Left changed,
    // it would tie the clipboard to an instrument of the target document.
    if (channel) channel->SetInstrument(own);
  }
  if (!inserted) ++context.dropped;
  return inserted != nullptr;
}

// ---------------------------------------------------------------------------
// Bars standing for several bars

CMidiSystem* CMidiPart::SplitMultiRests(COperationManager& manager, int32_t tick, int32_t length) {
  CMidiSystem* first = GetSystemAt(manager, tick, false);
  const int64_t rangeEnd = int64_t{tick} + std::max(0, length);
  for (CMidiSystem* bar = first; bar && bar->GetStart() < rangeEnd; bar = bar->GetNextSystem()) {
    const int32_t count = bar->GetBarCount();
    if (count <= 1) continue;
    const int32_t barLength = std::max(1, bar->GetBarLength());
    // Take a bar object at 0 standing for ten bars of 1920, with tick 5760 and length 3840. Three
    // bars lie before the range, (19200 - 9600) / 1920 = 5 after it, and two inside. The clamps
    // leave at least one bar inside, and give 0 before when the object starts after `tick`.
    const int32_t before = std::clamp((tick - bar->GetStart()) / barLength, 0, count - 1);
    const int64_t barEnd = int64_t{bar->GetStart()} + int64_t{count} * barLength;
    const auto after = static_cast<int32_t>(
        std::clamp<int64_t>((barEnd - rangeEnd) / barLength, 0, count - before - 1));
    const int32_t inside = count - before - after;
    // Bars before the range keep one object, each bar of the range gets its
    // own, bars after it share one again.
    const int32_t index = GetSystemIndex(bar);
    // The existing object becomes the group before the range, or the first bar of the range when
    // nothing precedes it; in that case the loop below adds one bar fewer.
    bar->SetBarCount(before > 0 ? before : 1);
    int32_t at = index + 1;
    // Each call inserts behind the previous one, as `at` moves on, and takes over the time
    // signature of the bar being split.
    auto addBar = [&](int32_t bars) {
      CMidiSystem* added = InsertSystem(GetMidi() ? GetMidi()->NextObjectId() : 0, at++, true);
      added->SetTimeSignature(bar->GetNumerator(), bar->GetDenominator(), bar->GetClocks(),
                              bar->GetThirtySeconds());
      added->SetBarCount(bars);
      return added;
    };
    CMidiSystem* last = bar;
    for (int32_t i = before > 0 ? 0 : 1; i < inside; ++i) last = addBar(1);
    if (after > 0) last = addBar(after);
    // With bars left before the range, the bar at `tick` is now the first one added, so the result
    // moves on to it.
    if (bar == first && before > 0) first = bar->GetNextSystem();
    // Continues behind the pieces just made; addBar reads the original through `bar`, so this has
    // to come after its last call.
    bar = last;
  }
  return first;
}
