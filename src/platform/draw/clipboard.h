#pragma once
// The system clipboard's plain text and pictures. Without a running GUI
// application (command-line tools, tests) the clipboard is the process's
// own, so copying and pasting still meet.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dib.h"

class QImage;

namespace nv {

// UTF-8 text; empty when the clipboard holds none.
void PutClipboardText(const std::string& text);
std::string GetClipboardText();

// A 24-bit picture stored bottom row first, rows padded to whole 32-bit
// words (the header names width and height); false for anything else.
bool CopyDibToClipboard(const BITMAPINFOHEADER& header, const std::vector<uint8_t>& bits);
// An image as such a 24-bit DIB.
void ImageToDib24(const QImage& image, BITMAPINFOHEADER& header, std::vector<uint8_t>& bits);
// The clipboard's picture as such a 24-bit DIB; false when it holds none.
bool GetClipboardDib(BITMAPINFOHEADER& header, std::vector<uint8_t>& bits);

}  // namespace nv
