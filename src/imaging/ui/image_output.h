#pragma once
// The image window's output: the pages printed or saved as a PDF (each
// page scaled into the paper with its aspect kept, centred), and the popup
// of pen widths.
#include <string>

class CImageDoc;
class QComboBox;
class QToolButton;
class QWidget;

namespace nv {

// Writes every page into a PDF through a temporary file renamed over the
// target; false (the target untouched) when it cannot be written.
bool WriteImagePagesPdf(const CImageDoc& document, const std::string& path);
// Asks for the PDF's name, writes it, and tells a failure under the file's
// name.
void SaveImagePagesAsPdf(const CImageDoc& document, QWidget* parent);
// The print dialog, then the pages chosen.
void PrintImagePages(const CImageDoc& document, QWidget* parent);
// The pen widths as a popup menu below the line-width button, which shows
// pressed meanwhile (at the pointer without a button); the chosen one
// becomes the document's. The transient view modes end afterwards.
void RunLineWidthMenu(CImageDoc& document, QWidget* parent, QToolButton* button);
// The width combo shows the document's width (the first item for a width
// it does not list).
void ShowPenWidthInCombo(QComboBox& combo, const CImageDoc& document);
// The combo's chosen item becomes the document's width.
void ReadPenWidthCombo(const QComboBox& combo, CImageDoc& document);

}  // namespace nv
