#pragma once
// What the image document asks of the windows: the busy cursor and status
// message, the Save As dialog with the image file types, the rotation,
// threshold and info dialogs, the PDF conversion with its two windows, and
// the opening of the converted TIFF, and the application's Recognize.
#include <QRect>

#include "imaging/image_doc.h"
#include "imaging/pdf_conversion.h"

class CPDFtoTIFFDlg;

class CImageDocUi : public IImageDocUi {
 public:
  int ShowMessage(const std::string& text, unsigned type) override;
  void BeginBusy() override;
  void EndBusy() override;
  bool RunSaveAsDialog(std::string& name, int32_t& saveType) override;
  bool RunRotateDialog(double& angle, bool& expand) override;
  int RunThresholdDialog(int& threshold, bool showText) override;
  void ShowImageInfo(const std::string& path, int pageNumber, int bitsPerPixel,
                     const TImage* thumbnail) override;
  void OpenDocumentFile(const std::string& path) override;
  bool ConvertPdfToTiff(const std::string& pdfPath, const std::string& tiffPath) override;
  void RunRecognize() override;

  // The one the program's image documents use.
  static void Install();
  // A conversion in the program's windows: the question about an existing
  // TIFF, the progress window (its close box and Escape cancel), the error
  // box, and the time limit of the settings.
  static nv::TPdfConversionHooks ConversionHooks(CPDFtoTIFFDlg& progress);

 private:
  QRect m_thresholdRect;  // where the threshold dialog reopens after a preview
};
