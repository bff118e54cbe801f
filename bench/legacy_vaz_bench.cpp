// Converting a large old VAZ file (version 299): two parts, 2,000 bars each,
// every bar holding records of every kind, written by the tests' writer of
// the old layout and read through the whole load sequence. Prints the best
// time of several runs (run it on one core, e.g. taskset -c 0).
//   legacy_vaz_bench [bars] [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "model/part.h"
#include "model/score.h"
#include "model/system_manager.h"
#include "platform/progress.h"
#include "support/legacy_vaz_builder.h"
#include "support/test_document.h"
#include "vazfile/vaz_reader.h"

int main(int argc, char** argv) {
  const int bars = argc > 1 ? std::max(2, std::atoi(argv[1])) : 2000;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  // Two bars a system, ten systems a page.
  constexpr int kSystemsPerPage = 10;
  const int pages = (bars / 2 + kSystemsPerPage - 1) / kSystemsPerPage;
  const std::vector<uint8_t> file =
      nv::test::WriteLegacyVaz(nv::test::LegacySampleScore(299, pages, kSystemsPerPage));
  double best = 1e9;
  int loadedBars = 0;
  for (int run = 0; run < runs; ++run) {
    nv::test::CTestDocument document;
    auto score = std::make_unique<CScore>();
    CVazReader reader(file, &document);
    CNullProgress progress;
    const auto start = std::chrono::steady_clock::now();
    const bool loaded = score->OpenFromBuffer(&document, reader, progress).Loaded();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!loaded) {
      std::fprintf(stderr, "legacy_vaz_bench: the file did not load\n");
      return 1;
    }
    loadedBars = score->GetParts()[0]->GetSystemCount();
    best = std::min(best, took.count());
  }
  std::printf("old file of %zu bytes, %d bars a part: converted in %.3f s (best of %d)\n",
              file.size(), loadedBars, best, runs);
  return 0;
}
