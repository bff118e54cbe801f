// Times the recognition of one dense 300-dpi page of notes on one worker,
// stage by stage: page preparation (staves and barlines), then each
// progress step of the symbol pass (the note stages are the zone scan with
// stem pass A, stem pass B with the note pass, and the emission).
#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_measures.h"
#include "recognition/freesymbols/note_pages.h"
#include "render/page_breaking.h"
#include "support/qt_app.h"
#include "support/test_document.h"

namespace {

// Keeps the processor time at every step of the symbol pass; the steps of
// a range inside it (the text regions read) count in the step holding
// them.
class CStepClock : public IProgress {
 public:
  void PushRange(int) override {
    if (depth++ == 0) marks.push_back(nv::bench::TCpuClock::now());
  }
  void Step(int) override {
    if (depth == 1) marks.push_back(nv::bench::TCpuClock::now());
  }
  void PopRange() override { --depth; }
  void SetStatusText(const std::string&) override {}
  bool IsCancelled() const override { return false; }
  std::vector<nv::bench::TCpuClock::time_point> marks;
  int depth = 0;
};

constexpr const char* kSteps[] = {"text regions",
                                  "signs: buffers",
                                  "clefs, keys, times",
                                  "sign changes",
                                  "time levels",
                                  "frames, lost symbols",
                                  "zones, scan, pass A",
                                  "pass B, note pass",
                                  "erase",
                                  "second stage",
                                  "arcs",
                                  "emission"};

}  // namespace

int main(int argc, char** argv) {
  using namespace nv;
  // Pages are drawn without a display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  nv::test::QtApp<QGuiApplication>();
  layout::InstallPageLayout();
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  nv::test::CTestDocument document;
  CScore score;
  score.SetDocument(&document);
  COperationManager direct(&document, nullptr, &document.GetIdCounter());
  // Two staves a system over enough bars to fill the first page.
  nv::test::BuildNotesScore(score, direct, 2, 40);
  TImagePtr page = nv::test::DrawScorePage(score, 0, 0);
  if (!page) {
    std::fprintf(stderr, "no page drawn (%d pages)\n", render::CountPages(score, 0));
    return 1;
  }

  std::vector<double> total(std::size(kSteps) + 1, 0.0);
  nv::test::TRecall recall;
  for (int round = 0; round < rounds; ++round) {
    test::BuilderFixture fixture;
    CRecogEngine engine;
    CStepClock clock;
    const auto start = nv::bench::TCpuClock::now();
    // Text recognition on, as a page with words and lyrics is read.
    TRecogOptions options;
    options.Set(515, 1);
    test::RecognisePage(page.get(), fixture, engine, &clock, options);
    if (clock.marks.size() != std::size(kSteps) + 1) return 2;
    total[0] += nv::bench::Seconds(clock.marks[0] - start);
    for (size_t i = 0; i < std::size(kSteps); ++i)
      total[i + 1] += nv::bench::Seconds(clock.marks[i + 1] - clock.marks[i]);
    recall = nv::test::CompareHeads(*score.GetParts().front(), 0, *fixture.builder);
  }
  std::printf(
      "symbol pass on a page of %d noteheads (%d found, %d right), mean of %d rounds, processor "
      "time:\n",
      recall.truth, recall.found, recall.right, rounds);
  std::printf("  %-22s %8.2f ms\n", "page preparation", 1000 * total[0] / rounds);
  double pass = 0;
  for (size_t i = 0; i < std::size(kSteps); ++i) {
    std::printf("  %-22s %8.2f ms\n", kSteps[i], 1000 * total[i + 1] / rounds);
    pass += total[i + 1];
  }
  std::printf("  %-22s %8.2f ms\n", "symbol pass", 1000 * pass / rounds);
  nv::SetPartLayouter(nullptr);
  return 0;
}
