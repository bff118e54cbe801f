#pragma once
// Bracketing Options: the groups of the part's staves (brackets, braces and
// barlines drawn through), edited over a selection of the staff list and
// checked on OK.
#include <vector>

#include "dialogs/staff_bracket_list.h"
#include "platform/ui/dialog.h"

class QListWidget;

class CBracketDlg : public CDialog {
 public:
  static constexpr int kTemplateId = 190;
  static constexpr int kList = 1120;
  static constexpr int kBracketSet = 1024, kBracketClear = 1029;
  static constexpr int kBraceSet = 1025, kBraceClear = 1030;
  static constexpr int kBarlineSet = 1027, kBarlineClearAll = 1028;
  static constexpr int kBreakBarlines = 1041, kClearSelected = 1026, kCorrection = 1040;
  static constexpr int kRowHeight = 24;  // pixels

  CBracketDlg(TBracketTable& table, QWidget* parent = nullptr);

  // The list's selected rows, ascending; every one of them.
  std::vector<int> GetSelection() const;
  TStaffBracketList& GetList() { return m_list; }

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id) override;
  // A group fault selects its staff and asks: Retry stays, Cancel ends
  // the dialog with IDCANCEL.
  void OnOK() override;

 private:
  void UpdateButtons();
  void AfterChange(int id);

  TStaffBracketList m_list;
  QListWidget* m_view = nullptr;
};
