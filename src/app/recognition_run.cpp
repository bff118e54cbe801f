/*
 * Turns a job's entries into a recognition list, reads the page images ahead of the run to find
 * the largest page size, and ties the run to its progress job and to the user. An item with a
 * group is a title and one without is a page, and both counting and loading rest on that. The host
 * passes progress and cancelling on to the job, and puts its questions and messages through
 * RunDialogOnMainThread.
 */
#include "app/recognition_run.h"

#include <cstdint>
#include <cstdlib>

#include "app/app_shell.h"
#include "app/notevander4_app.h"
#include "app/progress_context.h"
#include "imaging/image.h"
#include "platform/checked_message_box.h"
#include "platform/dib.h"
#include "platform/message_box.h"

std::unique_ptr<CRecogList> MakeRecogList(const TRecognitionJob& job) {
  auto list = std::make_unique<CRecogList>();
  for (const TRecognitionEntry& entry : job.entries)
    list->Add(std::make_unique<CRecogItem>(entry.name, entry.page,
                                           entry.title ? std::make_unique<CRecogList>() : nullptr));
  return list;
}

int RecognitionPageCount(const CRecogList& list) {
  int pages = 0;
  for (int i = 0; i < list.GetCount(); ++i) pages += list.GetAt(i)->GetGroup() ? 0 : 1;
  return pages;
}

std::string RecognitionDocumentName(const CRecogList& list) {
  const CRecogItem* first = list.GetAt(0);
  return first ? first->GetFileName() + ".vaz" : std::string();
}

int LoadRecognitionImages(CRecogList& list) {
  // Has no entries; it only collects the largest sizes that AddPageBounds raises.
  TRecognitionJob bounds;
  int loaded = 0;
  // The first pages, read first, keep their images up to this many bytes:
  // decoded and thresholded once, not again when their turn comes.
  constexpr int64_t kKeptBytes = int64_t{32} << 20;
  int64_t kept = 0;
  for (int i = 0; i < list.GetCount(); ++i) {
    CRecogItem* item = list.GetAt(i);
    if (item->GetGroup()) continue;
    const TImage* image = item->GetImage().GetImage();
    // A page without a readable image is neither counted nor measured.
    if (!item->HasPixels() || !image) continue;
    ++loaded;
    const BITMAPINFOHEADER& header = *nv::GetImageHeader(image);
    AddPageBounds(bounds, header.biWidth, header.biHeight, header.biXPelsPerMeter,
                  header.biYPelsPerMeter);
    // The height of a DIB is negative when its rows run from the top down, so its absolute value
    // is taken.
    const int64_t bytes = DibStride(header.biWidth, header.biBitCount) * std::abs(header.biHeight);
    // A page that does not fit is freed, but a smaller one after it may still be kept: of pages of
    // 20, 15 and 10 MiB the first and third stay.
    if (kept + bytes <= kKeptBytes)
      kept += bytes;
    else
      item->Holder().FreeImages();
  }
  list.largestWidth = bounds.largestWidth;
  list.largestHeight = bounds.largestHeight;
  return loaded;
}

int CProgressJobRecogHost::GetWorkerCount() const {
  return m_job.GetRowCount();
}

IProgress& CProgressJobRecogHost::GetRow(int index) {
  // Stands in for a row out of range, so callers always get a usable reference; being static, it
  // outlives the call.
  static CNullProgress none;
  CProgressContext* row = m_job.GetRow(index);
  return row ? static_cast<IProgress&>(*row) : none;
}

void CProgressJobRecogHost::ResetRow(int index) {
  if (CProgressContext* row = m_job.GetRow(index)) row->Reset();
}

void CProgressJobRecogHost::CountPageDone() {
  // The unit count is atomic, so several workers may report pages at once.
  m_job.AddUnitsDone(1);
}

bool CProgressJobRecogHost::IsAborted() const {
  return m_job.IsCancelled();
}

void CProgressJobRecogHost::CancelAll() {
  m_job.CancelAll();
}

bool CProgressJobRecogHost::AskResolution(const std::string& fileName, int32_t pageNumber,
                                          int32_t* xDpi, int32_t* yDpi) {
  bool entered = false;
  // The lambda writes to locals and to the caller's pointers, so this relies on the call returning
  // only after the dialog has closed.
  CNotevander4App::RunDialogOnMainThread([&] {
    entered = CNotevander4App::CurrentShell().AskPageResolution(fileName, pageNumber, xDpi, yDpi);
    return entered ? IDOK : IDCANCEL;
  });
  return entered;
}

// With pages left the user goes on with them or stops the run; the last
// page's failure is only told.
bool CProgressJobRecogHost::ConfirmPageFailure(const std::string& text, const std::string& caption,
                                               bool pagesLeft) {
  int answer = IDYES;
  CNotevander4App::RunDialogOnMainThread([&] {
    TCheckedMessageBoxRequest request;
    request.title = caption;
    request.message = text;
    request.withCheckBox = false;
    request.style = (pagesLeft ? MB_YESNO : MB_OK) | MB_ICONWARNING;
    if (pagesLeft) {
      // The captions only rename the Yes and No buttons: going on is still answered as IDYES and
      // stopping as IDNO.
      request.customCaptions = true;
      request.captions = {nv::LoadResString(IDS_RECOGNITION_GO_ON),
                          nv::LoadResString(IDS_RECOGNITION_STOP), ""};
    }
    answer = ShowCheckedMessageBox(request);
    return answer;
  });
  // After the last page the answer does not matter and the result is true; before that only IDNO
  // stops the run.
  return !pagesLeft || answer != IDNO;
}

void CProgressJobRecogHost::ShowMessages(const TRecogMessages& messages) {
  for (const TRecogMessage& message : messages)
    CNotevander4App::RunDialogOnMainThread(
        [&message] { return AfxMessageBox(message.text, message.type); });
}
