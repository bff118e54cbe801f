#pragma once
// What a recognition run needs of whoever started it: the progress row of
// each worker, the pages-done counter, the abort flag, and the questions a
// worker must ask the user. The application answers them through its
// multi-worker progress dialog and the main thread; the recognise tool on
// the console. Workers call these under the run's lock.
#include <cstdint>
#include <string>

#include "recognition/control/recog_message.h"

class CScoreBuilder;
class IProgress;

class IRecogHost {
 public:
  virtual ~IRecogHost() = default;

  // The number of workers to start (one per processor).
  virtual int GetWorkerCount() const = 0;
  // The progress row of a worker; never null for 0 .. count - 1.
  virtual IProgress& GetRow(int index) = 0;
  // An empty status text and one step.
  virtual void ResetRow(int index) = 0;
  virtual void CountPageDone() = 0;
  virtual bool IsAborted() const = 0;
  // Cancels every row and sets the abort flag.
  virtual void CancelAll() = 0;

  // The resolution a page states cannot be used: new values in dpi, or
  // false (the page keeps what it states).
  virtual bool AskResolution(const std::string& fileName, int32_t pageNumber, int32_t* xDpi,
                             int32_t* yDpi) = 0;
  // A page failed (the text says why): true goes on, false ends the run.
  // With pages left the user chooses; without, the message is only told.
  virtual bool ConfirmPageFailure(const std::string& text, const std::string& caption,
                                  bool pagesLeft) = 0;
  // What the engine had to tell the user about a page.
  virtual void ShowMessages(const TRecogMessages& messages) = 0;
  // A page with this many staves was recognised into the builder's page
  // score in this time.
  virtual void PageRecognised(const std::string& /*title*/, double /*seconds*/, int /*staves*/,
                              const CScoreBuilder& /*builder*/) {}
};
