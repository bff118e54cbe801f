/*
 * Collects the settings of a new score or part. The form holds the record and the rules, while the
 * page formats are kept beside it in m_pages. WriteControls copies the record to the controls;
 * ReadControls copies them back and checks the numbers, and it must succeed before the system type
 * changes or OK closes the dialog. RunNewScoreDialog runs all this for a new score and hands back
 * the finished set-up.
 */
#include "dialogs/ui/new_emf_dlg.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

#include "app/system_templates.h"
#include "dialogs/ui/page_setup_dlg.h"
#include "dialogs/ui/tempo_dlg.h"
#include "model/new_part_settings.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "platform/ui/spin_button.h"

namespace {

constexpr int kPrintTitle = 1050, kTitle = 1162, kPrintComposer = 1051, kComposer = 1163;
constexpr int kPartName = 1164, kTypeLabel = 1088, kTypeList = 1136, kInsertClefs = 1040;
constexpr int kPageSetupButton = 1024, kTempoButton = 1025;

using nv::newdoc::kNumberFields;

}  // namespace

CNewEmfDlg::CNewEmfDlg(const TSystemTemplates& templates, IPropertiesOwner& settings,
                       bool documentMode, QWidget* parent)
    : CDialog(kTemplateId, parent), m_form(templates, settings, documentMode) {
  m_pages.SetPaper(TPageFormat::kLetter);
  m_pages.SetOrientation(TPageFormat::kPortrait);
}

// Changes the record alone; the controls get it in OnInitDialog, so call this before the dialog
// opens.
void CNewEmfDlg::SetScoreTexts(const std::string& title, const std::string& composer) {
  m_form.GetInfo().title = title;
  m_form.GetInfo().composer = composer;
}

TNewScoreSetup CNewEmfDlg::MakeSetup() const {
  return m_form.MakeSetup(m_pages);
}

bool CNewEmfDlg::OnInitDialog() {
  m_form.Start();
  if (auto* list = GetDlgItemAs<QComboBox>(kTypeList)) {
    for (const std::string& entry : m_form.GetEntries())
      list->addItem(QString::fromStdString(entry));
    list->setCurrentIndex(m_form.GetSelectedEntry());
    m_shownEntry = m_form.GetSelectedEntry();
    // Connected after the first selection, or OnSystemTypeChanged would read controls that
    // WriteControls has not filled yet.
    connect(list, &QComboBox::currentIndexChanged, this,
            [this](int entry) { OnSystemTypeChanged(entry); });
  }
  for (const auto& number : kNumberFields)
    if (CSpinButtonCtrl* spin = GetSpin(number.spin)) spin->SetRange(number.lower, number.upper);
  if (!m_form.IsDocumentMode()) {
    EnableDlgItem(kTitle, false);
    EnableDlgItem(kComposer, false);
    EnableDlgItem(kTempoButton, false);
    setWindowTitle(QString::fromStdString(nv::LoadResString(IDS_NEW_PART_SETTINGS)));
    SetDlgItemText(kTypeLabel, nv::LoadResString(IDS_SYSTEM_TYPE_IN_PART));
  }
  WriteControls();
  return true;
}

void CNewEmfDlg::WriteControls() {
  const TNewScoreInfo& info = m_form.GetInfo();
  SetDlgItemText(kTitle, info.title);
  SetDlgItemText(kComposer, info.composer);
  SetDlgItemText(kPartName, info.partName);
  CheckDlgButton(kPrintTitle, info.showTitle ? 1 : 0);
  CheckDlgButton(kPrintComposer, info.showComposer ? 1 : 0);
  CheckDlgButton(kInsertClefs, info.insertClefs ? 1 : 0);
  // The numbers and the clef box are open to editing just for the custom type; otherwise they only
  // show the record's values.
  const bool custom = m_form.IsCustom();
  for (const auto& number : kNumberFields) {
    SetDlgItemInt(number.edit, info.*number.field);
    EnableDlgItem(number.edit, custom);
    EnableDlgItem(number.spin, custom);
  }
  EnableDlgItem(kInsertClefs, custom);
}

// The record is overwritten even when the result is false, so it can hold a number out of range
// until a later read succeeds.
bool CNewEmfDlg::ReadControls() {
  TNewScoreInfo& info = m_form.GetInfo();
  info.title = GetDlgItemText(kTitle);
  info.composer = GetDlgItemText(kComposer);
  info.partName = GetDlgItemText(kPartName);
  info.showTitle = IsDlgButtonChecked(kPrintTitle) == 1;
  info.showComposer = IsDlgButtonChecked(kPrintComposer) == 1;
  info.insertClefs = IsDlgButtonChecked(kInsertClefs) == 1;
  for (const auto& number : kNumberFields) {
    bool translated = false;
    const int value = GetDlgItemInt(number.edit, &translated);
    // Text that is no integer becomes one less than the lower limit, so the range check reports it
    // too: with a lower limit of 1 it is stored as 0.
    info.*number.field = translated ? value : number.lower - 1;
  }
  const nv::newdoc::TNumberField* fault = m_form.FindRangeFault();
  if (!fault) return true;
  AfxMessageBox(nv::FormatPercentArgs(nv::LoadResString(IDS_ENTER_INTEGER_BETWEEN),
                                      {std::to_string(fault->lower), std::to_string(fault->upper)}),
                MB_ICONEXCLAMATION);
  if (auto* edit = GetDlgItemAs<QLineEdit>(fault->edit)) {
    edit->setFocus();
    edit->selectAll();
  }
  return false;
}

void CNewEmfDlg::OnSystemTypeChanged(int entry) {
  if (!ReadControls()) {
    // The numbers shown stay for the user to mend; so does the type.
    if (auto* list = GetDlgItemAs<QComboBox>(kTypeList)) {
      // Putting the old type back would otherwise call this handler again and repeat the message.
      const QSignalBlocker quiet(list);
      list->setCurrentIndex(m_shownEntry);
    }
    return;
  }
  // By now the typed texts are in the record, so WriteControls does not replace them with older
  // ones.
  m_shownEntry = entry;
  m_form.ChooseEntry(entry);
  WriteControls();
}

void CNewEmfDlg::OnOK() {
  if (!ReadControls()) return;
  m_form.Confirm();
  CDialog::OnOK();
}

void CNewEmfDlg::OnCommand(int id) {
  if (id == kTempoButton) return OnTempo();
  if (id == kPageSetupButton) return OnPageSetup();
  CDialog::OnCommand(id);
}

void CNewEmfDlg::OnTempo() {
  TNewScoreInfo& info = m_form.GetInfo();
  CTempoDlg dialog(this);
  if (dialog.DoModal() == IDCANCEL) return;
  // Goes straight into the record; ReadControls never touches the tempo.
  info.tempo = {dialog.m_noteCode, dialog.m_dots, dialog.m_tempo};
}

void CNewEmfDlg::OnPageSetup() {
  CDialogDocumentPageSetup dialog(m_pages, 1, nv::PageTemplatesPath(true), this);
  // The page dialog's result replaces m_pages only on OK.
  if (dialog.DoModal() == IDOK) m_pages = dialog.GetSetup();
}

bool RunNewScoreDialog(TNewScoreSetup& setup, IPropertiesOwner& settings, QWidget* parent) {
  // Declared before the dialog so that it outlives it.
  const TSystemTemplates templates;
  CNewEmfDlg dialog(templates, settings, true, parent);
  if (dialog.DoModal() != IDOK) return false;
  // After a cancel the caller's setup is left as it was.
  setup = dialog.MakeSetup();
  return true;
}
