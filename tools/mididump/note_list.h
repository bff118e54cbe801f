#pragma once
// The notes of a MIDI model as a flat list: one line per note (a tie chain
// made by bar splitting counts as one note), in a canonical order, so that a
// file's notes can be compared with those another reader finds.
#include <cstdint>
#include <iosfwd>
#include <vector>

class CMidi;

// Sixteen bytes: a large file's list is one fresh array of a line per note.
struct TNoteLine {
  int32_t track;   // 1-based: the global track index, the file's chunk for a file read
  int32_t onTick;  // absolute ticks
  int32_t offTick;
  int8_t channel;   // 0-15, -1 without instrument
  int8_t key;       // 0-127
  int8_t velocity;  // 0-127
  bool operator==(const TNoteLine&) const = default;
  auto operator<=>(const TNoteLine&) const = default;
};
static_assert(sizeof(TNoteLine) == 16);

// Sorted by on tick, track, channel, key (then off tick and velocity).
std::vector<TNoteLine> CollectNotes(const CMidi& midi);
// "track channel key on_tick off_tick velocity", tab-separated, one a line.
void PrintNotes(const std::vector<TNoteLine>& notes, std::ostream& out);
// PrintNotes(CollectNotes(midi), out), mostly without the list.
void PrintModelNotes(const CMidi& midi, std::ostream& out);
