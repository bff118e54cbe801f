#pragma once
// The pixel algorithms over page images: automatic threshold and conversion
// to bilevel, rotations (quarter turns, any angle by two mappings, the
// in-place three-shear rotation used to deskew) and the downscaling of
// bilevel pages to gray for previews.
//
// Directions, rows counted downwards: quarter and half turns and the forward
// mapping turn counter-clockwise for a positive angle; the inverse mapping
// and the shear rotation turn clockwise.
#include <cstdint>
#include <functional>

#include "imaging/image.h"

namespace nv {

// Threshold and gray.
int ComputeAutoThreshold(const TImage* gray);
// The same for the page's histogram (shares of its pixels per level).
int ComputeAutoThreshold(const double histogram[256]);
void ComputeGrayHistogram(double histogram[256], const TImage* gray);
int ThresholdToBilevel(TImage* target, const TImage* source, int threshold);
int ThresholdImage(TImage* image, int threshold);
int ConvertRgbToGray(TImage* target, const TImage* source);
// A loaded page made bilevel: a gray page by its automatic threshold (put to
// the user first when `ask` is set); -4 for pages that are neither.
int MakePageBilevel(TImage* page, int ask);
// Replaces a 24-bit image (record included) by its gray form; null when the
// image is not 24-bit or memory ran out (the image then stays).
TImage* ConvertToGrayImage(TImage* image);

// The user's say on an automatic threshold: the image dialogs install the
// question; without one the proposed value stands.
using ThresholdQuestion = std::function<int(int proposed)>;
void SetThresholdQuestion(ThresholdQuestion question);
int AskThreshold(int threshold);

// Rotations. Angles in degrees.
int Rotate(TImage* target, const TImage* source, double angle, int fill);
int RotateImage(TImage* image, double angle);
int Rotate90(TImage* target, const TImage* source);
int RotateMinus90(TImage* target, const TImage* source);
int Rotate180(TImage* target, const TImage* source);
int RotateBilevelAnyAngle(TImage* target, const TImage* source, double angle);
int RotateAnyAngle(int fill, TImage* target, const TImage* source, double angle);

// In-place three-shear rotation of a DIB; 0 and nothing done when `enable`
// is 0, else 1. Without `bits`, the rows follow the palette.
int RotateByShears(BITMAPINFOHEADER* dib, double angle, int enable, uint8_t* bits);
int DeskewByShears(BITMAPINFOHEADER* dib, double angle, int enable, uint8_t* bits);
int RotateDibByShears(TImage* image, double angle, int enable);
void ShiftDibRow(uint8_t* row, int32_t shift, int bitsPerPixel, int32_t stride,
                 uint32_t paddingBits);
void ShiftDibColumn(uint8_t* bits, int32_t column, int32_t shift, int bitsPerPixel, int32_t height,
                    int32_t stride);

// Downscaling.
int ScaleBilevelToGray(TImage* target, const TImage* source, int32_t width, int32_t height);
int HalveBilevelToGray(TImage* target, const TImage* source);
TImage* CreateScaledBilevelImage(const TImage* source, int32_t width, int32_t height,
                                 int threshold);

// Enlarging: a bilevel page to a larger bilevel one, each new pixel ink
// where the ink of the four old pixels around its centre, weighted by
// nearness, makes up at least half; strokes keep their edges straight
// instead of growing in steps. Null when the source is not bilevel, the
// size is not larger or memory runs out. The resolution grows with it.
TImage* CreateEnlargedBilevelImage(const TImage* source, int32_t width, int32_t height);

}  // namespace nv
