// Whole recognition runs on pages printed by other engravers: a page of a
// TIFF file, cut, turned and worn as the input's header asks, goes through
// the recognition job (one worker, as the program runs it), the merge and
// the tidying of the recognised score, and the score is composed as
// MusicXML. Pages that cannot be recognised end as failed pages; nothing
// may crash or hang on the way.
// Layout of the input: a header of 16 bytes, then the TIFF file.
//   0       wear level (modulo 4)
//   1..4    seed of the wear
//   5       turn, in twentieths of a degree (signed)
//   6..13   the cut: what goes from the left, top, right and bottom, each
//           in 65536ths of the page (two bytes, high byte first)
//   14      0 keeps the page's resolution, else it is stated as one of a
//           few others
//   15      bit 0: the job holds the page twice, the second continuing the
//           part; bit 1: the second page starts a new part
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>

#include "app/notevander4_doc.h"
#include "imaging/image.h"
#include "imaging/image_file.h"
#include "imaging/image_handle.h"
#include "interchange/musicxml/musicxml_writer.h"
#include "model/score.h"
#include "platform/message_box.h"
#include "platform/progress.h"
#include "recognition/control/recog_host.h"
#include "recognition/control/recog_job.h"
#include "recognition/control/recog_options.h"
#include "recognition_page.h"

namespace {

constexpr size_t kHeaderSize = 16;
// Larger pages (an A4 page at 300 dpi is 2480 x 3508) only cost time.
constexpr int64_t kMostPixels = 2600LL * 3600LL;
constexpr int32_t kStatedDpis[] = {100, 150, 200, 300, 400, 600};

// The run without anyone to ask: one worker, every question answered as
// the console tool answers it.
class CQuietHost : public IRecogHost {
 public:
  int GetWorkerCount() const override { return 1; }
  IProgress& GetRow(int) override { return m_row; }
  void ResetRow(int) override {}
  void CountPageDone() override {}
  bool IsAborted() const override { return false; }
  void CancelAll() override {}
  bool AskResolution(const std::string&, int32_t, int32_t*, int32_t*) override { return false; }
  bool ConfirmPageFailure(const std::string&, const std::string&, bool) override { return true; }
  void ShowMessages(const TRecogMessages&) override {}
  void PageRecognised(const std::string&, double, int, const CScoreBuilder&) override {}

 private:
  CNullProgress m_row;
};

int32_t Fraction(const uint8_t* data, int32_t extent) {
  const int32_t share = (data[0] << 8) | data[1];
  return static_cast<int32_t>(int64_t{share} * extent / 65536);
}

// The page as the header asks, paper as set bits; null when there is none.
nv::TImagePtr MakePage(const uint8_t* header, const uint8_t* file, size_t size) {
  int code = 0;
  nv::TShellPtr pages(nv::ReadTiffPages(file, size, /*bilevel=*/true, 0, &code));
  const TImage* first = pages ? nv::GetShellImage(pages.get(), 0) : nullptr;
  if (!first || nv::GetImageBitCount(first) != 1) return nullptr;
  const int32_t width = nv::GetImageWidth(first), height = nv::GetImageHeight(first);
  if (width <= 0 || height <= 0 || int64_t{width} * height > kMostPixels) return nullptr;
  const int32_t left = Fraction(header + 6, width), top = Fraction(header + 8, height);
  const int32_t right = width - Fraction(header + 10, width),
                bottom = height - Fraction(header + 12, height);
  if (right - left < 8 || bottom - top < 8) return nullptr;
  TImage* copy = nv::CopyImageRect(first, left, top, right - left, bottom - top);
  if (!copy) return nullptr;
  nv::CopyWholeDpi(copy, first);
  // Turned and worn with the ink as set bits, as the drawn pages are.
  nv::NormalizeBilevelPolarity(&copy, nullptr);
  nv::TImagePtr page(copy);
  nv::Invert(page.get());
  const auto turn = static_cast<int8_t>(header[5]);
  if (turn != 0) {
    page = nv::recogkit::TurnPage(page.get(), turn / 20.0);
    if (!page) return nullptr;
  }
  const uint32_t seed =
      header[1] | (header[2] << 8) | (header[3] << 16) | (uint32_t{header[4]} << 24);
  nv::recogkit::DegradePage(page.get(), header[0] % 4, seed);
  nv::Invert(page.get());
  if (header[14] != 0) {
    const int32_t dpi = kStatedDpis[header[14] % std::size(kStatedDpis)];
    nv::SetImageXDpi(page.get(), dpi);
    nv::SetImageYDpi(page.get(), dpi);
  }
  return page;
}

void AddPage(CRecogList& job, TImage* page) {
  CRecogItem* item = job.Add(std::make_unique<CRecogItem>("page.tif", 1));
  item->Holder().SetImage(&page);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeaderSize) return 0;
  nv::TImagePtr page = MakePage(data, data + kHeaderSize, size - kHeaderSize);
  if (!page) return 0;
  SetMessageBoxHandler([](const std::string&, unsigned) { return IDOK; });
  CRecogList job;
  job.Add(std::make_unique<CRecogItem>("header", 0, std::make_unique<CRecogList>()));
  AddPage(job, page.get());
  if (data[15] & 3) {
    if (data[15] & 2)
      job.Add(std::make_unique<CRecogItem>("header", 0, std::make_unique<CRecogList>()));
    AddPage(job, page.get());
  }
  CNotevander4Doc document;
  CQuietHost host;
  if (!document.RecognizeAllPages(job, host, CNotevander4Doc::CurrentRecognitionOptions()))
    return 0;
  document.FinishRecognisedScore();
  CScore& score = *document.GetScore();
  for (int part = 0; part < score.GetPartCount(); ++part) {
    // Composed, then refused by the path: no file is ever written.
    CMusicXmlWriter writer(score, "/dev/null/score.xml");
    std::string error;
    writer.Write(nullptr, part, &error);
  }
  return 0;
}
