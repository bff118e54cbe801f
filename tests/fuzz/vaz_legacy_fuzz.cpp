// Arbitrary bytes through the reader of old VAZ files (versions below 512)
// and the rest of the load sequence. The first byte picks the version, so
// that every layout gets its share of inputs whatever the header bytes are.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/notevander4_doc.h"
#include "model/score.h"
#include "platform/progress.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {

constexpr uint16_t kFirstVersion = 264;
constexpr uint16_t kVersionCount = 37;  // 264 to 300

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint16_t version = static_cast<uint16_t>(kFirstVersion + data[0] % kVersionCount);
  std::vector<uint8_t> bytes{
      'V', 'A', 'Z', ' ', static_cast<uint8_t>(version >> 8), static_cast<uint8_t>(version & 0xff)};
  bytes.insert(bytes.end(), data + 1, data + size);
  CNotevander4Doc document;
  CVazReader reader(std::move(bytes), &document);
  auto score = std::make_unique<CScore>();
  CNullProgress progress;
  if (score->OpenFromBuffer(&document, reader, progress).Loaded()) {
    CVazWriter writer;
    score->Write(writer);
  }
  return 0;
}
