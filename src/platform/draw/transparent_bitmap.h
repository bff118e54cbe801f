#pragma once
// Bitmaps drawn with one colour standing for "nothing": the program's
// button and thumb images mark their background in magenta.
#include "platform/draw/dc.h"
#include "platform/gdi_types.h"

class QImage;

inline constexpr COLORREF kTransparentMagenta = RGB(255, 0, 255);

// Draws the area (srcX, srcY, width, height) of the bitmap at (x, y); the
// pixels of the transparent colour leave the destination as it was. False
// when nothing could be drawn.
bool DrawTransparentBitmap(CDC& dc, const QImage& bitmap, int x, int y, int width, int height,
                           COLORREF transparent, int srcX, int srcY);
