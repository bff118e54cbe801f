#include "recognition/control/recog_controller.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

#include "imaging/image.h"
#include "imaging/image_handle.h"
#include "imaging/image_ops.h"
#include "imaging/page_image_loader.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/score_object.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "options/option_ids.h"
#include "recognition/control/recog_host.h"
#include "recognition/control/recog_thread.h"

namespace nv::recognition {

double LevellingAngle(int32_t skew) {
  return skew == 0 ? 0.0 : -std::atan(1.0 / skew) * kDegreesPerRadian;
}

}  // namespace nv::recognition

using namespace nv::recognition;

namespace {

// The holder's page (paper as set bits) as a part keeps a page image: the
// page read and thresholded for recognition serves the part too, instead of
// the file being decoded and thresholded again. The resolution is the
// file's, before any the user was asked for.
TPageImageFile PageAsRead(const TImage* page, int32_t filePages, double fileResolution) {
  TPageImageFile read;
  // A page not read from a file (a scan) is read by the part from its file.
  if (filePages > 0) ToPageImageFile(page, true, filePages, read);
  read.pageCount = filePages;
  read.resolution = fileResolution;
  return read;
}

}  // namespace

// --- Result list

CRecogResultList::TPage::~TPage() {
  // The builder works on the score: it goes first.
  builder.reset();
  score.reset();
}

CRecogResultList::CRecogResultList(CScore* target, const TScoreBuilderOptions& options)
    : m_target(target), m_options(options) {}

CRecogResultList::~CRecogResultList() {
  RemoveAll();
}

CScoreBuilder* CRecogResultList::AddPage() {
  try {
    auto page = std::make_unique<TPage>();
    page->score = std::make_unique<CScore>();
    if (m_target) page->score->SetDocument(m_target->GetDocument());
    page->builder = std::make_unique<CScoreBuilder>(page->score.get(), m_options);
    m_pages.push_back(std::move(page));
    return m_pages.back()->builder.get();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void CRecogResultList::RemovePage(CScoreBuilder* builder) {
  std::erase_if(m_pages, [builder](const std::unique_ptr<TPage>& page) {
    return page->builder.get() == builder;
  });
}

void CRecogResultList::RemoveAll() {
  m_pages.clear();
}

CScoreBuilder* CRecogResultList::GetAt(int index) const {
  return index >= 0 && index < GetCount() ? m_pages[static_cast<size_t>(index)]->builder.get()
                                          : nullptr;
}

bool CRecogResultList::MergeInto(bool matchFromBottom) {
  if (m_pages.empty() || !m_target) return false;
  for (const auto& page : m_pages)
    m_target->MergePageScore(*page->score, page->builder->IsNewPart(), matchFromBottom);
  // Ids in job order, so that the merged score is the same whichever worker
  // recognised which page.
  ScoreObjectList objects;
  m_target->CollectObjects(objects);
  // The collection leaves out the measures, which their bars own.
  for (CPart* part : m_target->GetParts())
    if (CSystemManager* bars = part->GetSystemManager())
      for (CSystem* bar : bars->GetSystems())
        for (int i = 0; i < bar->GetSlotCount(); ++i) objects.push_back(bar->GetMeasure(i));
  if (TObjectIdCounter* counter = m_target->GetIdCounter())
    CObjectIdAssigner(*counter).AssignFreshIds(objects);
  m_target->SetParam(0, 1);
  m_target->PostProcessRecognition();
  return true;
}

void CRecogResultList::GetStatistics(TRecogStatistics* statistics) const {
  TRecogStatistics total;
  for (const auto& page : m_pages) {
    const TBuilderStatistics& own = page->builder->GetStatistics();
    const int32_t pagesBefore = total.pagesEnded;
    total.systems += own.systems;
    total.pagesEnded += own.pagesEnded;
    if (own.smallest < total.smallest) {
      total.smallest = own.smallest;
      total.smallestCount = own.smallestCount;
      total.smallestPage = own.smallestPage + pagesBefore;
    } else if (own.smallest == total.smallest) {
      total.smallestCount += own.smallestCount;
    }
    if (own.largest > total.largest) {
      total.largest = own.largest;
      total.largestCount = own.largestCount;
      total.largestPage = own.largestPage + pagesBefore;
    } else if (own.largest == total.largest) {
      total.largestCount += own.largestCount;
    }
  }
  *statistics = total;
}

// --- Controller

CRecogController::CRecogController(CScore* target, CRecogList* job, const TRecogOptions& options)
    : m_job(job), m_options(options), m_results(target, options.BuilderOptions()) {}

CRecogController::~CRecogController() = default;

bool CRecogController::Run(IRecogHost& host) {
  if (!m_job) return false;
  m_host = &host;
  m_job->Rewind();
  // Spare workers find no page and end at once.
  const int count = std::max(1, host.GetWorkerCount());
  std::vector<std::unique_ptr<CRecogThread>> workers;
  for (int i = 0; i < count; ++i) {
    try {
      auto worker = std::make_unique<CRecogThread>(*this, i);
      if (worker->Start()) workers.push_back(std::move(worker));
    } catch (const std::bad_alloc&) {
    }
  }
  // The merge never overlaps a worker.
  for (const auto& worker : workers) worker->Join();
  const bool started = !workers.empty();
  workers.clear();
  if (!started) return false;
  return m_results.MergeInto(m_options.Get(nv::opt::kRecogPartLinking) == 0);
}

bool CRecogController::GetStatistics(TRecogStatistics* statistics) const {
  m_results.GetStatistics(statistics);
  return true;
}

bool CRecogController::GetNextPage(TRecogPage& page, int thread, bool newPart) {
  for (;;) {
    page = TRecogPage{};
    page.newPart = newPart;
    page.firstAttempt = 1;
    CRecogItem* item = m_job ? m_job->GetNext() : nullptr;
    if (!item) return false;
    // A page's image is read when its turn comes, so that a job holds only
    // the pages in work; an entry without one is a part header (or a page
    // that cannot be read).
    if (!item->GetGroup()) item->GetImage();
    if (!item->HasPixels()) {
      // A part header: the next real page starts a new part.
      newPart = true;
      continue;
    }
    page.item = item;
    page.fileName = item->GetFileName();
    const double fileResolution = PageResolution(item->Holder().GetImage());
    if (!LoadPageImage(page, thread)) return false;
    page.asRead =
        PageAsRead(item->Holder().GetImage(), item->Holder().GetFilePageCount(), fileResolution);
    return true;
  }
}

bool CRecogController::LoadPageImage(TRecogPage& page, int /*thread*/) {
  CRecogItem* item = page.item;
  if (!item) return false;
  nv::CGear& holder = item->GetImage();
  if (!holder.GetBits()) return false;
  TImage* image = holder.GetImage();
  if (nv::GetImageBitCount(image) > 1)
    nv::ThresholdImageHandle(holder.GetHandle(), nv::ComputeAutoThreshold(image));
  image = holder.GetImage();
  if (!holder.GetBits() || nv::GetImageBitCount(image) != 1) return false;
  page.pageImage = holder.GetDib();
  page.bits = holder.GetBits();
  page.pageNumber = item->GetPageNumber();
  // The resolution as the imaging library reads what it stored, so that a
  // page it wrote at 100 dpi reads as 100.
  int32_t x = nv::GetImageXDpi(image), y = nv::GetImageYDpi(image);
  const auto usable = [](int32_t dpi) { return dpi >= kLowestPageDpi && dpi <= kHighestPageDpi; };
  if ((!usable(x) || !usable(y)) && m_host &&
      m_host->AskResolution(page.fileName, page.pageNumber, &x, &y)) {
    nv::SetImageXResolution(image, static_cast<int32_t>(x / 0.0254));
    nv::SetImageYResolution(image, static_cast<int32_t>(y / 0.0254));
  }
  return true;
}

bool CRecogController::RotateAndReload(TRecogPage& page, int thread, int32_t skew) {
  if (!page.item) return false;
  if (page.item->Holder().Rotate(LevellingAngle(skew), 0) != 0) return false;
  return LoadPageImage(page, thread);
}

bool CRecogController::EnlargeAndReload(TRecogPage& page, int thread, int32_t dpi) {
  if (!page.item) return false;
  nv::CGear& holder = page.item->Holder();
  TImage* image = holder.GetImage();
  const int32_t from = image ? nv::GetImageXDpi(image) : 0;
  if (!holder.GetBits() || from <= 0 || dpi <= from) return false;
  TImage* enlarged = nv::CreateEnlargedBilevelImage(
      image, static_cast<int32_t>(int64_t{nv::GetImageWidth(image)} * dpi / from),
      static_cast<int32_t>(int64_t{nv::GetImageHeight(image)} * dpi / from));
  if (!enlarged) return false;
  std::unique_ptr<TImage, nv::ImageDeleter> owner(enlarged);
  nv::SetImageXDpi(enlarged, dpi);
  nv::SetImageYDpi(enlarged, dpi);
  // Ink and paper keep the colours they had.
  nv::GetImagePalette(enlarged)[0] = nv::GetImagePalette(image)[0];
  nv::GetImagePalette(enlarged)[1] = nv::GetImagePalette(image)[1];
  const int32_t scanWidth = nv::GetImageWidth(image);
  if (holder.SetImage(&enlarged) != 0) return false;
  page.scanWidth = scanWidth;
  page.enlargedWidth = nv::GetImageWidth(holder.GetImage());
  return LoadPageImage(page, thread);
}

bool CRecogController::ReleasePage(TRecogPage& page) {
  if (!page.item || !page.item->HasPixels()) return false;
  page.item->Holder().FreeImages();
  page.item = nullptr;
  page.pageImage = nullptr;
  page.bits = nullptr;
  return true;
}

void CRecogController::ResetThreadProgress(int index) {
  if (m_host) m_host->ResetRow(index);
}

void CRecogController::CountPageDone() {
  if (m_host) m_host->CountPageDone();
}

bool CRecogController::IsAborted() const {
  return m_host && m_host->IsAborted();
}
