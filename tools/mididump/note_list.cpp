#include "note_list.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <ostream>
#include <string>
#include <tuple>

#include "midi/model/midi.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_track.h"
#include "platform/huge_pages.h"

namespace {

// The list's order: on tick, track, channel, key, off tick, velocity. A
// type, not a function, so that the sorts compare without a call per pair.
struct TComesBefore {
  bool operator()(const TNoteLine& a, const TNoteLine& b) const {
    return std::tie(a.onTick, a.track, a.channel, a.key, a.offTick, a.velocity) <
           std::tie(b.onTick, b.track, b.channel, b.key, b.offTick, b.velocity);
  }
};

// Appends the notes of the measure that start their chain.
void AppendNotes(const CMidiMeasure& measure, int32_t track, std::vector<TNoteLine>& notes) {
  const TMidiEventList& events = measure.GetEvents();
  const int32_t start = measure.GetStart();
  // The events of a large file are far beyond the caches: each is asked
  // for a few events ahead of its turn.
  constexpr size_t kAhead = 8;
  for (size_t i = 0; i < events.size(); ++i) {
    if (i + kAhead < events.size()) __builtin_prefetch(events[i + kAhead]);
    const CMidiTrackEvent* event = events[i];
    // Only notes have the note-on status (their note-offs have their own):
    // the status is read instead of a cast per event.
    if (event->GetStatus() != nv::midi_status::kNoteOn) continue;
    const auto* note = static_cast<const CMidiNote*>(event);
    if (note->GetTiePrev() || note->IsGenerated()) continue;
    const int32_t on = start + note->GetTime();
    notes.push_back({track, on, on + note->GetTotalDuration(),
                     static_cast<int8_t>(note->GetChannel()), static_cast<int8_t>(note->GetKey()),
                     static_cast<int8_t>(note->GetVelocity())});
  }
}

}  // namespace

std::vector<TNoteLine> CollectNotes(const CMidi& midi) {
  // About half the events of a file are note-ons.
  size_t events = 0;
  for (int32_t p = 0; p < midi.GetPartCount(); ++p)
    for (int32_t t = 0; t < midi.GetPart(p)->GetTrackCount(); ++t)
      for (const CMidiMeasure* measure = midi.GetPart(p)->GetTrack(t)->GetFirstMeasure(); measure;
           measure = measure->GetNextMeasure())
        events += measure->GetEvents().size();
  std::vector<TNoteLine> notes;
  notes.reserve(events / 2 + 1);
  // Fresh memory filled at once: huge pages fault once per two megabytes.
  nv::AdviseHugePages(notes.data(), notes.capacity() * sizeof(TNoteLine));
  // A part's tracks are walked bar by bar: bars follow one another in time,
  // so that only each bar's notes need sorting, and the events are met in
  // about the order a file read made them.
  struct TTrackWalk {
    const CMidiMeasure* measure;
    int32_t number;
  };
  std::vector<TTrackWalk> walks;
  for (int32_t p = 0; p < midi.GetPartCount(); ++p) {
    const CMidiPart* part = midi.GetPart(p);
    walks.clear();
    for (int32_t t = 0; t < part->GetTrackCount(); ++t)
      walks.push_back(
          {part->GetTrack(t)->GetFirstMeasure(), part->GetTrack(t)->GetGlobalIndex() + 1});
    for (bool more = true; more;) {
      more = false;
      const size_t barStart = notes.size();
      for (TTrackWalk& walk : walks) {
        if (!walk.measure) continue;
        more = true;
        AppendNotes(*walk.measure, walk.number, notes);
        walk.measure = walk.measure->GetNextMeasure();
      }
      std::sort(notes.begin() + static_cast<std::ptrdiff_t>(barStart), notes.end(), TComesBefore());
    }
  }
  // Parts that play at once (a format 2 file) or a note outside its bar
  // leave the bars out of order: then the whole list is sorted.
  if (!std::is_sorted(notes.begin(), notes.end(), TComesBefore()))
    std::sort(notes.begin(), notes.end(), TComesBefore());
  return notes;
}

void PrintNotes(const std::vector<TNoteLine>& notes, std::ostream& out) {
  // Formatted into one buffer and written in pieces of about a megabyte.
  constexpr size_t kFlushAt = size_t{1} << 20;
  constexpr size_t kLineMax = 6 * 12;
  std::string buffer(kFlushAt + kLineMax, '\0');
  char* at = buffer.data();
  const auto field = [&at](int32_t value, char after) {
    at = std::to_chars(at, at + 12, value).ptr;
    *at++ = after;
  };
  for (const TNoteLine& n : notes) {
    field(n.track, '\t');
    field(n.channel, '\t');
    field(n.key, '\t');
    field(n.onTick, '\t');
    field(n.offTick, '\t');
    field(n.velocity, '\n');
    if (static_cast<size_t>(at - buffer.data()) >= kFlushAt) {
      out.write(buffer.data(), at - buffer.data());
      at = buffer.data();
    }
  }
  out.write(buffer.data(), at - buffer.data());
}
