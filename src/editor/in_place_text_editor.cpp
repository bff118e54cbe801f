/*
 * Edits a block of text lines through a caret and a selection held as two ends, and draws the
 * result. Keys, typed characters and pasted text come down to a few edits at the caret, which
 * finish with ClampCaret putting it back on an existing line and at the start of a character.
 * Lines are indexed without a check, so SetTextBlock and ClampCaret keep at least one in the
 * block. Drawing measures the box into m_rect, and HitTest relies on that, so a Draw or UpdateRect
 * must come before mouse hits are tested.
 */
#include "editor/in_place_text_editor.h"

#include <algorithm>
#include <climits>

#include "model/text_style_mgr.h"
#include "platform/codepage.h"
#include "platform/draw/dc.h"
#include "render/text_style_font.h"

namespace {

bool IsContinuationByte(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The UTF-8 form of a code point; empty for one outside Unicode.
std::string EncodeUtf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    if (c >= 0xD800 && c < 0xE000) return {};
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x110000) {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// Whether a VAZ file keeps the character: printable, with a Windows-1252
// byte (a save would turn anything else into '?').
bool IsStorable(char32_t c, const std::string& utf8) {
  if (c < 32 || c == 127 || (c >= 0x80 && c < 0xA0) || utf8.empty()) return false;
  // A character without a Windows-1252 byte does not survive the trip there and back. The euro
  // sign does, although its code point, U+20AC, is above 255.
  return nv::Cp1252ToUtf8(nv::Utf8ToCp1252(utf8)) == utf8;
}

// Decodes the UTF-8 sequence at `at` and moves past it; malformed bytes
// decode as U+FFFD one at a time.
char32_t NextCodePoint(std::string_view text, size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at++]);
  int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  if (lead >= 0x80 && extra == 0) return 0xFFFD;
  char32_t c = extra == 3   ? lead & 0x07
               : extra == 2 ? lead & 0x0F
               : extra == 1 ? lead & 0x1F
                            : lead;
  for (; extra > 0; --extra) {
    // The byte that breaks a sequence is not consumed: E2 82 41 gives U+FFFD and leaves `at` on
    // 41, so the A is still read.
    if (at >= text.size() || !IsContinuationByte(text[at])) return 0xFFFD;
    c = (c << 6) | (static_cast<unsigned char>(text[at++]) & 0x3F);
  }
  return c;
}

// The Lyric style: its boxes stand centred on the syllable's place.
constexpr int32_t kBoxLyricStyle = 1;
// Selected text stands on light grey.
constexpr COLORREF kBoxSelectionColour = 0xAAAAAA;

// The block as the font draws it: a style the score does not have (left by
// a removed style) draws in style 0 rather than failing.
TTextBlock BoxDrawnBlock(const TTextBlock& block, const CETextStyleMgr& styles) {
  // Only the copy gets style 0; m_block keeps its number. The caller must have checked that there
  // is a style at all.
  TTextBlock drawn = block;
  if (drawn.style < 0 || drawn.style >= styles.GetSize()) drawn.style = 0;
  return drawn;
}

}  // namespace

void InPlaceTextEditor::UpdateRect(CDC& dc, const CETextStyleMgr& styles) {
  if (styles.GetSize() == 0) return;
  const TTextBlock block = BoxDrawnBlock(m_block, styles);
  CTextStyleFont font(&dc, block, styles, m_viewScale, false);
  const int32_t width = font.GetMaxLineWidth();
  // With the anchor at x 200 and a width of 60, a lyric box runs from 170 to 235 and another one
  // from 200 to 265.
  m_rect.left = m_block.style == kBoxLyricStyle ? m_boxAnchor.x - width / 2 : m_boxAnchor.x;
  m_rect.top = m_boxAnchor.y;
  m_rect.right = m_rect.left + width + 5;
  m_rect.bottom = m_rect.top + font.GetBlockHeight();
}

void InPlaceTextEditor::Draw(CDC& dc, const CETextStyleMgr& styles, bool withCaret) {
  if (styles.GetSize() == 0) return;
  UpdateRect(dc, styles);
  const TTextBlock block = BoxDrawnBlock(m_block, styles);
  CTextStyleFont font(&dc, block, styles, m_viewScale, false);
  if (HasSelection()) {
    const auto [start, end] = GetOrderedSelection();
    CPen pen(PS_SOLID, 1, kBoxSelectionColour);
    CBrush brush(kBoxSelectionColour);
    // The old pen and brush go back before the new ones are destroyed at the end of the block. The
    // selection is painted first so that the text stands on it.
    CPen* previousPen = dc.SelectObject(&pen);
    CBrush* previousBrush = dc.SelectObject(&brush);
    font.DrawSelection(m_rect.left, m_rect.top, static_cast<size_t>(start.column),
                       static_cast<size_t>(start.line), static_cast<size_t>(end.column),
                       static_cast<size_t>(end.line));
    dc.SelectObject(previousBrush);
    dc.SelectObject(previousPen);
  }
  const COLORREF colour = dc.SetTextColor(styles.GetAt(block.style).color);
  font.Draw(m_rect.left, m_rect.top);
  dc.SetTextColor(colour);
  if (withCaret)
    font.DrawCaret(m_rect.left, m_rect.top, static_cast<size_t>(m_caret.column),
                   static_cast<size_t>(m_caret.line));
}

void InPlaceTextEditor::DrawCaret(CDC& dc, const CETextStyleMgr& styles) {
  if (styles.GetSize() == 0) return;
  UpdateRect(dc, styles);
  const TTextBlock block = BoxDrawnBlock(m_block, styles);
  CTextStyleFont(&dc, block, styles, m_viewScale, false)
      .DrawCaret(m_rect.left, m_rect.top, static_cast<size_t>(m_caret.column),
                 static_cast<size_t>(m_caret.line));
}

bool InPlaceTextEditor::HitTest(CDC& dc, const CETextStyleMgr& styles, CPoint point, bool start) {
  if (!m_rect.PtInRect(point) || styles.GetSize() == 0) return false;
  const TTextBlock block = BoxDrawnBlock(m_block, styles);
  int character = 0;
  int line = 0;
  CTextStyleFont(&dc, block, styles, m_viewScale, false)
      .HitTest(point.x - m_rect.left, point.y - m_rect.top, character, line);
  m_caret = {line, std::max(character, 0)};
  ClampCaret();
  // A press collapses the selection onto the caret; a drag leaves m_anchor where the press put it
  // and moves m_end alone.
  if (start) m_anchor = m_caret;
  m_end = m_caret;
  return true;
}

void InPlaceTextEditor::SetTextBlock(const TTextBlock& block) {
  m_block = block;
  if (m_block.lines.empty()) m_block.lines.emplace_back();
  ClampCaret();
}

void InPlaceTextEditor::ClampCaret() {
  if (m_block.lines.empty()) m_block.lines.emplace_back();
  m_caret.line = std::clamp(m_caret.line, 0, LastLine());
  m_caret.column = std::clamp(m_caret.column, 0, LineLength(m_caret.line));
  // Never inside a character.
  const std::string& line = Line(m_caret.line);
  // A column of 1 in a line that starts with é falls on its second byte and goes back to 0.
  while (m_caret.column > 0 && m_caret.column < LineLength(m_caret.line) &&
         IsContinuationByte(line[static_cast<size_t>(m_caret.column)]))
    --m_caret.column;
}

bool InPlaceTextEditor::HandleKey(int key, bool shift) {
  // The selection must start where the caret stands before the key moves it.
  if (shift && !HasSelection()) m_anchor = m_end = m_caret;
  bool handled = true;
  switch (key) {
    case kBack: Backspace(false); break;
    case kReturn: NewLine(); break;
    case kEnd: m_caret.column = INT32_MAX; break;
    case kPageDown: m_caret.line = INT32_MAX; break;
    case kHome: m_caret.column = 0; break;
    case kPageUp: m_caret.line = 0; break;
    case kLeft: CaretLeft(); break;
    case kUp: --m_caret.line; break;
    case kRight: CaretRight(); break;
    case kDown: ++m_caret.line; break;
    case kDelete: Delete(); break;
    default: handled = false; break;
  }
  ClampCaret();
  if (shift)
    m_end = m_caret;
  else if (handled)
    ClearSelection();
  return true;
}

bool InPlaceTextEditor::InsertChar(char32_t character) {
  const std::string utf8 = EncodeUtf8(character);
  // Refused before anything changes, so the selection and the modified flag stay as they were.
  if (!IsStorable(character, utf8)) return false;
  m_modified = true;
  if (HasSelection()) DeleteSelection();
  Line(m_caret.line).insert(static_cast<size_t>(m_caret.column), utf8);
  m_caret.column += static_cast<int32_t>(utf8.size());
  ClampCaret();
  return true;
}

void InPlaceTextEditor::Backspace(bool force) {
  m_modified = true;
  // DeleteSelection passes force while the selection still exists; without it the two would call
  // each other without end.
  if (force || !HasSelection()) {
    if (m_caret.column == 0) {
      if (m_caret.line > 0) {
        // The caret takes the old end of the upper line before the join: with "ab" over "cd" it
        // lands at column 2 of "abcd".
        --m_caret.line;
        m_caret.column = LineLength(m_caret.line);
        m_block.JoinLines(static_cast<size_t>(m_caret.line));
      }
    } else {
      CaretLeft();
      m_block.DeleteChar(static_cast<size_t>(m_caret.column), static_cast<size_t>(m_caret.line));
    }
  } else {
    DeleteSelection();
  }
  ClampCaret();
}

void InPlaceTextEditor::Delete() {
  m_modified = true;
  if (HasSelection()) {
    DeleteSelection();
  } else if (m_caret.column < LineLength(m_caret.line)) {
    m_block.DeleteChar(static_cast<size_t>(m_caret.column), static_cast<size_t>(m_caret.line));
  } else if (m_caret.line < LastLine()) {
    m_block.JoinLines(static_cast<size_t>(m_caret.line));
  }
  ClampCaret();
}

void InPlaceTextEditor::NewLine() {
  m_modified = true;
  if (HasSelection()) DeleteSelection();
  m_block.SplitLine(static_cast<size_t>(m_caret.column), static_cast<size_t>(m_caret.line));
  ++m_caret.line;
  m_caret.column = 0;
  ClampCaret();
}

void InPlaceTextEditor::CaretLeft() {
  if (m_caret.column > 0) {
    const std::string& line = Line(m_caret.line);
    // From the end of "aé" the column goes 3, 2, 1, passing the continuation byte at 2.
    do {
      --m_caret.column;
    } while (m_caret.column > 0 && IsContinuationByte(line[static_cast<size_t>(m_caret.column)]));
  } else if (m_caret.line > 0) {
    --m_caret.line;
    m_caret.column = LineLength(m_caret.line);
  }
  ClampCaret();
}

void InPlaceTextEditor::CaretRight() {
  const int32_t length = LineLength(m_caret.line);
  if (m_caret.column >= length && m_caret.line < LastLine()) {
    ++m_caret.line;
    m_caret.column = 0;
  } else if (m_caret.column < length) {
    const std::string& line = Line(m_caret.line);
    do {
      ++m_caret.column;
    } while (m_caret.column < length &&
             IsContinuationByte(line[static_cast<size_t>(m_caret.column)]));
  }
  ClampCaret();
}

std::pair<InPlaceTextEditor::TCaret, InPlaceTextEditor::TCaret>
InPlaceTextEditor::GetOrderedSelection() const {
  // TCaret compares line before column, so a selection dragged backwards is swapped here.
  return m_end < m_anchor ? std::pair{m_end, m_anchor} : std::pair{m_anchor, m_end};
}

void InPlaceTextEditor::DeleteSelection() {
  m_modified = true;
  const auto [start, end] = GetOrderedSelection();
  m_caret = end;
  ClampCaret();
  TCaret reached = start;
  reached.line = std::clamp(reached.line, 0, LastLine());
  while (reached < m_caret) Backspace(true);
  ClearSelection();
}

std::string InPlaceTextEditor::GetSelectedText() const {
  auto [start, end] = GetOrderedSelection();
  std::string text;
  // A selection from column 1 of "ab" to column 1 of the "cd" below gives b, CR LF, c; with equal
  // ends the result is empty.
  for (int32_t line = std::max(start.line, 0); line <= std::min(end.line, LastLine()); ++line) {
    const std::string& content = Line(line);
    const auto from =
        static_cast<size_t>(line == start.line ? std::clamp(start.column, 0, LineLength(line)) : 0);
    const auto to = line == end.line
                        ? static_cast<size_t>(std::clamp(end.column, 0, LineLength(line)))
                        : content.size();
    if (line > start.line) text += "\r\n";
    if (to > from) text += content.substr(from, to - from);
  }
  return text;
}

void InPlaceTextEditor::PasteText(std::string_view utf8) {
  m_modified = true;
  for (size_t at = 0; at < utf8.size();) {
    // Moves at least one byte on, which is what ends the loop. The U+FFFD of malformed bytes is
    // then refused by InsertChar, and the first character that goes in replaces the selection.
    const char32_t c = NextCodePoint(utf8, at);
    if (c == '\n')
      NewLine();
    else if (c >= 32)
      InsertChar(c);
  }
}

bool InPlaceTextEditor::IsCaretAtEnd() const {
  return m_caret.line == LastLine() && m_caret.column == LineLength(m_caret.line);
}
