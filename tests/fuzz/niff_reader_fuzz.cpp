// NIFF files, however damaged, through the reader and the import: a file is
// refused with its message or becomes a part, and nothing is read outside
// the file's bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "history/operation_manager.h"
#include "interchange/niff/niff_import.h"
#include "model/score.h"
#include "support/test_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nv::test::CTestDocument document;
  document.SetScore(std::make_unique<CScore>());
  COperationManager manager(&document, nullptr, &document.GetIdCounter());
  manager.SetScoreOverride(document.GetScore());
  CNiffImport import(*document.GetScore());
  import.ImportBuffer(manager, std::vector<uint8_t>(data, data + size), "fuzz.nif");
  return 0;
}
