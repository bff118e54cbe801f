/*
 * Shows a popup list of undo or redo steps with a label below it. Open fills and places it for one
 * command; hovering a row rewrites the label, and choosing one hides the popup and passes the
 * command and the number of steps to m_choose. m_command, set by Open, serves both handlers.
 */
#include "app/ui/undo_redo_dialog.h"

#include <QLabel>
#include <QMouseEvent>

#include "app/ui/menu_list_box.h"
#include "app/undo_list.h"

namespace {
QRect ToQRect(const CRect& r) {
  return QRect(r.left, r.top, r.Width(), r.Height());
}
}  // namespace

CDialogUndoRedo::CDialogUndoRedo(std::function<void(int, int)> choose, QWidget* owner)
    : QFrame(owner, Qt::Popup), m_choose(std::move(choose)) {
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  setMouseTracking(true);
  m_list = new CMenuListBox(this);
  m_label = new QLabel(this);
  m_label->setAlignment(Qt::AlignCenter);
  connect(m_list, &CMenuListBox::rowHovered, this, &CDialogUndoRedo::OnHovered);
  connect(m_list, &CMenuListBox::rowChosen, this, &CDialogUndoRedo::OnChosen);
}

void CDialogUndoRedo::Open(int command, const std::vector<std::string>& names, const CRect& button,
                           int count) {
  m_command = command;
  m_list->clear();
  for (const std::string& name : names) m_list->addItem(QString::fromStdString(name));
  m_label->clear();
  // An empty list has no row to measure, so the font height stands in.
  const int rowHeight = names.empty() ? fontMetrics().height() : m_list->sizeHintForRow(0);
  const nv::TUndoListPlacement place = nv::PlaceUndoList(button, count, rowHeight);
  // The list's own border comes on top of the rows' height, and the
  // window's border around everything.
  const int listBorder = 2 * m_list->frameWidth();
  const int border = frameWidth();
  // With both frames 1 pixel wide, listBorder is 2 and border 1: the window grows by 2 across and
  // 4 down, and the label moves down by 3.
  setGeometry(ToQRect(place.window).adjusted(0, 0, 2 * border, listBorder + 2 * border));
  m_list->setGeometry(ToQRect(place.list).adjusted(0, 0, 0, listBorder).translated(border, border));
  m_label->setGeometry(ToQRect(place.label).translated(border, listBorder + border));
  show();
  m_list->scrollToTop();
}

QString CDialogUndoRedo::GetLabelText() const {
  return m_label->text();
}

// Above the list (the pointer left upwards) nothing is chosen.
void CDialogUndoRedo::mouseMoveEvent(QMouseEvent* event) {
  const QPoint inList = m_list->mapFrom(this, event->position().toPoint());
  if (inList.y() < 0) m_list->HoverAt(-1);
}

void CDialogUndoRedo::OnHovered(int row) {
  m_label->setText(QString::fromStdString(nv::UndoListLabel(m_command, row)));
}

void CDialogUndoRedo::OnChosen(int row) {
  hide();
  // Rows count from 0, so row 2 asks for 3 steps; a negative row just closes the popup.
  if (row >= 0 && m_choose) m_choose(m_command, row + 1);
}
