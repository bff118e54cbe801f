// Arbitrary bytes through the VAZ header, the primitives, the chunk factory
// and the whole score load sequence.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/notevander4_doc.h"
#include "model/score.h"
#include "platform/progress.h"
#include "vazfile/chunk_factory.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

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
    // The load proper, on this thread, as the document's worker runs it. A
    // fresh document for every input: nothing carries over between runs.
    CNotevander4Doc document;
    CVazReader reader(bytes, &document);
    auto score = std::make_unique<CScore>();
    CNullProgress progress;
    if (score->OpenFromBuffer(&document, reader, progress).Loaded()) {
      CVazWriter writer;
      score->Write(writer);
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
