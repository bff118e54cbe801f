// Printed lines read through the whole text path: a region drawn in the
// fonts printed music uses, cut into components and lines, each component
// read by the shipped tables, the characters grouped into words and text
// lines. Measured as characters right (1 - edit distance / length).
#include <gtest/gtest.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "recognition/shapes/bilevel_image.h"
#include "recognition/shapes/text_recognizer.h"
#include "support/qt_app.h"

namespace nv::recognition {
namespace {

size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The lines drawn 80 pixels apart in a 12 point font at 300 dpi, ink set.
std::unique_ptr<CImage> DrawLines(const std::vector<std::string>& lines, const char* family,
                                  bool italic) {
  test::QtApp<QGuiApplication>();
  const int width = 1600, height = 80 * static_cast<int>(lines.size()) + 40;
  QImage canvas(width, height, QImage::Format_Grayscale8);
  canvas.fill(255);
  {
    QPainter painter(&canvas);
    QFont font(family);
    font.setPixelSize(50);
    font.setItalic(italic);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (size_t i = 0; i < lines.size(); ++i)
      painter.drawText(40, 70 + 80 * static_cast<int>(i), QString::fromStdString(lines[i]));
  }
  auto image = std::make_unique<CImage>(width, height);
  for (int y = 0; y < height; ++y) {
    const uchar* row = canvas.constScanLine(y);
    for (int x = 0; x < width; ++x)
      if (row[x] < 128) image->SetPixel(x, y, 1);
  }
  return image;
}

std::vector<std::string> ReadLines(std::unique_ptr<CImage> image) {
  CTextRecognizer text(nullptr);
  const CRect region(100, 1000, 100 + image->Width(), 1000 + image->Height());
  text.ReadRegion(std::move(image), region, 2480);
  text.FinishReading();
  std::vector<std::string> lines;
  for (const TOcrTextLine& line : text.Ocr().TextLines()) {
    std::string joined;
    for (const TOcrItem& word : line.words) joined += (joined.empty() ? "" : " ") + word.text;
    lines.push_back(joined);
  }
  return lines;
}

// Measured on the shipped tables; the targets are higher.
constexpr double kCleanTextFloor = 0.95;

TEST(TextRegion, PrintedLinesReadInOrder) {
  const std::vector<std::string> printed = {"Allegro moderato", "Sonata in G major",
                                            "words by Anne Bell 1924"};
  struct TFontCase {
    const char* family;
    bool italic;
  };
  const TFontCase fonts[] = {
      {"Liberation Serif", false}, {"Liberation Sans", false}, {"Liberation Serif", true}};
  size_t errors = 0, length = 0;
  std::string readAll;
  for (const TFontCase& font : fonts) {
    const std::vector<std::string> read = ReadLines(DrawLines(printed, font.family, font.italic));
    // Every line comes out as one text line, in page order.
    ASSERT_EQ(read.size(), printed.size()) << font.family;
    for (size_t i = 0; i < printed.size(); ++i) {
      errors += EditDistance(read[i], printed[i]);
      length += printed[i].size();
      readAll += read[i] + " / ";
    }
  }
  EXPECT_GE(1.0 - static_cast<double>(errors) / static_cast<double>(length), kCleanTextFloor)
      << readAll;
}

TEST(TextRegion, ABlankRegionReadsNothing) {
  CTextRecognizer text(nullptr);
  text.ReadRegion(std::make_unique<CImage>(400, 100), CRect(0, 0, 400, 100), 2480);
  text.FinishReading();
  EXPECT_TRUE(text.Ocr().TextLines().empty());
}

}  // namespace
}  // namespace nv::recognition
