/*
 * Makes, copies, edits and frees raster images, each a small record that points into one heap
 * block holding a bitmap header, a palette and the rows from bottom to top. InitImage attaches the
 * block to a record from AllocImage, and CopyImage, ExtractRect and the bitmap readers go through
 * it before they write pixels. The image type is not stored: GetImageType works it out from the
 * bit count and, at 8 bits, from the palette, and the pixel operations choose their path by it.
 * Shells are growable arrays of such records, and they own the blocks put into them until
 * DeleteShell frees them.
 */
#include "imaging/image.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>
#include <string>

#include "imaging/image_messages.h"
#include "imaging/image_pixels.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace nv {
namespace {

// Palette entries and bits per pixel of each image type.
struct TypeLayout {
  int bitsPerPixel;
  int paletteEntries;
};
// Indexed by the kImage type constants, so the order must follow them. Gray and palette images
// share one layout and differ only in what their palette holds.
constexpr TypeLayout kTypeLayouts[] = {{1, 2}, {8, 256}, {24, 0}, {8, 256}, {4, 16}};

// A whole factor lets whole dpi survive the round trip: 200 x 39 = 7800, and 7800 / 39 = 200. A
// header written with the exact factor has 7874 for 200 dpi, which reads here as 201.
constexpr int32_t kDpiFactor = 39;  // pixels per metre of one dpi, as the header keeps it

// Shells grow by this many entries at a time.
constexpr int32_t kShellGrowth = 128;

// Writes as many entries as kTypeLayouts reserves for the type; a longer loop would run into the
// pixel rows. Entry 0 of a bilevel image is white, so cleared rows are blank paper. An 8-bit
// palette image also starts with the gray ramp and thus counts as gray until its palette is
// changed.
void FillStandardPalette(RGBQUAD* palette, int type) {
  auto gray = [](uint8_t v) { return RGBQUAD{v, v, v, 0}; };
  switch (type) {
    case kImageBilevel:
      palette[0] = gray(255);
      palette[1] = gray(0);
      break;
    case kImageGray:
    case kImagePalette8:
      for (int i = 0; i < 256; ++i) palette[i] = gray(static_cast<uint8_t>(i));
      break;
    case kImageGray4:
      // Spreads 16 levels over the full range: entry 1 is 17 and entry 15 is 255.
      for (int i = 0; i < 16; ++i) palette[i] = gray(static_cast<uint8_t>(17 * i));
      break;
    default: break;
  }
}

int Brightness(const RGBQUAD& q) {
  return q.rgbBlue + q.rgbGreen + q.rgbRed;
}

}  // namespace

// Expects sizes that are not negative; InitImage tests that first. A bilevel image of 60000 x
// 60000 needs 7500 x 60000 = 450,000,000 bytes and passes the limit of 536,870,912, while the same
// size in 8 bits is refused although neither side is too long.
bool IsImageSizeAllowed(int64_t width, int64_t height, int bitsPerPixel) {
  const bool tooLarge = width > kMaxImageSide || height > kMaxImageSide ||
                        DibStride(width, bitsPerPixel) * height > kMaxImagePixelBytes;
  if (tooLarge)
    PrintMessage("InitImage", 1, "%s",
                 FormatPercentArgs(
                     LoadResString(IDS_IMAGE_TOO_LARGE),
                     {std::to_string(width), std::to_string(height), std::to_string(kMaxImageSide),
                      std::to_string(kMaxImagePixelBytes >> 20)})
                     .c_str());
  return !tooLarge;
}

namespace {

// Answers the palette type for 8 bits without looking at the colours; GetImageType tells gray from
// palette later. Callers test for a negative result before they use it as a type.
int TypeOfBitCount(int bitCount) {
  switch (bitCount) {
    case 1: return kImageBilevel;
    case 4: return kImageGray4;
    case 8: return kImagePalette8;
    case 24: return kImageTrueColor;
    default: return -1;
  }
}

// A stored resolution of 0 or less (a header that never had one) would
// divide later users by zero: it reads as the default.
int32_t UsableResolution(int32_t pixelsPerMetre) {
  return pixelsPerMetre > 0 ? pixelsPerMetre : kDefaultPixelsPerMetre;
}

// The target's own size sets how much is copied, so the caller must have clipped it to the source.
// When the left edge falls on a byte boundary whole bytes are copied, otherwise each bit is moved
// by itself.
void CopyBilevelRect(TImage* target, const TImage* source, int32_t left, int32_t top) {
  const int32_t width = GetImageWidth(target);
  const int32_t height = GetImageHeight(target);
  const int32_t bytes = (width + 7) / 8;
  for (int32_t r = 0; r < height; ++r) {
    uint8_t* to = pixels::Row(target, r);
    const uint8_t* from = pixels::Row(source, top + r);
    std::memset(to, 0, static_cast<size_t>(target->stride));
    if (left % 8 == 0) {
      std::memcpy(to, from + left / 8, static_cast<size_t>(bytes));
      // Clears the bits to the right of the last column. For a width of 10, two bytes are copied
      // and 0xFF00 >> 2 leaves the mask 0xC0, which keeps the top two bits of the second byte.
      if (width % 8) to[bytes - 1] &= static_cast<uint8_t>(0xFF00 >> (width % 8));
    } else {
      for (int32_t c = 0; c < width; ++c)
        if (pixels::GetBit(from, left + c)) pixels::SetBit(to, c);
    }
  }
}

// One byte is one pixel here, so the left column is also the byte offset. The padding keeps the
// zeros InitImage gave it.
void CopyGrayRect(TImage* target, const TImage* source, int32_t left, int32_t top) {
  const int32_t width = GetImageWidth(target);
  for (int32_t r = 0; r < GetImageHeight(target); ++r)
    std::memcpy(pixels::Row(target, r), pixels::Row(source, top + r) + left,
                static_cast<size_t>(width));
}

}  // namespace

// Gives a record without a block, or null when memory runs out. The accessors that read the header
// need InitImage to have succeeded first.
TImage* AllocImage() {
  return new (std::nothrow) TImage{};
}

// Height comes before width. The record must not own a block yet, because its pointers are
// overwritten and not freed. On any failure the record is left as it was, so the caller has only
// the record to delete.
int InitImage(TImage* image, int32_t height, int32_t width, int type) {
  // Must come before the table lookup, which uses the type as an index.
  if (!image || type < 0 || type > kImageGray4 || width < 0 || height < 0) return kImageBadType;
  const TypeLayout layout = kTypeLayouts[type];
  if (!IsImageSizeAllowed(width, height, layout.bitsPerPixel)) return kImageBadType;
  const int64_t stride = DibStride(width, layout.bitsPerPixel);
  const size_t headerBytes =
      sizeof(BITMAPINFOHEADER) + 4 * static_cast<size_t>(layout.paletteEntries);
  const size_t total = headerBytes + static_cast<size_t>(stride * height);
  // calloc: the pixel area starts cleared (white for a bilevel image) without
  // touching the pages of a large blank image.
  auto* block = static_cast<uint8_t*>(std::calloc(1, total));
  if (!block) return kImageNoMemory;
  BITMAPINFOHEADER header;
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = static_cast<uint16_t>(layout.bitsPerPixel);
  header.biCompression = kBiRgb;
  // Fits 32 bits because IsImageSizeAllowed has held the rows to 512 MiB.
  header.biSizeImage = static_cast<uint32_t>(stride * height);
  header.biXPelsPerMeter = kDefaultPixelsPerMetre;
  header.biYPelsPerMeter = kDefaultPixelsPerMetre;
  header.biClrUsed = header.biClrImportant = static_cast<uint32_t>(layout.paletteEntries);
  std::memcpy(block, &header, sizeof header);
  FillStandardPalette(reinterpret_cast<RGBQUAD*>(block + sizeof header), type);
  image->dib = block;
  image->bits = block + headerBytes;
  image->stride = static_cast<int32_t>(stride);
  // Image row 0 is the last one stored. With 3 rows of 8 bytes it starts at bits + 16 and row 2 at
  // bits. An image without rows points at bits, not one row before it.
  image->topRow = image->bits + (height > 0 ? (height - 1) * stride : 0);
  image->flags = 0;
  image->x = image->y = image->angle = 0;
  return 0;
}

// Keeps the record itself and its transform. The pointers are cleared, so a second call frees
// nothing and GetImageType answers kImageBadType.
void FreeImageDib(TImage* image) {
  if (!image) return;
  std::free(image->dib);
  image->dib = image->bits = image->topRow = nullptr;
  image->stride = 0;
}

void DeleteImage(TImage* image) {
  FreeImageDib(image);
  delete image;
}

TImage* CreateBilevelImage(int32_t height, int32_t width) {
  TImage* image = AllocImage();
  if (image && InitImage(image, height, width, kImageBilevel) != 0) {
    // A failed InitImage has attached no block, so deleting the record is enough.
    delete image;
    return nullptr;
  }
  return image;
}

int GetImageType(const TImage* image) {
  if (!image || !image->dib) return kImageBadType;
  const BITMAPINFOHEADER* header = GetImageHeader(image);
  switch (header->biBitCount) {
    case 1: return kImageBilevel;
    case 4: return kImageGray4;
    case 24: return kImageTrueColor;
    case 8: {
      const RGBQUAD* palette = GetImagePalette(image);
      // Gray means that entry i is exactly (i, i, i) for all 256 entries; one other colour makes
      // it a palette image. Changing the palette can therefore change which operations accept the
      // image.
      for (int i = 0; i < 256; ++i)
        if (palette[i].rgbBlue != i || palette[i].rgbGreen != i || palette[i].rgbRed != i)
          return kImagePalette8;
      return kImageGray;
    }
    default: return kImageBadType;
  }
}

// The source must have a block and the destination must not own one. Both have the same width and
// bit count, hence the same stride, which is why the rows can go over in one copy. The position,
// angle and flags are carried along too.
int CopyImage(TImage* destination, const TImage* source) {
  const int type = GetImageType(source);
  const int code = InitImage(destination, GetImageHeight(source), GetImageWidth(source), type);
  if (code != 0) return code;
  const BITMAPINFOHEADER* from = GetImageHeader(source);
  std::memcpy(destination->bits, source->bits,
              static_cast<size_t>(source->stride) * static_cast<size_t>(GetImageHeight(source)));
  // The copy can have a slightly lower resolution than the source: 7874 becomes 201 dpi and is
  // stored as 7839.
  CopyWholeDpi(destination, source);
  if (from->biBitCount <= 8) {
    // The colours-used field may name more entries than the bit count allows. A bilevel header
    // that says 256 still copies 2, which is all the room its palette has before the rows.
    const int entries = std::min(GetImagePaletteSize(from), 1 << from->biBitCount);
    std::memcpy(GetImagePalette(destination), GetImagePalette(source),
                4 * static_cast<size_t>(entries));
  }
  destination->x = source->x;
  destination->y = source->y;
  destination->angle = source->angle;
  destination->flags = source->flags;
  return 0;
}

// The block begins with the header, so this and the accessors built on it need an image that has a
// block.
BITMAPINFOHEADER* GetImageHeader(const TImage* image) {
  return reinterpret_cast<BITMAPINFOHEADER*>(image->dib);
}
RGBQUAD* GetImagePalette(const TImage* image) {
  return reinterpret_cast<RGBQUAD*>(image->dib + sizeof(BITMAPINFOHEADER));
}
BITMAPINFO* GetImageDib(const TImage* image) {
  return reinterpret_cast<BITMAPINFO*>(image->dib);
}
int32_t GetImageWidth(const TImage* image) {
  return GetImageHeader(image)->biWidth;
}
int32_t GetImageHeight(const TImage* image) {
  return GetImageHeader(image)->biHeight;
}
int32_t GetImageStride(const TImage* image) {
  return image->stride;
}
uint8_t* GetImageRow(const TImage* image, int32_t row) {
  return pixels::Row(image, row);
}
// Negative because the next row down the page lies one stride lower in memory.
int32_t GetImageRowStep(const TImage* image) {
  return -image->stride;
}
uint8_t* GetImageBits(const TImage* image) {
  return image->bits;
}
int GetImageBitCount(const TImage* image) {
  return GetImageHeader(image)->biBitCount;
}
void GetImageSize(const TImage* image, int32_t* width, int32_t* height) {
  if (width) *width = GetImageWidth(image);
  if (height) *height = GetImageHeight(image);
}
int32_t GetImageXDpi(const TImage* image) {
  return GetImageHeader(image)->biXPelsPerMeter / kDpiFactor;
}
int32_t GetImageYDpi(const TImage* image) {
  return GetImageHeader(image)->biYPelsPerMeter / kDpiFactor;
}
void SetImageXDpi(TImage* image, int32_t dpi) {
  GetImageHeader(image)->biXPelsPerMeter = dpi * kDpiFactor;
}
void SetImageYDpi(TImage* image, int32_t dpi) {
  GetImageHeader(image)->biYPelsPerMeter = dpi * kDpiFactor;
}
void SetImageXResolution(TImage* image, int32_t ppm) {
  GetImageHeader(image)->biXPelsPerMeter = ppm;
}
void SetImageYResolution(TImage* image, int32_t ppm) {
  GetImageHeader(image)->biYPelsPerMeter = ppm;
}
// Source and target may be the same image, which then has its own resolution rounded down; each
// axis is read before it is written.
void CopyWholeDpi(TImage* target, const TImage* source) {
  SetImageXDpi(target, GetImageXDpi(source));
  SetImageYDpi(target, GetImageYDpi(source));
}

int GetImagePaletteSize(const BITMAPINFOHEADER* header) {
  if (header->biClrUsed != 0) return static_cast<int>(std::min<uint32_t>(header->biClrUsed, 256));
  return header->biBitCount <= 8 ? 1 << header->biBitCount : 0;
}

// ---------------------------------------------------------------------------

TShell* CreateShell() {
  return new (std::nothrow) TShell{};
}

// Changes only the size of the pointer array and adds no image. The first call passes a null
// array, for which realloc allocates a new one. If it fails, the old array and its entries stay
// valid, since the shell is updated only afterwards.
int AddImage(TShell* shell, int32_t capacity) {
  void* grown = capacity > 0
                    ? std::realloc(shell->images, sizeof(TImage*) * static_cast<size_t>(capacity))
                    : nullptr;
  if (!grown) {
    ReportError("AddImage", "Out of memory");
    return kImageNoMemory;
  }
  shell->images = static_cast<TImage**>(grown);
  shell->capacity = capacity;
  return 0;
}

// A shell that cannot grow answers the failure so that the load that fills
// it fails with a message, instead of ending the process and every open
// document with it.
int PutInShell(TShell* shell, const TImage* image) {
  if (!shell || !image) return kImageNoMemory;
  if (shell->count == shell->capacity) {
    // Keeps the addition of kShellGrowth below from overflowing.
    if (shell->capacity > INT32_MAX - kShellGrowth) {
      ReportError("AddImage", "Out of memory");
      return kImageNoMemory;
    }
    if (const int code = AddImage(shell, shell->capacity + kShellGrowth); code != 0) return code;
  }
  // Copies the record but not its block: both records now point at the same pixels, and the shell
  // will free them. After success the caller may delete its own record but must not free the
  // block; after a failure the block is still the caller's.
  TImage* copy = new (std::nothrow) TImage(*image);
  if (!copy) {
    ReportError("PutInShell", "Out of memory");
    return kImageNoMemory;
  }
  shell->images[shell->count++] = copy;
  return 0;
}

int32_t GetShellCount(const TShell* shell) {
  return shell ? shell->count : 0;
}

// The shell keeps ownership of the image it hands out.
TImage* GetShellImage(const TShell* shell, int32_t index) {
  if (!shell || index < 0 || index >= shell->count) return nullptr;
  return shell->images[index];
}

void DeleteShell(TShell* shell) {
  if (!shell) return;
  for (int32_t i = 0; i < shell->count; ++i) DeleteImage(shell->images[i]);
  std::free(shell->images);
  delete shell;
}

// ---------------------------------------------------------------------------

int Invert(TImage* image) {
  // A missing image has the type kImageBadType and ends at the message below, like the types that
  // are not handled. The palette is never changed, only the pixels.
  const int type = GetImageType(image);
  if (type == kImageBilevel) {
    // Padding included: a whole row complemented byte by byte.
    const size_t bytes =
        static_cast<size_t>(image->stride) * static_cast<size_t>(GetImageHeight(image));
    for (size_t i = 0; i < bytes; ++i) image->bits[i] = static_cast<uint8_t>(~image->bits[i]);
    return 0;
  }
  // Subtracting from 255 gives a negative only because the gray ramp makes each pixel value its
  // own brightness; with another palette the value is a mere index.
  if (type == kImageGray) {
    for (int32_t r = 0; r < GetImageHeight(image); ++r) {
      uint8_t* row = pixels::Row(image, r);
      for (int32_t c = 0; c < GetImageWidth(image); ++c)
        row[c] = static_cast<uint8_t>(255 - row[c]);
    }
    return 0;
  }
  PrintMessage("Invert", 1, "Image type not handled");
  return kImageBadType;
}

// Answers 0 also when Invert refuses the type; a caller that needs to know calls Invert.
int InvertImage(TImage* image) {
  Invert(image);
  return 0;
}

int FillImageRect(TImage* image, int32_t left, int32_t top, int32_t width, int32_t height,
                  int set) {
  if (GetImageType(image) != kImageBilevel) return kImageNoMemory;
  // Clipped, so that a rectangle a caller got wrong cannot write outside the
  // block.
  const int32_t x0 = std::max(left, 0);
  const int32_t y0 = std::max(top, 0);
  // Added in 64 bits so that a large width cannot overflow before it is clipped. A left of -5 with
  // a width of 10 fills columns 0 to 4, and a range that ends up empty fills nothing.
  const int32_t x1 = std::min<int64_t>(int64_t{left} + width, GetImageWidth(image));
  const int32_t y1 = std::min<int64_t>(int64_t{top} + height, GetImageHeight(image));
  for (int32_t r = y0; r < y1; ++r) {
    uint8_t* row = pixels::Row(image, r);
    for (int32_t c = x0; c < x1; ++c) pixels::PutBit(row, c, set != 0);
  }
  return 0;
}

// The destination must not own a block yet. The corner has to lie on the source or on its far
// edge, where the result is empty; a size that reaches past the edge is cut to it.
int ExtractRect(TImage* destination, const TImage* source, int32_t left, int32_t top, int32_t width,
                int32_t height) {
  const int type = GetImageType(source);
  if (type != kImageBilevel && type != kImageGray) return kImageBadType;
  const int32_t sourceWidth = GetImageWidth(source);
  const int32_t sourceHeight = GetImageHeight(source);
  if (left < 0 || top < 0 || left > sourceWidth || top > sourceHeight || width < 0 || height < 0)
    return kImageBadType;
  // With a source 100 wide, a left of 90 and a width of 30 leave 10 columns.
  if (int64_t{left} + width >= sourceWidth) width = sourceWidth - left;
  if (int64_t{top} + height >= sourceHeight) height = sourceHeight - top;
  if (const int code = InitImage(destination, height, width, type); code != 0) return code;
  if (type == kImageBilevel)
    CopyBilevelRect(destination, source, left, top);
  else
    CopyGrayRect(destination, source, left, top);
  CopyWholeDpi(destination, source);
  // Subtracting the corner keeps the tracked point on the same pixels: a point at (100, 50)
  // cropped from (30, 20) moves to (70, 30).
  UpdateImageTransform(source, destination, -left, -top, 0);
  return 0;
}

TImage* CopyImageRect(const TImage* image, int32_t left, int32_t top, int32_t width,
                      int32_t height) {
  TImage* copy = AllocImage();
  if (copy && ExtractRect(copy, image, left, top, width, height) != 0) {
    DeleteImage(copy);
    return nullptr;
  }
  return copy;
}

double ComputeBlackRatio(const TImage* image) {
  const int32_t height = GetImageHeight(image);
  // Only whole bytes are counted: of 20 columns the first 16 are looked at. An image narrower than
  // 8 uses one byte, padding included, and the divisor counts the same bits, so the ratio stays
  // between 0 and 1.
  const int32_t bytes = std::max(GetImageWidth(image), 8) / 8;
  if (height <= 0) return 0;
  int64_t set = 0;
  for (int32_t r = 0; r < height; ++r) {
    const uint8_t* row = pixels::Row(image, r);
    for (int32_t i = 0; i < bytes; ++i) set += std::popcount(row[i]);
  }
  return static_cast<double>(set) / (8.0 * bytes * height);
}

// Turns the source's point by the angle in radians and then shifts it. A quarter turn takes (x, y)
// to (y + tx, -x + ty). Position values are read before the target is written, so source and
// target may be the same.
void UpdateImageTransform(const TImage* source, TImage* target, double tx, double ty, double a) {
  const double c = std::cos(a);
  const double s = std::sin(a);
  const double x = source->x;
  const double y = source->y;
  target->angle = source->angle + a;
  target->x = c * x + s * y + tx;
  target->y = c * y - s * x + ty;
  target->flags = source->flags;
}

// ---------------------------------------------------------------------------

TImage* CreateImageFromDib(const BITMAPINFOHEADER* header, const RGBQUAD* palette,
                           const uint8_t* bits) {
  // The rows passed in must have the stride InitImage computes and as many rows as the header
  // says, since no length comes with them.
  if (!header || !bits || header->biHeight < 0) return nullptr;
  const int type = TypeOfBitCount(header->biBitCount);
  if (type < 0) return nullptr;
  TImage* image = AllocImage();
  if (!image || InitImage(image, header->biHeight, header->biWidth, type) != 0) {
    delete image;
    return nullptr;
  }
  SetImageXResolution(image, UsableResolution(header->biXPelsPerMeter));
  SetImageYResolution(image, UsableResolution(header->biYPelsPerMeter));
  std::memcpy(image->bits, bits,
              static_cast<size_t>(image->stride) * static_cast<size_t>(header->biHeight));
  // For one-bit rows, a darker entry 0 means that clear bits are black. The new image keeps its
  // standard palette, so the bits are turned to make a set bit ink.
  if (palette && Brightness(palette[0]) < Brightness(palette[1])) Invert(image);
  return image;
}

// Checks the header, palette and row lengths against the size before anything is allocated. The
// image must not own a block yet, and it is left untouched when a check fails.
int ImageFromPackedDib(const uint8_t* packed, size_t size, TImage* image) {
  if (!packed || !image || size < sizeof(BITMAPINFOHEADER)) return kImageNoMemory;
  BITMAPINFOHEADER header;
  // Copied out because the packed bytes need not be aligned for the structure.
  std::memcpy(&header, packed, sizeof header);
  const int type = TypeOfBitCount(header.biBitCount);
  if (type < 0 || header.biSize < sizeof header || header.biSize > size || header.biHeight < 0 ||
      header.biWidth < 0)
    return kImageNoMemory;
  const size_t entries = header.biClrUsed != 0     ? header.biClrUsed
                         : header.biBitCount != 24 ? size_t{1} << header.biBitCount
                                                   : 0;
  if (entries > 256) return kImageNoMemory;
  const size_t paletteAt = header.biSize;
  const size_t bitsAt = paletteAt + 4 * entries;
  const int64_t bytes = DibStride(header.biWidth, header.biBitCount) * header.biHeight;
  // Testing the palette end first keeps the subtraction from wrapping. A bilevel bitmap of 32 x 10
  // has its rows at 40 + 8 = 48 and needs 4 x 10 bytes, so 88 bytes is the least that passes.
  if (bitsAt > size || static_cast<uint64_t>(bytes) > size - bitsAt) return kImageNoMemory;
  if (const int code = InitImage(image, header.biHeight, header.biWidth, type); code != 0)
    return code;
  std::memcpy(image->bits, packed + bitsAt, static_cast<size_t>(bytes));
  auto dpi = [](int32_t ppm) {
    // Uses the exact metre here, so 7874 gives 200 dpi, which the setters then store as 7800.
    return ppm > 0 ? static_cast<int32_t>(std::lround(ppm * 0.0254)) : kDefaultDpi;
  };
  SetImageXDpi(image, dpi(header.biXPelsPerMeter));
  SetImageYDpi(image, dpi(header.biYPelsPerMeter));
  // Gray ramps of 8 bits start at black, so the test below would turn each of them; they are left
  // out. Two entries must exist before two are read.
  if (entries >= 2 && header.biBitCount != 8) {
    RGBQUAD palette[2];
    std::memcpy(palette, packed + paletteAt, sizeof palette);
    if (Brightness(palette[0]) < Brightness(palette[1])) Invert(image);
  }
  return 0;
}

TImage* CreateImageFromPackedDib(const uint8_t* packed, size_t size) {
  TImage* image = AllocImage();
  if (image && ImageFromPackedDib(packed, size, image) != 0) {
    DeleteImage(image);
    return nullptr;
  }
  return image;
}

int64_t LeastCommonMultiple(int64_t a, int64_t b) {
  // Also keeps the division away from a gcd of 0, which two zeros would give.
  if (a == 0 || b == 0) return 0;
  // The product is formed before the division, so it has to fit 64 bits: 4 and 6 give 24 / 2 = 12.
  return a * b / std::gcd(a, b);
}

}  // namespace nv
