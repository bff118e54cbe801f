// The playback window's relay hands the library's messages to the user-
// interface thread with their payloads.
#include "midi/playback/timer_message_relay.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <thread>
#include <vector>

namespace nv::test {
namespace {

// Checks that the relay accepts messages on any thread and runs its handler later, on the thread
// that owns it, through the Qt event queue. App() must run before a relay is used, since the queue
// is only emptied by processEvents on an existing application.
QCoreApplication& App() {
  // QCoreApplication keeps referring to argc and argv for as long as it lives, so they are static
  // like the application itself.
  static int argc = 1;
  static char name[] = "midi_playback_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app =
      QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  return app ? *app : *QCoreApplication::instance();
}

struct TReceived {
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
  std::thread::id thread;
};

TEST(TimerMessageRelay, MessagesFromAnotherThreadArriveOnTheOwnThreadInOrder) {
  App();
  std::vector<TReceived> received;
  CTimerMessageRelay relay([&](uint32_t message, uintptr_t wParam, intptr_t lParam) {
    received.push_back({message, wParam, lParam, std::this_thread::get_id()});
  });
  // Its address travels as lParam and must come back whole, which shows that pointers are not cut
  // to 32 bits.
  int cookie = 0;
  std::thread timer([&] {
    relay.PostTimerMessage(WM_PERIOD, 0, 480);
    relay.PostTimerMessage(WM_TAKENEVENT, 470, reinterpret_cast<intptr_t>(&cookie));
    relay.PostTimerMessage(WM_PLAYEND, 0, 0);
  });
  timer.join();
  EXPECT_TRUE(received.empty()) << "nothing runs before the event loop does";
  QCoreApplication::processEvents();
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0].message, WM_PERIOD);
  EXPECT_EQ(received[0].lParam, 480);
  EXPECT_EQ(received[1].wParam, 470u);
  EXPECT_EQ(reinterpret_cast<int*>(received[1].lParam), &cookie);
  EXPECT_EQ(received[2].message, WM_PLAYEND);
  for (const auto& r : received) EXPECT_EQ(r.thread, std::this_thread::get_id());
}

TEST(TimerMessageRelay, QueuedMessagesOfAGoneRelayAreDropped) {
  App();
  int calls = 0;
  {
    CTimerMessageRelay relay([&](uint32_t, uintptr_t, intptr_t) { ++calls; });
    relay.PostTimerMessage(WM_PERIOD, 0, 1);
  }
  // The message is still queued when the relay is destroyed; running the queue now must not reach
  // a handler whose relay is gone.
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace nv::test
