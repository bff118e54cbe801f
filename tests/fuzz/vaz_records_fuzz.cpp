// Arbitrary bytes through the VAZ header, the primitives and the chunk factory.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/chunk_factory.h"
#include "model/vaz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  {
    CVazReader reader(bytes, nullptr);
    if (reader.ReadHeader()) {
      ScoreObjectList objects;
      CreateChunksFromStream(objects, reader);
      DeleteObjects(objects);
    }
  }
  {
    // The primitives in a fixed mix, as body readers use them.
    CVazReader reader(bytes, nullptr);
    std::vector<ObjectId> ids;
    std::vector<uint8_t> block;
    char name[32];
    while (!reader.AtEnd()) {
      reader.ReadU8();
      reader.ReadStdString();
      reader.ReadIdList(ids);
      reader.ReadByteVector(block);
      reader.ReadStringN(name, sizeof name);
      reader.ReadU32();
    }
  }
  return 0;
}
