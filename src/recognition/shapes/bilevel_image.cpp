/*
 * Wraps a one-bit bitmap that each CImage owns and deletes, and cuts such images out of the
 * run-length page. Both constructors finish with TakeSize, which leaves the size at 0 x 0 when no
 * bilevel bitmap is held, so the bounds check in SetPixel covers the empty image too. Paste and
 * CropRunImage write through SetPixel, one pixel at a time.
 */
#include "recognition/shapes/bilevel_image.h"

#include <algorithm>

#include "imaging/image.h"
#include "recognition/control/run_image.h"

std::atomic<int> CImage::s_live{0};

CImage::CImage(const TImage* source) {
  if (source)
    m_image =
        nv::CopyImageRect(source, 0, 0, nv::GetImageWidth(source), nv::GetImageHeight(source));
  TakeSize();
  s_live.fetch_add(1, std::memory_order_relaxed);
}

CImage::CImage(int32_t width, int32_t height) {
  if (width > 0 && height > 0) m_image = nv::CreateBilevelImage(height, width);
  TakeSize();
  s_live.fetch_add(1, std::memory_order_relaxed);
}

CImage::~CImage() {
  nv::DeleteImage(m_image);
  s_live.fetch_sub(1, std::memory_order_relaxed);
}

void CImage::TakeSize() {
  // A copied source may have another pixel type; that copy is dropped, because the pixel code
  // counts on eight pixels to a byte.
  if (m_image && nv::GetImageType(m_image) != nv::kImageBilevel) {
    nv::DeleteImage(m_image);
    m_image = nullptr;
  }
  if (!m_image) return;
  m_width = nv::GetImageWidth(m_image);
  m_height = nv::GetImageHeight(m_image);
}

void CImage::Fill(int value) {
  if (m_image) nv::FillImageRect(m_image, 0, 0, m_width, m_height, value != 0);
}

void CImage::SetPixel(int32_t x, int32_t y, int on) {
  if (!Inside(x, y)) return;
  uint8_t& byte = GetRow(y)[x >> 3];
  // The leftmost pixel is the highest bit: x = 10 lies in byte 1 under mask 0x20.
  const auto mask = static_cast<uint8_t>(0x80 >> (x & 7));
  byte = on ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
}

void CImage::Paste(int32_t x, int32_t y, const CImage& source) {
  const int32_t i0 = std::max(0, -x);
  const int32_t j0 = std::max(0, -y);
  const int32_t i1 = std::min(source.m_width, m_width - x);
  const int32_t j1 = std::min(source.m_height, m_height - y);
  for (int32_t j = j0; j < j1; ++j)
    for (int32_t i = i0; i < i1; ++i) SetPixel(x + i, y + j, source.GetPixel(i, j));
}

uint8_t* CImage::GetRow(int32_t y) const {
  return m_image ? nv::GetImageRow(m_image, y) : nullptr;
}

int32_t CImage::GetRowStep() const {
  return m_image ? nv::GetImageRowStep(m_image) : 0;
}

std::unique_ptr<CImage> CropRunImage(const CRunImage& page, int left, int top, int right,
                                     int bottom) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, page.Width() - 1);
  bottom = std::min(bottom, page.Height() - 1);
  if (right < left || bottom < top) return nullptr;
  auto image = std::make_unique<CImage>(right - left + 1, bottom - top + 1);
  if (image->IsEmpty()) return nullptr;
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right;) {
      int start = x, end = x;
      const bool white = page.GetRowRunAt(&start, &end, y);
      // A run that does not end beyond x would repeat for ever; the rest of the row stays blank
      // instead.
      if (end <= x) break;
      if (!white)
        for (int i = x; i < std::min(end, right + 1); ++i) image->SetPixel(i - left, y - top, 1);
      x = end;
    }
  }
  return image;
}
