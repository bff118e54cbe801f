/*
 * Gets pages from a scanner through dialogs, with the device work posted to a scanner thread while
 * WaitForScanner keeps events running. RunScanDialog looks for devices, runs CScanDlg and hands
 * its pages to the caller; there a preview yields the skew, proposed resolution and crop frame
 * that later flatbed scans use. AcquireWithScannerWindow is the other way in: it offers the
 * device's own options and reads one page. Since events run during a wait, m_busy turns clicks
 * away in CScanDlg, and whatever a posted task refers to must outlive that wait.
 */
#include "imaging/ui/scan_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include "imaging/image_handle.h"
#include "imaging/staff_spacing.h"
#include "imaging/ui/preview_wnd.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/checked_message_box.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "platform/ui/spin_button.h"

namespace {

constexpr int32_t kDefaultResolution = 350;
constexpr int32_t kDefaultBrightness = -15;
constexpr double kWholeBed = 32767.0;
constexpr int32_t kSmallestCrop = 4;  // preview pixels of a usable frame

// Whether the resolution advice is still to be shown; the user may silence
// it for the rest of the session.
bool gAskRescan = true;

// The settings the user left in the scanner's own window, offered again the
// next time (a new session starts the device afresh).
std::mutex gLastOptionsMutex;
std::vector<nv::TScanOption> gLastOptions;

// Can be null; callers test for it and then use defaults or skip saving.
IPropertiesOwner* Options() {
  return GetProgramOptions();
}

std::string Text(uint32_t id) {
  return nv::LoadResString(id);
}

// The progress of the page being read, for the status line.
struct TReadProgress {
  // Atomic because the posted task writes these while the waiting loop reads them.
  std::atomic<int64_t> read{0};
  std::atomic<int64_t> total{0};
  // The callback holds a pointer to this object, which therefore has to outlive the scan.
  nv::ScanProgress Callback() {
    return [this](int64_t r, int64_t t) {
      read = r;
      total = t;
    };
  }
  std::string Percent() const {
    // Copied once, so that the test and the division see the same total. 512 of 2048 gives " 25
    // %"; a total of 0, before anything is reported, gives no text.
    const int64_t t = total;
    return t > 0 ? " " + std::to_string(std::min<int64_t>(100, read * 100 / t)) + " %"
                 : std::string();
  }
};

}  // namespace

std::string GetChosenScanner() {
  const IPropertiesOwner* options = Options();
  return options ? options->GetSettingString(nv::opt::kScanDevice) : std::string();
}

// Returns when the task is done, without a time limit. Between the short waits the event loop
// runs, so clicks and timers can call back into the dialog that is waiting; its handlers have to
// be ready for that. `tick` runs on the calling thread and may touch widgets.
void WaitForScanner(std::future<void>& done, const std::function<void()>& tick) {
  while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (tick) tick();
  }
}

void ShowNoScanner(QWidget*) {
  AfxMessageBox(Text(IDS_NO_SCANNER), MB_OK | MB_ICONWARNING, Text(IDS_SCANNER_ERROR));
}

void ShowScannerError(QWidget*, const std::string& what, const nv::TScanError& error) {
  AfxMessageBox(nv::ScanErrorText(what, error), MB_OK | MB_ICONWARNING, Text(IDS_SCANNER_ERROR));
}

// ---- the scan dialog

CScanDlg::CScanDlg(QWidget* parent) : CDialog(130, parent) {}

CScanDlg::~CScanDlg() {
  // m_cancel is set only while Acquire runs. Cancelling first shortens the wait for the thread on
  // the next line.
  if (m_cancel) m_cancel->Cancel();
  m_scanner.reset();  // waits for the scanner thread
}

bool CScanDlg::OnInitDialog() {
  if (const IPropertiesOwner* options = Options()) {
    m_flags = options->GetSettingDword(nv::opt::kScanFlags);
    m_savedResolution = options->GetSettingInt(nv::opt::kScanValue209);
    m_brightness = options->GetSettingInt(nv::opt::kScanValue210);
  } else {
    m_flags = kScanDeskew | kScanPreview | kScanCropping | kScanAutoResolution | kScanMultiple;
  }
  // A stored number may lie outside the limits, so it is clamped before it reaches the bar.
  m_savedResolution = std::clamp(m_savedResolution, nv::kLeastScanDpi, nv::kMostScanDpi);
  // The value doubles as the index in the source list below: 0 is manual, 1 automatic. OnScan
  // tests for index 1, so the order of the two items matters.
  const int source =
      Options() ? std::clamp(Options()->GetSettingInt(nv::opt::kScanValue213), 0, 1) : 0;

  // The template's control only marks the place. The event filter gives the dialog the mouse
  // events for the crop frame, and mouse tracking delivers moves without a pressed button, which
  // the edge cursors need.
  if (QWidget* place = GetDlgItem(kPreviewWindow)) {
    m_preview = new CPreviewWnd(this);
    m_preview->setGeometry(place->geometry());
    place->hide();
    m_preview->installEventFilter(this);
    m_preview->setMouseTracking(true);
  }
  // The new bar is registered under the id of the control it replaces, so that calls by id reach
  // it. It is made even without a placeholder, which is why both bar pointers are used untested
  // below.
  const auto makeBar = [this](int id) {
    auto* bar = new QScrollBar(Qt::Horizontal, this);
    if (QWidget* place = GetDlgItem(id)) {
      bar->setGeometry(place->geometry());
      place->hide();
    }
    RegisterControl(id, bar);
    return bar;
  };
  m_resolutionBar = makeBar(kResolutionBar);
  // Done before valueChanged is connected: a new minimum can shift the bar's value, and the
  // handler would take that for a choice of the user.
  m_resolutionBar->setRange(nv::kLeastScanDpi, nv::kMostScanDpi);
  m_brightnessBar = makeBar(kBrightnessBar);
  m_brightnessBar->setRange(-nv::kMostScanBrightness, nv::kMostScanBrightness);
  // The bars step by the dialog's rules, not by Qt's fixed steps.
  const auto stepOf = [](int action, nv::ScanScroll* step) {
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub: *step = nv::ScanScroll::kLineUp; return true;
      case QAbstractSlider::SliderSingleStepAdd: *step = nv::ScanScroll::kLineDown; return true;
      case QAbstractSlider::SliderPageStepSub: *step = nv::ScanScroll::kPageUp; return true;
      case QAbstractSlider::SliderPageStepAdd: *step = nv::ScanScroll::kPageDown; return true;
      default: return false;
    }
  };
  // Qt emits actionTriggered after moving the slider position but before the value follows.
  // Setting the position here therefore replaces Qt's step with the dialog's own; a drag of the
  // slider passes unchanged.
  QObject::connect(
      m_resolutionBar, &QAbstractSlider::actionTriggered, this, [this, stepOf](int action) {
        nv::ScanScroll step;
        if (stepOf(action, &step))
          m_resolutionBar->setSliderPosition(nv::ScrollScanResolution(m_resolution, step));
      });
  // The test ends the loop between bar and member: SetResolution stores m_resolution before it
  // moves the bar, so the signal this causes finds both equal.
  QObject::connect(m_resolutionBar, &QAbstractSlider::valueChanged, this, [this](int value) {
    if (value != m_resolution) SetResolution(value);
  });
  QObject::connect(
      m_brightnessBar, &QAbstractSlider::actionTriggered, this, [this, stepOf](int action) {
        nv::ScanScroll step;
        if (stepOf(action, &step))
          m_brightnessBar->setSliderPosition(nv::ScrollScanBrightness(m_brightness, step));
      });
  QObject::connect(m_brightnessBar, &QAbstractSlider::valueChanged, this, [this](int value) {
    if (value != m_brightness) SetBrightness(value);
  });

  // The check boxes act as they are clicked.
  for (const int id : {int{kDeskew}, int{kAutoPreview}, int{kCropping}, int{kInvert},
                       int{kAutoResolution}, int{kMultiple}})
    if (auto* box = GetDlgItemAs<QAbstractButton>(id))
      QObject::connect(box, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
  if (CSpinButtonCtrl* spin = GetSpin(kPageSpin)) spin->SetRange(1, nv::kMostScanPages);
  SetDlgItemInt(kPageCount, 1);
  if (auto* combo = GetDlgItemAs<QComboBox>(kSource)) {
    combo->addItem(QString::fromStdString(Text(IDS_SCAN_SOURCE_MANUAL)));
    combo->addItem(QString::fromStdString(Text(IDS_SCAN_SOURCE_AUTOMATIC)));
    combo->setCurrentIndex(source);
  }
  // The clicked signal comes from clicks, not from states set in code, so OnCommand does not run
  // here and the dependent controls are set by hand below.
  CheckDlgButton(kDeskew, (m_flags & kScanDeskew) != 0);
  CheckDlgButton(kAutoPreview, (m_flags & kScanPreview) != 0);
  CheckDlgButton(kCropping, (m_flags & kScanCropping) != 0);
  CheckDlgButton(kInvert, (m_flags & kScanInvert) != 0);
  CheckDlgButton(kAutoResolution, (m_flags & kScanAutoResolution) != 0);
  CheckDlgButton(kMultiple, (m_flags & kScanMultiple) != 0);
  SetResolution(m_savedResolution);
  SetBrightness(std::clamp(m_brightness, -nv::kMostScanBrightness, nv::kMostScanBrightness));
  // Comes after the check box and the resolution are in place, because it reads both.
  ApplyAutoResolution();
  EnableDlgItem(kPageCount, !IsDlgButtonChecked(kMultiple));
  EnableDlgItem(kPageSpin, !IsDlgButtonChecked(kMultiple));
  // Cropping needs a page to look at; OnPreview and EnableControls turn the box on once there is
  // one.
  EnableDlgItem(kCropping, false);
  SetStatus("");
  // The timer lets OnInitDialog return first. A direct call would hold up the opening of the
  // window for the whole prescan.
  if (m_firstShow && IsDlgButtonChecked(kAutoPreview))
    QTimer::singleShot(0, this, [this] { OnPreview(); });
  m_firstShow = false;
  return true;
}

// Clamps the value, then brings the bar and the text in step with it, so callers may pass a number
// from any source.
void CScanDlg::SetResolution(int32_t dpi) {
  m_resolution = std::clamp(dpi, nv::kLeastScanDpi, nv::kMostScanDpi);
  if (m_resolutionBar && m_resolutionBar->value() != m_resolution)
    m_resolutionBar->setValue(m_resolution);
  SetDlgItemText(kResolutionText, nv::FormatPrintf("%u dpi", static_cast<unsigned>(m_resolution)));
}

void CScanDlg::SetBrightness(int32_t level) {
  m_brightness = std::clamp(level, -nv::kMostScanBrightness, nv::kMostScanBrightness);
  if (m_brightnessBar && m_brightnessBar->value() != m_brightness)
    m_brightnessBar->setValue(m_brightness);
  // 20 shows as "+20 %" and -15 as "-15 %"; 0 has its own text because the format would print "+0
  // %".
  SetDlgItemText(kBrightnessText,
                 m_brightness == 0 ? std::string("0") : nv::FormatPrintf("%+d %%", m_brightness));
}

// A resolution proposed by the preview wins; without one the saved value comes back, so 350 saved
// and 0 proposed gives 350. With the box off the current value stays and the user can move the
// bar.
void CScanDlg::ApplyAutoResolution() {
  const bool automatic = IsDlgButtonChecked(kAutoResolution);
  if (automatic) SetResolution(m_proposed > 0 ? m_proposed : m_savedResolution);
  EnableDlgItem(kResolutionBar, !automatic);
  EnableDlgItem(kResolutionText, !automatic);
}

void CScanDlg::SetStatus(const std::string& text) {
  SetDlgItemText(kStatus, text);
}

// Turns the controls off for a scan and on again afterwards. Some depend on more than `enable`:
// the page count needs the multiple box off, cropping needs a preview, and the resolution needs
// the automatic box off. A caller that wants another state sets it after this call.
void CScanDlg::EnableControls(bool enable) {
  for (const int id :
       {int{kPreview}, int{kScan}, int{kDefault}, int{kSource}, int{kDeskew}, int{kAutoPreview},
        int{kInvert}, int{kMultiple}, int{kAutoResolution}, int{kBrightnessBar}})
    EnableDlgItem(id, enable);
  const bool pageCount = enable && !IsDlgButtonChecked(kMultiple);
  EnableDlgItem(kPageCount, pageCount);
  EnableDlgItem(kPageSpin, pageCount);
  EnableDlgItem(kCropping, enable && HasPreview());
  const bool resolution = enable && !IsDlgButtonChecked(kAutoResolution);
  EnableDlgItem(kResolutionBar, resolution);
  EnableDlgItem(kResolutionText, resolution);
}

nv::TScanSettings CScanDlg::Settings(int32_t dpi) const {
  nv::TScanSettings settings;
  settings.gray = true;
  settings.dpi = dpi;
  // The settings take ten times the dialog's number: -15 becomes -150.
  settings.brightness = m_brightness * 10;
  settings.contrast = 0;
  // Previews and feeder scans use this frame as it is; ScanFlatbed replaces it when there is a
  // usable crop frame.
  settings.frame = nv::TScanFrame{0, 0, kWholeBed, kWholeBed};
  return settings;
}

// Posts one read to the scanner thread, which is made on the first call and kept for later ones,
// and waits with events running. The task refers to locals of this function, so it must not return
// before the task has ended. Status id 0 leaves the caller's own status text alone.
nv::TScanOutcome CScanDlg::Acquire(const nv::TScanSettings& settings, bool feeder, int statusId) {
  if (!m_scanner) m_scanner = std::make_unique<nv::CScannerThread>();
  nv::CScanCancel cancel;
  TReadProgress progress;
  nv::TScanOutcome outcome;
  const std::string device = GetChosenScanner();
  // Both are set before the task is posted: OnCancel stops the read through m_cancel, and m_busy
  // makes the other handlers refuse work during the wait. m_cancel points to a local, so it has to
  // be null again before the return.
  m_cancel = &cancel;
  m_busy = true;
  std::future<void> done = m_scanner->Post([&] {
    outcome = feeder
                  ? nv::AcquireFeederPages(device, settings, cancel, nullptr, progress.Callback())
                  : nv::AcquireScanPage(device, settings, cancel, progress.Callback());
  });
  const std::string status = statusId ? Text(static_cast<uint32_t>(statusId)) : std::string();
  WaitForScanner(done, [&] {
    if (!status.empty()) SetStatus(status + progress.Percent());
  });
  m_busy = false;
  m_cancel = nullptr;
  return outcome;
}

// Tells why nothing came; answers the button pressed (IDCANCEL for no
// scanner and for a cancel the user made).
bool CScanDlg::ReportFailure(const nv::TScanOutcome& outcome, int messageId, unsigned buttons) {
  // True means that the user pressed Retry, which needs a caller that passed a Retry button. A
  // cancelled scan gets no message, as the user asked for it.
  switch (outcome.kind) {
    case nv::TScanOutcome::kDone: return false;
    case nv::TScanOutcome::kNoScanner: ShowNoScanner(this); return false;
    case nv::TScanOutcome::kCancelled: return false;
    case nv::TScanOutcome::kFailed: break;
  }
  return AfxMessageBox(nv::ScanErrorText(Text(static_cast<uint32_t>(messageId)), outcome.error),
                       buttons | MB_ICONWARNING, Text(IDS_SCANNER_ERROR)) == IDRETRY;
}

// Reads one flatbed page at the prescan resolution, whatever source is chosen, and derives the
// skew angle, the proposed resolution and the picture for cropping from it. The old preview goes
// first, so a failed scan leaves none behind.
void CScanDlg::OnPreview() {
  if (m_busy) return;
  FreePreview();
  SetStatus(Text(IDS_SCAN_INITIALIZING));
  EnableControls(false);
  nv::TScanSettings settings = Settings(nv::kPrescanDpi);
  nv::TScanOutcome outcome = Acquire(settings, false, IDS_SCAN_PRESCANNING);
  SetStatus("");
  if (outcome.kind != nv::TScanOutcome::kDone || outcome.pages.empty()) {
    ReportFailure(outcome, IDS_SCANNER_NOT_READY, MB_OK);
    EnableControls(true);
    return;
  }
  {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Two images are kept: m_prescan as it was scanned, made bilevel, and m_deskewed turned by the
    // measured angle. The deskew box can then switch between them without another scan. When the
    // copy fails, ShowPreviewPage falls back on m_prescan.
    m_prescan = std::move(outcome.pages.front());
    if (nv::MakeScannedPageBilevel(m_prescan)) {
      nv::TImagePtr copy(nv::AllocImage());
      if (copy && nv::CopyImage(copy.get(), m_prescan.get()) == 0) {
        // Rotation works through a handle, which may hold another image afterwards. Ownership is
        // given up here, and m_deskewed takes whatever the handle holds at the end.
        TImage* page = copy.release();
        TImageHandle handle = &page;
        int32_t spacing = 0;
        m_angle = nv::MeasureStaffLineSpacing(handle, true, &spacing, m_resolution);
        // A spacing that stays 0 gives no proposal, and the automatic box is then cleared and
        // disabled below.
        m_proposed = spacing > 0 ? nv::ProposeScanResolution(spacing) : 0;
        if (m_angle != 0) nv::RotateImageHandle(handle, m_angle, 0);
        m_deskewed.reset(page);
      }
    } else {
      m_prescan.reset();
    }
    QApplication::restoreOverrideCursor();
  }
  EnableControls(true);
  // Follows EnableControls, which turns this box on regardless of a proposal. The box has to be
  // right before ApplyAutoResolution reads it.
  EnableDlgItem(kAutoResolution, m_proposed > 0);
  if (m_proposed <= 0) CheckDlgButton(kAutoResolution, 0);
  ApplyAutoResolution();
  ShowPreviewPage();
  SetCropRect(CRect());
  EnableDlgItem(kCropping, HasPreview());
  ApplyCropping();
}

void CScanDlg::ShowPreviewPage() {
  if (!m_preview) return;
  const TImage* shown =
      IsDlgButtonChecked(kDeskew) && m_deskewed ? m_deskewed.get() : m_prescan.get();
  if (!shown) {
    m_preview->Clear();
    return;
  }
  // With `true` the preview window keeps its own copy of the page, which ApplyCropping needs to
  // find the content area.
  m_preview->ShowImageInHolder(shown, true);
  m_preview->SetInverted(IsDlgButtonChecked(kInvert));
  // The crop frame is in these pixels, also once the window is cleared.
  m_previewSize = CSize{m_preview->GetPicture().width(), m_preview->GetPicture().height()};
  m_previewReduction = m_preview->GetReduction();
}

// Starts from no frame, so an unchecked box, a missing preview or a page without a content area
// leaves the scan uncropped.
void CScanDlg::ApplyCropping() {
  SetCropRect(CRect());
  CRect area;
  if (HasPreview() && IsDlgButtonChecked(kCropping) && m_preview &&
      m_preview->DetectContentArea(&area))
    SetCropRect(area);
}

// Puts the sides in order, since a frame dragged up or to the left arrives reversed, and shows the
// result. A rectangle of zeros removes the marker.
void CScanDlg::SetCropRect(const CRect& crop) {
  m_crop = crop;
  m_crop.NormalizeRect();
  if (m_preview) m_preview->SetMarker(m_crop);
}

// Angle and crop frame belong to the page they were found on, so they go with it. The marker is
// reset separately because CPreviewWnd::Clear leaves it set.
void CScanDlg::FreePreview() {
  m_prescan.reset();
  m_deskewed.reset();
  m_angle = 0;
  m_previewSize = CSize{};
  SetCropRect(CRect());
  if (m_preview) m_preview->Clear();
}

void CScanDlg::OnCommand(int id) {
  // Clicks arrive here during a read because the wait runs the event loop. Cancel alone gets
  // through, to stop that read.
  if (m_busy && id != IDCANCEL) return;
  switch (id) {
    case kPreview: OnPreview(); return;
    case kScan: OnScan(); return;
    case kDefault:
      SetResolution(kDefaultResolution);
      m_savedResolution = kDefaultResolution;
      SetBrightness(kDefaultBrightness);
      if (auto* combo = GetDlgItemAs<QComboBox>(kSource)) combo->setCurrentIndex(0);
      // The boxes are set before ShowPreviewPage and ApplyCropping, which read them.
      CheckDlgButton(kDeskew, 1);
      CheckDlgButton(kCropping, 1);
      CheckDlgButton(kMultiple, 1);
      EnableDlgItem(kPageCount, false);
      EnableDlgItem(kPageSpin, false);
      ShowPreviewPage();
      ApplyCropping();
      return;
    case kAutoResolution: ApplyAutoResolution(); return;
    case kDeskew:
      if (HasPreview()) {
        // The picture changes under the frame; the user's frame is kept rather than detected anew.
        ShowPreviewPage();
        SetCropRect(m_crop);
      }
      return;
    case kCropping: ApplyCropping(); return;
    case kInvert:
      if (HasPreview() && m_preview) m_preview->SetInverted(IsDlgButtonChecked(kInvert));
      return;
    case kMultiple:
      EnableDlgItem(kPageCount, !IsDlgButtonChecked(kMultiple));
      EnableDlgItem(kPageSpin, !IsDlgButtonChecked(kMultiple));
      return;
    default: CDialog::OnCommand(id);
  }
}

void CScanDlg::OnScan() {
  if (m_busy) return;
  const int count = GetDlgItemInt(kPageCount);
  // The page count is tested when a run starts, not again for its later pages.
  if (!m_run.IsStarted() && (count < 1 || count > nv::kMostScanPages)) return;
  const auto* combo = GetDlgItemAs<QComboBox>(kSource);
  if (combo && combo->currentIndex() == 1)
    ScanFeeder();
  else
    ScanFlatbed();
}

// Takes the pages of the feeder in one read and ends the dialog with them. Crop frame and angle of
// a preview play no part here.
void CScanDlg::ScanFeeder() {
  EnableControls(false);
  SetStatus(Text(IDS_SCAN_INITIALIZING));
  nv::TScanOutcome outcome = Acquire(Settings(m_resolution), true, IDS_SCAN_FEEDER);
  SetStatus("");
  if (outcome.kind != nv::TScanOutcome::kDone || outcome.pages.empty()) {
    ReportFailure(outcome, IDS_SCAN_FEEDER_NOT_READY, MB_OK);
    EnableControls(true);
    return;
  }
  // Sheets can lie at different angles, so each page is measured by itself. This needs both deskew
  // and automatic preview switched on.
  if (IsDlgButtonChecked(kDeskew) && IsDlgButtonChecked(kAutoPreview)) {
    SetStatus(Text(IDS_SCAN_DESKEWING_PAGES));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (nv::TImagePtr& page : outcome.pages) {
      TImage* image = page.get();
      int32_t spacing = 0;
      const double angle = nv::MeasureStaffLineSpacing(&image, false, &spacing, m_resolution);
      if (angle != 0) nv::RotateImageHandle(&image, angle, 0);
      // The handle may hold another image by now, so the owner lets go of its old pointer without
      // freeing it and takes the new one.
      page.release();
      page.reset(image);
    }
    QApplication::restoreOverrideCursor();
  }
  m_pages.clear();
  // Pages beyond the limit stay in `outcome` and are freed with it.
  for (nv::TImagePtr& page : outcome.pages)
    if (static_cast<int>(m_pages.size()) < nv::kMostScanPages) m_pages.push_back(std::move(page));
  EnableControls(true);
  FinishOk();
}

// Scans one page of a run. Pages collect in m_pages, and between them control returns to the
// dialog until the next OnScan carries on with the same m_run. Each way out enables the controls,
// ends the dialog or queues another OnScan.
void CScanDlg::ScanFlatbed() {
  EnableControls(false);
  if (!m_run.Start(GetDlgItemInt(kPageCount))) {
    EnableControls(true);
    return;
  }
  SetStatus(Text(IDS_SCAN_INITIALIZING));
  nv::TScanSettings settings = Settings(m_resolution);
  // A frame narrower or lower than 4 preview pixels, such as a plain click leaves, counts as none:
  // 3 by 200 is ignored, 4 by 200 is used. The frame is in preview pixels, so picture size and
  // reduction go along for the conversion.
  if (m_previewSize.cx > 0 && m_crop.Width() >= kSmallestCrop && m_crop.Height() >= kSmallestCrop)
    settings.frame = nv::PreviewRectToFrame(m_crop, m_previewSize, m_previewReduction);
  // With several pages planned a fixed text stands during the read: after one page of five it gets
  // the numbers 2 and 5. Id 0 keeps Acquire from writing over it. Otherwise the text runs with the
  // percentage.
  const int statusId = m_run.GetPlanned() > 1 ? 0 : IDS_SCAN_PAGE;
  const std::string pageStatus = nv::FormatPrintf(Text(IDS_SCAN_PAGE_OF).c_str(),
                                                  static_cast<unsigned>(m_run.GetScanned() + 1),
                                                  static_cast<unsigned>(m_run.GetPlanned()));
  if (!statusId) SetStatus(pageStatus);
  nv::TScanOutcome outcome = Acquire(settings, false, statusId);
  if (outcome.kind != nv::TScanOutcome::kDone || outcome.pages.empty()) {
    SetStatus("");
    if (ReportFailure(outcome, IDS_SCANNER_NOT_READY, MB_RETRYCANCEL)) {
      // The timer lets this call end first, so that repeated retries do not nest one scan inside
      // another.
      QTimer::singleShot(0, this, [this] { OnScan(); });
      return;
    }
    if (outcome.kind == nv::TScanOutcome::kFailed) {
      // Cancel of the retry question ends the run and the dialog.
      m_run.Reset();
      m_pages.clear();
      EnableControls(true);
      QTimer::singleShot(0, this, [this] { OnCancel(); });
      return;
    }
    // Reached when the user cancelled or no scanner was found. The run and the pages read so far
    // are kept, so Scan can be pressed again.
    EnableControls(true);
    return;
  }
  nv::TImagePtr page = std::move(outcome.pages.front());
  {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int32_t advice = 0;
    if (nv::MakeScannedPageBilevel(page)) {
      TImage* image = page.get();
      int32_t spacing = 0;
      nv::MeasureStaffLineSpacing(&image, true, &spacing, m_resolution);
      // A deviation of up to 4 is accepted; from 5 on RescanAdvice decides, knowing how many
      // rescans the user has already agreed to. An answer of 0 means no advice, and that count
      // starts again.
      if (spacing > 0 && std::abs(spacing - nv::kWantedStaffSpacing) > 4) {
        advice = nv::RescanAdvice(m_resolution, spacing, m_rescans);
        if (!advice) m_rescans = 0;
      }
    }
    QApplication::restoreOverrideCursor();
    if (advice && gAskRescan) {
      TCheckedMessageBoxRequest request;
      request.title = Text(IDS_SCANNING);
      request.message = nv::FormatPrintf(Text(IDS_SCAN_AT_DPI).c_str(), advice);
      request.checkText = Text(IDS_DONT_SHOW_DIALOG_AGAIN);
      request.style = MB_YESNO | MB_ICONQUESTION;
      request.customCaptions = true;
      request.captions = {Text(IDS_RESET), Text(24600), ""};
      request.checkState = 0;
      const int answer = ShowCheckedMessageBox(request);
      if (request.checkState) gAskRescan = false;
      if (answer == IDYES) {
        // The page just read is dropped without a call to PageAdded, so the run's count does not
        // move. The automatic box goes off because ApplyAutoResolution would otherwise put its own
        // value over the advised one.
        ++m_rescans;
        if (IsDlgButtonChecked(kAutoResolution)) CheckDlgButton(kAutoResolution, 0);
        SetResolution(advice);
        SetStatus("");
        EnableControls(true);
        QTimer::singleShot(0, this, [this] { OnScan(); });
        return;  // the same page is scanned again
      }
    }
  }
  EnableDlgItem(kCropping, HasPreview());
  SetStatus("");
  if (m_preview) m_preview->Clear();
  // The angle is the one measured on the preview; the measurement above serves the spacing alone.
  // Without a preview m_angle is 0 and the page is not turned.
  if (IsDlgButtonChecked(kDeskew) && m_angle != 0) {
    SetStatus(Text(IDS_SCAN_DESKEWING_PAGE));
    TImage* image = page.release();
    nv::RotateImageHandle(&image, m_angle, 0);
    page.reset(image);
    SetStatus("");
  }
  if (IsDlgButtonChecked(kInvert)) nv::InvertImage(page.get());
  // The resolution the device scanned at, as the page says it.
  if (nv::GetImageXDpi(page.get()) <= 0) {
    nv::SetImageXDpi(page.get(), m_resolution);
    nv::SetImageYDpi(page.get(), m_resolution);
  }
  m_pages.push_back(std::move(page));
  // The answer tells whether the run goes on. If not, the dialog ends with the pages collected.
  if (!m_run.PageAdded(IsDlgButtonChecked(kMultiple))) {
    FinishOk();
    return;
  }
  CScanNextPage next(m_run.GetScanned(), this);
  // OK continues the run, with a new preview first if that is automatic. Finish keeps the pages
  // read so far. Any other answer drops them and resets the run, but the scan dialog stays open.
  switch (next.DoModal()) {
    case IDOK:
      EnableControls(true);
      if (IsDlgButtonChecked(kAutoPreview)) QTimer::singleShot(0, this, [this] { OnPreview(); });
      return;
    case CScanNextPage::kFinish: FinishOk(); return;
    default:
      m_pages.clear();
      m_run.Reset();
      EnableControls(true);
      return;
  }
}

void CScanDlg::SaveSettings() const {
  IPropertiesOwner* options = Options();
  if (!options) return;
  // Bits without a check box here are carried over from m_flags; the others are cleared and set
  // anew from the boxes.
  uint32_t flags = m_flags & ~(kScanDeskew | kScanPreview | kScanCropping | kScanInvert |
                               kScanAutoResolution | kScanMultiple);
  if (IsDlgButtonChecked(kDeskew)) flags |= kScanDeskew;
  if (IsDlgButtonChecked(kAutoPreview)) flags |= kScanPreview;
  if (IsDlgButtonChecked(kCropping)) flags |= kScanCropping;
  if (IsDlgButtonChecked(kInvert)) flags |= kScanInvert;
  if (IsDlgButtonChecked(kAutoResolution)) flags |= kScanAutoResolution;
  if (IsDlgButtonChecked(kMultiple)) flags |= kScanMultiple;
  // This is the resolution in use, even if it was proposed by a preview or advised after a scan.
  options->SetSettingInt(nv::opt::kScanValue209, m_resolution);
  options->SetSettingInt(nv::opt::kScanValue210, m_brightness);
  options->SetSettingDword(nv::opt::kScanFlags, flags);
}

// m_pages stays filled, because RunScanDialog takes the pages after DoModal returns. The settings
// are read from the controls, so they are saved before the dialog ends; OnCancel does not save
// them.
void CScanDlg::FinishOk() {
  FreePreview();
  SaveSettings();
  CDialog::EndDialog(IDOK);
}

void CScanDlg::OnOK() {
  // Enter scans, as the default button says.
  OnScan();
}

// During a read this only asks the task to stop. Acquire is still waiting further up the stack, so
// the dialog has to stay open until it returns; another Cancel then closes it and discards the
// pages.
void CScanDlg::OnCancel() {
  if (m_busy) {
    if (m_cancel) m_cancel->Cancel();
    return;
  }
  FreePreview();
  m_pages.clear();
  m_run.Reset();
  CDialog::OnCancel();
}

// Turns a point of the preview window into picture pixels, held inside the picture. In a window
// 200 wide with a picture of 120 the origin is 40, so x = 100 gives 60, x = 30 gives 0 and x = 190
// gives 120, the right edge itself.
CPoint CScanDlg::PicturePoint(const QPoint& point) const {
  const QPoint origin = m_preview->GetOrigin();
  const QImage& picture = m_preview->GetPicture();
  return CPoint{std::clamp(point.x() - origin.x(), 0, std::max(0, picture.width())),
                std::clamp(point.y() - origin.y(), 0, std::max(0, picture.height()))};
}

// Lets the user draw or reshape the crop frame on the preview. A press grabs edges of the present
// frame, kept as bits in m_grabbed, or starts a new frame at m_anchor when it hits none. Moves
// change m_crop, and the release puts its sides in order.
bool CScanDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_preview || !HasPreview() || m_busy) return CDialog::eventFilter(watched, event);
  const auto cursorOf = [](nv::CropCursor cursor) {
    switch (cursor) {
      case nv::CropCursor::kSizeWestEast: return Qt::SizeHorCursor;
      case nv::CropCursor::kSizeNorthSouth: return Qt::SizeVerCursor;
      case nv::CropCursor::kSizeNorthWestSouthEast: return Qt::SizeFDiagCursor;
      case nv::CropCursor::kSizeNorthEastSouthWest: return Qt::SizeBDiagCursor;
      case nv::CropCursor::kCross: break;
    }
    return Qt::CrossCursor;
  };
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) break;
      const CPoint point = PicturePoint(mouse->position().toPoint());
      m_grabbed = m_crop.IsRectEmpty() ? 0 : nv::HitCropEdges(m_crop, point);
      if (!m_grabbed) {
        m_anchor = point;
        SetCropRect(CRect(point.x, point.y, point.x, point.y));
      }
      m_dragging = true;
      return true;
    }
    case QEvent::MouseMove: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      const CPoint point = PicturePoint(mouse->position().toPoint());
      if (!m_dragging) {
        const unsigned edges = m_crop.IsRectEmpty() ? 0 : nv::HitCropEdges(m_crop, point);
        m_preview->setCursor(cursorOf(nv::CropCursorForEdges(edges)));
        // Moves outside a drag only set the cursor and still go on to the preview.
        return false;
      }
      if (!m_grabbed) {
        m_crop = CRect(m_anchor.x, m_anchor.y, point.x, point.y);
      } else {
        // The bits are tested one by one, so left and top together move a corner.
        if (m_grabbed & nv::kCropLeft) m_crop.left = point.x;
        if (m_grabbed & nv::kCropRight) m_crop.right = point.x;
        if (m_grabbed & nv::kCropTop) m_crop.top = point.y;
        if (m_grabbed & nv::kCropBottom) m_crop.bottom = point.y;
      }
      // The sides stay unordered during the drag. If the left edge of a frame from 20 to 80 is
      // pulled to 100, left is 100 and right 80; swapping them now would make the next move change
      // the wrong side.
      m_preview->SetMarker(m_crop);
      return true;
    }
    case QEvent::MouseButtonRelease: {
      if (!m_dragging) break;
      m_dragging = false;
      m_grabbed = 0;
      SetCropRect(m_crop);  // left <= right, top <= bottom
      return true;
    }
    default: break;
  }
  return CDialog::eventFilter(watched, event);
}

// ---- the small dialogs

bool CScanNextPage::OnInitDialog() {
  SetDlgItemInt(1088, m_pages);
  return true;
}

void CScanNextPage::OnCommand(int id) {
  if (id == kFinish) {
    // The id becomes the result of DoModal, by which ScanFlatbed tells Finish from OK and Cancel.
    EndDialog(kFinish);
    return;
  }
  CDialog::OnCommand(id);
}

void CPostScanDlg::OnCommand(int id) {
  if (id == 1024) {
    EndDialog(id);
    return;
  }
  CDialog::OnCommand(id);
}

void CPostScanUIDlg::OnCommand(int id) {
  // Both ids end the dialog with themselves as the result, so the caller can tell them apart.
  if (id == 1024 || id == 1025) {
    EndDialog(id);
    return;
  }
  CDialog::OnCommand(id);
}

bool CPostScanCloseVAZDlg::OnInitDialog() {
  QApplication::beep();
  return true;
}

bool CSelectScannerDlg::OnInitDialog() {
  // The column order matters: OnOK reads the device name back from column 2, counted from 0.
  SetListViewColumns(kList, {{"Vendor", 90}, {"Model", 150}, {"Name", 110}});
  auto* list = GetDlgItemAs<QTreeWidget>(kList);
  if (!list) return true;
  QTreeWidgetItem* current = nullptr;
  for (const nv::TScanDevice& device : m_devices) {
    auto* row = new QTreeWidgetItem(list, QStringList{QString::fromStdString(device.vendor),
                                                      QString::fromStdString(device.model),
                                                      QString::fromStdString(device.name)});
    // The first row stands in until a device with the chosen name turns up, so a list with devices
    // has a current row.
    if (!current || device.name == m_chosen) current = row;
  }
  if (current) list->setCurrentItem(current);
  QObject::connect(list, &QTreeWidget::itemDoubleClicked, this, [this] { OnOK(); });
  return true;
}

void CSelectScannerDlg::OnOK() {
  const auto* list = GetDlgItemAs<QTreeWidget>(kList);
  const QTreeWidgetItem* row = list ? list->currentItem() : nullptr;
  if (!row) return;  // nothing chosen yet
  m_chosen = row->text(2).toStdString();
  CDialog::OnOK();
}

// Builds a control for each option in order, so that m_controls[i] belongs to m_options[i]; OnOK
// and GetOptionControl rely on this. Without the placeholder no controls are made, and OnOK leaves
// the options as they came.
bool CScannerSettingsDlg::OnInitDialog() {
  SetDlgItemText(kDeviceName, m_deviceName);
  QWidget* place = GetDlgItem(kArea);
  if (!place) return true;
  auto* area = new QScrollArea(this);
  area->setGeometry(place->geometry());
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  place->hide();
  auto* rows = new QWidget;
  auto* form = new QFormLayout(rows);
  for (const nv::TScanOption& option : m_options) {
    QWidget* control = nullptr;
    switch (option.kind) {
      case nv::TScanOption::kSwitch: {
        auto* box = new QCheckBox;
        box->setChecked(option.number != 0);
        control = box;
        break;
      }
      case nv::TScanOption::kNumber:
        if (option.constraint.kind == nv::TScanConstraint::kList) {
          auto* combo = new QComboBox;
          for (const double value : option.constraint.values) {
            // The number goes along as item data because the text is cut to six significant
            // digits: 0.33333333 shows as 0.333333. When no entry equals the current number, the
            // first one stays selected.
            combo->addItem(QString::number(value), value);
            if (value == option.number) combo->setCurrentIndex(combo->count() - 1);
          }
          control = combo;
        } else if (option.whole) {
          auto* spin = new QSpinBox;
          // The range comes before the value, since Qt clamps a value to the range in force.
          // Without limits from the device a wide range replaces Qt's default of 0 to 99.
          spin->setRange(option.constraint.kind == nv::TScanConstraint::kRange
                             ? static_cast<int>(option.constraint.minimum)
                             : -1000000,
                         option.constraint.kind == nv::TScanConstraint::kRange
                             ? static_cast<int>(option.constraint.maximum)
                             : 1000000);
          // A quantum below 1 would become a step of 0 as a whole number, so the default step
          // stays.
          if (option.constraint.quantum >= 1)
            spin->setSingleStep(static_cast<int>(option.constraint.quantum));
          spin->setValue(static_cast<int>(std::lround(option.number)));
          control = spin;
        } else {
          auto* spin = new QDoubleSpinBox;
          // The box keeps two decimals, so 1.234 is shown and read back as 1.23.
          spin->setDecimals(2);
          spin->setRange(
              option.constraint.kind == nv::TScanConstraint::kRange ? option.constraint.minimum
                                                                    : -1e6,
              option.constraint.kind == nv::TScanConstraint::kRange ? option.constraint.maximum
                                                                    : 1e6);
          if (option.constraint.quantum > 0) spin->setSingleStep(option.constraint.quantum);
          spin->setValue(option.number);
          control = spin;
        }
        break;
      case nv::TScanOption::kText:
        if (!option.choices.empty()) {
          auto* combo = new QComboBox;
          for (const std::string& choice : option.choices)
            combo->addItem(QString::fromStdString(choice));
          // A text that is not among the choices leaves the first one selected.
          combo->setCurrentText(QString::fromStdString(option.text));
          control = combo;
        } else {
          control = new QLineEdit(QString::fromStdString(option.text));
        }
        break;
    }
    form->addRow(QString::fromStdString(option.title) + ":", control);
    m_controls.push_back(control);
  }
  area->setWidget(rows);
  area->setWidgetResizable(true);
  return true;
}

// Null for an unknown name, and also before OnInitDialog has built the controls.
QWidget* CScannerSettingsDlg::GetOptionControl(const std::string& name) const {
  for (size_t i = 0; i < m_options.size() && i < m_controls.size(); ++i)
    if (m_options[i].name == name) return m_controls[i];
  return nullptr;
}

// The type of the control tells which field of the option to write. The options themselves are
// changed, so the caller reads the result from the dialog after OK.
void CScannerSettingsDlg::OnOK() {
  for (size_t i = 0; i < m_options.size() && i < m_controls.size(); ++i) {
    nv::TScanOption& option = m_options[i];
    QWidget* control = m_controls[i];
    if (auto* box = dynamic_cast<QCheckBox*>(control))
      option.number = box->isChecked() ? 1 : 0;
    else if (auto* spin = dynamic_cast<QSpinBox*>(control))
      option.number = spin->value();
    else if (auto* real = dynamic_cast<QDoubleSpinBox*>(control))
      option.number = real->value();
    else if (auto* combo = dynamic_cast<QComboBox*>(control)) {
      // Combo boxes serve text choices as well as number lists, so the kind of the option decides.
      if (option.kind == nv::TScanOption::kText)
        option.text = combo->currentText().toStdString();
      else
        option.number = combo->currentData().toDouble();
    } else if (auto* edit = dynamic_cast<QLineEdit*>(control)) {
      option.text = edit->text().toStdString();
    }
  }
  CDialog::OnOK();
}

// ---- the seams

bool IsScannerPresent() {
  return nv::IsScannerLibraryPresent();
}

namespace {

// The devices the scanner library finds, looked for on a scanner thread
// (listing can take seconds on a network). False when the library does not
// start.
bool FindScanners(std::vector<nv::TScanDevice>* devices) {
  nv::CScannerThread thread;
  bool ready = false;
  // The session lives inside the task, so it is opened, asked and closed on the scanner thread.
  // `ready` and the list are used after the wait, when the task no longer writes them.
  std::future<void> done = thread.Post([&] {
    nv::CScannerSession session;
    ready = session.IsReady();
    if (ready) *devices = session.ListDevices();
  });
  QApplication::setOverrideCursor(Qt::WaitCursor);
  WaitForScanner(done);
  QApplication::restoreOverrideCursor();
  return ready;
}

}  // namespace

// False when no device is found or the user cancels. The name is stored as a program option, from
// which GetChosenScanner reads it for later scans.
bool SelectScanSource(QWidget* parent) {
  std::vector<nv::TScanDevice> devices;
  if (!FindScanners(&devices) || devices.empty()) {
    ShowNoScanner(parent);
    return false;
  }
  CSelectScannerDlg dialog(devices, nv::ChooseScanDevice(devices, GetChosenScanner()), parent);
  if (dialog.DoModal() != IDOK) return false;
  if (IPropertiesOwner* options = Options())
    options->SetSettingString(nv::opt::kScanDevice, dialog.GetChosen());
  return true;
}

// The device list serves as a test before the dialog opens; the dialog itself scans with the
// stored name. `pages` is changed on IDOK alone.
int RunScanDialog(QWidget* parent, std::vector<nv::TImagePtr>& pages) {
  std::vector<nv::TScanDevice> devices;
  if (!FindScanners(&devices) || devices.empty()) {
    ShowNoScanner(parent);
    return IDCANCEL;
  }
  CScanDlg dialog(parent);
  const int result = dialog.DoModal();
  if (result == IDOK) pages = dialog.TakePages();
  return result;
}

// Answers 0 with the page in *slot, which then belongs to the caller. No scanner, a failure or a
// cancel gives -1 and leaves *slot as it was.
int AcquireWithScannerWindow(QWidget* parent, TImage** slot) {
  if (!slot) return -1;
  nv::CScannerThread thread;
  std::unique_ptr<nv::CScannerConnection> connection;
  std::vector<nv::TScanOption> options;
  std::future<void> opened = thread.Post([&] {
    connection = std::make_unique<nv::CScannerConnection>(GetChosenScanner());
    if (nv::CScanDevice* device = connection->GetDevice()) options = device->ListUserOptions();
  });
  QApplication::setOverrideCursor(Qt::WaitCursor);
  WaitForScanner(opened);
  QApplication::restoreOverrideCursor();
  // Whatever happens below, the device is closed on its thread.
  struct TClose {
    nv::CScannerThread& thread;
    std::unique_ptr<nv::CScannerConnection>& connection;
    // Declared after `thread` and `connection`, this object is destroyed before them, so on each
    // return the thread can still run the closing task. The wait keeps both alive until it is
    // done.
    ~TClose() {
      thread.Post([this] { connection.reset(); }).wait();
    }
  } close{thread, connection};
  // The failed states have to leave here, because the scan task below uses the device without
  // testing for null.
  switch (connection->GetState().kind) {
    case nv::TScanOutcome::kNoScanner: ShowNoScanner(parent); return -1;
    case nv::TScanOutcome::kFailed:
      ShowScannerError(parent, Text(IDS_SCANNER_NOT_READY), connection->GetState().error);
      return -1;
    default: break;
  }
  {
    std::lock_guard lock(gLastOptionsMutex);
    for (nv::TScanOption& option : options)
      for (const nv::TScanOption& last : gLastOptions)
        if (last.name == option.name && last.kind == option.kind) {
          option.number = last.number;
          option.text = last.text;
        }
  }
  CScannerSettingsDlg dialog(connection->GetDeviceName(), options, parent);
  if (dialog.DoModal() != IDOK) return -1;
  {
    // Kept before the scan, so the settings are offered again even if the read fails.
    std::lock_guard lock(gLastOptionsMutex);
    gLastOptions = dialog.GetOptions();
  }
  nv::CScanCancel cancel;
  TReadProgress progress;
  nv::TScanOutcome outcome;
  // The task has its own copy of the options; the other locals are used by reference, which the
  // wait below makes possible.
  std::future<void> scanned = thread.Post([&, chosen = dialog.GetOptions()] {
    nv::CScanDevice& device = *connection->GetDevice();
    for (const nv::TScanOption& option : chosen) device.SetUserOption(option);
    outcome = nv::ScanOnePage(device, nullptr, cancel, progress.Callback());
  });
  QProgressDialog wait(QString::fromStdString(Text(IDS_SCAN_PAGE)),
                       QString::fromStdString(Text(24603)), 0, 100, parent);
  wait.setWindowModality(Qt::WindowModal);
  wait.setMinimumDuration(300);
  // Cancel only asks the read to stop; the loop below still waits until the task has ended.
  QObject::connect(&wait, &QProgressDialog::canceled, [&cancel] { cancel.Cancel(); });
  // The value is held at 99 because QProgressDialog resets and hides itself at its maximum, while
  // the task may still be finishing.
  WaitForScanner(scanned, [&] {
    if (progress.total > 0)
      wait.setValue(static_cast<int>(std::min<int64_t>(99, progress.read * 100 / progress.total)));
  });
  wait.reset();
  if (outcome.kind == nv::TScanOutcome::kFailed)
    ShowScannerError(parent, Text(IDS_SCANNER_NOT_READY), outcome.error);
  if (outcome.kind == nv::TScanOutcome::kNoScanner) ShowNoScanner(parent);
  // A cancelled scan ends here without a message.
  if (outcome.kind != nv::TScanOutcome::kDone || outcome.pages.empty()) return -1;
  *slot = outcome.pages.front().release();
  return 0;
}
