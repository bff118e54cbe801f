/*
 * Carries out the scanning commands and decides the fate of the scanned pages. Acquire takes pages
 * either one by one from the scanner's own window or all together from the program's dialog, then
 * asks what to do with them. CarryOut acts on the answer: save and recognise, open in the image
 * editor, scan another page, or drop them. Pages travel as a list of raw pointers that owns its
 * images, so each path must hand them on or free them. Saving comes before recognition, which
 * works from the saved file.
 */
#include "app/ui/scan_commands.h"

#include <QAction>
#include <QFileDialog>
#include <algorithm>
#include <filesystem>

#include "app/app_shell.h"
#include "app/doc_template.h"
#include "app/notevander4_app.h"
#include "app/notevander4_doc.h"
#include "app/ui/main_frame.h"
#include "imaging/image_file.h"
#include "imaging/image_ops.h"
#include "imaging/sane_scanner.h"
#include "imaging/scan_options.h"
#include "imaging/staff_spacing.h"
#include "imaging/ui/scan_dialogs.h"
#include "options/option_ids.h"
#include "platform/checked_message_box.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace {

constexpr uint32_t kAcquire = 32867;
constexpr uint32_t kSelectScanner = 32868;
constexpr uint32_t kProgramScanDialog = 32949;
constexpr uint32_t kScannersOwnWindow = 32950;
constexpr int kOpenInImageEditor = 1024;
constexpr int kScanNextPage = 1025;

// The save choices of scanned pages, in the order of the filter list.
struct TScanFileType {
  const char* filter;
  int saveType;
};
constexpr TScanFileType kScanFileTypes[] = {
    {"Tiff Uncompressed (*.tif)", nv::kSaveTiffUncompressedAlt},
    {"Tiff CCITT G4 (*.tif)", nv::kSaveTiffG4Alt},
};

// Frees the pages from last to first and empties the list. Each slot is set to null before its
// image is deleted, so the list holds no pointer to a freed image.
void Discard(std::vector<TImage*>& pages) {
  for (auto page = pages.rbegin(); page != pages.rend(); ++page)
    nv::DeleteImage(std::exchange(*page, nullptr));
  pages.clear();
}

void OpenInImageEditor(CNotevander4App& app, std::vector<TImage*>& pages) {
  int count = static_cast<int>(pages.size());
  // On success the editor owns the images, so the pointers are dropped without being freed and the
  // Discard below finds an empty list.
  if (app.OpenScansInImageEditor(pages.data(), count)) pages.clear();
  Discard(pages);  // what the image window could not take
}

// The answer of a post-scan dialog carried out; false when scanning goes
// on (Scan Next Page).
bool CarryOut(CMainFrame& frame, CNotevander4App& app, std::vector<TImage*>& pages, int answer) {
  switch (answer) {
    case IDOK:
      // A failed or cancelled save leaves the pages in the list, and they are freed here.
      if (!SaveScansForRecognition(frame, app, pages, true)) Discard(pages);
      return true;
    case kOpenInImageEditor: OpenInImageEditor(app, pages); return true;
    case kScanNextPage: return false;
    // Any other answer, such as closing the dialog, gives the pages up.
    default: Discard(pages); return true;
  }
}

// Pages one by one through the scanner's own window, each followed by the
// post-scan question.
void ScanWithScannerInterface(CMainFrame& frame, CNotevander4App& app) {
  std::vector<TImage*> pages;
  while (static_cast<int>(pages.size()) < nv::kMostScanPages) {
    TImage* page = nullptr;
    if (AcquireWithScannerWindow(&frame, &page) != 0 || !page) break;
    // Owns the page until it joins the list, so both `continue` paths below free it.
    nv::TImagePtr owned(page);
    // A page that cannot be made bilevel is dropped without a question, and the scanner is asked
    // for the next one.
    if (!nv::MakeScannedPageBilevel(owned)) continue;
    TImage* image = owned.get();
    const int32_t dpi = nv::GetImageYDpi(image);
    int32_t spacing = 0;
    nv::MeasureStaffLineSpacing(&image, true, &spacing, dpi);
    // A spacing of 0 means nothing was measured, and a difference of up to 4 pixels is accepted;
    // in both cases the page is kept without a question.
    if (spacing > 0 && std::abs(spacing - nv::kWantedStaffSpacing) > 4) {
      // Line spacing grows in proportion to the resolution: a page scanned at 300 dpi whose
      // spacing is half the wanted one gives 600, which is then held within the least and most
      // scan resolutions.
      const int32_t advice =
          std::clamp(dpi * nv::kWantedStaffSpacing / spacing, nv::kLeastScanDpi, nv::kMostScanDpi);
      TCheckedMessageBoxRequest request;
      request.title = nv::LoadResString(IDS_IMPROPER_RESOLUTION);
      request.message = nv::FormatPrintf(nv::LoadResString(IDS_SCAN_AT_DPI).c_str(), advice);
      request.withCheckBox = false;
      request.style = MB_YESNO | MB_ICONQUESTION;
      request.customCaptions = true;
      request.captions = {nv::LoadResString(IDS_RESET), nv::LoadResString(24600), ""};
      if (ShowCheckedMessageBox(request) == IDYES)
        continue;  // the page is given up and scanned again
    }
    // From here the list owns the page, and CarryOut or Discard must deal with it.
    pages.push_back(owned.release());
    CPostScanUIDlg question(&frame);
    if (CarryOut(frame, app, pages, question.DoModal())) return;
  }
  Discard(pages);  // the scanner gave no page: the run ends without them
}

void Acquire(CMainFrame& frame, CNotevander4App& app) {
  if (app.GetSettingDword(nv::opt::kScanFlags) & kScanOwnWindow) {
    ScanWithScannerInterface(frame, app);
    return;
  }
  std::vector<nv::TImagePtr> scanned;
  // On any other answer the smart pointers free whatever was scanned.
  if (RunScanDialog(&frame, scanned) != IDOK) return;
  std::vector<TImage*> pages;
  // Ownership moves from the smart pointers to the raw list that CarryOut works on.
  for (nv::TImagePtr& page : scanned) pages.push_back(page.release());
  CPostScanDlg question(&frame);
  CarryOut(frame, app, pages, question.DoModal());
}

// The open scores go before a recognition makes its new one, after the
// user was asked (unless another kind of window is active) and had the
// chance to save them. Cancelling keeps them open; the recognition still
// runs.
void CloseScoresForRecognition(CMainFrame& frame, CNotevander4App& app) {
  CMultiExtDocTemplate* scores = app.GetTemplateByMask(CNotevander4App::kScoreView);
  if (!scores || scores->GetDocuments().empty()) return;
  const CDocument* active = app.GetShell().GetActiveDocument();
  // With no active document, or with a score active, the user is asked; with another kind of
  // document active the scores are closed without this question, though still after the chance to
  // save below.
  if (!active || dynamic_cast<const CNotevander4Doc*>(active)) {
    CPostScanCloseVAZDlg question(&frame);
    if (question.DoModal() != IDOK) return;
  }
  // False here keeps every score open, since none has been closed yet.
  if (!app.SaveAllModified()) return;
  while (!scores->GetDocuments().empty()) app.CloseDocument(scores->GetDocuments().back().get());
}

}  // namespace

bool SaveScansForRecognition(CMainFrame& frame, CNotevander4App& app, std::vector<TImage*>& pages,
                             bool recognize) {
  if (pages.empty()) return false;
  app.TakeScanImagePath();
  // The scan is saved before anything else happens, so that nothing that
  // follows can lose it.
  QString filters;
  // Qt wants the filters joined by ";;", which gives "Tiff Uncompressed (*.tif);;Tiff CCITT G4
  // (*.tif)".
  for (const TScanFileType& type : kScanFileTypes)
    filters += QString(filters.isEmpty() ? "" : ";;") + type.filter;
  QFileDialog dialog(&frame, QString(),
                     QString::fromStdString(app.GetSettingString(nv::opt::kLastPageImagePath)),
                     filters);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix("tif");
  dialog.selectNameFilter(kScanFileTypes[1].filter);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  std::filesystem::path path = dialog.selectedFiles().front().toStdString();
  app.SetSettingString(nv::opt::kLastPageImagePath, path.parent_path().string());
  path.replace_extension(".tif");
  // Both types share the extension .tif, so only the text of the selected filter tells them apart.
  // G4 is used when no text matches.
  const auto chosen =
      std::find_if(std::begin(kScanFileTypes), std::end(kScanFileTypes),
                   [&](const TScanFileType& t) { return dialog.selectedNameFilter() == t.filter; });
  const int saveType = chosen != std::end(kScanFileTypes) ? chosen->saveType : nv::kSaveTiffG4Alt;
  // An older file of that name is removed first; a missing one is no error, and the error code
  // overload keeps a failure from throwing.
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  // The list is emptied as soon as the smart pointers hold the images, so no image has two owners.
  std::vector<nv::TImagePtr> owned;
  for (TImage* page : pages) owned.emplace_back(page);
  pages.clear();
  if (!nv::WriteScannedPagesTiff(path, owned, saveType)) {
    AfxMessageBox(nv::LoadResString(IDS_FILE_SAVE_FAILED) + path.string(), MB_OK | MB_ICONWARNING);
    // The caller gets its pages back, in the same order, and must free them.
    for (nv::TImagePtr& page : owned) pages.push_back(page.release());
    return false;
  }
  // Frees the images before recognition starts, which needs only the file.
  owned.clear();
  app.AddToRecentFileList(path.string());
  if (recognize) {
    CloseScoresForRecognition(frame, app);
    // OnRecognize takes no argument, so the path of the saved file is passed through the
    // application and must be set first.
    app.SetScanImagePath(path.string());
    app.OnRecognize();
  }
  app.TakeScanImagePath();
  // True says that the file was written; it tells nothing about the recognition.
  return true;
}

bool RunScanCommand(CMainFrame& frame, uint32_t command) {
  CNotevander4App* app = CNotevander4App::Get();
  switch (command) {
    case kAcquire:
      // A known command counts as handled even when there is no application to carry it out.
      if (app) Acquire(frame, *app);
      return true;
    case kSelectScanner: SelectScanSource(&frame); return true;
    case kProgramScanDialog:
    case kScannersOwnWindow:
      if (app) {
        const uint32_t flags = app->GetSettingDword(nv::opt::kScanFlags);
        // Sets or clears the one bit and keeps the other scan flags as they are.
        app->SetSettingDword(nv::opt::kScanFlags, command == kScannersOwnWindow
                                                      ? flags | kScanOwnWindow
                                                      : flags & ~kScanOwnWindow);
      }
      return true;
    default: return false;
  }
}

bool UpdateScanCommand(QAction& action, uint32_t command) {
  const CNotevander4App* app = CNotevander4App::Get();
  switch (command) {
    case kAcquire:
    case kSelectScanner:
      action.setEnabled(app && app->HasFlag(CNotevander4App::TwainPresent));
      return true;
    case kProgramScanDialog:
    case kScannersOwnWindow: {
      const bool own = app && (app->GetSettingDword(nv::opt::kScanFlags) & kScanOwnWindow) != 0;
      action.setEnabled(app != nullptr);
      action.setCheckable(true);
      // The two entries behave as a pair, with exactly one checked. Without an application both
      // are disabled and the program's dialog is the checked one.
      action.setChecked(command == kScannersOwnWindow ? own : !own);
      return true;
    }
    default: return false;
  }
}
