#pragma once
// The Custom Instrument Names dialog (255) over the form of its rules: the
// 128 custom instrument and drum names on two tabs, each name edited in
// place over its row.
#include "dialogs/custom_names_form.h"
#include "platform/ui/dialog.h"

class QLineEdit;
class QListWidget;
class QTabBar;

class CCustomNamesDlg : public CDialog {
 public:
  static constexpr int kTemplateId = 255;
  static constexpr int kNameList = 1120;
  static constexpr int kSchemeBox = 1136;
  static constexpr int kTabs = 1148;
  static constexpr int kNameEditor = 1152;
  static constexpr int kEdit = 1024;
  static constexpr int kClear = 1025;
  static constexpr int kClearAll = 1026;
  static constexpr int kTakeNamesFrom = 1027;

  explicit CCustomNamesDlg(QWidget* parent = nullptr) : CDialog(kTemplateId, parent) {}

  bool IsEditing() const { return m_editing; }
  QTabBar* GetTabBar() const { return m_tabs; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnCommand(int id) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // While a name is edited (the list disabled), a click on a row commits
  // and edits that row; a click elsewhere in the dialog commits.
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void Refill();
  void BeginEditing();
  void EndEditing(bool commit);
  void UpdateButtons();
  int SelectedRow() const;

  CCustomNamesForm m_form;
  QListWidget* m_list = nullptr;
  QLineEdit* m_editor = nullptr;
  QTabBar* m_tabs = nullptr;
  bool m_editing = false;
};
