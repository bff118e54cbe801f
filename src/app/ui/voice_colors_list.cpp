/*
 * Pairs a list with a column that paints its colours. Each colour is stored in its list item, and
 * the column keeps no copy but reads the list whenever it paints. Adding, recolouring or scrolling
 * rows therefore just asks the column for a repaint. The column holds a reference to the list,
 * which must still exist whenever it paints; the list works without a column too.
 */
#include "app/ui/voice_colors_list.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "platform/ui/color_ref.h"

CVoiceColorsListBox::CVoiceColorsListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
}

void CVoiceColorsListBox::AddVoice(const std::string& name, uint32_t colour) {
  // Giving the list as parent appends the item and makes the list its owner.
  auto* item = new QListWidgetItem(QString::fromStdString(name), this);
  item->setData(Qt::UserRole, colour);
  if (m_swatch) m_swatch->update();
}

uint32_t CVoiceColorsListBox::GetVoiceColor(int row) const {
  const QListWidgetItem* entry = item(row);
  // A row that does not exist gives 0, which is also the value for black.
  return entry ? entry->data(Qt::UserRole).toUInt() : 0;
}

void CVoiceColorsListBox::SetVoiceColor(int row, uint32_t colour) {
  if (QListWidgetItem* entry = item(row)) entry->setData(Qt::UserRole, colour);
  if (m_swatch) m_swatch->update();
}

void CVoiceColorsListBox::mousePressEvent(QMouseEvent* event) {
  // The base class goes first, so the list has handled the click before receivers of the signal
  // look at it.
  QListWidget::mousePressEvent(event);
  if (event->button() == Qt::LeftButton && parentWidget())
    emit clickedInParent(viewport()->mapTo(parentWidget(), event->position().toPoint()));
}

// The swatches follow the rows as they scroll.
void CVoiceColorsListBox::scrollContentsBy(int dx, int dy) {
  QListWidget::scrollContentsBy(dx, dy);
  if (m_swatch) m_swatch->update();
}

CVoiceColorsStatic::CVoiceColorsStatic(const CVoiceColorsListBox& list, QWidget* parent)
    : QFrame(parent), m_list(list) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
}

// From the top row down, each row that ends within the column gets a
// swatch at its height, a few pixels in from either side.
void CVoiceColorsStatic::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  // The list's viewport and this column are different widgets, so row rectangles are carried over
  // through screen coordinates.
  const QPoint offset = mapFromGlobal(m_list.viewport()->mapToGlobal(QPoint(0, 0)));
  // An empty list has no valid index here; the loop then starts at 0 and ends at once.
  const QModelIndex topIndex = m_list.indexAt(QPoint(0, 0));
  for (int row = topIndex.isValid() ? topIndex.row() : 0; row < m_list.count(); ++row) {
    const QRect rowRect = m_list.visualItemRect(m_list.item(row)).translated(offset);
    // Rows run downwards, so once one passes the bottom edge no later one can fit.
    if (rowRect.bottom() > height() - 1) break;
    const QRect swatch(kInset, rowRect.top() + 3, width() - 2 * kInset, rowRect.height() - 2);
    painter.fillRect(swatch, ColorRefToQColor(m_list.GetVoiceColor(row)));
  }
}
