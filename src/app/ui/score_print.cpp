/*
 * Prints the pages of a score on a printer or writes them to a PDF. Each way first collects a flat
 * list of pages over all parts, so page numbers run on from one part to the next. Each page is
 * then drawn by the page renderer at a scale derived from the device's resolution. Printers share
 * one loop over a range of pages, while the PDF has its own loop because every sheet takes the
 * size of its page.
 */
#include "app/ui/score_print.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <algorithm>
#include <limits>

#include "model/score.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "render/page_renderer.h"

namespace nv::print {

namespace {

// The PDF's resolution: fine enough for the thinnest staff line.
constexpr int kPdfDotsPerInch = 600;
// 360 units make a millimetre, so a page 75600 units wide is 210 mm.
constexpr double kMillimetresPerUnit = 1.0 / 360.0;

render::TPageRenderRequest RequestFor(const TPrintPage& page, double scale) {
  render::TPageRenderRequest request;
  request.part = page.part;
  request.page = page.page;
  // The renderer's percentage is of the real size on a 96-dpi screen.
  request.scalePercent = scale * render::kLayoutUnitsPerInch / render::kScreenDotsPerInch;
  return request;
}

}  // namespace

double PrintPainterScale(int dpiX, int dpiY) {
  // One scale serves both directions and keeps the proportions. The smaller resolution is taken,
  // so at 600 × 300 dpi the page is scaled for 300 and does not overrun the coarser direction.
  return std::min(dpiX, dpiY) * kPrintedShare / kUnitsPerInch;
}

double PrintPainterScale(const QPaintDevice& device) {
  return PrintPainterScale(device.logicalDpiX(), device.logicalDpiY());
}

// Takes a changeable score because the renderer may have to lay out a part first. Parts follow one
// another in order: with 2 and 3 pages, the third entry is page 0 of part 1.
std::vector<TPrintPage> CollectPrintPages(CScore& score) {
  std::vector<TPrintPage> pages;
  for (int part = 0; part < score.GetPartCount(); ++part) {
    const int count = render::CountPages(score, part);
    for (int page = 0; page < count; ++page) pages.push_back({part, page});
  }
  return pages;
}

bool PrintPage(CScore& score, const TPrintPage& page, QPainter& painter, double scale) {
  return render::DrawPage(score, RequestFor(page, scale), painter);
}

namespace {
// Pages first to last (from 1, clamped to the list) of the collected list.
bool PrintPageRange(CScore& score, const std::vector<TPrintPage>& pages, QPagedPaintDevice& device,
                    int first, int last) {
  // With 3 pages, a range of 0 to 99 becomes 1 to 3. An empty list makes last 0, and the test
  // below answers false before the device is started.
  first = std::max(first, 1);
  last = std::min(last, static_cast<int>(pages.size()));
  if (first > last) return false;
  QPainter painter;
  if (!painter.begin(&device)) return false;
  const double scale = PrintPainterScale(device);
  for (int number = first; number <= last; ++number) {
    // A new sheet is begun only between pages, as starting the painter already opens the first.
    if (number > first && !device.newPage()) return false;
    // Page numbers count from 1, the list from 0.
    PrintPage(score, pages[static_cast<size_t>(number - 1)], painter, scale);
  }
  return painter.end();
}
}  // namespace

bool PrintPages(CScore& score, QPagedPaintDevice& device, int first, int last) {
  return PrintPageRange(score, CollectPrintPages(score), device, first, last);
}

bool PrintScoreWithDialog(CScore& score, QWidget* parent) {
  // Collected once, for the dialog's limits as well as for the printing, so both speak of the same
  // pages.
  const std::vector<TPrintPage> pages = CollectPrintPages(score);
  const int count = static_cast<int>(pages.size());
  if (count == 0) return false;
  QPrinter printer(QPrinter::HighResolution);
  printer.setFromTo(1, count);
  QPrintDialog dialog(&printer, parent);
  dialog.setMinMax(1, count);
  if (dialog.exec() != QDialog::Accepted) return false;
  int first = printer.fromPage(), last = printer.toPage();
  // Qt reports 0 when no range was set, which means the whole score.
  if (first == 0) first = 1, last = count;
  return PrintPageRange(score, pages, printer, first, last);
}

bool PrintScoreDirect(CScore& score, QWidget* parent) {
  // Without a default printer there is nothing to print on directly, so the user has to choose
  // one.
  if (QPrinterInfo::defaultPrinter().isNull()) return PrintScoreWithDialog(score, parent);
  QPrinter printer(QPrinter::HighResolution);
  // The largest int stands for "to the end"; PrintPageRange lowers it to the number of pages.
  return PrintPages(score, printer, 1, std::numeric_limits<int>::max());
}

bool WriteScorePdf(CScore& score, const std::string& path, std::string* error) {
  const auto fail = [error](const QString& reason) {
    if (error) *error = reason.toStdString();
    return false;
  };
  const std::vector<TPrintPage> pages = CollectPrintPages(score);
  if (pages.empty()) return fail(QStringLiteral("the score has no pages"));
  // QSaveFile writes to a temporary file and replaces the target only at commit(), so any earlier
  // return leaves an existing PDF as it was.
  QSaveFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
  {
    // The block destroys the painter and then the writer before the commit, so the PDF is complete
    // in the file by then.
    QPdfWriter writer(&file);
    writer.setCreator(QString::fromStdString(LoadResString(128)));
    writer.setResolution(kPdfDotsPerInch);
    QPainter painter;
    const double scale = PrintPainterScale(kPdfDotsPerInch, kPdfDotsPerInch);
    for (size_t i = 0; i < pages.size(); ++i) {
      // Each sheet has its page's format.
      const CSize size = render::GetPageSize(score, pages[i].part, pages[i].page);
      // The size must be set before the painter begins or newPage() is called, since it applies to
      // the sheet started next. 75600 × 106920 units give 210 × 297 mm.
      writer.setPageSize(
          QPageSize(QSizeF(size.cx * kMillimetresPerUnit, size.cy * kMillimetresPerUnit),
                    QPageSize::Millimeter));
      // Without margins the drawing starts at the corner of the sheet.
      writer.setPageMargins(QMarginsF(0, 0, 0, 0));
      if (i == 0) {
        if (!painter.begin(&writer)) return fail(QStringLiteral("the PDF could not be started"));
      } else if (!writer.newPage()) {
        return fail(QStringLiteral("a page could not be added"));
      }
      PrintPage(score, pages[i], painter, scale);
    }
    painter.end();
  }
  // Only here does the file appear under its name; a write error met on the way also shows up
  // here.
  if (!file.commit()) return fail(file.errorString());
  return true;
}

std::string PdfFailureMessage(const std::string& path, const std::string& reason) {
  // The message has a single place to fill, so the reason, when there is one, follows the path in
  // brackets.
  std::string detail = path;
  if (!reason.empty()) detail += " (" + reason + ")";
  return FormatPrintf(LoadResString(IDS_PDF_SAVE_FAILED).c_str(), detail.c_str());
}

}  // namespace nv::print
