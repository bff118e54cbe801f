#pragma once
// Draws and measures a text block (text chunks, expressions, lyrics) in the
// font of one of the score's text styles, scaled for the view; the text
// editor measures, hit-tests and draws its caret and selection with it. One
// lives for one drawing or measuring call.
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/draw/dc.h"

class CETextStyleMgr;
struct TTextBlock;

class CTextStyleFont {
 public:
  // The font of the block's style with its height scaled by
  // 127 x scale x 0.0075 (scale: the view scale in percent). A style index
  // outside the table throws std::invalid_argument.
  CTextStyleFont(CDC* dc, const TTextBlock& block, const CETextStyleMgr& styles, double scale,
                 bool centred);
  ~CTextStyleFont();
  CTextStyleFont(const CTextStyleFont&) = delete;
  CTextStyleFont& operator=(const CTextStyleFont&) = delete;

  const LOGFONTA& GetLogFont() const { return m_logFont; }
  // -lfHeight per line.
  int GetBlockHeight() const;
  // The lines from the top y downward, centred on x or starting there.
  void Draw(int x, int y);

  // Widths summed from the font's character widths (Windows-1252 bytes of
  // the UTF-8 lines; n counts UTF-8 bytes).
  int GetPrefixWidth(size_t line, size_t n);
  int GetLineWidth(size_t line);
  int GetMaxLineWidth();
  // Widths as the context measures the whole line.
  int GetLineExtent(size_t line);
  int GetMaxLineExtent();

  // The line at y (kept inside the block) and the byte index of the
  // character whose right edge first reaches x: -1 left of the text, the
  // line's length beyond its end.
  void HitTest(int x, int y, int& character, int& line);
  // Two one-pixel lines before the character, drawn with XOR: drawing the
  // caret twice restores the picture.
  void DrawCaret(int x, int y, size_t character, size_t line);
  // One rectangle per line touched, with the caller's pen, brush and
  // raster operation.
  void DrawSelection(int x, int y, size_t fromChar, size_t fromLine, size_t toChar, size_t toLine);

 private:
  void Select();
  void Deselect();
  void ComputeCharWidths();
  int CharWidth(const std::string& utf8Char) const;
  // The caret's line box: bottom and height.
  int LineBottom(int y, size_t line) const;
  int LineBoxHeight() const;

  CDC* m_dc;
  const TTextBlock& m_block;
  LOGFONTA m_logFont;
  bool m_centred;
  std::array<int, 256> m_widths{};
  bool m_widthsValid = false;
  CFont m_font;
  CFont* m_previousFont = nullptr;
  int m_nesting = 0;
};
