#pragma once
// A list that works like a menu: the rows from the first down to the one
// under the pointer are chosen while it moves, and releasing the button
// takes that choice. The Undo and Redo drop-downs use it.
#include <QListWidget>

class CMenuListBox : public QListWidget {
  Q_OBJECT

 public:
  explicit CMenuListBox(QWidget* parent = nullptr);
  // The last row under the pointer; -1 when it was above the list.
  int GetHotRow() const { return m_hotRow; }
  // Chooses rows 0 down to the one at y (list pixels; none above the list)
  // and reports it.
  void HoverAt(int y);

 signals:
  // The pointer is over the row (-1: above the list, nothing chosen).
  void rowHovered(int row);
  // The button was released: rows 0..row are taken.
  void rowChosen(int row);

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int m_hotRow = -1;
};
