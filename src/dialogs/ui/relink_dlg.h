#pragma once
// Re-link parts (183): which normal staves of the current part the current
// system's music lies on; applied to the system or also the following
// bars, or, with "Merge with", the system buttons merge the system with the
// previous or next one.
#include "dialogs/relink_model.h"
#include "dialogs/ui/prev_next_dialog.h"

class CScoreEditContext;
class CScrollListBox;

class CRelinkDlg : public CEMFPrevNextDialog {
 public:
  static constexpr uint32_t kTemplateId = 183;
  // Null settings: the program's options.
  CRelinkDlg(CScoreEditContext& editor, QWidget* parent = nullptr,
             IPropertiesOwner* settings = nullptr);

  CRelinkModel& GetModel() { return m_model; }
  CScrollListBox* GetList() const { return m_list; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCommand(int id) override;
  bool CommitBeforeMove() override { return QueryApplyChanges(); }
  void ApplyChanges() override;
  std::string GetRowText(int row) override { return m_model.RowText(row); }
  void Navigate(TSystemMove move) override;

 private:
  void Reload();
  void AlignCheckBoxes();
  void OnBox(int k);
  int32_t Scope() const;

  CRelinkModel m_model;
  CScrollListBox* m_list = nullptr;
};
