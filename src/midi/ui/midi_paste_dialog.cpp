/*
 * Runs the paste special dialog over a TMidiPasteChoice that the caller owns. OnInitDialog fills
 * the controls from it and OnOK writes the mode, target, track and repetitions back. The start
 * time differs: m_choice.startTime already changes while the dialog is open, through typing, the
 * spin bar or leaving the edit, so it may have moved even after a cancel. Snapping uses the grid
 * of the parent window when that is a CMidiView.
 */
#include "midi/ui/midi_paste_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <algorithm>

#include "midi/model/midi.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_track.h"
#include "midi/ui/midi_param_editors.h"
#include "midi/ui/scroll_bar_spin.h"
#include "midi/viewmodels/midi_dialog_rules.h"
#include "platform/message_box.h"

namespace {
enum : int {
  kPasteTimeEdit = 20993,
  kPasteTimeSpin = 21000,
  kPasteRepetitionsEdit = 21001,
  kPasteRepetitionsSpin = 21002,
  kPasteTrackCombo = 20996,
};
// The radios of the modes and the targets, by index.
constexpr int kPasteModeRadios[] = {21007, 20997, 20998, 20999};
constexpr int kPasteTargetRadios[] = {20994, 20995};

}  // namespace

CMidiPasteDialog::CMidiPasteDialog(CMidiPart& part, TMidiPasteChoice& choice, QWidget* parent)
    : CDialog(kTemplateId, parent), m_part(part), m_choice(choice) {}

void CMidiPasteDialog::ShowTime() {
  SetDlgItemText(kPasteTimeEdit, m_part.FormatTime(m_choice.startTime));
}

bool CMidiPasteDialog::OnInitDialog() {
  // Whatever start time the caller left in the choice is replaced by the reference time.
  m_choice.startTime = m_choice.referenceTime;
  ShowTime();
  SetDlgItemInt(kPasteRepetitionsEdit, m_choice.repetitions);
  // The value indexes the table, so it is clamped first: a mode of 7 would check radio 3, the last
  // one.
  CheckDlgButton(kPasteModeRadios[std::clamp(m_choice.mode, 0, 3)], 1);
  CheckDlgButton(kPasteTargetRadios[std::clamp(m_choice.target, 0, 1)], 1);
  if (auto* tracks = GetDlgItemAs<QComboBox>(kPasteTrackCombo)) {
    // Tracks are added in order, so the combo index equals the track index; the pointer kept as
    // item data is what OnOK reads back.
    for (int32_t i = 0; i < m_part.GetTrackCount(); ++i) {
      CMidiTrack* track = m_part.GetTrack(i);
      tracks->addItem(QString::fromStdString(track->GetDisplayName(false)),
                      QVariant::fromValue<void*>(track));
      if (track == m_choice.track) tracks->setCurrentIndex(i);
    }
    // Qt selects the first item added to an empty combo, so having no track must be set
    // explicitly. OnOK turns index -1 back into null.
    if (!m_choice.track) tracks->setCurrentIndex(-1);
  }
  EnableDlgItem(kPasteTrackCombo, m_choice.trackChoiceEnabled);
  EnableDlgItem(kPasteTargetRadios[0], m_choice.trackChoiceEnabled);
  RefuseInvalidTyping(GetDlgItemAs<QLineEdit>(kPasteRepetitionsEdit), IsRepetitionsText);
  if (auto* time = GetDlgItemAs<QLineEdit>(kPasteTimeEdit)) {
    // Typing stores the time as read; the grid is applied only in LeaveTime, as rewriting the text
    // after each key would disturb the typing.
    RefuseInvalidTyping(
        time, [this](const std::string& text) { return m_part.ParseTime(text) >= 0; },
        [this](const std::string& text) { m_choice.startTime = m_part.ParseTime(text); });
    connect(time, &QLineEdit::editingFinished, this, [this] { LeaveTime(); });
  }
  ConnectScrollBarSpin(GetDlgItemAs<QScrollBar>(kPasteRepetitionsSpin),
                       [this](bool up) { StepRepetitions(up); });
  ConnectScrollBarSpin(GetDlgItemAs<QScrollBar>(kPasteTimeSpin), [this](bool up) { StepTime(up); });
  return true;
}

bool AskMidiPasteChoice(QWidget* parent, CMidiPart& part, TMidiPasteChoice& choice) {
  CMidiPasteDialog dialog(part, choice, parent);
  return dialog.DoModal() == IDOK;
}

void CMidiPasteDialog::StepRepetitions(bool up) {
  bool read = false;
  const int value = GetDlgItemInt(kPasteRepetitionsEdit, &read);
  // A text that does not read counts as 1 before the step. The leading :: picks the free function,
  // which the method of the same name would hide.
  SetDlgItemInt(kPasteRepetitionsEdit, ::StepRepetitions(read ? value : 1, up));
}

const CMidiView* CMidiPasteDialog::ParentView() const {
  return dynamic_cast<const CMidiView*>(parentWidget());
}

int32_t CMidiPasteDialog::Snapped(int32_t tick) const {
  const CMidiView* view = ParentView();
  return view ? std::max(0, view->SnapTime(tick, m_choice.referenceTime)) : tick;
}

void CMidiPasteDialog::LeaveTime() {
  const int32_t typed = m_part.ParseTime(GetDlgItemText(kPasteTimeEdit));
  if (typed >= 0) m_choice.startTime = Snapped(typed);
  // A text that does not read is replaced here by the last good time.
  ShowTime();
}

void CMidiPasteDialog::StepTime(bool up) {
  // A step of the window's grid, else a quarter.
  const CMidiView* view = ParentView();
  const CMidi* midi = m_part.GetMidi();
  const int32_t step = midi ? TimeSpinStep(view, *midi) : 1;
  // The result is held at 0 before it is snapped: from tick 100, a step of 480 down gives -380 and
  // so 0.
  m_choice.startTime = Snapped(std::max(0, m_choice.startTime + (up ? step : -step)));
  ShowTime();
}

void CMidiPasteDialog::OnOK() {
  for (int mode = 0; mode < 4; ++mode)
    if (IsDlgButtonChecked(kPasteModeRadios[mode]) == 1) m_choice.mode = mode;
  m_choice.target = IsDlgButtonChecked(kPasteTargetRadios[1]) == 1 ? 1 : 0;
  if (const auto* tracks = GetDlgItemAs<QComboBox>(kPasteTrackCombo))
    m_choice.track = tracks->currentIndex() >= 0
                         ? static_cast<CMidiTrack*>(tracks->currentData().value<void*>())
                         : nullptr;
  bool read = false;
  const int repetitions = GetDlgItemInt(kPasteRepetitionsEdit, &read);
  // Zero, negative or unreadable repetitions become a single paste.
  m_choice.repetitions = read && repetitions > 0 ? repetitions : 1;
  const int32_t tick = m_part.ParseTime(GetDlgItemText(kPasteTimeEdit));
  if (tick >= 0) m_choice.startTime = tick;
  CDialog::OnOK();
}
