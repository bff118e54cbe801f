// recognise IMAGE... [--page N] [--option ID=VALUE]... -o OUT: recognises
// page images into a score the way the program's recognition job does, and
// writes it.
//   IMAGE    a TIFF (every page), a BMP, or a PDF, which is converted to a
//            TIFF of the same name beside it first (an existing TIFF of that
//            name is used as it is)
//   --page N only page N of each image file
//   --option ID=VALUE  a recognition option (513 to 529) for this run in
//            place of the program's default, e.g. 514=1 to look for endings
//   -o OUT   .vaz, .mid (one MIDI file for the whole run), .xml or .musicxml
// The job: a part header named after the first file, then the pages in
// order. Per page: title, seconds, staves, bars and notes found; then the
// run's figures.
// Exit status: 0 written; 1 no page was recognised, or the run broke off
// (with the reason); 2 usage error, an image that cannot be read, or OUT
// that could not be written; 3 written without a page that could not be
// recognised (with the reason: not music, too damaged, too coarse).
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "app/document_formats.h"
#include "app/notevander4_doc.h"
#include "app/program_document_formats.h"
#include "app/recognition_job.h"
#include "app/recognition_run.h"
#include "imaging/image_file.h"
#include "imaging/image_messages.h"
#include "imaging/pdf_conversion.h"
#include "model/part.h"
#include "model/score.h"
#include "model/system_manager.h"
#include "notation/note_chunk.h"
#include "platform/message_box.h"
#include "platform/progress.h"
#include "recognition/control/recog_options.h"
#include "recognition/control/score_builder.h"

namespace {

constexpr int kExitNothingRecognised = 1;
constexpr int kExitUsage = 2;
constexpr int kExitPageFailed = 3;

struct TOptions {
  std::vector<std::string> images;
  int page = 0;
  std::string out;
  std::vector<std::pair<int32_t, int32_t>> recognitionOptions;
};

int Usage() {
  std::fprintf(stderr,
               "usage: recognise IMAGE... [--page N] [--option ID=VALUE]... -o "
               "OUT.vaz|.mid|.xml|.musicxml\n");
  return kExitUsage;
}

std::string LowerExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

// The whole text as a decimal number (a leading minus allowed), or nothing.
std::optional<int32_t> ParseNumber(std::string_view text) {
  int32_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// ID=VALUE with ID among the recognition options.
std::optional<std::pair<int32_t, int32_t>> ParseRecognitionOption(const std::string& text) {
  const size_t equals = text.find('=');
  if (equals == std::string::npos) return std::nullopt;
  const std::optional<int32_t> id = ParseNumber(std::string_view(text).substr(0, equals));
  const std::optional<int32_t> value = ParseNumber(std::string_view(text).substr(equals + 1));
  if (!id || !value || *id < TRecogOptions::kFirst || *id > TRecogOptions::kLast)
    return std::nullopt;
  return std::pair{*id, *value};
}

std::optional<TOptions> ParseArguments(int argc, char** argv) {
  TOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--page" && i + 1 < argc) {
      const std::optional<int32_t> page = ParseNumber(argv[++i]);
      if (!page || *page < 1 || *page > 9999) return std::nullopt;
      options.page = *page;
    } else if (arg == "--option" && i + 1 < argc) {
      const std::optional<std::pair<int32_t, int32_t>> option = ParseRecognitionOption(argv[++i]);
      if (!option) return std::nullopt;
      options.recognitionOptions.push_back(*option);
    } else if (arg == "-o" && i + 1 < argc) {
      options.out = argv[++i];
    } else if (arg.starts_with("-")) {
      return std::nullopt;
    } else {
      options.images.push_back(arg);
    }
  }
  if (options.images.empty() || options.out.empty()) return std::nullopt;
  return options;
}

std::optional<SaveType> OutputType(const std::string& path) {
  const std::string extension = LowerExtension(path);
  if (extension == ".vaz") return SaveType::kVaz;
  if (extension == ".mid") return SaveType::kMidiFormat1;
  if (extension == ".xml" || extension == ".musicxml") return SaveType::kMusicXml;
  return std::nullopt;
}

// The PDF conversion program: beside this tool once installed, where the
// build puts it otherwise.
std::filesystem::path ConversionProgram() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::filesystem::path folder = self.parent_path();
  const std::filesystem::path beside = folder / nv::kPdfConversionProgram;
  if (std::filesystem::exists(beside, error)) return beside;
  return NV_PDFPAGES_IN_BUILD;
}

// Lines as one, separated by `separator`.
std::string OneLine(std::string text, const std::string& separator) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at))
    text.replace(at, 1, separator);
  return text;
}

// The image to read for a file: a PDF's TIFF beside it. Empty, the reason
// told, on failure.
std::string ImageFile(const std::string& path) {
  if (LowerExtension(path) != ".pdf") return path;
  const std::string absolute = std::filesystem::absolute(path).string();
  const std::string tiff = absolute.substr(0, absolute.rfind('.') + 1) + "tif";
  if (nv::FileExists(tiff)) {
    std::printf("%s: using the existing %s\n", path.c_str(), tiff.c_str());
    return tiff;
  }
  nv::TPdfConversionHooks hooks;
  hooks.program = ConversionProgram();
  hooks.askExisting = [](const std::string&) { return nv::ExistingTiffChoice::kUseFile; };
  hooks.report = [&path](const std::string& message) {
    std::fprintf(stderr, "recognise: %s: %s\n", path.c_str(), OneLine(message, " ").c_str());
  };
  return nv::ConvertPdfToTiff(absolute, tiff, hooks) ? tiff : std::string();
}

int CountNotes(CScore& score) {
  ScoreObjectList objects;
  score.CollectObjects(objects);
  return static_cast<int>(std::count_if(objects.begin(), objects.end(), [](CScoreObject* object) {
    return dynamic_cast<CNoteChunk*>(object);
  }));
}

// The run on the console: every question gets its quiet answer, and every
// page its line.
class CConsoleRecogHost : public IRecogHost {
 public:
  int GetWorkerCount() const override { return std::max(1u, std::thread::hardware_concurrency()); }
  IProgress& GetRow(int) override { return m_row; }
  void ResetRow(int) override {}
  void CountPageDone() override { ++m_pagesDone; }
  bool IsAborted() const override { return false; }
  void CancelAll() override {}
  bool AskResolution(const std::string& fileName, int32_t page, int32_t* xDpi,
                     int32_t* yDpi) override {
    std::fprintf(stderr, "recognise: %s, page %d states %d x %d dpi; recognised as it is\n",
                 fileName.c_str(), page, *xDpi, *yDpi);
    return false;
  }
  bool ConfirmPageFailure(const std::string& text, const std::string&, bool) override {
    std::fprintf(stderr, "recognise: %s\n", text.c_str());
    ++m_pagesFailed;
    return true;
  }
  void ShowMessages(const TRecogMessages& messages) override {
    for (const TRecogMessage& message : messages)
      std::fprintf(stderr, "recognise: %s\n", message.text.c_str());
  }
  void PageRecognised(const std::string& title, double seconds, int staves,
                      const CScoreBuilder& builder) override {
    CScore& score = *builder.GetScore();
    const CPart* part = builder.GetPart();
    const int bars =
        part && part->GetSystemManager() ? part->GetSystemManager()->GetSystemCount() : 0;
    std::printf("%s: %.2f s, %d staves, %d bars, %d notes\n", title.c_str(), seconds, staves, bars,
                CountNotes(score));
  }
  int PagesDone() const { return m_pagesDone; }
  int PagesFailed() const { return m_pagesFailed; }

 private:
  CNullProgress m_row;
  int m_pagesDone = 0;
  int m_pagesFailed = 0;
};

// A run of one page: its worker takes its buffers from the heap the page
// was read in, reusing the memory the file's bytes and the gray page left
// there, instead of faulting in an arena of its own. Runs of more pages
// keep an arena per worker, so that the workers do not wait on one lock.
void WorkInTheReadersHeap() {
#if defined(__GLIBC__)
  mallopt(M_ARENA_MAX, 1);
#endif
}

int Recognise(const TOptions& options) {
  const std::optional<SaveType> type = OutputType(options.out);
  if (!type) {
    std::fprintf(stderr, "recognise: %s: no format is written for this extension\n",
                 options.out.c_str());
    return kExitUsage;
  }
  RegisterProgramDocumentFormats();
  SetMessageBoxHandler([](const std::string& text, unsigned boxType) {
    std::fprintf(stderr, "recognise: %s\n", text.c_str());
    return (boxType & 0xF) == MB_YESNO ? IDNO : IDOK;
  });

  TRecognitionJob job;
  job.entries.push_back({ScanTitle(options.images.front()), 0, true});
  for (const std::string& image : options.images) {
    const std::string file = ImageFile(image);
    if (file.empty()) return kExitUsage;  // the conversion told why
    int count = 0;
    if (nv::CountImageFilePages(file, &count) != 0 || count <= 0) {
      std::fprintf(stderr, "recognise: %s: the image cannot be read: %s\n", image.c_str(),
                   OneLine(nv::TakeImagingMessages(), "; ").c_str());
      return kExitUsage;
    }
    if (options.page > count) {
      std::fprintf(stderr, "recognise: %s has %d page(s), not %d\n", image.c_str(), count,
                   options.page);
      return kExitUsage;
    }
    for (int page = 1; page <= count; ++page)
      if (options.page == 0 || page == options.page) job.entries.push_back({file, page, false});
  }
  std::unique_ptr<CRecogList> list = MakeRecogList(job);
  if (job.TotalUnits() == 1) WorkInTheReadersHeap();
  if (LoadRecognitionImages(*list) != job.TotalUnits()) {
    std::fprintf(stderr, "recognise: a page of the images cannot be read\n");
    return kExitUsage;
  }

  CNotevander4Doc document;
  CConsoleRecogHost host;
  TRecogOptions recognitionOptions = CNotevander4Doc::CurrentRecognitionOptions();
  for (const auto& [id, value] : options.recognitionOptions) recognitionOptions.Set(id, value);
  const bool recognised = document.RecognizeAllPages(*list, host, recognitionOptions);
  list.reset();
  if (!recognised) {
    std::fprintf(stderr, "recognise: no page was recognised\n");
    return kExitNothingRecognised;
  }
  document.FinishRecognisedScore();
  const CNotevander4Doc::TRecogStatistics& figures = document.GetRecognitionStatistics();
  std::printf(
      "%d page(s), %d system(s); largest system %d staves (%d, first on page %d); "
      "smallest %d staves (%d, first on page %d)\n",
      figures.total2, figures.total1, figures.maximum, figures.maximumCompanion1,
      figures.maximumCompanion2, figures.minimum, figures.minimumCompanion1,
      figures.minimumCompanion2);
  if (!document.SaveAsType(options.out, *type, true)) {
    std::fprintf(stderr, "recognise: %s could not be written\n", options.out.c_str());
    return kExitUsage;
  }
  return host.PagesFailed() > 0 ? kExitPageFailed : 0;
}

// The tool reads one job and ends. Each page makes and frees buffers of a
// page's size (the decoded file, its gray and bilevel images, the run
// tables): kept in the heap for the next one, instead of each going back
// to the system and faulting in afresh, they cost a tenth to a fifth of a
// page's time.
void KeepPageBuffersInTheHeap() {
#if defined(__GLIBC__)
  // The largest threshold glibc takes; a gray A4 page at 300 dpi is 9 MB.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_TOP_PAD, 64 << 20);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  KeepPageBuffersInTheHeap();
  const std::optional<TOptions> options = ParseArguments(argc, argv);
  if (!options) return Usage();
  // A failure that breaks off the run ends it with its reason, not with a
  // signal.
  try {
    return Recognise(*options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "recognise: the recognition broke off: %s\n", error.what());
    return kExitNothingRecognised;
  }
}
