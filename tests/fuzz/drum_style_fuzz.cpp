// Arbitrary bytes through the drum style reader, with and without notes; a
// style that reads is encoded again and must read back to the same entry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "model/drum_style_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  TAutoDrumTrackEntry header;
  DecodeDrumStyle(bytes, false, header);
  TAutoDrumTrackEntry entry;
  if (!DecodeDrumStyle(bytes, true, entry)) return 0;
  TAutoDrumTrackEntry again;
  if (!DecodeDrumStyle(EncodeDrumStyle(entry), true, again) || !(again == entry)) std::abort();
  return 0;
}
