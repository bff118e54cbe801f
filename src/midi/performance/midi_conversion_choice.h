#pragma once
// What the user chooses for turning a MIDI model into a score: the grids
// notes are quantised to (the two lists of ten note values, kept agreeing
// on triplets), how lengths are rounded, how many voices a staff takes,
// whether a format-0 model is split by channel, and how many bars a line
// shows. Applying the choice quantises the model in place.
#include <array>
#include <cstdint>
#include <string_view>

#include "midi/performance/midi_to_score.h"

class CMidi;

struct TMidiGridItem {
  std::string_view text;
  int32_t code;  // duration code of the note value
  bool triplet;  // two thirds of the value
};

// The items of both grid lists, in list order.
inline constexpr std::array<TMidiGridItem, 10> kMidiGridItems = {{
    {"1/128", 9, false},
    {"1/1", 2, false},
    {"1/2", 3, false},
    {"1/4", 4, false},
    {"1/8", 5, false},
    {"1/8 Triplet", 5, true},
    {"1/16", 6, false},
    {"1/16 Triplet", 6, true},
    {"1/32", 7, false},
    {"1/32 Triplet", 7, true},
}};
inline constexpr int kMidiGridNone = 0;      // "1/128": no quantisation to speak of
inline constexpr int kMidiGridDefault = 6;   // "1/16"

// The item's grid in ticks at the model's division; an index outside the
// list is the 128th note.
int32_t MidiGridTicks(const CMidi& midi, int index);
// The list index of an item's text; -1 when none has it.
int FindMidiGridItem(std::string_view text);

struct TMidiGridPair {
  int onset = kMidiGridDefault;
  int duration = kMidiGridDefault;
  bool none = false;     // the onset grid reached "1/128": both are there
  bool tuplets = false;  // the grid last changed is a triplet
};
// After one list changed: the other follows until the duration grid is at
// most the onset grid and both agree on triplets.
TMidiGridPair CoupleMidiGrids(TMidiGridPair grids, bool onsetChanged);

struct TMidiConversionChoice {
  int onsetGrid = kMidiGridDefault;
  int durationGrid = kMidiGridDefault;
  int noteMode = 0;    // 0 NoteOn / NoteOff, 1 NoteOn / Duration
  int lengthMode = 2;  // the quantiser's mode
  bool tuplets = false;
  int maxVoicesIndex = 0;  // "1" .. "4"
  bool byChannel = false;
  int measuresPerSystem = 4;  // 0 automatic, else 1..6
};

// Quantises every track of the model as chosen, makes chords uniform for a
// single voice, and splits a format-0 model into tracks.
void PrepareMidiForConversion(CMidi& midi, const TMidiConversionChoice& choice);
TMidiToScoreSettings ConversionSettingsFor(const TMidiConversionChoice& choice);
