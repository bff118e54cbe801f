/*
 * Edits a private copy of a template table through at most one open cell editor. BeginEdit loads
 * the cell's value into editText or editIndex, the dialog changes it there, and CommitEdit writes
 * it back while EndEdit drops it. Row colours live in a separate list that runs index for index
 * with the rows and reaches the table in Accept. Reading the table from a file therefore has to
 * refill that list and check the selection again. ApplyTemplateTable puts a table into a score as
 * one step of the operation manager.
 */
#include "dialogs/instrument_templates_form.h"

#include <utility>

#include "history/operation_manager.h"
#include "history/score_operations.h"
#include "model/instrument_names.h"
#include "model/score.h"
#include "platform/codepage.h"

namespace {

constexpr size_t kTemplatesAbbreviationOfNew = 3;
constexpr int kTemplatesFirstDrumScheme = 6;
constexpr int kTemplatesStepId = 44091;

}  // namespace

CInstrumentTemplatesForm::CInstrumentTemplatesForm(const CInstrumentTemplates& table,
                                                   std::filesystem::path userFile,
                                                   std::filesystem::path factoryFile)
    : m_table(table), m_userFile(std::move(userFile)), m_factoryFile(std::move(factoryFile)) {
  FillColours();
}

// Must run after each reload of the table: Accept indexes m_colours by table row, so the two have
// to be equally long.
void CInstrumentTemplatesForm::FillColours() {
  m_colours.clear();
  for (int i = 0; i < m_table.GetCount(); ++i) m_colours.push_back(m_table.GetTemplate(i).color);
}

void CInstrumentTemplatesForm::KeepSelection() {
  // After a reload with fewer rows, a selection past the end falls back to row 0.
  if (selectedRow <= 0 || selectedRow >= GetRowCount()) selectedRow = 0;
}

std::string CInstrumentTemplatesForm::CellText(int row, int column) const {
  const TInstrumentTemplate& t = m_table.GetTemplate(row);
  switch (column) {
    case kNameColumn: return t.Name();
    case kAbbreviationColumn: return t.Abbreviation();
    case kInstrumentColumn:
      return t.drum ? GetDrumName(t.program, m_table.GetDrumScheme())
                    : GetInstrumentName(t.program, m_table.GetInstrumentScheme());
    case kTranspositionColumn: return t.drum ? std::string() : std::to_string(t.transposition);
    default: return {};
  }
}

int CInstrumentTemplatesForm::Add() {
  if (!CanAdd()) return -1;
  const int row = m_table.AddDefault();
  if (row < 0) return -1;
  TInstrumentTemplate& t = m_table.GetTemplate(row);
  t.SetAbbreviation(nv::FirstUtf8Chars(t.Name(), kTemplatesAbbreviationOfNew));
  t.drum = 0;
  t.color = 0;
  // Keeps the colour list as long as the table, which has just grown by one row.
  m_colours.push_back(0);
  selectedRow = row;
  BeginEdit(row, kNameColumn);
  return row;
}

CInstrumentTemplatesForm::Editor CInstrumentTemplatesForm::BeginEdit(int row, int column) {
  // The old edit has to be stored before anything else, because editText and editIndex are shared
  // and are overwritten below. This happens even when the new cell turns out to have no editor.
  if (m_editor != kNoEditor) CommitEdit();
  if (row < 0 || row >= GetRowCount()) return kNoEditor;
  const TInstrumentTemplate& t = m_table.GetTemplate(row);
  Editor editor = kNoEditor;
  switch (column) {
    case kNameColumn:
      editor = kTextEditor;
      editText = t.Name();
      break;
    case kAbbreviationColumn:
      editor = kTextEditor;
      editText = t.Abbreviation();
      break;
    case kInstrumentColumn:
      editor = t.drum ? kDrumList : kProgramList;
      editIndex = t.program;
      break;
    case kTranspositionColumn:
      if (!t.drum) {
        editor = kTranspositionList;
        // The list runs downwards from 24, so the index is the distance from the top:
        // transposition -12 is entry 36, and CommitEdit gets -12 back as 24 - 36.
        editIndex = kMaxTransposition - t.transposition;
      }
      break;
    default: break;
  }
  if (editor == kNoEditor) return kNoEditor;
  m_editor = editor;
  m_editRow = row;
  m_editColumn = column;
  selectedRow = row;
  return editor;
}

std::vector<std::string> CInstrumentTemplatesForm::EditorEntries() const {
  std::vector<std::string> entries;
  switch (m_editor) {
    case kProgramList:
      for (int p = 0; p < nv::name_scheme::kNameCount; ++p)
        entries.push_back(GetInstrumentName(p, m_table.GetInstrumentScheme()));
      break;
    case kDrumList:
      for (int p = 0; p < nv::name_scheme::kNameCount; ++p)
        entries.push_back(GetDrumName(p, m_table.GetDrumScheme()));
      break;
    case kTranspositionList:
      // The order must match the index arithmetic in BeginEdit and CommitEdit: entry 0 is 24,
      // entry 24 is 0 and entry 48 is -24.
      for (int t = kMaxTransposition; t >= -kMaxTransposition; --t)
        entries.push_back(std::to_string(t));
      break;
    default: break;
  }
  return entries;
}

void CInstrumentTemplatesForm::CommitEdit() {
  // Without an open editor m_editRow is -1, which must not reach GetTemplate.
  if (m_editor == kNoEditor) return;
  TInstrumentTemplate& t = m_table.GetTemplate(m_editRow);
  switch (m_editColumn) {
    case kNameColumn: t.SetName(nv::FirstUtf8Chars(editText, kNameChars)); break;
    case kAbbreviationColumn:
      t.SetAbbreviation(nv::FirstUtf8Chars(editText, kAbbreviationChars));
      break;
    case kInstrumentColumn:
      // An index outside the list, such as -1 for no choice, leaves the program as it was; the
      // edit still ends.
      if (editIndex >= 0 && editIndex < nv::name_scheme::kNameCount)
        t.program = static_cast<int16_t>(editIndex);
      break;
    case kTranspositionColumn:
      if (editIndex >= 0 && editIndex <= 2 * kMaxTransposition)
        t.transposition = static_cast<int16_t>(kMaxTransposition - editIndex);
      break;
    default: break;
  }
  EndEdit();
}

void CInstrumentTemplatesForm::EndEdit() {
  m_editor = kNoEditor;
  m_editRow = m_editColumn = -1;
}

void CInstrumentTemplatesForm::SetInstrumentScheme(int scheme) {
  // An open instrument list shows names of the current scheme, so its edit is stored before the
  // scheme changes.
  CommitEdit();
  m_table.SetInstrumentScheme(static_cast<int16_t>(scheme));
}

void CInstrumentTemplatesForm::SetDrumEntry(int entry) {
  CommitEdit();
  m_table.SetDrumScheme(static_cast<int16_t>(entry + kTemplatesFirstDrumScheme));
}

void CInstrumentTemplatesForm::LoadDefault() {
  // The open edit is dropped, not stored, since the rows it refers to are about to be replaced.
  EndEdit();
  if (!m_table.ReadText(m_userFile)) {
    m_table.ReadText(m_factoryFile);
    m_table.WriteText(m_userFile);
  }
  FillColours();
  KeepSelection();
}

// Writes the user's file at once, not on OK, so a later Cancel does not bring the former file
// back.
void CInstrumentTemplatesForm::ResetDefault() {
  EndEdit();
  m_table.ReadText(m_factoryFile);
  m_table.WriteText(m_userFile);
  FillColours();
  KeepSelection();
}

bool CInstrumentTemplatesForm::Accept(bool saveForFuture) {
  if (m_editor != kNoEditor) return false;
  // The colours go in before WriteText below, so that a saved file carries them too.
  for (int i = 0; i < GetRowCount(); ++i)
    m_table.GetTemplate(i).color = m_colours[static_cast<size_t>(i)];
  // With an empty table selectedRow is 0 but no row exists, so nothing counts as chosen and the
  // name is empty.
  m_chosen = selectedRow >= 0 && selectedRow < GetRowCount();
  m_chosenName = m_chosen ? m_table.GetTemplate(selectedRow).Name() : std::string();
  if (saveForFuture) m_table.WriteText(m_userFile);
  return true;
}

bool CInstrumentTemplatesForm::Cancel() {
  if (m_editor == kNoEditor) return true;
  EndEdit();
  return false;
}

void ApplyTemplateTable(COperationManager& manager, CScore& score,
                        const CInstrumentTemplates& table) {
  manager.Begin(kTemplatesStepId);
  // The operation is handed over as a raw pointer and is not deleted here.
  manager.Apply(new COpScoreVoicesChange(&score, table));
  manager.End();
}
