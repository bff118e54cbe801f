#include "platform/draw/transparent_bitmap.h"

#include <QImage>

bool DrawTransparentBitmap(CDC& dc, const QImage& bitmap, int x, int y, int width, int height,
                           COLORREF transparent, int srcX, int srcY) {
  const QRect area = QRect(srcX, srcY, width, height).intersected(bitmap.rect());
  if (area.isEmpty()) return false;
  // The area as a copy whose transparent-coloured pixels carry no ink; the
  // bitmap itself stays as it was.
  QImage masked = bitmap.copy(area).convertToFormat(QImage::Format_ARGB32);
  const QRgb key = qRgb(GetRValue(transparent), GetGValue(transparent), GetBValue(transparent));
  for (int row = 0; row < masked.height(); ++row) {
    auto* pixels = reinterpret_cast<QRgb*>(masked.scanLine(row));
    for (int column = 0; column < masked.width(); ++column)
      if ((pixels[column] | 0xFF000000u) == key) pixels[column] = 0;
  }
  return dc.DrawBitmap(x + area.x() - srcX, y + area.y() - srcY, masked, 0, 0, masked.width(),
                       masked.height());
}
