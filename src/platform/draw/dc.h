#pragma once
// The device context the painters draw through: pens, brushes, fonts, text
// alignment, lines, shapes, Bezier curves and clipping in integer device
// units, over a Qt painter. A context is made over an image (offscreen
// drawing, the page renderer, tests) or over a painter the caller owns
// (the view's paint event, the printer).
//
// Objects (pens, brushes, fonts) are selected by pointer; the context copies
// what it needs at selection and hands back the previously selected object,
// so the caller restores it the usual way. A selected object must outlive
// its selection only as far as the returned pointer is used again.
//
// Texts of ordinary fonts are UTF-8; a font whose face is the music font's
// face (see platform/music_font.h) takes byte codes instead, one glyph each.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi_types.h"
#include "platform/geometry.h"

class QImage;
class QPainter;

// Pen styles.
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;
inline constexpr int PS_DOT = 2;
inline constexpr int PS_DASHDOT = 3;
inline constexpr int PS_NULL = 5;

// Brush styles.
inline constexpr int BS_SOLID = 0;
inline constexpr int BS_NULL = 1;

// Background modes.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// Text alignment: one horizontal and one vertical flag.
inline constexpr uint32_t TA_LEFT = 0;
inline constexpr uint32_t TA_RIGHT = 2;
inline constexpr uint32_t TA_CENTER = 6;
inline constexpr uint32_t TA_TOP = 0;
inline constexpr uint32_t TA_BOTTOM = 8;
inline constexpr uint32_t TA_BASELINE = 24;

// DrawText formats.
inline constexpr uint32_t DT_CENTER = 0x1;
inline constexpr uint32_t DT_VCENTER = 0x4;
inline constexpr uint32_t DT_WORDBREAK = 0x10;

// Raster operations (the two drawing needs; XOR feedback of editing tools
// is an overlay repaint, but a caret or preview drawn twice still cancels).
inline constexpr int R2_XORPEN = 7;
inline constexpr int R2_COPYPEN = 13;

// Font weights and character set.
inline constexpr int32_t FW_NORMAL = 400;
inline constexpr int32_t FW_BOLD = 700;
inline constexpr uint8_t DEFAULT_CHARSET = 1;

// Measurements of one glyph, y upward from the baseline as the font system
// gives them: the black box, its upper-left corner relative to the origin
// and the advance to the next glyph.
struct GLYPHMETRICS {
  uint32_t gmBlackBoxX = 0;
  uint32_t gmBlackBoxY = 0;
  CPoint gmptGlyphOrigin;
  int16_t gmCellIncX = 0;
  int16_t gmCellIncY = 0;
};

// Advance of one character in three parts: space before the black box, the
// box, space after it.
struct ABC {
  int abcA = 0;
  uint32_t abcB = 0;
  int abcC = 0;
};

struct TEXTMETRIC {
  int32_t tmHeight = 0;
  int32_t tmAscent = 0;
  int32_t tmDescent = 0;
  int32_t tmAveCharWidth = 0;
};

class CGdiObject {
 public:
  // True once created and until deleted.
  bool GetSafeHandle() const { return created_; }
  void DeleteObject() { created_ = false; }

 protected:
  bool created_ = false;
};

class CPen : public CGdiObject {
 public:
  CPen() = default;
  CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
  bool CreatePen(int style, int width, COLORREF color) {
    style_ = style, width_ = width, color_ = color, created_ = true;
    return true;
  }
  int Style() const { return style_; }
  // 0 and 1 both draw one device pixel wide.
  int Width() const { return width_; }
  COLORREF Color() const { return color_; }

 private:
  int style_ = PS_SOLID;
  int width_ = 1;
  COLORREF color_ = 0;
};

class CBrush : public CGdiObject {
 public:
  CBrush() = default;
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  bool CreateSolidBrush(COLORREF color) {
    style_ = BS_SOLID, color_ = color, created_ = true;
    return true;
  }
  bool CreateNullBrush() {
    style_ = BS_NULL, color_ = 0, created_ = true;
    return true;
  }
  int Style() const { return style_; }
  COLORREF Color() const { return color_; }

 private:
  int style_ = BS_SOLID;
  COLORREF color_ = RGB(255, 255, 255);
};

// lfHeight > 0 is the cell height (ascent + descent), < 0 the character
// height (em size), 0 a default size. "Times New Roman", "Arial" and
// "Courier New" resolve to the metric-compatible Liberation faces.
class CFont : public CGdiObject {
 public:
  bool CreateFontIndirect(const LOGFONTA* font) {
    if (!font) return false;
    logFont_ = *font;
    created_ = true;
    return true;
  }
  const LOGFONTA& LogFont() const { return logFont_; }
  bool GetLogFont(LOGFONTA* out) const {
    if (!created_ || !out) return false;
    *out = logFont_;
    return true;
  }

 private:
  LOGFONTA logFont_;
};

class CDC {
 public:
  // Draws into the image (it must outlive the context); a null image gives
  // a context that measures but draws nothing.
  explicit CDC(QImage* image);
  // Draws through the caller's active painter, which outlives the context;
  // the painter's state is restored when the context goes.
  explicit CDC(QPainter* painter);
  ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  // --- Selection: each answers the object selected before (the context's
  // own default object the first time).
  CPen* SelectObject(CPen* pen);
  CBrush* SelectObject(CBrush* brush);
  CFont* SelectObject(CFont* font);
  // The default pen (black, solid, one pixel), brush (white) and font.
  CPen* StockPen();
  CBrush* StockBrush();
  CFont* StockFont();

  COLORREF SetTextColor(COLORREF color);
  COLORREF GetTextColor() const;
  COLORREF SetBkColor(COLORREF color);
  COLORREF GetBkColor() const;
  int SetBkMode(int mode);
  int GetBkMode() const;
  uint32_t SetTextAlign(uint32_t align);
  uint32_t GetTextAlign() const;
  int SetROP2(int rop);
  int GetROP2() const;
  // Current pen and brush attributes, for code that derives a pen from the
  // selected one.
  const CPen& CurrentPen() const;
  const CBrush& CurrentBrush() const;
  const LOGFONTA& CurrentLogFont() const;

  // --- Lines and shapes. Rectangles and ellipses include the left and top
  // edge and exclude the right and bottom one.
  CPoint MoveTo(int x, int y);
  CPoint MoveTo(CPoint p) { return MoveTo(p.x, p.y); }
  bool LineTo(int x, int y);
  bool LineTo(CPoint p) { return LineTo(p.x, p.y); }
  CPoint GetCurrentPosition() const;
  bool Polyline(const CPoint* points, int count);
  bool Polygon(const CPoint* points, int count);
  // 1 + 3 n points: a start and n cubic segments.
  bool PolyBezier(const CPoint* points, int count);
  bool Rectangle(int x1, int y1, int x2, int y2);
  bool Rectangle(const CRect& r) { return Rectangle(r.left, r.top, r.right, r.bottom); }
  bool Ellipse(int x1, int y1, int x2, int y2);
  bool Ellipse(const CRect& r) { return Ellipse(r.left, r.top, r.right, r.bottom); }
  void FillRect(const CRect& r, const CBrush* brush);
  void FillSolidRect(const CRect& r, COLORREF color);
  COLORREF SetPixel(int x, int y, COLORREF color);
  // The pixel's colour in an image context; 0xFFFFFFFF elsewhere or outside.
  COLORREF GetPixel(int x, int y) const;
  // Copies the area (srcX, srcY, width, height) of the image to (x, y);
  // the image's transparent pixels leave what is below.
  bool DrawBitmap(int x, int y, const QImage& bitmap, int srcX, int srcY, int width, int height);

  // --- Text in the selected font, placed by the text alignment.
  bool TextOut(int x, int y, const std::string& text);
  CSize GetTextExtent(const std::string& text) const;
  // Text in the selected (text) font inside the rectangle, by the DT_
  // format: centred either way, broken between words.
  bool DrawText(const std::string& text, const CRect& rect, uint32_t format);
  bool GetTextMetrics(TEXTMETRIC* out) const;
  // Widths of the characters first..last (byte values of Windows-1252, or
  // codes of the music font).
  bool GetCharABCWidths(uint32_t first, uint32_t last, ABC* out) const;
  // Metrics of one character of the selected font; false when the font has
  // no such glyph or nothing can be measured.
  bool GetGlyphMetrics(uint8_t code, GLYPHMETRICS* out) const;

  // --- Clipping, in device units. Saved and restored with the context.
  void IntersectClipRect(int x1, int y1, int x2, int y2);
  void IntersectClipRect(const CRect& r) { IntersectClipRect(r.left, r.top, r.right, r.bottom); }
  // Replaces the clip by the rectangle, or removes it for null.
  void SelectClipRect(const CRect* r);
  // Replaces the clip by the union of the rectangles (none: no clip).
  void SelectClipRects(const std::vector<CRect>& parts);
  // The clip's bounds; the whole device (or a huge rectangle) unclipped.
  CRect GetClipBox() const;

  // --- State: objects, colours, modes, alignment and clip. SaveDC answers
  // the saved level; RestoreDC with a negative level goes back that many.
  int SaveDC();
  bool RestoreDC(int level);

  // The device origin of logical (0, 0).
  CPoint SetViewportOrg(int x, int y);
  CPoint GetViewportOrg() const;

  // True for a context that draws somewhere (not a measuring-only one).
  bool IsDrawing() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
