/*
 * Lets the user choose the track or, with two hands, the pair of tracks a recording goes into, and
 * can add a new track on the spot. The public fields carry the choice both ways: OnInitDialog
 * fills in missing tracks and shows the fields, and the selection handlers write them back at
 * once, so there is no final read on OK. Both lists hold the same tracks, taken from
 * RecordableMidiTracks, with the track pointer stored in each item. While two hands are off, the
 * handlers keep rightTrack equal to track.
 */
#include "midi/ui/midi_new_track_dialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QListWidget>
#include <QSignalBlocker>

#include "app/notevander4_doc.h"
#include "history/operation_manager.h"
#include "midi/model/midi.h"
#include "midi/model/midi_event_names.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_track.h"
#include "midi/viewmodels/midi_dialog_rules.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace {
enum : int {
  kRecTrackLabel = 2086,
  kRecLeftLabel = 2087,
  kRecRightLabel = 2088,
  kRecSplitLabel = 2090,
  kRecLeftList = 2089,
  kRecRightList = 20891,
  kRecSplitCombo = 2036,
  kRecTwoHandsBox = 1158,
  kRecNewTrackEdit = 1185,
  kRecAddTrackButton = 3,
};

// A list can keep a current item that is no longer selected, so both are checked; without a
// selected row the result is null. The pointer is stored as void* in FillLists and must be read
// back as exactly that type, or QVariant yields null.
CMidiTrack* RecordTrackOfRow(const QListWidget* list) {
  const QListWidgetItem* item = list ? list->currentItem() : nullptr;
  return item && item->isSelected()
             ? static_cast<CMidiTrack*>(item->data(Qt::UserRole).value<void*>())
             : nullptr;
}
}  // namespace

// A master track passes only in a format-0 file and only in the first part, where it may be the
// track that holds the notes. It must still be editable.
std::vector<CMidiTrack*> RecordableMidiTracks(const CMidi& midi) {
  std::vector<CMidiTrack*> tracks;
  for (CMidiTrack* track = midi.GetNextTrack(nullptr); track; track = midi.GetNextTrack(track)) {
    if (track->IsMaster() && (midi.GetFileFormat() != 0 || midi.GetPartIndex(track->GetPart()) > 0))
      continue;
    if (!track->IsEditable()) continue;
    tracks.push_back(track);
  }
  return tracks;
}

// The public fields take effect when OnInitDialog runs, so presets such as twoHandsOffered or
// track have to be set between construction and that call.
CMidiNewTrackDialog::CMidiNewTrackDialog(CNotevander4Doc& document, QWidget* parent)
    : CDialog(kTemplateId, parent),
      newTrackName(nv::LoadResString(IDS_NEW_TRACK_NAME)),
      m_document(document) {}

bool CMidiNewTrackDialog::OnInitDialog() {
  CMidi* midi = m_document.GetMidi();
  if (twoHandsOffered) {
    ShowDlgItem(kRecTrackLabel, false);
    if (auto* split = GetDlgItemAs<QComboBox>(kRecSplitCombo)) {
      for (int pitch = 127; pitch >= 0; --pitch)
        split->addItem(QString::fromStdString(FormatPitchName(pitch)), pitch);
      split->setCurrentIndex(PitchListEntry(splitPitch));
      // activated reports choices made by the user only, so setting the row from code does not
      // come back through OnSplitChoice.
      connect(split, &QComboBox::activated, this, [this] { OnSplitChoice(); });
    }
  } else {
    for (int id : {kRecLeftLabel, kRecRightLabel, kRecSplitLabel, kRecSplitCombo, kRecTwoHandsBox,
                   kRecRightList})
      ShowDlgItem(id, false);
    // The left list takes the place of both.
    QWidget* left = GetDlgItem(kRecLeftList);
    const QWidget* right = GetDlgItem(kRecRightList);
    if (left && right)
      left->setGeometry(left->x(), left->y(), right->geometry().right() - left->x(),
                        left->height());
  }
  // A preset track is kept. Otherwise the first track that is no master is taken, or simply the
  // first track in a format-0 file; track stays null if there is none.
  if (!track && midi) {
    track = midi->GetNextTrack(nullptr);
    while (track && track->IsMaster() && midi->GetFileFormat() != 0)
      track = midi->GetNextTrack(track);
  }
  // Has to follow the default for track, and both must be settled before FillLists, which selects
  // the rows by these pointers.
  if (!rightTrack) rightTrack = track;
  SetDlgItemText(kRecNewTrackEdit, newTrackName);
  FillLists();
  CheckDlgButton(kRecTwoHandsBox, twoHands);
  // The split pitch and the right list can be used only while two hands are on; OnTwoHands repeats
  // these two lines on every change.
  EnableDlgItem(kRecSplitCombo, twoHands);
  EnableDlgItem(kRecRightList, twoHands);
  if (auto* left = GetDlgItemAs<QListWidget>(kRecLeftList))
    connect(left, &QListWidget::itemSelectionChanged, this, [this] { OnLeftSelection(); });
  if (auto* right = GetDlgItemAs<QListWidget>(kRecRightList))
    connect(right, &QListWidget::itemSelectionChanged, this, [this] { OnRightSelection(); });
  if (auto* box = GetDlgItemAs<QAbstractButton>(kRecTwoHandsBox))
    connect(box, &QAbstractButton::clicked, this, [this] { OnTwoHands(); });
  return true;
}

void CMidiNewTrackDialog::FillLists() {
  const CMidi* midi = m_document.GetMidi();
  for (int id : {kRecLeftList, kRecRightList}) {
    auto* list = GetDlgItemAs<QListWidget>(id);
    if (!list) continue;
    // Clearing a list drops its selection. Unblocked, that would call the selection handlers and
    // set track or rightTrack to null before SelectIn could use them to find the rows again.
    const QSignalBlocker quiet(list);
    list->clear();
    if (!midi) continue;
    for (CMidiTrack* candidate : RecordableMidiTracks(*midi)) {
      // The item is made without a parent; addItem hands it over to the list, which deletes it in
      // clear.
      auto* item = new QListWidgetItem(QString::fromStdString(candidate->GetDisplayName(false)));
      item->setData(Qt::UserRole, QVariant::fromValue<void*>(candidate));
      list->addItem(item);
    }
  }
  SelectIn(kRecLeftList, track);
  SelectIn(kRecRightList, rightTrack);
}

// Finds the row by comparing track pointers. If no row matches, as with a null track, the list's
// selection is left as it is.
void CMidiNewTrackDialog::SelectIn(int listId, const CMidiTrack* shown) {
  auto* list = GetDlgItemAs<QListWidget>(listId);
  if (!list) return;
  const QSignalBlocker quiet(list);
  for (int row = 0; row < list->count(); ++row)
    if (list->item(row)->data(Qt::UserRole).value<void*>() == shown) {
      // The row is made current and selected because RecordTrackOfRow asks for both.
      list->setCurrentRow(row);
      list->item(row)->setSelected(true);
    }
}

// With one hand the right-hand track is set here directly, because SelectIn blocks signals and
// OnRightSelection will not run.
void CMidiNewTrackDialog::OnLeftSelection() {
  track = RecordTrackOfRow(GetDlgItemAs<QListWidget>(kRecLeftList));
  if (!twoHands) {
    rightTrack = track;
    SelectIn(kRecRightList, rightTrack);
  }
}

void CMidiNewTrackDialog::OnRightSelection() {
  rightTrack = RecordTrackOfRow(GetDlgItemAs<QListWidget>(kRecRightList));
}

void CMidiNewTrackDialog::OnSplitChoice() {
  if (auto* split = GetDlgItemAs<QComboBox>(kRecSplitCombo))
    splitPitch = split->currentData().toInt();
}

// Switching two hands off drops the separate right-hand choice and puts the left one in its place;
// switching them on starts from equal tracks.
void CMidiNewTrackDialog::OnTwoHands() {
  twoHands = IsDlgButtonChecked(kRecTwoHandsBox) == 1;
  EnableDlgItem(kRecSplitCombo, twoHands);
  EnableDlgItem(kRecRightList, twoHands);
  if (!twoHands) {
    rightTrack = track;
    SelectIn(kRecRightList, rightTrack);
  }
}

// The new track goes directly behind the reference track in the same part: behind index 2 it gets
// index 3. Without a chosen track the model's GetPreviousTrack(nullptr) supplies the reference.
// The work goes through the document's operation manager, and a missing model, manager or
// reference ends the method with nothing added.
void CMidiNewTrackDialog::OnAddTrack() {
  CMidi* midi = m_document.GetMidi();
  COperationManager* manager = m_document.GetOperationManager();
  if (!midi || !manager) return;
  newTrackName = GetDlgItemText(kRecNewTrackEdit);
  CMidiTrack* reference = track ? track : midi->GetPreviousTrack(nullptr);
  if (!reference) return;
  CMidiPart* part = reference->GetPart();
  CMidiTrack* made = AddMidiTrack(*manager, part, part->GetTrackIndex(reference) + 1, newTrackName);
  if (!made) return;
  // The fields must name the new track before FillLists, which rebuilds the rows and selects by
  // these fields. With two hands on, only the left choice moves to the new track.
  track = made;
  if (!twoHands) rightTrack = made;
  FillLists();
  part->RelayoutScorePart();
  m_document.UpdateAllViews(nullptr);
}

// The add button is handled here and never reaches the base class; all other ids do.
void CMidiNewTrackDialog::OnCommand(int id) {
  if (id == kRecAddTrackButton) {
    OnAddTrack();
    return;
  }
  CDialog::OnCommand(id);
}
