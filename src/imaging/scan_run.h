#pragma once
// The scanner operations of the scan dialog and of the scanner's own window.
// Each runs on the scanner thread (see scanner_thread.h) within one session
// of the scanner library, which it starts and ends around the operation.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "imaging/image.h"
#include "imaging/sane_scanner.h"

namespace nv {

// The device a scan uses: the one chosen in Select Scanner when the backends
// still find it, else the first they find; empty when they find none.
std::string ChooseScanDevice(const std::vector<TScanDevice>& devices, const std::string& chosen);

// Cancel of a running operation from any thread: the page being read ends
// without a page and the operation gives none.
class CScanCancel {
 public:
  void Cancel();
  bool IsCancelled() const { return m_cancelled; }
  // The operation's side: the device a cancel reaches while it is open.
  void Attach(CScanDevice* device);
  void Detach();

 private:
  std::mutex m_mutex;
  CScanDevice* m_device = nullptr;
  std::atomic<bool> m_cancelled{false};
};

struct TScanOutcome {
  enum Kind { kDone, kNoScanner, kCancelled, kFailed };
  Kind kind = kFailed;
  std::vector<TImagePtr> pages;  // kDone: the paper as set bits when bilevel
  TScanError error;              // kFailed: the step that failed and why
};

using ScanProgress = std::function<void(int64_t read, int64_t total)>;

// The library started and the chosen device open for as long as the object
// lives (made, used and destroyed on the scanner thread).
class CScannerConnection {
 public:
  explicit CScannerConnection(const std::string& chosenDevice);
  ~CScannerConnection();
  CScannerConnection(const CScannerConnection&) = delete;
  CScannerConnection& operator=(const CScannerConnection&) = delete;

  // kDone when the device is open; kNoScanner without library or device;
  // kFailed (with the error) when it did not open.
  const TScanOutcome& GetState() const { return m_state; }
  CScanDevice* GetDevice() const { return m_device.get(); }
  const std::string& GetDeviceName() const { return m_name; }

 private:
  std::unique_ptr<CScannerSession> m_session;
  std::unique_ptr<CScanDevice> m_device;
  std::string m_name;
  TScanOutcome m_state;
};

// One page of the open device as it is set, and, with settings, after they
// were put on it. The frame the device takes is read back; when it does not
// reach the requested right or bottom edge, those are asked for up to the
// next whole inch; a page of another frame than the requested one is cut
// back to it.
TScanOutcome ScanOnePage(CScanDevice& device, const TScanSettings* settings, CScanCancel& cancel,
                         const ScanProgress& progress = {});

// ScanOnePage in a session of its own on the chosen device.
TScanOutcome AcquireScanPage(const std::string& chosenDevice, const TScanSettings& settings,
                             CScanCancel& cancel, const ScanProgress& progress = {});

// Every page of the chosen device's current source (at most 32; a flatbed
// gives one), each bilevel, through a Group 4 TIFF in a private temporary
// file that is deleted before this returns (`usedFile` learns its name).
// A failure before the source ran empty gives no pages.
TScanOutcome AcquireFeederPages(const std::string& chosenDevice, const TScanSettings& settings,
                                CScanCancel& cancel, std::filesystem::path* usedFile = nullptr,
                                const ScanProgress& progress = {});

// The scanner error message: what failed, then the library call with the
// library's reason.
std::string ScanErrorText(const std::string& what, const TScanError& error);

}  // namespace nv
