/*
 * Serves the pixels of a box in an attached image, read directly or from a 64 x 64 grid sampled
 * out of the box, and moves a cursor over packed one-bit rows. SetImage resets the box and fills
 * the grid. Later changes to the box, TrimBox included, leave the grid as it was until Normalize
 * runs again. The image is held by pointer or reference, so it must outlive its readers.
 */
#include "recognition/shapes/picture_interface.h"

#include <algorithm>
#include <cmath>

#include "recognition/shapes/bilevel_image.h"

using nv::recognition::kNormalizedGrid;

// The carry runs digit by digit, so 12.57 becomes 13 although 12.5 gives 12. A negative value has
// no remainder above 5 and is just cut toward zero.
int nv::recognition::RoundOcrValue(double x) {
  double v = x * 100;
  if (static_cast<int64_t>(std::trunc(v)) % 10 > 5) v += 10;
  v *= 0.1;
  if (static_cast<int64_t>(std::trunc(v)) % 10 > 5) v += 10;
  return static_cast<int>(std::trunc(v * 0.1));
}

// ---------------------------------------------------------------- raw view

int CPictureInterface::ImagePixel(int32_t x, int32_t y) const {
  if (!m_image || x < 0 || x > m_x1 || y < 0 || y > m_y1 || x >= m_imageWidth || y >= m_imageHeight)
    return -1;
  return m_image->GetPixel(x, y);
}

int CPictureInterface::GetPixel(int32_t x, int32_t y) const {
  return ImagePixel(m_x0 + x, m_y0 + y);
}

int32_t CPictureInterface::GetWidth() const {
  return std::max(m_x1 - m_x0, 1);
}

int32_t CPictureInterface::GetHeight() const {
  return std::max(m_y1 - m_y0, 1);
}

// ---------------------------------------------------------------- normalised view

int CNormalizedPictureInterface::GetPixel(int32_t x, int32_t y) const {
  if (!m_normalized) return CPictureInterface::GetPixel(x, y);
  if (x < 0 || y < 0 || x >= kNormalizedGrid || y >= kNormalizedGrid) return -1;
  return m_grid[static_cast<size_t>(y * kNormalizedGrid + x)];
}

int32_t CNormalizedPictureInterface::GetWidth() const {
  return m_normalized ? kNormalizedGrid : CPictureInterface::GetWidth();
}

int32_t CNormalizedPictureInterface::GetHeight() const {
  return m_normalized ? kNormalizedGrid : CPictureInterface::GetHeight();
}

bool CNormalizedPictureInterface::Normalize() {
  using nv::recognition::RoundOcrValue;
  // The base versions are named outright: with the normalised flag set, the overrides would answer
  // 64 instead of the box's own size.
  const int32_t w = CPictureInterface::GetWidth();
  const int32_t h = CPictureInterface::GetHeight();
  // The sample columns are the same for each row, so they are worked out once: with m_x0 = 0 and w
  // = 128, cell 63 reads column 126.
  std::array<int32_t, kNormalizedGrid> xs{};
  // A box one pixel wide or high is measured as 1, which would sample the
  // pixel beside it in the right or lower part of the grid: the samples
  // stay on the box, so that its single column or row is repeated.
  for (int i = 0; i < kNormalizedGrid; ++i)
    xs[static_cast<size_t>(i)] =
        std::min(m_x0 + RoundOcrValue(double(i) * w / 64), std::max(m_x1, m_x0));
  for (int j = 0; j < kNormalizedGrid; ++j) {
    const int32_t y = std::min(m_y0 + RoundOcrValue(double(j) * h / 64), std::max(m_y1, m_y0));
    for (int i = 0; i < kNormalizedGrid; ++i) {
      // Outside the box (or without an image) a cell counts as ink.
      const int pixel = ImagePixel(xs[static_cast<size_t>(i)], y);
      m_grid[static_cast<size_t>(j * kNormalizedGrid + i)] = pixel == 0 ? 0 : 1;
    }
  }
  return true;
}

void CNormalizedPictureInterface::SetImage(const CImage* image) {
  m_image = image;
  m_imageWidth = image ? image->Width() : 0;
  m_imageHeight = image ? image->Height() : 0;
  m_x0 = 0;
  m_y0 = 0;
  m_x1 = m_imageWidth - 1;
  m_y1 = m_imageHeight - 1;
  Normalize();
}

void CNormalizedPictureInterface::TrimBox() {
  // Columns 0 to 99 give 9, so rows with up to nine ink pixels go; in ten columns or fewer only
  // blank rows do.
  const int32_t limit = static_cast<int32_t>(0.1 * (m_x1 - m_x0));
  const auto rowInk = [this](int32_t y) {
    int32_t ink = 0;
    for (int32_t x = m_x0; x <= m_x1; ++x) ink += ImagePixel(x, y) != 0 ? 1 : 0;
    return ink;
  };
  const int32_t oldBottom = m_y1;
  while (m_y1 >= m_y0 && rowInk(m_y1) <= limit) --m_y1;
  // Past this check row m_y1 holds more than the limit, so the top scan stops there at the latest.
  if (m_y1 < m_y0) {
    // No row holds more than the limit: the box is left empty.
    m_y0 = oldBottom + 1;
    return;
  }
  while (m_y0 <= m_y1 && rowInk(m_y0) <= limit) ++m_y0;
}

// ---------------------------------------------------------------- iterator

CBilevelImageIterator::CBilevelImageIterator(CImage& image)
    : m_image(image), m_rowStep(image.GetRowStep()) {
  MoveTo(0, 0);
}

void CBilevelImageIterator::SetX(int32_t x) {
  m_x = x;
  // The high bit is the leftmost pixel: x = 10 lands in byte 1 with mask 0x20.
  m_byte = m_row + (x >> 3);
  m_mask = static_cast<uint8_t>(0x80 >> (x & 7));
}

void CBilevelImageIterator::SetY(int32_t y) {
  m_y = y;
  m_row = m_image.GetRow(y);
  m_byte = m_row + (m_x >> 3);
}

void CBilevelImageIterator::MoveTo(int32_t x, int32_t y) {
  m_y = y;
  // The row comes first because SetX derives the byte from it.
  m_row = m_image.GetRow(y);
  SetX(x);
}

void CBilevelImageIterator::NextX() {
  ++m_x;
  m_mask = static_cast<uint8_t>(m_mask >> 1);
  if (m_mask == 0) {
    m_mask = 0x80;
    ++m_byte;
  }
}

void CBilevelImageIterator::PrevX() {
  --m_x;
  // The cast drops the bit shifted out of 0x80, and the zero signals a step to the preceding byte.
  m_mask = static_cast<uint8_t>(m_mask << 1);
  if (m_mask == 0) {
    m_mask = 0x01;
    --m_byte;
  }
}

void CBilevelImageIterator::NextY() {
  ++m_y;
  m_row += m_rowStep;
  m_byte += m_rowStep;
}

void CBilevelImageIterator::PrevY() {
  --m_y;
  m_row -= m_rowStep;
  m_byte -= m_rowStep;
}

void CBilevelImageIterator::SetValue(int v) {
  // A set bit is ink, so grey 0 sets it and 255 clears it.
  if ((v & 0xff) < 127)
    *m_byte = static_cast<uint8_t>(*m_byte | m_mask);
  else
    *m_byte = static_cast<uint8_t>(*m_byte & ~m_mask);
}
