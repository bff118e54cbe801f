/*
 * Ties the sliders, boxes and buttons to m_form, which holds the state while the dialog is open.
 * OnInitDialog builds the controls from the form; after that a slider move or a click changes the
 * form and ShowValues paints the result back. The start and end values therefore change before OK,
 * and OnOK adds only the check boxes and the name.
 */
#include "dialogs/ui/value_range_dlg.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>

#include "dialogs/ui/dialog_controls.h"
#include "dialogs/value_range_rules.h"
#include "platform/string_table.h"

namespace {

constexpr int kRangeStartLabel = 1159, kRangeEndLabel = 1160;
constexpr uint32_t kRangeNoneText = 63507;  // "None"

}  // namespace

bool CDynaChunkPropDlg::OnInitDialog() {
  CValueRangeRules rules(m_form);
  if (m_form.caption) setWindowTitle(QString::fromStdString(nv::LoadResString(m_form.caption)));
  if (m_form.applyAllText) SetDlgItemText(kApplyToAll, nv::LoadResString(m_form.applyAllText));
  if (m_form.startLabel) SetDlgItemText(kRangeStartLabel, nv::LoadResString(m_form.startLabel));
  if (m_form.endLabel) SetDlgItemText(kRangeEndLabel, nv::LoadResString(m_form.endLabel));
  const int ids[2] = {kStartSlider, kEndSlider};
  for (int i = 0; i < 2; ++i) {
    auto* slider = ReplaceDlgItem(ids[i], new QSlider(Qt::Horizontal, this));
    slider->setRange(m_form.minimum, m_form.maximum);
    slider->show();
    m_sliders[i] = slider;
    const int id = ids[i];
    // Connected after setRange, which may itself move the value (a minimum of 20 lifts a new
    // slider from 0 to 20); connected earlier, that move would overwrite the form's start or end.
    connect(slider, &QSlider::valueChanged, this,
            [this, id](int value) { OnSliderMoved(id, value); });
  }
  for (int id : {kStartValue, kEndValue})
    if (auto* value = GetDlgItemAs<QLineEdit>(id)) value->setReadOnly(true);
  // A single value lives on the second slider.
  const bool start = rules.IsStartShown();
  for (int id : {kStartSlider, kStartValue, kRangeStartLabel}) ShowDlgItem(id, start);
  ShowDlgItem(kNone, rules.IsNoneShown());
  SetDlgItemText(kNone, nv::LoadResString(m_form.noneText ? m_form.noneText : kRangeNoneText));
  ShowDlgItem(kName, m_form.showUncommonName);
  ShowDlgItem(kNameLabel, m_form.showUncommonName);
  SetDlgItemText(kName, m_form.uncommonName);
  CheckDlgButton(kApplyToAll, m_form.applyAll ? 1 : 0);
  CheckDlgButton(kFutureFiles, m_form.forFutureFiles ? 1 : 0);
  CheckDlgButton(kNone, m_form.none ? 1 : 0);
  if (auto* none = GetDlgItemAs<QAbstractButton>(kNone))
    connect(none, &QAbstractButton::clicked, this, [this] {
      // Read first, because ShowValues ticks the box again from the form and would undo the click.
      ReadChecks();
      ShowValues();
    });
  ShowValues();
  return true;
}

void CDynaChunkPropDlg::ReadChecks() {
  m_form.applyAll = IsDlgButtonChecked(kApplyToAll) == 1;
  m_form.forFutureFiles = IsDlgButtonChecked(kFutureFiles) == 1;
  // While the box is hidden, the form keeps the value of none it came with.
  if (CValueRangeRules(m_form).IsNoneShown()) m_form.none = IsDlgButtonChecked(kNone) == 1;
}

void CDynaChunkPropDlg::ShowValues() {
  const int32_t values[2] = {m_form.start, m_form.end};
  for (int i = 0; i < 2; ++i) {
    // Without the blocker a changed value would emit valueChanged and re-enter OnSliderMoved,
    // which calls ShowValues again.
    const QSignalBlocker quiet(m_sliders[i]);
    m_sliders[i]->setValue(values[i]);
  }
  SetDlgItemInt(kStartValue, m_form.start);
  SetDlgItemInt(kEndValue, m_form.end);
  CheckDlgButton(kNone, m_form.none ? 1 : 0);
  const bool endEnabled = CValueRangeRules(m_form).IsEndEnabled();
  EnableDlgItem(kEndSlider, endEnabled);
  EnableDlgItem(kEndValue, endEnabled);
}

void CDynaChunkPropDlg::OnSliderMoved(int id, int value) {
  CValueRangeRules(m_form).MoveSlider(
      id == kStartSlider ? CValueRangeRules::kStartSlider : CValueRangeRules::kEndSlider, value);
  // Shows both sliders, since the rules may have moved the other one too.
  ShowValues();
}

void CDynaChunkPropDlg::OnCommand(int id) {
  CValueRangeRules rules(m_form);
  if (id == kBackToDefault) {
    // Read before the defaults are restored; the other way round the box would overwrite the
    // restored "None".
    ReadChecks();
    rules.BackToDefault();
    ShowValues();
  } else if (id == kResetDefaults) {
    // Changes no shown value, so nothing is repainted.
    rules.ResetDefaults();
  } else {
    CDialog::OnCommand(id);
  }
}

void CDynaChunkPropDlg::OnOK() {
  ReadChecks();
  m_form.uncommonName = GetDlgItemText(kName);
  CValueRangeRules(m_form).FinishName();
  CDialog::OnOK();
}
