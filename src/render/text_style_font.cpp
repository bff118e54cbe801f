/*
 * Builds a scaled copy of a block style's font and uses it to draw, measure and hit-test on a
 * borrowed device context. Draw and GetLineExtent let the context work with the font selected,
 * whereas prefix widths, hit tests, the caret and selections share a table of 256 byte widths,
 * filled on first need. Select and Deselect bracket uses of the font and may nest. Without a
 * context the drawing calls return early and widths come out as 0.
 */
#include "render/text_style_font.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "model/text_style_mgr.h"
#include "notation/text_chunk.h"
#include "platform/codepage.h"

namespace {

// The UTF-8 characters of a line with their byte offsets.
template <class Visit>
void ForEachChar(const std::string& text, Visit visit) {
  size_t i = 0;
  while (i < text.size()) {
    size_t end = i + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    if (!visit(i, text.substr(i, end - i))) return;
    i = end;
  }
}

}  // namespace

CTextStyleFont::CTextStyleFont(CDC* dc, const TTextBlock& block, const CETextStyleMgr& styles,
                               double scale, bool centred)
    : m_dc(dc), m_block(block), m_logFont(styles.GetAt(block.style).font), m_centred(centred) {
  // The cast truncates toward zero: lfHeight -10 at scale 100 gives -952.5, stored as -952.
  m_logFont.lfHeight = static_cast<int32_t>(m_logFont.lfHeight * 127 * scale * 0.0075);
  m_font.CreateFontIndirect(&m_logFont);
}

// Deselects first, because a GDI font must not be deleted while a context still has it selected.
CTextStyleFont::~CTextStyleFont() {
  while (m_nesting > 0) Deselect();
  m_font.DeleteObject();
}

void CTextStyleFont::Select() {
  if (!m_dc) return;
  // Only the outermost call swaps fonts; a nested swap would overwrite m_previousFont with this
  // font and lose the caller's.
  if (m_nesting++ == 0) m_previousFont = m_dc->SelectObject(&m_font);
}

void CTextStyleFont::Deselect() {
  if (!m_dc || m_nesting == 0) return;
  if (--m_nesting == 0) m_dc->SelectObject(m_previousFont);
}

int CTextStyleFont::GetBlockHeight() const {
  return -m_logFont.lfHeight * static_cast<int>(m_block.lines.size());
}

void CTextStyleFont::Draw(int x, int y) {
  if (!m_dc) return;
  Select();
  const uint32_t align = m_dc->SetTextAlign(m_centred ? TA_BOTTOM | TA_CENTER : TA_BOTTOM);
  const int mode = m_dc->SetBkMode(TRANSPARENT);
  for (size_t i = 0; i < m_block.lines.size(); ++i)
    m_dc->TextOut(x, y - m_logFont.lfHeight * static_cast<int>(i + 1), m_block.lines[i]);
  m_dc->SetBkMode(mode);
  m_dc->SetTextAlign(align);
  Deselect();
}

void CTextStyleFont::ComputeCharWidths() {
  // Set before the query, so a null context or a failed call leaves zero widths that are not asked
  // for again.
  m_widthsValid = true;
  m_widths.fill(0);
  if (!m_dc) return;
  Select();
  std::array<ABC, 256> abc{};
  if (m_dc->GetCharABCWidths(0, 255, abc.data()))
    for (size_t c = 0; c < 256; ++c)
      m_widths[c] = abc[c].abcA + static_cast<int>(abc[c].abcB) + abc[c].abcC;
  Deselect();
}

int CTextStyleFont::CharWidth(const std::string& utf8Char) const {
  int width = 0;
  for (char byte : nv::Utf8ToCp1252(utf8Char)) width += m_widths[static_cast<unsigned char>(byte)];
  return width;
}

int CTextStyleFont::GetPrefixWidth(size_t line, size_t n) {
  if (line >= m_block.lines.size()) return 0;
  if (!m_widthsValid) ComputeCharWidths();
  int width = 0;
  ForEachChar(m_block.lines[line], [&](size_t at, const std::string& ch) {
    // A character counts once its first byte lies before n, so an n inside a multi-byte character
    // includes it whole.
    if (at >= n) return false;
    width += CharWidth(ch);
    return true;
  });
  return width;
}

int CTextStyleFont::GetLineWidth(size_t line) {
  return line < m_block.lines.size() ? GetPrefixWidth(line, m_block.lines[line].size()) : 0;
}

int CTextStyleFont::GetMaxLineWidth() {
  int widest = 0;
  for (size_t i = 0; i < m_block.lines.size(); ++i) widest = std::max(widest, GetLineWidth(i));
  return widest;
}

int CTextStyleFont::GetLineExtent(size_t line) {
  if (!m_dc || line >= m_block.lines.size()) return 0;
  Select();
  const int width = m_dc->GetTextExtent(m_block.lines[line]).cx;
  Deselect();
  return width;
}

int CTextStyleFont::GetMaxLineExtent() {
  int widest = 0;
  for (size_t i = 0; i < m_block.lines.size(); ++i) widest = std::max(widest, GetLineExtent(i));
  return widest;
}

void CTextStyleFont::HitTest(int x, int y, int& character, int& line) {
  // At least 1, so that a height truncated to 0 cannot divide by zero.
  const int h = std::max(1, std::abs(m_logFont.lfHeight));
  const int lines = static_cast<int>(m_block.lines.size());
  line = std::clamp(y / h, 0, std::max(0, lines - 1));
  if (x <= 0 || lines == 0) {
    character = -1;
    return;
  }
  if (!m_widthsValid) ComputeCharWidths();
  const std::string& text = m_block.lines[static_cast<size_t>(line)];
  character = static_cast<int>(text.size());
  int right = 0;
  ForEachChar(text, [&](size_t at, const std::string& ch) {
    // With widths of 10, x = 15 passes the first character (10) and stops at the second (20),
    // giving byte 1.
    right += CharWidth(ch);
    if (right < x) return true;
    character = static_cast<int>(at);
    return false;
  });
}

int CTextStyleFont::LineBottom(int y, size_t line) const {
  const int h = std::abs(m_logFont.lfHeight);
  return y + h / 10 + h * static_cast<int>(line + 1);
}

int CTextStyleFont::LineBoxHeight() const {
  const int h = std::abs(m_logFont.lfHeight);
  return h + h / 5;
}

void CTextStyleFont::DrawCaret(int x, int y, size_t character, size_t line) {
  if (!m_dc) return;
  const int cx = x + GetPrefixWidth(line, character) - 1;
  const int bottom = LineBottom(y, line);
  const int top = bottom - LineBoxHeight();
  CPen pen(PS_SOLID, 1, RGB(255, 255, 255));
  CBrush brush(RGB(255, 255, 255));
  CPen* previousPen = m_dc->SelectObject(&pen);
  CBrush* previousBrush = m_dc->SelectObject(&brush);
  // XOR with white inverts the pixels, so a second identical call undoes the first.
  const int rop = m_dc->SetROP2(R2_XORPEN);
  for (int column : {cx, cx + 1}) {
    m_dc->MoveTo(column, bottom);
    m_dc->LineTo(column, top);
  }
  m_dc->SetROP2(rop);
  m_dc->SelectObject(previousBrush);
  m_dc->SelectObject(previousPen);
}

void CTextStyleFont::DrawSelection(int x, int y, size_t fromChar, size_t fromLine, size_t toChar,
                                   size_t toLine) {
  if (!m_dc || m_block.lines.empty()) return;
  // The empty check above must come first, as size() - 1 would wrap around for no lines.
  toLine = std::min(toLine, m_block.lines.size() - 1);
  for (size_t line = fromLine; line <= toLine; ++line) {
    const size_t start = line == fromLine ? fromChar : 0;
    const size_t end = line == toLine ? toChar : m_block.lines[line].size();
    const int bottom = LineBottom(y, line);
    m_dc->Rectangle(x + GetPrefixWidth(line, start), bottom - LineBoxHeight(),
                    x + GetPrefixWidth(line, end), bottom);
  }
}
