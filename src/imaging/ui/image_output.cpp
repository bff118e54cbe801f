/*
 * Brings image pages out as a PDF or on paper and lets the user choose a pen width. Both outputs
 * turn a page into a QImage and fit it into a target rectangle; the PDF derives its paper size
 * from the page's pixels and resolution, while printing takes the area the printer offers. The
 * popup sets the width through a document command and the combo sets it directly, and both then
 * end the transient view mode.
 */
#include "imaging/ui/image_output.h"

#include <QComboBox>
#include <QCursor>
#include <QFileDialog>
#include <QMenu>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QStyle>
#include <QToolButton>
#include <QWidgetAction>
#include <cstdio>
#include <filesystem>

#include "imaging/image_commands.h"
#include "imaging/image_doc.h"
#include "imaging/image_tools.h"
#include "imaging/ui/image_view.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "platform/ui/menu_item_widget.h"

namespace nv {
namespace {

// An item of the width popup as the user sees it: a black bar as thick as
// the width (at most 10 pixels) from 7 pixels in, and the width's number
// at the right edge in a column as wide as the widest number, so that the
// two never meet; highlighted under the pointer. A click chooses it.
class CPenWidthItem : public CMenuItemWidget {
 public:
  // The minimum width leaves the bar 36 pixels: with a number column of 22 the item is 7 + 36 + 4
  // + 22 = 69 wide, and paintEvent draws 69 - 22 - 4 - 7 = 36.
  CPenWidthItem(int32_t width, QAction& action, QMenu& menu)
      : CMenuItemWidget(action, menu),
        m_width(width),
        m_numberColumn(fontMetrics().horizontalAdvance("50") + 8) {
    setFixedSize(std::max(64, 7 + 36 + 4 + m_numberColumn),
                 std::max(20, fontMetrics().height() + 6));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    FillBackground(painter);
    const int thickness = std::min(m_width, 10);
    painter.fillRect(7, (height() - thickness) / 2, width() - m_numberColumn - 4 - 7, thickness,
                     Qt::black);
    const QPalette& colours = palette();
    painter.setPen(IsHighlighted() ? colours.highlightedText().color() : colours.text().color());
    painter.drawText(QRect(width() - m_numberColumn, 0, m_numberColumn, height()), Qt::AlignCenter,
                     QString::number(m_width));
  }

 private:
  int32_t m_width;
  int m_numberColumn;
};

// The page scaled into the area with its aspect kept (whole pixels), centred.
QRect FitCentred(const QSize& page, const QRect& area) {
  // An empty page would divide by zero below; the empty result draws nothing useful but is
  // harmless to compute with.
  if (page.isEmpty() || area.isEmpty()) return {};
  // The smaller ratio makes both sides fit: a page of 1000 x 500 in an area of 800 x 800 takes
  // 0.8, not 1.6, and becomes 800 x 400 with 200 pixels above it.
  const double scale = std::min(static_cast<double>(area.width()) / page.width(),
                                static_cast<double>(area.height()) / page.height());
  const int width = static_cast<int>(page.width() * scale),
            height = static_cast<int>(page.height() * scale);
  return {area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2, width,
          height};
}

double DpiOf(int32_t pixelsPerMetre) {
  // 11811 pixels per metre give 299.9994 dpi. Zero or a negative value means no usable resolution
  // and takes the default, which also keeps the callers from dividing by zero.
  return pixelsPerMetre > 0 ? pixelsPerMetre * 0.0254 : kDefaultDpi;
}

}  // namespace

bool WriteImagePagesPdf(const CImageDoc& document, const std::string& path) {
  if (document.GetPageCount() == 0) return false;
  QSaveFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly)) return false;
  {
    // The writer and the painter live in an inner block so that both are finished with the file
    // before it is committed. A return from within leaves the file uncommitted, and QSaveFile then
    // discards what was written.
    QPdfWriter writer(&file);
    writer.setCreator(QString::fromStdString(LoadResString(128)));
    QPainter painter;
    for (int32_t i = 0; i < document.GetPageCount(); ++i) {
      const TImage* page = document.GetPage(i);
      const double xDpi = DpiOf(nv::GetImageHeader(page)->biXPelsPerMeter);
      const double yDpi = DpiOf(nv::GetImageHeader(page)->biYPelsPerMeter);
      // Each PDF page has the paper size of its image.
      const QSizeF inches(nv::GetImageWidth(page) / xDpi, nv::GetImageHeight(page) / yDpi);
      // Size, margins and resolution are set before begin or newPage, so they hold for the page
      // about to start. A page of 2480 x 3508 pixels at 300 dpi gets a paper of about 8.27 x 11.69
      // inches.
      writer.setPageSize(QPageSize(inches, QPageSize::Inch));
      writer.setPageMargins(QMarginsF(0, 0, 0, 0));
      // Rounded, because a plain cast would turn 299.9994 into 299.
      writer.setResolution(static_cast<int>(std::lround(yDpi)));
      // Beginning to paint opens the first page; a newPage here as well would put a blank one in
      // front.
      if (i == 0) {
        if (!painter.begin(&writer)) return false;
      } else if (!writer.newPage()) {
        return false;
      }
      const QImage image = ToQImage(page);
      painter.drawImage(
          FitCentred(image.size(), QRect(QPoint(0, 0), QSize(writer.width(), writer.height()))),
          image);
    }
    painter.end();
  }
  // The target is replaced here, and an earlier write error makes this return false.
  return file.commit();
}

void SaveImagePagesAsPdf(const CImageDoc& document, QWidget* parent) {
  std::filesystem::path proposed =
      document.GetPathName().empty() ? document.GetTitle() : document.GetPathName();
  // A document at scan.tif proposes scan.pdf in the same folder; one without a path proposes its
  // title.
  proposed.replace_extension(".pdf");
  const QString chosen = QFileDialog::getSaveFileName(
      parent, QString(), QString::fromStdString(proposed.string()), "PDF (*.pdf)");
  // An empty name is Cancel, which is no failure and gets no message.
  if (chosen.isEmpty()) return;
  if (WriteImagePagesPdf(document, chosen.toStdString())) return;
  char text[2048];
  // A very long path is cut to the buffer instead of running past it.
  std::snprintf(text, sizeof text, LoadResString(IDS_PDF_SAVE_FAILED).c_str(),
                chosen.toStdString().c_str());
  AfxMessageBox(text, MB_ICONERROR);
}

void PrintImagePages(const CImageDoc& document, QWidget* parent) {
  if (document.GetPageCount() == 0) return;
  QPrinter printer;
  printer.setFromTo(1, document.GetPageCount());
  QPrintDialog dialog(&printer, parent);
  dialog.setMinMax(1, document.GetPageCount());
  if (dialog.exec() != QDialog::Accepted) return;
  int first = printer.fromPage(), last = printer.toPage();
  // A first page of 0 is the printer's way of saying that no range was chosen, so the whole
  // document is printed.
  if (first == 0) first = 1, last = document.GetPageCount();
  QPainter painter;
  if (!painter.begin(&printer)) return;
  for (int number = first; number <= last; ++number) {
    // The painter has already opened the first sheet. Page numbers count from 1, the document's
    // pages from 0.
    if (number > first) printer.newPage();
    const QImage image = ToQImage(document.GetPage(number - 1));
    painter.drawImage(FitCentred(image.size(), painter.viewport()), image);
  }
}

void RunLineWidthMenu(CImageDoc& document, QWidget* parent, QToolButton* button) {
  QMenu menu(parent);
  for (size_t i = 0; i < kPenWidths.size(); ++i) {
    // The menu owns the action and the action owns its widget, so all of them go when the menu
    // leaves scope.
    auto* action = new QWidgetAction(&menu);
    action->setText(QString::number(kPenWidths[i]));
    action->setDefaultWidget(new CPenWidthItem(kPenWidths[i], *action, menu));
    menu.addAction(action);
    // The width commands follow the order of kPenWidths: the item at index 2 sends kPenWidthFirst
    // + 2.
    const auto command = static_cast<uint32_t>(imagecmd::kPenWidthFirst + i);
    QObject::connect(action, &QAction::triggered, &menu,
                     [&document, command] { document.OnCommand(command); });
  }
  if (button) {
    button->setDown(true);
    // exec returns after the popup has closed, so the references captured above stay valid while a
    // choice can arrive.
    menu.exec(button->mapToGlobal(QPoint(0, button->height())));
    button->setDown(false);
    button->update();
  } else {
    menu.exec(QCursor::pos());
  }
  // Also reached when the popup is dismissed without a choice.
  document.ResetTransientViewMode();
}

void ShowPenWidthInCombo(QComboBox& combo, const CImageDoc& document) {
  combo.setCurrentIndex(PenWidthItem(document.GetPenWidth()));
}

void ReadPenWidthCombo(const QComboBox& combo, CImageDoc& document) {
  // No item is selected, so the document keeps its width.
  if (combo.currentIndex() < 0) return;
  // The width is read from the item's data, not from the text it shows.
  document.SetPenWidth(PenWidthFromItemText(combo.currentData().toString().toStdString()));
  document.ResetTransientViewMode();
}

}  // namespace nv
