/*
 * Runs the small imaging dialogs: rotation, threshold, resolution, image information and the two
 * of PDF conversion. Each copies its members into the controls when it opens and back when OK is
 * accepted, so callers set members before running it and read them afterwards. The PDF progress
 * window is the exception: it is shown without a modal loop and reports through a flag. At the
 * end, a helper loads one page of a file and runs the information dialog on it.
 */
#include "imaging/ui/image_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QSlider>

#include "imaging/image_file.h"
#include "imaging/image_info.h"
#include "imaging/image_ops.h"
#include "imaging/ui/preview_wnd.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/message_box.h"

namespace {

// Ids count within one dialog only, so numbers recur: 1152 is the angle in one dialog and the
// horizontal resolution in another.
constexpr int kAngleEdit = 1152;
constexpr int kClip = 1056;
constexpr int kExpand = 1057;
constexpr int kExplanation = 2033;
constexpr int kTrackbar = 1156;
constexpr int kFileName = 1088;
constexpr int kPageNumber = 1089;
constexpr int kXDpiEdit = 1152;
constexpr int kYDpiEdit = 1153;
constexpr int kPreviewStatic = 1119;
constexpr int kTypeText = 1090;
constexpr int kFolderText = 1091;
constexpr int kBitsText = 1093;
constexpr int kWidthText = 1094;
constexpr int kWidthUnit = 1095;
constexpr int kHeightText = 1096;
constexpr int kHeightUnit = 1097;
constexpr int kXResText = 1098;
constexpr int kXResUnit = 1099;
constexpr int kYResText = 1100;
constexpr int kYResUnit = 1101;
// The first of three ids in a row; unit 0, 1 or 2 is the button 1056, 1057 or 1058.
constexpr int kUnitFirst = 1056;  // Pixel, Inch, Milimeter
constexpr int kPdfPath = 1185;
constexpr int kTiffPath = 1186;
constexpr int kConvertAgain = 1179;
constexpr int kUseFile = 1180;

}  // namespace

// ---- rotation

bool CRotateDlg::OnInitDialog() {
  SetDlgItemText(kAngleEdit, QString::number(m_angle).toStdString());
  CheckDlgButton(m_mode == 0 ? kClip : kExpand, 1);
  return true;
}

void CRotateDlg::OnOK() {
  bool ok = false;
  const double angle = QString::fromStdString(GetDlgItemText(kAngleEdit)).trimmed().toDouble(&ok);
  if (!ok) {
    AfxMessageBox("Please enter a number.", MB_ICONEXCLAMATION);
    if (QWidget* edit = GetDlgItem(kAngleEdit)) edit->setFocus();
    return;
  }
  m_angle = angle;
  m_mode = IsDlgButtonChecked(kExpand) ? 1 : 0;
  CDialog::OnOK();
}

// ---- threshold

bool CThresholdDlg::OnInitDialog() {
  // Valid once a preview has been asked for, so the reopened dialog appears where the user left
  // it.
  if (m_savedRect.isValid()) setGeometry(m_savedRect);
  if (QWidget* place = GetDlgItem(kTrackbar)) {
    // The template holds only a placeholder, whose position the real slider takes over.
    m_trackbar = new QSlider(Qt::Horizontal, this);
    m_trackbar->setGeometry(place->geometry());
    place->hide();
  }
  m_trackbar->setRange(0, 255);
  m_trackbar->setValue(m_threshold);
  ShowDlgItem(kExplanation, m_showText);
  return true;
}

void CThresholdDlg::OnOK() {
  m_threshold = m_trackbar->value();
  CDialog::OnOK();
}

// Preview ends the dialog with its own result code. Threshold and position are stored first, so
// the same object can be run again without losing them.
void CThresholdDlg::OnCommand(int id) {
  if (id == kPreview) {
    m_threshold = m_trackbar->value();
    m_savedRect = geometry();
    EndDialog(kPreview);
    return;
  }
  CDialog::OnCommand(id);
}

// ---- resolution

bool CDlgImgRes::OnInitDialog() {
  SetDlgItemText(kFileName, m_fileName);
  SetDlgItemInt(kPageNumber, m_page);
  SetDlgItemInt(kXDpiEdit, m_xDpi);
  SetDlgItemInt(kYDpiEdit, m_yDpi);
  // A typed horizontal resolution is the vertical one as well.
  if (auto* edit = GetDlgItemAs<QLineEdit>(kXDpiEdit))
    QObject::connect(edit, &QLineEdit::textEdited, this,
                     [this] { SetDlgItemInt(kYDpiEdit, GetDlgItemInt(kXDpiEdit)); });
  return true;
}

// Each field is read for itself: the vertical value may have been changed after the horizontal one
// filled it in.
void CDlgImgRes::OnOK() {
  m_xDpi = GetDlgItemInt(kXDpiEdit);
  m_yDpi = GetDlgItemInt(kYDpiEdit);
  CDialog::OnOK();
}

// ---- information

void CImageInfoDlg::SetFile(const std::string& path, int pageNumber) {
  // To be called before the dialog runs, as OnInitDialog shows these members. The page number
  // counts from 1.
  const nv::TImageInfoPath parts = nv::SplitImageInfoPath(path);
  m_folder = parts.folder;
  m_title = parts.title;
  m_type = parts.type;
  m_page = pageNumber;
}

// Falls back to unit 0 when no button is checked.
int CImageInfoDlg::CheckedUnit() const {
  for (int unit = 0; unit < 3; ++unit)
    if (IsDlgButtonChecked(kUnitFirst + unit)) return unit;
  return 0;
}

void CImageInfoDlg::FillValues() {
  if (!m_source || !m_source->dib) return;
  const nv::TImageInfoValues values =
      nv::MakeImageInfoValues(*nv::GetImageHeader(m_source), m_bitsPerPixel, CheckedUnit());
  SetDlgItemInt(kBitsText, values.bitsPerPixel);
  SetDlgItemText(kWidthText, values.width);
  SetDlgItemText(kHeightText, values.height);
  SetDlgItemText(kXResText, values.xResolution);
  SetDlgItemText(kYResText, values.yResolution);
  SetDlgItemText(kWidthUnit, values.sizeUnit);
  SetDlgItemText(kHeightUnit, values.sizeUnit);
  SetDlgItemText(kXResUnit, values.resolutionUnit);
  SetDlgItemText(kYResUnit, values.resolutionUnit);
}

bool CImageInfoDlg::OnInitDialog() {
  if (QWidget* place = GetDlgItem(kPreviewStatic)) {
    m_preview = new CPreviewWnd(this);
    m_preview->setGeometry(place->geometry());
    place->hide();
    m_preview->ShowImage(m_source);
  }
  if (!m_source) return true;
  SetDlgItemText(kFileName, m_title);
  SetDlgItemInt(kPageNumber, m_page);
  SetDlgItemText(kTypeText, m_type);
  SetDlgItemText(kFolderText, m_folder);
  int unit = 0;
  if (IPropertiesOwner* options = GetProgramOptions())
    unit = options->GetSettingInt(nv::opt::kImageResolutionChoice);
  // A stored choice outside the range is pulled in: 7 becomes 2 and checks button 1058. The
  // signals are connected only afterwards, so the values are first filled by the call at the end.
  CheckDlgButton(kUnitFirst + std::clamp(unit, 0, 2), 1);
  for (int id = kUnitFirst; id < kUnitFirst + 3; ++id)
    if (auto* radio = GetDlgItemAs<QAbstractButton>(id))
      QObject::connect(radio, &QAbstractButton::toggled, this, [this](bool on) {
        // A change of unit toggles two buttons, one off and one on; only the one going on refills
        // the values.
        if (on) FillValues();
      });
  FillValues();
  return true;
}

// The unit is remembered only on OK, not when the dialog is cancelled.
void CImageInfoDlg::OnOK() {
  if (IPropertiesOwner* options = GetProgramOptions())
    options->SetSettingInt(nv::opt::kImageResolutionChoice, CheckedUnit());
  CDialog::OnOK();
}

// ---- PDF conversion

namespace {

class CPdfToTiffFileExistDlg : public CDialog {
 public:
  CPdfToTiffFileExistDlg(const std::string& tiffPath, QWidget* parent)
      : CDialog(302, parent), m_tiffPath(tiffPath) {}
  // 0 to convert again, 1 to use the existing file; it selects the button at the start and holds
  // the answer after OK.
  int m_choice = 0;

 protected:
  bool OnInitDialog() override {
    SetDlgItemText(kPdfPath, m_tiffPath);
    if (auto* edit = GetDlgItemAs<QLineEdit>(kPdfPath)) edit->setReadOnly(true);
    CheckDlgButton(m_choice == 0 ? kConvertAgain : kUseFile, 1);
    return true;
  }
  void OnOK() override {
    m_choice = IsDlgButtonChecked(kUseFile) ? 1 : 0;
    CDialog::OnOK();
  }

 private:
  std::string m_tiffPath;
};

}  // namespace

// Returns 0 to convert again, 1 to use the existing file and -1 when the question was cancelled.
int AskExistingTiff(const std::string& tiffPath, QWidget* parent) {
  CPdfToTiffFileExistDlg dialog(tiffPath, parent);
  if (dialog.DoModal() != IDOK) return -1;
  return dialog.m_choice;
}

void CPDFtoTIFFDlg::ShowPaths(const std::string& pdfPath, const std::string& tiffPath) {
  Create();
  SetDlgItemText(kPdfPath, pdfPath);
  SetDlgItemText(kTiffPath, tiffPath);
  for (int id : {kPdfPath, kTiffPath})
    if (auto* edit = GetDlgItemAs<QLineEdit>(id)) edit->setReadOnly(true);
  // Reset at each showing, or an earlier cancel would still count for the next conversion.
  m_cancelled = false;
  setWindowModality(Qt::ApplicationModal);
  show();
  // There is no modal loop here, so pending events are handled once to get the window drawn before
  // the caller goes on.
  QApplication::processEvents();
}

// Only raises the flag and hides the window; stopping the work is up to the code that reads
// m_cancelled.
void CPDFtoTIFFDlg::OnCancel() {
  m_cancelled = true;
  hide();
}

// ---- the helper of the score view's Image Information

void nv::LoadImageFileDialogHelper(const std::string& path, int pageIndex, QWidget* parent) {
  if (path.empty()) return;
  int code = 0;
  int32_t count = 0;
  // Asks for the page without bilevel conversion, so that the depth shown is that of the file.
  TImagePtr page(OpenImageFilePage(path, pageIndex, false, 0, &code, &count));
  if (!page) return;
  TImagePtr copy(CopyImageRect(page.get(), 0, 0, nv::GetImageWidth(page.get()),
                               nv::GetImageHeight(page.get())));
  page.reset();
  if (!copy) return;
  TImagePtr thumbnail;
  // A gray page is previewed as a bilevel image cut at the automatic threshold. For depths other
  // than 1 and 8 no dialog appears.
  if (nv::GetImageBitCount(copy.get()) > 1) {
    thumbnail.reset(nv::AllocImage());
    if (!thumbnail || nv::GetImageBitCount(copy.get()) != 8 ||
        ThresholdToBilevel(thumbnail.get(), copy.get(), ComputeAutoThreshold(copy.get())) != 0)
      return;
  }
  CImageInfoDlg dialog(parent);
  dialog.m_bitsPerPixel = nv::GetImageBitCount(copy.get());
  // Borrowed, not owned: both images are declared before the dialog and outlive it.
  dialog.m_source = thumbnail ? thumbnail.get() : copy.get();
  dialog.SetFile(path, pageIndex + 1);
  dialog.DoModal();
}
