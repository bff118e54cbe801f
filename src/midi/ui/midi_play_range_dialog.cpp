/*
 * Offers playback of either the whole piece or a span of bars, with a loop switch. The constructor
 * derives the starting values, OnInitDialog puts them into the controls, and OnOK reads the
 * controls back into the public fields. In between, OnChoice keeps playAll and the enabled state
 * of the bar controls in step with the radio buttons.
 */
#include "midi/ui/midi_play_range_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <algorithm>

#include "midi/viewmodels/midi_dialog_rules.h"
#include "platform/ui/spin_button.h"

namespace {
enum : int {
  kRangePlayRangeRadio = 1056,
  kRangePlayAllRadio = 1057,
  kRangeFromEdit = 1152,
  kRangeToEdit = 1153,
  kRangeFromSpin = 1168,
  kRangeToSpin = 1169,
  kRangeFirstBarButton = 1024,
  kRangeLastBarButton = 1025,
  kRangeLoopBox = 1040,
};
}  // namespace

CMidiPlayRangeDialog::CMidiPlayRangeDialog(int32_t firstBar, int32_t lastBar, int32_t from,
                                           int32_t to, QWidget* parent)
    : CDialog(kTemplateId, parent), m_firstBar(firstBar), m_lastBar(lastBar) {
  const TMidiPlayRangeStart start = MidiPlayRangeStart(firstBar, lastBar, from, to);
  fromBar = start.from;
  toBar = start.to;
  playAll = start.playAll;
}

bool CMidiPlayRangeDialog::OnInitDialog() {
  for (int id : {kRangeFromSpin, kRangeToSpin})
    if (CSpinButtonCtrl* spin = GetSpin(id)) spin->SetRange(m_firstBar, m_lastBar);
  SetDlgItemInt(kRangeFromEdit, fromBar);
  SetDlgItemInt(kRangeToEdit, toBar);
  CheckDlgButton(playAll ? kRangePlayAllRadio : kRangePlayRangeRadio, 1);
  CheckDlgButton(kRangeLoopBox, loop);
  for (int id : {kRangePlayRangeRadio, kRangePlayAllRadio})
    if (auto* radio = GetDlgItemAs<QAbstractButton>(id))
      connect(radio, &QAbstractButton::clicked, this, [this] { OnChoice(); });
  // Checking a button from code does not emit clicked, so the first enabled state is set by this
  // direct call.
  OnChoice();
  return true;
}

// Writes playAll at each click, while fromBar, toBar and loop wait for OnOK.
void CMidiPlayRangeDialog::OnChoice() {
  playAll = IsDlgButtonChecked(kRangePlayAllRadio) == 1;
  for (int id : {kRangeFromEdit, kRangeToEdit, kRangeFromSpin, kRangeToSpin, kRangeFirstBarButton,
                 kRangeLastBarButton})
    EnableDlgItem(id, !playAll);
}

void CMidiPlayRangeDialog::OnCommand(int id) {
  if (id == kRangeFirstBarButton) {
    SetDlgItemInt(kRangeFromEdit, m_firstBar);
  } else if (id == kRangeLastBarButton) {
    SetDlgItemInt(kRangeToEdit, m_lastBar);
  } else {
    CDialog::OnCommand(id);
  }
}

void CMidiPlayRangeDialog::OnOK() {
  // Bars outside the range keep the dialog open.
  const int32_t from = GetDlgItemInt(kRangeFromEdit);
  const int32_t to = GetDlgItemInt(kRangeToEdit);
  playAll = IsDlgButtonChecked(kRangePlayAllRadio) == 1;
  // With bars 1 to 40, 5 to 5 passes as a single bar, while 8 to 5 or 5 to 41 is refused. Play All
  // skips the test, so leftover numbers in the disabled edits cannot block it.
  if (!playAll && (from < m_firstBar || from > m_lastBar || to < from || to > m_lastBar)) {
    QApplication::beep();
    return;
  }
  if (!playAll) {
    fromBar = from;
    toBar = to;
  }
  loop = IsDlgButtonChecked(kRangeLoopBox) == 1;
  CDialog::OnOK();
}
