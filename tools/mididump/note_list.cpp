#include "note_list.h"

#include <algorithm>
#include <charconv>
#include <ostream>
#include <string>
#include <tuple>

#include "midi/model/midi.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_track.h"
#include "platform/huge_pages.h"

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
  for (int32_t p = 0; p < midi.GetPartCount(); ++p) {
    const CMidiPart* part = midi.GetPart(p);
    for (int32_t t = 0; t < part->GetTrackCount(); ++t) {
      const CMidiTrack* track = part->GetTrack(t);
      const int32_t number = track->GetGlobalIndex() + 1;
      for (const CMidiMeasure* measure = track->GetFirstMeasure(); measure;
           measure = measure->GetNextMeasure()) {
        const TMidiEventList& events = measure->GetEvents();
        const int32_t start = measure->GetStart();
        // The events of a large file are far beyond the caches: each is
        // asked for a few events ahead of its turn.
        constexpr size_t kAhead = 8;
        for (size_t i = 0; i < events.size(); ++i) {
          if (i + kAhead < events.size()) __builtin_prefetch(events[i + kAhead]);
          const CMidiTrackEvent* event = events[i];
          // Only notes have the note-on status (their note-offs have their
          // own): the status is read instead of a cast per event.
          if (event->GetStatus() != nv::midi_status::kNoteOn) continue;
          const auto* note = static_cast<const CMidiNote*>(event);
          if (note->GetTiePrev() || note->IsGenerated()) continue;
          const int32_t on = start + note->GetTime();
          notes.push_back({number, note->GetChannel(), note->GetKey(), on,
                           on + note->GetTotalDuration(), note->GetVelocity()});
        }
      }
    }
  }
  std::sort(notes.begin(), notes.end(), [](const TNoteLine& a, const TNoteLine& b) {
    return std::tie(a.onTick, a.track, a.channel, a.key, a.offTick, a.velocity) <
           std::tie(b.onTick, b.track, b.channel, b.key, b.offTick, b.velocity);
  });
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
