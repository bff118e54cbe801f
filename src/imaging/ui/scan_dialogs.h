#pragma once
// Scanning from the user's side: the scan dialog with its prescan, crop
// frame and page runs; the dialogs between and after the pages; the choice
// of scanner; and the window of the scanner's own settings that stands in
// for the window a scanner driver would show. The scanner library is only
// ever called on a scanner thread while these dialogs wait for it.
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "imaging/image.h"
#include "imaging/scan_options.h"
#include "imaging/scan_run.h"
#include "imaging/scanner_thread.h"
#include "platform/ui/dialog.h"

class CPreviewWnd;
class QScrollBar;

// The scan settings of the program options (setting 208).
inline constexpr uint32_t kScanDeskew = 0x2;
inline constexpr uint32_t kScanPreview = 0x4;
inline constexpr uint32_t kScanOwnWindow = 0x8;  // scan in the scanner's own window
inline constexpr uint32_t kScanCropping = 0x10;
inline constexpr uint32_t kScanInvert = 0x20;
inline constexpr uint32_t kScanAutoResolution = 0x80;
inline constexpr uint32_t kScanMultiple = 0x100;

// The scanner chosen in Select Scanner (empty: the first found).
std::string GetChosenScanner();

// Waits for work handed to the scanner thread while the interface goes on;
// `tick` runs between the waits.
void WaitForScanner(std::future<void>& done, const std::function<void()>& tick = {});

// The messages of a scan that did not happen: no scanner (with how to check
// for one) or the failing step, captioned "Scanner Error".
void ShowNoScanner(QWidget* parent);
void ShowScannerError(QWidget* parent, const std::string& what, const nv::TScanError& error);

class CScanDlg : public CDialog {
 public:
  enum Control {
    kDeskew = 1040,
    kAutoPreview = 1041,
    kCropping = 1042,
    kInvert = 1043,
    kAutoResolution = 1045,
    kMultiple = 1046,
    kPreviewWindow = 1088,
    kResolutionText = 1089,
    kStatus = 1094,
    kBrightnessText = 1097,
    kSource = 1137,
    kPageCount = 1152,
    kPageSpin = 1168,
    kResolutionBar = 1169,
    kBrightnessBar = 1170,
    kScan = 1024,
    kPreview = 1025,
    kDefault = 1026,
  };
  explicit CScanDlg(QWidget* parent = nullptr);
  ~CScanDlg() override;

  // After OK: the pages scanned, bilevel with the paper as set bits.
  std::vector<nv::TImagePtr> TakePages() { return std::move(m_pages); }

  void OnPreview();
  void OnScan();
  // The crop frame in preview pixels of the picture shown (empty: none).
  const CRect& GetCropRect() const { return m_crop; }
  void SetCropRect(const CRect& crop);
  int32_t GetResolution() const { return m_resolution; }
  int32_t GetProposedResolution() const { return m_proposed; }
  CPreviewWnd* GetPreviewWindow() const { return m_preview; }
  QScrollBar* GetResolutionBar() const { return m_resolutionBar; }
  QScrollBar* GetBrightnessBar() const { return m_brightnessBar; }
  bool HasPreview() const { return m_prescan != nullptr; }
  bool IsBusy() const { return m_busy; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnCommand(int id) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  nv::TScanSettings Settings(int32_t dpi) const;
  nv::TScanOutcome Acquire(const nv::TScanSettings& settings, bool feeder, int statusId);
  bool ReportFailure(const nv::TScanOutcome& outcome, int messageId, unsigned buttons);
  void ScanFeeder();
  void ScanFlatbed();
  void ShowPreviewPage();
  void ApplyCropping();
  void ApplyAutoResolution();
  void SetResolution(int32_t dpi);
  void SetBrightness(int32_t level);
  void EnableControls(bool enable);
  void SetStatus(const std::string& text);
  void SaveSettings() const;
  void FinishOk();
  void FreePreview();
  CPoint PicturePoint(const QPoint& point) const;

  CPreviewWnd* m_preview = nullptr;
  QScrollBar* m_resolutionBar = nullptr;
  QScrollBar* m_brightnessBar = nullptr;
  std::unique_ptr<nv::CScannerThread> m_scanner;
  nv::CScanCancel* m_cancel = nullptr;  // of the operation running
  bool m_busy = false;

  std::vector<nv::TImagePtr> m_pages;
  nv::CFlatbedRun m_run;
  int m_rescans = 0;
  nv::TImagePtr m_prescan;   // bilevel, the paper as set bits
  nv::TImagePtr m_deskewed;  // its deskewed copy
  double m_angle = 0;        // measured on the prescan, degrees
  int32_t m_proposed = 0;    // resolution proposed by the prescan; 0 none

  uint32_t m_flags = 0;
  int32_t m_savedResolution = 350;
  int32_t m_resolution = 350;
  int32_t m_brightness = -15;
  bool m_firstShow = true;

  CRect m_crop;
  CSize m_previewSize;  // the prescan as the preview window shows it
  int32_t m_previewReduction = 1;
  bool m_dragging = false;
  unsigned m_grabbed = 0;  // edges held; 0 while drawing a new frame
  CPoint m_anchor;
};

// Between the pages of a flatbed run: Next Page (IDOK), Finish (1024) or
// Cancel.
class CScanNextPage : public CDialog {
 public:
  static constexpr int kFinish = 1024;
  explicit CScanNextPage(int pagesScanned, QWidget* parent = nullptr)
      : CDialog(204, parent), m_pages(pagesScanned) {}

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id) override;

 private:
  int m_pages;
};

// After the scan dialog: Save As and Begin Recognition (IDOK), Open Pages in
// Image Editor (1024) or Cancel.
class CPostScanDlg : public CDialog {
 public:
  explicit CPostScanDlg(QWidget* parent = nullptr) : CDialog(182, parent) {}

 protected:
  void OnCommand(int id) override;
};

// After a page of the scanner's own window: also Scan Next Page (1025).
class CPostScanUIDlg : public CDialog {
 public:
  explicit CPostScanUIDlg(QWidget* parent = nullptr) : CDialog(20780, parent) {}

 protected:
  void OnCommand(int id) override;
};

// Whether the open scores may be closed before scanned pages are
// recognised: OK or Cancel. It beeps when it opens.
class CPostScanCloseVAZDlg : public CDialog {
 public:
  explicit CPostScanCloseVAZDlg(QWidget* parent = nullptr) : CDialog(193, parent) {}

 protected:
  bool OnInitDialog() override;
};

// The scanners found, to choose the one every scan uses.
class CSelectScannerDlg : public CDialog {
 public:
  static constexpr int kList = 1088;
  CSelectScannerDlg(std::vector<nv::TScanDevice> devices, std::string chosen,
                    QWidget* parent = nullptr)
      : CDialog(20790, parent), m_devices(std::move(devices)), m_chosen(std::move(chosen)) {}
  const std::string& GetChosen() const { return m_chosen; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  std::vector<nv::TScanDevice> m_devices;
  std::string m_chosen;
};

// The device's own settings with Scan and Cancel.
class CScannerSettingsDlg : public CDialog {
 public:
  static constexpr int kDeviceName = 1089;
  static constexpr int kArea = 1088;
  CScannerSettingsDlg(std::string deviceName, std::vector<nv::TScanOption> options,
                      QWidget* parent = nullptr)
      : CDialog(20791, parent),
        m_deviceName(std::move(deviceName)),
        m_options(std::move(options)) {}
  // After Scan: the settings as the user left them.
  const std::vector<nv::TScanOption>& GetOptions() const { return m_options; }
  // The control of an option's value, null when it has none.
  QWidget* GetOptionControl(const std::string& name) const;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  std::string m_deviceName;
  std::vector<nv::TScanOption> m_options;
  std::vector<QWidget*> m_controls;  // one per option
};

// ---- the seams of the program's Acquire and Select Scanner commands

// Whether scanning can be offered at all: the scanner library starts.
bool IsScannerPresent();
// Select Scanner: the scanners found, the choice kept as a program setting.
// Without any, the no-scanner message. True when a scanner was chosen.
bool SelectScanSource(QWidget* parent);
// The scan dialog, after a look for a scanner (none: the no-scanner message
// and IDCANCEL). IDOK with the pages scanned.
int RunScanDialog(QWidget* parent, std::vector<nv::TImagePtr>& pages);
// One page through the scanner's own settings window into *slot: 0 when a
// page came, -1 when there was none (no scanner, cancelled, failed; the
// user was told why).
int AcquireWithScannerWindow(QWidget* parent, TImage** slot);
