#pragma once
// The Spacing dialog (312): the distances of the staff lines of the view's
// current system, its system spacing and top offset, applied at once as a
// live preview inside one open undo step "Change spacing" that OK and every
// move keep and Cancel takes back; "Copy" to the next or all systems.
#include <memory>

#include "dialogs/spacing_model.h"
#include "dialogs/ui/prev_next_dialog.h"

class CScoreEditContext;
class CScrollListBox;

class CVazSpacingDlg : public CEMFPrevNextDialog {
 public:
  static constexpr uint32_t kTemplateId = 312;
  // Null settings: the program's options.
  CVazSpacingDlg(CScoreEditContext& editor, QWidget* parent = nullptr,
                 IPropertiesOwner* settings = nullptr);
  ~CVazSpacingDlg() override;

  CSpacingSession& GetModel() { return m_model; }
  CScrollListBox* GetList() const { return m_list; }
  // A click on the list at a point of the dialog (what the list forwards).
  void OnListClick(QPoint point);
  int GetEditedRow() const { return m_editedRow; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnCommand(int id) override;
  bool CommitBeforeMove() override;
  bool QueryApplyChanges() override { return CommitBeforeMove(); }
  void Refresh() override;

 private:
  void FillRows();
  void FillLineValues();
  void OnValueTyped(int editId);
  void StepSpin(TSpacingField field, int delta);
  // Closes an open in-place editor; false when none was open.
  bool CloseEditors();
  double EditValue(int editId, double fallback) const;

  CSpacingSession m_model;
  CScrollListBox* m_list = nullptr;
  int m_editedRow = -1;
  bool m_initialised = false;
  bool m_filling = false;
};
