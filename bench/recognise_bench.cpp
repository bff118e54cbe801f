// Times a whole recognition job on one worker over 300-dpi A4 pages of
// music, level and turned by 1.5 degrees: from loading the page images to
// the merged score and the clean-up.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_measures.h"
#include "imaging/image_file.h"
#include "model/score.h"
#include "platform/progress.h"
#include "recognition/control/recog_controller.h"
#include "recognition/control/recog_host.h"
#include "support/staff_page.h"
#include "support/test_document.h"

namespace {

// Answers the controller's calls without a user: one worker, no abort, and a count of finished
// pages that TimeJob reads back after the run.
class CQuietHost : public IRecogHost {
 public:
  int GetWorkerCount() const override { return 1; }
  IProgress& GetRow(int) override { return m_row; }
  void ResetRow(int) override {}
  void CountPageDone() override { ++pages; }
  bool IsAborted() const override { return false; }
  void CancelAll() override {}
  // Returns false and leaves both output values unwritten.
  bool AskResolution(const std::string&, int32_t, int32_t*, int32_t*) override { return false; }
  bool ConfirmPageFailure(const std::string&, const std::string&, bool) override {
    ++failures;
    return true;
  }
  void ShowMessages(const TRecogMessages&) override {}
  int pages = 0;
  int failures = 0;

 private:
  CNullProgress m_row;
};

// Seconds of processor time per page for the job over the file's pages.
double TimeJob(const std::string& path, int pageCount, int* recognised) {
  // Declared before the score, which keeps a pointer to it, so the document is destroyed after the
  // score on every way out.
  nv::test::CTestDocument document;
  auto target = std::make_unique<CScore>();
  target->SetDocument(&document);
  const auto start = nv::bench::TCpuClock::now();
  {
    // The inner scope destroys the controller, host and job before the clock is read again, so
    // their clean-up counts in the time.
    CRecogList job;
    // Page numbers start at 1; GetImage is called here so that loading falls inside the timed
    // span.
    for (int page = 1; page <= pageCount; ++page)
      job.Add(std::make_unique<CRecogItem>(path, page))->GetImage();
    CQuietHost host;
    CRecogController controller(target.get(), &job, {});
    controller.Run(host);
    *recognised = host.pages;
  }
  // Freed by hand so that the score's destruction is timed too.
  target.reset();
  return nv::bench::Seconds(nv::bench::TCpuClock::now() - start) / pageCount;
}

}  // namespace

int main() {
  constexpr int kPages = 4;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "recognise_bench";
  std::filesystem::create_directories(dir);
  nv::TImagePtr level = nv::test::DrawMusicPage(23);
  nv::TImagePtr turned = nv::test::TurnPage(level.get(), 1.5);
  for (const auto& [name, page] :
       {std::pair{"level", level.get()}, std::pair{"turned", turned.get()}}) {
    // Four pointers to one drawn page, still owned by level or turned, give a file of four
    // identical pages.
    std::vector<TImage*> pages(kPages, page);
    const std::string path = (dir / (std::string(name) + ".tif")).string();
    if (nv::SaveImages(path, pages.data(), kPages, nv::kSaveTiffG4) != 0) return 1;
    int recognised = 0;
    double best = 1e9;
    // The fastest round is kept, but recognised is overwritten each time, so the printed count is
    // the last round's.
    for (int round = 0; round < 3; ++round)
      best = std::min(best, TimeJob(path, kPages, &recognised));
    std::printf("%-6s %d of %d pages recognised, %.3f s per page (best of 3)\n", name, recognised,
                kPages, best);
  }
  // One peak for the whole process, covering the drawing of the pages and both variants.
  std::printf("peak memory %.0f MB\n", nv::bench::PeakResidentMegabytes());
  std::filesystem::remove_all(dir);
  return 0;
}
