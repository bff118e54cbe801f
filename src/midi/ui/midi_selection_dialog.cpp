/*
 * Lets the user pick a time range, tracks and voices, and turns the choice into marks on the model
 * when OK is pressed. The range lives in m_range, while chosen tracks and voices live only in the
 * list widgets. Range and track list influence each other: a changed time goes through Refresh,
 * which may reselect tracks, and a changed track selection goes through OnTracksChanged, which may
 * alter the range. Each direction updates the other side without setting off the opposite one, so
 * they do not chase each other.
 */
#include "midi/ui/midi_selection_dialog.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>

#include "app/midi_view.h"
#include "app/notevander4_doc.h"
#include "midi/model/midi.h"
#include "midi/model/midi_hints.h"
#include "midi/model/midi_track.h"
#include "midi/playback/midi_port_manager.h"
#include "midi/ui/midi_param_editors.h"
#include "midi/ui/scroll_bar_spin.h"
#include "options/option_ids.h"
#include "options/properties_owner.h"
#include "platform/ui/color_ref.h"

namespace {
enum : int {
  kSelVoicesAll = 21013,
  kSelVoices = 21014,
  kSelTracksAll = 21012,
  kSelFull = 21011,
  kSelFrom = 21006,
  kSelTo = 21007,
  kSelFromSpin = 21008,
  kSelToSpin = 21009,
  kSelTracks = 21010,
  kSelAllButton = 20483,
};

int SelectedTrackCount(const QListWidget* list) {
  return list ? static_cast<int>(list->selectedItems().size()) : 0;
}

}  // namespace

// The limits are taken once, here: tick 0 and the model's length at the time of opening.
CMidiSelectionDialog::CMidiSelectionDialog(CMidi& midi, QWidget* parent)
    : CDialog(kTemplateId, parent), m_midi(midi) {
  m_range.minimum = 0;
  m_range.maximum = midi.GetLength();
}

bool CMidiSelectionDialog::OnInitDialog() {
  auto* tracks = GetDlgItemAs<QListWidget>(kSelTracks);
  if (tracks) {
    tracks->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (CMidiTrack* track = m_midi.GetNextTrack(nullptr); track;
         track = m_midi.GetNextTrack(track)) {
      auto* item = new QListWidgetItem(QString::fromStdString(track->GetDisplayName(false)));
      // The row keeps a bare pointer that Refresh compares and OnOK dereferences, so the tracks
      // must outlive the list's use.
      item->setData(Qt::UserRole, QVariant::fromValue<void*>(track));
      tracks->addItem(item);
      // Selecting works only once the item belongs to a list, so it follows addItem. The signal is
      // connected after the loop, which keeps these selections from changing the range.
      item->setSelected(track->IsMarked());
      // NoUpdate moves the current row without touching the selection, so the marked tracks stay
      // selected.
      if (track == preselectedTrack) tracks->setCurrentItem(item, QItemSelectionModel::NoUpdate);
    }
    connect(tracks, &QListWidget::itemSelectionChanged, this, [this] { OnTracksChanged(); });
  }
  if (auto* voices = GetDlgItemAs<QListWidget>(kSelVoices)) {
    voices->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Score voices in their colours, or the MIDI channels in theirs.
    const bool scored = m_midi.GetScore() != nullptr;
    const auto* owner = dynamic_cast<const IPropertiesOwner*>(m_midi.GetDocument());
    for (int i = 0; i < (scored ? 4 : 16); ++i) {
      auto* item = new QListWidgetItem(QString::asprintf(" %2d", i + 1));
      const uint32_t colour = scored ? (owner ? owner->GetPrefDword(nv::opt::kColourVoice1 + i) : 0)
                                     : GetMidiChannelColor(i);
      item->setData(Qt::DecorationRole, ColorRefToQColor(colour));
      voices->addItem(item);
    }
    // Choosing no voice at all means every voice.
    connect(voices, &QListWidget::itemSelectionChanged, this, [this, voices] {
      // A hidden list already stands for every voice, so an empty selection there needs no action.
      if (voices->isHidden() || !voices->selectedItems().isEmpty()) return;
      CheckDlgButton(kSelVoicesAll, 1);
      ShowDlgItem(kSelVoices, false);
    });
  }
  CheckDlgButton(kSelVoicesAll, 1);
  ShowDlgItem(kSelVoices, false);
  if (auto* all = GetDlgItemAs<QAbstractButton>(kSelVoicesAll))
    connect(all, &QAbstractButton::clicked, this, [this](bool on) {
      ShowDlgItem(kSelVoices, !on);
      if (auto* voices = GetDlgItemAs<QListWidget>(kSelVoices)) {
        // Without the blocker, clearing the list would run the handler above, which ticks the box
        // again and hides the list just shown. Voice 1 is then selected so that the visible list
        // does not start out empty.
        const QSignalBlocker quiet(voices);
        voices->clearSelection();
        if (!on && voices->count() > 0) voices->item(0)->setSelected(true);
      }
    });
  if (auto* all = GetDlgItemAs<QAbstractButton>(kSelTracksAll))
    connect(all, &QAbstractButton::clicked, this, [this, tracks](bool on) {
      if (!tracks) return;
      // Muting the list and calling OnTracksChanged directly runs it once, even if the selection
      // did not change; with an empty list it also unticks the box again.
      const QSignalBlocker quiet(tracks);
      on ? tracks->selectAll() : tracks->clearSelection();
      OnTracksChanged();
    });
  if (auto* full = GetDlgItemAs<QAbstractButton>(kSelFull))
    connect(full, &QAbstractButton::clicked, this, [this] { OnFull(); });
  for (int id : {kSelFrom, kSelTo})
    if (auto* edit = GetDlgItemAs<QLineEdit>(id)) {
      // A negative result from ParseTime marks unreadable text. The second callback stores the
      // tick as parsed; snapping and TakeTick wait until the edit is left.
      RefuseInvalidTyping(
          edit, [this](const std::string& text) { return m_midi.ParseTime(text) >= 0; },
          [this, id](const std::string& text) {
            (id == kSelFrom ? m_range.from : m_range.to) = m_midi.ParseTime(text);
          });
      connect(edit, &QLineEdit::editingFinished, this,
              [this, id] { LeaveTimeEdit(id == kSelFrom); });
    }
  ConnectScrollBarSpin(GetDlgItemAs<QScrollBar>(kSelFromSpin),
                       [this](bool up) { StepTime(true, up); });
  ConnectScrollBarSpin(GetDlgItemAs<QScrollBar>(kSelToSpin),
                       [this](bool up) { StepTime(false, up); });
  m_range.from = m_range.to = 0;
  // The marked tracks stay chosen: the empty range shown at first does not
  // take them away.
  ShowTimes();
  return true;
}

// Null when the parent is absent or another kind of widget; the callers then take ticks unsnapped.
const CMidiView* CMidiSelectionDialog::ParentView() const {
  return dynamic_cast<const CMidiView*>(parentWidget());
}

// Negative ends are shown as 0, but m_range itself is not changed.
void CMidiSelectionDialog::ShowTimes() {
  SetDlgItemText(kSelFrom, m_midi.FormatTime(std::max(0, m_range.from)));
  SetDlgItemText(kSelTo, m_midi.FormatTime(std::max(0, m_range.to)));
  CheckDlgButton(kSelFull, m_range.IsFull());
}

void CMidiSelectionDialog::Refresh() {
  ShowTimes();
  auto* tracks = GetDlgItemAs<QListWidget>(kSelTracks);
  if (!tracks) return;
  const TMidiSelectionRange::ETrackSync sync = m_range.SyncTracks(SelectedTrackCount(tracks));
  if (sync == TMidiSelectionRange::ETrackSync::kKeep) return;
  {
    // The selection follows the range here, so OnTracksChanged must not run and adjust the range
    // in turn.
    const QSignalBlocker quiet(tracks);
    if (sync == TMidiSelectionRange::ETrackSync::kDeselect) {
      tracks->clearSelection();
    } else {
      // A range over no track: the window's track, or else every track.
      bool preselected = false;
      for (int row = 0; row < tracks->count(); ++row)
        if (preselectedTrack &&
            tracks->item(row)->data(Qt::UserRole).value<void*>() == preselectedTrack) {
          tracks->item(row)->setSelected(true);
          preselected = true;
        }
      if (!preselected) tracks->selectAll();
    }
  }
  CheckTracksAll();
}

// Ticked only when the list has rows and all are selected, so an empty list leaves it clear.
void CMidiSelectionDialog::CheckTracksAll() {
  const auto* tracks = GetDlgItemAs<QListWidget>(kSelTracks);
  CheckDlgButton(kSelTracksAll,
                 tracks && tracks->count() > 0 && SelectedTrackCount(tracks) == tracks->count());
}

void CMidiSelectionDialog::OnTracksChanged() {
  auto* tracks = GetDlgItemAs<QListWidget>(kSelTracks);
  m_range.OnTracksChanged(SelectedTrackCount(tracks));
  // The range now suits the tracks: only the times are shown again.
  ShowTimes();
  CheckTracksAll();
}

void CMidiSelectionDialog::OnFull() {
  const bool full = IsDlgButtonChecked(kSelFull) == 1;
  m_range.from = m_range.minimum;
  // For a length of 1920, ticking gives 0 to 1920 and unticking gives 0 to 0; Refresh then brings
  // the tracks into line.
  m_range.to = full ? m_range.maximum : m_range.minimum;
  Refresh();
}

void CMidiSelectionDialog::LeaveTimeEdit(bool fromEnd) {
  const int32_t typed = m_midi.ParseTime(GetDlgItemText(fromEnd ? kSelFrom : kSelTo));
  // Unreadable text leaves the range alone, and Refresh puts the last good time back into the
  // edit.
  if (typed >= 0) {
    const CMidiView* view = ParentView();
    m_range.TakeTick(fromEnd, view ? view->SnapTime(typed, 0) : typed);
  }
  Refresh();
}

void CMidiSelectionDialog::StepTime(bool fromEnd, bool up) {
  const CMidiView* view = ParentView();
  const int32_t step = TimeSpinStep(view, m_midi);
  const int32_t old = fromEnd ? m_range.from : m_range.to;
  // Stepping down from 100 by 480 gives -380, which is held at 0 before snapping.
  const int32_t tick = std::max(0, old + (up ? step : -step));
  m_range.TakeTick(fromEnd, view ? view->SnapTime(tick, old) : tick);
  Refresh();
}

// The select-all button ticks both boxes and goes straight to OnOK, which reads the boxes, so
// neither m_range nor the track rows need updating first.
void CMidiSelectionDialog::OnCommand(int id) {
  if (id != kSelAllButton) {
    CDialog::OnCommand(id);
    return;
  }
  CheckDlgButton(kSelFull, 1);
  CheckDlgButton(kSelTracksAll, 1);
  OnOK();
}

void CMidiSelectionDialog::OnOK() {
  // Old marks go first, so the new choice replaces them instead of adding to them.
  m_midi.UnmarkAll(true);
  const bool full = IsDlgButtonChecked(kSelFull) == 1;
  if (full) {
    // The box may have been ticked by the select-all button without m_range following, so the ends
    // are set here for GetRange as well.
    m_range.from = m_range.minimum;
    m_range.to = m_range.maximum;
  }
  // All bits set means every voice. Otherwise bit n stands for row n: choosing voices 1 and 3
  // gives 1 + 4 = 5.
  uint32_t voiceMask = 0xFFFFFFFFu;
  const auto* voices = GetDlgItemAs<QListWidget>(kSelVoices);
  if (IsDlgButtonChecked(kSelVoicesAll) != 1 && voices && !voices->selectedItems().isEmpty()) {
    voiceMask = 0;
    for (int row = 0; row < voices->count(); ++row)
      if (voices->item(row)->isSelected()) voiceMask |= 1u << row;
  }
  const bool allTracks = IsDlgButtonChecked(kSelTracksAll) == 1;
  if (const auto* tracks = GetDlgItemAs<QListWidget>(kSelTracks))
    for (int row = 0; row < tracks->count(); ++row) {
      // A ticked all-tracks box overrides the rows, which the select-all button relies on.
      if (!allTracks && !tracks->item(row)->isSelected()) continue;
      auto* track = static_cast<CMidiTrack*>(tracks->item(row)->data(Qt::UserRole).value<void*>());
      if (full)
        track->MarkAll(true);
      else
        track->MarkRange(m_range.from, m_range.to, voiceMask);
    }
  // Views are told once, after all tracks are marked. With a document of another type the marks
  // are still made, but no update is sent.
  if (auto* document = dynamic_cast<CNotevander4Doc*>(m_midi.GetDocument()))
    document->UpdateAllViews(nullptr, nv::midi_update::kSelectionChanged);
  CDialog::OnOK();
}
