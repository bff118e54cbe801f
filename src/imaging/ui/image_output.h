#pragma once
// The image window's output: the pages printed or saved as a PDF (each
// page scaled into the paper with its aspect kept, centred), and the popup
// of pen widths.
#include <string>

class CImageDoc;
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
// The pen widths as a popup menu at the pointer; the chosen one becomes the
// document's.
void RunLineWidthMenu(CImageDoc& document, QWidget* parent);

}  // namespace nv
