// Times the NIFF import of a long score (bench/long_score.h): the score is
// laid out and composed as NIFF once, then the file's bytes are imported as
// a new part of an empty score, as opening the ".nif" file does.
#include <cstdio>
#include <memory>
#include <string>

#include "history/operation_manager.h"
#include "interchange/niff/niff_export.h"
#include "interchange/niff/niff_import.h"
#include "long_score.h"

int main() {
  nv::test::CTestDocument source;
  CScore& score = bench::BuildLongScore(source);
  PrepareNiffExport(score);
  TNiffBytes bytes;
  std::string error;
  if (!ComposeNiffFile(score, 0, &bytes, &error)) {
    std::fprintf(stderr, "niff_import_bench: %s\n", error.c_str());
    return 1;
  }
  nv::test::CTestDocument target;
  target.SetScore(std::make_unique<CScore>());
  COperationManager manager(&target, nullptr, &target.GetIdCounter());
  manager.SetScoreOverride(target.GetScore());
  bool added = false;
  const double time = bench::Milliseconds([&] {
    CNiffImport import(*target.GetScore());
    added = import.ImportBuffer(manager, bytes, "niff_import_bench.nif");
  });
  if (!added) {
    std::fprintf(stderr, "niff_import_bench: the import refused the file\n");
    return 1;
  }
  std::printf("niff_import_bench: %d bars, %zu bytes of NIFF imported in %.2f ms\n", bench::kBars,
              bytes.size(), time);
  return 0;
}
