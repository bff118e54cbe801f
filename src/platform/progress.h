#pragma once
// Progress of a long operation as the working code reports it: nested ranges
// of steps, a status line, and the user's request to cancel. The application
// runs such work on a worker thread under its progress dialog; code below it
// only reports through this interface.
#include <string>

class IProgress {
 public:
  virtual ~IProgress() = default;
  // Divides the current step into `steps` sub-steps until PopRange.
  virtual void PushRange(int steps) = 0;
  virtual void Step(int steps = 1) = 0;
  virtual void PopRange() = 0;
  virtual void SetStatusText(const std::string& text) = 0;
  virtual bool IsCancelled() const = 0;
};

// Progress that nobody watches (tests, tools, nested private loads).
class CNullProgress : public IProgress {
 public:
  void PushRange(int) override {}
  void Step(int) override {}
  void PopRange() override {}
  void SetStatusText(const std::string&) override {}
  bool IsCancelled() const override { return false; }
};
