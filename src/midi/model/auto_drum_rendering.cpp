/*
 * Rewrites one track's drum notes from the score's drum plan, bar by bar from a given bar to the
 * last. Each bar with a measure on the track first loses its notes; then the plan entry covering
 * its index selects a style, and the pattern bar due there is turned into new notes. Styles
 * without a pattern in the plan come through a cache that lives for one call.
 */
#include "midi/model/auto_drum_rendering.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "midi/model/midi.h"
#include "midi/model/midi_instrument.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_track.h"
#include "model/auto_drum_track_list.h"
#include "model/drum_style_file.h"
#include "model/score.h"

namespace {

// A style that does not play is told once per name and process.
void ReportStyleOnce(const std::string& name, const std::string& reason) {
  static std::mutex mutex;
  static std::set<std::string> reported;
  std::lock_guard lock(mutex);
  // The name enters the set before the message is printed, so a second reason for the same name
  // stays untold.
  if (!reported.insert(name).second) return;
  std::fprintf(stderr, "Drum style \"%s\" plays silence: %s\n", name.c_str(), reason.c_str());
}

// The plan's styles with their patterns, each read once per rendering.
class CStyleCache {
 public:
  const TAutoDrumTrackEntry* Get(const TAutoDrumTrackEntry& planned) {
    if (planned.HasPattern()) return &planned;
    // A failed load stays in the map without a pattern, so later bars get null without reading the
    // file again. Map nodes do not move, which keeps pointers given out earlier valid as styles
    // are added.
    auto [it, added] = m_styles.try_emplace(planned.styleName);
    if (added) {
      it->second.styleName = planned.styleName;
      std::string error;
      if (!IsValidDrumStyleName(planned.styleName))
        ReportStyleOnce(planned.styleName, "the name cannot be a file name");
      else if (!LoadDrumStyle(it->second, true, &error))
        ReportStyleOnce(planned.styleName, error);
    }
    return it->second.HasPattern() ? &it->second : nullptr;
  }

 private:
  std::map<std::string, TAutoDrumTrackEntry> m_styles;
};

const TAutoDrumTrackEntry* EntryFor(const CAutoDrumTrackList& plan, int32_t measure) {
  // Both ends of an entry's range are included; where ranges overlap, the first entry in the plan
  // wins.
  for (const TAutoDrumTrackEntry& entry : plan.GetEntries())
    if (entry.firstMeasure <= measure && measure <= entry.lastMeasure) return &entry;
  return nullptr;
}

void ClearNotes(CMidiMeasure& measure) {
  // Collected first because detaching changes the event list being walked.
  std::vector<CMidiTrackEvent*> notes;
  for (CMidiTrackEvent* event : measure.GetEvents())
    if (dynamic_cast<CMidiNote*>(event)) notes.push_back(event);
  for (CMidiTrackEvent* note : notes)
    if (measure.Contains(note)) note->DetachFromMeasure(&measure, true);
}

}  // namespace

void RenderAutoDrumMeasures(CMidiTrack& track, CMidiSystem* from) {
  CMidi* midi = track.GetMidi();
  const CScore* score = midi ? midi->GetScore() : nullptr;
  if (!score || !from) return;
  const CAutoDrumTrackList& plan = score->GetDrumTrackPlan();
  // The percussion instrument is made only when a drum sounds.
  CMidiInstrumentList* instruments = midi->GetInstrumentList();
  CMidiInstrument* percussion = nullptr;
  CStyleCache styles;
  for (CMidiSystem* bar = from; bar; bar = bar->GetNextSystem()) {
    CMidiMeasure* measure = bar->GetMeasure(&track);
    if (!measure) continue;
    ClearNotes(*measure);
    const int32_t index = bar->GetBarIndex();
    const TAutoDrumTrackEntry* planned = EntryFor(plan, index);
    if (!planned || planned->IsSilent()) continue;
    const TAutoDrumTrackEntry* style = styles.Get(*planned);
    if (!style || style->bars == 0) continue;
    // EntryFor guarantees index >= firstMeasure, so the difference is not negative. With a first
    // measure of 4 and 2 pattern bars, bar 7 plays pattern bar 3 % 2 = 1, counted from 0.
    const uint32_t patternBar =
        static_cast<uint32_t>(index - planned->firstMeasure) % static_cast<uint32_t>(style->bars);
    const int32_t barTicks = bar->GetBarLength();
    const int32_t numerator = bar->GetNumerator();
    for (const TDrumPatternNote& note : style->pattern) {
      if (note.bar != patternBar) continue;
      const int32_t start = DrumNoteStartTicks(note, barTicks, numerator);
      if (start >= barTicks) continue;
      // A note is cut at the bar line: in a bar of 1920 ticks, one of 240 starting at 1800 lasts
      // 120.
      const int32_t length =
          std::min(DrumNoteLengthTicks(note, barTicks, numerator), barTicks - start);
      auto* drum = new CMidiNote(midi->NextObjectId(), note.key, note.velocity, start, length);
      drum->SetNotatedDuration(length);
      if (!percussion && instruments) percussion = instruments->GetPercussionInstrument();
      if (percussion) drum->SetInstrument(percussion);
      measure->AddEvent(drum);
    }
  }
}
