#include "page_wear.h"

#include <QBuffer>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <vector>

#include "imaging/image_ops.h"
#include "imaging/image_pixels.h"
#include "seeded_random.h"

namespace nv::recogkit {
namespace {

struct TNamedWear {
  const char* name;
  EPageWear wear;
};
constexpr TNamedWear kWears[] = {{"speck", EPageWear::kSpeck},
                                 {"blur", EPageWear::kBlur},
                                 {"band", EPageWear::kDarkBand},
                                 {"photo", EPageWear::kPhoto},
                                 {"jpeg", EPageWear::kJpeg}};

// A gray page as one byte a pixel, rows top first.
struct TGray {
  int32_t width = 0, height = 0, dpi = 300;
  std::vector<uint8_t> v;
  uint8_t& At(int32_t x, int32_t y) { return v[static_cast<size_t>(y) * width + x]; }
};

TGray ReadGray(const TImage* image) {
  TGray gray{GetImageWidth(image), GetImageHeight(image), GetImageXDpi(image), {}};
  gray.v.resize(static_cast<size_t>(gray.width) * gray.height);
  for (int32_t y = 0; y < gray.height; ++y)
    std::copy_n(pixels::Row(image, y), gray.width, &gray.At(0, y));
  return gray;
}

TImagePtr WriteGray(const TGray& gray) {
  TImagePtr image(AllocImage());
  if (!image || InitImage(image.get(), gray.height, gray.width, kImageGray) != 0) return nullptr;
  for (int32_t y = 0; y < gray.height; ++y)
    std::copy_n(&gray.v[static_cast<size_t>(y) * gray.width], gray.width,
                pixels::Row(image.get(), y));
  SetImageXDpi(image.get(), gray.dpi);
  SetImageYDpi(image.get(), gray.dpi);
  return image;
}

// Made bilevel as the program makes a gray scan bilevel.
TImagePtr Bilevel(const TGray& gray) {
  TImagePtr image = WriteGray(gray);
  TImagePtr bilevel(AllocImage());
  if (!image || !bilevel ||
      ThresholdToBilevel(bilevel.get(), image.get(), ComputeAutoThreshold(image.get())) != 0)
    return nullptr;
  return bilevel;
}

// Weighs 1 4 6 4 1 across and down: about the spread of a scanner's lens.
void Blur(TGray& gray) {
  std::vector<uint8_t> out(gray.v.size());
  const auto pass = [&](int32_t count, int32_t lines, size_t step, size_t lineStep) {
    for (int32_t line = 0; line < lines; ++line)
      for (int32_t i = 0; i < count; ++i) {
        int sum = 0;
        for (int k = -2; k <= 2; ++k) {
          const int32_t j = std::clamp(i + k, 0, count - 1);
          sum += (k == 0 ? 6 : k == 1 || k == -1 ? 4 : 1) * gray.v[line * lineStep + j * step];
        }
        out[line * lineStep + i * step] = static_cast<uint8_t>(sum / 16);
      }
    gray.v.swap(out);
  };
  pass(gray.width, gray.height, 1, static_cast<size_t>(gray.width));
  pass(gray.height, gray.width, static_cast<size_t>(gray.width), 1);
}

uint8_t Clamp(double value) {
  return static_cast<uint8_t>(std::clamp(value, 0.0, 255.0));
}

// Salt and pepper: dust specks a pixel or two wide on the paper (smaller
// than a staff line is thick) and pinholes in the ink.
TImagePtr Specks(const TGray& gray, CSeededRandom& random) {
  TImagePtr page = Bilevel(gray);
  if (!page) return nullptr;
  const int64_t area = static_cast<int64_t>(gray.width) * gray.height;
  for (int64_t i = 0; i < area / 1500; ++i) {
    const int32_t x = random.Below(gray.width - 1), y = random.Below(gray.height - 1),
                  side = random.Between(1, 2);
    for (int32_t dy = 0; dy < side; ++dy)
      for (int32_t dx = 0; dx < side; ++dx) pixels::SetBit(pixels::Row(page.get(), y + dy), x + dx);
  }
  for (int64_t i = 0; i < area / 200; ++i) {
    const int32_t x = random.Below(gray.width), y = random.Below(gray.height);
    uint8_t* row = pixels::Row(page.get(), y);
    if (pixels::GetBit(row, x)) pixels::ClearBit(row, x);
  }
  return page;
}

// Out of focus and thresholded with grain: a thin stroke's core is gray,
// and where the grain lifts it the stroke breaks by a pixel.
TImagePtr Blurred(TGray gray, CSeededRandom& random) {
  Blur(gray);
  TImagePtr page(AllocImage());
  if (!page || InitImage(page.get(), gray.height, gray.width, kImageBilevel) != 0) return nullptr;
  SetImageXDpi(page.get(), gray.dpi);
  SetImageYDpi(page.get(), gray.dpi);
  for (int32_t y = 0; y < gray.height; ++y) {
    uint8_t* row = pixels::Row(page.get(), y);
    for (int32_t x = 0; x < gray.width; ++x)
      if (gray.At(x, y) + (random.Unit() - 0.5) * 80 < 150) pixels::SetBit(row, x);
  }
  return page;
}

// A copier's dark band across a fifth of the page, its edges soft and its
// toner grainy.
TImagePtr DarkBand(TGray gray, CSeededRandom& random) {
  // Across the upper half, where even a short piece has music.
  const int32_t top = gray.height * 3 / 20 + random.Below(gray.height / 5),
                bandHeight = gray.height / 5;
  const int32_t ramp = std::max(1, gray.height / 50);
  for (int32_t y = std::max(0, top - ramp); y < std::min(gray.height, top + bandHeight + ramp);
       ++y) {
    const double inside = std::clamp(
        std::min(y - (top - ramp), top + bandHeight + ramp - y) / double(ramp), 0.0, 1.0);
    const double factor = 1.0 - 0.55 * inside;
    for (int32_t x = 0; x < gray.width; ++x) {
      uint8_t& v = gray.At(x, y);
      v = Clamp(v * factor + (random.Unit() - 0.5) * 40 * inside);
    }
  }
  return WriteGray(gray);
}

// A photograph of the page: ink not quite black, paper lit from one
// corner and darker towards the other, a little out of focus, grainy.
TImagePtr Photo(TGray gray, CSeededRandom& random) {
  Blur(gray);
  const double fromLeft = random.Unit();
  for (int32_t y = 0; y < gray.height; ++y)
    for (int32_t x = 0; x < gray.width; ++x) {
      const double across = fromLeft < 0.5 ? double(x) / gray.width : 1.0 - double(x) / gray.width;
      const double light = 1.0 - 0.45 * std::pow(0.4 * across + 0.6 * double(y) / gray.height, 1.5);
      uint8_t& v = gray.At(x, y);
      v = Clamp((45 + v * (190.0 / 255.0)) * light + (random.Unit() - 0.5) * 24);
    }
  return WriteGray(gray);
}

// Saved as a JPEG of low quality, read back and made bilevel.
TImagePtr Jpeg(const TGray& gray) {
  QImage image(gray.v.data(), gray.width, gray.height, gray.width, QImage::Format_Grayscale8);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "JPG", 30)) return nullptr;
  QImage read = QImage::fromData(bytes, "JPG").convertToFormat(QImage::Format_Grayscale8);
  if (read.size() != image.size()) return nullptr;
  TGray decoded{gray.width, gray.height, gray.dpi, {}};
  decoded.v.resize(gray.v.size());
  for (int32_t y = 0; y < gray.height; ++y)
    std::copy_n(read.constScanLine(y), gray.width, &decoded.At(0, y));
  return Bilevel(decoded);
}

}  // namespace

bool FindPageWear(const std::string& name, EPageWear* wear) {
  for (const TNamedWear& named : kWears)
    if (name == named.name) {
      *wear = named.wear;
      return true;
    }
  return false;
}

TImagePtr GrayOfBilevel(const TImage* page) {
  TGray gray{GetImageWidth(page), GetImageHeight(page), GetImageXDpi(page), {}};
  gray.v.resize(static_cast<size_t>(gray.width) * gray.height);
  for (int32_t y = 0; y < gray.height; ++y) {
    const uint8_t* row = pixels::Row(page, y);
    for (int32_t x = 0; x < gray.width; ++x) gray.At(x, y) = pixels::GetBit(row, x) ? 0 : 255;
  }
  // One light pass: the edges a scanner sees, not a blur.
  std::vector<uint8_t> soft(gray.v);
  for (int32_t y = 1; y + 1 < gray.height; ++y)
    for (int32_t x = 1; x + 1 < gray.width; ++x) {
      const int sum = 4 * gray.At(x, y) + gray.At(x - 1, y) + gray.At(x + 1, y) +
                      gray.At(x, y - 1) + gray.At(x, y + 1);
      soft[static_cast<size_t>(y) * gray.width + x] = static_cast<uint8_t>(sum / 8);
    }
  gray.v.swap(soft);
  return WriteGray(gray);
}

TImagePtr WearPage(const TImage* gray, EPageWear wear, uint32_t seed) {
  if (!gray || GetImageType(gray) != kImageGray) return nullptr;
  CSeededRandom random(seed);
  TGray page = ReadGray(gray);
  switch (wear) {
    case EPageWear::kSpeck: return Specks(page, random);
    case EPageWear::kBlur: return Blurred(std::move(page), random);
    case EPageWear::kDarkBand: return DarkBand(std::move(page), random);
    case EPageWear::kPhoto: return Photo(std::move(page), random);
    case EPageWear::kJpeg: return Jpeg(page);
  }
  return nullptr;
}

}  // namespace nv::recogkit
