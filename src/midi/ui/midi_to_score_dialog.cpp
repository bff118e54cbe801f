/*
 * Collects the settings for turning a MIDI model into a score and keeps dependent controls
 * consistent while the user changes them. OnInitDialog fills the lists, sets the defaults and
 * connects the signals last; the handlers then update m_choice and enable or disable controls.
 * Changes to either grid pass through CoupleMidiGrids and ApplyGrids, so the pair stays in
 * agreement. OnOK reads the controls that have no handler of their own. The model is held by
 * reference and must outlive the dialog.
 */
#include "midi/ui/midi_to_score_dialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QSignalBlocker>
#include <string>

#include "midi/model/midi.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace {

enum : int {
  kNone = 1040,
  kTuplets = 1041,
  kByChannel = 1042,
  kDivideByBeats = 1043,
  kSmoothVoices = 1044,
  kNoteOff = 1059,
  kNoteDuration = 1060,
  kShorten = 1061,
  kLengthen = 1062,
  kJustify = 1063,
  kDurationLabel = 1088,
  kOnsetLabel = 1089,
  kOnsetGrid = 1136,
  kDurationGrid = 1137,
  kMeasuresPerSystem = 1138,
  kSystemsPerPage = 1139,
  kMaximumVoices = 1140,
};

constexpr int kDefaultMeasuresPerSystem = 4;

}  // namespace

CMidi2ScoreDialog::CMidi2ScoreDialog(const CMidi& midi, QWidget* parent)
    : CDialog(kTemplateId, parent), m_midi(midi) {}

// Returns -1 both for a missing combo box and for one with no selection, so callers that need an
// index must raise it to 0 themselves.
int CMidi2ScoreDialog::Selection(int id) const {
  const auto* combo = GetDlgItemAs<QComboBox>(id);
  return combo ? combo->currentIndex() : -1;
}

void CMidi2ScoreDialog::Select(int id, int index) {
  if (auto* combo = GetDlgItemAs<QComboBox>(id)) {
    // Selections made by the code must not reach the grid handlers; otherwise setting one grid
    // from ApplyGrids would start another round of coupling.
    const QSignalBlocker quiet(combo);
    combo->setCurrentIndex(index);
  }
}

bool CMidi2ScoreDialog::OnInitDialog() {
  for (int id : {kOnsetGrid, kDurationGrid})
    if (auto* combo = GetDlgItemAs<QComboBox>(id))
      for (const TMidiGridItem& item : kMidiGridItems)
        combo->addItem(QString::fromUtf8(item.text.data(), static_cast<int>(item.text.size())));
  if (auto* combo = GetDlgItemAs<QComboBox>(kMaximumVoices))
    for (int voices = 1; voices <= 4; ++voices) combo->addItem(QString::number(voices));
  if (auto* combo = GetDlgItemAs<QComboBox>(kMeasuresPerSystem)) {
    // With "Auto" as entry 0, the index equals the number of measures: entry 4 means 4 measures,
    // and 0 leaves the number open.
    combo->addItem("Auto");
    for (int bars = 1; bars <= 6; ++bars) combo->addItem(QString::number(bars));
  }
  if (auto* combo = GetDlgItemAs<QComboBox>(kSystemsPerPage)) {
    combo->addItem("Auto");
    for (int systems = 1; systems <= m_systemsPerPageCount; ++systems)
      combo->addItem(QString::number(systems));
  }

  Select(kOnsetGrid, kMidiGridDefault);
  Select(kDurationGrid, kMidiGridDefault);
  m_choice.tuplets = false;
  CheckDlgButton(kTuplets, 0);
  // The tuplets box is an indicator that the user cannot click; its state follows the chosen
  // grids.
  EnableDlgItem(kTuplets, false);
  CheckDlgButton(kNoteOff, 1);
  // Reads the radio button checked just above, so the check has to come first. Starting in
  // note-off mode leaves the three length buttons disabled.
  OnNoteModeChange();
  CheckDlgButton(kJustify, 1);
  m_choice.lengthMode = 2;
  CheckDlgButton(kSmoothVoices, m_smoothVoices ? 1 : 0);
  CheckDlgButton(kDivideByBeats, m_divideByBeats ? 1 : 0);

  // Splitting by channel only means something for a format-0 model.
  const bool formatZero = m_midi.GetFileFormat() == 0;
  m_choice.byChannel = formatZero;
  CheckDlgButton(kByChannel, formatZero ? 1 : 0);
  EnableDlgItem(kByChannel, formatZero);

  Select(kMaximumVoices, 0);
  CheckDlgButton(kNone, 0);
  // Runs the handler once by hand to bring the enabled states and both grids in line with the
  // unchecked box.
  OnNone();
  Select(kMeasuresPerSystem, kDefaultMeasuresPerSystem);
  Select(kSystemsPerPage, 0);
  CheckDlgButton(kTuplets, kMidiGridItems[static_cast<size_t>(Selection(kOnsetGrid))].triplet);

  for (int id : {kNoteOff, kNoteDuration})
    if (auto* button = GetDlgItemAs<QAbstractButton>(id))
      connect(button, &QAbstractButton::clicked, this, [this] { OnNoteModeChange(); });
  for (int id : {kShorten, kLengthen, kJustify})
    if (auto* button = GetDlgItemAs<QAbstractButton>(id))
      connect(button, &QAbstractButton::clicked, this, [this] { OnLengthModeChange(); });
  if (auto* button = GetDlgItemAs<QAbstractButton>(kNone))
    connect(button, &QAbstractButton::clicked, this, [this] { OnNone(); });
  if (auto* combo = GetDlgItemAs<QComboBox>(kOnsetGrid))
    connect(combo, &QComboBox::currentIndexChanged, this, [this] { OnOnsetGridChange(); });
  if (auto* combo = GetDlgItemAs<QComboBox>(kDurationGrid))
    connect(combo, &QComboBox::currentIndexChanged, this, [this] { OnDurationGridChange(); });
  return true;
}

// Switches quantisation off or back on. Checking the box disables the grid and length controls and
// selects kMidiGridNone twice; clearing it restores the default grids, not the ones chosen
// earlier.
void CMidi2ScoreDialog::OnNone() {
  m_none = IsDlgButtonChecked(kNone) == 1;
  for (int id : {kNoteOff, kNoteDuration, kShorten, kLengthen, kJustify, kOnsetGrid, kDurationGrid,
                 kOnsetLabel, kDurationLabel})
    EnableDlgItem(id, !m_none);
  CheckDlgButton(kTuplets, m_choice.tuplets ? 1 : 0);
  if (m_none) {
    Select(kOnsetGrid, kMidiGridNone);
    Select(kDurationGrid, kMidiGridNone);
  } else {
    Select(kOnsetGrid, kMidiGridDefault);
    Select(kDurationGrid, kMidiGridDefault);
    // The loop above has enabled the length buttons regardless of the note mode, so this has to
    // follow it to disable them again in note-off mode.
    OnNoteModeChange();
  }
}

// Stores 0 for note-off and 1 for note duration. The length buttons are usable in duration mode
// alone, and the label of the second grid changes with the mode.
void CMidi2ScoreDialog::OnNoteModeChange() {
  m_choice.noteMode = IsDlgButtonChecked(kNoteOff) == 1 ? 0 : 1;
  for (int id : {kShorten, kLengthen, kJustify})
    EnableDlgItem(id, !m_none && m_choice.noteMode == 1);
  SetDlgItemText(kDurationLabel, nv::LoadResString(m_choice.noteMode == 1 ? IDS_NOTE_DURATION_LABEL
                                                                          : IDS_NOTE_OFF_LABEL));
}

// Shorten gives 0 and lengthen 1; justify, or no checked button at all, gives 2.
void CMidi2ScoreDialog::OnLengthModeChange() {
  m_choice.lengthMode = IsDlgButtonChecked(kShorten) == 1    ? 0
                        : IsDlgButtonChecked(kLengthen) == 1 ? 1
                                                             : 2;
}

void CMidi2ScoreDialog::ApplyGrids(const TMidiGridPair& grids) {
  // A coupling result of none acts as if the user had checked the box: OnNone selects both grids
  // itself, so the indexes in the result are not used.
  if (grids.none) {
    CheckDlgButton(kNone, 1);
    OnNone();
    return;
  }
  Select(kOnsetGrid, grids.onset);
  Select(kDurationGrid, grids.duration);
  m_choice.tuplets = grids.tuplets;
  CheckDlgButton(kTuplets, grids.tuplets ? 1 : 0);
}

void CMidi2ScoreDialog::OnOnsetGridChange() {
  // The flag tells the coupling rule which grid the user has just changed: true for the onset
  // grid, false for the duration grid.
  ApplyGrids(CoupleMidiGrids({Selection(kOnsetGrid), Selection(kDurationGrid)}, true));
}

void CMidi2ScoreDialog::OnDurationGridChange() {
  ApplyGrids(CoupleMidiGrids({Selection(kOnsetGrid), Selection(kDurationGrid)}, false));
}

void CMidi2ScoreDialog::OnOK() {
  m_choice.onsetGrid = Selection(kOnsetGrid);
  m_choice.durationGrid = Selection(kDurationGrid);
  // A list index, not a count: 0 stands for one voice and 3 for four. A missing selection counts
  // as 0.
  m_choice.maxVoicesIndex = std::max(0, Selection(kMaximumVoices));
  m_choice.measuresPerSystem = std::max(0, Selection(kMeasuresPerSystem));
  m_systemsPerPage = std::max(0, Selection(kSystemsPerPage));
  m_choice.byChannel = IsDlgButtonChecked(kByChannel) == 1;
  m_smoothVoices = IsDlgButtonChecked(kSmoothVoices) == 1;
  m_divideByBeats = IsDlgButtonChecked(kDivideByBeats) == 1;
  // Reads the length buttons once more, so the choice is right even if none of them was clicked.
  // The note mode and the tuplets flag are already current from their handlers.
  OnLengthModeChange();
  CDialog::OnOK();
}
