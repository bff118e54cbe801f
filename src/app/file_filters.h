#pragma once
// The filter lists of the file dialogs: RCDATA resources of pairs of
// zero-terminated strings (display name, patterns separated by ";"), ended
// by an empty string.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TFileDialogFilter {
  std::string name;
  std::string patterns;
  bool operator==(const TFileDialogFilter&) const = default;
};

// The pairs up to the empty string or the end of the data; a name without
// its pattern is dropped.
std::vector<TFileDialogFilter> ParseFileDialogFilters(const uint8_t* data, size_t size);
// The list of an RCDATA resource; empty when it is missing.
std::vector<TFileDialogFilter> LoadFileDialogFilters(uint32_t rcdataId);
