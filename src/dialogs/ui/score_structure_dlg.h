#pragma once
// Score Structure (132): the structure of the open scores as four columns of
// boxes joined by lines, edited with the buttons, the mouse and the item
// menu; Apply to New checks it and hands it back to the caller's model.
// Item Properties (133) renames an item and says where it comes from.
#include <string>

#include "dialogs/score_structure_editor.h"
#include "platform/ui/dialog.h"

class IPropertiesOwner;
class QScrollBar;
class CScrStrucDlg;

// The grid of boxes: draws the working structure and passes the mouse to
// the dialog.
class CScrStrucCtrl : public QWidget {
 public:
  static constexpr int kRowHeight = CScrStrucEditor::kRowHeight;

  CScrStrucCtrl(CScrStrucDlg& dialog, CScrStrucEditor& editor, QWidget* parent);

  int GetColumnWidth() const { return m_columnWidth; }
  void SetColumnWidth(int width) { m_columnWidth = width; }
  // The top of the visible content, in pixels.
  int GetScroll() const { return m_scroll; }
  void SetScroll(int scroll);
  TScrStrucCell CellAt(const QPoint& point) const;
  // A box in client pixels (scrolled), shrunk by one pixel all round.
  QRect BoxOf(int level, const TScrStrucNode& node) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  CScrStrucDlg& m_dialog;
  CScrStrucEditor& m_editor;
  int m_columnWidth = 100;
  int m_scroll = 0;
};

class CScrStrucDlg : public CDialog {
 public:
  static constexpr int kTemplateId = 132;

  // Edits a copy of `initial`; after OK, `initial` holds the result.
  // Preferences give the voice-mixing notice's switch (none: shown).
  CScrStrucDlg(CScrStrucLevelModel& initial, IPropertiesOwner* preferences,
               QWidget* parent = nullptr);

  CScrStrucEditor& GetEditor() { return m_editor; }
  CScrStrucCtrl* GetTree() const { return m_tree; }
  QScrollBar* GetScrollBar() const;

  // The mouse on the tree, in its client pixels.
  void OnTreePress(const QPoint& point, Qt::KeyboardModifiers keys, Qt::MouseButton button);
  void OnTreeMove(const QPoint& point);
  void OnTreeRelease(const QPoint& point, Qt::KeyboardModifiers keys);

  // Scrolls so that the row shows; true when it scrolled.
  bool MakeRowVisible(int row);
  void UpdateScrollBar();
  void UpdateButtons();
  void OnCommand(int id) override;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void Refresh();
  void ShowProperties();
  void ShowInsertMenu();
  void ShowItemMenu(const QPoint& global);
  void OnScrollAction(int action);

  CScrStrucEditor m_editor;
  IPropertiesOwner* m_preferences;
  CScrStrucCtrl* m_tree = nullptr;
};

class CScrStrucInfoDlg : public CDialog {
 public:
  static constexpr int kTemplateId = 133;
  explicit CScrStrucInfoDlg(QWidget* parent = nullptr);

  std::string m_name;
  std::string m_description;
  bool m_nameEnabled = true;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
};
