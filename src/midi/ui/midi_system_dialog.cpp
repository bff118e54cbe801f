/*
 * Lets the user edit the tempo, time signature and key signature of one bar without writing to the
 * bar itself. The constructor copies the bar's values into members, OnInitDialog turns them into
 * combo box indexes and connects the tempo controls, and OnOK reads the choices back for the
 * getters. The tempo edit and its scroll bar share m_tempo: a change in one of them updates that
 * member, then ShowTempo writes it to both.
 */
#include "midi/ui/midi_system_dialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>

#include "midi/model/midi.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_system.h"
#include "midi/ui/midi_param_editors.h"
#include "midi/viewmodels/midi_dialog_rules.h"

namespace {
enum : int {
  kBarTempoEdit = 20959,
  kBarNumeratorCombo = 20949,
  kBarDenominatorCombo = 20950,
  kBarKeyCombo = 20951,
  kBarTempoBar = 21013,
  kBarMajorRadio = 20952,
  kBarMinorRadio = 20953,
};
constexpr int kBarTempoBarMinimum = 20;
constexpr int kBarTempoBarMaximum = 300;
constexpr const char* kBarKeyNames[] = {"7 flats",  "6 flats",  "5 flats",  "4 flats",
                                        "3 flats",  "2 flats",  "1 flat",   "No Key Signature",
                                        "1 sharp",  "2 sharps", "3 sharps", "4 sharps",
                                        "5 sharps", "6 sharps", "7 sharps"};
}  // namespace

CMidiSystemDialog::CMidiSystemDialog(const CMidiSystem& bar, QWidget* parent)
    : CDialog(kTemplateId, parent) {
  // Both members hold the stored values here, such as 3 and 4 for 3/4 time. OnInitDialog replaces
  // them with entry indexes, which is what the getters expect.
  m_numeratorIndex = bar.GetNumerator();
  m_denominatorIndex = bar.GetDenominator();
  const CMidiPart* part = bar.GetPart();
  const CMidi* midi = part ? part->GetMidi() : nullptr;
  const auto* tempo =
      midi ? dynamic_cast<const CMidiTempo*>(midi->FindTempoEvent(bar.GetStart())) : nullptr;
  // The tempo event found for the bar's start takes precedence over the model's default tempo;
  // with neither, m_tempo is 0.
  if (!tempo && midi) tempo = midi->GetDefaultTempo();
  m_tempo = tempo ? tempo->GetBpm() : 0;
  if (const CMidiMetaKeySignature* key = bar.GetFirstKeySignatureEvent()) {
    // Shifts -7..7 to the entries 0..14 of kBarKeyNames: 3 flats is -3 and becomes entry 4.
    m_keyIndex = key->GetSharpsFlats() + 7;
    m_minor = key->GetTonality() != 0 ? 1 : 0;
  }
}

void CMidiSystemDialog::ShowTempo() {
  if (auto* bar = GetDlgItemAs<QScrollBar>(kBarTempoBar)) {
    // A tempo of 12 lies below the bar's minimum, so the bar clamps to 20. Unblocked, its signal
    // would then overwrite m_tempo with 20.
    const QSignalBlocker quiet(bar);
    if (m_tempo > bar->maximum()) bar->setMaximum(m_tempo);
    bar->setValue(m_tempo);
  }
  SetDlgItemInt(kBarTempoEdit, m_tempo);
}

bool CMidiSystemDialog::OnInitDialog() {
  // The stored values become the indexes of their entries (none when the
  // value is not offered).
  if (auto* numerators = GetDlgItemAs<QComboBox>(kBarNumeratorCombo)) {
    for (int n = 1; n <= 32; ++n) numerators->addItem(QString::number(n));
    numerators->setCurrentIndex(numerators->findText(QString::number(m_numeratorIndex)));
    m_numeratorIndex = numerators->currentIndex();
  }
  if (auto* denominators = GetDlgItemAs<QComboBox>(kBarDenominatorCombo)) {
    // The entries are powers of two, so an index is also the exponent: 4 is entry 2, and
    // GetDenominator returns 1 << 2.
    for (int d = 1; d <= 64; d *= 2) denominators->addItem(QString::number(d));
    denominators->setCurrentIndex(denominators->findText(QString::number(m_denominatorIndex)));
    m_denominatorIndex = denominators->currentIndex();
  }
  if (auto* keys = GetDlgItemAs<QComboBox>(kBarKeyCombo)) {
    for (const char* name : kBarKeyNames) keys->addItem(name);
    keys->setCurrentIndex(std::clamp(m_keyIndex, 0, 14));
  }
  CheckDlgButton(m_minor ? kBarMinorRadio : kBarMajorRadio, 1);
  if (auto* bar = GetDlgItemAs<QScrollBar>(kBarTempoBar)) {
    // The range is set before the signal is connected, because raising the minimum can move the
    // bar's value and would replace the bar's own tempo.
    bar->setRange(kBarTempoBarMinimum, kBarTempoBarMaximum);
    bar->setPageStep(10);
    connect(bar, &QScrollBar::valueChanged, this, [this](int value) {
      m_tempo = std::max(1, value);
      ShowTempo();
    });
  }
  if (auto* edit = GetDlgItemAs<QLineEdit>(kBarTempoEdit)) {
    RefuseInvalidTyping(edit, IsPositiveNumberText);
    connect(edit, &QLineEdit::editingFinished, this, [this] { TakeTempo(); });
  }
  ShowTempo();
  return true;
}

void CMidiSystemDialog::TakeTempo() {
  int32_t typed = 0;
  // Text that does not read as a positive number leaves m_tempo alone, and ShowTempo puts the last
  // good value back into the edit.
  if (ReadPositiveNumberText(GetDlgItemText(kBarTempoEdit), typed)) m_tempo = typed;
  ShowTempo();
}

void CMidiSystemDialog::OnOK() {
  TakeTempo();
  // The combo boxes report -1 when nothing is selected; that becomes entry 0, so the getters have
  // a valid index to work from.
  if (const auto* numerators = GetDlgItemAs<QComboBox>(kBarNumeratorCombo))
    m_numeratorIndex = std::max(0, numerators->currentIndex());
  if (const auto* denominators = GetDlgItemAs<QComboBox>(kBarDenominatorCombo))
    m_denominatorIndex = std::max(0, denominators->currentIndex());
  if (const auto* keys = GetDlgItemAs<QComboBox>(kBarKeyCombo))
    m_keyIndex = std::max(0, keys->currentIndex());
  m_minor = IsDlgButtonChecked(kBarMinorRadio) == 1 ? 1 : 0;
  CDialog::OnOK();
}
