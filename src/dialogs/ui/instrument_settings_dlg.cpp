/*
 * Lets the user choose, for a port and bank, how instruments and drums are named and which of the
 * 16 channels are drums, and saves, loads or edits the custom names. The form holds the state and
 * the controls mirror it. Handlers that switch port or bank call ReadControls first, then change
 * the form, then show it again with ShowSettings and UpdateBankControls. That order matters,
 * because the scheme boxes and channel radios have no handlers of their own and changes made in
 * them would otherwise be lost. The ports reach the caller only after OK.
 */
#include "dialogs/ui/instrument_settings_dlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

#include "app/notevander4_app.h"
#include "dialogs/ui/ask_file_name.h"
#include "dialogs/ui/custom_names_dlg.h"
#include "model/instrument_names.h"
#include "options/option_ids.h"
#include "options/properties_owner.h"
#include "platform/message_box.h"
#include "platform/program_paths.h"
#include "platform/string_table.h"
#include "platform/ui/main_wnd.h"

namespace {

constexpr uint32_t kAllDevicesString = 24658;
constexpr uint32_t kFirstInstrumentSchemeString = 20756;
constexpr uint32_t kFirstDrumSchemeString = 20762;
constexpr uint32_t kCannotSaveNames = 24720;
constexpr uint32_t kCannotLoadNames = 24721;
constexpr uint32_t kCustomFilesFilter = 24724;
constexpr uint32_t kAllFilesFilter = 24725;
// Entries per box. Their strings are numbered in a row, so instruments take 20756 to 20761 and
// drums 20762 to 20767.
constexpr int kSettingsSchemesPerBox = 6;
constexpr int kSettingsChannels = 16;
constexpr int kCustomSchemeEntry = 5;

// Looks at the characters only: an empty text fails and 99999 passes, as the range is left to
// SetBankText.
bool IsBankText(const QString& text) {
  return !text.isEmpty() &&
         std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

std::string WithPath(uint32_t id, const std::string& path) {
  return QString::fromStdString(nv::LoadResString(id))
      .replace("%1", QString::fromStdString(path))
      .toStdString();
}

}  // namespace

CInstrumentSettingsDialog::CInstrumentSettingsDialog(std::vector<TMidiOutPort> ports,
                                                     std::vector<int32_t> listed,
                                                     IPropertiesOwner* settings, QWidget* parent)
    : CDialog(kTemplateId, parent),
      m_form(std::move(ports), std::move(listed)),
      m_settings(settings) {
  m_askFile = [this](bool save, const std::string& initial) {
    const QString filters = QString::fromStdString(nv::LoadResString(kCustomFilesFilter)) + ";;" +
                            QString::fromStdString(nv::LoadResString(kAllFilesFilter));
    const QString start =
        QString::fromStdString(initial.empty() ? nv::ProgramFolder().string() : initial);
    return nv::ui::AskFileName(this, save, start, filters, "CIF");
  };
}

bool CInstrumentSettingsDialog::OnInitDialog() {
  FillPortBox();
  auto* instruments = GetDlgItemAs<QComboBox>(kInstrumentBox);
  auto* drums = GetDlgItemAs<QComboBox>(kDrumBox);
  for (int i = 0; i < kSettingsSchemesPerBox; ++i) {
    if (instruments)
      instruments->addItem(
          QString::fromStdString(nv::LoadResString(kFirstInstrumentSchemeString + i)));
    if (drums)
      drums->addItem(QString::fromStdString(nv::LoadResString(kFirstDrumSchemeString + i)));
  }
  if (auto* ports = GetDlgItemAs<QComboBox>(kPortBox))
    connect(ports, qOverload<int>(&QComboBox::activated), this, [this, ports](int entry) {
      // What is on screen still belongs to the old port, so it is read before SelectPort. The port
      // comes from the entry's data, since the entry's index differs from it when ports are left
      // out or the all-devices entry stands first.
      ReadControls();
      m_form.SelectPort(ports->itemData(entry).toInt());
      ShowSettings();
      UpdateBankControls();
    });
  if (auto* all = GetDlgItemAs<QAbstractButton>(kAllBanks))
    connect(all, &QAbstractButton::clicked, this, [this](bool checked) {
      ReadControls();
      m_form.SetAllBanks(checked);
      ShowSettings();
      UpdateBankControls();
    });
  if (auto* spin = GetDlgItemAs<QScrollBar>(kBankSpin)) {
    // The scroll bar serves as a pair of spin arrows: resting at 0 between -1 and 1, it has room
    // for a step either way.
    spin->setRange(-1, 1);
    spin->setValue(0);
    connect(spin, &QAbstractSlider::actionTriggered, this, [this, spin](int action) {
      ReadControls();
      if (action == QAbstractSlider::SliderSingleStepSub) m_form.SpinUp();
      if (action == QAbstractSlider::SliderSingleStepAdd) m_form.SpinDown();
      // actionTriggered comes after the slider position has moved but before the value follows, so
      // putting the position back to 0 undoes the step.
      spin->setSliderPosition(0);
      ShowSettings();
      UpdateBankControls();
    });
  }
  if (auto* bank = GetDlgItemAs<QLineEdit>(kBankEdit)) {
    // textEdited comes from typing, not from setText, so the dialog's own updates do not land in
    // OnBankTextEdited; editingFinished comes with Enter or the loss of focus.
    connect(bank, &QLineEdit::textEdited, this, [this] { OnBankTextEdited(); });
    connect(bank, &QLineEdit::editingFinished, this, [this] { OnBankEditDone(); });
    bank->installEventFilter(this);
  }
  ShowSettings();
  UpdateBankControls();
  return true;
}

void CInstrumentSettingsDialog::FillPortBox() {
  auto* box = GetDlgItemAs<QComboBox>(kPortBox);
  if (!box) return;
  box->clear();
  if (m_form.HasAllDevicesItem())
    box->addItem(QString::fromStdString(nv::LoadResString(kAllDevicesString)),
                 CInstrumentSettingsForm::kAllPorts);
  // Port 0 is shown as A and port 2 as C; the data holds the number.
  for (int32_t port : m_form.GetListedPorts()) box->addItem(QString(QChar('A' + port)), port);
  for (int entry = 0; entry < box->count(); ++entry)
    if (box->itemData(entry).toInt() == m_form.GetPort()) box->setCurrentIndex(entry);
}

bool CInstrumentSettingsDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn)
    if (auto* bank = GetDlgItemAs<QLineEdit>(kBankEdit); bank && watched == bank)
      // After the click that gave the focus has placed the cursor.
      QTimer::singleShot(0, bank, [bank] { bank->selectAll(); });
  return CDialog::eventFilter(watched, event);
}

void CInstrumentSettingsDialog::UpdateBankControls() {
  const bool choose = m_form.CanChooseBank();
  EnableDlgItem(kAllBanks, choose);
  EnableDlgItem(kBankLabel, choose);
  const bool all = m_form.IsAllBanks();
  CheckDlgButton(kAllBanks, all ? 1 : 0);
  EnableDlgItem(kBankEdit, !all);
  EnableDlgItem(kBankSpin, !all);
  // OnBankTextEdited puts this text back, so it has to follow each change of the form's bank; for
  // all banks it is empty.
  m_bankText = all ? std::string() : std::to_string(m_form.GetBank());
  SetDlgItemText(kBankEdit, m_bankText);
}

void CInstrumentSettingsDialog::ShowSettings() {
  const TMidiChannelConfig& shown = m_form.GetShown();
  if (auto* box = GetDlgItemAs<QComboBox>(kInstrumentBox))
    box->setCurrentIndex(static_cast<int>(shown.valueA));
  // Drum schemes are numbered from kFirstDrumScheme, so the box entry is the difference;
  // ReadControls adds it back.
  if (auto* box = GetDlgItemAs<QComboBox>(kDrumBox))
    box->setCurrentIndex(static_cast<int>(shown.valueB) -
                         CInstrumentSettingsForm::kFirstDrumScheme);
  for (int k = 0; k < kSettingsChannels; ++k) {
    // Bit k is channel k, counted from 0. With bit 9 set the radio checked is 21058 + 18 + 1 =
    // 21077, the drum one; with it clear, 21076.
    const bool drums = (shown.drumMask >> k) & 1;
    CheckDlgButton(kFirstChannelRadio + 2 * k + (drums ? 1 : 0), 1);
  }
}

void CInstrumentSettingsDialog::ReadControls() {
  if (const auto* box = GetDlgItemAs<QComboBox>(kInstrumentBox))
    m_form.SetInstrumentScheme(box->currentIndex());
  if (const auto* box = GetDlgItemAs<QComboBox>(kDrumBox))
    m_form.SetDrumScheme(box->currentIndex() + CInstrumentSettingsForm::kFirstDrumScheme);
  // The instrument radio alone is read: a channel whose radio is not checked counts as drums.
  for (int k = 0; k < kSettingsChannels; ++k)
    m_form.SetDrumChannel(k, !IsDlgButtonChecked(kFirstChannelRadio + 2 * k));
}

// A text that is no bank number is refused at once: the beep, the last
// good text back, selected.
void CInstrumentSettingsDialog::OnBankTextEdited() {
  auto* edit = GetDlgItemAs<QLineEdit>(kBankEdit);
  if (!edit || IsBankText(edit->text())) return;
  QApplication::beep();
  edit->setText(QString::fromStdString(m_bankText));
  edit->selectAll();
}

void CInstrumentSettingsDialog::OnBankEditDone() {
  auto* edit = GetDlgItemAs<QLineEdit>(kBankEdit);
  if (!edit || m_form.IsAllBanks()) return;
  ReadControls();
  if (!m_form.SetBankText(edit->text().toStdString())) QApplication::beep();  // banks are 0..16383
  ShowSettings();
  UpdateBankControls();
}

void CInstrumentSettingsDialog::OnCommand(int id) {
  switch (id) {
    case kSave: OnSave(); return;
    case kLoad: OnLoad(); return;
    case kEdit: {
      CCustomNamesDlg names(this);
      names.DoModal();
      return;
    }
    default: CDialog::OnCommand(id);
  }
}

void CInstrumentSettingsDialog::OnSave() {
  ReadControls();
  const std::string initial =
      m_settings ? m_settings->GetSettingString(nv::opt::kLastInstrumentNamesFile) : "";
  const std::string path = m_askFile ? m_askFile(true, initial) : std::string();
  if (path.empty()) return;
  if (!WriteCustomInstrumentFile(nv::name_scheme::kCustomInstruments, nv::name_scheme::kCustomDrums,
                                 path)) {
    AfxMessageBox(WithPath(kCannotSaveNames, path), MB_OK);
    return;
  }
  // Remembered only once the file has been written, so a failed save keeps the earlier name.
  if (m_settings) m_settings->SetSettingString(nv::opt::kLastInstrumentNamesFile, path);
}

// The boxes are moved without touching the form, which takes the custom entries at the next
// ReadControls, in OnOK at the latest.
void CInstrumentSettingsDialog::OnLoad() {
  const std::string initial =
      m_settings ? m_settings->GetSettingString(nv::opt::kLastInstrumentNamesFile) : "";
  const std::string path = m_askFile ? m_askFile(false, initial) : std::string();
  if (path.empty()) return;
  if (!ReadCustomInstrumentFile(path))
    AfxMessageBox(WithPath(kCannotLoadNames, path), MB_OK);
  else if (m_settings)
    m_settings->SetSettingString(nv::opt::kLastInstrumentNamesFile, path);
  // Loaded or not, the custom names are what the boxes now name.
  if (auto* box = GetDlgItemAs<QComboBox>(kInstrumentBox)) box->setCurrentIndex(kCustomSchemeEntry);
  if (auto* box = GetDlgItemAs<QComboBox>(kDrumBox)) box->setCurrentIndex(kCustomSchemeEntry);
}

// The boxes and radios may hold changes the form has not seen, so they are read before Store.
void CInstrumentSettingsDialog::OnOK() {
  ReadControls();
  m_form.Store();
  CDialog::OnOK();
}

bool RunInstrumentSettingsDialog(std::vector<TMidiOutPort>& ports,
                                 const std::vector<int32_t>& listed) {
  CInstrumentSettingsDialog dialog(ports, listed, CNotevander4App::Get(), AfxGetMainWnd());
  // The dialog works on its own copy of the ports, so anything but OK leaves the caller's as they
  // were.
  if (dialog.DoModal() != IDOK) return false;
  ports = dialog.GetPorts();
  return true;
}
