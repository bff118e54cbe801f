#include "app/file_filters.h"

#include <cstring>

#include "app/resource_data.h"

std::vector<TFileDialogFilter> ParseFileDialogFilters(const uint8_t* data, size_t size) {
  std::vector<TFileDialogFilter> filters;
  const char* text = reinterpret_cast<const char*>(data);
  size_t at = 0;
  // The next zero-terminated string; false at the end of the data or of a
  // string that runs off it.
  auto next = [&](std::string& out) {
    if (at >= size) return false;
    const void* end = std::memchr(text + at, '\0', size - at);
    if (!end) return false;
    const size_t length = static_cast<const char*>(end) - (text + at);
    out.assign(text + at, length);
    at += length + 1;
    return true;
  };
  TFileDialogFilter filter;
  while (next(filter.name) && !filter.name.empty() && next(filter.patterns))
    filters.push_back(filter);
  return filters;
}

std::vector<TFileDialogFilter> LoadFileDialogFilters(uint32_t rcdataId) {
  CResourceData resource(rcdataId);
  return ParseFileDialogFilters(resource.GetData(), resource.GetSize());
}
