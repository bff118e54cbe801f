#pragma once
// The instrument templates dialog (137): a copy of a template table edited
// in place cell by cell (name, abbreviation, instrument, transposition),
// the colours of the rows in a strip beside the list, the naming scheme,
// Add, Default and Reset Default. The caller fills the table before and
// takes it back after OK.
#include <functional>

#include "dialogs/instrument_templates_form.h"
#include "platform/ui/dialog.h"

class CVoiceColorsListBox;
class CVoiceColorsStatic;

class CInstrumentTemplatesDialog : public CDialog {
 public:
  static constexpr uint32_t kTemplateId = 137;
  explicit CInstrumentTemplatesDialog(const CInstrumentTemplates& table, QWidget* parent = nullptr);
  // For the tests: the files of Default and Reset Default.
  CInstrumentTemplatesDialog(const CInstrumentTemplates& table, std::filesystem::path userFile,
                             std::filesystem::path factoryFile, QWidget* parent = nullptr);

  CInstrumentTemplatesForm& GetForm() { return m_form; }
  const CInstrumentTemplates& GetTable() const { return m_form.GetTable(); }
  // Start by adding a template (the System Manager's "Add New Part...").
  void SetAddOnOpen(bool on) { m_addOnOpen = on; }
  void SetInitialRow(int row) { m_form.selectedRow = row; }
  // "&Instrument Settings": the instrument settings dialog, run by the
  // caller's port manager; nothing without it.
  void SetInstrumentSettingsRunner(std::function<void()> runner) {
    m_runSettings = std::move(runner);
  }
  CVoiceColorsListBox* GetList() const { return m_list; }
  // A click at a point of the dialog on the list (what the list forwards).
  void OnListClick(QPoint point);
  // A double click in the colour strip beside a row: the colour dialog.
  void EditRowColour(int row);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnCommand(int id) override;

 private:
  void FillList();
  void FillEditorLists();
  void StartEdit(int row, int column);
  void PlaceEditor(int editorId, int row, int column);
  void TakeEditorValue();
  void EndEdit();
  int ColumnAt(int x) const;

  CInstrumentTemplatesForm m_form;
  CVoiceColorsListBox* m_list = nullptr;
  CVoiceColorsStatic* m_strip = nullptr;
  std::function<void()> m_runSettings;
  bool m_addOnOpen = false;
};
