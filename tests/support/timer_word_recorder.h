/*
 * Looks up entry points by name; words sent through the message entry collect, in order, in one
 * process-wide list that stays filled until a test clears it.
 */
#pragma once
// A timer library for tests that only records the words sent at once.
#include <cstdint>
#include <string>
#include <vector>

#include "midi/playback/timer_binding.h"

namespace nv::test {

struct TSentWord {
  uint32_t word;
  int32_t argument;
  bool operator==(const TSentWord&) const = default;
};

inline std::vector<TSentWord>& SentWords() {
  static std::vector<TSentWord> sent;
  return sent;
}

class CWordRecorder : public ITimerLibraryModule {
 public:
  TTimerProc FindEntry(const char* name) const override {
    // The cast drops the signature, so the caller must cast back to the entry's own type before
    // calling.
    if (std::string(name) == "InitializeDll") return reinterpret_cast<TTimerProc>(&Init);
    if (std::string(name) == "MidiMessage") return reinterpret_cast<TTimerProc>(&Message);
    return nullptr;
  }

 private:
  static int Init(timerlib::TWindow) { return 1; }
  // Static, since a plain function pointer carries no object; hence the shared list.
  static int Message(uint32_t word, int32_t argument) {
    SentWords().push_back({word, argument});
    return 1;
  }
};

}  // namespace nv::test
