// The mini console's transport buttons drive the active window's score
// document (jump to the start, stop, play and pause, record) and show its
// play state; without a score document they are greyed.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QToolBar>
#include <filesystem>

#include "app/notevander4_doc.h"
#include "app/ui/child_frame.h"
#include "app/ui/main_frame.h"
#include "midi/model/midi.h"
#include "midi/playback/midi_playback.h"
#include "midi/playback/midi_score_player.h"
#include "midi/playback/timer_binding.h"
#include "midi/timer/capture_midi_devices.h"
#include "midi/timer/timer_clock.h"
#include "platform/ui/main_wnd.h"
#include "render/page_breaking.h"
#include "support/document_app.h"
#include "support/qt_app.h"

namespace {

// Puts playback on a virtual clock and capturing devices, so a test moves musical time itself with
// AdvanceBy instead of waiting for it.
struct MiniConsoleTest : nv::test::DocumentAppTest {
  MiniConsoleTest() : DocumentAppTest("mini_console") {
    layout::InstallPageLayout();
    // The lambda keeps a raw pointer to this fixture and reads the two members when it is called,
    // so the destructor has to replace it with an empty factory before they go.
    SetTimerBackendFactory([this] { return TTimerBackend{clock_, devices_}; });
    playback_ = std::make_unique<CMidiPlayback>();
    EXPECT_TRUE(LoadTimerLibrary(playback_->GetMessageSink()));
    CMidiPlayer::InstallFactory();
    AfxSetMainWnd(&frame_);
    frame_.show();
  }
  ~MiniConsoleTest() override {
    // Members die in reverse order, score_ before frame_, so the score's windows are closed here
    // while both still exist. The player is released before playback_, and playback_ goes before
    // the timer library is freed.
    frame_.CloseWindowsOf(score_);
    AfxSetMainWnd(nullptr);
    score_.GetMidi()->ReleasePlayer();
    playback_.reset();
    FreeTimerLibrary();
    SetTimerBackendFactory({});
    SetMidiPlayerFactory({});
  }

  // The button's state as the console shows it now.
  QAction& Button(uint32_t command) {
    // The state is refreshed first, so each check reads the button as it is after the last
    // command.
    frame_.UpdateMiniConsole();
    return *frame_.FindAction(command);
  }

  std::shared_ptr<CVirtualClock> clock_ = std::make_shared<CVirtualClock>();
  // Built from *clock_, so it must stay declared after it.
  std::shared_ptr<CCaptureMidiDevices> devices_ = std::make_shared<CCaptureMidiDevices>(*clock_);
  std::unique_ptr<CMidiPlayback> playback_;
  // Creates the QApplication ahead of frame_, because members are initialized in declaration order
  // and Qt aborts when a widget is built without an application. The comma expression just yields
  // a bool to store.
  bool qt_ = (nv::test::QtApp<QApplication>(), true);
  CMainFrame frame_;
  CNotevander4Doc score_;
};

TEST_F(MiniConsoleTest, TheTransportDrivesTheActiveScoreAndShowsItsState) {
  for (uint32_t command : {1171u, 1172u, 1173u, 1174u})
    EXPECT_FALSE(Button(command).isEnabled()) << command;
  ASSERT_TRUE(score_.OnOpenDocument(
      (std::filesystem::path(NV_TEST_DATA_DIR) / "scoreconv" / "ties_grace_lyrics.vaz").string()));
  frame_.OpenScoreWindow(score_);
  for (uint32_t command : {1171u, 1172u, 1173u})
    EXPECT_TRUE(Button(command).isEnabled()) << command;
  // Recording may be unavailable even with a score open, so the button is compared with the
  // document's own answer.
  EXPECT_EQ(Button(1174).isEnabled(), score_.IsRecordingAvailable());
  EXPECT_FALSE(Button(1173).isChecked());

  ASSERT_TRUE(frame_.OnCommand(1173));
  EXPECT_TRUE(playback_->IsPlaying());
  EXPECT_TRUE(Button(1173).isChecked());
  // Events are handled after each step, so work queued by one advance is done before the clock
  // moves again.
  for (int step = 0; step < 100; ++step) {
    clock_->AdvanceBy(5000);
    QCoreApplication::processEvents();
  }
  if (const char* shots = std::getenv("NV_DIALOG_SHOTS"))
    frame_.GetBar(nv::kBarMiniConsole)->grab().save(QString(shots) + "/mini_console_playing.png");
  ASSERT_TRUE(frame_.OnCommand(1173));  // pause
  EXPECT_FALSE(playback_->IsPlaying());
  EXPECT_TRUE(score_.GetMidi()->IsPaused());
  EXPECT_FALSE(Button(1173).isChecked());
  ASSERT_TRUE(frame_.OnCommand(1171));  // back to the beginning
  // The start position reads as -1, not 0.
  EXPECT_EQ(score_.GetMidi()->GetCurrentTime(), -1);
  ASSERT_TRUE(frame_.OnCommand(1173));
  EXPECT_TRUE(playback_->IsPlaying());
  ASSERT_TRUE(frame_.OnCommand(1172));  // stop
  EXPECT_FALSE(playback_->IsPlaying());
  EXPECT_FALSE(Button(1173).isChecked());
}

}  // namespace
