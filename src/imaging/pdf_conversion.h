#pragma once
// PDF pages to a multi-page Group 4 TIFF: the conversion program (pdfpages,
// beside the program file) is started for each conversion and waited for,
// so that a PDF that crashes the conversion takes nothing else with it. A
// conversion is bounded: it is stopped after a time limit or when the user
// cancels it, and it ends when the program ends. It works in a temporary
// folder of its own, removed afterwards whatever happened to the program.
// What needs a window (the question about an existing TIFF, the progress
// window kept painting) comes through the hooks.
#include <filesystem>
#include <functional>
#include <string>

namespace nv {

// The answers of the question about a TIFF already there.
enum class ExistingTiffChoice { kConvertAgain = 0, kUseFile = 1, kCancel = 2 };

// How long a conversion may take unless the settings say otherwise.
inline constexpr int kDefaultPdfConversionSeconds = 120;

struct TPdfConversionHooks {
  // The conversion program.
  std::filesystem::path program;
  // A TIFF of the target name exists; without a question it is converted
  // again.
  std::function<ExistingTiffChoice(const std::string& tiffPath)> askExisting;
  // The progress window shown (true) and closed (false).
  std::function<void(bool show, const std::string& pdfPath, const std::string& tiffPath)> progress;
  // Called while the conversion runs, a few times a second; false cancels
  // it (nothing is reported then).
  std::function<bool()> poll;
  // Tells the user that the conversion failed.
  std::function<void(const std::string& message)> report;
  // The conversion is stopped, and fails, after this many seconds.
  int timeLimitSeconds = kDefaultPdfConversionSeconds;
};

// True when the TIFF is there to be opened. A failure reports "PDF to Tiff
// conversion failed." followed by the reason (Ghostscript's, the time
// limit's, the program's) and leaves no TIFF of the target name behind.
bool ConvertPdfToTiff(const std::string& pdfPath, const std::string& tiffPath,
                      const TPdfConversionHooks& hooks);

// Whether the file can be opened for reading.
bool FileExists(const std::string& path);

// The name of the conversion program beside the program file.
inline constexpr const char* kPdfConversionProgram = "pdfpages";

}  // namespace nv
