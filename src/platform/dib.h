#pragma once
// The device-independent bitmap records: a 40-byte header, a palette of
// 4-byte entries and pixel rows stored bottom row first, each padded to a
// multiple of 4 bytes. Page images, scans, BMP files and the clipboard's
// bitmap format all carry pixels in this layout.
#include <cstdint>

struct BITMAPINFOHEADER {
  uint32_t biSize = 0;
  int32_t biWidth = 0;
  int32_t biHeight = 0;  // positive: rows stored bottom-up
  uint16_t biPlanes = 0;
  uint16_t biBitCount = 0;
  uint32_t biCompression = 0;  // 0: uncompressed
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
  uint8_t rgbBlue = 0;
  uint8_t rgbGreen = 0;
  uint8_t rgbRed = 0;
  uint8_t rgbReserved = 0;
};
static_assert(sizeof(RGBQUAD) == 4);

// The header followed by its palette (as many entries as the header says).
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

inline constexpr uint32_t kBiRgb = 0;  // the uncompressed form

// Bytes of one stored row: whole 32-bit words.
constexpr int64_t DibStride(int64_t width, int64_t bitsPerPixel) {
  return (width * bitsPerPixel + 31) / 32 * 4;
}
