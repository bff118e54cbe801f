#pragma once
// What the user chooses for turning a MIDI model into a score: the grids
// notes are quantised to (the two lists of ten note values, kept agreeing
// on triplets), how lengths are rounded, how many voices a staff takes,
// whether a format-0 model is split by channel, and how many bars a line
// shows. Applying the choice quantises the model in place.
#include <array>
#include <cstdint>
#include <string_view>

#include "midi/conversion/midi_to_score.h"

class CMidi;

struct TMidiGridItem {
  std::string_view text;
  std::string_view shortText;  // as a command line gives it
  int32_t code;                // duration code of the note value
  bool triplet;                // two thirds of the value
};

// The items of both grid lists, in list order.
inline constexpr std::array<TMidiGridItem, 10> kMidiGridItems = {{
    {"1/128", "1/128", 9, false},
    {"1/1", "1/1", 2, false},
    {"1/2", "1/2", 3, false},
    {"1/4", "1/4", 4, false},
    {"1/8", "1/8", 5, false},
    {"1/8 Triplet", "1/8t", 5, true},
    {"1/16", "1/16", 6, false},
    {"1/16 Triplet", "1/16t", 6, true},
    {"1/32", "1/32", 7, false},
    {"1/32 Triplet", "1/32t", 7, true},
}};
inline constexpr int kMidiGridNone = 0;     // "1/128": no quantisation to speak of
inline constexpr int kMidiGridDefault = 6;  // "1/16"

// The item's grid in ticks at the model's division; an index outside the
// list is the 128th note.
int32_t MidiGridTicks(const CMidi& midi, int index);
// The list index of an item's text or short text; -1 when none has it.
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
// single voice, and splits a format-0 model into tracks: the two steps
// below in turn.
void PrepareMidiForConversion(CMidi& midi, const TMidiConversionChoice& choice);
void QuantizeMidiForConversion(CMidi& midi, const TMidiConversionChoice& choice);
void FinishMidiForConversion(CMidi& midi, const TMidiConversionChoice& choice);

// The grid pairs a file is tried with, coarse to fine, when nobody chose
// one (the onset and the duration grid alike).
inline constexpr std::array<int, 8> kMidiGridTrials = {3, 4, 5, 6, 7, 8, 9, kMidiGridNone};

struct TMidiGridFit {
  int grid = kMidiGridNone;  // list index, for both lists
  int32_t movedNotes = 0;    // notes whose start or end moves by more than the tolerance
};
// The coarsest pair of the trials under which no note start or end moves
// by more than the quantiser's tolerance (a third of the grid) and none
// that lies on a line of the finest plain or triplet grid (a 1/32 or a
// 1/32 triplet, give or take a 96th of a quarter) moves at all; else the
// finest. Files written by notation programs lie on their grid to a tick;
// a coarser grid that is only within a third of a step of their dotted
// rhythms and triplets would move them.
TMidiGridFit FitMidiGrid(const CMidi& midi);
// The fewest voices (index: 0 for one) a staff needs so that no note is
// changed or dropped: one while every chord's notes end together and no
// chord lasts into the next, else the fewest the voice assignment finds a
// voice for every note with (four when even they do not).
int FitMidiVoices(CMidi& midi);
TMidiToScoreSettings ConversionSettingsFor(const TMidiConversionChoice& choice);
