// pagewear IMAGE... [--dpi N] [--resample DPI] [--rotate DEG]
//          [--degrade LEVEL --seed N] [--wear KIND --seed N] -o OUT.tif
// Makes recognition pages of page images another program drew (PNG, or
// any image Qt reads) at --dpi (300 unless given): each is laid on white,
// made gray, turned by --rotate as paper fed into a scanner at an angle
// (the gray page turned with smooth interpolation), scaled to the
// resolution of --resample as a scanner set to it would see the page, made
// bilevel with the threshold the program picks for a gray scan, then worn
// as vazrender wears its own pages, and all are written to one G4 TIFF. A
// page that is bilevel already is turned after the threshold, as vazrender
// turns its own pages. --wear wears the gray page
// instead (speck, blur, band, photo or jpeg); band and photo pages stay
// gray, in an 8-bit TIFF.
// Exit status: 0 written; 1 an image cannot be read or the TIFF written;
// 2 usage error.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/image.h"
#include "imaging/image_file.h"
#include "imaging/image_ops.h"
#include "imaging/image_pixels.h"
#include "page_wear.h"
#include "recognition_page.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int Usage(const std::string& why) {
  if (!why.empty()) std::fprintf(stderr, "pagewear: %s\n", why.c_str());
  std::fprintf(stderr,
               "usage: pagewear IMAGE... [--dpi N] [--resample DPI] [--rotate DEG]\n"
               "                [--degrade LEVEL --seed N] [--wear KIND --seed N] -o OUT.tif\n");
  return kExitUsage;
}

// True when every pixel of `gray` is black or white.
bool IsBilevel(const QImage& gray) {
  for (int r = 0; r < gray.height(); ++r) {
    const uchar* line = gray.constScanLine(r);
    for (int x = 0; x < gray.width(); ++x)
      if (line[x] != 0 && line[x] != 255) return false;
  }
  return true;
}

// The image drawn at `dpi` on white as a gray page of `resample` dpi (the
// area average of the pixels each new pixel covers, as a scanner's sensor
// sees the page), turned by `*degrees` first unless the page is bilevel;
// `*degrees` is set to 0 when the page was turned. Null when it cannot be
// read or held.
nv::TImagePtr GrayPage(const std::string& path, int dpi, int resample, double* degrees) {
  QImage read(QString::fromStdString(path));
  if (read.isNull()) return nullptr;
  QImage gray(read.size(), QImage::Format_Grayscale8);
  gray.fill(Qt::white);
  {
    QPainter painter(&gray);
    painter.drawImage(0, 0, read);
  }
  if (*degrees != 0 && !IsBilevel(gray)) {
    gray = nv::recogkit::TurnGrayPage(gray, *degrees);
    *degrees = 0;
  }
  if (resample != dpi) {
    const QSize size((gray.width() * resample + dpi / 2) / dpi,
                     (gray.height() * resample + dpi / 2) / dpi);
    if (size.isEmpty()) return nullptr;
    gray = gray.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    dpi = resample;
  }
  nv::TImagePtr page(nv::AllocImage());
  if (!page || nv::InitImage(page.get(), gray.height(), gray.width(), nv::kImageGray) != 0)
    return nullptr;
  for (int r = 0; r < gray.height(); ++r) {
    const uchar* from = gray.constScanLine(r);
    std::copy(from, from + gray.width(), nv::pixels::Row(page.get(), r));
  }
  nv::SetImageXDpi(page.get(), dpi);
  nv::SetImageYDpi(page.get(), dpi);
  return page;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> inputs;
  std::string out;
  int dpi = 300;
  int resample = 0;
  double rotate = 0;
  int degrade = 0;
  long seed = -1;
  bool wear = false;
  nv::recogkit::EPageWear wearKind = nv::recogkit::EPageWear::kSpeck;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    char* end = nullptr;
    if (arg == "-o" && hasValue) {
      out = argv[++i];
    } else if (arg == "--dpi" && hasValue) {
      dpi = static_cast<int>(std::strtol(argv[++i], &end, 10));
      if (*end || dpi < 50 || dpi > 1200) return Usage("--dpi takes 50 to 1200");
    } else if (arg == "--resample" && hasValue) {
      resample = static_cast<int>(std::strtol(argv[++i], &end, 10));
      if (*end || resample < 50 || resample > 1200) return Usage("--resample takes 50 to 1200");
    } else if (arg == "--rotate" && hasValue) {
      rotate = std::strtod(argv[++i], &end);
      if (*end || rotate < -45 || rotate > 45)
        return Usage("--rotate takes degrees from -45 to 45");
    } else if (arg == "--degrade" && hasValue) {
      degrade = static_cast<int>(std::strtol(argv[++i], &end, 10));
      if (*end || degrade < 0 || degrade > nv::recogkit::kMaxDegradeLevel)
        return Usage("--degrade takes a level from 0 to " +
                     std::to_string(nv::recogkit::kMaxDegradeLevel));
    } else if (arg == "--wear" && hasValue) {
      wear = nv::recogkit::FindPageWear(argv[++i], &wearKind);
      if (!wear) return Usage(std::string("--wear takes ") + nv::recogkit::kPageWearNames);
    } else if (arg == "--seed" && hasValue) {
      seed = std::strtol(argv[++i], &end, 10);
      if (*end || seed < 0) return Usage("--seed takes a number from 0");
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage("unknown option " + arg);
    } else {
      inputs.push_back(arg);
    }
  }
  if (inputs.empty() || out.empty()) return Usage("");
  if ((degrade > 0 || wear) && seed < 0) return Usage("--degrade and --wear take a --seed");
  if (wear && (degrade > 0 || rotate != 0))
    return Usage("--wear goes with neither --degrade nor --rotate");
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qtArgc = 1;
  QGuiApplication application(qtArgc, argv);
  std::vector<nv::TImagePtr> pages;
  for (size_t i = 0; i < inputs.size(); ++i) {
    // A bilevel page is turned after the threshold, by the pixel turn.
    double pixelTurn = rotate;
    nv::TImagePtr gray = GrayPage(inputs[i], dpi, resample > 0 ? resample : dpi, &pixelTurn);
    if (wear) {
      nv::TImagePtr worn =
          gray ? nv::recogkit::WearPage(gray.get(), wearKind,
                                        static_cast<uint32_t>(seed + static_cast<long>(i)))
               : nullptr;
      if (!worn) {
        std::fprintf(stderr, "pagewear: %s cannot be read as an image\n", inputs[i].c_str());
        return kExitFailure;
      }
      pages.push_back(std::move(worn));
      continue;
    }
    nv::TImagePtr page(nv::AllocImage());
    if (!gray || !page ||
        nv::ThresholdToBilevel(page.get(), gray.get(), nv::ComputeAutoThreshold(gray.get())) != 0) {
      std::fprintf(stderr, "pagewear: %s cannot be read as an image\n", inputs[i].c_str());
      return kExitFailure;
    }
    if (pixelTurn != 0) page = nv::recogkit::TurnPage(page.get(), pixelTurn);
    if (!page) {
      std::fprintf(stderr, "pagewear: %s cannot be turned: no memory\n", inputs[i].c_str());
      return kExitFailure;
    }
    if (degrade > 0)
      nv::recogkit::DegradePage(page.get(), degrade,
                                static_cast<uint32_t>(seed + static_cast<long>(i)));
    pages.push_back(std::move(page));
  }
  std::vector<TImage*> images;
  for (const auto& page : pages) images.push_back(page.get());
  // G4 holds bilevel pages only; gray ones go in PackBits.
  const bool gray = !pages.empty() && nv::GetImageType(pages.front().get()) == nv::kImageGray;
  if (nv::SaveImages(out, images.data(), static_cast<int>(images.size()),
                     gray ? nv::kSaveTiffPackBits : nv::kSaveTiffG4) != 0) {
    std::fprintf(stderr, "pagewear: %s cannot be written\n", out.c_str());
    return kExitFailure;
  }
  return 0;
}
