// The console's dealings with the model, the port table and the player:
// port volumes and the words sent, transposition, port lists, position
// steps and the reports after a drag.
#include "midi/playback/console_model.h"

#include <gtest/gtest.h>

#include "midi/model/midi_test_document.h"
#include "midi/playback/midi_port_manager.h"
#include "midi/playback/midi_score_player.h"
#include "midi/timer/capture_midi_devices.h"
#include "midi/timer/timer_clock.h"
#include "platform/profile_store.h"
#include "platform/scroll_codes.h"
#include "support/test_support.h"
#include "support/timer_word_recorder.h"

namespace nv::test {
namespace {

// Runs a CConsoleModel over a small MIDI document, a port table and a timer library that records
// words, and checks what a call returns, what it leaves in the model and what it sends. The
// fixture installs the capture devices, the library loader and the player factory as global hooks,
// then builds the port manager and a part of eight bars. Words sent by a console gather in
// SentWords, which lies outside the fixture and is cleared for each test. The destructor takes the
// hooks down again.
class ConsoleModelTest : public ScratchDirTest {
 protected:
  ConsoleModelTest() : ScratchDirTest("console_model") {
    SetMidiDeviceSystem(devices);
    // The loader has to be set before LoadTimerLibrary so that the load yields the recorder.
    // Clearing the words afterwards drops those of an earlier test.
    SetTimerLibraryLoader([](const std::string&) { return std::make_unique<CWordRecorder>(); });
    LoadTimerLibrary(nullptr);
    SentWords().clear();
    CMidiPlayer::InstallFactory();
    portManager = std::make_unique<CMidiPortManager>(&store);
    ports = portManager.get();
    part = doc.AddPart(8);
    doc.AddTrack(part, "Piano");
  }
  // The player is released while the library is still loaded. This body runs before the members
  // are destroyed, so portManager and doc outlive the hooks.
  ~ConsoleModelTest() override {
    doc.midi().ReleasePlayer();
    SetMidiPlayerFactory({});
    FreeTimerLibrary();
    SetTimerLibraryLoader({});
    SetMidiDeviceSystem(nullptr);
  }
  std::vector<uint32_t> Words() const {
    std::vector<uint32_t> words;
    for (const TSentWord& sent : SentWords()) words.push_back(sent.word);
    return words;
  }

  // Declared ahead of devices, which is built with it; members are destroyed in reverse order, so
  // the clock also goes later. In the same way store precedes the manager that takes its address.
  CVirtualClock clock;
  std::shared_ptr<CCaptureMidiDevices> devices = std::make_shared<CCaptureMidiDevices>(
      clock, std::vector<std::string>{"Port A", "Port B"}, std::vector<std::string>{});
  CProfileStore store{dir_ / "Notevander.conf"};
  std::unique_ptr<CMidiPortManager> portManager;
  CMidiPortManager* ports = nullptr;
  CMidiTestDocument doc;
  CMidiPart* part = nullptr;
};

TEST_F(ConsoleModelTest, OnePortVolumeGoesToModelTableAndTheLibrary) {
  CConsoleModel console(&doc.midi(), ports);
  // Percent becomes a 16-bit level, 65535 * 80 / 100 = 52428, equal on both sides. The word sent
  // carries the percent instead.
  console.SetPortVolume(0, 80);
  EXPECT_EQ(doc.midi().GetPortVolumeLeft(0), 52428);
  EXPECT_EQ(doc.midi().GetPortVolumeRight(0), 52428);
  EXPECT_EQ(ports->FindOutPort(0)->volumeLeft, 52428);
  ASSERT_FALSE(SentWords().empty());
  EXPECT_EQ(SentWords().back().word, ConsoleVolumeWord(0, 80));
  EXPECT_NEAR(console.UpdatePortVolume(0), 80.0, 0.001);

  // A louder right side is the one shown.
  doc.midi().SetPortVolumeRight(65535, 0);
  EXPECT_DOUBLE_EQ(console.UpdatePortVolume(0), 100.0);
}

TEST_F(ConsoleModelTest, AllPortsSendNoConsoleWordAndShowTheLoudest) {
  ports->SetDeviceMasks(PortMaskBit(-1) | PortMaskBit(0) | PortMaskBit(1), 0);
  CConsoleModel console(&doc.midi(), ports);
  // Port -1 addresses all ports, here 0, 1 and 2, one for each bit of the mask. Half of 65535 is
  // 32767.5, kept as 32767.
  console.SetPortVolume(-1, 50);
  for (int port : {0, 1, 2}) {
    EXPECT_EQ(doc.midi().GetPortVolumeLeft(port), 32767) << port;
    EXPECT_EQ(ports->FindOutPort(port)->volumeRight, 32767) << port;
  }
  // Only devices that set their own level hear of it, each with its left,
  // right and percent words; no console word follows.
  const std::vector<uint32_t> words = Words();
  ASSERT_EQ(words.size() % 3, 0u);
  for (size_t i = 0; i < words.size(); i += 3) {
    EXPECT_EQ(words[i] >> 24, 131u);
    EXPECT_EQ(words[i + 1] >> 24, 132u);
    EXPECT_EQ(words[i + 2] >> 24, 133u);
  }
  // 0xCCCC is 52428, or 80 percent, on one side of one port; the other levels stay near 50, so the
  // largest decides.
  doc.midi().SetPortVolumeLeft(0xCCCC, 2);
  EXPECT_NEAR(console.UpdatePortVolume(-1), 80.0, 0.001);
  EXPECT_EQ(ports->FindOutPort(2)->volumeLeft, 0xCCCC) << "the table follows the model";
}

TEST_F(ConsoleModelTest, TranspositionIsClampedAndSent) {
  CConsoleModel console(&doc.midi(), ports);
  EXPECT_EQ(console.SetTransposition(-5), -5);
  EXPECT_EQ(console.SetTransposition(40), 24);
  EXPECT_EQ(doc.midi().GetTransposition(), 24);
  EXPECT_EQ(Words(),
            (std::vector<uint32_t>{ConsoleTranspositionWord(-5), ConsoleTranspositionWord(24)}));
}

TEST_F(ConsoleModelTest, PortListsOfferAllDevicesOnlyForSeveralPorts) {
  std::vector<TPortItem> one = MakePortItems(*ports, PortMaskBit(-1), PortLabel::kLetter, true);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].label, "A");
  EXPECT_EQ(one[0].port, 0);

  // A port is its device number plus one: device -1 gives port 0 and device 1 gives port 2. Device
  // 0 is not in the mask, and the letters skip from A to C because they follow the port, not the
  // place in the list.
  const uint32_t two = PortMaskBit(-1) | PortMaskBit(1);
  std::vector<TPortItem> items = MakePortItems(*ports, two, PortLabel::kLetter, true);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].label, "All devices");
  EXPECT_EQ(items[0].port, -1);
  EXPECT_EQ(items[2].label, "C");
  EXPECT_EQ(items[2].port, 2);
  EXPECT_EQ(MakePortItems(*ports, two, PortLabel::kNumber, false)[1].label, "2");
  EXPECT_EQ(MakePortItems(*ports, two, PortLabel::kDeviceName, false)[1].label, "Port B");
}

TEST_F(ConsoleModelTest, PositionStepsByBeatsAndADragHoldsTwoReports) {
  CConsoleModel console(&doc.midi(), ports);
  const int beat = doc.midi().GetDivision();
  EXPECT_EQ(console.OnPositionScroll(nv::kScrollLineDown, 0, 0, 0), beat);
  // A page is eight beats, so from beat 1 it lands on beat 9.
  EXPECT_EQ(console.OnPositionScroll(nv::kScrollPageDown, 0, beat, 0), 9 * beat);
  EXPECT_EQ(console.OnPositionScroll(nv::kScrollLineUp, 0, 0, 0), 0) << "not before the range";
  EXPECT_EQ(console.OnPositionScroll(nv::kScrollEnd, 0, 0, 0), -1);

  EXPECT_EQ(console.OnPositionReport(), 0);
  EXPECT_EQ(console.OnPositionScroll(nv::kScrollThumbTrack, 5 * beat, 0, 0), -1);
  EXPECT_TRUE(console.IsDragging());
  EXPECT_EQ(console.OnPositionReport(), -1) << "while dragging";
  // The release takes its position from the last argument; the second is 0 here and is ignored.
  // The next two reports then answer -1 and the third gets through.
  EXPECT_EQ(console.OnPositionScroll(nv::kScrollThumbPosition, 0, 0, 6 * beat), 6 * beat);
  EXPECT_FALSE(console.IsDragging());
  EXPECT_EQ(console.OnPositionReport(), -1);
  EXPECT_EQ(console.OnPositionReport(), -1);
  EXPECT_EQ(console.OnPositionReport(), 6 * beat);
  // In 4/4, six beats are one whole bar and two beats; counted from 1 that is bar 2, beat 3.
  EXPECT_EQ(console.FormatPosition(6 * beat), "2:3");
}

TEST_F(ConsoleModelTest, TempoOverrideAndTransportWhenStopped) {
  CConsoleModel console(&doc.midi(), ports);
  EXPECT_EQ(console.SetTempo(500), 300);
  EXPECT_NEAR(console.GetModelTempo(), 300.0, 0.01);
  const TTransportVariants stopped = TransportVariantsOf(doc.midi());
  EXPECT_EQ(stopped.stop, 0);
  EXPECT_EQ(stopped.play, 0);
  EXPECT_EQ(stopped.record, 0);

  // A console without a model must still answer: -1 for no position and 0 for the volume.
  CConsoleModel none(nullptr, ports);
  EXPECT_EQ(none.OnPositionScroll(nv::kScrollLineDown, 0, 0, 0), -1);
  EXPECT_EQ(none.UpdatePortVolume(0), 0);
}

}  // namespace
}  // namespace nv::test
