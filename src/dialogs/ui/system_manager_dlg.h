#pragma once
// The System Manager (141): the normal staves of every part, of which the
// current part's can be edited: which the current system shows, names,
// abbreviations and voice programs (edited in place over the list), which
// voices are shown, inserting and removing staves; applied to the system,
// the following systems, the part or all of it, or to a new document
// (result 6, which the score view's command carries out).
#include <functional>

#include "dialogs/system_manager_model.h"
#include "dialogs/ui/prev_next_dialog.h"

class CInstrumentTemplates;
class CScoreEditContext;
class CScrollListBox;

class CEMFSystemDlg : public CEMFPrevNextDialog {
 public:
  static constexpr uint32_t kTemplateId = 141;
  static constexpr int kResultApplyToNew = 6;
  // Null settings: the program's options.
  CEMFSystemDlg(CScoreEditContext& editor, QWidget* parent = nullptr,
                IPropertiesOwner* settings = nullptr);

  // The recognition summary's one-shot request: open in "Super" and show
  // the voices present anywhere in the part.
  void SetOpenedFromSummary(bool on) { m_fromSummary = on; }
  // Runs the templates dialog over a copy of the score's table (with a new
  // template added first when asked); true after OK, the table then holding
  // the result and name the chosen template. Without it the templates
  // button and "Add New Part..." do nothing.
  using TemplatesRunner =
      std::function<bool(CInstrumentTemplates& table, bool addNew, std::string& name)>;
  void SetTemplatesRunner(TemplatesRunner runner) { m_runTemplates = std::move(runner); }

  CSystemManagerModel& GetModel() { return m_model; }
  CScrollListBox* GetList() const { return m_list; }
  int GetOpenEditor() const { return m_openEditor; }
  // A click on the list at a point of the dialog (what the list forwards).
  void OnListClick(QPoint point);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnCommand(int id) override;
  bool CommitBeforeMove() override;
  void Refresh() override;
  void ApplyChanges() override;
  std::string GetRowText(int row) override { return m_model.RowText(row); }

 private:
  void FillRows();
  void RefreshCurrentRows();
  void UpdateCapabilities();
  void AlignCheckBoxes();
  void UpdateVoiceBoxes();
  void UpdateApplyBoxes();
  void UpdateButtons();
  void OnStaffBox(int k);
  void OnVoiceBox(int voice);
  void OnApplyBox(int id);
  // Writes the open editor's value into the model and closes it; false when
  // none was open.
  bool CommitEditor();
  void CloseEditor();
  void OpenTemplates(bool addNew);
  int SelectedRecord() const;

  CSystemManagerModel m_model;
  CScrollListBox* m_list = nullptr;
  TemplatesRunner m_runTemplates;
  int m_openEditor = 0;
  int m_editRecord = -1;
  int m_editColumn = -1;
  bool m_fromSummary = false;
  bool m_updating = false;
};
