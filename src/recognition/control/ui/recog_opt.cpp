/*
 * Moves recognition options between settings, form object and controls. Loading goes from the
 * settings into m_form and then to the controls; storing first reads the controls back into m_form
 * and then writes it out. Combo entries have to exist before a load, since selecting works by
 * index. Enabling of dependent boxes is decided by the form, which is therefore refreshed from the
 * controls each time.
 */
#include "recognition/control/ui/recog_opt.h"

#include <QCheckBox>
#include <QComboBox>

#include "options/option_ids.h"
#include "options/properties_owner.h"

using namespace nv::recog_options;

namespace {

template <size_t N>
void FillCombo(CDialog& dialog, int id, const std::array<std::string_view, N>& entries) {
  auto* combo = dialog.GetDlgItemAs<QComboBox>(id);
  // A combo that already has entries is left alone, so a second fill can't double them. The text
  // is passed with its length because a string_view need not end in a null character.
  if (!combo || combo->count() > 0) return;
  for (std::string_view text : entries)
    combo->addItem(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

int ComboEntry(const CDialog& dialog, int id) {
  const auto* combo = dialog.GetDlgItemAs<QComboBox>(id);
  // A missing combo reads as -1, the same value Qt gives for no selection.
  return combo ? combo->currentIndex() : -1;
}

void SelectComboEntry(CDialog& dialog, int id, int entry) {
  if (auto* combo = dialog.GetDlgItemAs<QComboBox>(id)) combo->setCurrentIndex(entry);
}

}  // namespace

CRecogOpt::CRecogOpt(uint32_t templateId, IPropertiesOwner& settings, QWidget* parent)
    : CDialog(templateId, parent), m_settings(settings) {}

bool CRecogOpt::OnInitDialog() {
  FillCombo(*this, kFretboardCombo, kFretboardStrings);
  FillCombo(*this, kPartLinkingCombo, kPartLinkings);
  FillCombo(*this, kJoinVoicesCombo, kJoinOffsetVoices);
  // Check boxes send no command: Text and Triplets are followed here.
  for (int id : {kTextBox, kTripletsBox})
    if (auto* box = GetDlgItemAs<QCheckBox>(id))
      connect(box, &QCheckBox::clicked, this, [this] { UpdateOptionDependencies(); });
  ExchangeOptions(false);
  return true;
}

void CRecogOpt::ExchangeOptions(bool store) {
  if (store) {
    ReadControls();
    m_form.Store(m_settings);
    return;
  }
  m_form.Load(m_settings);
  for (const TOptionBox& box : kOptionBoxes)
    CheckDlgButton(box.control, m_form.IsChecked(box.control) ? 1 : 0);
  SelectComboEntry(*this, kPartLinkingCombo, m_form.GetPartLinking());
  SelectComboEntry(*this, kJoinVoicesCombo, m_form.GetJoinOffsetVoices());
  SelectComboEntry(*this, kFretboardCombo, m_form.GetFretboardEntry());
  ShowDlgItem(kFretboardLabel, m_form.ShowsFretboard());
  ShowDlgItem(kFretboardCombo, m_form.ShowsFretboard());
  // Has to come after all controls are set: it reads them back into m_form, and running it earlier
  // would overwrite loaded values with old control states.
  UpdateOptionDependencies();
}

void CRecogOpt::ReadControls() {
  for (const TOptionBox& box : kOptionBoxes)
    m_form.SetChecked(box.control, IsDlgButtonChecked(box.control) != 0);
  m_form.SetPartLinking(ComboEntry(*this, kPartLinkingCombo));
  m_form.SetJoinOffsetVoices(ComboEntry(*this, kJoinVoicesCombo));
  m_form.SetFretboardEntry(ComboEntry(*this, kFretboardCombo));
}

void CRecogOpt::ShowOptionControls(bool show) {
  for (const TOptionBox& box : kOptionBoxes) ShowDlgItem(box.control, show);
  for (int id : {kPartLinkingLabel, kPartLinkingCombo, kJoinVoicesLabel, kJoinVoicesCombo})
    ShowDlgItem(id, show);
  // Asks the stored setting, not the form: at 0 the fretboard controls stay hidden even when the
  // others are shown.
  const bool fretboard = show && m_settings.GetSettingInt(nv::opt::kRecogFretboardStrings) > 0;
  ShowDlgItem(kFretboardLabel, fretboard);
  ShowDlgItem(kFretboardCombo, fretboard);
}

void CRecogOpt::UpdateOptionDependencies() {
  // IsEnabled answers from the form, so the boxes just clicked must reach it first.
  ReadControls();
  for (int id : {kImpliedBox, kLyricsBox, kChordFretsBox}) EnableDlgItem(id, m_form.IsEnabled(id));
}

void CRecogOpt::OnOK() {
  ExchangeOptions(true);
  CDialog::OnOK();
}

void CRecogOpt::OnCancel() {
  // The boxes the user changed are kept, whichever way the dialog closes.
  ExchangeOptions(true);
  CDialog::OnCancel();
}
