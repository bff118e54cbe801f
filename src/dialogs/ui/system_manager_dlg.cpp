/*
 * Edits the staves of a part through a list and keeps the controls around it in step with m_model,
 * which holds the data. Eight check boxes stand beside the rows in view and are reassigned on
 * scrolling, so a box means a row only together with the list's top index. One in-place editor at
 * a time can be open, noted in m_openEditor; CommitEditor writes it to the model, CloseEditor
 * alone drops it. FillRows rebuilds the list, RefreshCurrentRows rewrites the rows that have a
 * record, and both end by updating boxes and buttons from the model's state.
 */
#include "dialogs/ui/system_manager_dlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

#include "dialogs/instrument_templates_form.h"
#include "dialogs/ui/scroll_list_box.h"
#include "editor/score_edit_context.h"
#include "model/instrument_names.h"
#include "model/instrument_templates.h"
#include "model/part.h"
#include "model/score.h"
#include "platform/message_box.h"

namespace {

constexpr int kSmListId = 1120;
constexpr int kSmFirstStaffBox = 1040;
constexpr int kSmStaffBoxes = 8;
constexpr int kSmFirstVoiceBox = 1048;
constexpr int kSmConnectorId = 1088;
constexpr int kSmInsertAboveId = 1024;
constexpr int kSmInsertBelowId = 1025;
constexpr int kSmRemoveId = 1026;
constexpr int kSmControllingId = 1136;
constexpr int kSmScopeId = 1138;
constexpr int kSmVisibilityBox = 1052;
constexpr int kSmNamesBox = 1053;
constexpr int kSmVoicesBox = 1054;
constexpr int kSmApplyId = 1028;
constexpr int kSmApplyNewId = 1027;
constexpr int kSmTemplatesId = 2012;
constexpr int kSmNameEditor = 1139;
constexpr int kSmAbbreviationEditor = 1153;
constexpr int kSmVoiceEditor = 1140;
constexpr int kSmNameChars = 127;
constexpr int kSmAbbreviationChars = 15;
constexpr int kSmNameWidening = 25;  // dialog units: the abbreviation column
const std::vector<int> kSmTabStops = {12, 66, 91, 149, 208, 266, 325};

}  // namespace

CEMFSystemDlg::CEMFSystemDlg(CScoreEditContext& editor, QWidget* parent, IPropertiesOwner* settings)
    : CEMFPrevNextDialog(kTemplateId, parent), m_model(editor, settings) {
  SetSettings(settings);
}

bool CEMFSystemDlg::OnInitDialog() {
  CEMFPrevNextDialog::OnInitDialog();
  m_list = CreateList(kSmListId, kSmTabStops,
                      kListRowColour | kListNoDisabledSelection | kListCutWithEllipsis);
  m_list->onScroll = [this] {
    AlignCheckBoxes();
    UpdateVoiceBoxes();
    UpdateButtons();
  };
  m_list->onClick = [this](QPoint point) { OnListClick(point); };
  m_model.SetOpenedFromSummary(m_fromSummary);
  m_model.LoadModel(true);
  if (auto* box = GetDlgItemAs<QComboBox>(kSmControllingId)) {
    box->addItems({"Active", "Super"});
    // Chosen before the signal is connected, so the handler does not run during the setup;
    // SetScope and SetControlling below pass the starting values to the model.
    box->setCurrentIndex(m_fromSummary ? 1 : 0);
    connect(box, &QComboBox::currentIndexChanged, this, [this](int index) {
      if (m_updating || index < 0) return;
      CommitEditor();
      m_model.SetControlling(kSmControllingCodes[static_cast<size_t>(index)]);
      RefreshCurrentRows();
    });
  }
  if (auto* box = GetDlgItemAs<QComboBox>(kSmScopeId)) {
    box->addItems({"System", "System +", "Score \\ Part", "Super System", "All"});
    box->setCurrentIndex(4);
    connect(box, &QComboBox::currentIndexChanged, this, [this](int index) {
      if (m_updating || index < 0) return;
      CommitEditor();
      // The index goes straight into the code table, so the items added above and kSmScopeCodes
      // must keep the same order.
      m_model.SetScope(kSmScopeCodes[static_cast<size_t>(index)]);
      RefreshCurrentRows();
    });
  }
  m_model.SetScope(kSmScopeAll);
  m_model.SetControlling(m_fromSummary ? kSmSuper : kSmActive);
  if (auto* name = GetDlgItemAs<QComboBox>(kSmNameEditor)) {
    name->setEditable(true);
    name->lineEdit()->setMaxLength(kSmNameChars);
    // Enter ends the edit with the typed name: without a completer it does
    // not choose the list's first item ("Add New Part...") for it, and the
    // typing joins no list.
    name->setCompleter(nullptr);
    name->setInsertPolicy(QComboBox::NoInsert);
    // The activated signal comes only from a choice by the user, so filling the box in OnListClick
    // cannot start the templates dialog. Item 0 is the entry for a new part.
    connect(name, &QComboBox::activated, this, [this](int index) {
      if (index == 0 && m_openEditor == kSmNameEditor) OpenTemplates(true);
    });
  }
  if (auto* abbreviation = GetDlgItemAs<QLineEdit>(kSmAbbreviationEditor))
    abbreviation->setMaxLength(kSmAbbreviationChars);
  // Unlike toggled, clicked is not sent when AlignCheckBoxes sets a box from the model, so such
  // updates do not come back as edits.
  for (int k = 0; k < kSmStaffBoxes; ++k)
    if (auto* box = GetDlgItemAs<QAbstractButton>(kSmFirstStaffBox + k))
      connect(box, &QAbstractButton::clicked, this, [this, k] { OnStaffBox(k); });
  for (int v = 0; v < 4; ++v)
    if (auto* box = GetDlgItemAs<QAbstractButton>(kSmFirstVoiceBox + v))
      connect(box, &QAbstractButton::clicked, this, [this, v] { OnVoiceBox(v); });
  for (int id : {kSmVisibilityBox, kSmNamesBox, kSmVoicesBox})
    if (auto* box = GetDlgItemAs<QAbstractButton>(id))
      connect(box, &QAbstractButton::clicked, this, [this, id] { OnApplyBox(id); });
  m_model.applyVisibility = m_model.applyNames = m_model.applyVoices = false;
  FillRows();
  return true;
}

void CEMFSystemDlg::FillRows() {
  m_model.ComputeRows();
  m_list->ResetContent();
  for (int row = 0; row < m_model.GetRowCount(); ++row) {
    m_list->AddString(m_model.RowText(row));
    // Rows without a record, where the index is below 0, are disabled and so take no cell editor.
    m_list->SetRowEnabled(row, m_model.RecordOfRow(row) >= 0);
  }
  m_list->SetTopIndex(m_model.GetFirstRow());
  RefreshCurrentRows();
}

// Rewrites the rows that have a record and leaves the row count alone, which is enough after a
// change of scope or controlling; once a staff is inserted or removed, FillRows is needed. Scroll
// position and selection are read first and put back.
void CEMFSystemDlg::RefreshCurrentRows() {
  const int top = m_list->GetTopIndex();
  const int selected = m_list->GetCurSel();
  for (int row = 0; row < m_model.GetRowCount(); ++row)
    if (m_model.RecordOfRow(row) >= 0) {
      m_list->ReplaceRowText(row, m_model.RowText(row));
      m_list->SetRowEnabled(row, true);
    }
  m_list->SetTopIndex(top);
  if (selected >= 0) m_list->SetCurSel(selected);
  UpdateCapabilities();
  UpdateApplyBoxes();
  UpdateButtons();
}

void CEMFSystemDlg::UpdateCapabilities() {
  const TSystemManagerCapabilities caps = m_model.Capabilities();
  AlignCheckBoxes();
  const bool columns[8] = {caps.names,        caps.names,        caps.voiceColumns,
                           caps.voiceColumns, caps.voiceColumns, caps.voiceColumns,
                           caps.lastColumns,  caps.lastColumns};
  for (int c = 0; c < 8; ++c) m_list->SetColumnEnabled(c, columns[c]);
  UpdateVoiceBoxes();
}

// Pairs box k with row top + k: scrolled to row 5, box 2 stands for row 7. Boxes with no row, or
// whose row is cut off at the bottom, are hidden. OnStaffBox uses the same sum, so both must
// change together.
void CEMFSystemDlg::AlignCheckBoxes() {
  if (!m_list) return;
  const int top = m_list->GetTopIndex();
  const bool active = m_model.GetControlling() == kSmActive;
  QWidget* last = nullptr;
  for (int k = 0; k < kSmStaffBoxes; ++k) {
    auto* box = GetDlgItemAs<QAbstractButton>(kSmFirstStaffBox + k);
    if (!box) continue;
    const int row = top + k;
    if (top < 0 || row >= m_model.GetRowCount()) {
      box->hide();
      continue;
    }
    const QRect rect = m_list->RowRect(row);
    if (!rect.isValid() || rect.bottom() > m_list->viewport()->height()) {
      box->hide();
      continue;
    }
    const int record = m_model.RecordOfRow(row);
    const uint8_t flags = m_model.GetRowFlags(row);
    const bool on =
        record >= 0 && (active ? m_model.IsInSystem(record) : m_model.IsChecked(record));
    const QPoint at = m_list->viewport()->mapTo(this, rect.topLeft());
    // Keeps x and centres the box on its row: a 14 pixel box on a 20 pixel row goes 3 below the
    // row's top. The row's place is mapped from the viewport to the dialog first.
    box->move(box->x(), at.y() + (rect.height() - box->height()) / 2);
    box->setChecked(on);
    box->setEnabled(!(flags & (kSmRowOtherPart | kSmRowNoStaffBox)));
    box->show();
    last = box;
  }
  if (QWidget* connector = GetDlgItem(kSmConnectorId)) {
    // The one pixel wide line starts 4 below the last box shown and runs to the list's bottom;
    // with no box shown it keeps its own top, and a negative length becomes 0.
    const int from = last ? last->geometry().bottom() + 4 : connector->y();
    connector->setGeometry(connector->x(), from, 1,
                           std::max(0, m_list->geometry().bottom() - from));
  }
}

int CEMFSystemDlg::SelectedRecord() const {
  return m_list ? m_model.RecordOfRow(m_list->GetCurSel()) : -1;
}

void CEMFSystemDlg::UpdateVoiceBoxes() {
  const TSystemManagerCapabilities caps = m_model.Capabilities();
  const int row = m_list->GetCurSel();
  const int record = SelectedRecord();
  // The record is tested first, so the row flags are asked for only when the selected row has one.
  // When not usable, the four boxes are unticked as well as disabled, so they show no voices of a
  // staff that cannot be changed.
  const bool usable = record >= 0 && m_model.GetScope() != kSmScopeSuperSystem &&
                      m_model.GetControlling() != kSmSuper && caps.staffVisibility &&
                      caps.voiceVisibility && (m_model.GetRowFlags(row) & kSmRowChecked);
  for (int v = 0; v < 4; ++v) {
    CheckDlgButton(kSmFirstVoiceBox + v, usable && m_model.IsVoiceShown(record, v) ? 1 : 0);
    EnableDlgItem(kSmFirstVoiceBox + v, usable);
  }
}

void CEMFSystemDlg::UpdateApplyBoxes() {
  const TSystemManagerCapabilities caps = m_model.Capabilities();
  m_model.ClampApplyFlags();
  EnableDlgItem(kSmVisibilityBox, caps.staffVisibility);
  EnableDlgItem(kSmNamesBox, caps.names);
  EnableDlgItem(kSmVoicesBox, caps.voicesBox);
  CheckDlgButton(kSmVisibilityBox, m_model.applyVisibility ? 1 : 0);
  CheckDlgButton(kSmNamesBox, m_model.applyNames ? 1 : 0);
  CheckDlgButton(kSmVoicesBox, m_model.applyVoices ? 1 : 0);
}

void CEMFSystemDlg::UpdateButtons() {
  const bool editing = m_openEditor != 0;
  const bool anything =
      m_model.applyVisibility || m_model.applyNames || m_model.applyVoices || m_model.IsPending();
  const int32_t scope = m_model.GetScope();
  // OK stays available while an editor is open, since OnOK then ends the edit instead of the
  // dialog. Apply, insert and remove wait until it is closed.
  EnableDlgItem(IDOK, editing || anything);
  EnableDlgItem(kSmApplyId, !editing && anything);
  EnableDlgItem(kSmApplyNewId, !editing && anything && m_model.GetControlling() == kSmActive &&
                                   (scope == kSmScopePart || scope == kSmScopeAll));
  const int row = m_list->GetCurSel();
  const bool selectable = !editing && row >= 0 && m_list->IsRowEnabled(row) == 1;
  const TSystemManagerCapabilities caps = m_model.Capabilities();
  EnableDlgItem(kSmInsertAboveId, selectable && caps.insertAbove && m_model.CanInsert(row));
  EnableDlgItem(kSmInsertBelowId, selectable && caps.insertBelow && m_model.CanInsert(row));
  EnableDlgItem(kSmRemoveId, selectable && m_model.CanRemove(row));
}

void CEMFSystemDlg::OnStaffBox(int k) {
  CommitEditor();
  const int top = m_list->GetTopIndex();
  if (top < 0) return;
  const int row = top + k;
  const int record = m_model.RecordOfRow(row);
  if (record < 0) return;
  m_model.SetStaffInSystem(record, IsDlgButtonChecked(kSmFirstStaffBox + k) != 0);
  m_list->SetCurSel(row);
  m_list->ReplaceRowText(row, m_model.RowText(row));
  UpdateCapabilities();
  UpdateButtons();
}

void CEMFSystemDlg::OnVoiceBox(int voice) {
  const int record = SelectedRecord();
  // Stored before CommitEditor, because closing the editor can scroll the list or change the
  // selection, and UpdateVoiceBoxes then sets the boxes from the model.
  if (record >= 0)
    m_model.SetVoiceShown(record, voice, IsDlgButtonChecked(kSmFirstVoiceBox + voice) != 0);
  CommitEditor();
}

void CEMFSystemDlg::OnApplyBox(int id) {
  const bool on = IsDlgButtonChecked(id) != 0;
  if (id == kSmVisibilityBox) m_model.applyVisibility = on;
  if (id == kSmNamesBox) {
    // Ticking or clearing names takes voices along; voices can then be changed alone, which leaves
    // names as it is.
    m_model.applyNames = on;
    m_model.applyVoices = on;
    CheckDlgButton(kSmVoicesBox, on ? 1 : 0);
  }
  if (id == kSmVoicesBox) m_model.applyVoices = on;
  UpdateButtons();
  CommitEditor();
}

void CEMFSystemDlg::OnListClick(QPoint point) {
  // An open editor is saved first and the click still counts, so one click moves from cell to
  // cell.
  CommitEditor();
  const QPoint inList = m_list->viewport()->mapFrom(this, point);
  const QModelIndex index = m_list->indexAt(inList);
  if (!index.isValid()) return;
  m_list->SetCurSel(index.row());
  QRect rect;
  const int column = HitTestCell(*m_list, inList, rect);
  const int row = m_list->GetCurSel();
  if (row < 0 || m_list->IsRowEnabled(row) != 1) return;
  if (m_model.GetControlling() == kSmActive && !(m_model.GetRowFlags(row) & kSmRowChecked)) return;
  const int record = m_model.RecordOfRow(row);
  if (record < 0) return;
  const TSystemManagerCapabilities caps = m_model.Capabilities();
  const TPartRecord& shown = m_model.GetPartList()[record];
  int editor = 0;
  if (column == 1 && caps.names) {
    auto* box = GetDlgItemAs<QComboBox>(kSmNameEditor);
    box->clear();
    for (const std::string& item : m_model.NameEditorItems())
      box->addItem(QString::fromStdString(item));
    // Set after the items, because the first item added to an empty box becomes current and puts
    // its own text in the edit field.
    box->setEditText(QString::fromStdString(shown.name));
    rect.setWidth(rect.width() + MapDialogRect(CRect(0, 0, kSmNameWidening, 0)).width());
    editor = kSmNameEditor;
  } else if (column == 2 && caps.names) {
    SetDlgItemText(kSmAbbreviationEditor, shown.abbreviation);
    editor = kSmAbbreviationEditor;
  } else if (column >= 3 && column <= 6 && caps.voiceColumns &&
             m_model.IsVoicePresent(record, column - 3)) {
    // Columns 3 to 6 are voices 0 to 3, so a click in column 5 edits voice 2, provided the staff
    // has it.
    auto* box = GetDlgItemAs<QComboBox>(kSmVoiceEditor);
    box->clear();
    const int scheme = m_model.GetPartList().GetPart() ? m_model.GetPartList()
                                                             .GetPart()
                                                             ->GetScore()
                                                             ->GetInstrumentTable()
                                                             .GetInstrumentScheme()
                                                       : 0;
    // Items are added in program order from 0, so an item's index is the program number, both for
    // the selection here and for the value CommitEditor reads back.
    for (int p = 0; p < nv::name_scheme::kNameCount; ++p)
      box->addItem(QString::fromStdString(GetInstrumentName(p, scheme)));
    box->setCurrentIndex(shown.programs[static_cast<size_t>(column - 3)]);
    editor = kSmVoiceEditor;
  }
  if (!editor) return;
  // Noted for CommitEditor, which runs on a later event and must write to the staff and column
  // chosen here, even if the selection has moved since.
  m_openEditor = editor;
  m_editRecord = record;
  m_editColumn = column;
  BeginCellEdit(*m_list, editor, rect);
  UpdateButtons();
  AlignCheckBoxes();
}

bool CEMFSystemDlg::CommitEditor() {
  if (!m_openEditor) return false;
  if (m_openEditor == kSmVoiceEditor) {
    m_model.CommitVoice(m_editRecord, m_editColumn - 3,
                        GetDlgItemAs<QComboBox>(kSmVoiceEditor)->currentIndex());
  } else if (m_openEditor == kSmAbbreviationEditor) {
    m_model.CommitAbbreviation(m_editRecord, GetDlgItemText(kSmAbbreviationEditor));
  } else {
    auto* box = GetDlgItemAs<QComboBox>(kSmNameEditor);
    std::vector<std::string> items;
    for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
    m_model.CommitName(m_editRecord, box->currentText().toStdString(), items);
  }
  SetPending(m_model.IsPending());
  // Closed only after the model has the value, since GetRowText takes the row's text from the
  // model.
  CloseEditor();
  UpdateApplyBoxes();
  UpdateButtons();
  return true;
}

void CEMFSystemDlg::CloseEditor() {
  if (!m_openEditor) return;
  const int editor = m_openEditor;
  // Cleared before EndCellEdit, so that a call back through the list's onScroll finds no open
  // editor.
  m_openEditor = 0;
  // The part's records lie in consecutive rows: with the first row 4, record 2 is row 6.
  const int row = m_model.GetFirstRow() + m_editRecord;
  const int top = m_list->GetTopIndex();
  EndCellEdit(*m_list, editor, row);
  m_list->SetTopIndex(top);
  AlignCheckBoxes();
  UpdateButtons();
}

void CEMFSystemDlg::OpenTemplates(bool addNew) {
  CScore& score = *m_model.GetPartList().GetPart()->GetScore();
  // A copy, so a cancelled templates dialog leaves the score's table as it was; after OK the
  // change goes through the operation manager.
  CInstrumentTemplates table = score.GetInstrumentTable();
  std::string name;
  const bool chosen = m_runTemplates && m_runTemplates(table, addNew, name);
  if (chosen) ApplyTemplateTable(m_model.GetEditor().GetOperationManager(), score, table);
  if (!addNew || m_openEditor != kSmNameEditor) return;
  auto* box = GetDlgItemAs<QComboBox>(kSmNameEditor);
  if (chosen && !name.empty()) {
    // Item 0 takes the new name so that the items CommitEditor hands to CommitName contain it; the
    // edit is then committed as if typed.
    box->setItemText(0, QString::fromStdString(name));
    box->setEditText(QString::fromStdString(name));
    CommitEditor();
    return;
  }
  // Nothing added: the cell shows the staff's name again, not the item's.
  box->setEditText(QString::fromStdString(m_model.GetPartList()[m_editRecord].name));
  if (QLineEdit* edit = box->lineEdit()) edit->selectAll();
}

void CEMFSystemDlg::OnCommand(int id) {
  switch (id) {
    case kSmApplyId:
      if (!CommitEditor()) ApplyChanges();
      return;
    case kSmApplyNewId:
      m_model.applyNames = true;
      EndDialog(kResultApplyToNew);
      return;
    case kSmInsertAboveId:
    case kSmInsertBelowId:
      CommitEditor();
      if (m_model.InsertStaff(m_list->GetCurSel(), id == kSmInsertBelowId)) {
        ShowCurrentPosition();
        FillRows();
      }
      return;
    case kSmRemoveId:
      CommitEditor();
      if (m_list->GetCurSel() >= 0 && m_model.RemoveStaff(m_list->GetCurSel())) {
        ShowCurrentPosition();
        FillRows();
      }
      return;
    case kSmTemplatesId:
      CommitEditor();
      OpenTemplates(false);
      return;
    default: break;
  }
  CEMFPrevNextDialog::OnCommand(id);
}

void CEMFSystemDlg::ApplyChanges() {
  const int result = m_model.ApplyEdits(false);
  // The message is shown whatever the result; only kApplyDone clears the pending mark and rebuilds
  // the rows.
  if (!m_model.GetMessage().empty()) AfxMessageBox(m_model.GetMessage(), MB_OK | MB_ICONERROR);
  if (result == CSystemManagerModel::kApplyDone) {
    SetPending(false);
    ShowCurrentPosition();
    FillRows();
  }
}

void CEMFSystemDlg::OnOK() {
  if (CommitEditor()) return;
  const int result = m_model.ApplyEdits(true);
  if (!m_model.GetMessage().empty()) AfxMessageBox(m_model.GetMessage(), MB_OK | MB_ICONERROR);
  // With kApplyStay the dialog remains open; other results close it, kApplyToNew with its own
  // result code and the rest with IDOK.
  if (result == CSystemManagerModel::kApplyStay) {
    UpdateButtons();
    return;
  }
  EndDialog(result == CSystemManagerModel::kApplyToNew ? kResultApplyToNew : IDOK);
}

void CEMFSystemDlg::OnCancel() {
  if (m_openEditor) {
    // Closing without CommitEditor drops what was typed; the next Cancel ends the dialog.
    CloseEditor();
    return;
  }
  EndDialog(IDCANCEL);
}

bool CEMFSystemDlg::CommitBeforeMove() {
  // The open edit must reach the model first, so that SetPending has taken it into account when
  // QueryApplyChanges decides about the move.
  CommitEditor();
  return QueryApplyChanges();
}

void CEMFSystemDlg::Refresh() {
  m_model.LoadModel(true);
  SetPending(false);
  FillRows();
}
