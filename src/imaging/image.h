#pragma once
// Page images: `TImage`, one raster image kept as a device-independent
// bitmap in one heap block (header, palette, rows bottom-up), and `TShell`,
// the ordered pages of a file. Plain functions answer 0 or a negative code
// (or null) and tell the reason through the imaging messages.
//
// Bilevel images hold set bit = ink (black), the file convention; the image
// holder turns pages the other way round for the windows that show them.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/dib.h"

struct TImage {
  uint8_t* dib = nullptr;     // header, palette and rows in one block, owned
  uint8_t* bits = nullptr;    // the rows inside the block
  int32_t stride = 0;         // bytes per stored row
  uint8_t* topRow = nullptr;  // image row 0; row i starts at topRow - i x stride
  int32_t flags = 0;          // carried along with the transform, never read
  // Where the pixels of the image a chain of edits started from now lie:
  // every crop and rotation maps it (UpdateImageTransform).
  double x = 0;
  double y = 0;
  double angle = 0;  // radians
};

// The pages of one file. The shell owns its entries (records and blocks).
struct TShell {
  int32_t count = 0;
  int32_t capacity = 0;
  TImage** images = nullptr;
};

namespace nv {

// Image types: what GetImageType answers and InitImage makes.
inline constexpr int kImageBilevel = 0;    // 1 bit, palette white, black
inline constexpr int kImageGray = 1;       // 8 bits, gray ramp (0 black)
inline constexpr int kImageTrueColor = 2;  // 24 bits
inline constexpr int kImagePalette8 = 3;   // 8 bits, another palette
inline constexpr int kImageGray4 = 4;      // 4 bits, gray ramp of 16

// Result codes.
inline constexpr int kImageNoMemory = -1;  // also: missing image or handle
inline constexpr int kBmpNotWritten = -2;
inline constexpr int kImageBadType = -4;  // also: bad arguments
inline constexpr int kTiffNotCreated = -5;

// The default resolution, 200 dpi in the factor-39 form of the header.
inline constexpr int32_t kDefaultPixelsPerMetre = 7800;
inline constexpr int kDefaultDpi = 200;

// Images are refused before anything is allocated when a side is longer than
// this (a 1200-dpi page of 50 inches) or their rows would need more bytes.
inline constexpr int32_t kMaxImageSide = 60000;
inline constexpr int64_t kMaxImagePixelBytes = int64_t{512} << 20;

// Whether an image of that size may be made; when not, the message names the
// limit.
bool IsImageSizeAllowed(int64_t width, int64_t height, int bitsPerPixel);

// Creation and lifetime.
TImage* AllocImage();
int InitImage(TImage* image, int32_t height, int32_t width, int type);
void FreeImageDib(TImage* image);
void DeleteImage(TImage* image);
TImage* CreateBilevelImage(int32_t height, int32_t width);
int CopyImage(TImage* destination, const TImage* source);
int GetImageType(const TImage* image);

// Accessors.
BITMAPINFOHEADER* GetImageHeader(const TImage* image);
RGBQUAD* GetImagePalette(const TImage* image);
BITMAPINFO* GetImageDib(const TImage* image);
int32_t GetImageWidth(const TImage* image);
int32_t GetImageHeight(const TImage* image);
int32_t GetImageStride(const TImage* image);
uint8_t* GetImageRow(const TImage* image, int32_t row);
int32_t GetImageRowStep(const TImage* image);
uint8_t* GetImageBits(const TImage* image);
int GetImageBitCount(const TImage* image);
void GetImageSize(const TImage* image, int32_t* width, int32_t* height);
int32_t GetImageXDpi(const TImage* image);
int32_t GetImageYDpi(const TImage* image);
void SetImageXDpi(TImage* image, int32_t dpi);
void SetImageYDpi(TImage* image, int32_t dpi);
void SetImageXResolution(TImage* image, int32_t pixelsPerMetre);
void SetImageYResolution(TImage* image, int32_t pixelsPerMetre);
// The source's resolution rounded down to whole dpi.
void CopyWholeDpi(TImage* target, const TImage* source);
// The number of palette entries the header says (colours used, or all that
// the bit count allows for up to 8 bits).
int GetImagePaletteSize(const BITMAPINFOHEADER* header);

// The image list.
TShell* CreateShell();
int AddImage(TShell* shell, int32_t capacity);
int PutInShell(TShell* shell, const TImage* image);
int32_t GetShellCount(const TShell* shell);
TImage* GetShellImage(const TShell* shell, int32_t index);
void DeleteShell(TShell* shell);

// Pixel operations.
int Invert(TImage* image);
int InvertImage(TImage* image);
int FillImageRect(TImage* image, int32_t left, int32_t top, int32_t width, int32_t height, int set);
TImage* CopyImageRect(const TImage* image, int32_t left, int32_t top, int32_t width,
                      int32_t height);
int ExtractRect(TImage* destination, const TImage* source, int32_t left, int32_t top, int32_t width,
                int32_t height);
double ComputeBlackRatio(const TImage* image);

// The accumulated transform of a target made from a source.
void UpdateImageTransform(const TImage* source, TImage* target, double tx, double ty, double a);

// From and to Windows bitmaps.
TImage* CreateImageFromDib(const BITMAPINFOHEADER* header, const RGBQUAD* palette,
                           const uint8_t* bits);
// A packed DIB (header, palette, rows) of `size` bytes.
int ImageFromPackedDib(const uint8_t* packed, size_t size, TImage* image);
TImage* CreateImageFromPackedDib(const uint8_t* packed, size_t size);
TImage* ConvertToGrayImage(TImage* image);

int64_t LeastCommonMultiple(int64_t a, int64_t b);

// Owning pointers for callers that keep an image or shell in a scope.
struct ImageDeleter {
  void operator()(TImage* image) const { DeleteImage(image); }
};
struct ShellDeleter {
  void operator()(TShell* shell) const { DeleteShell(shell); }
};
using TImagePtr = std::unique_ptr<TImage, ImageDeleter>;
using TShellPtr = std::unique_ptr<TShell, ShellDeleter>;

}  // namespace nv
