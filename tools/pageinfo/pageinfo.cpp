// pageinfo FILE [--page N] [--staves] [--barlines]: reads a TIFF or BMP page image and
// prints the page count, then for page N (1 unless given) its size,
// resolution, image type, compression, share of ink, and the staff-line
// spacing and skew the scan advice measures. With --staves it also prepares
// the page for recognition and prints the staves found: their number, the
// number of systems, the stave skew, and one line per stave with its system,
// the top line's y at the left end, the line spacing and both ends. With
// --barlines it then searches the barlines and prints one line per barline
// of every stave: its x, width and classes (thin, thick, dots, opening), then
// prints the brace and bracket links of neighbouring staves ("brace: staves
// 1-2"), builds the page's systems and prints per system line its bars and
// the kind of the barline after each. Exits 2
// with a message when the file or the page cannot be read or the arguments
// are wrong.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "imaging/image.h"
#include "imaging/image_file.h"
#include "imaging/image_handle.h"
#include "imaging/image_messages.h"
#include "imaging/image_ops.h"
#include "imaging/staff_spacing.h"
#include "model/part.h"
#include "model/score.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/barline_chunk.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "recognition/control/recog_engine.h"
#include "recognition/control/score_builder.h"

namespace {

constexpr int kExitFailure = 2;

int Usage() {
  std::fprintf(stderr, "usage: pageinfo FILE [--page N] [--staves] [--barlines]\n");
  return kExitFailure;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "pageinfo: %s\n", message.c_str());
  return kExitFailure;
}

const char* TypeName(int type) {
  switch (type) {
    case nv::kImageBilevel: return "bilevel";
    case nv::kImageGray: return "gray";
    case nv::kImageTrueColor: return "true colour";
    case nv::kImagePalette8: return "8-bit palette";
    case nv::kImageGray4: return "4-bit gray";
    default: return "unknown";
  }
}

std::string CompressionName(int code) {
  switch (code) {
    case 1: return "none";
    case 4: return "CCITT Group 4";
    case 32773: return "PackBits";
    case nv::kLoadCodeBmp: return "BMP";
    default: return "TIFF compression " + std::to_string(code);
  }
}

// The page as a bilevel image with ink as set bits; null for pages that
// cannot be made so.
nv::TImagePtr BilevelOf(const TImage* page) {
  nv::TImagePtr gray;
  const TImage* source = page;
  if (nv::GetImageType(page) == nv::kImageTrueColor) {
    gray.reset(nv::AllocImage());
    if (!gray || nv::ConvertRgbToGray(gray.get(), page) != 0) return nullptr;
    source = gray.get();
  }
  nv::TImagePtr bilevel(nv::AllocImage());
  if (!bilevel) return nullptr;
  switch (nv::GetImageType(source)) {
    case nv::kImageBilevel:
      if (nv::CopyImage(bilevel.get(), source) != 0) return nullptr;
      return bilevel;
    case nv::kImageGray:
    case nv::kImagePalette8:
      if (nv::ThresholdToBilevel(bilevel.get(), source, nv::ComputeAutoThreshold(source)) != 0)
        return nullptr;
      return bilevel;
    default: return nullptr;
  }
}

// The barlines of every stave, one line each.
void PrintBarlines(CRecogEngine& engine) {
  using namespace nv::recognition;
  if (!engine.GetBarlines()) {
    for (const TRecogMessage& message : engine.TakeMessages())
      std::printf("message: %s\n", message.text.c_str());
    return;
  }
  const TStaveTable& table = *engine.StaveTable();
  for (int s = 0; s < table.count; ++s) {
    const TBarlineRow& row = engine.BarlineTable()->rows[s];
    std::printf("stave %d barlines: %d\n", s + 1, row.Count() - 1);
    for (int i = 1; i < row.Count(); ++i) {
      const TBarlineRecord& bar = row[i];
      std::string classes;
      for (const auto& [flag, name] :
           {std::pair{kBarlineThin, " thin"}, std::pair{kBarlineThick, " thick"},
            std::pair{kBarlineRepeatDots, " dots"}, std::pair{kBarlineOpening, " opening"}})
        if (bar.flags & flag) classes += name;
      std::printf("  barline x %d, width %d%s\n", bar.left, bar.right - bar.left, classes.c_str());
    }
  }
  // A link joins a stave to the stave below it.
  for (int s = 0; s + 1 < table.count; ++s) {
    if (table.records[s].braceFlags & 4) std::printf("brace: staves %d-%d\n", s + 1, s + 2);
    if (table.records[s].bracketFlags & 4) std::printf("bracket: staves %d-%d\n", s + 1, s + 2);
  }
  CScore score;
  CScoreBuilder builder(&score, {});
  builder.BeginPart();
  builder.BeginPage("page", 1, TPageFormat{}, engine.Resolution());
  builder.BuildSystems(table);
  engine.ConsolidateBarlines(builder);
  static constexpr const char* kKindNames[] = {
      "?", "single", "double", "final", "left-repeat", "right-repeat", "double-repeat"};
  auto kindName = [](int32_t kind) { return kind >= 1 && kind <= 6 ? kKindNames[kind] : "?"; };
  CSystemManager& bars = *builder.GetPart()->GetSystemManager();
  const std::vector<CSystem*>& firsts = builder.GetLineFirstBars();
  for (size_t line = 0; line < firsts.size(); ++line) {
    const int first = firsts[line]->GetIndex();
    const int end = line + 1 < firsts.size() ? firsts[line + 1]->GetIndex() : bars.GetSystemCount();
    std::string kinds;
    for (int b = first; b < end; ++b) {
      // A new bar's start barline carries the kind of the barline found there.
      int32_t kind = bars.GetSystem(b)->GetBarline(false)->GetKind();
      if (b + 1 < end &&
          bars.GetSystem(b + 1)->GetBarline(true)->GetKind() != CBarlineChunk::kSingle)
        kind = bars.GetSystem(b + 1)->GetBarline(true)->GetKind();
      kinds += std::string(" ") + kindName(kind);
    }
    std::printf("system line %zu: bars %d, barlines%s\n", line + 1, end - first, kinds.c_str());
  }
}

// Prepares the page (ink as clear bits) as recognition does and prints its
// staves, and on request their barlines.
void PrintStaves(TImage* page, bool barlines) {
  CRecogEngine engine;
  engine.SetPageGeometry(*nv::GetImageHeader(page));
  const bool prepared = engine.PreparePage(nv::GetImageBits(page));
  for (const TRecogMessage& message : engine.TakeMessages()) {
    const std::string& caption = nv::LoadResString(message.captionId);
    std::printf("message: %s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ",
                message.text.c_str());
  }
  const TStaveTable* table = engine.StaveTable();
  if (!prepared || !table) {
    std::printf("staves: none (the page has no long horizontal lines)\n");
    return;
  }
  int systems = 0;
  for (int s = 0; s < table->count; ++s)
    if (!(table->records[s].systemFlags & nv::recognition::kJoinedToPrevious)) ++systems;
  std::printf("recognition resolution: %d dpi\n", engine.Resolution());
  std::printf("staves: %d\n", table->count);
  std::printf("systems: %d\n", systems);
  std::printf("stave skew: %d\n", table->skew);
  for (int s = 0, system = 0; s < table->count; ++s) {
    const TStaveRecord& stave = table->records[s];
    if (!(stave.systemFlags & nv::recognition::kJoinedToPrevious)) ++system;
    std::printf("stave %d: system %d, top %d, spacing %d, left %d, right %d\n", s + 1, system,
                stave.First().y[0], stave.lineGap, stave.left, stave.right);
  }
  if (barlines) PrintBarlines(engine);
}

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  int pageNumber = 1;
  bool staves = false;
  bool barlines = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--page" && i + 1 < argc) {
      char* end = nullptr;
      const long value = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || value < 1 || value > 1000000) return Usage();
      pageNumber = static_cast<int>(value);
    } else if (arg == "--staves") {
      staves = true;
    } else if (arg == "--barlines") {
      staves = barlines = true;
    } else if (path.empty() && !arg.starts_with("--")) {
      path = arg;
    } else {
      return Usage();
    }
  }
  if (path.empty()) return Usage();

  // Only the page asked for is decoded: a file of many large pages costs
  // the memory of one.
  int code = 0;
  int32_t count = 0;
  const nv::TImagePtr wanted(nv::OpenImageFilePage(path, pageNumber - 1, false, 0, &code, &count));
  if (!wanted && count > 0 && pageNumber > count)
    return Fail(nv::FormatPercentArgs(nv::LoadResString(IDS_PAGE_NOT_IN_FILE),
                                      {path, std::to_string(pageNumber), std::to_string(count)}));
  if (!wanted)
    return Fail(nv::FormatPercentArgs(nv::LoadResString(IDS_CANNOT_READ_IMAGE),
                                      {path, nv::TakeImagingMessages()}));
  const TImage* page = wanted.get();

  const int type = nv::GetImageType(page);
  std::printf("pages: %d\n", count);
  std::printf("page: %d\n", pageNumber);
  std::printf("width: %d\n", nv::GetImageWidth(page));
  std::printf("height: %d\n", nv::GetImageHeight(page));
  std::printf("resolution: %d x %d dpi\n", nv::GetImageXDpi(page), nv::GetImageYDpi(page));
  std::printf("type: %d (%s)\n", type, TypeName(type));
  std::printf("compression: %d (%s)\n", code, CompressionName(code).c_str());

  nv::TImagePtr bilevel = BilevelOf(page);
  if (!bilevel) {
    std::printf("ink: not measured\n");
    return 0;
  }
  std::printf("ink: %.2f %%\n", 100.0 * nv::ComputeBlackRatio(bilevel.get()));
  // The measurement reads the page in the holder's polarity.
  TImage* raw = bilevel.get();
  nv::NormalizeBilevelPolarity(&raw, nullptr);
  int32_t spacing = 0;
  const double skew = nv::MeasureStaffLineSpacing(&raw, true, &spacing, nv::GetImageYDpi(page));
  std::printf("staff-line spacing: %d px\n", spacing);
  std::printf("skew: %.2f degrees\n", skew);
  if (staves) PrintStaves(raw, barlines);
  return 0;
}
