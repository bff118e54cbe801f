/*
 * Picks the drum notes that start inside a range of bars and files each one under its bar, beat
 * and thousandth of a beat. The bars of one reference part turn the range into a span of ticks and
 * also place the notes of the other parts. Notes are gathered with their times first, so that
 * several tracks merge into one time order before the pattern is filled. The bar and beat counts
 * are settled last, as they may have to grow to hold the notes.
 */
#include "midi/conversion/drum_pattern_capture.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "midi/model/midi.h"
#include "midi/model/midi_instrument.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_track.h"

namespace {

constexpr int64_t kPerMille = 1000;

// A tied note sounds its whole chain.
int64_t ChainLength(const CMidiNote& note) {
  int64_t length = 0;
  for (const CMidiNote* piece = &note; piece; piece = piece->GetTieNext())
    length += piece->GetDuration();
  return length;
}

// Values outside the target type are pinned to its ends instead of wrapping: as uint8_t, 300
// becomes 255 and -5 becomes 0.
template <class T>
T Saturate(int64_t value) {
  return static_cast<T>(std::clamp<int64_t>(value, 0, std::numeric_limits<T>::max()));
}

}  // namespace

int32_t DrumCaptureMeasureCount(const CMidi& midi, const CMidiTrack* track) {
  if (track) return track->GetPart() ? track->GetPart()->GetBarCount() : 0;
  return midi.GetMeasureCount();
}

TAutoDrumTrackEntry CaptureDrumPattern(const CMidi& midi, const CMidiTrack* track, int32_t begin,
                                       int32_t length, int category) {
  TAutoDrumTrackEntry style;
  style.category = Saturate<uint8_t>(category);
  style.bars = Saturate<uint16_t>(std::max(length, 1));
  // A range before bar 1 or without length gives an empty pattern that still carries the category
  // and at least one bar.
  if (begin < 1 || length < 1) return style;
  const CMidiPart* part = track ? track->GetPart() : midi.GetPart(0);
  const CMidiSystem* first = part ? part->GetSystem(begin - 1) : nullptr;
  if (!first) return style;
  const int64_t rangeStart = first->GetStart();
  // The end is exclusive; with no bar after the range, the part's end time closes it.
  const CMidiSystem* after = part->GetSystem(begin - 1 + length);
  const int64_t rangeEnd = after ? after->GetStart() : part->GetEndTime();
  const int32_t firstNumber = part->GetBarNumber(first);

  std::vector<const CMidiTrack*> tracks;
  if (track) {
    tracks.push_back(track);
  } else {
    for (int32_t p = 0; p < midi.GetPartCount(); ++p)
      for (int32_t t = 0; t < midi.GetPart(p)->GetTrackCount(); ++t)
        tracks.push_back(midi.GetPart(p)->GetTrack(t));
  }
  struct TFound {
    int64_t time;
    TDrumPatternNote note;
  };
  std::vector<TFound> found;
  for (const CMidiTrack* source : tracks)
    for (const CMidiMeasure* measure = source->GetFirstMeasure(); measure;
         measure = measure->GetNextMeasure()) {
      if (measure->GetStart() >= rangeEnd) break;
      for (const CMidiTrackEvent* event : measure->GetEvents()) {
        const auto* note = dynamic_cast<const CMidiNote*>(event);
        const int64_t time = event->GetAbsoluteTime();
        if (!note || note->GetTiePrev() || time < rangeStart || time >= rangeEnd) continue;
        if (!note->GetInstrument() || !note->GetInstrument()->IsDrum()) continue;
        // Another part's note finds its bar in the chosen part by time.
        const CMidiSystem* bar = part->FindSystemAt(static_cast<int32_t>(time), false);
        if (!bar || bar->GetNumerator() < 1) continue;
        // A 3/4 bar of 360 ticks has beats of 120, so a note 150 ticks in gets beat 1 and offset
        // 30 * 1000 / 120 = 250. The floor of one tick keeps the divisions below from dividing by
        // zero.
        const int64_t beatTicks = std::max<int64_t>(bar->GetLength() / bar->GetNumerator(), 1);
        const int64_t inBar = time - bar->GetStart();
        TDrumPatternNote pattern;
        pattern.bar = Saturate<uint16_t>(part->GetBarNumber(bar) - firstNumber);
        pattern.beat = Saturate<uint8_t>(inBar / beatTicks);
        pattern.offset = Saturate<uint16_t>(inBar % beatTicks * kPerMille / beatTicks);
        pattern.key = Saturate<uint8_t>(note->GetKey());
        pattern.length = Saturate<uint16_t>(ChainLength(*note) * kPerMille / beatTicks);
        pattern.velocity = Saturate<uint8_t>(note->GetVelocity());
        found.push_back({time, pattern});
      }
    }
  // Stable, so that notes struck together keep the order in which their tracks were scanned.
  std::stable_sort(found.begin(), found.end(),
                   [](const TFound& a, const TFound& b) { return a.time < b.time; });
  // Beats per bar: the first bar's, widened like a loaded style to hold
  // every note.
  style.beats = Saturate<uint16_t>(first->GetNumerator());
  for (const TFound& each : found) {
    style.pattern.push_back(each.note);
    style.bars = std::max<uint16_t>(style.bars, static_cast<uint16_t>(each.note.bar + 1));
    style.beats = std::max<uint16_t>(style.beats, static_cast<uint16_t>(each.note.beat + 1));
  }
  return style;
}
