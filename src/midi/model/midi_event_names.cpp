/*
 * Turns MIDI numbers into display text: event and controller names, pitches, column titles,
 * values, durations and key signatures. Type names come from constant tables that pair a number
 * with a string id; FindName searches them and LoadResString fetches the text.
 * GetAllTypeColumnNames walks the same tables, so a row added to one also shows up in its list.
 * FormatPitchName and SplitPitch both rest on KeyStep, which numbers the keys so that half the
 * step gives the white key and an odd step means a black one.
 */
#include "midi/model/midi_event_names.h"

#include <algorithm>

#include "midi/model/midi.h"
#include "midi/model/midi_system.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace {

struct NamedValue {
  int32_t value;
  uint32_t stringId;
};

// Rows match the whole value, so a status with channel bits in it, such as 0x93, finds no row.
// 0xF0 and 0xF7 share one string.
constexpr NamedValue kStatusNames[] = {
    {0x80, 20485}, {0x90, 20484}, {0xA0, 20486}, {0xB0, 20487}, {0xC0, 20488},
    {0xD0, 20489}, {0xE0, 20490}, {0xF0, 20491}, {0xF7, 20491}, {0xFF, 20492},
};

constexpr NamedValue kMetaTypeNames[] = {
    {0x00, 20506}, {0x01, 20507}, {0x02, 20508}, {0x03, 20509}, {0x04, 20510}, {0x05, 20511},
    {0x06, 20512}, {0x07, 20513}, {0x08, 20542}, {0x09, 20541}, {0x20, 20514}, {0x21, 20540},
    {0x2F, 20515}, {0x51, 20516}, {0x54, 20517}, {0x58, 20518}, {0x59, 20519}, {0x7F, 20520},
};
constexpr uint32_t kUndefinedMetaType = 20521;

constexpr NamedValue kSysExTypeNames[] = {
    {0xF0, 20491}, {0xF1, 20493}, {0xF2, 20494}, {0xF3, 20495}, {0xF6, 20481}, {0xF7, 20482},
    {0xF8, 20498}, {0xFA, 20500}, {0xFB, 20501}, {0xFC, 20502}, {0xFE, 20504}, {0xFF, 20505},
};
constexpr uint32_t kSimpleSysExType = 20496;

constexpr uint32_t kFirstControllerName = 20580;

// Steps of a key within its octave with a gap after E, so that every white
// key is even: C 0, C# 1, D 2, D# 3, E 4, F 6, F# 7, G 8, G# 9, A 10,
// A# 11, B 12.
int32_t KeyStep(int32_t key) {
  // The remainder of a negative key would be negative (-1 % 12 is -1), so both callers raise the
  // key to 0 first.
  const int32_t step = key % 12;
  return step >= 5 ? step + 1 : step;
}

// A linear scan that answers the first match. The row belongs to a constant table, so the pointer
// stays valid.
template <size_t N>
const NamedValue* FindName(const NamedValue (&table)[N], int32_t value) {
  for (const NamedValue& row : table)
    if (row.value == value) return &row;
  return nullptr;
}

}  // namespace

std::string GetStatusName(uint32_t status) {
  const NamedValue* row = FindName(kStatusNames, static_cast<int32_t>(status));
  // An unknown status gives empty text, whereas unknown meta and sysex types get a generic name.
  return row ? nv::LoadResString(row->stringId) : std::string();
}

std::string GetMetaTypeName(int32_t type) {
  const NamedValue* row = FindName(kMetaTypeNames, type);
  return nv::LoadResString(row ? row->stringId : kUndefinedMetaType);
}

std::string GetSysExTypeName(int32_t type) {
  const NamedValue* row = FindName(kSysExTypeNames, type);
  return nv::LoadResString(row ? row->stringId : kSimpleSysExType);
}

// Controllers outside 0 to 127 take the name of the nearest end: 200 loads string 20580 + 127 =
// 20707, as 127 does. The names must therefore have consecutive ids.
std::string GetControllerName(int32_t controller) {
  return nv::LoadResString(kFirstControllerName +
                           static_cast<uint32_t>(std::clamp(controller, 0, 127)));
}

// Texts may repeat, because the tables share string 20491. The two fallback names are added
// separately, as no table holds them.
std::vector<std::string> GetAllTypeColumnNames() {
  std::vector<std::string> names;
  for (const NamedValue& row : kStatusNames) names.push_back(nv::LoadResString(row.stringId));
  for (const NamedValue& row : kMetaTypeNames) names.push_back(nv::LoadResString(row.stringId));
  for (const NamedValue& row : kSysExTypeNames) names.push_back(nv::LoadResString(row.stringId));
  names.push_back(nv::LoadResString(kUndefinedMetaType));
  names.push_back(nv::LoadResString(kSimpleSysExType));
  for (int32_t controller = 0; controller <= 127; ++controller)
    names.push_back(GetControllerName(controller));
  return names;
}

// Key 66 has remainder 6 and step 7: 7 / 2 picks F, the odd step adds the sharp, and 66 / 12 gives
// 5, so the text is "F#-5".
std::string FormatPitchName(int32_t key) {
  key = std::max(key, 0);
  const int32_t step = KeyStep(key);
  std::string name(1, "CDEFGAB"[step / 2]);
  if (step % 2 != 0) name += '#';
  return name + '-' + std::to_string(key / 12);
}

// A black key reports the white key below it: key 70 has step 11, giving octave 5, white index 5
// (A) and black true.
void SplitPitch(int32_t key, int32_t& octave, int32_t& whiteIndex, bool& black) {
  key = std::max(key, 0);
  const int32_t step = KeyStep(key);
  octave = key / 12;
  whiteIndex = step / 2;
  black = step % 2 != 0;
}

std::string GetBaseColumnTitle(int column, bool scoreLinked) {
  namespace title = nv::midi_title;
  switch (column) {
    case 0: return nv::LoadResString(title::kStatus);
    case 1: return nv::LoadResString(scoreLinked ? title::kVoice : title::kChannel);
    case 2: return nv::LoadResString(title::kTime);
    case 3: return nv::LoadResString(title::kDuration);
    case 4: return nv::LoadResString(title::kPitch);
    case 5:
    case 6:
    case 7:
    case 8:
    // Columns 5 to 9 count up from kP1, so those five string ids must stay consecutive.
    case 9: return nv::LoadResString(title::kP1 + static_cast<uint32_t>(column - 5));
    default: return {};
  }
}

std::string FormatNumericValue(int32_t value, int32_t min, int32_t max, bool percent) {
  // An empty or reversed range falls back to the plain number, which also keeps the division below
  // from dividing by zero.
  if (!percent || max <= min) return std::to_string(value);
  const double place = static_cast<double>(value - min) * 100.0 / (max - min);
  // Adding 0.5 before the cast rounds to the nearest whole: 64 in 0 to 127 is 50.39 and shows as
  // "50 %".
  return std::to_string(static_cast<int32_t>(place + 0.5)) + " %";
}

std::string FormatDurationText(const CMidi& midi, const CMidiSystem& bar, int32_t duration) {
  if (midi.IsTimeInTicks()) return std::to_string(duration);
  int32_t bars = 0, beats = 0, ticks = 0;
  bar.DurationToBarBeatTick(duration, bars, beats, ticks);
  return nv::FormatPrintf("%d:%d:%04d", bars, beats, ticks);
}

std::string FormatHexBytes(const std::vector<uint8_t>& bytes) {
  std::string text;
  // Each byte brings its own trailing space, so the text ends in one unless there are no bytes.
  for (uint8_t byte : bytes) text += nv::FormatPrintf("%02X ", byte);
  return text;
}

std::string FormatKeySignature(int32_t sharpsOrFlats) {
  if (sharpsOrFlats < 0) return std::to_string(-sharpsOrFlats) + " b";
  if (sharpsOrFlats > 0) return std::to_string(sharpsOrFlats) + " #";
  return "C";
}

std::string FormatTonality(int32_t tonality) {
  return nv::LoadResString(tonality != 0 ? IDS_MINOR : IDS_MAJOR);
}
