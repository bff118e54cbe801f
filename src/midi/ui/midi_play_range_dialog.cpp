#include "midi/ui/midi_play_range_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <algorithm>

#include "midi/performance/midi_dialog_rules.h"
#include "platform/ui/spin_button.h"

namespace {
enum : int {
  kPlayRangeRadio = 1056,
  kPlayAllRadio = 1057,
  kFromEdit = 1152,
  kToEdit = 1153,
  kFromSpin = 1168,
  kToSpin = 1169,
  kFirstBarButton = 1024,
  kLastBarButton = 1025,
  kLoopBox = 1040,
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
  for (int id : {kFromSpin, kToSpin})
    if (CSpinButtonCtrl* spin = GetSpin(id)) spin->SetRange(m_firstBar, m_lastBar);
  SetDlgItemInt(kFromEdit, fromBar);
  SetDlgItemInt(kToEdit, toBar);
  CheckDlgButton(playAll ? kPlayAllRadio : kPlayRangeRadio, 1);
  CheckDlgButton(kLoopBox, loop);
  for (int id : {kPlayRangeRadio, kPlayAllRadio})
    if (auto* radio = GetDlgItemAs<QAbstractButton>(id))
      connect(radio, &QAbstractButton::clicked, this, [this] { OnChoice(); });
  OnChoice();
  return true;
}

void CMidiPlayRangeDialog::OnChoice() {
  playAll = IsDlgButtonChecked(kPlayAllRadio) == 1;
  for (int id : {kFromEdit, kToEdit, kFromSpin, kToSpin, kFirstBarButton, kLastBarButton})
    EnableDlgItem(id, !playAll);
}

void CMidiPlayRangeDialog::OnCommand(int id) {
  if (id == kFirstBarButton) {
    SetDlgItemInt(kFromEdit, m_firstBar);
  } else if (id == kLastBarButton) {
    SetDlgItemInt(kToEdit, m_lastBar);
  } else {
    CDialog::OnCommand(id);
  }
}

void CMidiPlayRangeDialog::OnOK() {
  // Bars outside the range keep the dialog open.
  const int32_t from = GetDlgItemInt(kFromEdit);
  const int32_t to = GetDlgItemInt(kToEdit);
  playAll = IsDlgButtonChecked(kPlayAllRadio) == 1;
  if (!playAll && (from < m_firstBar || from > m_lastBar || to < from || to > m_lastBar)) {
    QApplication::beep();
    return;
  }
  if (!playAll) {
    fromBar = from;
    toBar = to;
  }
  loop = IsDlgButtonChecked(kLoopBox) == 1;
  CDialog::OnOK();
}
