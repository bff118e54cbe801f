#pragma once
// A small one-bit image handed to the trained classifiers and the text
// stage: a crop of the page around a candidate symbol, or a blank canvas.
// Pixels are addressed with x to the right and y downwards from the top
// row, although the wrapped bitmap stores its rows bottom-up (row y lies at
// byte offset (height - 1 - y) x stride, stride a multiple of 4 bytes). A
// set bit is ink.
//
// Every access is checked: outside the image a pixel reads 0 and a write
// does nothing, and Paste clips on every side, so a box a caller got a
// pixel wrong cannot write outside the bitmap.
#include <atomic>
#include <cstdint>
#include <memory>

#include "imaging/image_pixels.h"

class CRunImage;

class CImage {
 public:
  // A copy of the whole source; the source stays the caller's. An image
  // that cannot be made is empty (0 x 0).
  explicit CImage(const TImage* source);
  // A blank image of that size.
  CImage(int32_t width, int32_t height);
  virtual ~CImage();
  CImage(const CImage&) = delete;
  CImage& operator=(const CImage&) = delete;

  int32_t Width() const { return m_width; }
  int32_t Height() const { return m_height; }
  bool IsEmpty() const { return m_image == nullptr; }

  void Fill(int value);
  // Inline: the text stage and the classifiers read millions of pixels a
  // page one at a time.
  int GetPixel(int32_t x, int32_t y) const {
    if (!Inside(x, y)) return 0;
    return (nv::pixels::Row(m_image, y)[x >> 3] >> (7 - (x & 7))) & 1;
  }
  void SetPixel(int32_t x, int32_t y, int on);
  // Source pixel (i, j) lands on (x + i, y + j); what falls outside this
  // image is left out.
  void Paste(int32_t x, int32_t y, const CImage& source);
  // The first byte of row y, and the byte distance to row y + 1 (negative:
  // rows are stored bottom-up).
  uint8_t* GetRow(int32_t y) const;
  int32_t GetRowStep() const;
  // The wrapped image, for the imaging calls (inversion ...).
  TImage* Image() const { return m_image; }

  // Live images, for diagnostics.
  static int LiveCount() { return s_live.load(std::memory_order_relaxed); }

 private:
  bool Inside(int32_t x, int32_t y) const {
    return x >= 0 && y >= 0 && x < m_width && y < m_height;
  }
  void TakeSize();

  TImage* m_image = nullptr;
  int32_t m_width = 0;
  int32_t m_height = 0;
  static std::atomic<int> s_live;
};

// The pixels of [left, right] x [top, bottom] (edges included) of the page
// as a new image with ink set, clipped to the page; null when nothing of it
// lies on the page or the image cannot be made.
std::unique_ptr<CImage> CropRunImage(const CRunImage& page, int left, int top, int right,
                                     int bottom);
