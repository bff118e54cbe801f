// vazrender FILE [--part N] [--page P | --all] [--scale PERCENT] -o OUT:
// loads a VAZ score, lays out part N (1 unless given) and draws page P (1
// unless given) offscreen to the image file OUT, a PNG file or, when OUT
// ends in ".jpg" or ".jpeg", a JPEG file; with --all every page of the part
// goes into the folder OUT as "page-001.png", "page-002.png", ... A scale of
// 100 percent draws a page at its real size at 96 dpi.
//
// When OUT ends in ".tif" or ".tiff" the pages are drawn as a scanner hands
// them to recognition: bilevel, G4-compressed, every page of --all in the
// one file; --dpi, --rotate, --degrade or --wear with --seed, --truth and
// --ending-lines apply to them (see Help).
//
// Exits 2 with the reason when the arguments are wrong, 1 when the file
// cannot be read or the page does not exist or cannot be written.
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
#include <sstream>
#include <string>
#include <vector>

#include "app/notevander4_doc.h"
#include "imaging/image_file.h"
#include "model/score.h"
#include "page_wear.h"
#include "platform/file_io.h"
#include "platform/message_box.h"
#include "recognition_page.h"
#include "render/page_renderer.h"
#include "truth_file.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// The limits are doubles because they are compared with the parsed number before it is narrowed to
// int. The refusals in ParseArguments and the help text spell the same limits out as words, so a
// changed limit has to be changed there as well.
constexpr double kMinScale = 1;
constexpr double kMaxScale = 1000;
constexpr double kMinDpi = 50;
constexpr double kMaxDpi = 1200;
constexpr double kMaxRotation = 45;

// Returns the exit code so that main can end with it directly. An empty reason prints the usage
// lines alone, which is how a missing or unknown argument is reported.
int Usage(const std::string& reason = {}) {
  if (!reason.empty()) std::fprintf(stderr, "vazrender: %s\n", reason.c_str());
  std::fprintf(
      stderr,
      "usage: vazrender FILE [--part N] [--page P | --all] [--scale PERCENT] -o OUT\n"
      "       vazrender FILE [--part N] [--page P | --all] [--dpi N] [--rotate DEG]\n"
      "                 [--degrade LEVEL --seed N] [--wear KIND --seed N] [--truth TRUTH]\n"
      "                 [--ending-lines] -o OUT.tif\n");
  return kExitUsage;
}

// Goes to standard output, unlike Usage, as it answers a request and not a mistake. The text is a
// printf format whose single %d takes kMaxDegradeLevel; a literal percent sign added to it would
// have to be doubled.
void Help() {
  std::printf(
      "vazrender FILE [--part N] [--page P | --all] [--scale PERCENT] -o OUT.png|.jpg|FOLDER\n"
      "vazrender FILE [--part N] [--page P | --all] [--dpi N] [--rotate DEG]\n"
      "          [--degrade LEVEL --seed N] [--wear KIND --seed N] [--truth TRUTH]\n"
      "          [--ending-lines] -o OUT.tif\n"
      "\n"
      "Draws pages of a part of a score. A .tif OUT gets recognition pages: 1-bit,\n"
      "G4-compressed, every page of --all in the one file.\n"
      "  --dpi N          resolution of a .tif page (default 300, 50 to 1200)\n"
      "  --rotate DEG     turns each page counter-clockwise by DEG (-45 to 45)\n"
      "  --degrade LEVEL  wears the page as a scan does (0 to %d): strokes\n"
      "                   thickened or thinned with ragged edges, specks, thin\n"
      "                   lines broken; --seed N picks the wear (page p of the\n"
      "                   run uses N + p - 1); the same seed gives the same page\n"
      "  --wear KIND      wears the page in gray instead, seeded as --degrade:\n"
      "                   speck (salt and pepper), blur (thin strokes broken),\n"
      "                   band (a copier's dark band, the page left gray), photo\n"
      "                   (lit unevenly, left gray) or jpeg (JPEG, then bilevel);\n"
      "                   gray pages are written as 8-bit TIFF\n"
      "  --truth TRUTH    writes every symbol drawn to the text file TRUTH\n"
      "  --ending-lines   draws each ending's bracket line over all the bars it\n"
      "                   spans, as other engravers print it\n"
      "\n"
      "TRUTH holds a line per symbol, '#' lines being comments:\n"
      "  CLASS PAGE STAFF LEFT TOP RIGHT BOTTOM [KEY=VALUE ...]\n"
      "PAGE counts the pages drawn from 1; STAFF the staves of the page from 1,\n"
      "top to bottom (0 on the page's own line); the box is in page pixels after\n"
      "the rotation, right and bottom exclusive. Classes and their values:\n"
      "  page        dpi, rotation\n"
      "  staff, barline   (a barline ends each bar of a staff)\n"
      "  note        position (staff steps above the bottom line), duration\n"
      "              (code: 3 half, 4 quarter, ...), dots, stem (up, down,\n"
      "              none), accidental (code, 0 none)\n"
      "  rest        duration, dots\n"
      "  stem        direction\n"
      "  dots        count\n"
      "  ledger, accidental (code), clef (kind), key (accidental, count,\n"
      "  cancelled), time (numerator, denominator)\n"
      "  mark        kind (articulation byte: 0 staccato, 1 accent, 2 soft\n"
      "              accent, 4 tenuto, 8 bowing), side (-1 above, 1 below;\n"
      "              a bowing -1 down, -2 up); the box is the chord's x only\n"
      "  fermata     side (-1 above, 1 below); the box likewise\n"
      "  tie         start, end (x of the heads joined; end -1 on the next\n"
      "              line), position of the heads; on the staff it starts on\n"
      "  slur        start, end (x of the first and last chord, end -1 on\n"
      "              the next line), side (-1 above, 1 below)\n"
      "  hairpin     kind (1 crescendo, 2 decrescendo), one a line drawn on\n"
      "  tuplet      start, end (x of the first and last chord covered)\n"
      "  ending      mask (endings starting at the barline), close (1 when\n"
      "              one ends there); the box is the barline's\n"
      "  arpeggio    ahead (from the wave's right edge to the middle of the\n"
      "              first head of its chord), one for each staff with a\n"
      "              chord the wave stands before\n",
      nv::recogkit::kMaxDegradeLevel);
}

// strtod stops at the first character it cannot use, so the text is a number only if that is its
// end: "12x" fails. The test against the start catches the empty text, where nothing was read and
// the end is reached at once. Exponents pass, so "3e2" is 300; whole numbers and ranges are for
// the caller to check.
bool ParseNumber(const char* text, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end && *end == 0 && end != text;
}

// The request as ParseArguments fills it. The flags beside some values record that an option was
// given at all, which the value cannot tell: `--page 1` equals the default, yet it must still be
// refused together with --all.
struct TOptions {
  std::string file;
  std::string out;
  const char* format = "PNG";
  int part = 1;
  int page = 1;
  bool pageGiven = false;
  bool all = false;
  double scale = 100.0;
  bool scaleGiven = false;
  // Recognition pages (a .tif OUT).
  bool tiff = false;
  int dpi = 300;
  double rotate = 0;
  int degrade = 0;
  bool wear = false;
  nv::recogkit::EPageWear wearKind = nv::recogkit::EPageWear::kSpeck;
  // -1 means no seed was given, as 0 is a valid seed. The type is wider than 32 bits so that it
  // holds this mark and every seed up to 4294967295.
  long long seed = -1;
  std::string truth;
  bool endingLines = false;
  // Set by each option that only a .tif page understands, so that one test can refuse them all for
  // another kind of OUT, whatever the order of the arguments.
  bool recognitionOption = false;
};

// The name is compared in lower case, so "OUT.TIF" counts as a TIFF. The lambda takes an unsigned
// char because tolower is undefined for negative values, which a plain char of a non-ASCII name
// may have.
std::string LowerExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

// The image format the name of OUT asks for; null for a name of no format
// this tool writes.
const char* FormatOfName(const std::string& path) {
  // The extension is what follows the last dot of the file name, dot included. A name that is
  // nothing but ".png" has no extension by the rules of std::filesystem and so gets null.
  const std::string extension = LowerExtension(path);
  if (extension == ".png") return "PNG";
  if (extension == ".jpg" || extension == ".jpeg") return "JPEG";
  if (extension == ".tif" || extension == ".tiff") return "TIFF";
  return nullptr;
}

// False when the arguments are wrong, with the reason unless the usage line
// alone explains it (a missing or unknown argument).
bool ParseArguments(int argc, char** argv, TOptions& options, std::string& reason) {
  // Sets the reason and yields false in one expression, so each refusal below is a single return.
  const auto refuse = [&reason](std::string why) {
    reason = std::move(why);
    return false;
  };
  // Arguments are taken in one pass, and each option that needs a value steps `i` over it. Checks
  // between options wait until the loop is done, since the options may come in any order. An
  // option given twice keeps its last value.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that needs a value but stands last matches none of the branches that ask for one,
    // and ends in the final else as an unknown argument.
    const bool hasValue = i + 1 < argc;
    double number = 0;
    if (arg == "--all") {
      options.all = true;
    } else if ((arg == "--part" || arg == "--page") && hasValue) {
      // The range is tested before the cast to int, so a number too large for an int is refused
      // without being converted. The comparison with the cast value then refuses fractions: 2.5
      // becomes 2 and differs.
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
      options.scaleGiven = true;
    } else if (arg == "--dpi" && hasValue) {
      if (!ParseNumber(argv[++i], number) || number < kMinDpi || number > kMaxDpi ||
          number != static_cast<int>(number))
        return refuse("--dpi takes a whole number from 50 to 1200, not \"" + std::string(argv[i]) +
                      "\"");
      options.dpi = static_cast<int>(number);
      options.recognitionOption = true;
    } else if (arg == "--rotate" && hasValue) {
      if (!ParseNumber(argv[++i], number) || number < -kMaxRotation || number > kMaxRotation)
        return refuse("--rotate takes degrees from -45 to 45, not \"" + std::string(argv[i]) +
                      "\"");
      options.rotate = number;
      options.recognitionOption = true;
    } else if (arg == "--degrade" && hasValue) {
      if (!ParseNumber(argv[++i], number) || number < 0 ||
          number > nv::recogkit::kMaxDegradeLevel || number != static_cast<int>(number))
        return refuse("--degrade takes a level from 0 to " +
                      std::to_string(nv::recogkit::kMaxDegradeLevel) + ", not \"" +
                      std::string(argv[i]) + "\"");
      options.degrade = static_cast<int>(number);
      options.recognitionOption = true;
    } else if (arg == "--wear" && hasValue) {
      // On success the kind is stored through the pointer; the separate `wear` flag is still
      // needed because wearKind starts out as a real kind.
      if (!nv::recogkit::FindPageWear(argv[++i], &options.wearKind))
        return refuse(std::string("--wear takes ") + nv::recogkit::kPageWearNames + ", not \"" +
                      argv[i] + "\"");
      options.wear = true;
      options.recognitionOption = true;
    } else if (arg == "--seed" && hasValue) {
      if (!ParseNumber(argv[++i], number) || number < 0 || number > 4294967295.0 ||
          number != static_cast<long long>(number))
        return refuse("--seed takes a whole number from 0 to 4294967295, not \"" +
                      std::string(argv[i]) + "\"");
      options.seed = static_cast<long long>(number);
      options.recognitionOption = true;
    } else if (arg == "--ending-lines") {
      options.endingLines = true;
      options.recognitionOption = true;
    } else if (arg == "--truth" && hasValue) {
      options.truth = argv[++i];
      options.recognitionOption = true;
    } else if (arg == "-o" && hasValue) {
      options.out = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && options.file.empty()) {
      // Only the first argument without a leading dash is the score. A second one finds `file`
      // already filled and falls through to the refusal below.
      options.file = arg;
    } else {
      return false;
    }
  }
  if (options.file.empty() || options.out.empty()) return false;
  if (options.all && options.pageGiven) return refuse("--all draws every page: it takes no --page");
  // Null when OUT has no known image extension. With --all that is what a folder name looks like,
  // so null is an error only for a single page.
  const char* format = FormatOfName(options.out);
  options.tiff = format && std::string(format) == "TIFF";
  // Everything about recognition pages is decided here and returns, before the --all check below
  // that would take OUT for a folder.
  if (options.tiff) {
    if (options.scaleGiven) return refuse("a .tif page is drawn at --dpi, not --scale");
    // Only a level above 0 needs the seed: `--degrade 0` leaves the page as drawn and passes
    // without one.
    if (options.degrade > 0 && options.seed < 0) return refuse("--degrade takes a --seed");
    if (options.wear && options.seed < 0) return refuse("--wear takes a --seed");
    if (options.wear && (options.degrade > 0 || options.rotate != 0))
      return refuse("--wear goes with neither --degrade nor --rotate");
    options.format = format;
    return true;
  }
  if (options.recognitionOption)
    return refuse(
        "--dpi, --rotate, --degrade, --wear, --seed, --truth and --ending-lines draw recognition "
        "pages: OUT must end in .tif");
  // A name such as "score.v2" passes as a folder, since ".v2" is no known format; "score.png" is
  // refused so that no folder gets an image's name. `format` in the options keeps its default, as
  // main names PNG itself for these pages.
  if (options.all) {
    if (format)
      return refuse("with --all, OUT is a folder for the pages, not the image file \"" +
                    options.out + "\"");
    return true;
  }
  options.format = format;
  if (!options.format)
    return refuse("OUT must end in .png or .jpg (or .jpeg), or .tif for recognition pages: \"" +
                  options.out + "\"");
  return true;
}

// The recognition pages of the request into one G4 TIFF, with the truth
// when asked for.
int WriteRecognitionPages(CScore& score, const TOptions& options, int pages) {
  // Every page stays in memory until the loop is done, because SaveImages takes them all in one
  // call. The truth likewise gathers over all pages and is written once, after the image file.
  std::vector<nv::TImagePtr> drawn;
  std::vector<nv::recogkit::TTruthSymbol> truth;
  const bool withTruth = !options.truth.empty();
  // `options.page` counts from 1 and the loop from 0 with `end` exclusive: page 5 alone gives
  // first = 4 and end = 5, one turn. A page past the last one is not checked here; DrawBilevelPage
  // returns null for it.
  const int first = options.all ? 0 : options.page - 1;
  const int end = options.all ? pages : options.page;
  for (int page = first; page < end; ++page) {
    std::string error;
    nv::TImagePtr image = nv::recogkit::DrawBilevelPage(score, options.part - 1, page, options.dpi,
                                                        withTruth ? &truth : nullptr, &error,
                                                        options.endingLines, options.rotate);
    if (!image) {
      std::fprintf(stderr, "vazrender: %s\n", error.c_str());
      return kExitFailure;
    }
    // The page's place in the run, not in the score. For page 5 alone the symbols arrive numbered
    // 5 and are set to 1, matching the only page of the TIFF; with --all both numbers agree and
    // nothing changes. The number also moves the seed on, so that pages of a run do not share one.
    const int number = page - first + 1;
    if (withTruth)
      for (auto& symbol : truth)
        if (symbol.page == page + 1) symbol.page = number;
    // The sum is made in 64 bits and then cut to 32, so it wraps around: seed 4294967295 gives
    // page 2 of the run the seed 0. ParseArguments has made sure that a seed is there and that
    // this step and the wear below are not both asked for.
    if (options.degrade > 0)
      nv::recogkit::DegradePage(image.get(), options.degrade,
                                static_cast<uint32_t>(options.seed + number - 1));
    if (options.wear) {
      // WearPage works on gray, so the bilevel page is converted first. Null from either step ends
      // the run before anything is saved; `gray` is released at the end of this block, while the
      // worn page replaces the drawn one.
      const nv::TImagePtr gray = nv::recogkit::GrayOfBilevel(image.get());
      image = gray ? nv::recogkit::WearPage(gray.get(), options.wearKind,
                                            static_cast<uint32_t>(options.seed + number - 1))
                   : nullptr;
      if (!image) {
        std::fprintf(stderr, "vazrender: page %d cannot be worn: no memory\n", page + 1);
        return kExitFailure;
      }
    }
    drawn.push_back(std::move(image));
  }
  // The TIFF writer saves atomically: a failed run leaves no half-written
  // file.
  std::vector<TImage*> images;
  // Bare pointers for SaveImages; `drawn` keeps the ownership and has to live until the call
  // returns.
  for (const auto& image : drawn) images.push_back(image.get());
  // G4 holds bilevel pages only; gray ones go in PackBits.
  const bool gray = !drawn.empty() && nv::GetImageType(drawn.front().get()) == nv::kImageGray;
  if (nv::SaveImages(options.out, images.data(), static_cast<int>(images.size()),
                     gray ? nv::kSaveTiffPackBits : nv::kSaveTiffG4) != 0) {
    std::fprintf(stderr, "vazrender: %s cannot be written\n", options.out.c_str());
    return kExitFailure;
  }
  // The truth comes last, so a failure to write it returns 1 with the TIFF already in place.
  if (!withTruth) return 0;
  std::ostringstream text;
  nv::recogkit::WriteTruth(text, truth);
  const std::string bytes = text.str();
  std::string error;
  if (!nv::WriteFileAtomically(options.truth, bytes.data(), bytes.size(), &error)) {
    std::fprintf(stderr, "vazrender: %s\n", error.c_str());
    return kExitFailure;
  }
  return 0;
}

// Draws one page and saves it, printing the reason itself when a step fails, so callers only turn
// false into the exit code.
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
  // The format has to be named here, since a buffer has no file name from which the writer could
  // tell it.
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
  // Help is given only when it is the sole argument; among others, `--help` is an unknown option
  // and ends in the usage lines.
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    Help();
    return 0;
  }
  TOptions options;
  // The arguments are checked before Qt starts or the score is opened, so a wrong call costs
  // nothing and exits with 2.
  if (std::string reason; !ParseArguments(argc, argv, options, reason)) return Usage(reason);
  // The document's messages (a file that does not open) go to stderr under
  // this tool's name; questions take their default answer.
  static bool told = false;
  // Installed before the document is opened, or its messages would not come this way. The low four
  // bits of `type` are the set of buttons: a yes/no question is answered No, anything else OK.
  SetMessageBoxHandler([](const std::string& text, unsigned type) {
    told = true;
    std::fprintf(stderr, "vazrender: %s\n", text.c_str());
    return (type & 0xF) == MB_YESNO ? IDNO : IDOK;
  });
  // Drawing needs no screen.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Qt is shown the program name alone, so it does not take any of this tool's arguments for its
  // own. It holds a reference to the count, which therefore has to outlive `application`.
  int qtArgc = 1;
  QGuiApplication application(qtArgc, argv);

  CNotevander4Doc document;
  if (!document.OnOpenDocument(options.file)) {
    // Not every refusal comes with a message of the document's own.
    if (!told) std::fprintf(stderr, "vazrender: %s cannot be opened\n", options.file.c_str());
    return kExitFailure;
  }
  CScore& score = *document.GetScore();
  render::TPageRenderRequest request;
  // Parts and pages count from 1 on the command line and from 0 in requests.
  request.part = options.part - 1;
  request.scalePercent = options.scale;
  // Counted once for all three ways of output below; it is also the end of the loop for --all.
  const int pages = render::CountPages(score, request.part);
  if (pages == 0) {
    std::fprintf(stderr, "vazrender: %s: part %d has no pages\n", options.file.c_str(),
                 options.part);
    return kExitFailure;
  }
  if (options.tiff) return WriteRecognitionPages(score, options, pages);
  if (!options.all) {
    // The number is not compared with `pages` here; whether the page can be drawn is left to
    // RenderPage, whose error WritePage prints.
    request.page = options.page - 1;
    return WritePage(score, request, options.out, options.format) ? 0 : kExitFailure;
  }
  // Makes missing parent folders too, and succeeds when the folder is already there, so a second
  // run writes into the same one.
  if (!QDir().mkpath(QString::fromStdString(options.out))) {
    std::fprintf(stderr, "vazrender: %s: folder cannot be made\n", options.out.c_str());
    return kExitFailure;
  }
  for (request.page = 0; request.page < pages; ++request.page) {
    char name[32];
    // Three digits are the least width, not the most: page 7 is "page-007.png" and page 1000
    // "page-1000.png". The buffer has room for any int.
    std::snprintf(name, sizeof name, "/page-%03d.png", request.page + 1);
    // The first page that fails ends the run; the pages saved before it stay in the folder.
    if (!WritePage(score, request, options.out + name, "PNG")) return kExitFailure;
  }
  return 0;
}
