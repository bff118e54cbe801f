// Times the barline search of 300-dpi A4 pages (after stave finding, which
// is not timed): a page of single staves of music, and a page of braced
// grand staves whose barlines cross the gaps.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "recognition/control/recognition_test_support.h"

namespace {

nv::TImagePtr DrawGrandStaffPage() {
  nv::TImagePtr page = nv::test::BlankPage();
  for (int top = 250; top + 500 < 3400; top += 620) {
    const int bottom = nv::test::StaffBottom(top + 280, 23);
    for (int staff : {top, top + 280}) nv::test::DrawStaff(page.get(), 200, staff, 2300, 23);
    for (int x = 200; x < 2290; x += 350) nv::test::DrawBarline(page.get(), x, top, bottom);
    nv::test::DrawBarline(page.get(), 2297, top, bottom);
    nv::test::DrawBrace(page.get(), 192, top, bottom);
  }
  return page;
}

int Time(const char* name, const TImage* page) {
  CRecogEngine engine;
  constexpr int kRounds = 20;
  double best = 1e9;
  int barlines = 0;
  for (int round = 0; round < kRounds; ++round) {
    if (!nv::test::PreparePage(engine, page)) return 1;
    const auto start = std::chrono::steady_clock::now();
    if (!engine.GetBarlines()) return 1;
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
    barlines = 0;
    for (int s = 0; s < engine.StaveTable()->count; ++s)
      barlines += engine.BarlineTable()->rows[s].Count() - 1;
  }
  std::printf("%s: staves %d, barlines %d, barline search %.2f ms (best of %d)\n", name,
              engine.StaveTable()->count, barlines, best, kRounds);
  return 0;
}

}  // namespace

int main() {
  const nv::TImagePtr music = nv::test::DrawMusicPage(23);
  const nv::TImagePtr grand = DrawGrandStaffPage();
  return Time("single staves", music.get()) | Time("grand staves", grand.get());
}
