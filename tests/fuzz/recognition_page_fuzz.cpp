// The page driver on pages built from the input: staves drawn first, then
// heads, strokes and blocks at the places the bytes give, so that every
// stage of recognition meets music-like pages and shapes it never expected.
// Layout of the input: staff count, line spacing, line thickness and
// resolution, one byte each; then records of six bytes: the kind of mark,
// x and y in two bytes each, and its size. Nothing is kept between inputs.
#include <cstddef>
#include <cstdint>

#include "imaging/image.h"
#include "platform/progress.h"
#include "recognition/control/recog_engine.h"
#include "recognition/control/recog_job.h"
#include "recognition/control/score_builder_test_support.h"
#include "support/staff_page.h"

namespace {

constexpr int32_t kWidth = 1240;
constexpr int32_t kHeight = 1754;
constexpr size_t kMaxMarks = 1500;

nv::TImagePtr BuildPage(const uint8_t* data, size_t size) {
  const auto byte = [&](size_t i) -> int32_t { return i < size ? data[i] : 0; };
  static constexpr int32_t kDpis[] = {100, 150, 200};
  nv::TImagePtr page(nv::CreateBilevelImage(kHeight, kWidth));
  const int32_t dpi = kDpis[byte(3) % 3];
  nv::SetImageXDpi(page.get(), dpi);
  nv::SetImageYDpi(page.get(), dpi);
  const int32_t staves = 1 + byte(0) % 8;
  const int32_t spacing = 6 + byte(1) % 16;
  const int32_t thickness = 1 + byte(2) % 3;
  const int32_t pitch = (kHeight - 200) / staves;
  for (int32_t i = 0; i < staves; ++i) {
    const int32_t top = 100 + i * pitch, left = 60 + (byte(4 + i) % 40), right = kWidth - 60;
    nv::test::DrawStaff(page.get(), left, top, right, spacing, thickness);
    nv::test::DrawBarline(page.get(), left, top, nv::test::StaffBottom(top, spacing, thickness),
                          thickness);
    nv::test::DrawBarline(page.get(), right - thickness, top,
                          nv::test::StaffBottom(top, spacing, thickness), thickness);
  }
  for (size_t at = 12, marks = 0; at + 6 <= size && marks < kMaxMarks; at += 6, ++marks) {
    const int32_t x = ((data[at + 1] << 8) | data[at + 2]) % kWidth;
    const int32_t y = ((data[at + 3] << 8) | data[at + 4]) % kHeight;
    const int32_t extent = data[at + 5];
    switch (data[at] % 4) {
      case 0:  // a head
        nv::test::FillEllipse(page.get(), x, y, 2 + extent % 16, 1 + (extent >> 4) % 12);
        break;
      case 1:  // a horizontal stroke
        nv::FillImageRect(page.get(), x, y, 4 * extent, 1 + extent % 4, 1);
        break;
      case 2:  // a vertical stroke: a stem or a barline
        nv::FillImageRect(page.get(), x, y, 1 + extent % 4, 2 * extent, 1);
        break;
      default:  // a block, or a hole
        nv::FillImageRect(page.get(), x, y, 1 + extent % 32, 1 + extent / 8, (extent & 1) ? 1 : 0);
        break;
    }
  }
  return page;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nv::TImagePtr page = BuildPage(data, size);
  if (!page) return 0;
  // The driver reads paper as set bits.
  nv::Invert(page.get());
  TRecogPage record;
  record.fileName = "page.tif";
  record.pageNumber = 1;
  record.pageImage = nv::GetImageDib(page.get());
  record.bits = nv::GetImageBits(page.get());
  record.firstAttempt = 1;
  nv::test::BuilderFixture fixture;
  CRecogEngine engine;
  engine.SetBuilder(fixture.builder.get());
  CNullProgress progress;
  engine.RecognizePage(record, progress);
  engine.TakeMessages();
  return 0;
}
