#include "imaging/page_image_loader.h"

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

double PageResolution(const TImage* page) {
  return nv::GetImageHeader(page)->biXPelsPerMeter * kMetresPerInch;
}

bool ToPageImageFile(const TImage* bilevel, bool paperIsSet, int32_t pageCount,
                     TPageImageFile& out) {
  out.pageCount = pageCount;
  if (!bilevel) return false;
  out.resolution = PageResolution(bilevel);
  if (nv::GetImageBitCount(bilevel) != 1 ||
      !out.bitmap.Allocate(nv::GetImageWidth(bilevel), nv::GetImageHeight(bilevel)))
    return false;
  const uint8_t flip = paperIsSet ? 0xFF : 0;
  for (int32_t row = 0; row < out.bitmap.height; ++row) {
    const uint8_t* from = nv::GetImageRow(bilevel, row);
    uint8_t* to = &out.bitmap.bits[static_cast<size_t>(row) * out.bitmap.stride];
    for (int32_t i = 0; i < out.bitmap.stride; ++i) to[i] = static_cast<uint8_t>(from[i] ^ flip);
  }
  return true;
}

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
  const double resolution = PageResolution(page);
  if (nv::GetImageBitCount(page) != 1) page = MakeBilevel(page);
  nv::TImagePtr bilevel(page);
  if (!ToPageImageFile(bilevel.get(), false, out.pageCount, out)) return false;
  // The resolution the file gives, whatever the threshold kept of it.
  out.resolution = resolution;
  return true;
}
