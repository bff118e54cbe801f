/*
 * Readies a MIDI model for conversion to a score and works out a grid and a voice count from its
 * notes. Grids travel as indexes into kMidiGridItems and become ticks through MidiGridTicks.
 * Quantising runs before the finishing step, which evens out chords for a single voice and splits
 * a format-0 model. FitMidiGrid just measures how far notes would move, while FitMidiVoices writes
 * trial voices into the model.
 */
#include "midi/conversion/midi_conversion_choice.h"

#include <algorithm>
#include <vector>

#include "midi/conversion/midi_quantizer.h"
#include "midi/model/midi.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_track.h"

namespace {

constexpr int kGridCount = static_cast<int>(kMidiGridItems.size());

bool IsTriplet(int index) {
  return index >= 0 && index < kGridCount && kMidiGridItems[static_cast<size_t>(index)].triplet;
}

// Both are indexes into kMidiGridItems and must change with the order of that table.
constexpr int kFinestPlainGrid = 8;    // "1/32"
constexpr int kFinestTripletGrid = 9;  // "1/32 Triplet"

template <class Each>
void ForEachMeasure(const CMidi& midi, Each each) {
  for (int32_t p = 0; p < midi.GetPartCount(); ++p)
    if (const CMidiPart* part = midi.GetPart(p))
      for (int32_t t = 0; t < part->GetTrackCount(); ++t)
        if (const CMidiTrack* track = part->GetTrack(t))
          for (CMidiMeasure* measure = track->GetFirstMeasure(); measure;
               measure = measure->GetNextMeasure())
            each(*measure);
}

// The notes a quantiser moves: continuations of tie chains move with
// their first note.
template <class Each>
void ForEachChainStart(const CMidiMeasure& measure, Each each) {
  for (CMidiTrackEvent* event : measure.GetEvents())
    if (auto* note = dynamic_cast<CMidiNote*>(event); note && !note->GetTiePrev()) each(*note);
}

// How far the quantiser moves a time to its nearest grid line (an exact
// half rounds down).
int32_t MoveToGrid(int32_t time, int32_t grid) {
  // The second modulo keeps the remainder from going negative: with a grid of 40, the times 70 and
  // -10 both leave 30 and move by 10. The result is a distance without direction, and the grid
  // must not be 0.
  const int32_t remainder = ((time % grid) + grid) % grid;
  return remainder > grid / 2 ? grid - remainder : remainder;
}

}  // namespace

int32_t MidiGridTicks(const CMidi& midi, int index) {
  const TMidiGridItem& item =
      kMidiGridItems[static_cast<size_t>(index >= 0 && index < kGridCount ? index : 0)];
  // At 480 ticks to the quarter, 1/16 is 120 ticks and its triplet 80. A very small division can
  // bring the result down to 0.
  return ScaledDurationTicks(midi, item.triplet ? 2 : 1, item.triplet ? 3 : 1, item.code, 0)
      .quotient;
}

int FindMidiGridItem(std::string_view text) {
  for (int i = 0; i < kGridCount; ++i)
    if (kMidiGridItems[static_cast<size_t>(i)].text == text ||
        kMidiGridItems[static_cast<size_t>(i)].shortText == text)
      return i;
  return -1;
}

// The lists take turns, each pulling the other to a neighbouring index or to its own, until they
// agree. Onset 5 with duration 6 settles at 5 and 5. The list that was changed can move as well:
// onset 9 with duration 2 first takes the duration to 3, which is still plain, so the onset then
// steps back to 8, and 8 with 3 stands.
TMidiGridPair CoupleMidiGrids(TMidiGridPair grids, bool onsetChanged) {
  int& o = grids.onset;
  int& d = grids.duration;
  bool onsetTurn = onsetChanged;
  // Each handler moves the other list one rule at a time; they settle in a
  // few rounds.
  for (int round = 0; round < 4 * kGridCount; ++round) {
    if (o == kMidiGridNone) {
      grids.none = true;
      o = d = kMidiGridNone;
      grids.tuplets = false;
      return grids;
    }
    grids.tuplets = IsTriplet(onsetTurn ? o : d);
    const bool oTriplet = IsTriplet(o);
    const bool dTriplet = IsTriplet(d);
    if (onsetTurn) {
      if (oTriplet && !dTriplet)
        d = std::min(o, d + 1);
      else if (!oTriplet && dTriplet)
        d = std::min(o, d - 1);
      else if (d > o)
        d = o;
      else
        break;
    } else {
      if (oTriplet && !dTriplet)
        o = std::max(o - 1, d);
      else if (!oTriplet && dTriplet)
        o = std::max(o + 1, d);
      else if (d > o)
        o = d;
      else
        break;
    }
    onsetTurn = !onsetTurn;
  }
  return grids;
}

void PrepareMidiForConversion(CMidi& midi, const TMidiConversionChoice& choice) {
  QuantizeMidiForConversion(midi, choice);
  FinishMidiForConversion(midi, choice);
}

void QuantizeMidiForConversion(CMidi& midi, const TMidiConversionChoice& choice) {
  const int32_t onset = MidiGridTicks(midi, choice.onsetGrid);
  const int32_t duration = MidiGridTicks(midi, choice.durationGrid);
  CMidiQuantizer quantizer;
  // The finer grid sets the tolerance for both: 60 and 120 ticks give 20.
  quantizer.tolerance = std::max(1, std::min(onset, duration) / 3);
  quantizer.mode = std::clamp(choice.lengthMode, 0, 2);
  quantizer.tuplets = choice.tuplets;
  if (choice.noteMode == 0)
    quantizer.QuantizeNoteOnNoteOff(midi, onset, duration);
  else
    quantizer.QuantizeNoteOnDuration(midi, onset, duration);
}

void FinishMidiForConversion(CMidi& midi, const TMidiConversionChoice& choice) {
  if (choice.maxVoicesIndex == 0) {
    CMidiQuantizer quantizer;
    quantizer.mode = std::clamp(choice.lengthMode, 0, 2);
    quantizer.MakeChordsUniform(midi, true);
  }
  if (midi.GetFileFormat() == 0) midi.ConvertToFormat1(choice.byChannel);
}

TMidiGridFit FitMidiGrid(const CMidi& midi) {
  // Where a note start or end lies "on" a line: a third of a 1/128 at
  // the usual divisions, a tick at the least.
  const int32_t slack = std::max(1, midi.GetDivision() / 96);
  const int32_t finePlain = MidiGridTicks(midi, kFinestPlainGrid);
  const int32_t fineTriplet = MidiGridTicks(midi, kFinestTripletGrid);
  auto precise = [&](int32_t time) {
    return (finePlain > 0 && MoveToGrid(time, finePlain) <= slack) ||
           (fineTriplet > 0 && MoveToGrid(time, fineTriplet) <= slack);
  };
  // Every chain start's start and end in its bar, and whether it lies on
  // a fine line.
  struct TPoint {
    int32_t time;
    bool precise;
  };
  std::vector<std::array<TPoint, 2>> notes;
  ForEachMeasure(midi, [&](const CMidiMeasure& measure) {
    ForEachChainStart(measure, [&](const CMidiNote& note) {
      const int32_t start = note.GetTime();
      const int32_t end = start + note.GetTotalDuration();
      notes.push_back({{{start, precise(start)}, {end, precise(end)}}});
    });
  });

  // A note counts once as moved, even when both its ends go beyond the tolerance. A grid can fail
  // with no note counted: at 480 ticks to the quarter, a start at 60 lies on a 1/32 line, and the
  // 1/8 grid of 240 would move it by 60, within the tolerance of 80 but over the slack of 5.
  auto movedUnder = [&](int32_t grid, bool& fits) {
    const int32_t tolerance = std::max(1, grid / 3);
    int32_t moved = 0;
    fits = true;
    for (const auto& points : notes) {
      bool beyond = false;
      for (const TPoint& point : points) {
        const int32_t move = MoveToGrid(point.time, grid);
        beyond |= move > tolerance;
        if (move > tolerance || (point.precise && move > slack)) fits = false;
      }
      if (beyond) ++moved;
    }
    return moved;
  };
  TMidiGridFit fit;
  for (const int grid : kMidiGridTrials) {
    const int32_t ticks = MidiGridTicks(midi, grid);
    if (ticks < 1) continue;
    bool fits = false;
    // Stored before the test, so that when no trial fits, the last one tried stays with its count.
    // A model without notes fits the first usable trial.
    fit.grid = grid;
    fit.movedNotes = movedUnder(ticks, fits);
    if (fits) break;
  }
  return fit;
}

namespace {

// Whether making the chords of one voice uniform would leave every note as
// it is: the notes of each start end together, before the next start.
bool ChordsAreUniform(const CMidi& midi) {
  bool uniform = true;
  ForEachMeasure(midi, [&](const CMidiMeasure& measure) {
    int32_t start = -1, length = 0;
    for (CMidiTrackEvent* event : measure.GetEvents()) {
      const auto* note = dynamic_cast<const CMidiNote*>(event);
      if (!note || note->IsGenerated()) continue;
      // The chain's first note already brought the total length; a continuation from an earlier
      // bar still counts as a note of this one.
      if (note->GetTiePrev() && note->GetTiePrev()->GetMeasure() == &measure) continue;
      const int32_t noteLength = note->GetTotalDuration();
      if (note->GetTime() == start) {
        uniform &= noteLength == length;
        continue;
      }
      // After a chord at 0 lasting 240, a note at 240 is fine but one at 120 would need a second
      // voice. The comparison relies on events in time order.
      if (start >= 0 && note->GetTime() < start + length) uniform = false;
      start = note->GetTime();
      length = noteLength;
    }
  });
  return uniform;
}

}  // namespace

// Tries two voices, then three, and returns index 3 untried, as there is no higher one to fall
// back on. Each trial assigns voices in the model itself, and a note left with a negative voice
// found no place. The last trial's voices stay in the model.
int FitMidiVoices(CMidi& midi) {
  if (ChordsAreUniform(midi)) return 0;
  constexpr int kMostVoices = 3;
  for (int voice = 1; voice < kMostVoices; ++voice) {
    TMidiToScoreSettings settings;
    settings.maxVoice = voice;
    const CMidiToScoreConverter converter(midi, settings);
    bool everyNote = true;
    for (int32_t p = 0; p < midi.GetPartCount(); ++p)
      if (CMidiPart* part = midi.GetPart(p))
        for (int32_t t = 0; t < part->GetTrackCount(); ++t)
          if (CMidiTrack* track = part->GetTrack(t)) converter.AssignVoicesInTrack(*track);
    ForEachMeasure(midi, [&](const CMidiMeasure& measure) {
      for (CMidiTrackEvent* event : measure.GetEvents())
        if (const auto* note = dynamic_cast<const CMidiNote*>(event);
            note && !note->IsGenerated() && note->GetVoice() < 0)
          everyNote = false;
    });
    if (everyNote) return voice;
  }
  return kMostVoices;
}

TMidiToScoreSettings ConversionSettingsFor(const TMidiConversionChoice& choice) {
  TMidiToScoreSettings settings;
  // This is an index, as in FitMidiVoices: 3 means four voices.
  settings.maxVoice = std::clamp(choice.maxVoicesIndex, 0, 3);
  settings.measuresPerSystem = std::clamp(choice.measuresPerSystem, 0, 6);
  return settings;
}
