/*
 * Carries out what an image document asks of the windows: messages, the wait cursor, modal
 * dialogs, opening a file and converting a PDF. One shared object is installed as the documents'
 * default, so the remembered place of the threshold dialog is common to them. A dialog call copies
 * the caller's values in, runs the dialog modally and copies the results back; Save As and
 * rotation leave those values alone on Cancel. For a conversion, ConversionHooks ties a progress
 * window to nv::ConvertPdfToTiff through callbacks.
 */
#include "imaging/ui/image_doc_ui.h"

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <array>

#include "app/app_shell.h"
#include "app/notevander4_app.h"
#include "app/profile_spec.h"
#include "app/ui/main_frame.h"
#include "app/ui/status_bar.h"
#include "imaging/image_file.h"
#include "imaging/image_ops.h"
#include "imaging/pdf_conversion.h"
#include "imaging/ui/image_dialogs.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "platform/ui/main_wnd.h"

namespace {

// Without a main frame or a status bar the text is dropped, so the busy calls also work with no
// window open.
void SetMessagePane(const std::string& text) {
  if (CMainFrame* frame = CMainFrame::Get(); frame && frame->GetStatusBar())
    frame->GetStatusBar()->SetPaneText(CNVStatusBar::kPaneMessage, text);
}

}  // namespace

void CImageDocUi::Install() {
  // Static, because the documents keep using the pointer after this call has returned.
  static CImageDocUi ui;
  CImageDoc::SetDefaultUi(&ui);
}

int CImageDocUi::ShowMessage(const std::string& text, unsigned type) {
  return AfxMessageBox(text, type);
}

void CImageDocUi::BeginBusy() {
  // Override cursors form a stack, so each BeginBusy needs exactly one EndBusy.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  SetMessagePane(nv::LoadResString(IDS_PLEASE_WAIT));
}

void CImageDocUi::EndBusy() {
  SetMessagePane(nv::LoadResString(IDS_READY));
  QApplication::restoreOverrideCursor();
}

bool CImageDocUi::RunSaveAsDialog(std::string& name, int32_t& saveType) {
  TSaveFileDialogRequest request;
  request.proposedName = name;
  request.defaultExtension = "tif";
  for (const nv::TImageSaveFilter& filter : nv::kImageSaveFilters) {
    request.filters.push_back({filter.name, filter.pattern});
    // Filter indexes count from 1: the size taken after the push is the index of the filter just
    // added, 3 for the third. With no match the request keeps its initial index.
    if (filter.saveType == saveType) request.filterIndex = static_cast<int>(request.filters.size());
  }
  if (!CNotevander4App::CurrentShell().ShowSaveFileDialog(request)) return false;
  name = request.path;
  // An index outside the list is pulled to its nearest end, so 0 counts as 1 and gives entry 0.
  const int index =
      std::clamp(request.chosenFilterIndex, 1, static_cast<int>(nv::kImageSaveFilters.size())) - 1;
  saveType = nv::kImageSaveFilters[static_cast<size_t>(index)].saveType;
  return true;
}

bool CImageDocUi::RunRotateDialog(double& angle, bool& expand) {
  CRotateDlg dialog(AfxGetMainWnd());
  dialog.m_angle = angle;
  dialog.m_mode = expand ? 1 : 0;
  if (dialog.DoModal() != IDOK) return false;
  angle = dialog.m_angle;
  expand = dialog.m_mode == 1;
  return true;
}

int CImageDocUi::RunThresholdDialog(int& threshold, bool showText) {
  CThresholdDlg dialog(AfxGetMainWnd());
  dialog.m_threshold = threshold;
  dialog.m_showText = showText;
  dialog.m_savedRect = m_thresholdRect;
  const int result = dialog.DoModal();
  // Written back whatever the result, since a preview needs the value too. The rectangle is kept
  // for a preview alone; after any other end the next dialog starts with an empty one.
  threshold = dialog.m_threshold;
  m_thresholdRect = result == CThresholdDlg::kPreview ? dialog.m_savedRect : QRect();
  return result;
}

void CImageDocUi::ShowImageInfo(const std::string& path, int pageNumber, int bitsPerPixel,
                                const TImage* thumbnail) {
  CImageInfoDlg dialog(AfxGetMainWnd());
  dialog.m_source = thumbnail;
  dialog.m_bitsPerPixel = bitsPerPixel;
  dialog.SetFile(path, pageNumber);
  dialog.DoModal();
}

void CImageDocUi::OpenDocumentFile(const std::string& path) {
  // After the PDF's own open has ended.
  QTimer::singleShot(0, [path] {
    if (CNotevander4App* app = CNotevander4App::Get()) app->OpenDocumentFile(path);
  });
}

void CImageDocUi::RunRecognize() {
  if (CNotevander4App* app = CNotevander4App::Get()) app->OnRecognize();
}

nv::TPdfConversionHooks CImageDocUi::ConversionHooks(CPDFtoTIFFDlg& progress) {
  nv::TPdfConversionHooks hooks;
  hooks.program = CNotevander4App::GetProgramFolder() / nv::kPdfConversionProgram;
  hooks.askExisting = [](const std::string& tiff) {
    switch (AskExistingTiff(tiff, AfxGetMainWnd())) {
      case 0: return nv::ExistingTiffChoice::kConvertAgain;
      case 1: return nv::ExistingTiffChoice::kUseFile;
      default: return nv::ExistingTiffChoice::kCancel;
    }
  };
  // The hooks hold the progress window by reference, so it must outlive them; ConvertPdfToTiff
  // keeps both within one call.
  hooks.progress = [&progress](bool show, const std::string& pdf, const std::string& tiff) {
    if (show)
      progress.ShowPaths(pdf, tiff);
    else
      progress.hide();
  };
  hooks.report = [](const std::string& message) { AfxMessageBox(message, MB_ICONERROR); };
  // The windows keep painting; the progress window, modal, alone takes the
  // user's input.
  hooks.poll = [&progress] {
    // Events run before the flag is read, so a click on the close box already counts in this poll.
    QApplication::processEvents();
    return !progress.IsCancelled();
  };
  // A setting of 0 or less becomes one second.
  hooks.timeLimitSeconds = std::max(GetProfileIntByString(IDS_PROFILE_PDF_CONVERSION_SECONDS), 1);
  return hooks;
}

bool CImageDocUi::ConvertPdfToTiff(const std::string& pdfPath, const std::string& tiffPath) {
  CPDFtoTIFFDlg progress(AfxGetMainWnd());
  return nv::ConvertPdfToTiff(pdfPath, tiffPath, ConversionHooks(progress));
}
