#pragma once
// What midiplay plays: timed event words at a division, with tempo words
// among them. The one place that turns a file argument into a sequence.
#include <cstdint>
#include <string>
#include <vector>

struct TPlayRecord {
  int32_t time;   // ticks
  uint32_t word;  // short message (port index 0) or tempo word (code 137)
};

struct TPlaySequence {
  int32_t division = 120;
  int32_t tempo = 500'000;  // microseconds per quarter at the start
  std::vector<TPlayRecord> records;  // in time order
};

// The sequence of a MIDI file. Until the program reads standard MIDI files
// this gives the built-in sequence and says so in `note` for a file.
TPlaySequence LoadPlaySequence(const std::string& path, std::string* note);

// The built-in sequence: a few bars of piano and drums with a tempo change.
TPlaySequence BuiltInSequence();

// Length in microseconds from the start to the last record, by the tempo map.
int64_t SequenceLengthUs(const TPlaySequence& sequence);
