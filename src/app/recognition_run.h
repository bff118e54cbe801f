#pragma once
// The document's side of a recognition run: the job list of a saved scan,
// the page images loaded before the run, and the run's host over the
// multi-worker progress job and the main thread's questions.
#include <memory>
#include <string>

#include "app/recognition_job.h"
#include "recognition/control/recog_host.h"
#include "recognition/control/recog_job.h"

class CMultithreadProgressJob;

// The job list of the entries: a title entry carries an empty group list.
std::unique_ptr<CRecogList> MakeRecogList(const TRecognitionJob& job);
// The pages of a job (its headers are not); the work of the progress rows.
int RecognitionPageCount(const CRecogList& list);
// The new document's name: the first header's name with ".vaz".
std::string RecognitionDocumentName(const CRecogList& list);
// Reads the image of every page entry (headers have none) for the largest
// page size of those with a trusted resolution, and lets it go again but
// for the first few pages: the run reads each other page when its turn
// comes. The number of pages whose image could be read.
int LoadRecognitionImages(CRecogList& list);

class CProgressJobRecogHost : public IRecogHost {
 public:
  explicit CProgressJobRecogHost(CMultithreadProgressJob& job) : m_job(job) {}

  int GetWorkerCount() const override;
  IProgress& GetRow(int index) override;
  void ResetRow(int index) override;
  void CountPageDone() override;
  bool IsAborted() const override;
  void CancelAll() override;
  bool AskResolution(const std::string& fileName, int32_t pageNumber, int32_t* xDpi,
                     int32_t* yDpi) override;
  bool ConfirmPageFailure(const std::string& text, const std::string& caption,
                          bool pagesLeft) override;
  void ShowMessages(const TRecogMessages& messages) override;

 private:
  CMultithreadProgressJob& m_job;
};
