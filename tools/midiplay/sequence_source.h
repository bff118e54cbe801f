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
  int32_t tempo = 500'000;           // microseconds per quarter at the start
  std::vector<TPlayRecord> records;  // in time order
};

// The sequence of a standard MIDI file read through the program's own
// reader (the built-in sequence for an empty path): every event's messages
// in time order, the pieces of a tied note as one note. False with the
// reader's error in `message` when the file cannot be read; a warning of the
// reader goes there too.
bool LoadPlaySequence(const std::string& path, TPlaySequence& sequence, std::string* message);

// The built-in sequence: a few bars of piano and drums with a tempo change.
TPlaySequence BuiltInSequence();

// Length in microseconds from the start to the last record, by the tempo map.
int64_t SequenceLengthUs(const TPlaySequence& sequence);
