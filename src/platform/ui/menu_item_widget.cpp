/*
 * Draws and triggers a menu entry from a plain widget. The highlight is worked out afresh at each
 * paint, so pointer crossings need only ask for a repaint.
 */
#include "platform/ui/menu_item_widget.h"

#include <QAction>
#include <QMenu>
#include <QPainter>

CMenuItemWidget::CMenuItemWidget(QAction& action, QMenu& menu) : m_action(action), m_menu(menu) {
  setMouseTracking(true);
}

bool CMenuItemWidget::IsHighlighted() const {
  return underMouse() || m_menu.activeAction() == &m_action;
}

void CMenuItemWidget::FillBackground(QPainter& painter) const {
  painter.fillRect(rect(), IsHighlighted() ? palette().highlight() : palette().base());
}

void CMenuItemWidget::enterEvent(QEnterEvent*) {
  update();
}

void CMenuItemWidget::leaveEvent(QEvent*) {
  update();
}

void CMenuItemWidget::mouseReleaseEvent(QMouseEvent*) {
  // Slots connected directly run inside trigger(), before the menu closes.
  m_action.trigger();
  m_menu.close();
}
