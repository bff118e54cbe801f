// Rotations: exact quarter and half turns, any angle by the forward mapping
// (bilevel) or the inverse mapping, and the in-place three-shear rotation.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "imaging/image_messages.h"
#include "imaging/image_ops.h"
#include "imaging/image_pixels.h"

namespace nv {
namespace {

constexpr double kRadiansPerDegree = 0.017453292519943278;
constexpr double kShearRadiansPerDegree = 0.017453292519944444;
constexpr double kQuarterTurn = 1.570796326794895;
constexpr double kHalfTurn = 3.14159265358979;

// Maps a byte to its mirror image, 0xD0 (11010000) to 0x0B (00001011), so that eight pixels are
// turned round in one lookup.
constexpr std::array<uint8_t, 256> kBitReversed = [] {
  std::array<uint8_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    int r = 0;
    for (int i = 0; i < 8; ++i)
      if (b & (1 << i)) r |= 0x80 >> i;
    table[static_cast<size_t>(b)] = static_cast<uint8_t>(r);
  }
  return table;
}();

bool CanTurn(const TImage* source, bool grayToo = true) {
  const int type = GetImageType(source);
  if (type == kImageBilevel || (grayToo && type == kImageGray)) return true;
  PrintMessage("Rotate", 1, "Image type not supported");
  return false;
}

// Calls set(i, j) for every set pixel of a bilevel image, whole zero bytes
// skipped.
template <typename Visit>
void ForEachSetPixel(const TImage* image, Visit set) {
  const int32_t width = GetImageWidth(image);
  const int32_t bytes = (width + 7) / 8;
  for (int32_t i = 0; i < GetImageHeight(image); ++i) {
    const uint8_t* row = pixels::Row(image, i);
    for (int32_t b = 0; b < bytes; ++b) {
      if (!row[b]) continue;
      for (int bit = 0; bit < 8; ++bit) {
        const int32_t j = b * 8 + bit;
        // Bits past the width in the last byte are padding: at width 10 the second byte holds
        // pixels 8 and 9, and its other six bits are ignored even when set.
        if (j < width && (row[b] & (0x80 >> bit))) set(i, j);
      }
    }
  }
}

// A quarter or half turn: target (r, c) takes source (sourceRow, sourceCol).
template <typename Map, typename Inverse>
int Turn(TImage* target, const TImage* source, bool quarter, Map map, Inverse toTarget) {
  // The two mappings must be inverses of each other, because a page type uses just one of them.
  // Bilevel pages send only their set pixels through toTarget and rely on InitImage giving a
  // cleared target; gray pages fill each target pixel through map.
  if (!CanTurn(source)) return kImageBadType;
  const int32_t w = GetImageWidth(source);
  const int32_t h = GetImageHeight(source);
  const int type = GetImageType(source);
  const int code = quarter ? InitImage(target, w, h, type) : InitImage(target, h, w, type);
  if (code != 0) return code;
  if (type == kImageBilevel) {
    ForEachSetPixel(source, [&](int32_t i, int32_t j) {
      const auto [r, c] = toTarget(i, j);
      pixels::SetBit(pixels::Row(target, r), c);
    });
  } else {
    for (int32_t r = 0; r < GetImageHeight(target); ++r) {
      uint8_t* to = pixels::Row(target, r);
      for (int32_t c = 0; c < GetImageWidth(target); ++c) {
        const auto [sr, sc] = map(r, c);
        to[c] = pixels::Row(source, sr)[sc];
      }
    }
  }
  CopyWholeDpi(target, source);
  return 0;
}

struct Cell {
  int32_t row;
  int32_t col;
};

// Target size of a free rotation: the bounding box of the turned image.
void RotatedSize(const TImage* source, double a, int32_t* width, int32_t* height) {
  const double w = GetImageWidth(source);
  const double h = GetImageHeight(source);
  // The absolute values let one formula serve all quadrants. A page 100 wide and 200 high turned
  // by 30 degrees needs 100 + 86.6 + 0.5, cut to 187, by 50 + 173.2 + 0.5, cut to 223.
  const double s = std::fabs(std::sin(a));
  const double c = std::fabs(std::cos(a));
  *width = static_cast<int32_t>(h * s + w * c + 0.5);
  *height = static_cast<int32_t>(w * s + h * c + 0.5);
}

}  // namespace

// Turns counter-clockwise: the top right pixel (0, w - 1) lands at (0, 0), and the top left one at
// (w - 1, 0).
int Rotate90(TImage* target, const TImage* source) {
  const int32_t w = GetImageWidth(source);
  const int code = Turn(
      target, source, true,
      [w](int32_t r, int32_t c) {
        return Cell{c, w - 1 - r};
      },
      [w](int32_t i, int32_t j) {
        return Cell{w - 1 - j, i};
      });
  if (code == 0) UpdateImageTransform(source, target, 0, w, kQuarterTurn);
  return code;
}

int RotateMinus90(TImage* target, const TImage* source) {
  const int32_t h = GetImageHeight(source);
  const int code = Turn(
      target, source, true,
      [h](int32_t r, int32_t c) {
        return Cell{h - 1 - c, r};
      },
      [h](int32_t i, int32_t j) {
        return Cell{j, h - 1 - i};
      });
  if (code == 0) UpdateImageTransform(source, target, h, 0, -kQuarterTurn);
  return code;
}

int Rotate180(TImage* target, const TImage* source) {
  // Checked here as well as in Turn, since the whole-byte path below does not go through Turn.
  if (!CanTurn(source)) return kImageBadType;
  const int32_t w = GetImageWidth(source);
  const int32_t h = GetImageHeight(source);
  int code;
  if (GetImageType(source) == kImageBilevel && w % 8 == 0) {
    // Whole bytes: each row read backwards with its bytes bit-reversed.
    code = InitImage(target, h, w, kImageBilevel);
    if (code != 0) return code;
    const int32_t bytes = w / 8;
    for (int32_t r = 0; r < h; ++r) {
      const uint8_t* from = pixels::Row(source, h - 1 - r);
      uint8_t* to = pixels::Row(target, r);
      for (int32_t b = 0; b < bytes; ++b) to[b] = kBitReversed[from[bytes - 1 - b]];
    }
    CopyWholeDpi(target, source);
  } else {
    // Bit by bit, so that the pixels of a last partial byte are kept.
    code = Turn(
        target, source, false,
        [w, h](int32_t r, int32_t c) {
          return Cell{h - 1 - r, w - 1 - c};
        },
        [w, h](int32_t i, int32_t j) {
          return Cell{h - 1 - i, w - 1 - j};
        });
  }
  if (code == 0) UpdateImageTransform(source, target, w, h, kHalfTurn);
  return code;
}

// Forward mapping: only set pixels are carried over, each turned about the page centre, so
// uncovered places stay clear. Two source pixels may fall on one target pixel, and some target
// pixels may be hit by none.
int RotateBilevelAnyAngle(TImage* target, const TImage* source, double angle) {
  if (!CanTurn(source, false)) return kImageBadType;
  const double a = angle * kRadiansPerDegree;
  const int32_t w = GetImageWidth(source);
  const int32_t h = GetImageHeight(source);
  int32_t w2, h2;
  RotatedSize(source, a, &w2, &h2);
  // An angle too small to grow the bounding box would only move pixels by
  // rounding: the image stays as it is.
  if (w2 == w && h2 == h) return CopyImage(target, source);
  if (const int code = InitImage(target, h2, w2, kImageBilevel); code != 0) return code;
  const double c = std::cos(a);
  const double s = std::sin(a);
  ForEachSetPixel(source, [&](int32_t i, int32_t j) {
    const double dx = j - w / 2.0;
    const double dy = i - h / 2.0;
    // On a page 100 by 200 at 30 degrees the box is 187 by 223. Pixel (0, 0) has dx -50 and dy
    // -100, which gives column 93.5 - 43.3 - 50 = 0.2, cut to 0, and row 111.5 - 86.6 + 25 = 49.9,
    // cut to 49.
    const auto col = static_cast<int32_t>(w2 / 2.0 + c * dx + s * dy);
    const auto row = static_cast<int32_t>(h2 / 2.0 + c * dy - s * dx);
    if (col >= 0 && col < w2 && row >= 0 && row < h2) pixels::SetBit(pixels::Row(target, row), col);
  });
  CopyWholeDpi(target, source);
  UpdateImageTransform(source, target, w2 / 2.0 - c * w / 2.0 - s * h / 2.0,
                       h2 / 2.0 - c * h / 2.0 + s * w / 2.0, a);
  return 0;
}

// Inverse mapping: each target pixel looks up the source pixel it came from, so no holes appear
// inside the page, at the cost of visiting the whole target.
int RotateAnyAngle(int fill, TImage* target, const TImage* source, double angle) {
  if (!CanTurn(source)) return kImageBadType;
  const int type = GetImageType(source);
  const double a = angle * kRadiansPerDegree;
  const int32_t w = GetImageWidth(source);
  const int32_t h = GetImageHeight(source);
  int32_t w2, h2;
  RotatedSize(source, a, &w2, &h2);
  if (const int code = InitImage(target, h2, w2, type); code != 0) return code;
  const double c = std::cos(a);
  const double s = std::sin(a);
  const int32_t halfH2 = h2 / 2, halfW2 = w2 / 2, halfW = w / 2, halfH = h / 2;
  for (int32_t i = 0; i < h2; ++i) {
    uint8_t* to = pixels::Row(target, i);
    const double along = i - halfH2;
    for (int32_t j = 0; j < w2; ++j) {
      const double across = j - halfW2;
      const auto sc = static_cast<int32_t>(halfW + s * along + 0.5 + c * across);
      const auto sr = static_cast<int32_t>(halfH + c * along + 0.5 - s * across);
      const bool inside = sc >= 0 && sc < w && sr >= 0 && sr < h;
      // Both branches treat a nonzero fill as white: 255 in gray, a clear bit in bilevel. With
      // fill 0 the uncovered bilevel pixels are set, which is black.
      if (type == kImageGray) {
        to[j] = inside ? pixels::Row(source, sr)[sc] : (fill ? 255 : 0);
      } else if (inside ? pixels::GetBit(pixels::Row(source, sr), sc) : fill == 0) {
        pixels::SetBit(to, j);
      }
    }
  }
  CopyWholeDpi(target, source);
  UpdateImageTransform(source, target, halfW2 - halfW * c - halfH * s,
                       halfH2 - halfH * c + halfW * s, a);
  return 0;
}

int Rotate(TImage* target, const TImage* source, double angle, int fill) {
  PrintMessage("Rotate", 3, "Rotation d'image d'un angle = %f", angle);
  // One turn is added or taken off, so 270 becomes -90 and -180 becomes 180, and both reach the
  // exact turns below instead of the trigonometric path.
  if (angle > 180)
    angle -= 360;
  else if (angle <= -180)
    angle += 360;
  if (angle == -90) return RotateMinus90(target, source);
  if (angle == 90) return Rotate90(target, source);
  if (angle == 180) return Rotate180(target, source);
  if (angle == 0) return CopyImage(target, source);
  // The forward mapping can only leave uncovered pixels clear, so a bilevel page with fill 0 needs
  // the inverse mapping.
  if (GetImageType(source) == kImageBilevel && fill != 0)
    return RotateBilevelAnyAngle(target, source, angle);
  return RotateAnyAngle(fill, target, source, angle);
}

int RotateImage(TImage* image, double angle) {
  TImage turned;
  // The result is built apart, so on failure the image keeps its old DIB. Any failure code, an
  // unsupported type included, comes out as kImageNoMemory.
  if (Rotate(&turned, image, angle, 1) != 0) {
    FreeImageDib(&turned);
    return kImageNoMemory;
  }
  // The old DIB is freed before the assignment overwrites the image's pointer to it. The new one
  // then belongs to image, so turned must not be freed.
  FreeImageDib(image);
  *image = turned;
  if (angle == 90 || angle == -90) {
    BITMAPINFOHEADER* header = GetImageHeader(image);
    std::swap(header->biXPelsPerMeter, header->biYPelsPerMeter);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Three-shear rotation, in place, rows bottom-up as stored.

void ShiftDibRow(uint8_t* row, int32_t shift, int bitsPerPixel, int32_t stride,
                 uint32_t paddingBits) {
  // A positive shift moves pixels to higher columns. What leaves the row is lost; the gap is
  // filled with zero bytes from 8 bits per pixel up and with set bits below that.
  if (shift == 0 || stride <= 0) return;
  const int64_t rowBits = int64_t{stride} * 8;
  const int64_t dataBits = rowBits - paddingBits;
  const int64_t moveBits = int64_t{shift} * bitsPerPixel;
  if (bitsPerPixel >= 8) {
    const int64_t dataBytes = dataBits / 8;
    const int64_t n = std::min<int64_t>(std::llabs(moveBits) / 8, dataBytes);
    if (shift > 0) {
      std::memmove(row + n, row, static_cast<size_t>(dataBytes - n));
      std::memset(row, 0, static_cast<size_t>(n));
    } else {
      std::memmove(row, row + n, static_cast<size_t>(dataBytes - n));
      std::memset(row + dataBytes - n, 0, static_cast<size_t>(n));
    }
    std::memset(row + dataBytes, 0, static_cast<size_t>(stride - dataBytes));
    return;
  }
  auto setPadding = [&] {
    for (int64_t b = dataBits; b < rowBits; ++b) pixels::SetBit(row, static_cast<int32_t>(b));
  };
  if (std::llabs(moveBits) >= dataBits) {
    std::memset(row, 0xFF, static_cast<size_t>(stride));
    return;
  }
  // The padding is set first so that a left shift pulls in set bits.
  setPadding();
  const int64_t byteShift = std::llabs(moveBits) / 8;
  const int bitShift = static_cast<int>(std::llabs(moveBits) % 8);
  auto at = [&](int64_t k) -> unsigned { return k >= 0 && k < stride ? row[k] : 0xFFu; };
  if (moveBits > 0) {
    // Walks from the end because each byte is made from bytes at lower positions, which must still
    // be unshifted. A shift of 11 at 1 bit per pixel is one byte and 3 bits: row[5] becomes row[4]
    // >> 3 joined with row[3] << 5.
    for (int64_t k = stride - 1; k >= 0; --k) {
      const unsigned hi = at(k - byteShift - 1), lo = at(k - byteShift);
      row[k] = static_cast<uint8_t>(bitShift ? (lo >> bitShift) | (hi << (8 - bitShift)) : lo);
    }
  } else {
    for (int64_t k = 0; k < stride; ++k) {
      const unsigned hi = at(k + byteShift), lo = at(k + byteShift + 1);
      row[k] = static_cast<uint8_t>(bitShift ? (hi << bitShift) | (lo >> (8 - bitShift)) : hi);
    }
  }
  // A right shift has pushed pixels into the padding, so it is set again.
  setPadding();
}

void ShiftDibColumn(uint8_t* bits, int32_t column, int32_t shift, int bitsPerPixel, int32_t height,
                    int32_t stride) {
  if (shift == 0 || height <= 0) return;
  auto pixel = [&](int32_t r) { return bits + static_cast<ptrdiff_t>(r) * stride; };
  if (bitsPerPixel < 8) {
    const int64_t bit = int64_t{column} * bitsPerPixel;
    const auto byte = static_cast<size_t>(bit / 8);
    // At 1 bit per pixel column 10 is in byte 1 with offset 8 - 1 - 2 = 5, so the mask is 0x20,
    // the third pixel from the left.
    const int offset = 8 - bitsPerPixel - static_cast<int>(bit % 8);
    const auto mask = static_cast<uint8_t>(((1 << bitsPerPixel) - 1) << offset);
    auto move = [&](int32_t to, int32_t from) {
      uint8_t& t = pixel(to)[byte];
      t = static_cast<uint8_t>((t & ~mask) |
                               (from >= 0 && from < height ? pixel(from)[byte] & mask : mask));
    };
    // The walk starts at the end the pixels move towards, so each row is read before it is
    // overwritten.
    if (shift > 0)
      for (int32_t r = height - 1; r >= 0; --r) move(r, r - shift);
    else
      for (int32_t r = 0; r < height; ++r) move(r, r - shift);
    return;
  }
  const int bytes = bitsPerPixel / 8;
  const size_t at = static_cast<size_t>(column) * static_cast<size_t>(bytes);
  auto move = [&](int32_t to, int32_t from) {
    if (from >= 0 && from < height)
      std::memcpy(pixel(to) + at, pixel(from) + at, static_cast<size_t>(bytes));
    else
      std::memset(pixel(to) + at, 0, static_cast<size_t>(bytes));
  };
  if (shift > 0)
    for (int32_t r = height - 1; r >= 0; --r) move(r, r - shift);
  else
    for (int32_t r = 0; r < height; ++r) move(r, r - shift);
}

int RotateByShears(BITMAPINFOHEADER* dib, double angle, int enable, uint8_t* bits) {
  if (!enable || !dib) return 0;
  const int bpp = dib->biBitCount;
  const int32_t w = dib->biWidth;
  const int32_t h = dib->biHeight;
  // A height that is not positive, such as that of a top-down DIB, is left unturned but still
  // answers 1.
  if (w <= 0 || h <= 0 || bpp <= 0) return 1;
  if (!bits) {
    const int entries = GetImagePaletteSize(dib);
    bits = reinterpret_cast<uint8_t*>(dib) + dib->biSize + 4 * static_cast<size_t>(entries);
  }
  const auto stride = static_cast<int32_t>(DibStride(w, bpp));
  // Padding bits that fill a row up to a multiple of 32: a width of 100 at 1 bit gives 31 - 131 %
  // 32 = 28, and a width of 96 gives 0.
  const auto padding = static_cast<uint32_t>(31 - (int64_t{bpp} * w + 31) % 32);
  const double a = angle * kShearRadiansPerDegree;
  // A rotation splits into a row shear by -tan(a / 2), a column shear by sin(a) and the same row
  // shear again. At 2 degrees and a width of 1000, column 0 moves by 0.0349 * 500 + 0.5, cut to 17
  // rows.
  const double t = -std::tan(a / 2);
  const double s = std::sin(a);
  auto shearRows = [&] {
    for (int32_t i = 0; i < h; ++i)
      ShiftDibRow(bits + static_cast<ptrdiff_t>(i) * stride,
                  static_cast<int32_t>(t * (h / 2 - i) + 0.5), bpp, stride, padding);
  };
  // The order matters, as each pass works on the pixels the one before has moved. The image keeps
  // its size, so what a pass pushes over an edge is lost.
  shearRows();
  for (int32_t i = 0; i < w; ++i)
    ShiftDibColumn(bits, i, static_cast<int32_t>(s * (w / 2 - i) + 0.5), bpp, h, stride);
  shearRows();
  return 1;
}

int DeskewByShears(BITMAPINFOHEADER* dib, double angle, int enable, uint8_t* bits) {
  return RotateByShears(dib, angle, enable, bits);
}

int RotateDibByShears(TImage* image, double angle, int enable) {
  if (!image || !image->dib) return 0;
  // When image->bits is null, the rows are taken to follow the palette.
  return RotateByShears(GetImageHeader(image), angle, enable, image->bits);
}

}  // namespace nv
