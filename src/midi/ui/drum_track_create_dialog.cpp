/*
 * Captures a range of bars from a MIDI piece as a drum style and saves it under the name entered.
 * Opening fills the lists, and LimitNumbers then keeps the bar fields within the chosen source
 * after each change of track, finished edit or arrow step. OK checks the name, the existing file,
 * the capture and the save in that order, and closes only when all succeed, leaving the result in
 * m_style.
 */
#include "midi/ui/drum_track_create_dialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "midi/conversion/drum_pattern_capture.h"
#include "midi/model/midi.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_track.h"
#include "model/drum_style_file.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "platform/ui/spin_button.h"

namespace {
enum : int {
  kStyleNameEdit = 1172,
  kCategoryCombo = 1171,
  kSourceCombo = 20996,
  kFirstBarEdit = 1167,
  kFirstBarArrows = 1168,
  kBarCountEdit = 1169,
  kBarCountArrows = 1170,
};
}  // namespace

CDrumTrackCreateDialog::CDrumTrackCreateDialog(CMidi& midi, QWidget* parent)
    : CDialog(kTemplateId, parent), m_midi(midi) {}

bool CDrumTrackCreateDialog::OnInitDialog() {
  if (auto* styles = GetDlgItemAs<QComboBox>(kCategoryCombo)) {
    // Categories are added in number order, so the combo index can serve as the category in OnOK.
    for (int category = 0; category < nv::drum_style::kCategoryCount; ++category)
      styles->addItem(QString::fromUtf8(GetDrumStyleCategoryName(category)));
    styles->setCurrentIndex(0);
  }
  if (auto* tracks = GetDlgItemAs<QComboBox>(kSourceCombo)) {
    for (int32_t p = 0; p < m_midi.GetPartCount(); ++p)
      for (int32_t t = 0; t < m_midi.GetPart(p)->GetTrackCount(); ++t) {
        CMidiTrack* track = m_midi.GetPart(p)->GetTrack(t);
        // Entry i of m_tracks belongs to row i of the combo, so both must grow together.
        m_tracks.push_back(track);
        tracks->addItem(QString::fromStdString(track->GetDisplayName(false)));
      }
    tracks->addItem(QString::fromStdString(nv::LoadResString(IDS_DRUM_ALL_TRACKS)));
    tracks->setCurrentIndex(tracks->count() - 1);
    // Connected only after the list is filled, since adding and selecting rows would already fire
    // the signal while the bar fields are unset.
    connect(tracks, &QComboBox::currentIndexChanged, this, [this](int) { LimitNumbers(); });
  }
  SetDlgItemText(kStyleNameEdit, "");
  SetDlgItemInt(kFirstBarEdit, 1);
  SetDlgItemInt(kBarCountEdit, 1);
  for (const auto& [edit, spin] :
       {std::pair{kFirstBarEdit, kFirstBarArrows}, std::pair{kBarCountEdit, kBarCountArrows}}) {
    if (auto* line = GetDlgItemAs<QLineEdit>(edit))
      connect(line, &QLineEdit::editingFinished, this, [this] { LimitNumbers(); });
    if (CSpinButtonCtrl* arrows = GetSpin(spin)) arrows->SetOnStep([this](int) { LimitNumbers(); });
  }
  LimitNumbers();
  return true;
}

// The last row, for all tracks, has no entry in m_tracks and so gives null. With three tracks,
// rows 0 to 2 give a track and row 3 gives null.
CMidiTrack* CDrumTrackCreateDialog::GetChosenTrack() const {
  const auto* tracks = GetDlgItemAs<QComboBox>(kSourceCombo);
  const int index = tracks ? tracks->currentIndex() : -1;
  return index >= 0 && index < static_cast<int>(m_tracks.size())
             ? m_tracks[static_cast<size_t>(index)]
             : nullptr;
}

void CDrumTrackCreateDialog::LimitNumbers() {
  // At least one measure is assumed, because std::clamp needs its upper bound not to be below the
  // lower. With 8 measures, first bar 6 and count 5, the bar stays 6 and the count becomes 3, for
  // bars 6 to 8.
  const int measures = std::max(DrumCaptureMeasureCount(m_midi, GetChosenTrack()), 1);
  const int begin = std::clamp(GetDlgItemInt(kFirstBarEdit), 1, measures);
  const int length = std::clamp(GetDlgItemInt(kBarCountEdit), 1, measures - begin + 1);
  if (GetDlgItemInt(kFirstBarEdit) != begin) SetDlgItemInt(kFirstBarEdit, begin);
  if (GetDlgItemInt(kBarCountEdit) != length) SetDlgItemInt(kBarCountEdit, length);
  if (CSpinButtonCtrl* spin = GetSpin(kFirstBarArrows)) spin->SetRange(1, measures);
  if (CSpinButtonCtrl* spin = GetSpin(kBarCountArrows)) spin->SetRange(1, measures - begin + 1);
}

void CDrumTrackCreateDialog::OnOK() {
  // The capture below reads the fields again, so they have to be in range first.
  LimitNumbers();
  const std::string name = GetDlgItemText(kStyleNameEdit);
  if (name.empty()) {
    AfxMessageBox(IDS_DRUM_STYLE_NAME_MISSING, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // The name becomes a file name in the style folder.
  if (!IsValidDrumStyleName(name)) {
    AfxMessageBox(IDS_DRUM_STYLE_NAME_INVALID, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  std::error_code ec;
  // With the error code a failed lookup gives false instead of throwing; the save then goes ahead
  // and reports its own error.
  if (std::filesystem::is_regular_file(FindDrumStylePath(name), ec) &&
      AfxMessageBox(IDS_DRUM_STYLE_EXISTS, MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  const auto* styles = GetDlgItemAs<QComboBox>(kCategoryCombo);
  TAutoDrumTrackEntry style = CaptureDrumPattern(
      m_midi, GetChosenTrack(), GetDlgItemInt(kFirstBarEdit), GetDlgItemInt(kBarCountEdit),
      styles ? std::max(styles->currentIndex(), 0) : 0);
  if (style.pattern.empty()) {
    AfxMessageBox(IDS_DRUM_STYLE_NO_EVENTS, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  style.SetName(name);
  std::string error;
  if (!SaveDrumStyle(style, &error)) {
    AfxMessageBox(error, MB_OK | MB_ICONERROR);
    return;
  }
  // Set only after the save succeeded, so a failed attempt leaves the earlier m_style in place.
  m_style = std::move(style);
  CDialog::OnOK();
}
