#pragma once
// The instrument templates dialog's model apart from its window: a private
// copy of a template table edited cell by cell (name, abbreviation,
// instrument, transposition), the row colours, the naming schemes, "Add",
// "Default" and "Reset Default", and what OK hands back to the caller.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "model/instrument_templates.h"
#include "platform/gdi_types.h"

class CInstrumentTemplatesForm {
 public:
  enum Column {
    kNameColumn = 0,
    kAbbreviationColumn = 1,
    kInstrumentColumn = 2,
    kTranspositionColumn = 3
  };
  // The in-place editors of the columns.
  enum Editor {
    kNoEditor = 0,
    kTextEditor = 1153,
    kProgramList = 1137,
    kDrumList = 1144,
    kTranspositionList = 1142
  };
  static constexpr int kNameChars = 25;
  static constexpr int kAbbreviationChars = 11;
  static constexpr int kMaxTransposition = 24;
  static constexpr COLORREF kDrumInk = 255;  // drum templates are drawn in red

  // The caller's table is copied; the files are those of "Default" and
  // "Reset Default" (the user's and the factory's templates).
  explicit CInstrumentTemplatesForm(
      const CInstrumentTemplates& table,
      std::filesystem::path userFile = CInstrumentTemplates::GetUserPath(),
      std::filesystem::path factoryFile = CInstrumentTemplates::GetFactoryPath());

  const CInstrumentTemplates& GetTable() const { return m_table; }
  int GetRowCount() const { return m_table.GetCount(); }
  int selectedRow = 0;
  // The text of a cell as the list draws it; a drum template's
  // transposition is empty.
  std::string CellText(int row, int column) const;
  bool IsDrumRow(int row) const { return m_table.GetTemplate(row).drum != 0; }
  COLORREF GetRowColour(int row) const { return m_colours.at(static_cast<size_t>(row)); }
  void SetRowColour(int row, COLORREF colour) { m_colours.at(static_cast<size_t>(row)) = colour; }

  // ---- editing
  bool CanAdd() const {
    return m_editor == kNoEditor && m_table.GetCount() < CInstrumentTemplates::kMaxTemplates;
  }
  // A "Piano" template with the first three characters of its name as
  // abbreviation, selected, its name cell being edited; -1 when full.
  int Add();
  // The editor over a cell, filled with its value; kNoEditor for the
  // transposition of a drum template. An edit in progress is committed.
  Editor BeginEdit(int row, int column);
  Editor GetEditor() const { return m_editor; }
  int GetEditRow() const { return m_editRow; }
  int GetEditColumn() const { return m_editColumn; }
  size_t GetTextLimit() const {
    return m_editColumn == kNameColumn ? kNameChars : kAbbreviationChars;
  }
  // The value in the editor: the text, or the entry index of a list.
  std::string editText;
  int editIndex = 0;
  // The entries of the open list editor.
  std::vector<std::string> EditorEntries() const;
  // Stores the editor's value and ends the edit (OK, Enter, a click
  // elsewhere, a scheme change).
  void CommitEdit();
  // Ends the edit without storing (Cancel, Escape).
  void EndEdit();

  // ---- schemes
  int GetInstrumentScheme() const { return m_table.GetInstrumentScheme(); }
  // The drum box's entry: scheme - 6.
  int GetDrumEntry() const { return m_table.GetDrumScheme() - 6; }
  void SetInstrumentScheme(int scheme);
  void SetDrumEntry(int entry);

  // ---- files
  // "Default": the user's templates, else the factory's, which then become
  // the user's. "Reset Default": the factory's become the user's.
  void LoadDefault();
  void ResetDefault();

  // ---- closing
  // OK: false while an edit is open. The row colours go into the table;
  // with saveForFuture the table is written as the user's templates.
  bool Accept(bool saveForFuture);
  // Cancel: an open edit ends and the dialog stays (false).
  bool Cancel();
  // After OK: whether a row was selected and its template's name.
  bool HasChosenTemplate() const { return m_chosen; }
  const std::string& GetChosenName() const { return m_chosenName; }

 private:
  void FillColours();
  void KeepSelection();

  CInstrumentTemplates m_table;
  std::filesystem::path m_userFile;
  std::filesystem::path m_factoryFile;
  std::vector<COLORREF> m_colours;
  Editor m_editor = kNoEditor;
  int m_editRow = -1;
  int m_editColumn = -1;
  bool m_chosen = false;
  std::string m_chosenName;
};

class COperationManager;
class CScore;
// The table becomes the score's as the step "Change score voices".
void ApplyTemplateTable(COperationManager& manager, CScore& score,
                        const CInstrumentTemplates& table);
