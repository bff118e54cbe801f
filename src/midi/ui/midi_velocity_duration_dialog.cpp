/*
 * Asks for two scaling percentages, each editable as a number or by scroll bar. Couple ties an
 * edit, a bar and a member together; a change from either control is stored in the member, and
 * Show then writes it to both. AskMidiVelocityDuration wraps the dialog and hands the results back
 * to the caller.
 */
#include "midi/ui/midi_velocity_duration_dialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>

#include "midi/ui/midi_param_editors.h"
#include "midi/viewmodels/midi_dialog_rules.h"
#include "platform/message_box.h"

namespace {
enum : int {
  kScaleVelocityEdit = 21017,
  kScaleVelocityBar = 21018,
  kScaleDurationEdit = 20903,
  kScaleDurationBar = 21020,
};
constexpr int kScalePercentBarMaximum = 200;
}  // namespace

CMidiVelocityDurationDialog::CMidiVelocityDurationDialog(QWidget* parent)
    : CDialog(kTemplateId, parent) {}

void CMidiVelocityDurationDialog::Show(int editId, int barId, int32_t value) {
  if (auto* bar = GetDlgItemAs<QScrollBar>(barId)) {
    // Setting the bar would otherwise run the valueChanged handler from Couple, which calls Show
    // again.
    const QSignalBlocker quiet(bar);
    // A value of 350 raises the maximum from 200 to 350; without that the bar would clamp it and
    // disagree with the edit.
    if (value > bar->maximum()) bar->setMaximum(value);
    bar->setValue(value);
  }
  if (auto* edit = GetDlgItemAs<QLineEdit>(editId)) {
    const QSignalBlocker quiet(edit);
    edit->setText(QString::number(value));
  }
}

// The handler keeps a reference to the value, so it must be a member that lives as long as the
// dialog, not a local variable.
void CMidiVelocityDurationDialog::Couple(int editId, int barId, int32_t& value) {
  if (auto* bar = GetDlgItemAs<QScrollBar>(barId)) {
    bar->setRange(0, kScalePercentBarMaximum);
    bar->setSingleStep(1);
    bar->setPageStep(10);
    connect(bar, &QScrollBar::valueChanged, this, [this, editId, barId, &value](int position) {
      // The bar reaches 0 but the percentage does not: position 0 is stored as 1, and Show moves
      // the bar to match.
      value = std::max(1, position);
      Show(editId, barId, value);
    });
  }
  if (auto* edit = GetDlgItemAs<QLineEdit>(editId)) {
    RefuseInvalidTyping(edit, IsPositiveNumberText);
    connect(edit, &QLineEdit::editingFinished, this, [this, editId] { TakeEdit(editId); });
  }
  Show(editId, barId, value);
}

bool CMidiVelocityDurationDialog::OnInitDialog() {
  Couple(kScaleVelocityEdit, kScaleVelocityBar, velocityPercent);
  Couple(kScaleDurationEdit, kScaleDurationBar, durationPercent);
  return true;
}

void CMidiVelocityDurationDialog::TakeEdit(int editId) {
  const bool velocity = editId == kScaleVelocityEdit;
  int32_t& value = velocity ? velocityPercent : durationPercent;
  int32_t read = 0;
  // Unreadable text keeps the previous value, which Show then restores in the edit.
  if (ReadPositiveNumberText(GetDlgItemText(editId), read)) value = read;
  Show(editId, velocity ? kScaleVelocityBar : kScaleDurationBar, value);
}

void CMidiVelocityDurationDialog::OnOK() {
  // Both edits are read again because OK can arrive before the edit in use has reported that it is
  // finished.
  TakeEdit(kScaleVelocityEdit);
  TakeEdit(kScaleDurationEdit);
  CDialog::OnOK();
}

bool AskMidiVelocityDuration(QWidget* parent, int32_t& velocityPercent, int32_t& durationPercent) {
  CMidiVelocityDurationDialog dialog(parent);
  dialog.velocityPercent = velocityPercent;
  dialog.durationPercent = durationPercent;
  // The caller's variables are written after OK alone, so a cancelled dialog leaves them
  // untouched.
  if (dialog.DoModal() != IDOK) return false;
  velocityPercent = dialog.velocityPercent;
  durationPercent = dialog.durationPercent;
  return true;
}
