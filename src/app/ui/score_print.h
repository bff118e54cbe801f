#pragma once
// The score's laid-out pages on paper: every layout page of every part, in
// the score's page order, printed through the print dialog or written into
// a PDF file, each page drawn as printed at the scale the device's
// resolution gives.
#include <cstdint>
#include <string>
#include <vector>

class CScore;
class QPagedPaintDevice;
class QPainter;
class QPaintDevice;
class QPrinter;
class QWidget;

namespace nv::print {

// Layout units (1/360 mm) to the inch, and the share of the page's size the
// printed picture takes (97 of 100, as the pages always printed).
inline constexpr double kUnitsPerInch = 9144.0;
inline constexpr double kPrintedShare = 97.0;

// What the score view puts back when its print preview closes.
struct TPrintPreviewState {
  // The first row's height when the window was split (0 when it was not,
  // or when the Scan View window is to be shown instead).
  int splitHeight = 0;
  double zoom = 0.0;
  int viewMode = 0;
  uint32_t editMode = 0;
  int tool = 0;
  int scrollX = 0;
  int scrollY = 0;
  // The recognised layout was lost meanwhile: show the Scan View window.
  bool showScanViewOnClose = false;
};

// The symbol painter's scale (device pixels per layout unit x 100) on a
// device: the smaller of its resolutions x 97 / 9144, so that a device with
// unequal resolutions prints at the coarser one.
double PrintPainterScale(int dpiX, int dpiY);
double PrintPainterScale(const QPaintDevice& device);

struct TPrintPage {
  int part = 0;
  int page = 0;  // within the part
};
// Every layout page of every part, part by part (parts never laid out are
// laid out first).
std::vector<TPrintPage> CollectPrintPages(CScore& score);

// One page drawn as printed with its top-left corner at the painter's
// origin; false for a page that does not exist.
bool PrintPage(CScore& score, const TPrintPage& page, QPainter& painter, double scale);

// Pages first..last (1-based, inclusive, clamped to the score's) on the
// device, a new sheet for each; false when the device cannot be painted on.
bool PrintPages(CScore& score, QPagedPaintDevice& device, int first, int last);

// The print dialog over pages 1..N, then the pages chosen; false when
// cancelled or nothing could be printed.
bool PrintScoreWithDialog(CScore& score, QWidget* parent);

// Every page on the default printer without a dialog (with the dialog
// when there is no default printer); false when nothing was printed.
bool PrintScoreDirect(CScore& score, QWidget* parent);

// Every page into a PDF at `path`, each sheet of its own page format.
// Written to a temporary file renamed over the target, so that a failure
// leaves the target as it was; false then, with the reason.
bool WriteScorePdf(CScore& score, const std::string& path, std::string* error = nullptr);

// The message telling that the PDF could not be written, naming the file.
std::string PdfFailureMessage(const std::string& path, const std::string& reason);

}  // namespace nv::print
