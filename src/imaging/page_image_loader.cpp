#include "imaging/page_image_loader.h"

#include <cstring>

#include "imaging/image.h"
#include "imaging/image_file.h"
#include "imaging/image_handle.h"
#include "imaging/image_ops.h"

namespace {

constexpr double kMetresPerInch = 0.0254;

// Turns a page of more than one bit into a bilevel one with ink as set bits;
// the page is taken either way.
TImage* MakeBilevel(TImage* image) {
  if (nv::GetImageType(image) != nv::kImageGray) {
    TImage* gray = nv::ConvertToGrayImage(image);
    if (!gray) nv::DeleteImage(image);
    image = gray;
  }
  if (!image) return nullptr;
  // The threshold a recognised page gets, so that both see the same ink.
  if (nv::MakePageBilevel(image, 0) != 0) {
    nv::DeleteImage(image);
    return nullptr;
  }
  TImage* cell = image;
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

bool CImagingPageLoader::LoadPage(const std::string& path, int32_t pageIndex, TPageImageFile& out) {
  out = TPageImageFile();
  int code = 0;
  int32_t count = 0;
  // Only the page asked for is decoded.
  TImage* page = nv::OpenImageFilePage(path, pageIndex, false, 0, &code, &count);
  if (count > 0) out.pageCount = count;
  if (!page) return false;
  int32_t width = 0;
  int32_t height = 0;
  nv::GetImageSize(page, &width, &height);
  out.resolution = nv::GetImageHeader(page)->biXPelsPerMeter * kMetresPerInch;
  if (nv::GetImageBitCount(page) != 1) page = MakeBilevel(page);
  nv::TImagePtr bilevel(page);
  if (!bilevel || !out.bitmap.Allocate(width, height)) return false;
  for (int32_t row = 0; row < height; ++row)
    std::memcpy(&out.bitmap.bits[static_cast<size_t>(row) * out.bitmap.stride],
                nv::GetImageRow(bilevel.get(), row), static_cast<size_t>(out.bitmap.stride));
  return true;
}
