#pragma once
// The edit host of the editor tests: messages and questions are counted and
// answered as told, and long work runs on a thread of its own while the
// calling thread waits, as under the program's progress window, so that the
// thread-sanitizer build sees what the work touches.
#include <cstdint>
#include <functional>
#include <thread>

#include "editor/score_edit_view.h"
#include "platform/progress.h"

namespace nv::test {

class CWorkerHost : public IEditHost {
 public:
  explicit CWorkerHost(bool answer = false) : m_answer(answer) {}
  void ShowMessage(uint32_t) override { ++messages; }
  bool AskYesNo(uint32_t) override { return m_answer; }
  int RunWithProgress(const std::function<int(IProgress&)>& work) override {
    ++runs;
    int result = 0;
    std::thread worker([&] {
      CNullProgress progress;
      result = work(progress);
    });
    worker.join();
    return result;
  }
  int runs = 0;
  int messages = 0;

 private:
  bool m_answer;
};

}  // namespace nv::test
