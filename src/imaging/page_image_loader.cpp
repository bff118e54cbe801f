#include "imaging/page_image_loader.h"

#include <cstring>
#include <memory>

#include "imaging/image.h"
#include "imaging/image_file.h"
#include "imaging/image_handle.h"
#include "imaging/image_ops.h"

namespace {

constexpr double kMetresPerInch = 0.0254;

struct TShellCloser {
  void operator()(TShell* shell) const { nv::FreeImagePages(shell); }
};

// Turns a page of more than one bit into a bilevel one with ink as set bits.
TImage* MakeBilevel(TImage* image) {
  if (nv::GetImageType(image) != nv::kImageGray) image = nv::ConvertToGrayImage(image);
  if (!image) return nullptr;
  const int threshold = nv::ComputeAutoThreshold(image);
  TImage* cell = image;
  if (nv::ThresholdImageHandle(&cell, threshold) != 0) {
    nv::DeleteImage(cell);
    return nullptr;
  }
  nv::NormalizeBilevelPolarity(&cell, nullptr);
  // The normalised page holds the paper as set bits.
  nv::InvertImage(cell);
  return cell;
}

}  // namespace

CImagingPageLoader& CImagingPageLoader::Instance() {
  static CImagingPageLoader loader;
  return loader;
}

bool CImagingPageLoader::LoadPage(const std::string& path, int32_t pageIndex,
                                  TPageImageFile& out) {
  out = TPageImageFile();
  int code = 0;
  std::unique_ptr<TShell, TShellCloser> shell(nv::OpenImageFile(path, &code));
  if (!shell) return false;
  out.pageCount = nv::GetShellCount(shell.get());
  if (pageIndex < 0 || pageIndex >= out.pageCount) return false;
  const TImage* page = nv::GetShellImage(shell.get(), pageIndex);
  if (!page) return false;
  int32_t width = 0;
  int32_t height = 0;
  nv::GetImageSize(page, &width, &height);
  TImage* copy = nv::CopyImageRect(page, 0, 0, width, height);
  if (!copy) return false;
  out.resolution = nv::GetImageHeader(copy)->biXPelsPerMeter * kMetresPerInch;
  if (nv::GetImageBitCount(copy) != 1) copy = MakeBilevel(copy);
  nv::TImagePtr bilevel(copy);
  if (!bilevel || !out.bitmap.Allocate(width, height)) return false;
  for (int32_t row = 0; row < height; ++row)
    std::memcpy(&out.bitmap.bits[static_cast<size_t>(row) * out.bitmap.stride],
                nv::GetImageRow(bilevel.get(), row), static_cast<size_t>(out.bitmap.stride));
  return true;
}
