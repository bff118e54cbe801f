/*
 * Edits spacings per staff in a list and two values for the whole system, handing each change to
 * m_model at once. Typing or stepping a spin alters an edit's text; that runs OnValueTyped, which
 * parses the edits and updates the model. A click on a cell lays its edit and arrows over it, and
 * CloseEditors rebuilds the rows from the model. m_filling and m_initialised keep texts loaded
 * from the model from coming back as typed ones.
 */
#include "dialogs/ui/spacing_dlg.h"

#include <QComboBox>
#include <QLineEdit>

#include "dialogs/ui/scroll_list_box.h"
#include "platform/ui/spin_button.h"

namespace {

constexpr int kSpacingListId = 1120;
constexpr int kSpacingCopyTargetId = 1138;
constexpr int kSpacingCopyId = 1028;
// Subtracted from the clicked column to get the field: column 4 gives field 1, while columns 0 to
// 2 turn negative and open no editor.
constexpr int kSpacingFirstCellColumn = 3;
const std::vector<int> kSpacingTabStops = {15, 66, 94, 143, 200, 255};

}  // namespace

CVazSpacingDlg::CVazSpacingDlg(CScoreEditContext& editor, QWidget* parent,
                               IPropertiesOwner* settings)
    : CEMFPrevNextDialog(kTemplateId, parent), m_model(editor, settings) {
  SetSettings(settings);
}

CVazSpacingDlg::~CVazSpacingDlg() = default;

bool CVazSpacingDlg::OnInitDialog() {
  CEMFPrevNextDialog::OnInitDialog();
  m_list = CreateList(kSpacingListId, kSpacingTabStops,
                      kListRowColour | kListNoDisabledSelection | kListCutWithEllipsis);
  m_list->onClick = [this](QPoint point) { OnListClick(point); };
  if (auto* box = GetDlgItemAs<QComboBox>(kSpacingCopyTargetId)) {
    box->addItems({"Next systems", "All systems"});
    box->setCurrentIndex(1);
  }
  for (size_t f = 0; f < kSpacingSpins.size(); ++f) {
    const TSpacingSpin& spin = kSpacingSpins[f];
    if (CSpinButtonCtrl* control = GetSpin(spin.spinId)) {
      control->SetRange(spin.low, spin.high);
      control->SetOnDelta([this, f](int delta) { StepSpin(static_cast<TSpacingField>(f), delta); });
    }
    if (auto* edit = GetDlgItemAs<QLineEdit>(spin.editId))
      connect(edit, &QLineEdit::textChanged, this, [this, id = spin.editId] { OnValueTyped(id); });
  }
  Refresh();
  // Set last, so that OnValueTyped ignores text changes made while the dialog is being set up.
  m_initialised = true;
  return true;
}

void CVazSpacingDlg::FillRows() {
  const int top = m_list->GetTopIndex();
  m_list->ResetContent();
  for (const std::string& text : m_model.RowTexts()) m_list->AddString(text);
  if (top >= 0) m_list->SetTopIndex(top);
}

void CVazSpacingDlg::FillLineValues() {
  m_filling = true;
  SetDlgItemText(kSpacingSpins[kSpacingSystem].editId,
                 FormatSpacing(kSpacingSystem, m_model.systemSpacing));
  SetDlgItemText(kSpacingSpins[kSpacingOffset].editId,
                 FormatSpacing(kSpacingOffset, m_model.topOffset));
  m_filling = false;
}

// Expects a decimal point whatever the locale. Text that is no number, such as an empty edit or a
// lone minus, gives the fallback.
double CVazSpacingDlg::EditValue(int editId, double fallback) const {
  bool ok = false;
  const double value = QString::fromStdString(GetDlgItemText(editId)).trimmed().toDouble(&ok);
  return ok ? value : fallback;
}

void CVazSpacingDlg::Refresh() {
  m_model.Refresh();
  FillRows();
  FillLineValues();
}

// Counts in whole spin positions, the value times spin.scale, and divides the result back. Only
// the edit's text is written; its textChanged signal takes the new value to the model through
// OnValueTyped.
void CVazSpacingDlg::StepSpin(TSpacingField field, int delta) {
  const TSpacingSpin& spin = kSpacingSpins[static_cast<size_t>(field)];
  const int position = static_cast<int>(EditValue(spin.editId, 0.0) * spin.scale +
                                        (delta > 0 ? 0.5 : -0.5) * (spin.scale > 1));
  const int next = StepSpacingSpin(field, position, delta);
  SetDlgItemText(spin.editId, FormatSpacing(field, static_cast<double>(next) / spin.scale));
}

void CVazSpacingDlg::OnValueTyped(int editId) {
  if (!m_initialised || m_filling) return;
  // The ids of the three cell edits must form a run from top to line with no other edit's id
  // inside it.
  const bool cellEdit =
      editId >= kSpacingSpins[kSpacingTop].editId && editId <= kSpacingSpins[kSpacingLine].editId;
  if (cellEdit && m_editedRow < 0) return;
  m_model.systemSpacing = EditValue(kSpacingSpins[kSpacingSystem].editId, m_model.systemSpacing);
  m_model.topOffset = EditValue(kSpacingSpins[kSpacingOffset].editId, m_model.topOffset);
  if (m_editedRow >= 0) {
    // Rows hold distances multiplied by the factor, the edits show them divided: with factor 2 a
    // stored 8 reads 4. The fallbacks are divided too, so an unreadable edit passes the row's
    // present value.
    const auto& row = m_model.GetRows()[static_cast<size_t>(m_editedRow)];
    const double factor = m_model.GetFactor();
    m_model.EditRow(m_editedRow, EditValue(kSpacingSpins[kSpacingTop].editId, row.top / factor),
                    EditValue(kSpacingSpins[kSpacingBottom].editId, row.bottom / factor),
                    EditValue(kSpacingSpins[kSpacingLine].editId, row.line / factor));
  } else {
    m_model.Apply(false);
  }
  ShowCurrentPosition();
}

void CVazSpacingDlg::OnListClick(QPoint point) {
  if (CloseEditors()) return;
  const QPoint inList = m_list->viewport()->mapFrom(this, point);
  const QModelIndex index = m_list->indexAt(inList);
  if (!index.isValid()) return;
  m_list->SetCurSel(index.row());
  if (m_list->IsRowEnabled(index.row()) != 1) return;
  QRect rect;
  const int column = HitTestCell(*m_list, inList, rect);
  const int field = column - kSpacingFirstCellColumn;
  if (field < kSpacingTop || field > kSpacingLine) return;
  m_editedRow = index.row();
  const auto& row = m_model.GetRows()[static_cast<size_t>(m_editedRow)];
  const double factor = m_model.GetFactor();
  // The texts are set one by one; without the flag each would call EditRow with a mix of this
  // row's and the previous row's values.
  m_filling = true;
  SetDlgItemText(kSpacingSpins[kSpacingTop].editId,
                 FormatSpacing(kSpacingTop, RoundSpacing(row.top / factor, 10)));
  SetDlgItemText(kSpacingSpins[kSpacingBottom].editId,
                 FormatSpacing(kSpacingBottom, RoundSpacing(row.bottom / factor, 10)));
  SetDlgItemText(kSpacingSpins[kSpacingLine].editId,
                 FormatSpacing(kSpacingLine, RoundSpacing(row.line / factor, 100)));
  m_filling = false;
  const TSpacingSpin& spin = kSpacingSpins[static_cast<size_t>(field)];
  // The arrows take a square at the cell's right end: for a cell from x 100 to 159 and 16 high,
  // the edit's rectangle ends at 143 and the arrows start at 144.
  const int spinWidth = rect.height();
  BeginCellEdit(*m_list, spin.editId, rect.adjusted(0, 0, -spinWidth, 0));
  if (QWidget* arrows = GetDlgItem(spin.spinId)) {
    arrows->setGeometry(rect.right() - spinWidth + 1, rect.top(), spinWidth, rect.height());
    arrows->show();
    arrows->raise();
  }
}

bool CVazSpacingDlg::CloseEditors() {
  bool closed = false;
  for (TSpacingField field : {kSpacingTop, kSpacingBottom, kSpacingLine}) {
    const TSpacingSpin& spin = kSpacingSpins[static_cast<size_t>(field)];
    QWidget* edit = GetDlgItem(spin.editId);
    if (!edit || !edit->isVisible()) continue;
    edit->hide();
    ShowDlgItem(spin.spinId, false);
    closed = true;
  }
  if (!closed) return false;
  // The values reached the model while they were typed, so the rows only need rebuilding; that
  // loses the selection, which is set again.
  FillRows();
  m_list->SetCurSel(m_editedRow);
  m_list->setEnabled(true);
  return true;
}

bool CVazSpacingDlg::CommitBeforeMove() {
  CloseEditors();
  // The row number belongs to the system being left; if kept, the next typed value would edit a
  // row of the new one.
  m_editedRow = -1;
  m_model.Commit();
  return true;
}

void CVazSpacingDlg::OnCommand(int id) {
  if (id == kSpacingCopyId) {
    CloseEditors();
    m_editedRow = -1;
    m_model.systemSpacing = EditValue(kSpacingSpins[kSpacingSystem].editId, m_model.systemSpacing);
    m_model.topOffset = EditValue(kSpacingSpins[kSpacingOffset].editId, m_model.topOffset);
    auto* box = GetDlgItemAs<QComboBox>(kSpacingCopyTargetId);
    m_model.CopyTo(box && box->currentIndex() == 1);
    FillRows();
    FillLineValues();
    ShowCurrentPosition();
    return;
  }
  CEMFPrevNextDialog::OnCommand(id);
}

void CVazSpacingDlg::OnOK() {
  // The first OK with a cell editor open only closes it; the next one commits and ends the dialog.
  if (CloseEditors()) return;
  m_model.Commit();
  EndDialog(IDOK);
}

void CVazSpacingDlg::OnCancel() {
  CloseEditors();
  m_model.Cancel();
  ShowCurrentPosition();
  EndDialog(IDCANCEL);
}
