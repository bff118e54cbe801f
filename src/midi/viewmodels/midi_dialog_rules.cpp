/*
 * Turns what the user picks or types in the small MIDI dialogs into checked values, with no window
 * code involved. The number helpers come in two sorts: predicates that judge a text while it is
 * still being typed, and functions that force a finished value into range. The selection range and
 * the track list steer each other through a pair of methods that settle on a common state. The
 * lists for a new event are built afresh on each call from a fixed table and from name lookups, so
 * nothing is kept between calls.
 */
#include "midi/viewmodels/midi_dialog_rules.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "midi/model/midi_event_names.h"
#include "midi/model/midi_status.h"
#include "platform/profile_store.h"
#include "platform/string_table.h"

namespace {

// These three strings are the keys of the stored settings; with another spelling, values already
// saved would no longer be found.
constexpr const char* kMidiDevicesSection = "Midi Devs";
constexpr const char* kMidiInputNamesEntry = "InpDevNames";
constexpr const char* kMidiOutputNamesEntry = "OutDevNames";
constexpr int32_t kTranspositionLimit = 64;
constexpr uint32_t kUndefinedControllerText = 20583;
constexpr uint32_t kUndefinedMetaText = 20521;

// The kinds of the new-event dialog in its order, with the mask bits that
// offer each: the first entry covers both note bits.
struct TNewEventKindRow {
  uint32_t status;
  uint16_t maskBits;
};
// Row order is the order of the offered list. SysEx and SysCommon share bit 0x10, so they appear
// or vanish together.
constexpr TNewEventKindRow kNewEventKindRows[] = {
    {nv::midi_status::kNoteOn, 0x3},
    {nv::midi_status::kControlChange, 0x4},
    {nv::midi_status::kSysEx, 0x10},
    {nv::midi_status::kSysCommon, 0x10},
    {nv::midi_status::kProgramChange, 0x20},
    {nv::midi_status::kKeyPressure, 0x40},
    {nv::midi_status::kChannelPressure, 0x80},
    {nv::midi_status::kPitchBend, 0x100},
    {nv::midi_status::kMeta, 0x8},
};

// True for an empty text as well, so callers test for emptiness themselves. The unsigned char
// parameter matters because isdigit is undefined for negative char values.
bool AllDigits(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; });
}

}  // namespace

std::vector<int> ApplyMidiMapperExclusion(const std::vector<int>& selectedRows) {
  if (selectedRows.empty()) return {0};
  // Rows {0, 2} become {0}, while {2, 3} pass unchanged. A lone 0 falls through and is returned as
  // it came.
  if (selectedRows.size() > 1 &&
      std::find(selectedRows.begin(), selectedRows.end(), 0) != selectedRows.end())
    return {0};
  return selectedRows;
}

std::string MidiDeviceNamesText(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += name + "\n";
  return text;
}

void StoreMidiDeviceNames(nv::CProfileStore& store, const std::string& inputNames,
                          const std::string& outputNames) {
  store.WriteProfileString(kMidiDevicesSection, kMidiInputNamesEntry, inputNames);
  store.WriteProfileString(kMidiDevicesSection, kMidiOutputNamesEntry, outputNames);
}

// Clamps in 64 bits before narrowing, so a huge typed number ends at 127 instead of wrapping.
int32_t ClampMetronomeValue(int64_t typed) {
  return static_cast<int32_t>(std::clamp<int64_t>(typed, 0, 127));
}

bool IsTranspositionText(const std::string& text) {
  size_t at = text.find_first_not_of(' ');
  if (at == std::string::npos) return false;
  if (text[at] == '+' || text[at] == '-') ++at;
  const std::string digits = text.substr(at);
  // A lone sign leaves no digits and is refused. The limit of four digits keeps atoi within range,
  // yet allows leading zeros such as "0064".
  if (digits.empty() || digits.size() > 4 || !AllDigits(digits)) return false;
  // Parses again from the first non-blank so that the sign counts: "-64" passes and "+65" fails.
  const int32_t value = std::atoi(text.c_str() + text.find_first_not_of(' '));
  return value >= -kTranspositionLimit && value <= kTranspositionLimit;
}

bool IsPositiveNumberText(const std::string& text) {
  if (text.empty()) return true;
  // Looks for a nonzero digit instead of converting, so a text of any length can be judged: "007"
  // passes, "00" does not.
  return AllDigits(text) && text.find_first_not_of('0') != std::string::npos;
}

// Leaves value untouched when it returns false.
bool ReadPositiveNumberText(const std::string& text, int32_t& value) {
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  // Stops at the first non-digit, so "12ab" gives 12. An overlong number saturates in strtoll and
  // then ends at 1000000; "0" is raised to 1.
  const long long read = std::strtoll(text.c_str(), nullptr, 10);
  value = static_cast<int32_t>(std::clamp<long long>(read, 1, 1000000));
  return true;
}

bool IsRepetitionsText(const std::string& text) {
  return !text.empty() && IsPositiveNumberText(text);
}

int32_t StepRepetitions(int32_t repetitions, bool up) {
  // A typed 250 lands on 100 whichever way it is stepped.
  return std::clamp(repetitions + (up ? 1 : -1), 1, 100);
}

TMidiPlayRangeStart MidiPlayRangeStart(int32_t firstBar, int32_t lastBar, int32_t fromBar,
                                       int32_t toBar) {
  // Only the from bar is tested; otherwise both bars are handed back as given. With bars 1 to 32,
  // a from bar of 0 gives {1, 32, true}.
  if (fromBar < firstBar) return {firstBar, lastBar, true};
  return {fromBar, toBar, false};
}

void TMidiSelectionRange::OnTracksChanged(int selectedTracks) {
  // A range counts as empty when from reaches or passes to. After either branch SyncTracks answers
  // kKeep, provided minimum lies below maximum, so the two sides do not keep triggering each
  // other.
  if (selectedTracks > 0 && from >= to) {
    from = minimum;
    to = maximum;
  } else if (selectedTracks == 0 && from < to) {
    to = from;
  }
}

// Here fromEnd picks the from side. With a range of 100 to 200 and wide bounds, taking 300 as from
// moves both ends to 300, so the range never ends up reversed.
void TMidiSelectionRange::TakeTick(bool fromEnd, int32_t tick) {
  if (minimum >= 0) tick = std::max(tick, minimum);
  if (maximum >= 0) tick = std::min(tick, maximum);
  if (fromEnd) {
    from = tick;
    if (from > to) to = from;
  } else {
    to = tick;
    if (to < from) from = to;
  }
}

// Only reports what the track list should do; neither the range nor the list is changed here.
TMidiSelectionRange::ETrackSync TMidiSelectionRange::SyncTracks(int selectedTracks) const {
  if (from < to && selectedTracks == 0) return ETrackSync::kSelect;
  if (from >= to && selectedTracks > 0) return ETrackSync::kDeselect;
  return ETrackSync::kKeep;
}

std::vector<TMidiEventKindItem> MidiNewEventKinds(uint16_t mask) {
  std::vector<TMidiEventKindItem> kinds;
  for (const TNewEventKindRow& row : kNewEventKindRows)
    if ((mask & row.maskBits) != 0) kinds.push_back({row.status, GetStatusName(row.status)});
  return kinds;
}

std::vector<TMidiSubtypeItem> MidiNewEventSubtypes(uint32_t status, bool scorePresent,
                                                   bool masterTrack) {
  std::vector<TMidiSubtypeItem> items;
  if (status == nv::midi_status::kControlChange) {
    // Loaded once ahead of the loop and used as a marker: a controller whose name equals this text
    // is left out of the list.
    const std::string undefined = nv::LoadResString(kUndefinedControllerText);
    for (int32_t controller = 0; controller < 128; ++controller) {
      std::string name = GetControllerName(controller);
      if (name != undefined) items.push_back({controller, std::move(name)});
    }
  } else if (status == nv::midi_status::kMeta) {
    const std::string undefined = nv::LoadResString(kUndefinedMetaText);
    for (int32_t type = 0; type < 128; ++type) {
      if (type == nv::meta_type::kEndOfTrack) continue;
      // Both flags are needed for the restriction; a master track without a score still gets the
      // other named types.
      if (scorePresent && masterTrack && type != nv::meta_type::kTempo &&
          type != nv::meta_type::kTimeSignature)
        continue;
      std::string name = GetMetaTypeName(type);
      if (name != undefined) items.push_back({type, std::move(name)});
    }
  }
  return items;
}
