#pragma once
// A menu item its owner draws: the widget of a QWidgetAction in a QMenu.
// It counts as highlighted under the pointer and while it is the menu's
// active action, repaints when the pointer comes or goes, and a click
// triggers its action and closes the menu.
#include <QWidget>

class QAction;
class QMenu;

class CMenuItemWidget : public QWidget {
 public:
  CMenuItemWidget(QAction& action, QMenu& menu);

 protected:
  bool IsHighlighted() const;
  // The highlight or the menu's background over the whole item.
  void FillBackground(QPainter& painter) const;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

  QAction& m_action;
  QMenu& m_menu;
};
