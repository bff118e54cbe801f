/*
 * Runs scans from opening the device to handing over the finished pages. CScannerConnection opens
 * session and device and records the result, which the Acquire functions check before they touch
 * the device. ScanOnePage negotiates the frame, reads one page and cuts it to size, while
 * AcquireFeederPages reads a whole source and passes it through a temporary TIFF. During a read
 * the device is attached to the CScanCancel, which another thread may use to stop it. Failures
 * come back as a TScanOutcome carrying the error.
 */
#include "imaging/scan_run.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "imaging/image_file.h"
#include "imaging/image_handle.h"
#include "platform/private_temp_file.h"

namespace nv {
namespace {

constexpr int kMostScannedPages = 32;
// Smaller differences count as none, so rounding in a frame read back from the device causes
// neither a wider request nor a cut.
constexpr double kSameEdge = 0.001;  // inches

bool Covers(const TScanFrame& scanned, const TScanFrame& requested) {
  return scanned.left <= requested.left + kSameEdge && scanned.top <= requested.top + kSameEdge &&
         scanned.right + kSameEdge >= requested.right &&
         scanned.bottom + kSameEdge >= requested.bottom;
}

bool SameFrame(const TScanFrame& a, const TScanFrame& b) {
  return std::abs(a.left - b.left) < kSameEdge && std::abs(a.top - b.top) < kSameEdge &&
         std::abs(a.right - b.right) < kSameEdge && std::abs(a.bottom - b.bottom) < kSameEdge;
}

// A device that names its sources: the first that reads like a document
// feeder.
void SelectFeeder(CScanDevice& device) {
  // The search ignores case, but the device gets its own spelling back. Without a match the source
  // stays as it was.
  for (const std::string& choice : device.GetChoices("source")) {
    std::string lower(choice);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (lower.find("feeder") != std::string::npos || lower.find("adf") != std::string::npos) {
      device.SetString("source", choice);
      return;
    }
  }
}

TScanOutcome Failed(const TScanError& error) {
  TScanOutcome outcome;
  outcome.kind = TScanOutcome::kFailed;
  outcome.error = error;
  return outcome;
}

TScanOutcome Cancelled() {
  TScanOutcome outcome;
  outcome.kind = TScanOutcome::kCancelled;
  return outcome;
}

// The device a cancel reaches for as long as the scope lives.
class CAttached {
 public:
  CAttached(CScanCancel& cancel, CScanDevice& device) : m_cancel(cancel) {
    m_cancel.Attach(&device);
  }
  ~CAttached() { m_cancel.Detach(); }
  CAttached(const CAttached&) = delete;
  CAttached& operator=(const CAttached&) = delete;

 private:
  CScanCancel& m_cancel;
};

}  // namespace

std::string ChooseScanDevice(const std::vector<TScanDevice>& devices, const std::string& chosen) {
  if (devices.empty()) return {};
  const bool present = std::any_of(devices.begin(), devices.end(),
                                   [&](const TScanDevice& d) { return d.name == chosen; });
  return present ? chosen : devices.front().name;
}

void CScanCancel::Cancel() {
  // The lock is held during the device call, so Detach waits for it and the device cannot be
  // closed in the middle. The flag is never cleared, which means each operation needs a fresh
  // CScanCancel.
  std::lock_guard lock(m_mutex);
  m_cancelled = true;
  if (m_device) m_device->Cancel();
}

void CScanCancel::Attach(CScanDevice* device) {
  std::lock_guard lock(m_mutex);
  m_device = device;
}

void CScanCancel::Detach() {
  std::lock_guard lock(m_mutex);
  m_device = nullptr;
}

CScannerConnection::CScannerConnection(const std::string& chosenDevice)
    : m_session(std::make_unique<CScannerSession>()) {
  // Holds for both early returns below, no library and no device found; only an open device turns
  // it into kDone.
  m_state.kind = TScanOutcome::kNoScanner;
  if (!m_session->IsReady()) return;
  m_name = ChooseScanDevice(m_session->ListDevices(), chosenDevice);
  if (m_name.empty()) return;
  m_device = std::make_unique<CScanDevice>(*m_session, m_name);
  if (!m_device->IsOpen()) {
    // The error must be copied before the device is reset. GetDevice then gives null, though the
    // name remains.
    m_state = Failed(m_device->GetLastError());
    m_device.reset();
    return;
  }
  m_state.kind = TScanOutcome::kDone;
}

CScannerConnection::~CScannerConnection() {
  m_device.reset();  // closed before the library ends
  m_session.reset();
}

TScanOutcome ScanOnePage(CScanDevice& device, const TScanSettings* settings, CScanCancel& cancel,
                         const ScanProgress& progress) {
  if (cancel.IsCancelled()) return Cancelled();
  std::optional<TScanFrame> requested;
  std::optional<TScanFrame> scanned;
  if (settings) {
    TScanSettings withoutFrame = *settings;
    // The frame is held back because it is set separately below, where the device's answer is
    // read.
    withoutFrame.frame.reset();
    ApplyScanSettings(device, withoutFrame);
    requested = settings->frame;
    if (requested) {
      device.SetFrame(*requested);
      scanned = device.GetFrame();
      if (scanned && !Covers(*scanned, *requested)) {
        // The device moved an edge inwards: ask for more and cut it away.
        TScanFrame wider = *requested;
        // At least an inch beyond what the device took: 8.27 requested and 8.2 taken asks for
        // max(9, 9.2) = 9.2.
        if (scanned->right + kSameEdge < requested->right)
          wider.right = std::max(std::ceil(requested->right), scanned->right + 1);
        if (scanned->bottom + kSameEdge < requested->bottom)
          wider.bottom = std::max(std::ceil(requested->bottom), scanned->bottom + 1);
        device.SetFrame(wider);
        // Read again because the cut below is computed from the frame finally in force.
        scanned = device.GetFrame();
      }
    }
  }
  device.SetProgress(progress);
  TImagePtr page;
  {
    CAttached attached(cancel, device);
    page.reset(device.ScanPage());
  }
  device.SetProgress({});
  // Checked before the missing page, since a cancelled read also gives no page and would otherwise
  // be reported as a failure. A page completed despite the cancel is dropped.
  if (cancel.IsCancelled()) return Cancelled();
  if (!page) return Failed(device.GetLastError());
  if (requested && scanned && !SameFrame(*requested, *scanned)) {
    const CRect part = CropToRequestedFrame(GetImageWidth(page.get()), GetImageHeight(page.get()),
                                            *requested, *scanned);
    // An empty part or one equal to the whole page needs no copy. If the copy fails, the uncut
    // page is returned.
    if (part.Width() > 0 && part.Height() > 0 &&
        (part.Width() != GetImageWidth(page.get()) ||
         part.Height() != GetImageHeight(page.get()))) {
      TImagePtr cut(CopyImageRect(page.get(), part.left, part.top, part.Width(), part.Height()));
      if (cut) page = std::move(cut);
    }
  }
  TScanOutcome outcome;
  outcome.kind = TScanOutcome::kDone;
  outcome.pages.push_back(std::move(page));
  return outcome;
}

TScanOutcome AcquireScanPage(const std::string& chosenDevice, const TScanSettings& settings,
                             CScanCancel& cancel, const ScanProgress& progress) {
  CScannerConnection connection(chosenDevice);
  if (connection.GetState().kind != TScanOutcome::kDone)
    return TScanOutcome{connection.GetState().kind, {}, connection.GetState().error};
  return ScanOnePage(*connection.GetDevice(), &settings, cancel, progress);
}

TScanOutcome AcquireFeederPages(const std::string& chosenDevice, const TScanSettings& settings,
                                CScanCancel& cancel, std::filesystem::path* usedFile,
                                const ScanProgress& progress) {
  CScannerConnection connection(chosenDevice);
  if (connection.GetState().kind != TScanOutcome::kDone)
    return TScanOutcome{connection.GetState().kind, {}, connection.GetState().error};
  CScanDevice& device = *connection.GetDevice();
  if (cancel.IsCancelled()) return Cancelled();
  SelectFeeder(device);
  ApplyScanSettings(device, settings);
  device.SetProgress(progress);
  std::vector<TImagePtr> scanned;
  {
    CAttached attached(cancel, device);
    scanned = ScanSourcePages(device, kMostScannedPages);
  }
  device.SetProgress({});
  if (cancel.IsCancelled()) return Cancelled();
  // A flatbed ends after its page; a feeder ends when it reports itself
  // empty. Anything else stopped the run half-way.
  const bool ended = device.IsSourceEmpty() || (device.IsSourceFlatbed() && !scanned.empty()) ||
                     scanned.size() == static_cast<size_t>(kMostScannedPages);
  // Pages already read do not rescue a broken run: five pages followed by an error give only the
  // error. Reaching the limit of 32 counts as a proper end.
  if (scanned.empty() || !ended) return Failed(device.GetLastError());

  CPrivateTempFile file("scan-", ".tif");
  // Set before anything is written, so the caller learns the name even when writing fails.
  if (usedFile) *usedFile = file.GetPath();
  TScanError writeError{"write", 0, "the temporary file could not be written"};
  if (file.GetPath().empty() || !WriteScannedPagesTiff(file.GetPath(), scanned))
    return Failed(writeError);
  int count = 0;
  // The count comes from the file and drives the loop below, where pages are numbered from 1.
  if (CountImageFilePages(file.GetPath(), &count) != 0 || count <= 0) return Failed(writeError);
  TScanOutcome outcome;
  outcome.kind = TScanOutcome::kDone;
  for (int page = 1; page <= count; ++page) {
    TImageHandle handle = nullptr;
    // One unreadable page fails the run, and the pages loaded before it are released with the
    // outcome.
    if (LoadPageToHandle(file.GetPath(), page, &handle) != 0 || !handle || !*handle) {
      DeleteImageHandle(&handle);
      return Failed(writeError);
    }
    // The outcome takes over the image. The handle is emptied afterwards so that deleting it does
    // not free the image as well.
    outcome.pages.emplace_back(*handle);
    *handle = nullptr;
    DeleteImageHandle(&handle);
  }
  return outcome;
}

std::string ScanErrorText(const std::string& what, const TScanError& error) {
  std::string text = what;
  // An error without a step adds nothing to the message; one without a reason shows its status
  // number instead.
  if (!error.step.empty())
    text += "\n" + error.step + ": " +
            (error.reason.empty() ? std::to_string(error.status) : error.reason);
  return text;
}

}  // namespace nv
