/*
 * Lets the user pick the kind of a new event and, where there is one, its subtype. The caller sets
 * the public fields first; OnInitDialog builds the list of kinds from them, and OnKindChange
 * rebuilds the subtype list after a change of kind. OnOK writes the result back to kind and
 * subType.
 */
#include "midi/ui/new_event_dialog.h"

#include <QComboBox>

#include "midi/model/midi_status.h"
#include "midi/viewmodels/midi_dialog_rules.h"

namespace {
enum : int {
  kNewEventKindCombo = 20906,
  kNewEventSubtypeLabel = 20927,
  kNewEventSubtypeCombo = 20926
};

// Serves both lists, and returns 0 when the combo box is missing or has no selection.
uint32_t SelectedKindData(const QComboBox* combo) {
  return combo && combo->currentIndex() >= 0 ? combo->currentData().toUInt() : 0;
}
}  // namespace

CNewEventDialog::CNewEventDialog(QWidget* parent) : CDialog(kTemplateId, parent) {}

bool CNewEventDialog::OnInitDialog() {
  auto* kinds = GetDlgItemAs<QComboBox>(kNewEventKindCombo);
  if (!kinds) return true;
  int selection = 0;
  for (const TMidiEventKindItem& item : MidiNewEventKinds(kindMask)) {
    // The count before adding is the index the item will get. A default kind that is not in the
    // list leaves the first entry selected.
    if (item.status == kind) selection = kinds->count();
    kinds->addItem(QString::fromStdString(item.name), item.status);
  }
  kinds->setCurrentIndex(kinds->count() > 0 ? selection : -1);
  // Connected after the list is filled, since adding the first item already changes the current
  // index. The direct call below then fills the subtypes once.
  connect(kinds, &QComboBox::currentIndexChanged, this, [this] { OnKindChange(); });
  OnKindChange();
  return true;
}

void CNewEventDialog::OnKindChange() {
  auto* subtypes = GetDlgItemAs<QComboBox>(kNewEventSubtypeCombo);
  if (!subtypes) return;
  subtypes->clear();
  const std::vector<TMidiSubtypeItem> items = MidiNewEventSubtypes(
      SelectedKindData(GetDlgItemAs<QComboBox>(kNewEventKindCombo)), scorePresent, masterTrack);
  for (const TMidiSubtypeItem& item : items)
    subtypes->addItem(QString::fromStdString(item.name), item.value);
  subtypes->setCurrentIndex(items.empty() ? -1 : 0);
  EnableDlgItem(kNewEventSubtypeLabel, !items.empty());
  EnableDlgItem(kNewEventSubtypeCombo, !items.empty());
}

void CNewEventDialog::OnOK() {
  kind = SelectedKindData(GetDlgItemAs<QComboBox>(kNewEventKindCombo));
  subType = 0;
  // Other kinds report subtype 0 whatever the second list holds.
  if (kind == nv::midi_status::kControlChange || kind == nv::midi_status::kMeta)
    subType =
        static_cast<int32_t>(SelectedKindData(GetDlgItemAs<QComboBox>(kNewEventSubtypeCombo)));
  CDialog::OnOK();
}
