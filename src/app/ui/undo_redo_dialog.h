#pragma once
// The drop-down under the Undo (Redo) button: the steps that can be undone
// (redone), the next one first, and a label that counts the chosen ones.
// Releasing the button over the list undoes (redoes) that many steps;
// clicking anywhere else closes it and changes nothing.
#include <QFrame>
#include <functional>
#include <string>
#include <vector>

#include "platform/geometry.h"

class CMenuListBox;
class QLabel;

class CDialogUndoRedo : public QFrame {
  Q_OBJECT

 public:
  // `choose` runs the command (Undo or Redo) the number of times.
  explicit CDialogUndoRedo(std::function<void(int command, int times)> choose,
                           QWidget* owner = nullptr);

  // Fills the list for the command (kUndoCommandId or kRedoCommandId) and
  // opens it under the button (screen pixels) with `count` steps.
  void Open(int command, const std::vector<std::string>& names, const CRect& button, int count);
  int GetCommand() const { return m_command; }
  CMenuListBox* GetList() const { return m_list; }
  QString GetLabelText() const;

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void OnHovered(int row);
  void OnChosen(int row);

  std::function<void(int, int)> m_choose;
  CMenuListBox* m_list = nullptr;
  QLabel* m_label = nullptr;
  int m_command = 0;
};
