// The edit context's text box: free text and lyrics typed into the score
// view. A lyric box walks from event to event along the staff; every
// syllable it leaves is written back as one step.
#include <algorithm>

#include "editor/measure_symbol_editing.h"
#include "editor/score_edit_context.h"
#include "editor/score_edit_view.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "notation/text_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "platform/draw/clipboard.h"
#include "platform/draw/dc.h"
#include "platform/string_ids.h"
#include "render/display_list.h"
#include "render/page_breaking.h"
#include "render/score_page_layout.h"
#include "render/staff_line_layout.h"
#include "render/system_line_layout.h"
#include "render/text_style_font.h"
#include "render/text_style_measure.h"

namespace {

// The text style of lyric boxes.
constexpr int32_t kTextBoxLyricStyle = 1;
// Where lyric lines hang from when the staff line names no place.
constexpr uint32_t kTextBoxLyricPosition = 0x8000000 - 8 * 256;

// Both ends belong to the range. The kinds run on without gaps, one per verse, as the verse is
// computed throughout as kind minus kFirstLyricBox.
bool IsLyricBoxKind(int kind) {
  return kind >= CScoreEditContext::kFirstLyricBox && kind <= CScoreEditContext::kLastLyricBox;
}

}  // namespace

// ---------------------------------------------------------------- opening

void CScoreEditContext::StartCaret() {
  // The caret is shown at once instead of at the next timer tick. Keys and clicks come through
  // here too, so it stays visible while the user works.
  m_caretOn = true;
  if (m_pView) m_pView->StartTimer(kCaretTimer, kCaretPeriod);
}

void CScoreEditContext::RepaintTextBox() {
  if (m_pView) m_pView->RepaintOverlay();
}

void CScoreEditContext::OpenTextBoxAt(const TScaledPoint& point, int kind) {
  // An open box is written back first, as the members set below would otherwise replace its kind
  // and chunk before its text was stored.
  if (m_pTextBox) CloseTextBox(true);
  TrackHover(point, true, 1);
  EnsurePositionCurrent();
  m_textBoxKind = kind;
  // New text has no chunk yet; one is inserted by CloseTextBox, and only if something was typed.
  m_pTextBoxChunk = nullptr;
  m_pTextBox = std::make_unique<InPlaceTextEditor>(point.scaled, GetZoom());
  StartCaret();
  RepaintTextBox();
}

// Opens the box over an existing text and answers whether the click placed the caret in it. An
// item that is no text returns before an open box is touched.
bool CScoreEditContext::OpenTextBoxOnText(CPoint device, TDisplayListItem* item) {
  auto* text = item ? dynamic_cast<CTextChunk*>(item->chunk) : nullptr;
  auto* staffLine = item ? static_cast<CStaffLineLayout*>(item->staffLine) : nullptr;
  if (!text || !staffLine) return false;
  // Passing false keeps RefreshPosition from running here, while item and staffLine are still to
  // be used below.
  if (m_pTextBox) CloseTextBox(false);
  EnsurePositionCurrent();
  m_textBoxKind = kTextObjectBox;
  m_pTextBoxChunk = text;
  // Stays set until CloseTextBox clears it, so every way out of the box has to go through there.
  text->SetEditing(true);
  m_pTouched = item;
  const CRect staff = GetStaffLineRect(staffLine);
  m_painter.SetCurrentStaff(staffLine);
  // The item's left edge counts from the staff line's, and the zoom is a percentage: 200 at zoom
  // 150 lies 300 pixels right of staff.left.
  const CPoint anchor(staff.left + static_cast<int32_t>(item->left * GetZoom() * 0.01),
                      m_painter.PositionWordToY(text->GetPositionWord()));
  m_pTextBox = std::make_unique<InPlaceTextEditor>(anchor, GetZoom());
  m_pTextBox->SetTextBlock(text->GetTextBlock());
  // This device context has no image behind it; it serves only to measure text.
  CDC measure(static_cast<QImage*>(nullptr));
  // The rectangle has to be computed from the text before the click can be tested against it.
  m_pTextBox->UpdateRect(measure, m_score.GetTextStyles());
  const bool placed = m_pTextBox->HitTest(measure, m_score.GetTextStyles(), device, true);
  StartCaret();
  RepaintTextBox();
  return placed;
}

// Opens the box on one verse of an event. The kind carries the verse: kFirstLyricBox + 2 is verse
// 2, two line heights below verse 0.
bool CScoreEditContext::OpenLyricBox(TDisplayListItem* item, int kind, bool caretAtEnd) {
  auto* event = item ? dynamic_cast<CVerticalEventChunk*>(item->chunk) : nullptr;
  auto* staffLine = item ? static_cast<CStaffLineLayout*>(item->staffLine) : nullptr;
  if (!event || !staffLine || !IsLyricBoxKind(kind)) return false;
  if (m_pTextBox) CloseTextBox(false);
  EnsurePositionCurrent();
  const int32_t verse = kind - kFirstLyricBox;
  m_textBoxKind = kind;
  m_pTextBoxChunk = event;
  m_pTouched = item;
  // The verse's line: lines of the Lyric style's height under the staff
  // line's lyric position.
  CDC measure(static_cast<QImage*>(nullptr));
  const CETextStyleMgr& styles = m_score.GetTextStyles();
  // The height stays 0 if the score has no Lyric style, and all verses then open at the same
  // height.
  int32_t lineHeight = 0;
  if (styles.GetSize() > kTextBoxLyricStyle) {
    const TTextBlock one{{std::string()}, kTextBoxLyricStyle};
    lineHeight = CTextStyleFont(&measure, one, styles, GetZoom(), false).GetBlockHeight();
  }
  // A position of 0 means the staff line names none, and the default is used.
  const int32_t position = staffLine->GetLyricPosition();
  m_painter.SetCurrentStaff(staffLine);
  const int32_t y = m_painter.PositionWordToY(position != 0 ? static_cast<uint32_t>(position)
                                                            : kTextBoxLyricPosition) +
                    verse * lineHeight;
  const TLyric lyric = event->GetLyric(verse);
  // Marks the verse as being edited; CloseTextBox sets it back to -1.
  event->SetEditedVerse(verse);
  const CRect staff = GetStaffLineRect(staffLine);
  // The anchor uses the item's value, not its left edge as for text objects, but is scaled by the
  // zoom in the same way.
  const CPoint anchor(staff.left + static_cast<int32_t>(item->value * GetZoom() * 0.01), y);
  m_pTextBox = std::make_unique<InPlaceTextEditor>(anchor, GetZoom());
  m_pTextBox->SetTextBlock(TTextBlock{{lyric.text}, kTextBoxLyricStyle});
  // An event without a lyric starts with a blank, the separator that joins it to nothing.
  m_pTextBox->SetSeparator(lyric.empty ? ' ' : lyric.separator);
  // Used when the box arrives from the event after this one, so that moving left continues at the
  // end of the syllable.
  if (caretAtEnd) m_pTextBox->SetCaret({0, static_cast<int32_t>(lyric.text.size())});
  m_pTextBox->UpdateRect(measure, styles);
  StartCaret();
  RepaintTextBox();
  return true;
}

// ---------------------------------------------------------------- closing

CVerticalEventChunk* CScoreEditContext::LyricBoxEvent() const {
  // Answers null for the other box kinds and when no chunk is held, so callers need just one test
  // to know that a lyric is being edited.
  return IsLyricBoxKind(m_textBoxKind) ? dynamic_cast<CVerticalEventChunk*>(m_pTextBoxChunk)
                                       : nullptr;
}

// Writes the text back according to the box's kind, then resets the shared state. With relayout
// false the caller has to refresh the position itself, as the lyric navigation does.
void CScoreEditContext::CloseTextBox(bool relayout) {
  if (!m_pTextBox) return;
  // The box leaves the member first, so the calls below find no open box should they come back to
  // this object. The local keeps it alive to the end, which block needs because it refers into it.
  std::unique_ptr<InPlaceTextEditor> box = std::move(m_pTextBox);
  const TTextBlock& block = box->GetTextBlock();
  if (m_textBoxKind == kNewTextBox) {
    // Empty text, or a position without a staff line, inserts nothing.
    if (!block.IsEmpty() && EnsurePositionCurrent() && m_pStaffLine) {
      m_painter.SetCurrentStaff(m_pStaffLine);
      // Turns the box's top back into a staff position, the reverse of PositionWordToY, so the
      // painter must know the staff line first.
      const uint32_t positionWord = m_painter.YToPositionWord(box->GetRect().top, false, 0);
      TScaledPoint left;
      left.SetFromDevice(box->GetRect().TopLeft(), GetZoom());
      SymbolEditor().InsertTextAt(*m_pStaffLine, StaffLineX(left, m_pStaffLine), positionWord,
                                  block);
    }
  } else if (m_textBoxKind == kTextObjectBox) {
    if (auto* text = dynamic_cast<CTextChunk*>(m_pTextBoxChunk)) {
      text->SetEditing(false);
      // Text that was emptied deletes its chunk; text equal to the old one is not written, so
      // opening and closing a box leaves no undo entry.
      if (block.IsEmpty())
        text->DeleteWithUndo(m_manager);
      else if (!(block == text->GetTextBlock()))
        text->SetTextWithUndo(&m_manager, block);
    }
    if (m_pTouched && m_pTouched->chunk) m_pTouched->chunk->Unmark();
    m_pTouched = nullptr;
  } else if (CVerticalEventChunk* event = LyricBoxEvent()) {
    const int32_t verse = m_textBoxKind - kFirstLyricBox;
    // An untouched syllable is not written. Where the caller has already begun a step, this one
    // nests inside it.
    if (box->IsModified()) {
      m_manager.Begin(IDS_SET_LYRIC);
      // A lyric is a single line, so only the first line of the block is stored.
      event->SetLyricTextWithUndo(m_manager, verse, block.lines.empty() ? "" : block.lines[0],
                                  box->GetSeparator());
      m_manager.End();
    }
    event->SetEditedVerse(-1);
    if (m_pTouched && m_pTouched->chunk) m_pTouched->chunk->Unmark();
  }
  // Reset only now, because the branches above still read the kind and the chunk.
  m_textBoxKind = kNoTextBox;
  m_pTextBoxChunk = nullptr;
  m_caretOn = false;
  if (m_pView) m_pView->StopTimer(kCaretTimer);
  // The written text is measured anew before the layout takes its size.
  PrepareScoreLayout(m_score);
  UpdateAllViews();
  if (relayout) RefreshPosition();
}

// ---------------------------------------------------------------- lyric navigation

TDisplayListItem* CScoreEditContext::FindItemOf(const CChunk& chunk) {
  // Finds the display item of a chunk. If it has none yet, the unbuilt staff lines of the whole
  // part are built and it is asked again; null means the chunk is not shown on any of them.
  if (TDisplayListItem* item = chunk.GetFirstDisplayItem()) return item;
  EnsurePositionCurrent();
  const CPartPages* pages = m_pPart ? GetPartPages(*m_pPart) : nullptr;
  if (!pages) return nullptr;
  for (const auto& page : pages->GetPages())
    for (const auto& line : page->GetLines())
      for (const auto& staffLine : line->GetStaffLines())
        if (!staffLine->AreItemsBuilt()) staffLine->BuildDisplayList(line->GetBarEntries(), false);
  return chunk.GetFirstDisplayItem();
}

bool CScoreEditContext::MoveLyricBoxTo(CVerticalEventChunk* event, int kind, bool caretAtEnd) {
  // The closed box changed the syllable's width: the part is laid out
  // again, which also gives an event of a line not laid out yet its item.
  RefreshPosition();
  // The position is brought up to date even when there is no event to move to. The item is looked
  // up only afterwards, since a new layout can replace the items.
  ForceResolve();
  if (!event) return false;
  TDisplayListItem* item = FindItemOf(*event);
  // From here on a false answer means that the old box is closed and no new one was opened.
  if (!item) return false;
  if (m_pView) MakeItemCurrentInView(item, false, false);
  SelectItem(item);
  return OpenLyricBox(item, kind, caretAtEnd);
}

// Every key is consumed while a box is open. In a lyric box, some keys leave the syllable when the
// caret stands at its edge; the rest go to the box itself.
bool CScoreEditContext::OnKeyDown(int key, bool shift) {
  if (!m_pTextBox) return false;
  // This key does not discard anything: closing writes the typed text back.
  if (key == 27) {
    CloseTextBox(true);
    return true;
  }
  if (CVerticalEventChunk* event = LyricBoxEvent()) {
    // Event and kind are kept in locals because CloseTextBox clears the members they come from,
    // and the move to the next box needs both.
    const int kind = m_textBoxKind;
    const int32_t verse = kind - kFirstLyricBox;
    const bool atStart = m_pTextBox->IsCaretAtStart();
    switch (key) {
      case InPlaceTextEditor::kBack:
      case InPlaceTextEditor::kLeft:
        // Inside the syllable the key is left to HandleKey below.
        if (!atStart) break;
        // The step spans the closing and the change to the previous event, so both are undone
        // together.
        m_manager.Begin(IDS_SET_LYRIC);
        CloseTextBox(false);
        if (CVerticalEventChunk* previous = event->GetPrevVe()) {
          // Backspace at the start also cuts the join to the previous syllable: "Win" with '-'
          // becomes "Win" with a blank. The left key moves without changing it.
          if (key == InPlaceTextEditor::kBack) {
            TLyric lyric = previous->GetLyric(verse);
            if (!lyric.empty && lyric.separator != ' ') {
              lyric.separator = ' ';
              previous->SetLyricWithUndo(m_manager, verse, lyric);
            }
          }
          MoveLyricBoxTo(previous, kind, true);
        } else {
          RefreshPosition();
        }
        m_manager.End();
        return true;
      case InPlaceTextEditor::kReturn: {
        // Goes to the start of the next verse: the first event found in the staff line's measures,
        // passing over measures without one. On the last verse the box just closes.
        CloseTextBox(false);
        CVerticalEventChunk* first = nullptr;
        if (kind < kLastLyricBox && m_pStaffLine)
          for (CMeasure* measure : m_pStaffLine->GetMeasures())
            if (!first && measure) first = measure->GetNextVerticalEvent(nullptr);
        if (first)
          MoveLyricBoxTo(first, kind + 1, false);
        else
          RefreshPosition();
        return true;
      }
      case InPlaceTextEditor::kUp:
      case InPlaceTextEditor::kDown: {
        const int next = key == InPlaceTextEditor::kUp ? kind - 1 : kind + 1;
        // Beyond the first or last verse the box stays open, and the key is still consumed.
        if (IsLyricBoxKind(next)) {
          CloseTextBox(false);
          MoveLyricBoxTo(event, next, false);
        }
        return true;
      }
      case InPlaceTextEditor::kRight:
        if (!m_pTextBox->IsCaretAtEnd()) break;
        m_manager.Begin(IDS_SET_LYRIC);
        CloseTextBox(false);
        if (CVerticalEventChunk* next = event->GetNextVe())
          MoveLyricBoxTo(next, kind, false);
        else
          RefreshPosition();
        m_manager.End();
        return true;
      default: break;
    }
  }
  m_pTextBox->HandleKey(key, shift);
  StartCaret();
  RepaintTextBox();
  return true;
}

// Takes a typed character. In a lyric box, tab, blank, hyphen and underscore end the syllable and
// move on; in other boxes they are ordinary input.
bool CScoreEditContext::OnChar(char32_t character) {
  if (!m_pTextBox) return false;
  CVerticalEventChunk* event = LyricBoxEvent();
  const bool endsSyllable =
      character == '\t' || character == ' ' || character == '-' || character == '_';
  if (!event || !endsSyllable) {
    if (m_pTextBox->InsertChar(character)) RepaintTextBox();
    return true;
  }
  const int kind = m_textBoxKind;
  const int32_t verse = kind - kFirstLyricBox;
  const auto separator = static_cast<char>(character);
  // Set before the box is closed, as CloseTextBox stores the separator together with the text.
  m_pTextBox->SetSeparator(separator);
  // A hyphen or underscore alone is a syllable of its own.
  const bool typedItself =
      (separator == '-' || separator == '_') && m_pTextBox->GetTextBlock().lines[0].empty();
  if (typedItself) m_pTextBox->InsertChar(character);
  // Tab moves on without rewriting an untouched syllable.
  if (separator != '\t') m_pTextBox->SetModified(true);
  // One step covers the finished syllable and an extender written to the next event.
  m_manager.Begin(IDS_SET_LYRIC);
  CloseTextBox(false);
  CVerticalEventChunk* next = event->GetNextVe();
  // Typing "glo" and an underscore stores "glo" with '_' on this event and "_" on the next,
  // replacing the lyric of that verse there. The box then opens on the event after that.
  if (separator == '_' && !typedItself && next) {
    // The syllable's extender line runs over the next event.
    next->SetLyricWithUndo(m_manager, verse, TLyric("_", '_', verse));
    next = next->GetNextVe();
  }
  // After the last event the box stays closed and only the position is refreshed.
  if (next)
    MoveLyricBoxTo(next, kind, false);
  else
    RefreshPosition();
  m_manager.End();
  return true;
}

// ---------------------------------------------------------------- clipboard and mouse

void CScoreEditContext::PasteIntoTextBox() {
  if (!m_pTextBox) return;
  m_pTextBox->PasteText(nv::GetClipboardText());
  RepaintTextBox();
}

// A true answer means the command belonged to the box, even if there was no selection to act on.
// Without a selection, copy and cut leave the clipboard as it was.
bool CScoreEditContext::OnTextBoxCommand(uint32_t command) {
  if (!m_pTextBox) return false;
  switch (command) {
    case kCopyCommand:
      if (m_pTextBox->HasSelection()) nv::PutClipboardText(m_pTextBox->GetSelectedText());
      return true;
    case kCutCommand:
      if (m_pTextBox->HasSelection()) {
        nv::PutClipboardText(m_pTextBox->GetSelectedText());
        m_pTextBox->DeleteSelection();
        RepaintTextBox();
      }
      return true;
    case kPasteCommand: PasteIntoTextBox(); return true;
    // Goes through the key handler, which also shows the caret again and repaints.
    case kDeleteCommand: OnKeyDown(InPlaceTextEditor::kDelete, false); return true;
    default: return false;
  }
}

bool CScoreEditContext::TextBoxMouseDown(CPoint device) {
  if (!m_pTextBox) return false;
  CDC measure(static_cast<QImage*>(nullptr));
  if (m_pTextBox->HitTest(measure, m_score.GetTextStyles(), device, true)) {
    StartCaret();
    RepaintTextBox();
    return true;
  }
  // A click outside finishes the editing and answers false, so the caller knows the box did not
  // use it.
  CloseTextBox(true);
  return false;
}

void CScoreEditContext::TextBoxMouseMove(CPoint device, bool leftButton) {
  // Movement matters only while the left button is held, when it extends the selection.
  if (!m_pTextBox || !leftButton) return;
  CDC measure(static_cast<QImage*>(nullptr));
  m_pTextBox->TrackMouse(measure, m_score.GetTextStyles(), device, leftButton);
  RepaintTextBox();
}

void CScoreEditContext::BlinkCaret() {
  if (!m_pTextBox) return;
  m_caretOn = !m_caretOn;
  RepaintTextBox();
}

void CScoreEditContext::DrawTextBox(CDC& dc) {
  if (m_pTextBox) m_pTextBox->Draw(dc, m_score.GetTextStyles(), m_caretOn);
  if (m_pParkedBox) m_pParkedBox->Draw(dc, m_score.GetTextStyles(), false);
}

// A click outside closes the box and, unlike a left click, is consumed. A click inside opens the
// style dialog if one is set.
bool CScoreEditContext::TextBoxRightClick(CPoint device) {
  if (!m_pTextBox) return false;
  if (!m_pTextBox->GetRect().PtInRect(device)) {
    CloseTextBox(true);
    return true;
  }
  if (!m_textStyleDialog) return true;
  const bool lyric = m_textBoxKind >= kFirstLyricBox;
  // While the dialog runs the box is parked, so the key, mouse and caret handlers find none open
  // and do nothing. DrawTextBox still paints it, without a caret.
  m_pParkedBox = std::move(m_pTextBox);
  RepaintTextBox();
  const int style = EditTextStyles(m_score, m_manager, m_pParkedBox->GetTextBlock().style, lyric,
                                   m_textStyleDialog);
  m_pTextBox = std::move(m_pParkedBox);
  // A negative answer leaves the box's style as it was.
  if (style >= 0) m_pTextBox->SetStyle(style);
  RepaintTextBox();
  return true;
}
