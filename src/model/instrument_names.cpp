/*
 * Answers the name of a program or drum key from one of two sources: string resources picked
 * through a table of number ranges, or two custom tables held in memory. The custom tables are the
 * only changing state; they start as the General MIDI names, and every access to them is made with
 * NamesMutex held. Reading a custom file or resetting builds a full new set first and then swaps
 * it in under the lock.
 */
#include "model/instrument_names.h"

#include <array>
#include <mutex>
#include <string_view>

#include "platform/ini_file.h"
#include "platform/string_table.h"

namespace {

using namespace nv::name_scheme;

// Which strings name which numbers under each scheme: {scheme, name string,
// first name string (0 for none or a custom table), first and count of the
// numbers with a name}.
struct TInstrumentNameScheme {
  int scheme;
  uint32_t nameString;
  uint32_t firstString;
  int32_t first;
  int32_t count;
};
// Row 7 names keys 35 to 81 (35 + 47 is the first one past the end), so key 36 is string 22302.
// Rows 5 and 11 have a count but no first string, so NameInScheme finds nothing in them.
constexpr TInstrumentNameScheme kSchemes[kSchemeCount] = {
    {0, 20756, 22001, 0, 128}, {1, 20757, 22129, 0, 128}, {2, 20758, 22001, 0, 128},
    {3, 20759, 22001, 0, 128}, {4, 20760, 0, 0, 0},       {5, 20761, 0, 0, 128},
    {6, 20762, 0, 0, 0},       {7, 20763, 22301, 35, 47}, {8, 20764, 22301, 35, 47},
    {9, 20765, 22301, 35, 47}, {10, 20766, 0, 0, 0},      {11, 20767, 0, 0, 128},
};

constexpr std::string_view kInstrumentSection = "InstrumentNames";
constexpr std::string_view kDrumSection = "DrumNames";

struct TCustomNames {
  std::array<std::string, kNameCount> instruments;
  std::array<std::string, kNameCount> drums;
};

// The tables are read by the MIDI side's threads as well as the UI.
std::mutex& NamesMutex() {
  static std::mutex mutex;
  return mutex;
}

TCustomNames StandardNames();

// Until a file is loaded the custom names are the General MIDI ones.
TCustomNames& CustomNames() {
  // The first call builds the names while its caller already holds NamesMutex, which is not
  // recursive. StandardNames and what it calls must therefore never take that lock.
  static TCustomNames names = StandardNames();
  return names;
}

bool InRange(int32_t number) {
  return number >= 0 && number < kNameCount;
}

std::string NumericName(int32_t number) {
  return " - " + std::to_string(number + 1) + " - ";
}

// The number is not checked here: one outside the scheme's range, or one whose string comes back
// empty, gets the numeric form. Key 34 under scheme 7 gives " - 35 - ".
std::string NameInScheme(int32_t number, int scheme) {
  std::string name;
  for (const TInstrumentNameScheme& row : kSchemes)
    if (row.scheme == scheme && row.firstString != 0 && number >= row.first &&
        number < row.first + row.count)
      name = nv::LoadResString(row.firstString + static_cast<uint32_t>(number - row.first));
  if (name.empty()) name = NumericName(number);
  return name;
}

// Text of blanks alone becomes empty. The numeric form loses its outer blanks too: " - 35 - "
// becomes "- 35 -".
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n\v\f");
  return text.substr(first, last - first + 1);
}

TCustomNames StandardNames() {
  TCustomNames names;
  for (int32_t i = 0; i < kNameCount; ++i) {
    names.instruments[static_cast<size_t>(i)] = NameInScheme(i, kGeneralMidi);
    names.drums[static_cast<size_t>(i)] = NameInScheme(i, kGeneralMidiDrums);
  }
  return names;
}

}  // namespace

std::string GetInstrumentName(int32_t program, int scheme) {
  if (scheme == kCustomInstruments) {
    if (!InRange(program)) return std::string();
    std::lock_guard lock(NamesMutex());
    // The copy for the caller is made before the lock is released, so no reference into the shared
    // table gets out.
    return CustomNames().instruments[static_cast<size_t>(program)];
  }
  return NameInScheme(program, scheme);
}

std::string GetDrumName(int32_t key, int scheme) {
  if (scheme == kCustomDrums) {
    if (!InRange(key)) return std::string();
    std::lock_guard lock(NamesMutex());
    return CustomNames().drums[static_cast<size_t>(key)];
  }
  // Schemes other than the custom drums take the same path as programs, so scheme 5 passed here
  // answers from the custom instrument table.
  return GetInstrumentName(key, scheme);
}

std::string GetNameSchemeName(int scheme) {
  for (const TInstrumentNameScheme& row : kSchemes)
    if (row.scheme == scheme) return nv::LoadResString(row.nameString);
  return std::string();
}

void SetCustomInstrumentName(int32_t number, const std::string& name) {
  if (!InRange(number)) return;
  std::lock_guard lock(NamesMutex());
  CustomNames().instruments[static_cast<size_t>(number)] = name;
}

void SetCustomDrumName(int32_t number, const std::string& name) {
  if (!InRange(number)) return;
  std::lock_guard lock(NamesMutex());
  CustomNames().drums[static_cast<size_t>(number)] = name;
}

void ResetCustomNames() {
  // Built before the lock is taken, so other threads do not wait while 256 names are looked up.
  TCustomNames names = StandardNames();
  std::lock_guard lock(NamesMutex());
  CustomNames() = std::move(names);
}

void LoadCustomInstrumentNames(const std::filesystem::path& file) {
  if (file.empty() || !ReadCustomInstrumentFile(file)) ResetCustomNames();
}

bool WriteCustomInstrumentFile(int instrumentScheme, int drumScheme,
                               const std::filesystem::path& file, std::string* error) {
  nv::CIniFile ini;
  for (int32_t i = 0; i < kNameCount; ++i) {
    const std::string key = std::to_string(i);
    // Names are written as resolved text, whatever their scheme, so the file does not record which
    // schemes it was made from.
    ini.SetString(std::string(kInstrumentSection), key, GetInstrumentName(i, instrumentScheme));
    ini.SetString(std::string(kDrumSection), key, GetDrumName(i, drumScheme));
  }
  return ini.Write(file, error);
}

bool ReadCustomInstrumentFile(const std::filesystem::path& file) {
  nv::CIniFile ini;
  if (!ini.Read(file)) return false;
  // Filled apart from the shared tables, so other threads see either all the old names or all the
  // new ones.
  TCustomNames names;
  for (int32_t i = 0; i < kNameCount; ++i) {
    const std::string key = std::to_string(i);
    names.instruments[static_cast<size_t>(i)] =
        Trimmed(ini.GetString(std::string(kInstrumentSection), key));
    names.drums[static_cast<size_t>(i)] = Trimmed(ini.GetString(std::string(kDrumSection), key));
  }
  std::lock_guard lock(NamesMutex());
  CustomNames() = std::move(names);
  return true;
}
