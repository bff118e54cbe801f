#pragma once
// The small dialogs of the image side: the free rotation angle, the
// threshold of a gray page with its preview loop, a corrected page
// resolution, the page information with a thumbnail, and the two windows of
// a PDF conversion.
#include <QRect>
#include <string>

#include "imaging/image.h"
#include "platform/ui/dialog.h"

class CPreviewWnd;
class QSlider;

class CRotateDlg : public CDialog {
 public:
  explicit CRotateDlg(QWidget* parent = nullptr) : CDialog(11006, parent) {}
  double m_angle = 45.0;
  int m_mode = 1;  // 0 clip, 1 expand

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
};

class CThresholdDlg : public CDialog {
 public:
  static constexpr int kPreview = 2012;
  explicit CThresholdDlg(QWidget* parent = nullptr) : CDialog(300, parent) {}
  int m_threshold = 0;
  bool m_showText = true;
  QRect m_savedRect;  // where the dialog was when Preview closed it
  QSlider* GetTrackbar() const { return m_trackbar; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCommand(int id) override;

 private:
  QSlider* m_trackbar = nullptr;
};

class CDlgImgRes : public CDialog {
 public:
  explicit CDlgImgRes(QWidget* parent = nullptr) : CDialog(252, parent) {}
  std::string m_fileName;
  int m_page = 0;
  int m_xDpi = 0;
  int m_yDpi = 0;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
};

class CImageInfoDlg : public CDialog {
 public:
  explicit CImageInfoDlg(QWidget* parent = nullptr) : CDialog(136, parent) {}
  // Splits the path into folder, title and type.
  void SetFile(const std::string& path, int pageNumber);
  const TImage* m_source = nullptr;  // not owned
  int m_bitsPerPixel = 0;            // 0: the image's own
  std::string m_title, m_type, m_folder;
  int m_page = 0;
  CPreviewWnd* GetPreview() const { return m_preview; }
  void FillValues();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  int CheckedUnit() const;
  CPreviewWnd* m_preview = nullptr;
};

// The question about an existing TIFF of a PDF's name: 0 convert again,
// 1 use the file; -1 Cancel.
int AskExistingTiff(const std::string& tiffPath, QWidget* parent);

// Shown while a PDF is converted, keeping the user's input from the other
// windows; its close box and Escape cancel the conversion.
class CPDFtoTIFFDlg : public CDialog {
 public:
  explicit CPDFtoTIFFDlg(QWidget* parent = nullptr) : CDialog(301, parent) {}
  void ShowPaths(const std::string& pdfPath, const std::string& tiffPath);
  bool IsCancelled() const { return m_cancelled; }

 protected:
  void OnCancel() override;

 private:
  bool m_cancelled = false;
};

namespace nv {
// The info dialog for page `pageIndex` (from 0) of an image file; nothing
// when the file or page cannot be read.
void LoadImageFileDialogHelper(const std::string& path, int pageIndex, QWidget* parent);
}  // namespace nv
