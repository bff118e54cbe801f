#pragma once
// The text of the box in which free text and lyrics are typed into the score
// view: lines of UTF-8 text with a caret and a selection, edited by keys,
// typed characters and pasted text. Only characters that a VAZ file can
// hold (Windows-1252, no control characters) go in. Columns are byte
// offsets that always stand at the start of a character.
#include <cstdint>
#include <string>
#include <string_view>

#include "notation/text_chunk.h"
#include "platform/geometry.h"

class CDC;
class CETextStyleMgr;

class InPlaceTextEditor {
 public:
  // Virtual keys the box handles.
  enum Key : int {
    kBack = 8,
    kReturn = 13,
    kPageUp = 0x21,
    kPageDown = 0x22,
    kEnd = 0x23,
    kHome = 0x24,
    kLeft = 0x25,
    kUp = 0x26,
    kRight = 0x27,
    kDown = 0x28,
    kDelete = 0x2E,
  };
  struct TCaret {
    int32_t line = 0;
    int32_t column = 0;
    auto operator<=>(const TCaret&) const = default;
  };

  // One empty line, style 0, caret at the start.
  InPlaceTextEditor() = default;
  // A box at the device point for a view at the scale (percent).
  InPlaceTextEditor(CPoint anchor, double viewScale)
      : m_boxAnchor(anchor),
        m_rect(anchor.x, anchor.y, anchor.x + 100, anchor.y + 100),
        m_viewScale(viewScale) {}
  // The block to edit; the caret is clamped into it.
  void SetTextBlock(const TTextBlock& block);
  // A style chosen for the box (the text stays as it is).
  void SetStyle(int32_t style) { m_block.style = style; }
  const TTextBlock& GetTextBlock() const { return m_block; }
  bool IsModified() const { return m_modified; }
  void SetModified(bool modified) { m_modified = modified; }
  // Lyrics: the character that ended the syllable.
  char GetSeparator() const { return m_separator; }
  void SetSeparator(char separator) { m_separator = separator; }

  // A key of the box (with Shift extending the selection); always true.
  bool HandleKey(int key, bool shift);
  // False for a character a VAZ file cannot hold: below 32, 127, a C1
  // control or one without a Windows-1252 byte.
  bool InsertChar(char32_t character);
  void Backspace(bool force);
  void Delete();
  void NewLine();
  void CaretLeft();
  void CaretRight();
  void DeleteSelection();
  void ClampCaret();
  // Start and end of the selection in text order.
  std::pair<TCaret, TCaret> GetOrderedSelection() const;
  bool HasSelection() const { return m_anchor != m_end; }
  // The selected text, lines joined by CR LF.
  std::string GetSelectedText() const;
  // Clipboard text typed in: a line feed breaks the line, other control
  // characters (the carriage return) are dropped, and so is what a VAZ
  // file cannot hold.
  void PasteText(std::string_view utf8);
  bool IsCaretAtStart() const { return m_caret.line == 0 && m_caret.column == 0; }
  bool IsCaretAtEnd() const;

  // ---- on the screen (device units). The rectangle follows the text at
  // every Draw; the Lyric style (index 1) centres the box on its anchor.
  CPoint GetAnchor() const { return m_boxAnchor; }
  const CRect& GetRect() const { return m_rect; }
  double GetViewScale() const { return m_viewScale; }
  // The rectangle measured again from the text.
  void UpdateRect(CDC& dc, const CETextStyleMgr& styles);
  // Selection (grey), text and, when asked, the caret.
  void Draw(CDC& dc, const CETextStyleMgr& styles, bool withCaret);
  void DrawCaret(CDC& dc, const CETextStyleMgr& styles);
  // Whether the point lies in the box; inside, the caret goes to the
  // character there and the selection starts (start) or extends to it.
  bool HitTest(CDC& dc, const CETextStyleMgr& styles, CPoint point, bool start);
  // A mouse move with the left button held extends the selection.
  void TrackMouse(CDC& dc, const CETextStyleMgr& styles, CPoint point, bool leftButton) {
    if (leftButton) HitTest(dc, styles, point, false);
  }

  TCaret GetCaret() const { return m_caret; }
  void SetCaret(TCaret caret) {
    m_caret = caret;
    ClampCaret();
  }
  TCaret GetSelectionAnchor() const { return m_anchor; }
  TCaret GetSelectionEnd() const { return m_end; }

 private:
  std::string& Line(int32_t line) { return m_block.lines[static_cast<size_t>(line)]; }
  const std::string& Line(int32_t line) const { return m_block.lines[static_cast<size_t>(line)]; }
  int32_t LineLength(int32_t line) const { return static_cast<int32_t>(Line(line).size()); }
  int32_t LastLine() const { return static_cast<int32_t>(m_block.lines.size()) - 1; }
  void ClearSelection() { m_anchor = m_end = TCaret{}; }

  CPoint m_boxAnchor;
  CRect m_rect;
  double m_viewScale = 100.0;
  TTextBlock m_block;
  TCaret m_caret;
  TCaret m_anchor;
  TCaret m_end;
  bool m_modified = false;
  char m_separator = ' ';
};
