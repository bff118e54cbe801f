// Arbitrary bytes as a saved page layouts file: the reader either takes
// whole layouts or falls back to the presets, and what it took writes back
// to a file it reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "dialogs/page_templates.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  const nv::TPageTemplates read = nv::ReadPageTemplates(bytes);
  if (read.status != nv::TPageTemplates::kLoaded) return 0;
  const nv::TPageTemplates again = nv::ReadPageTemplates(nv::EncodePageTemplates(read.layouts));
  if (again.status != nv::TPageTemplates::kLoaded || again.layouts != read.layouts) std::abort();
  return 0;
}
