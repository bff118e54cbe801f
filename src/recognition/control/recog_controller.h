#pragma once
// A recognition run: one worker per processor takes the pages of the job
// list in turn, recognises each into a page score of its own without
// holding the run's lock, and leaves it in the result list; when every
// worker has ended, the page scores are merged into the target score in job
// order, whatever order the workers finished in.
//
// One lock guards the job cursor, the result list, the progress rows, the
// pages-done counter, the abort flag and the loading, rotating and releasing
// of page images. A worker holds it except while it recognises a page; it
// keeps it while the user answers a question, which is safe because the
// thread that asks the user never takes it.
#include <memory>
#include <mutex>
#include <vector>

#include "recognition/control/recog_job.h"
#include "recognition/control/recog_options.h"

class CScore;
class IRecogHost;

// The page scores of a run, in the order the pages were handed out; owns
// each builder with its page score.
class CRecogResultList {
 public:
  CRecogResultList(CScore* target, const TScoreBuilderOptions& options);
  ~CRecogResultList();
  CRecogResultList(const CRecogResultList&) = delete;
  CRecogResultList& operator=(const CRecogResultList&) = delete;

  // A page score bound to the target's document and its builder; null when
  // either cannot be made.
  CScoreBuilder* AddPage();
  void RemovePage(CScoreBuilder* builder);
  void RemoveAll();
  int GetCount() const { return static_cast<int>(m_pages.size()); }
  CScoreBuilder* GetAt(int index) const;
  // Every page score into the target in list order, then fresh ids and the
  // tidy-up of a merged score. False for an empty list.
  bool MergeInto(bool matchFromBottom);
  void GetStatistics(TRecogStatistics* statistics) const;

 private:
  struct TPage {
    std::unique_ptr<CScore> score;
    std::unique_ptr<CScoreBuilder> builder;
    ~TPage();
  };
  CScore* m_target;
  TScoreBuilderOptions m_options;
  std::vector<std::unique_ptr<TPage>> m_pages;
};

class CRecogController {
 public:
  CRecogController(CScore* target, CRecogList* job, const TRecogOptions& options);
  ~CRecogController();
  CRecogController(const CRecogController&) = delete;
  CRecogController& operator=(const CRecogController&) = delete;

  // True when at least one page score was merged.
  bool Run(IRecogHost& host);
  bool GetStatistics(TRecogStatistics* statistics) const;
  const TRecogOptions& GetOptions() const { return m_options; }
  CRecogResultList& Results() { return m_results; }

  // --- Used by the workers, always under the lock.
  std::mutex& Lock() { return m_lock; }
  IRecogHost& Host() const { return *m_host; }
  // The next page of the job with its image loaded; an entry without an
  // image on the way makes that page start a new part.
  bool GetNextPage(TRecogPage& page, int thread, bool newPart);
  bool LoadPageImage(TRecogPage& page, int thread);
  // Turns the page by -atan(1 / skew) and loads it again.
  bool RotateAndReload(TRecogPage& page, int thread, int32_t skew);
  // Enlarges the page to `dpi` (its resolution stated with it) and loads it
  // again.
  bool EnlargeAndReload(TRecogPage& page, int thread, int32_t dpi);
  // Unloads the page image; false when there is none.
  bool ReleasePage(TRecogPage& page);
  void ResetThreadProgress(int index);
  void CountPageDone();
  bool IsAborted() const;
  // Whether pages of the job wait for a worker.
  bool HasPagesLeft() const { return m_job && m_job->HasPagesLeft(); }

 private:
  CRecogList* m_job;
  TRecogOptions m_options;
  CRecogResultList m_results;
  IRecogHost* m_host = nullptr;
  std::mutex m_lock;
};

namespace nv::recognition {

// Resolutions a page may state without being questioned, in dpi.
inline constexpr int kLowestPageDpi = 100;
inline constexpr int kHighestPageDpi = 1200;
// Degrees per radian.
inline constexpr double kDegreesPerRadian = 57.29577950560105;

// The turn that levels a page whose staves drift one pixel per `skew`
// pixels along them, in degrees.
double LevellingAngle(int32_t skew);

}  // namespace nv::recognition
