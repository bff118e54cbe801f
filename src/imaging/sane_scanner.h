#pragma once
// The scanner client over SANE. The scanner library is set up for each
// operation and torn down after it (a CScannerSession lives as long as the
// operation); every call of an operation is made on one thread, because
// the library is not thread-safe and reading blocks, except Cancel, which
// the library allows from another thread.
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "imaging/image.h"
#include "imaging/image_file.h"
#include "imaging/scan_options.h"

namespace nv {

struct TScanDevice {
  std::string name;  // what opens it
  std::string vendor;
  std::string model;
  std::string type;
};

// Whether the scanner library starts at all (not whether a scanner is
// there: listing devices can take seconds on a network).
bool IsScannerLibraryPresent();

class CScannerSession {
 public:
  CScannerSession();
  ~CScannerSession();
  CScannerSession(const CScannerSession&) = delete;
  CScannerSession& operator=(const CScannerSession&) = delete;

  bool IsReady() const { return m_ready; }
  // The devices the backends find, local and networked.
  std::vector<TScanDevice> ListDevices() const;

 private:
  bool m_ready = false;
};

// A setting the device offers its user, as its own window would show it:
// a switch, a number (in the option's unit) or a text, with what it takes.
struct TScanOption {
  enum Kind { kSwitch, kNumber, kText };
  std::string name;
  std::string title;
  Kind kind = kNumber;
  bool whole = true;                 // a number without fractions
  TScanConstraint constraint;        // kNumber
  std::vector<std::string> choices;  // kText: the values it takes (empty: any)
  double number = 0;                 // kSwitch (0 or 1) and kNumber
  std::string text;                  // kText
};

// The text of a failing step with the library's reason, as the scanner
// error message shows it.
struct TScanError {
  std::string step;  // the library call that failed, e.g. "sane_start"
  int status = 0;    // the library's status code
  std::string reason;
};

class CScanDevice {
 public:
  // Opens the device of the session; IsOpen tells whether it worked.
  CScanDevice(const CScannerSession& session, const std::string& name);
  ~CScanDevice();
  CScanDevice(const CScanDevice&) = delete;
  CScanDevice& operator=(const CScanDevice&) = delete;

  bool IsOpen() const { return m_handle != nullptr; }

  // A numeric option (by its well-known name; a switch takes 0 or 1) set
  // to the allowed value nearest the request; the value the device holds
  // afterwards (an inexact value is read back). Empty when the device has
  // no such active, settable option or refused it. A length in millimetres
  // or pixels is given in those units.
  std::optional<double> SetNearest(const std::string& option, double value);
  // A string option ("mode", "source") set to a value of its list; false
  // when the list lacks it or the device refused.
  bool SetString(const std::string& option, const std::string& value);
  std::optional<double> GetNumber(const std::string& option) const;
  // The values a string option takes, in the device's order (empty when it
  // has no such list).
  std::vector<std::string> GetChoices(const std::string& option) const;
  std::optional<TScanConstraint> GetConstraint(const std::string& option) const;
  // The device's active, settable options that are not marked advanced,
  // each of one value, in the device's order, with their current values.
  std::vector<TScanOption> ListUserOptions() const;
  // Sets an option listed so (its name, kind and value); false when the
  // device refused.
  bool SetUserOption(const TScanOption& option);
  // The frame on the bed, in inches, through tl-x, tl-y, br-x and br-y.
  bool SetFrame(const TScanFrame& inches);
  std::optional<TScanFrame> GetFrame() const;

  // One page: a bilevel page with the paper as set bits, or an 8-bit gray
  // page, at the resolution the device used. Null when the scan failed, was
  // cancelled or the source is empty (the last error tells which).
  TImage* ScanPage();
  // From any thread while ScanPage reads: the page ends without a page.
  // The thread that calls it must be done with it before the device is
  // used again or closed.
  void Cancel();
  // Told on the reading thread after every piece of a page read: the bytes
  // read of the frame and the bytes it has (0 while the device does not
  // know its length).
  void SetProgress(std::function<void(int64_t read, int64_t total)> progress) {
    m_progress = std::move(progress);
  }
  const TScanError& GetLastError() const { return m_error; }
  // The feeder reported no more pages.
  bool IsSourceEmpty() const;
  // The current source is the bed (a device without a choice of sources
  // has only that), which gives one page per scan.
  bool IsSourceFlatbed() const;

 private:
  bool Fail(const char* step, int status);

  std::atomic<void*> m_handle{nullptr};
  std::atomic<bool> m_cancelled{false};
  TScanError m_error;
  std::function<void(int64_t, int64_t)> m_progress;
};

// What a scan asks of the device.
struct TScanSettings {
  bool gray = false;  // 8-bit gray, else line art
  int32_t dpi = 300;
  std::optional<int32_t> brightness;  // -1000 .. 1000
  std::optional<int32_t> contrast;    // -1000 .. 1000
  std::optional<TScanFrame> frame;    // inches on the bed
};

// The settings put on the device's well-known options ("mode" and "depth";
// "resolution" or "x-resolution" and "y-resolution"; "brightness",
// "contrast"; the frame), each at the nearest value the device takes; what
// the device lacks or refuses stays as it was (a device without line art
// scans gray at depth 1 when it can). The resolution the device took, 0
// when it has none.
int32_t ApplyScanSettings(CScanDevice& device, const TScanSettings& settings);

// A gray page made bilevel at its automatic threshold, with the paper as
// set bits; a bilevel page stays as it is. False when it cannot be made.
bool MakeScannedPageBilevel(TImagePtr& page);

// Every page the device's current source gives, up to `maxPages`, until it
// reports itself empty (a flatbed gives one page): each bilevel with the
// paper as set bits, an 8-bit page thresholded at its automatic threshold.
// A failure before the source ran empty ends the run with the pages read so
// far (the device's last error tells why).
std::vector<TImagePtr> ScanSourcePages(CScanDevice& device, int maxPages);

// The scanned pages (paper as set bits) as one TIFF, Group 4 unless another
// save type is given, ink as set bits as files keep it; the pages are left
// as they were. False when it cannot be written.
bool WriteScannedPagesTiff(const std::filesystem::path& path, const std::vector<TImagePtr>& pages,
                           int saveType = kSaveTiffG4Alt);

}  // namespace nv
