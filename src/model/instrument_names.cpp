#include "model/instrument_names.h"

#include "platform/string_table.h"

namespace {

// The strings that name a range of numbers under one scheme.
struct NameRange {
  int scheme;
  uint32_t firstString;
  int32_t first;
  int32_t last;
};
constexpr NameRange kNameRanges[] = {
    {0, 22001, 0, 127},  {1, 22129, 0, 127},  {2, 22001, 0, 127},
    {3, 22001, 0, 127},  {7, 22301, 35, 81},  {8, 22301, 35, 81},
    {9, 22301, 35, 81},
};

std::string NameInScheme(int32_t number, int scheme) {
  std::string name;
  // The custom names are a user library of their own; until it is loaded
  // they read as numbers.
  for (const NameRange& range : kNameRanges)
    if (range.scheme == scheme && number >= range.first && number <= range.last)
      name = nv::LoadResString(range.firstString + static_cast<uint32_t>(number - range.first));
  if (name.empty()) name = " - " + std::to_string(number + 1) + " - ";
  return name;
}

}  // namespace

std::string GetInstrumentName(int32_t program, int scheme) {
  return NameInScheme(program, scheme);
}

std::string GetDrumName(int32_t key, int scheme) {
  return NameInScheme(key, scheme);
}
