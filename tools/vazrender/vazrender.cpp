// vazrender FILE [--part N] [--page P | --all] [--scale PERCENT] -o OUT:
// loads a VAZ score, lays out part N (1 unless given) and draws page P (1
// unless given) offscreen to the PNG file OUT; with --all every page of the
// part goes into the folder OUT as "page-001.png", "page-002.png", ... A
// scale of 100 percent draws a page at its real size at 96 dpi. Exits 2
// with a message when the arguments are wrong, 1 when the file cannot be
// read or the page does not exist or cannot be written.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/notevander4_doc.h"
#include "model/score.h"
#include "render/page_renderer.h"

namespace {

constexpr int kExitUsage = 2;

int Usage() {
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
  int part = 1;
  int page = 1;
  bool all = false;
  double scale = 100.0;
};

bool ParseArguments(int argc, char** argv, TOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    double number = 0;
    if (arg == "--all") {
      options.all = true;
    } else if ((arg == "--part" || arg == "--page") && hasValue) {
      if (!ParseNumber(argv[++i], number) || number < 1 || number != static_cast<int>(number))
        return false;
      (arg == "--part" ? options.part : options.page) = static_cast<int>(number);
    } else if (arg == "--scale" && hasValue) {
      if (!ParseNumber(argv[++i], number) || number < 1 || number > 1000) return false;
      options.scale = number;
    } else if (arg == "-o" && hasValue) {
      options.out = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && options.file.empty()) {
      options.file = arg;
    } else {
      return false;
    }
  }
  return !options.file.empty() && !options.out.empty();
}

bool WritePage(CScore& score, render::TPageRenderRequest request, const std::string& path) {
  QImage image;
  std::string error;
  if (!render::RenderPage(score, request, image, &error)) {
    std::fprintf(stderr, "vazrender: %s\n", error.c_str());
    return false;
  }
  if (!image.save(QString::fromStdString(path), "PNG")) {
    std::fprintf(stderr, "vazrender: %s: cannot be written\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  if (!ParseArguments(argc, argv, options)) return Usage();
  // Drawing needs no screen.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qtArgc = 1;
  QGuiApplication application(qtArgc, argv);

  CNotevander4Doc document;
  if (!document.OnOpenDocument(options.file)) return 1;
  CScore& score = *document.GetScore();
  render::TPageRenderRequest request;
  request.part = options.part - 1;
  request.scalePercent = options.scale;
  const int pages = render::CountPages(score, request.part);
  if (pages == 0) {
    std::fprintf(stderr, "vazrender: %s: part %d has no pages\n", options.file.c_str(),
                 options.part);
    return 1;
  }
  if (!options.all) {
    request.page = options.page - 1;
    return WritePage(score, request, options.out) ? 0 : 1;
  }
  if (!QDir().mkpath(QString::fromStdString(options.out))) {
    std::fprintf(stderr, "vazrender: %s: folder cannot be made\n", options.out.c_str());
    return 1;
  }
  for (request.page = 0; request.page < pages; ++request.page) {
    char name[32];
    std::snprintf(name, sizeof name, "/page-%03d.png", request.page + 1);
    if (!WritePage(score, request, options.out + name)) return 1;
  }
  return 0;
}
