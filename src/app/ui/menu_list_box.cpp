/*
 * Turns pointer movement into a selection running from row 0 down to the row under the pointer.
 * Moves and left-button releases both go through HoverAt, so a release refreshes m_hotRow before
 * it is emitted as the choice.
 */
#include "app/ui/menu_list_box.h"

#include <QMouseEvent>
#include <algorithm>

#include "app/undo_list.h"

CMenuListBox::CMenuListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::MultiSelection);
  setMouseTracking(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::NoFocus);
}

void CMenuListBox::HoverAt(int y) {
  const int rowHeight = count() > 0 ? std::max(1, sizeHintForRow(0)) : 1;
  const int top = count() > 0 ? std::max(0, indexAt(QPoint(0, 0)).row()) : 0;
  int row = nv::UndoListRowAt(y, top, rowHeight);
  // Below the last row the result stays on it: with 3 rows, 7 becomes 2. In an empty list 0
  // becomes -1.
  if (row >= count()) row = count() - 1;
  for (int i = 0; i < count(); ++i) item(i)->setSelected(i <= row);
  m_hotRow = row;
  emit rowHovered(row);
}

void CMenuListBox::mouseMoveEvent(QMouseEvent* event) {
  HoverAt(static_cast<int>(event->position().y()));
}

// The list chooses by moving and releasing only.
void CMenuListBox::mousePressEvent(QMouseEvent* event) {
  event->accept();
}

void CMenuListBox::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  HoverAt(static_cast<int>(event->position().y()));
  emit rowChosen(m_hotRow);
}
