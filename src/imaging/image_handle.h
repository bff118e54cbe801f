#pragma once
// Image handles: a heap cell pointing at one page image, passed between
// windows, dialogs and recognition. The handle layer hands bilevel pages to
// the rest of the program with the paper as set bits, the reverse of the
// file convention (NormalizeBilevelPolarity).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <utility>

#include "imaging/image.h"

using TImageHandle = TImage**;

namespace nv {

inline constexpr int kPageMissing = -2006;
inline constexpr int kPageFileUnreadable = -2010;

// Resolution units of the handle functions.
inline constexpr int kResolutionUnitPixelsPerMetre = 2;
inline constexpr int kResolutionUnitDpi = 3;

// A new handle: with a packed DIB (header, palette, rows; `dibSize` bytes)
// its image, else a white bilevel page of the size. 0 or -1.
int CreateImageHandle(int32_t height, int32_t width, int ignored, const uint8_t* packedDib,
                      size_t dibSize, TImageHandle* handle);
// A new handle holding page `page` (from 1) of a TIFF file, normalised.
// 0, -1 (file cannot be read), kPageFileUnreadable or kPageMissing; the
// handle exists in every case but the first.
int LoadPageToHandle(const std::filesystem::path& path, int page, TImageHandle* handle);
void DeleteImageHandle(TImageHandle* handle);
bool IsImageHandleValid(TImageHandle handle);
int GetHandleDib(TImageHandle handle, BITMAPINFO** dib);
int GetHandleBits(TImageHandle handle, uint8_t** bits);
int InvertHandleImage(TImageHandle handle);
int ThresholdImageHandle(TImageHandle handle, int threshold);
// Without a reference (or an empty one): a bilevel page whose set bits are
// the minority is inverted, and its palette made white, black. With one: the
// reference's first two palette entries are taken.
int NormalizeBilevelPolarity(TImageHandle handle, TImageHandle reference);

int GetHandleResolution(TImageHandle handle, int32_t* xNumerator, int32_t* xDenominator,
                        int32_t* yNumerator, int32_t* yDenominator, int32_t* unit);
int SetHandleResolution(TImageHandle handle, int32_t xNumerator, int32_t xDenominator,
                        int32_t yNumerator, int32_t yDenominator, int32_t unit);
// (x dpi, y dpi), rounded; the image keeps the whole values. (0, 0) without
// an image.
std::pair<int32_t, int32_t> GetHandleResolutionDpi(TImageHandle handle);
double DpiToPixelsPerMetre(double dpi);

// general not 0: turned by 360 - the whole degrees of `angle` (the file
// polarity kept); 0: the deskew path, an in-place shear rotation by `angle`.
int RotateImageHandle(TImageHandle handle, double angle, int general);

}  // namespace nv
