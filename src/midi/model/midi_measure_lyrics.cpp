// The lyrics of a MIDI measure, as the karaoke view reads them.
#include <algorithm>

#include "midi/model/midi_measure.h"
#include "midi/model/midi_status.h"
#include "midi/model/midi_text_events.h"
#include "model/measure.h"
#include "notation/vertical_event_chunk.h"

// Verse 0 of the score twin wins over the event's own text. The cast also gives null when there is
// no partner, so an unlinked event falls through to its stored syllable and separator.
TLyric CMidiLyricText::BuildLyric() const {
  if (const auto* event = dynamic_cast<const CVerticalEventChunk*>(GetScorePartner())) {
    return event->GetLyric(0);
  }
  return TLyric(GetSyllable(), GetSeparator(), 0);
}

void CMidiMeasure::GetLyricPositions(std::vector<TMidiLyricPosition>& positions) const {
  positions.clear();
  const int32_t length = GetLength();
  if (CMeasure* twin = GetScoreMeasure()) {
    std::vector<CVerticalEventChunk*> events;
    twin->CollectVerticalEvents(events);
    for (const CVerticalEventChunk* event : events) {
      const int32_t start = ScoreTimeToTicks(event->GetTime());
      int32_t duration = ScoreTimeToTicks(event->GetMinLength(false));
      if (start >= length || duration <= 0 || event->CountLyrics() == 0) continue;
      // The start lies before the bar's end here, so the rest is above zero: in a bar of 1920
      // ticks, a syllable at 1800 lasting 480 is cut to 120.
      duration = std::min(duration, length - start);
      TMidiLyricPosition position;
      for (const TLyric& lyric : event->GetLyrics()) position.push_back({start, duration, lyric});
      positions.push_back(std::move(position));
    }
    return;
  }
  for (const CMidiTrackEvent* event : m_events) {
    if (event->GetStatus() != 0xFF || event->GetSubType() != nv::meta_type::kLyric) continue;
    if (event->GetTime() >= length) continue;
    const auto* lyric = dynamic_cast<const CMidiLyricText*>(event);
    if (!lyric) continue;
    // The event gives no length, so the duration is 0; the list's sounding order already puts the
    // positions in time order.
    positions.push_back({{event->GetTime(), 0, lyric->BuildLyric()}});
  }
}
