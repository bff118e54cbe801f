#pragma once
// The rules of the MIDI editor's small dialogs without their windows: the
// device choice (the mapper excludes the other outputs; the names stored
// back), the typed numbers of the metronome, track-properties and
// velocity/duration dialogs, the pitch lists that start at 127, and the
// kinds and subtypes the new-event dialog offers.
#include <cstdint>
#include <string>
#include <vector>

namespace nv {
class CProfileStore;
}

// ---- devices
// The output rows after a selection change: nothing selected takes the
// mapper (row 0); the mapper among others stays alone.
std::vector<int> ApplyMidiMapperExclusion(const std::vector<int>& selectedRows);
// The stored text of chosen devices: each name followed by "\n".
std::string MidiDeviceNamesText(const std::vector<std::string>& names);
// Writes "InpDevNames" and "OutDevNames" of "Midi Devs".
void StoreMidiDeviceNames(nv::CProfileStore& store, const std::string& inputNames,
                          const std::string& outputNames);

// ---- typed numbers
// Metronome lead-in and volumes are data bytes: typed values are kept to
// 0..127, as their spin bars keep them.
int32_t ClampMetronomeValue(int64_t typed);
// Track transposition while typing: optional blanks, an optional sign and
// digits, nothing else, within -64..64.
bool IsTranspositionText(const std::string& text);
// The percent and tempo edits while typing: empty, or digits that are not
// all zeros.
bool IsPositiveNumberText(const std::string& text);
// Leaving such an edit: false when the text does not start with a digit;
// else the leading number, at least 1.
bool ReadPositiveNumberText(const std::string& text, int32_t& value);

// Paste repetitions while typing: digits, not empty, not all zeros. The
// spin steps within 1..100 (a typed larger number stays until stepped).
bool IsRepetitionsText(const std::string& text);
int32_t StepRepetitions(int32_t repetitions, bool up);

// ---- play range and selection range
struct TMidiPlayRangeStart {
  int32_t from = 1;
  int32_t to = 1;
  bool playAll = false;
};
// A from bar below the first bar plays everything: the whole range shown.
TMidiPlayRangeStart MidiPlayRangeStart(int32_t firstBar, int32_t lastBar, int32_t fromBar,
                                       int32_t toBar);
// The time range of the selection dialog as its tracks list changes it:
// tracks chosen over an empty range widen it to the whole piece; no track
// chosen collapses it to its start.
struct TMidiSelectionRange {
  int32_t from = -1;
  int32_t to = -1;
  int32_t minimum = 0;
  int32_t maximum = 0;
  void OnTracksChanged(int selectedTracks);
  bool IsFull() const { return from == minimum && to == maximum; }
  // A tick typed into or stepped in one end, within the bounds (a bound
  // below 0 bounds nothing); when the ends cross, the other end follows.
  void TakeTick(bool fromEnd, int32_t tick);
  // What the tracks list does when the range changed: a range with no
  // track gets tracks, an empty range loses them.
  enum class ETrackSync { kKeep, kSelect, kDeselect };
  ETrackSync SyncTracks(int selectedTracks) const;
};

// ---- pitch lists (127 first)
inline int PitchListEntry(int pitch) {
  return 127 - pitch;
}
inline int PitchOfListEntry(int entry) {
  return 127 - entry;
}

// ---- new event
struct TMidiEventKindItem {
  uint32_t status;
  std::string name;
};
// The kinds offered for a filter mask, in the dialog's order.
std::vector<TMidiEventKindItem> MidiNewEventKinds(uint16_t mask);
struct TMidiSubtypeItem {
  int32_t value;
  std::string name;
};
// Controllers for 0xB0, meta types for 0xFF (end of track never; on the
// master track of a score only tempo and time signature); none otherwise.
std::vector<TMidiSubtypeItem> MidiNewEventSubtypes(uint32_t status, bool scorePresent,
                                                   bool masterTrack);
