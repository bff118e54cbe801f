/*
 * Rounds the start times and lengths of MIDI events to tick grids, and evens out the lengths of
 * notes struck together. The entry points for a whole MIDI, a part or a track walk down to single
 * measures, where the work is done on a list of events gathered beforehand. Notes recognised as
 * tuplet members are first taken off that list, so they keep their timing. Changes go through the
 * operation manager when one is set and directly to the track or event otherwise. Each changed
 * measure is sorted again at the end, because the scans for chords and tuplets compare
 * neighbouring events and need them in time order.
 */
#include "midi/conversion/midi_quantizer.h"

#include <algorithm>
#include <cstdlib>

#include "midi/model/midi.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_track.h"
#include "midi/model/midi_track_event.h"

namespace {

// To the nearest multiple; a remainder of exactly half the grid rounds down.
int32_t RoundToNearest(int32_t value, int32_t grid) {
  // A grid below 1 means no rounding, and also keeps the modulo from dividing by zero. Adding the
  // grid and taking the modulo again makes the remainder non-negative for negative values: -10 on
  // a grid of 240 gives remainder 230, so the floor is -240 and the result 0. The 64-bit sums
  // cannot overflow before the clamp.
  if (grid < 1) return value;
  const int64_t remainder = ((int64_t{value} % grid) + grid) % grid;
  int64_t rounded = int64_t{value} - remainder;
  if (remainder > grid / 2) rounded += grid;
  return static_cast<int32_t>(std::clamp<int64_t>(rounded, INT32_MIN, INT32_MAX));
}

bool IsDurationEnd(const CMidiTrackEvent& event) {
  return event.AsDurationEnd() != nullptr;
}

// Continuations of a tie chain move with their first note.
bool IsChainContinuation(const CMidiTrackEvent& event) {
  const auto* note = dynamic_cast<const CMidiNote*>(&event);
  return note && note->GetTiePrev();
}

// Missing tracks are passed over. The next measure is read only after the callback returns, so the
// callback must leave the current one in its track.
template <class Each>
void ForEachMeasureOfPart(CMidiPart& part, Each each) {
  for (int32_t t = 0; t < part.GetTrackCount(); ++t)
    if (CMidiTrack* track = part.GetTrack(t))
      for (CMidiMeasure* measure = track->GetFirstMeasure(); measure;
           measure = measure->GetNextMeasure())
        each(*measure);
}

}  // namespace

// Rounds as the mode says: to the nearest multiple when justifying, up when lengthening, otherwise
// down. On a grid of 240, a value of 230 becomes 240, 240 and 0 respectively, so a short length
// can vanish when rounded down. Start times use RoundToNearest instead and don't depend on the
// mode.
int32_t CMidiQuantizer::RoundToGrid(int32_t value, int32_t grid) const {
  if (grid < 1) return value;
  const int64_t remainder = ((int64_t{value} % grid) + grid) % grid;
  int64_t rounded = int64_t{value} - remainder;
  if (mode == kJustify && remainder > grid / 2) rounded += grid;
  if (mode == kLengthen && remainder > 0) rounded += grid;
  return static_cast<int32_t>(std::clamp<int64_t>(rounded, INT32_MIN, INT32_MAX));
}

bool CMidiQuantizer::Skips(const CMidiTrackEvent& event) const {
  return markedOnly && !event.IsMarked();
}

// The distance is taken to the nearer multiple, below or above: 230 on a grid of 240 is 10 away,
// not 230. Without a usable grid nothing counts as near.
bool CMidiQuantizer::WithinTolerance(int32_t value, int32_t grid) const {
  if (grid < 1) return false;
  const int32_t remainder = value % grid;
  return std::min(remainder, grid - remainder) <= tolerance;
}

// The tick counts from the start of the track, not of the bar, so callers add the bar's start.
// Without a manager, a note that has no track is left unchanged.
void CMidiQuantizer::MoveNote(CMidiNote& note, int32_t tick, int32_t length) {
  if (manager) {
    note.ChangeTimeAndDuration(*manager, tick, length);
  } else if (CMidiTrack* track = note.GetTrack()) {
    track->MoveNote(&note, tick, length);
  }
}

void CMidiQuantizer::SetLength(CMidiNote& note, int32_t length) {
  if (manager) {
    note.ChangeDuration(*manager, length);
  } else if (CMidiTrack* track = note.GetTrack()) {
    track->SetNoteDuration(&note, length);
  }
}

void CMidiQuantizer::DeleteNote(CMidiNote& note) {
  if (manager) {
    note.Delete(*manager);
    return;
  }
  // Both are fetched before the length is set to 0, since the detaching below still needs the
  // measure.
  CMidiTrack* track = note.GetTrack();
  CMidiMeasure* measure = note.GetMeasure();
  if (!track || !measure) return;
  // The chain's later pieces go first, so that none is left without its
  // head.
  track->SetNoteDuration(&note, 0);
  note.DetachFromMeasure(measure, true);
}

// The time counts from the start of the bar. The manager's operation takes a track tick and so
// gets the bar's start added, while SetTimes takes the bar time as it is.
void CMidiQuantizer::MoveEvent(CMidiTrackEvent& event, int32_t time) {
  CMidiMeasure* measure = event.GetMeasure();
  if (!measure) return;
  if (manager)
    event.ChangeTime(*manager, time + measure->GetStart());
  else
    event.SetTimes(time, time);
}

void CMidiQuantizer::QuantizeMeasure(CMidiMeasure& measure, int32_t onGrid, int32_t endGrid,
                                     EndRule rule) {
  if (measure.GetEvents().empty()) return;
  // A separate list is walked because moving and deleting notes can change the measure's own list
  // during the loop.
  std::vector<CMidiTrackEvent*> events;
  for (CMidiTrackEvent* event : measure.GetEvents())
    if (!IsDurationEnd(*event) && !IsChainContinuation(*event)) events.push_back(event);
  // The finer of the two grids decides what counts as a tuplet. This must come before the loop, as
  // rounding would destroy the timing by which tuplets are recognised.
  if (tuplets) ExcludeTupletNotes(measure, std::min(onGrid, endGrid), events);

  const int32_t barStart = measure.GetStart();
  for (CMidiTrackEvent* event : events) {
    if (Skips(*event)) continue;
    const int32_t time = event->GetTime();
    const int32_t start = RoundToNearest(time, onGrid);
    if (auto* note = dynamic_cast<CMidiNote*>(event)) {
      const int32_t length = note->GetTotalDuration();
      // With the note-off rule the end is rounded on its own and the length follows from it: on
      // grids of 120, a note at 130 lasting 100 starts at 120, its end 230 goes to 240, and the
      // length becomes 120. With the duration rule the length itself is rounded by the mode,
      // wherever the note ends.
      const int32_t newLength = rule == EndRule::kNoteOff
                                    ? RoundToNearest(time + length, endGrid) - start
                                    : RoundToGrid(length, endGrid);
      // A note whose start and end meet on one grid line is removed: on grids of 120, a note at
      // 110 lasting 20 has both start and end rounded to 120.
      if (newLength <= 0)
        DeleteNote(*note);
      else
        MoveNote(*note, start + barStart, newLength);
    } else if (start != time) {
      MoveEvent(*event, start);
    }
  }
  measure.SortBySoundingTime();
}

void CMidiQuantizer::QuantizeMeasureNoteOnNoteOff(CMidiMeasure& measure, int32_t onGrid,
                                                  int32_t offGrid) {
  QuantizeMeasure(measure, onGrid, offGrid, EndRule::kNoteOff);
}

void CMidiQuantizer::QuantizeMeasureNoteOnDuration(CMidiMeasure& measure, int32_t onGrid,
                                                   int32_t durationGrid) {
  QuantizeMeasure(measure, onGrid, durationGrid, EndRule::kDuration);
}

void CMidiQuantizer::QuantizeTrack(CMidiTrack& track, int32_t onGrid, int32_t durationGrid) {
  for (CMidiMeasure* measure = track.GetFirstMeasure(); measure;
       measure = measure->GetNextMeasure())
    QuantizeMeasureNoteOnDuration(*measure, onGrid, durationGrid);
}

void CMidiQuantizer::QuantizePartNoteOnNoteOff(CMidiPart& part, int32_t onGrid, int32_t offGrid) {
  ForEachMeasureOfPart(part,
                       [&](CMidiMeasure& m) { QuantizeMeasureNoteOnNoteOff(m, onGrid, offGrid); });
}

void CMidiQuantizer::QuantizePartNoteOnDuration(CMidiPart& part, int32_t onGrid,
                                                int32_t durationGrid) {
  ForEachMeasureOfPart(
      part, [&](CMidiMeasure& m) { QuantizeMeasureNoteOnDuration(m, onGrid, durationGrid); });
}

void CMidiQuantizer::QuantizeNoteOnNoteOff(CMidi& midi, int32_t onGrid, int32_t offGrid) {
  for (int32_t p = 0; p < midi.GetPartCount(); ++p)
    if (CMidiPart* part = midi.GetPart(p)) QuantizePartNoteOnNoteOff(*part, onGrid, offGrid);
}

void CMidiQuantizer::QuantizeNoteOnDuration(CMidi& midi, int32_t onGrid, int32_t durationGrid) {
  for (int32_t p = 0; p < midi.GetPartCount(); ++p)
    if (CMidiPart* part = midi.GetPart(p)) QuantizePartNoteOnDuration(*part, onGrid, durationGrid);
}

// ---------------------------------------------------------------------------
// Uniform chords

void CMidiQuantizer::MakeMeasureChordsUniform(CMidiMeasure& measure, bool uniform) {
  // The notes are collected first, since changing lengths or deleting notes may alter the event
  // list being read.
  std::vector<CMidiNote*> notes;
  for (CMidiTrackEvent* event : measure.GetEvents()) {
    auto* note = dynamic_cast<CMidiNote*>(event);
    if (!note) continue;
    // Notes tied from the previous measure are chords of their own start.
    if (note->GetTiePrev() && note->GetTiePrev()->GetMeasure() == &measure) continue;
    notes.push_back(note);
  }

  // Processes the chord; `nextStart` is where the following chord begins
  // (none for the last chord).
  auto processChord = [&](std::vector<CMidiNote*>& chord, const int32_t* nextStart) {
    if (chord.empty()) return;
    // Read before any note is deleted, because the chord's first note may be among those removed.
    const int32_t start = chord.front()->GetTime();
    int32_t longest = 0;
    for (CMidiNote* note : chord) longest = std::max(longest, note->GetTotalDuration());
    int32_t reach = longest;
    if (uniform && chord.size() > 1) {
      int64_t sum = 0;
      int32_t shortest = INT32_MAX;
      for (CMidiNote* note : chord) {
        sum += note->GetTotalDuration();
        shortest = std::min(shortest, note->GetTotalDuration());
      }
      // The mode picks the common length: the longest, the shortest, or else the average rounded
      // down. Lengths of 480 and 240 give 480, 240 or 360. Skipped notes count towards it but keep
      // their own length.
      const int32_t target = mode == kLengthen ? longest
                             : mode == kShorten
                                 ? shortest
                                 : static_cast<int32_t>(sum / static_cast<int64_t>(chord.size()));
      reach = target;
      std::vector<CMidiNote*> kept;
      for (CMidiNote* note : chord) {
        if (Skips(*note)) {
          kept.push_back(note);
        } else if (target <= 0) {
          DeleteNote(*note);
        } else {
          SetLength(*note, target);
          kept.push_back(note);
        }
      }
      chord = std::move(kept);
    }
    // Comes after the lengths are evened out, so the overlap is judged by the new length: a chord
    // evened to 360 whose successor starts 240 later is cut to 240. The last chord has no
    // successor here and isn't cut.
    if (nextStart && *nextStart < start + reach)
      for (CMidiNote* note : chord)
        if (!Skips(*note)) SetLength(*note, *nextStart - start);
  };

  std::vector<CMidiNote*> chord;
  for (CMidiNote* note : notes) {
    // Only neighbours are compared, so notes of equal start form one chord only when they stand
    // next to each other in the measure's order.
    if (!chord.empty() && note->GetTime() != chord.front()->GetTime()) {
      const int32_t next = note->GetTime();
      processChord(chord, &next);
      chord.clear();
    }
    chord.push_back(note);
  }
  processChord(chord, nullptr);
  measure.SortBySoundingTime();
}

void CMidiQuantizer::MakePartChordsUniform(CMidiPart& part, bool uniform) {
  ForEachMeasureOfPart(part, [&](CMidiMeasure& m) { MakeMeasureChordsUniform(m, uniform); });
}

void CMidiQuantizer::MakeChordsUniform(CMidi& midi, bool uniform) {
  for (int32_t p = 0; p < midi.GetPartCount(); ++p)
    if (CMidiPart* part = midi.GetPart(p)) MakePartChordsUniform(*part, uniform);
}

// ---------------------------------------------------------------------------
// Tuplet groups

namespace {

struct TTupletMember {
  CMidiNote* note = nullptr;  // null for a rest
  int32_t length = 0;
};

// Start and total are bar times in ticks. Their sum is where the group ends so far, and the gap to
// the next note is measured from there.
struct TTupletGroup {
  std::vector<TTupletMember> members;
  int32_t start = 0;
  int32_t total = 0;
  int32_t ratioNumerator = 0;  // both 0 while the group does not close
  int32_t ratioDenominator = 0;
};

}  // namespace

void CMidiQuantizer::ExcludeTupletNotes(const CMidiMeasure& measure, int32_t grid,
                                        std::vector<CMidiTrackEvent*>& events) const {
  // From 3 upwards the unit is at least 2. A grid of 1 would give a unit of 0 and a division by
  // zero in the modulo below.
  if (!tuplets || grid < 3) return;
  // The unit is one triplet member, three of which fill two grid steps: a grid of 240 gives 160,
  // and 3 * 160 = 480. The member tolerance is then at most 40, so a plain 240, which lies 80 from
  // the nearest multiple, is refused.
  const int32_t unit = 2 * grid / 3;
  // With the callers' tolerance of a third of the grid, every length lies
  // within it of a multiple of the unit (half a unit), and every multiple
  // of the unit within it of the grid: two plain eighths made a "group".
  // Members and closing are judged with a quarter of the unit at most.
  const int32_t memberTolerance = std::max(1, std::min(tolerance, unit / 4));
  auto nearUnit = [&](int32_t length) {
    const int32_t remainder = length % unit;
    return std::min(remainder, unit - remainder) <= memberTolerance;
  };

  std::vector<CMidiNote*> candidates;
  std::vector<CMidiNote*> allNotes;
  for (CMidiTrackEvent* event : measure.GetEvents()) {
    auto* note = dynamic_cast<CMidiNote*>(event);
    if (!note) continue;
    allNotes.push_back(note);
    if (!note->GetTiePrev() && WithinTolerance(note->GetTotalDuration(), grid) &&
        nearUnit(note->GetTotalDuration()))
      candidates.push_back(note);
  }
  // Where the note-on before the note ends (the bar start when none).
  auto previousEnd = [&](const CMidiNote* note) {
    int32_t end = 0;
    for (const CMidiNote* other : allNotes) {
      if (other == note) break;
      if (other->GetTime() < note->GetTime()) end = other->GetTime() + other->GetTotalDuration();
    }
    return end;
  };
  // The next note-on after the tick, else the bar end.
  auto nextStart = [&](int32_t tick) {
    // Relies on the notes being in time order, as the first later start found is taken for the
    // nearest.
    for (const CMidiNote* other : allNotes)
      if (other->GetTime() > tick) return other->GetTime();
    return measure.GetLength();
  };

  std::vector<CMidiNote*> grouped;
  size_t next = 0;
  while (next < candidates.size()) {
    CMidiNote* first = candidates[next];
    TTupletGroup group;
    group.start = first->GetTime();
    // Whether some member starts or ends off the grid: a run of plain
    // values that fills whole steps is no tuplet.
    bool offGrid = false;
    // A first note off the grid can open a group only after a rest that is itself close to a whole
    // number of units. That rest becomes the first member and moves the group's start back;
    // without it, the search goes on with the next candidate.
    if (!WithinTolerance(first->GetTime(), grid)) {
      const int32_t gap = first->GetTime() - previousEnd(first);
      if (gap < 1 || !WithinTolerance(gap, unit) || !nearUnit(gap)) {
        ++next;
        continue;
      }
      const int32_t rest = RoundToGrid(gap, unit);
      group.members.push_back({nullptr, rest});
      group.start = first->GetTime() - rest;
      group.total = rest;
      offGrid |= rest % grid != 0;
    }
    // A group closes at the first whole grid multiple reached with two or more members, provided
    // some boundary before fell off the grid. On a grid of 240, lengths of 160 run through 160 and
    // 320 and close at 480.
    auto closes = [&] {
      return group.members.size() >= 2 && group.total > 0 && group.total % grid == 0 && offGrid;
    };
    size_t index = next;
    while (index < candidates.size() && !closes()) {
      CMidiNote* note = candidates[index];
      const int32_t gap = note->GetTime() - (group.start + group.total);
      if (gap > 0) {
        const int32_t rest = RoundToGrid(gap, unit);
        group.members.push_back({nullptr, rest});
        group.total += rest;
        offGrid |= group.total % grid != 0;
      }
      const int32_t length = RoundToGrid(note->GetTotalDuration(), unit);
      group.members.push_back({note, length});
      group.total += length;
      offGrid |= group.total % grid != 0;
      ++index;
    }
    if (!closes()) {
      const int32_t end = group.start + group.total;
      // A group may end in a rest, reaching to the next note or the bar's end. Asking from one
      // tick earlier lets a note that starts exactly at the group's end count, giving no rest. On
      // a grid of 240, two members ending at 320 before a note at 480 gain a rest of 160 and
      // close.
      const int32_t rest = RoundToGrid(nextStart(end - 1) - end, unit);
      if (rest > 0) {
        group.members.push_back({nullptr, rest});
        group.total += rest;
      }
    }
    if (closes()) {
      group.ratioNumerator = 2;
      group.ratioDenominator = 3;
      for (const TTupletMember& member : group.members)
        if (member.note) grouped.push_back(member.note);
    }
    // Continues behind the last note taken, so no note falls into two groups, and always moves on
    // by at least one.
    next = std::max(index, next + 1);
  }
  // Only the list of events to be quantized is shortened; the notes themselves stay in the measure
  // untouched.
  std::erase_if(events, [&](CMidiTrackEvent* event) {
    return std::find(grouped.begin(), grouped.end(), event) != grouped.end();
  });
}

TScaledTicks ScaledDurationTicks(const CMidi& midi, int32_t numerator, int32_t denominator,
                                 int32_t code, int32_t dots) {
  if (denominator == 0) return {};
  // The product is formed in 64 bits, and the remainder is returned beside the whole ticks so that
  // the lost fraction can be carried on: 100 ticks at 2/3 give 66 with remainder 2. A zero
  // denominator yields an empty result.
  const int64_t scaled = int64_t{midi.ScaledDurationTicks(code, dots)} * numerator;
  return {static_cast<int32_t>(scaled / denominator), static_cast<int32_t>(scaled % denominator)};
}
