/*
 * Asks for a MIDI's time base, first time signature, key, tempo and naming system. The constructor
 * takes the starting values from the model, OnInitDialog shows them, and OnOK reads the controls
 * back into the members; nothing here writes to the model. The tempo is held in m_tempo, which
 * ShowTempo puts into both the edit and the scroll bar. The time base has no such copy:
 * GetTimeBase parses the combo's text at each call.
 */
#include "midi/ui/midi_file_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>
#include <string>

#include "midi/model/midi.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_track.h"

namespace {

enum : int {
  kTimeBase = 20948,
  kNumerator = 20949,
  kDenominator = 20950,
  kKey = 20951,
  kMajor = 20952,
  kMinor = 20953,
  kTempoEdit = 20959,
  kNaming = 20981,
  kTempoBar = 21013,
};

constexpr int kTimeBases[] = {48, 72, 96, 120, 144, 168, 192, 216, 240, 360, 384, 480};
// The position in this list is the value of m_namingScheme.
constexpr const char* kNamingSystems[] = {"General Midi", "MT - 32", "Numeric", ""};
// Where the tempo bar stands, in dialog units.
constexpr CRect kTempoBarRect{102, 7, 229, 19};

// Negative counts are flats: -3 gives "3 flats" and 1 gives "1 sharp".
std::string KeyText(int signs) {
  if (signs == 0) return "key of C";
  const int count = std::abs(signs);
  const char* kind =
      signs < 0 ? (count == 1 ? "flat" : "flats") : (count == 1 ? "sharp" : "sharps");
  return std::to_string(count) + " " + kind;
}

}  // namespace

CMidiFileDialog::CMidiFileDialog(const CMidi& midi, int namingScheme, QWidget* parent)
    : CDialog(kTemplateId, parent), m_midi(midi), m_namingScheme(namingScheme) {
  if (const CMidiTempo* tempo = midi.GetDefaultTempo()) m_tempo = tempo->GetBpm();
  const CMidiPart* part = midi.GetPart(0);
  if (const CMidiSystem* bar = part ? part->GetFirstSystem() : nullptr) {
    // Item 0 of the combo is 1, so a numerator of 4 becomes index 3.
    m_numeratorIndex = std::clamp(bar->GetNumerator(), 1, 32) - 1;
    // The index is the power of two: a denominator of 8 gives 3. A value that is not a power of
    // two up to 64 leaves -1, which selects nothing in the combo.
    m_denominatorIndex = -1;
    for (int i = 0; i <= 6; ++i)
      if (bar->GetDenominator() == 1 << i) m_denominatorIndex = i;
    if (const CMidiTrack* master = part->GetTrack(0))
      if (const CMidiMeasure* first = master->GetFirstMeasure())
        if (const CMidiMetaKeySignature* key = first->GetKeySignatureEvent(true)) {
          // The list runs from 7 flats to 7 sharps, so C is index 7 and two flats are index 5.
          m_keyIndex = std::clamp(key->GetSharpsFlats(), -7, 7) + 7;
          m_mode = key->GetTonality();
        }
  }
}

int CMidiFileDialog::GetTimeBase() const {
  const auto* combo = GetDlgItemAs<QComboBox>(kTimeBase);
  const std::string text = combo ? combo->currentText().toStdString() : std::string();
  // Text that does not start with a digit counts as 0, and text after the number is ignored: "96x"
  // is 96. The cap keeps a very long number within an int.
  return std::isdigit(static_cast<unsigned char>(text.empty() ? 'x' : text[0]))
             ? static_cast<int>(std::min(std::strtol(text.c_str(), nullptr, 10), 1L << 30))
             : 0;
}

bool CMidiFileDialog::IsTimeBaseAccepted() const {
  const int timeBase = GetTimeBase();
  return timeBase >= kTimeBaseMin && timeBase <= kTimeBaseMax && m_midi.IsValidDivision(timeBase);
}

bool CMidiFileDialog::OnInitDialog() {
  if (auto* combo = GetDlgItemAs<QComboBox>(kTimeBase)) {
    combo->setEditable(true);
    for (int timeBase : kTimeBases) combo->addItem(QString::number(timeBase));
    // The combo is editable, so a division missing from the list can still be shown.
    combo->setEditText(QString::number(m_midi.GetDivision()));
  }
  if (auto* combo = GetDlgItemAs<QComboBox>(kNumerator)) {
    for (int n = 1; n <= 32; ++n) combo->addItem(QString::number(n));
    combo->setCurrentIndex(m_numeratorIndex);
  }
  if (auto* combo = GetDlgItemAs<QComboBox>(kDenominator)) {
    for (int i = 0; i <= 6; ++i) combo->addItem(QString::number(1 << i));
    combo->setCurrentIndex(m_denominatorIndex);
  }
  if (auto* combo = GetDlgItemAs<QComboBox>(kKey)) {
    // This order has to match the index worked out in the constructor.
    for (int signs = -7; signs <= 7; ++signs)
      combo->addItem(QString::fromStdString(KeyText(signs)));
    combo->setCurrentIndex(m_keyIndex);
  }
  CheckDlgButton(m_mode == 0 ? kMajor : kMinor, 1);
  if (auto* combo = GetDlgItemAs<QComboBox>(kNaming)) {
    for (const char* name : kNamingSystems) combo->addItem(name);
    combo->setCurrentIndex(std::clamp(m_namingScheme, 0, 3));
  }

  // The template has no scroll bar kind: the tempo bar is made here.
  m_pTempoBar = new QScrollBar(Qt::Horizontal, this);
  m_pTempoBar->setGeometry(MapDialogRect(kTempoBarRect));
  m_pTempoBar->setRange(kTempoMin, kTempoMax);
  m_pTempoBar->setSingleStep(1);
  m_pTempoBar->setPageStep(10);
  // Registered under its id so that it can be looked up like the template's controls.
  RegisterControl(kTempoBar, m_pTempoBar);
  ShowTempo();
  connect(m_pTempoBar, &QScrollBar::valueChanged, this,
          [this](int value) { OnTempoScrolled(value); });
  if (auto* edit = GetDlgItemAs<QLineEdit>(kTempoEdit))
    connect(edit, &QLineEdit::editingFinished, this, [this] { OnTempoEdited(); });
  return true;
}

void CMidiFileDialog::ShowTempo() {
  if (m_tempo <= 0) m_tempo = 1;
  if (m_pTempoBar) {
    // Setting the range or the value would otherwise emit valueChanged and call back here through
    // OnTempoScrolled.
    const QSignalBlocker quiet(m_pTempoBar);
    // A typed tempo outside the bar's range widens it instead of being cut: with a maximum of 300,
    // typing 400 makes it 400. The range is never narrowed again.
    m_pTempoBar->setRange(std::min(m_pTempoBar->minimum(), m_tempo),
                          std::max(m_pTempoBar->maximum(), m_tempo));
    m_pTempoBar->setValue(m_tempo);
  }
  SetDlgItemInt(kTempoEdit, m_tempo);
}

void CMidiFileDialog::OnTempoEdited() {
  const std::string text = GetDlgItemText(kTempoEdit);
  // Nine digits are at most 999999999, which fits an int, so stoi cannot overflow below. "007" is
  // taken as 7; "000" is refused and the last good tempo comes back.
  const bool digits =
      !text.empty() && text.size() <= 9 &&
      std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
  // At least one digit other than 0.
  if (!digits || text.find_first_not_of('0') == std::string::npos) {
    QApplication::beep();
    SetDlgItemInt(kTempoEdit, m_tempo);
    return;
  }
  m_tempo = std::stoi(text);
  ShowTempo();
}

void CMidiFileDialog::OnTempoScrolled(int position) {
  m_tempo = std::clamp(position, m_pTempoBar->minimum(), m_pTempoBar->maximum());
  ShowTempo();
}

void CMidiFileDialog::OnOK() {
  // Takes over a tempo still being typed. A refused one is replaced by the last good tempo and
  // does not stop the dialog from closing.
  OnTempoEdited();
  // A time base the model cannot take is refused where it was typed.
  if (!IsTimeBaseAccepted()) {
    QApplication::beep();
    if (QWidget* timeBase = GetDlgItem(kTimeBase)) timeBase->setFocus();
    // The dialog stays open, and the members read below keep their old values.
    return;
  }
  if (auto* combo = GetDlgItemAs<QComboBox>(kNumerator)) m_numeratorIndex = combo->currentIndex();
  if (auto* combo = GetDlgItemAs<QComboBox>(kDenominator))
    m_denominatorIndex = combo->currentIndex();
  if (auto* combo = GetDlgItemAs<QComboBox>(kKey)) m_keyIndex = combo->currentIndex();
  if (auto* combo = GetDlgItemAs<QComboBox>(kNaming)) m_namingScheme = combo->currentIndex();
  // With neither button checked the mode is major.
  m_mode = IsDlgButtonChecked(kMinor) == 1 ? 1 : 0;
  // Called last, so the members are complete when the dialog ends.
  CDialog::OnOK();
}
