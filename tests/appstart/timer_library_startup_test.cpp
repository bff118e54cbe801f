// Start-up tells the user once when the timer library cannot be loaded, and
// nothing when it loads or refuses to start.
#include "appstart/timer_library_startup.h"

#include <gtest/gtest.h>

#include "midi/playback/timer_binding.h"
#include "midi/timer/capture_midi_devices.h"
#include "midi/timer/timer_clock.h"
#include "support/test_support.h"

namespace nv::test {
namespace {

// A library that loads but will not start: its only entry is InitializeDll, which answers 2, and
// other names give null.
class RefusingLibrary : public ITimerLibraryModule {
 public:
  TTimerProc FindEntry(const char* name) const override {
    return std::string(name) == "InitializeDll" ? reinterpret_cast<TTimerProc>(&Refuse) : nullptr;
  }

 private:
  static int Refuse(timerlib::TWindow) { return 2; }
};

class TimerStartupTest : public ::testing::Test {
 protected:
  TimerStartupTest() {
    // The factory captures the fixture, so the destructor has to take it back.
    SetTimerBackendFactory([this] { return TTimerBackend{clock, devices}; });
  }
  ~TimerStartupTest() override {
    // The library goes first, while the clock and devices it may use still exist; then loader and
    // factory are emptied so that the next test starts with the defaults.
    FreeTimerLibrary();
    SetTimerLibraryLoader({});
    SetTimerBackendFactory({});
  }
  std::shared_ptr<CVirtualClock> clock = std::make_shared<CVirtualClock>();
  // Built from the clock, so it must stay declared after it: members are initialised in order of
  // declaration.
  std::shared_ptr<CCaptureMidiDevices> devices = std::make_shared<CCaptureMidiDevices>(*clock);
  MessageCapture capture;
};

TEST_F(TimerStartupTest, BuiltInLibraryStartsSilently) {
  EXPECT_TRUE(InitTimerLibrary(nullptr));
  EXPECT_TRUE(capture.messages.empty());
}

TEST_F(TimerStartupTest, MissingLibraryIsToldOnce) {
  // A null module stands for a library that could not be loaded.
  SetTimerLibraryLoader([](const std::string&) { return nullptr; });
  EXPECT_FALSE(InitTimerLibrary(nullptr));
  ASSERT_EQ(capture.messages.size(), 1u);
  EXPECT_EQ(capture.messages[0],
            "Failed to load midi library (ra5Reved.dll). Playback and recording will not be "
            "possible.");
  EXPECT_EQ(capture.types[0], static_cast<unsigned>(MB_OK));
}

TEST_F(TimerStartupTest, RefusingLibraryIsDroppedWithoutAWord) {
  SetTimerLibraryLoader([](const std::string&) { return std::make_unique<RefusingLibrary>(); });
  EXPECT_FALSE(InitTimerLibrary(nullptr));
  // The module was found, yet it must not stay loaded after its refusal.
  EXPECT_FALSE(IsTimerLibraryLoaded());
  EXPECT_TRUE(capture.messages.empty());
}

}  // namespace
}  // namespace nv::test
