/*
 * Turns fermatas and gradual tempo changes of the score into tempo events in the first measure of
 * a bar, the master track's. Each group reads its score twin, works out ticks and tempos, and has
 * the shared base class place, reuse or delete its events. Tempos to start from are read from
 * events that no group made, so repeated rendering does not build on its own output. Rendering
 * does its placing only for a master measure, which is why the groups add that measure to the ones
 * they collect.
 */
#include "midi/model/midi_tempo_groups.h"

#include <algorithm>

#include "midi/conversion/score_to_midi.h"
#include "midi/model/midi.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_note_groups.h"
#include "midi/model/midi_status.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_track.h"
#include "model/measure.h"
#include "notation/duration_chunk.h"
#include "notation/tempo_chunk_data.h"

namespace {

constexpr int32_t kMicrosecondsPerMinute = 60000000;

// The quotient is cut to whole microseconds: 120 gives 500000, 7 gives 8571428. Values below 1
// count as 1, which keeps the divisor positive.
int32_t MicrosecondsOfBpm(int64_t bpm) {
  return static_cast<int32_t>(kMicrosecondsPerMinute / std::max<int64_t>(bpm, 1));
}

int32_t BpmOfMicroseconds(int32_t microseconds) {
  return CMidiTempo::ConvertTempoBpm(microseconds);
}

// The first measure of the measure's bar: the master track's, where tempos
// live.
CMidiMeasure* MasterOf(const CMidiMeasure* measure) {
  CMidiSystem* bar = measure ? measure->GetSystem() : nullptr;
  return bar ? bar->GetFirstMeasure() : nullptr;
}

CMidiMeasure* MidiTwinOf(const CMeasure* measure) {
  return measure ? dynamic_cast<CMidiMeasure*>(measure->GetMidiPartner()) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Groups that add tempo events

CMidiTempoAddingGroup::~CMidiTempoAddingGroup() {
  DeleteAllTempos();
}

// Compares by address only and does not read the event. While DeleteTempo runs, the entry has
// already left the list, so there is nothing to do.
void CMidiTempoAddingGroup::ForgetEvent(CMidiTrackEvent* event) {
  if (!m_deleting) std::erase(m_tempos, event);
}

// The group keeps a new event in its list from here on; a reused one must already be in it. The
// event moves only when its measure or time differs: it is detached without being deleted, gets
// its new time, and is then added. The time is relative to the bar, so tick 2400 in a bar starting
// at 1920 becomes 480.
CMidiTempo* CMidiTempoAddingGroup::PlaceTempo(CMidiMeasure& master, CMidiTempo* reuse, int32_t tick,
                                              int32_t microseconds) {
  CMidiTempo* tempo = reuse;
  if (!tempo) {
    CMidi* midi = master.GetMidi();
    tempo = new CMidiTempo(midi ? midi->NextObjectId() : 0);
    tempo->SetGeneratingGroup(this);
    m_tempos.push_back(tempo);
  }
  tempo->SetMicroseconds(microseconds);
  const int32_t time = tick - master.GetStart();
  if (tempo->GetMeasure() != &master || tempo->GetTime() != time) {
    if (CMidiMeasure* at = tempo->GetMeasure()) tempo->DetachFromMeasure(at, false);
    tempo->SetTimes(time, time);
    master.AddEvent(tempo);
  }
  return tempo;
}

// The event leaves the list and loses its link to the group before it is destroyed, so its end
// cannot lead back to an entry here. An event in a measure is deleted by the detach; one without a
// measure is deleted directly.
void CMidiTempoAddingGroup::DeleteTempo(CMidiTempo* tempo) {
  if (!tempo) return;
  std::erase(m_tempos, tempo);
  m_deleting = true;
  tempo->SetGeneratingGroup(nullptr);
  if (CMidiMeasure* at = tempo->GetMeasure())
    tempo->DetachFromMeasure(at, true);
  else
    delete tempo;
  m_deleting = false;
}

// Ends because DeleteTempo takes the entry out of the list first; a loop over the list itself
// would be upset by that erase.
void CMidiTempoAddingGroup::DeleteAllTempos() {
  while (!m_tempos.empty()) DeleteTempo(m_tempos.back());
}

// Walks the measures from the start of the track up to the tick, and the last match met wins, an
// event exactly at the tick included. Generated tempos are passed over, or a fermata would slow
// down its own slowed tempo at the next render.
int32_t CMidiTempoAddingGroup::PlainTempoAt(const CMidiMeasure& master, int32_t tick) {
  const CMidi* midi = master.GetMidi();
  const CMidiTrack* track = master.GetTrack();
  const CMidiTempo* found = nullptr;
  for (CMidiMeasure* at = track ? track->GetFirstMeasure() : nullptr; at && at->GetStart() <= tick;
       at = at->GetNextMeasure())
    for (CMidiTrackEvent* event : at->GetEvents())
      if (auto* tempo = dynamic_cast<CMidiTempo*>(event);
          tempo && !tempo->IsGenerated() && tempo->GetAbsoluteTime() <= tick)
        found = tempo;
  if (found) return found->GetMicroseconds();
  const CMidiTempo* fallback = midi ? midi->GetDefaultTempo() : nullptr;
  return fallback ? fallback->GetMicroseconds() : CMidiTempo::kDefaultMicroseconds;
}

// ---------------------------------------------------------------------------
// Fermata

bool CMidiFermata::GetSound(CMidiMeasure*& measure, int32_t& start, int32_t& length) const {
  const auto* chunk = dynamic_cast<const CDurationChunk*>(GetScorePartner());
  measure = chunk ? MidiTwinOf(chunk->GetMeasure()) : nullptr;
  if (!measure) return false;
  int32_t offset = measure->ScoreTimeToTicks(chunk->GetVeTime());
  length = measure->ScoreTimeToTicks(chunk->GetLength(false));
  ClampToBar(measure->GetLength(), offset, length);
  start = SaturateToInt32(int64_t{measure->GetStart()} + offset);
  return true;
}

void CMidiFermata::CollectMeasures(std::vector<CMidiMeasure*>& out) const {
  CMidiNoteGroup::CollectMeasures(out);
  CMidiMeasure* measure = nullptr;
  int32_t start = 0, length = 0;
  if (!GetSound(measure, start, length)) return;
  // For a note in the first track both pointers are the same measure; the search before each push
  // keeps it from being listed twice.
  for (CMidiMeasure* own : {measure, MasterOf(measure)})
    if (own && std::find(out.begin(), out.end(), own) == out.end()) out.push_back(own);
}

// A change in the note's own measure must also mark the master measure, since Render places the
// tempos only when that one is rendered.
void CMidiFermata::OnMeasureChanged(CMidiMeasure* measure) {
  CMidiNoteGroup::OnMeasureChanged(measure);
  std::vector<CMidiMeasure*> measures;
  CollectMeasures(measures);
  for (CMidiMeasure* own : measures) own->MarkChanged(false);
}

// With the pointer cleared, the next Render hands PlaceTempo a null and gets a new event instead
// of touching the deleted one.
void CMidiFermata::ForgetEvent(CMidiTrackEvent* event) {
  if (event == m_pStart) m_pStart = nullptr;
  if (event == m_pEnd) m_pEnd = nullptr;
  CMidiTempoAddingGroup::ForgetEvent(event);
}

int32_t CMidiFermata::GetStartTime() const {
  CMidiMeasure* measure = nullptr;
  int32_t start = 0, length = 0;
  return GetSound(measure, start, length) ? start : 0;
}

void CMidiFermata::Render(CMidiMeasure& measure) {
  const auto* chunk = dynamic_cast<const CDurationChunk*>(GetScorePartner());
  CMidiMeasure* noteMeasure = nullptr;
  int32_t start = 0, length = 0;
  const bool sounds = GetSound(noteMeasure, start, length);
  CMidiMeasure* master = MasterOf(noteMeasure);
  if (sounds && master != &measure) return;  // the tempos live in the master measure
  const int32_t percent = chunk ? chunk->GetFermataTempo() : 0;
  // Reached without a sounding note from any measure, so a fermata that lost its note still clears
  // its tempos. The zero in m_bpm also tells other fermatas to disregard this one.
  if (!sounds || !chunk || chunk->GetFermata() == 0 || percent <= 0 || length <= 0 || !master) {
    m_bpm = 0;
    DeleteAllTempos();
    // These pointed at the events just deleted and would otherwise be reused by the next Render.
    m_pStart = m_pEnd = nullptr;
    return;
  }
  const int32_t end = SaturateToInt32(int64_t{start} + length);
  const int32_t bpmAtStart = BpmOfMicroseconds(PlainTempoAt(*master, start));
  // Read at the end and not at the start, so a plain tempo change during the note stays in force
  // after it.
  int32_t restore = PlainTempoAt(*master, end);
  // At 120 and 50 percent this is 60, placed as 1000000 microseconds; it never falls below 1.
  m_bpm = std::max(1, RoundHalfUp(double(bpmAtStart) * percent / 100.0));
  // Inside a longer fermata the tempo returns to that fermata's.
  const CMidiFermata* enclosing = nullptr;
  int32_t enclosingEnd = 0;
  // Looks for a fermata that is still sounding when this one ends; of several, the one ending last
  // wins. If this one ends at 960, another from 0 to 1920 qualifies, while one that also ends at
  // 960 does not.
  for (const CMidiNoteGroup* group : master->GetNoteGroups()) {
    const auto* other = dynamic_cast<const CMidiFermata*>(group);
    CMidiMeasure* otherMeasure = nullptr;
    int32_t otherStart = 0, otherLength = 0;
    if (!other || other == this || !other->GetSound(otherMeasure, otherStart, otherLength))
      continue;
    const int32_t otherEnd = otherStart + otherLength;
    if (otherStart < end && otherEnd > end && (!enclosing || otherEnd > enclosingEnd)) {
      enclosing = other;
      enclosingEnd = otherEnd;
    }
  }
  // The other's m_bpm is what its own last Render left. It is used only when slower than the plain
  // tempo.
  if (enclosing && enclosing->m_bpm > 0 && enclosing->m_bpm < BpmOfMicroseconds(restore))
    restore = MicrosecondsOfBpm(enclosing->m_bpm);
  m_pStart = PlaceTempo(*master, m_pStart, start, MicrosecondsOfBpm(m_bpm));
  m_pEnd = PlaceTempo(*master, m_pEnd, end, restore);
}

// ---------------------------------------------------------------------------
// Accelerando and ritardando

std::vector<std::pair<int32_t, int32_t>> CMidiAccelerando::Ramp(int32_t start, int32_t end,
                                                                int32_t begin, int32_t endPercent,
                                                                int32_t baseMicroseconds,
                                                                int32_t barStart, int32_t barEnd) {
  std::vector<std::pair<int32_t, int32_t>> ramp;
  if (start >= end) return ramp;
  const int64_t base = BpmOfMicroseconds(baseMicroseconds);
  const int64_t startBpm = base * begin / 100;
  const int64_t difference = base * endPercent / 100 - startBpm;
  // Below ten ticks the step is 0 and there is no ramp.
  const int64_t step = (int64_t{end} - start) / 10;
  if (step <= 0 || difference == 0) return ramp;
  // A range begun in an earlier bar resumes at its first step after the barline: start 0, step 384
  // and a bar from 1920 give 2304. A step exactly on the barline belongs to the bar before, whose
  // loop includes its end.
  int64_t t = start >= barStart && start < barEnd
                  ? start + step
                  : start + step * ((int64_t{barStart} - start) / step) + step;
  for (; t <= barEnd && t <= end; t += step) {
    // The divisor leaves out one step, so the end percentage is reached one step early. From 0 to
    // 1920 at 120, going from 100 to 50 percent, step 192 plays 114 and step 1728 plays 60. The
    // divisor is at least nine steps, so never zero.
    const int64_t bpm = startBpm + (t - start) * difference / (int64_t{end} - start - step);
    ramp.emplace_back(static_cast<int32_t>(t), MicrosecondsOfBpm(bpm));
  }
  if (barEnd >= end && !ramp.empty()) ramp.back().second = baseMicroseconds;
  return ramp;
}

void CMidiAccelerando::CollectMeasures(std::vector<CMidiMeasure*>& out) const {
  CMidiNoteGroup::CollectMeasures(out);
  // A copy, because pushing to the list while looping over it would invalidate the loop.
  const std::vector<CMidiMeasure*> members = out;
  for (CMidiMeasure* measure : members)
    if (CMidiMeasure* master = MasterOf(measure);
        master && std::find(out.begin(), out.end(), master) == out.end())
      out.push_back(master);
}

void CMidiAccelerando::Render(CMidiMeasure& measure) {
  if (MasterOf(&measure) != &measure) return;
  const auto* span = dynamic_cast<const CTempoChunkData*>(GetScorePartner());
  // The ramp runs over the music the span covers, so that its last note
  // still plays at the changed tempo however far beyond its head the end
  // marker stands.
  const int32_t start = span ? span->GetStartTick() : 0;
  const int32_t end = span ? span->GetEndTick() : 0;
  // A missing span gives 0 for both ends and lands here too; the tempos of all bars go, not just
  // this bar's.
  if (start >= end) {
    DeleteAllTempos();
    return;
  }
  const int32_t barStart = measure.GetStart();
  const int32_t barEnd = barStart + measure.GetLength();
  // The base is read at the start of the range, not of the bar, so every bar computes its part of
  // the same ramp.
  const std::vector<std::pair<int32_t, int32_t>> ramp =
      Ramp(start, end, span->GetBeginTempo(), span->GetEndTempo(), PlainTempoAt(measure, start),
           barStart, barEnd);
  // Our tempos of this bar are used again in order; the rest go.
  std::vector<CMidiTempo*> mine;
  for (CMidiTempo* tempo : GetGeneratedTempos())
    if (tempo->GetMeasure() == &measure) mine.push_back(tempo);
  // Pairing old events and new steps by time lets PlaceTempo leave an event whose tick is
  // unchanged where it is.
  std::sort(mine.begin(), mine.end(),
            [](const CMidiTempo* a, const CMidiTempo* b) { return a->GetTime() < b->GetTime(); });
  size_t used = 0;
  for (const auto& [tick, microseconds] : ramp) {
    CMidiTempo* reuse = used < mine.size() ? mine[used] : nullptr;
    PlaceTempo(measure, reuse, tick, microseconds);
    ++used;
  }
  // With ten old events and eight steps, the last two are deleted; an empty ramp deletes all of
  // this bar's.
  for (; used < mine.size(); ++used) DeleteTempo(mine[used]);
}
