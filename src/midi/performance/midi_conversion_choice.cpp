/*
 * Turns the user's conversion choice into changes on the MIDI model and into settings for writing
 * the score. CoupleMidiGrids settles the two grid lists against each other,
 * PrepareMidiForConversion quantises the model in place with the grids of a choice, and
 * ConversionSettingsFor only reads the choice. Grids travel as indices into kMidiGridItems and
 * become ticks in MidiGridTicks.
 */
#include "midi/performance/midi_conversion_choice.h"

#include <algorithm>

#include "midi/model/midi.h"
#include "midi/performance/midi_quantizer.h"

namespace {

constexpr int kGridCount = static_cast<int>(kMidiGridItems.size());

bool IsTriplet(int index) {
  return index >= 0 && index < kGridCount && kMidiGridItems[static_cast<size_t>(index)].triplet;
}

}  // namespace

int32_t MidiGridTicks(const CMidi& midi, int index) {
  const TMidiGridItem& item =
      kMidiGridItems[static_cast<size_t>(index >= 0 && index < kGridCount ? index : 0)];
  return ScaledDurationTicks(midi, item.triplet ? 2 : 1, item.triplet ? 3 : 1, item.code, 0)
      .quotient;
}

int FindMidiGridItem(std::string_view text) {
  for (int i = 0; i < kGridCount; ++i)
    if (kMidiGridItems[static_cast<size_t>(i)].text == text) return i;
  return -1;
}

// Grids are compared by list index, where from 1 upward a higher index is a shorter note. With
// duration 6 (1/16), changing the onset to 7 (1/16 Triplet) moves the duration to min(7, 7) = 7;
// the next round looks from the duration's side, finds nothing to move and stops.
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
  const int32_t onset = MidiGridTicks(midi, choice.onsetGrid);
  const int32_t duration = MidiGridTicks(midi, choice.durationGrid);
  CMidiQuantizer quantizer;
  // A third of the finer grid, but at least one tick: grids of 30 and 60 ticks give 10, a grid of
  // 2 ticks gives 1.
  quantizer.tolerance = std::max(1, std::min(onset, duration) / 3);
  quantizer.mode = std::clamp(choice.lengthMode, 0, 2);
  quantizer.tuplets = choice.tuplets;
  if (choice.noteMode == 0)
    quantizer.QuantizeNoteOnNoteOff(midi, onset, duration);
  else
    quantizer.QuantizeNoteOnDuration(midi, onset, duration);
  if (choice.maxVoicesIndex == 0) quantizer.MakeChordsUniform(midi, true);
  // Splitting comes last, so the quantiser works on the format-0 model before its events are
  // spread over tracks.
  if (midi.GetFileFormat() == 0) midi.ConvertToFormat1(choice.byChannel);
}

TMidiToScoreSettings ConversionSettingsFor(const TMidiConversionChoice& choice) {
  TMidiToScoreSettings settings;
  settings.maxVoice = std::clamp(choice.maxVoicesIndex, 0, 3);
  settings.measuresPerSystem = std::clamp(choice.measuresPerSystem, 0, 6);
  return settings;
}
