// Times the barline search of a 300-dpi A4 page of music (after stave
// finding, which is not timed).
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "recognition/control/recognition_test_support.h"

int main() {
  nv::TImagePtr page = nv::test::DrawMusicPage(23);
  CRecogEngine engine;
  constexpr int kRounds = 20;
  double best = 1e9;
  int barlines = 0;
  for (int round = 0; round < kRounds; ++round) {
    if (!nv::test::PreparePage(engine, page.get())) return 1;
    const auto start = std::chrono::steady_clock::now();
    if (!engine.GetBarlines()) return 1;
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
    barlines = 0;
    for (int s = 0; s < engine.StaveTable()->count; ++s) barlines += engine.BarlineTable()->rows[s].Count() - 1;
  }
  std::printf("staves %d, barlines %d, barline search %.2f ms (best of %d)\n", engine.StaveTable()->count, barlines,
              best, kRounds);
  return 0;
}
