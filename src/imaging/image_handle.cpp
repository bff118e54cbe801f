/*
 * Hands out page images through a heap cell holding a TImage pointer, which lives until
 * DeleteImageHandle. Creating and loading first allocate the cell, then fill it, then pass the
 * image through NormalizeBilevelPolarity, so that bilevel pages leave here with paper as set bits.
 * Functions taking a handle resolve the cell first and answer an error, false or a zero pair when
 * the handle or its image is null. Work that needs the file polarity, such as the general
 * rotation, inverts before and after.
 */
#include "imaging/image_handle.h"

#include <cmath>
#include <new>
#include <vector>

#include "imaging/image_file.h"
#include "imaging/image_ops.h"
#include "platform/file_io.h"

namespace nv {
namespace {

constexpr double kPixelsPerMetrePerDpi = 39.37007874015748;
constexpr double kInchesPerMetre = 0.0254;
// Above this a dpi value is taken to be a hundred times too large (a
// resolution stored in hundredths).
constexpr double kLargestPlainDpi = 7000;
// Bilevel pages whose set bits are below this share have ink as set bits.
constexpr double kMajorityShare = 0.5;

TImage* ImageOf(TImageHandle handle) {
  return handle ? *handle : nullptr;
}

TImageHandle NewCell() {
  return new (std::nothrow) TImage*(nullptr);
}

// A resolution of zero (or a zero denominator) would divide its users by
// zero: it is taken as the default.
int32_t DpiResolution(int32_t numerator, int32_t denominator) {
  // The whole division comes first, so 601/2 counts as 300 dpi and is stored as 11811 pixels per
  // metre. A negative quotient takes the default too.
  const int32_t dpi = denominator != 0 ? numerator / denominator : 0;
  return static_cast<int32_t>((dpi > 0 ? dpi : kDefaultDpi) * kPixelsPerMetrePerDpi);
}
int32_t RawResolution(int32_t numerator, int32_t denominator) {
  const int32_t ppm = denominator != 0 ? numerator / denominator : 0;
  return ppm > 0 ? ppm : static_cast<int32_t>(kDefaultDpi * kPixelsPerMetrePerDpi);
}

}  // namespace

int CreateImageHandle(int32_t height, int32_t width, int, const uint8_t* packedDib, size_t dibSize,
                      TImageHandle* handle) {
  if (!handle) return kImageNoMemory;
  *handle = NewCell();
  if (!*handle) return kImageNoMemory;
  **handle =
      packedDib ? CreateImageFromPackedDib(packedDib, dibSize) : CreateBilevelImage(height, width);
  // A failure here leaves the new cell in *handle with a null image in it, while a failed cell
  // allocation leaves *handle itself null.
  if (!**handle) return kImageNoMemory;
  NormalizeBilevelPolarity(*handle, nullptr);
  return 0;
}

int LoadPageToHandle(const std::filesystem::path& path, int page, TImageHandle* handle) {
  if (!handle) return kImageNoMemory;
  *handle = NewCell();
  if (!*handle) return kImageNoMemory;
  // An empty path is no error: the caller gets a cell without an image, which IsImageHandleValid
  // reports as false.
  if (path.empty()) return 0;
  std::vector<uint8_t> prefix;
  if (!ReadFilePrefix(path, 4, prefix)) return kImageNoMemory;
  // Only the page asked for is decoded.
  int32_t count = 0;
  **handle = OpenTiffPageBilevel(path, page - 1, &count);
  // With a count of 3, page 5 is kPageMissing, while page 2 failing to decode is
  // kPageFileUnreadable, as is a file whose count came back 0.
  if (!**handle)
    return count > 0 && (page < 1 || page > count) ? kPageMissing : kPageFileUnreadable;
  NormalizeBilevelPolarity(*handle, nullptr);
  return 0;
}

void DeleteImageHandle(TImageHandle* handle) {
  if (!handle || !*handle) return;
  // The image goes before the cell that points at it, and the caller's variable is nulled, so a
  // second call on it does nothing. Other copies of the handle are left pointing at freed memory.
  DeleteImage(**handle);
  delete *handle;
  *handle = nullptr;
}

bool IsImageHandleValid(TImageHandle handle) {
  return ImageOf(handle) != nullptr;
}

int GetHandleDib(TImageHandle handle, BITMAPINFO** dib) {
  const TImage* image = ImageOf(handle);
  if (!image || !dib) return kImageNoMemory;
  *dib = GetImageDib(image);
  return 0;
}

int GetHandleBits(TImageHandle handle, uint8_t** bits) {
  const TImage* image = ImageOf(handle);
  if (!image || !bits) return kImageNoMemory;
  *bits = GetImageBits(image);
  return 0;
}

int InvertHandleImage(TImageHandle handle) {
  TImage* image = ImageOf(handle);
  if (!image) return kImageNoMemory;
  return InvertImage(image);
}

int ThresholdImageHandle(TImageHandle handle, int threshold) {
  TImage* image = ImageOf(handle);
  if (!image || !image->dib) return kImageNoMemory;
  // Taken before ThresholdImage can change the depth; a page that was already bilevel is not
  // normalised again.
  const bool wasBilevel = GetImageBitCount(image) == 1;
  if (ThresholdImage(image, threshold) != 0) return kImageNoMemory;
  if (!wasBilevel) NormalizeBilevelPolarity(handle, nullptr);
  return 0;
}

int NormalizeBilevelPolarity(TImageHandle handle, TImageHandle reference) {
  TImage* image = ImageOf(handle);
  if (!image || !image->dib) return kImageNoMemory;
  RGBQUAD* palette = GetImagePalette(image);
  if (const TImage* model = ImageOf(reference); model && model->dib) {
    palette[0] = GetImagePalette(model)[0];
    palette[1] = GetImagePalette(model)[1];
    return 0;
  }
  if (GetImageBitCount(image) != 1) return 0;
  // With 5% ink as set bits the share is 0.05, so the page is inverted and 95% of its bits are
  // set; a second call then finds 0.95 and leaves the bits alone. An exact half is not inverted.
  if (ComputeBlackRatio(image) < kMajorityShare) Invert(image);
  palette[0] = RGBQUAD{255, 255, 255, 0};
  palette[1] = RGBQUAD{0, 0, 0, 0};
  return 0;
}

int GetHandleResolution(TImageHandle handle, int32_t* xNumerator, int32_t* xDenominator,
                        int32_t* yNumerator, int32_t* yDenominator, int32_t* unit) {
  const TImage* image = ImageOf(handle);
  if (!image || !image->dib) return kImageNoMemory;
  if (xNumerator) *xNumerator = GetImageHeader(image)->biXPelsPerMeter;
  if (xDenominator) *xDenominator = 1;
  if (yNumerator) *yNumerator = GetImageHeader(image)->biYPelsPerMeter;
  if (yDenominator) *yDenominator = 1;
  if (unit) *unit = kResolutionUnitPixelsPerMetre;
  return 0;
}

int SetHandleResolution(TImageHandle handle, int32_t xNumerator, int32_t xDenominator,
                        int32_t yNumerator, int32_t yDenominator, int32_t unit) {
  TImage* image = ImageOf(handle);
  if (!image || !image->dib) return kImageNoMemory;
  if (unit == kResolutionUnitDpi) {
    SetImageXResolution(image, DpiResolution(xNumerator, xDenominator));
    SetImageYResolution(image, DpiResolution(yNumerator, yDenominator));
  } else if (unit == kResolutionUnitPixelsPerMetre) {
    SetImageXResolution(image, RawResolution(xNumerator, xDenominator));
    SetImageYResolution(image, RawResolution(yNumerator, yDenominator));
  }
  return 0;
}

std::pair<int32_t, int32_t> GetHandleResolutionDpi(TImageHandle handle) {
  TImage* image = ImageOf(handle);
  if (!image || !image->dib) return {0, 0};
  auto dpi = [](int32_t ppm) {
    double value = ppm * kInchesPerMetre;
    // A stored 1181100 gives about 29999.9, above the limit, and so counts as 299.999 dpi.
    if (value > kLargestPlainDpi) value /= 100;
    return value > 0 ? value : kDefaultDpi;
  };
  const double x = dpi(GetImageHeader(image)->biXPelsPerMeter);
  const double y = dpi(GetImageHeader(image)->biYPelsPerMeter);
  SetHandleResolution(handle, static_cast<int32_t>(x), 1, static_cast<int32_t>(y), 1,
                      kResolutionUnitDpi);
  return {static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y))};
}

double DpiToPixelsPerMetre(double dpi) {
  return dpi * kPixelsPerMetrePerDpi;
}

int RotateImageHandle(TImageHandle handle, double angle, int general) {
  TImage* image = ImageOf(handle);
  if (!image || !image->dib) return kImageNoMemory;
  if (general) {
    // The rotation fills what it uncovers with white in the file polarity.
    Invert(image);
    // A handle angle turns clockwise, RotateImage counter-clockwise, hence the difference from
    // 360: 90.7 is cut to 90 and passed as 270. The second inversion runs on failure too, since
    // RotateImage then leaves the image untouched.
    const int code = RotateImage(image, 360 - static_cast<int>(angle));
    Invert(image);
    return code == 0 ? 0 : kImageNoMemory;
  }
  // No inversion here: below 8 bits per pixel the shears fill uncovered places with set bits,
  // which are already paper in the handle polarity.
  RotateDibByShears(image, angle, 1);
  return 0;
}

}  // namespace nv
