#include "note_list.h"

#include <algorithm>
#include <ostream>
#include <tuple>

#include "midi/model/midi.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_track.h"

std::vector<TNoteLine> CollectNotes(const CMidi& midi) {
  std::vector<TNoteLine> notes;
  for (int32_t p = 0; p < midi.GetPartCount(); ++p) {
    const CMidiPart* part = midi.GetPart(p);
    for (int32_t t = 0; t < part->GetTrackCount(); ++t) {
      const CMidiTrack* track = part->GetTrack(t);
      for (const CMidiMeasure* measure = track->GetFirstMeasure(); measure;
           measure = measure->GetNextMeasure()) {
        for (CMidiTrackEvent* event : measure->GetEvents()) {
          const auto* note = dynamic_cast<const CMidiNote*>(event);
          if (!note || note->GetStatus() != nv::midi_status::kNoteOn || note->GetTiePrev() ||
              note->IsGenerated())
            continue;
          const int32_t on = note->GetAbsoluteTime();
          notes.push_back({track->GetGlobalIndex() + 1, note->GetChannel(), note->GetKey(), on,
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
  for (const TNoteLine& n : notes)
    out << n.track << '\t' << n.channel << '\t' << n.key << '\t' << n.onTick << '\t' << n.offTick
        << '\t' << n.velocity << '\n';
}
