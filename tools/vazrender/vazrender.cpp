// vazrender FILE [--part N] [--page P | --all] [--scale PERCENT] -o OUT:
// loads a VAZ score, lays out part N (1 unless given) and draws page P (1
// unless given) offscreen to the image file OUT, a PNG file or, when OUT
// ends in ".jpg" or ".jpeg", a JPEG file; with --all every page of the part
// goes into the folder OUT as "page-001.png", "page-002.png", ... A scale of
// 100 percent draws a page at its real size at 96 dpi. Exits 2 with the
// reason when the arguments are wrong, 1 when the file cannot be read or the
// page does not exist or cannot be written.
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/notevander4_doc.h"
#include "model/score.h"
#include "platform/file_io.h"
#include "platform/message_box.h"
#include "render/page_renderer.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr double kMinScale = 1;
constexpr double kMaxScale = 1000;

int Usage(const std::string& reason = {}) {
  if (!reason.empty()) std::fprintf(stderr, "vazrender: %s\n", reason.c_str());
  std::fprintf(stderr,
               "usage: vazrender FILE [--part N] [--page P | --all] [--scale PERCENT] -o OUT\n");
  return kExitUsage;
}

bool ParseNumber(const char* text, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end && *end == 0 && end != text;
}

struct TOptions {
  std::string file;
  std::string out;
  const char* format = "PNG";
  int part = 1;
  int page = 1;
  bool pageGiven = false;
  bool all = false;
  double scale = 100.0;
};

std::string LowerExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

// The image format the name of OUT asks for; null for a name of no format
// this tool writes.
const char* FormatOfName(const std::string& path) {
  const std::string extension = LowerExtension(path);
  if (extension == ".png") return "PNG";
  if (extension == ".jpg" || extension == ".jpeg") return "JPEG";
  return nullptr;
}

// False when the arguments are wrong, with the reason unless the usage line
// alone explains it (a missing or unknown argument).
bool ParseArguments(int argc, char** argv, TOptions& options, std::string& reason) {
  const auto refuse = [&reason](std::string why) {
    reason = std::move(why);
    return false;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    double number = 0;
    if (arg == "--all") {
      options.all = true;
    } else if ((arg == "--part" || arg == "--page") && hasValue) {
      if (!ParseNumber(argv[++i], number) || number < 1 || number > 1e6 ||
          number != static_cast<int>(number))
        return refuse(arg + " takes a whole number from 1, not \"" + argv[i] + "\"");
      (arg == "--part" ? options.part : options.page) = static_cast<int>(number);
      if (arg == "--page") options.pageGiven = true;
    } else if (arg == "--scale" && hasValue) {
      if (!ParseNumber(argv[++i], number) || number < kMinScale || number > kMaxScale)
        return refuse("--scale takes a percentage from 1 to 1000, not \"" + std::string(argv[i]) +
                      "\"");
      options.scale = number;
    } else if (arg == "-o" && hasValue) {
      options.out = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && options.file.empty()) {
      options.file = arg;
    } else {
      return false;
    }
  }
  if (options.file.empty() || options.out.empty()) return false;
  if (options.all && options.pageGiven) return refuse("--all draws every page: it takes no --page");
  if (options.all) {
    if (FormatOfName(options.out))
      return refuse("with --all, OUT is a folder for the pages, not the image file \"" +
                    options.out + "\"");
    return true;
  }
  options.format = FormatOfName(options.out);
  if (!options.format)
    return refuse("OUT must end in .png or .jpg (or .jpeg), the formats written: \"" + options.out +
                  "\"");
  return true;
}

bool WritePage(CScore& score, render::TPageRenderRequest request, const std::string& path,
               const char* format) {
  QImage image;
  std::string error;
  if (!render::RenderPage(score, request, image, &error)) {
    std::fprintf(stderr, "vazrender: %s\n", error.c_str());
    return false;
  }
  // Encoded in memory, then saved as every file of the program is: never
  // half written, and never into a pipe or a device.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (!writer.write(image)) {
    std::fprintf(stderr, "vazrender: %s cannot be written: %s\n", path.c_str(),
                 writer.errorString().toStdString().c_str());
    return false;
  }
  if (!nv::WriteFileAtomically(path, bytes.constData(), static_cast<size_t>(bytes.size()),
                               &error)) {
    std::fprintf(stderr, "vazrender: %s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  if (std::string reason; !ParseArguments(argc, argv, options, reason)) return Usage(reason);
  // The document's messages (a file that does not open) go to stderr under
  // this tool's name; questions take their default answer.
  SetMessageBoxHandler([](const std::string& text, unsigned type) {
    std::fprintf(stderr, "vazrender: %s\n", text.c_str());
    return (type & 0xF) == MB_YESNO ? IDNO : IDOK;
  });
  // Drawing needs no screen.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qtArgc = 1;
  QGuiApplication application(qtArgc, argv);

  CNotevander4Doc document;
  if (!document.OnOpenDocument(options.file)) return kExitFailure;
  CScore& score = *document.GetScore();
  render::TPageRenderRequest request;
  request.part = options.part - 1;
  request.scalePercent = options.scale;
  const int pages = render::CountPages(score, request.part);
  if (pages == 0) {
    std::fprintf(stderr, "vazrender: %s: part %d has no pages\n", options.file.c_str(),
                 options.part);
    return kExitFailure;
  }
  if (!options.all) {
    request.page = options.page - 1;
    return WritePage(score, request, options.out, options.format) ? 0 : kExitFailure;
  }
  if (!QDir().mkpath(QString::fromStdString(options.out))) {
    std::fprintf(stderr, "vazrender: %s: folder cannot be made\n", options.out.c_str());
    return kExitFailure;
  }
  for (request.page = 0; request.page < pages; ++request.page) {
    char name[32];
    std::snprintf(name, sizeof name, "/page-%03d.png", request.page + 1);
    if (!WritePage(score, request, options.out + name, "PNG")) return kExitFailure;
  }
  return 0;
}
