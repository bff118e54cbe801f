/*
 * Gives a dialog navigation between systems and editing inside list cells. Button ids become moves
 * for the session, which calls the dialog's virtual methods back; other commands go on to CDialog.
 * A cell edit takes three steps: HitTestCell finds the cell, BeginCellEdit puts the editor over it
 * and disables the list, and EndCellEdit rebuilds the row and enables the list again.
 */
#include "dialogs/ui/prev_next_dialog.h"

#include <QComboBox>
#include <QCursor>
#include <QLineEdit>

#include "dialogs/scroll_list_cells.h"
#include "dialogs/ui/scroll_list_box.h"

namespace {

constexpr int kListColumnGap = 6;

}  // namespace

CEMFPrevNextDialog::CEMFPrevNextDialog(uint32_t templateId, QWidget* parent)
    : CDialog(templateId, parent), m_session(*this) {}

bool CEMFPrevNextDialog::OnInitDialog() {
  UpdateNavigationButtons(true);
  return true;
}

void CEMFPrevNextDialog::OnCommand(int id) {
  TSystemMove move;
  if (SystemMoveOfButton(id, move)) {
    Navigate(move);
    UpdateNavigationButtons(true);
    return;
  }
  CDialog::OnCommand(id);
}

CScrollListBox* CEMFPrevNextDialog::CreateList(int id, const std::vector<int>& tabStops,
                                               int styleFlags) {
  auto* list = ReplaceDlgItem(id, new CScrollListBox(this));
  list->SetTabStops(*this, tabStops);
  list->SetStyleFlags(styleFlags | kListNoRepaint);
  list->SetBackgroundColour(CScrollListBox::kFaceColour);
  list->SetColumnGap(kListColumnGap);
  return list;
}

void CEMFPrevNextDialog::UpdateNavigationButtons(bool enable) {
  const auto enabled = m_session.NavigationEnabling(enable);
  // Relies on the button ids running consecutively in the order of the moves.
  for (int i = 0; i < kSystemMoveCount; ++i)
    EnableDlgItem(kFirstSystemMoveButton + i, enabled[static_cast<size_t>(i)]);
}

void CEMFPrevNextDialog::ShowCurrentPosition() {
  if (ISystemNavigator* navigator = GetNavigator()) navigator->ShowCurrentPosition();
}

int CEMFPrevNextDialog::HitTestCell(const CScrollListBox& list, QPoint point,
                                    QRect& editorRect) const {
  // The row comes from the selection, not from the point, whose x alone picks the column. Without
  // a selection the answer is -1 and editorRect is left alone.
  const int row = list.GetCurSel();
  if (row < 0) return -1;
  const std::vector<int>& tabs = list.GetTabPixels();
  const int column = ListColumnAt(tabs, point.x());
  const QRect item = list.RowRect(row);
  // QRect::right() is the last pixel inside, while CRect wants the edge after it: a row from 0
  // with width 100 has right() 99 and passes 100.
  const CRect cell = ListCellRect(
      tabs, column, CRect(item.left(), item.top(), item.right() + 1, item.bottom() + 1));
  const CRect editor = ListEditorRect(cell);
  const QPoint origin = list.viewport()->mapTo(this, QPoint(editor.left, editor.top));
  editorRect = QRect(origin, QSize(editor.Width(), editor.Height()));
  return column;
}

void CEMFPrevNextDialog::BeginCellEdit(CScrollListBox& list, int editorId, const QRect& rect) {
  QWidget* editor = GetDlgItem(editorId);
  if (!editor) return;
  editor->setGeometry(rect);
  editor->show();
  editor->raise();
  if (auto* edit = dynamic_cast<QLineEdit*>(editor)) edit->selectAll();
  if (auto* box = dynamic_cast<QComboBox*>(editor); box && box->lineEdit())
    box->lineEdit()->selectAll();
  editor->setFocus();
  list.setEnabled(false);
  // The selection is lost here, so the caller has to keep the row for EndCellEdit.
  list.clearSelection();
}

void CEMFPrevNextDialog::EndCellEdit(CScrollListBox& list, int editorId, int row) {
  // Deleting and inserting at the same index replaces the text; the row is selected again
  // afterwards.
  list.DeleteString(row);
  list.InsertString(row, GetRowText(row));
  ShowDlgItem(editorId, false);
  list.SetCurSel(row);
  list.setEnabled(true);
}
