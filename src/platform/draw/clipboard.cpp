/*
 * Moves text and 24-bit pictures to and from Qt's clipboard, or a store inside the process when no
 * QGuiApplication exists. SystemClipboard is asked on each call, so the choice follows the
 * application's current state. Pictures pass between DIB rows, bottom first in blue-green-red
 * order, and QImage rows, top first in red-green-blue order.
 */
#include "platform/draw/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <cstring>

namespace nv {

namespace {

// The process's own clipboard, used while no GUI application runs.
struct TLocalClipboard {
  // Text and image are replaced together, so storing one empties the other.
  std::string text;
  QImage image;
};

TLocalClipboard& LocalClipboard() {
  static TLocalClipboard clipboard;
  return clipboard;
}

// The cast gives null both without an application and with a plain QCoreApplication, which has no
// clipboard.
QClipboard* SystemClipboard() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                      : nullptr;
}

}  // namespace

void PutClipboardText(const std::string& text) {
  if (QClipboard* clipboard = SystemClipboard())
    clipboard->setText(QString::fromStdString(text));
  else
    LocalClipboard() = {text, QImage()};
}

std::string GetClipboardText() {
  if (QClipboard* clipboard = SystemClipboard()) return clipboard->text().toStdString();
  return LocalClipboard().text;
}

bool CopyDibToClipboard(const BITMAPINFOHEADER& header, const std::vector<uint8_t>& bits) {
  const int64_t width = header.biWidth;
  const int64_t height = header.biHeight;
  // Top-down pictures, with a negative height, are refused here too. At the largest size the data
  // takes 98304 * 32767 bytes, which is beyond 32 bits, hence the 64-bit arithmetic.
  if (header.biBitCount != 24 || header.biCompression != kBiRgb || width <= 0 || height <= 0 ||
      width > 32767 || height > 32767)
    return false;
  // A width of 5 takes 15 bytes of pixels and is stored in (120 + 31) / 32 * 4 = 16.
  const int64_t stride = DibStride(width, 24);
  if (static_cast<int64_t>(bits.size()) < stride * height) return false;
  QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB888);
  for (int64_t y = 0; y < height; ++y) {
    // Row 0 of the image is the last one stored: with a height of 3 it is read from stored row 2.
    const uint8_t* row = bits.data() + (height - 1 - y) * stride;
    uint8_t* out = image.scanLine(static_cast<int>(y));
    for (int64_t x = 0; x < width; ++x) {
      out[x * 3] = row[x * 3 + 2];
      out[x * 3 + 1] = row[x * 3 + 1];
      out[x * 3 + 2] = row[x * 3];
    }
  }
  if (QClipboard* clipboard = SystemClipboard())
    clipboard->setImage(image);
  else
    LocalClipboard() = {std::string(), image};
  return true;
}

void ImageToDib24(const QImage& source, BITMAPINFOHEADER& header, std::vector<uint8_t>& bits) {
  const QImage image = source.convertToFormat(QImage::Format_RGB888);
  header = BITMAPINFOHEADER{};
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = image.width();
  header.biHeight = image.height();
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = kBiRgb;
  const int64_t stride = DibStride(image.width(), 24);
  header.biSizeImage = static_cast<uint32_t>(stride * image.height());
  // Zeroing also sets the padding at the row ends, which the loop below does not write.
  bits.assign(static_cast<size_t>(header.biSizeImage), 0);
  for (int y = 0; y < image.height(); ++y) {
    const uint8_t* in = image.constScanLine(y);
    uint8_t* row = bits.data() + (image.height() - 1 - y) * stride;
    for (int x = 0; x < image.width(); ++x) {
      row[x * 3] = in[x * 3 + 2];
      row[x * 3 + 1] = in[x * 3 + 1];
      row[x * 3 + 2] = in[x * 3];
    }
  }
}

bool GetClipboardDib(BITMAPINFOHEADER& header, std::vector<uint8_t>& bits) {
  QClipboard* clipboard = SystemClipboard();
  const QImage image = clipboard ? clipboard->image() : LocalClipboard().image;
  // A null image means there is no picture; `header` and `bits` are then left as they were.
  if (image.isNull()) return false;
  ImageToDib24(image, header, bits);
  return true;
}

}  // namespace nv
