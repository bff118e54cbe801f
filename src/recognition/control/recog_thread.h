#pragma once
// A worker of a recognition run: it owns its engine and takes pages from
// the controller until the job is exhausted, the run is aborted, or the user
// cancels at a failed page.
#include <memory>
#include <thread>

class CRecogController;
class CRecogEngine;
class CScoreBuilder;

class CRecogThread {
 public:
  CRecogThread(CRecogController& controller, int index);
  ~CRecogThread();
  CRecogThread(const CRecogThread&) = delete;
  CRecogThread& operator=(const CRecogThread&) = delete;

  // Starts the page loop on a thread of its own; false when no thread could
  // be made.
  bool Start();
  // Waits for the thread to end.
  void Join();
  // Runs the page loop on the calling thread: false when it ended on an
  // abort or a cancel, or when no page score could be made.
  bool PageLoop();
  bool GetResult() const { return m_result; }
  int GetIndex() const { return m_index; }
  CScoreBuilder* GetBuilder() const { return m_builder; }

 private:
  CRecogController& m_controller;
  int m_index;
  std::unique_ptr<CRecogEngine> m_engine;
  CScoreBuilder* m_builder = nullptr;
  bool m_result = false;
  std::thread m_thread;
};
