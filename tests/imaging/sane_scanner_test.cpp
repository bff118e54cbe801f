// The scanner client over the scanner library's test device: a private
// configuration folder names only the "test" backend, so no real scanner is
// looked for.
#include "imaging/sane_scanner.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sane/sane.h>

#include <fstream>
#include <future>
#include <thread>
#include <utility>

#include "image_test_support.h"
#include "imaging/image_file.h"
#include "imaging/scan_run.h"
#include "imaging/scanner_thread.h"
#include "scanner_backends.h"
#include "support/test_support.h"

namespace nv {
namespace {

class SaneScanner : public test::ScratchDirTest {
 protected:
  SaneScanner() : ScratchDirTest("sane") { WriteBackends("test\n"); }

  static void WriteBackends(const std::string& text) { test::WriteScannerBackends(text); }

  // The test device's library keeps buffers of its own (one at a cancel);
  // pinned once it is loaded, the leak check knows it by name.
  static void PinTestDevice() {
    static void* const pinned = dlopen("libsane-test.so.1", RTLD_NOW | RTLD_NOLOAD);
    (void)pinned;
  }
};

TEST_F(SaneScanner, TheTestDeviceIsListedAndNoBackendListsNone) {
  {
    CScannerSession session;
    ASSERT_TRUE(session.IsReady());
    const std::vector<TScanDevice> devices = session.ListDevices();
    ASSERT_FALSE(devices.empty());
    EXPECT_EQ(devices.front().name, "test:0");
  }
  WriteBackends("# no backend\n");
  CScannerSession session;
  EXPECT_TRUE(session.IsReady());  // the library starts, it finds nothing
  EXPECT_TRUE(session.ListDevices().empty());
  CScanDevice device(session, "nosuch:0");
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(device.GetLastError().step, "sane_open");
  EXPECT_FALSE(device.GetLastError().reason.empty());
}

// A gray scan at 100 dpi of a frame given in inches: the device keeps the
// frame in whole millimetres, and the page is the frame's size at that
// resolution.
TEST_F(SaneScanner, AGrayPageOfTheFrameAtItsResolution) {
  CScannerSession session;
  CScanDevice device(session, "test:0");
  PinTestDevice();
  ASSERT_TRUE(device.IsOpen());
  ASSERT_TRUE(device.SetString("mode", "Gray"));
  EXPECT_FALSE(device.SetString("mode", "Sepia"));  // not in the device's list
  EXPECT_EQ(device.SetNearest("depth", 12), 8);     // listed 1, 8, 16: the nearest
  EXPECT_EQ(device.SetNearest("resolution", 100.4), 100);
  EXPECT_EQ(device.SetNearest("resolution", 5000), 1200);  // the range's end
  ASSERT_EQ(device.SetNearest("resolution", 100), 100);
  EXPECT_FALSE(device.SetNearest("no-such-option", 1).has_value());
  ASSERT_TRUE(device.SetFrame({0.5, 1, 2.5, 4}));
  const std::optional<TScanFrame> frame = device.GetFrame();
  ASSERT_TRUE(frame.has_value());
  EXPECT_DOUBLE_EQ(frame->left * 25.4, 13);   // 12.7 mm to the nearest millimetre
  EXPECT_DOUBLE_EQ(frame->right * 25.4, 64);  // 63.5 mm
  TImagePtr page(device.ScanPage());
  ASSERT_NE(page, nullptr) << device.GetLastError().step << ": " << device.GetLastError().reason;
  EXPECT_EQ(GetImageBitCount(page.get()), 8);
  EXPECT_EQ(GetImageWidth(page.get()), static_cast<int32_t>((frame->right - frame->left) * 100));
  EXPECT_EQ(GetImageHeight(page.get()), static_cast<int32_t>((frame->bottom - frame->top) * 100));
  EXPECT_EQ(GetImageXDpi(page.get()), 100);
  EXPECT_EQ(GetImageYDpi(page.get()), 100);
}

// A line-art page (the test device's gray at depth 1) arrives bilevel with
// the paper as set bits.
TEST_F(SaneScanner, ALineArtPageHasThePaperAsSetBits) {
  CScannerSession session;
  CScanDevice device(session, "test:0");
  PinTestDevice();
  ASSERT_TRUE(device.SetString("mode", "Gray"));
  ASSERT_EQ(device.SetNearest("depth", 1), 1);
  ASSERT_TRUE(device.SetString("test-picture", "Solid white"));
  ASSERT_TRUE(device.SetNearest("resolution", 50).has_value());
  TImagePtr page(device.ScanPage());
  ASSERT_NE(page, nullptr) << device.GetLastError().reason;
  ASSERT_EQ(GetImageBitCount(page.get()), 1);
  const int32_t width = GetImageWidth(page.get());
  for (int32_t y = 0; y < GetImageHeight(page.get()); ++y)
    for (int32_t x = 0; x < width; ++x)
      ASSERT_TRUE((GetImageRow(page.get(), y)[x / 8] >> (7 - x % 8)) & 1) << x << "," << y;
}

// Cancel from another thread while the page is read: no page.
TEST_F(SaneScanner, CancelDuringAReadGivesNoPage) {
  CScannerSession session;
  CScanDevice device(session, "test:0");
  PinTestDevice();
  ASSERT_TRUE(device.SetString("mode", "Gray"));
  // Slow reads of small pieces; the cancel comes once the first has arrived.
  ASSERT_TRUE(device.SetNearest("resolution", 300).has_value());
  ASSERT_TRUE(device.SetNearest("read-limit", 1).has_value());
  ASSERT_TRUE(device.SetNearest("read-limit-size", 1024).has_value());
  ASSERT_TRUE(device.SetNearest("read-delay", 1).has_value());
  ASSERT_TRUE(device.SetNearest("read-delay-duration", 20000).has_value());
  std::promise<void> reading;
  bool told = false;
  int64_t total = 0;
  device.SetProgress([&](int64_t, int64_t length) {
    total = length;
    if (!std::exchange(told, true)) reading.set_value();
  });
  std::thread canceller([&device, started = reading.get_future()] {
    started.wait();
    device.Cancel();
  });
  TImage* page = device.ScanPage();
  if (!std::exchange(told, true)) reading.set_value();  // no read came: the thread ends
  canceller.join();
  EXPECT_GT(total, 0);
  EXPECT_EQ(page, nullptr);
  DeleteImage(page);
  EXPECT_EQ(device.GetLastError().step, "sane_read");
  EXPECT_EQ(device.GetLastError().status, SANE_STATUS_CANCELLED);
  EXPECT_FALSE(device.GetLastError().reason.empty());
  // The device scans again afterwards.
  device.SetProgress({});
  ASSERT_TRUE(device.SetNearest("read-delay", 0).has_value());
  ASSERT_TRUE(device.SetNearest("resolution", 50).has_value());
  TImagePtr next(device.ScanPage());
  EXPECT_NE(next, nullptr) << device.GetLastError().reason;
}

// The settings of a scan on the device: a device without line art gives
// bilevel pages through gray at depth 1; the frame and resolution hold.
TEST_F(SaneScanner, SettingsOnTheDevicesOptions) {
  CScannerSession session;
  CScanDevice device(session, "test:0");
  PinTestDevice();
  ASSERT_TRUE(device.IsOpen());
  TScanSettings settings;
  settings.gray = false;
  settings.dpi = 280;
  settings.brightness = 500;  // set only where the device has the option
  settings.frame = TScanFrame{0, 0, 1, 1.5};
  EXPECT_EQ(ApplyScanSettings(device, settings), 280);
  TImagePtr lineArt(device.ScanPage());
  ASSERT_NE(lineArt, nullptr) << device.GetLastError().reason;
  EXPECT_EQ(GetImageBitCount(lineArt.get()), 1);
  EXPECT_EQ(GetImageXDpi(lineArt.get()), 280);
  const std::optional<TScanFrame> frame = device.GetFrame();
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(GetImageWidth(lineArt.get()), static_cast<int32_t>((frame->right - frame->left) * 280));

  settings.gray = true;
  settings.dpi = 5000;
  EXPECT_EQ(ApplyScanSettings(device, settings), 1200);  // the device's most
  EXPECT_EQ(device.GetNumber("depth"), 8);
}

// Every page of the feeder reaches the file, as Group 4 at the scan's
// resolution; the bed gives one page per scan.
TEST_F(SaneScanner, EveryFeederPageReachesTheTiff) {
  CScannerSession session;
  CScanDevice device(session, "test:0");
  PinTestDevice();
  ASSERT_TRUE(device.SetString("mode", "Gray"));
  ASSERT_TRUE(device.SetString("test-picture", "Grid"));  // thin dark lines on white
  ASSERT_TRUE(device.SetNearest("resolution", 50).has_value());
  EXPECT_TRUE(device.IsSourceFlatbed());
  EXPECT_EQ(ScanSourcePages(device, 32).size(), 1u);
  ASSERT_TRUE(device.SetString("source", "Automatic Document Feeder"));
  EXPECT_FALSE(device.IsSourceFlatbed());
  const std::vector<TImagePtr> pages = ScanSourcePages(device, 32);
  ASSERT_GE(pages.size(), 2u);
  EXPECT_TRUE(device.IsSourceEmpty())
      << device.GetLastError().step << ": " << device.GetLastError().reason;
  for (const TImagePtr& page : pages) {
    ASSERT_EQ(GetImageBitCount(page.get()), 1);
    EXPECT_GT(ComputeBlackRatio(page.get()), 0.5);  // the paper as set bits
  }
  const std::filesystem::path tiff = dir_ / "feeder.tif";
  ASSERT_TRUE(WriteScannedPagesTiff(tiff, pages));
  int code = 0;
  TShellPtr read(OpenImageFile(tiff, &code));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(GetShellCount(read.get()), static_cast<int32_t>(pages.size()));
  EXPECT_EQ(code, 4);  // Group 4
  EXPECT_EQ(GetImageXDpi(GetShellImage(read.get(), 0)), 50);
  // The file keeps the ink as set bits; the pages in memory are unchanged.
  TImagePtr ink(AllocImage());
  ASSERT_EQ(CopyImage(ink.get(), pages.front().get()), 0);
  InvertImage(ink.get());
  EXPECT_EQ(test::ArtOf(GetShellImage(read.get(), 0)), test::ArtOf(ink.get()));
}

TEST(ScanDevices, TheChosenDeviceWhileItIsFoundElseTheFirst) {
  const std::vector<TScanDevice> two = {{"test:0", "Noname", "frontend-tester", "virtual device"},
                                        {"test:1", "Noname", "frontend-tester", "virtual device"}};
  struct Case {
    std::vector<TScanDevice> devices;
    std::string chosen;
    std::string used;
  };
  const Case cases[] = {
      {two, "test:1", "test:1"},
      {two, "", "test:0"},
      {two, "gone:0", "test:0"},
      {{}, "test:1", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseScanDevice(c.devices, c.chosen), c.used) << c.chosen;
}

TEST(ScanDevices, TheErrorTextNamesTheCallAndTheReason) {
  EXPECT_EQ(
      ScanErrorText("Scanner not ready.", {"sane_start", SANE_STATUS_DEVICE_BUSY, "Device busy"}),
      "Scanner not ready.\nsane_start: Device busy");
  EXPECT_EQ(ScanErrorText("Scanner not ready.", {"sane_read", 99, ""}),
            "Scanner not ready.\nsane_read: 99");
  EXPECT_EQ(ScanErrorText("Scanner not ready.", {}), "Scanner not ready.");
}

TEST(ScanDevices, TheScannerThreadRunsWorkInOrder) {
  std::vector<int> done;
  std::future<void> last;
  {
    CScannerThread thread;
    for (int i = 0; i < 5; ++i) last = thread.Post([&done, i] { done.push_back(i); });
    last.wait();
    EXPECT_EQ(done.size(), 5u);
    thread.Post([&done] { done.push_back(5); });
  }  // the work handed over is finished before the thread ends
  EXPECT_EQ(done, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

// A page of a frame the device keeps in whole millimetres is cut back to the
// frame asked for, at the resolution asked for.
TEST_F(SaneScanner, APageOfTheRequestedFrameInItsOwnSession) {
  TScanSettings settings;
  settings.gray = true;
  settings.dpi = 100;
  settings.frame = TScanFrame{0.5, 1, 2.5, 4};
  CScanCancel cancel;
  TScanOutcome outcome = AcquireScanPage("", settings, cancel);
  PinTestDevice();
  ASSERT_EQ(outcome.kind, TScanOutcome::kDone) << ScanErrorText("", outcome.error);
  ASSERT_EQ(outcome.pages.size(), 1u);
  const TImage* page = outcome.pages.front().get();
  EXPECT_EQ(GetImageBitCount(page), 8);
  EXPECT_NEAR(GetImageWidth(page), 200, 2);
  EXPECT_NEAR(GetImageHeight(page), 300, 2);
  EXPECT_EQ(GetImageXDpi(page), 100);

  // The whole bed of a prescan: what the device has, uncut.
  settings.frame = TScanFrame{0, 0, 32767.0, 32767.0};
  outcome = AcquireScanPage("test:0", settings, cancel);
  ASSERT_EQ(outcome.kind, TScanOutcome::kDone) << ScanErrorText("", outcome.error);
  EXPECT_GT(GetImageWidth(outcome.pages.front().get()), 500);
}

TEST_F(SaneScanner, NoBackendMeansNoScanner) {
  WriteBackends("# no backend\n");
  CScanCancel cancel;
  EXPECT_EQ(AcquireScanPage("test:0", TScanSettings{}, cancel).kind, TScanOutcome::kNoScanner);
  EXPECT_EQ(AcquireFeederPages("", TScanSettings{}, cancel).kind, TScanOutcome::kNoScanner);
  CScannerConnection connection("");
  EXPECT_EQ(connection.GetState().kind, TScanOutcome::kNoScanner);
  EXPECT_EQ(connection.GetDevice(), nullptr);
}

// The feeder run: every page through the private Group 4 file, which is
// gone afterwards.
TEST_F(SaneScanner, FeederPagesThroughAPrivateFileThatIsRemoved) {
  TScanSettings settings;
  settings.gray = true;
  settings.dpi = 50;
  CScanCancel cancel;
  std::filesystem::path used;
  const TScanOutcome outcome = AcquireFeederPages("test:0", settings, cancel, &used);
  PinTestDevice();
  ASSERT_EQ(outcome.kind, TScanOutcome::kDone) << ScanErrorText("", outcome.error);
  EXPECT_GE(outcome.pages.size(), 2u);
  for (const TImagePtr& page : outcome.pages) {
    EXPECT_EQ(GetImageBitCount(page.get()), 1);
    EXPECT_EQ(GetImageXDpi(page.get()), 50);
  }
  EXPECT_FALSE(used.empty());
  EXPECT_FALSE(std::filesystem::exists(used));
}

// Cancel from the interface's thread while the scanner thread reads: no
// page, and the device scans again afterwards.
TEST_F(SaneScanner, CancelReachesTheScannerThread) {
  CScannerThread thread;
  std::unique_ptr<CScannerConnection> connection;
  thread
      .Post([&] {
        connection = std::make_unique<CScannerConnection>("test:0");
        CScanDevice* device = connection->GetDevice();
        if (!device) return;
        device->SetString("mode", "Gray");
        device->SetNearest("resolution", 300);
        device->SetNearest("read-limit", 1);
        device->SetNearest("read-limit-size", 1024);
        device->SetNearest("read-delay", 1);
        device->SetNearest("read-delay-duration", 20000);
      })
      .wait();
  PinTestDevice();
  ASSERT_NE(connection->GetDevice(), nullptr);
  CScanCancel cancel;
  std::promise<void> reading;
  std::atomic<bool> told{false};
  TScanOutcome outcome;
  std::future<void> scanned = thread.Post([&] {
    outcome = ScanOnePage(*connection->GetDevice(), nullptr, cancel, [&](int64_t, int64_t) {
      if (!told.exchange(true)) reading.set_value();
    });
  });
  std::future<void> started = reading.get_future();
  if (started.wait_for(std::chrono::seconds(120)) == std::future_status::ready) cancel.Cancel();
  scanned.wait();
  EXPECT_TRUE(told);
  EXPECT_EQ(outcome.kind, TScanOutcome::kCancelled);
  EXPECT_TRUE(outcome.pages.empty());

  CScanCancel again;
  thread
      .Post([&] {
        connection->GetDevice()->SetNearest("read-delay", 0);
        connection->GetDevice()->SetNearest("resolution", 50);
        outcome = ScanOnePage(*connection->GetDevice(), nullptr, again);
        connection.reset();
      })
      .wait();
  EXPECT_EQ(outcome.kind, TScanOutcome::kDone);
}

// What the scanner's own window offers: the device's plain settings with
// their values and choices, set back through the same record.
TEST_F(SaneScanner, TheUserOptionsOfTheDevice) {
  CScannerSession session;
  CScanDevice device(session, "test:0");
  PinTestDevice();
  ASSERT_TRUE(device.IsOpen());
  const std::vector<TScanOption> options = device.ListUserOptions();
  const auto find = [&](const std::string& name) -> const TScanOption* {
    for (const TScanOption& option : options)
      if (option.name == name) return &option;
    return nullptr;
  };
  const TScanOption* mode = find("mode");
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->kind, TScanOption::kText);
  EXPECT_NE(std::find(mode->choices.begin(), mode->choices.end(), "Gray"), mode->choices.end());
  const TScanOption* resolution = find("resolution");
  ASSERT_NE(resolution, nullptr);
  EXPECT_EQ(resolution->kind, TScanOption::kNumber);
  EXPECT_EQ(resolution->constraint.kind, TScanConstraint::kRange);
  EXPECT_FALSE(resolution->title.empty());
  TScanOption lower = *resolution;
  lower.number = 150;
  ASSERT_TRUE(device.SetUserOption(lower));
  EXPECT_EQ(device.GetNumber("resolution"), 150);
  TScanOption gray = *mode;
  gray.text = "Gray";
  EXPECT_TRUE(device.SetUserOption(gray));
  gray.text = "Sepia";
  EXPECT_FALSE(device.SetUserOption(gray));
}

}  // namespace
}  // namespace nv
