/*
 * Asks for a kind of MIDI view and a track, and gives a newly made view its part and track. A
 * change of type picks a default track and rebuilds the list, because the types differ in the rows
 * they offer. FillList may then correct chosenTrack so that it matches the selected row. Clicking
 * a row changes no field by itself; OnOK reads the final choice from the controls. BindMidiView
 * works apart from the dialog on any CMidiView.
 */
#include "midi/ui/midi_new_view_dialog.h"

#include <QComboBox>
#include <QListWidget>
#include <QSignalBlocker>
#include <string>

#include "app/midi_view.h"
#include "app/notevander4_doc.h"
#include "midi/model/midi.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_track.h"

namespace {
enum : int { kViewTypeCombo = 20889, kViewTrackList = 20890 };
// These values are also rows of the type list and indexes into kMidiViewTypeNames, so the order of
// the names must not change on its own.
enum : int32_t { kPianoRollType = 0, kOverviewType = 2, kKaraokeType = 3 };
constexpr const char* kMidiViewTypeNames[] = {"Piano roll", "Event list", "Over view",
                                              "Karaoke view"};

// The piano roll and the karaoke view do not show a master track.
CMidiTrack* DefaultViewTrackOf(const CMidi* midi, int32_t type) {
  if (!midi) return nullptr;
  CMidiTrack* track = midi->GetNextTrack(nullptr);
  // For type 0 the loop steps over leading master tracks and ends with null if nothing else is
  // left; types 1, 2 and 3 take the first track as it is.
  const bool showsMaster = type == 1 || type == 2 || type == 3;
  while (track && track->IsMaster() && !showsMaster) track = midi->GetNextTrack(track);
  return track;
}
}  // namespace

CMidiNewView::CMidiNewView(CNotevander4Doc& document, QWidget* parent)
    : CDialog(kTemplateId, parent), m_document(document) {}

bool CMidiNewView::OnInitDialog() {
  auto* types = GetDlgItemAs<QComboBox>(kViewTypeCombo);
  if (types) {
    for (const char* name : kMidiViewTypeNames) types->addItem(name);
    types->setCurrentIndex(type);
    // Connected after the preset type is selected, so that this selection does not run
    // OnTypeChange during the set-up.
    connect(types, &QComboBox::currentIndexChanged, this, [this] { OnTypeChange(); });
  }
  ReadControls();
  // Replaces a track preset from outside; only the type survives as a preset.
  chosenTrack = DefaultViewTrackOf(m_document.GetMidi(), type);
  FillList();
  return true;
}

void CMidiNewView::ReadControls() {
  const auto* types = GetDlgItemAs<QComboBox>(kViewTypeCombo);
  // An empty selection, index -1, counts as type 0. A preset type outside the list ends here too,
  // since the combo box then has no current row.
  type = types ? std::max(0, types->currentIndex()) : 0;
  const auto* list = GetDlgItemAs<QListWidget>(kViewTrackList);
  m_selectedRow = list ? list->currentRow() : -1;
  // Without a current row chosenTrack keeps its value.
  if (list && m_selectedRow >= 0)
    chosenTrack =
        static_cast<CMidiTrack*>(list->item(m_selectedRow)->data(Qt::UserRole).value<void*>());
}

void CMidiNewView::FillList() {
  auto* list = GetDlgItemAs<QListWidget>(kViewTrackList);
  const CMidi* midi = m_document.GetMidi();
  if (!list || !midi) return;
  const QSignalBlocker quiet(list);
  list->clear();
  m_selectedRow = -1;
  const auto addRow = [&](const std::string& text, CMidiTrack* track) {
    auto* item = new QListWidgetItem(QString::fromStdString(text));
    item->setData(Qt::UserRole, QVariant::fromValue<void*>(track));
    list->addItem(item);
    // Remembers the first row that carries the chosen track; the row just added has index count -
    // 1.
    if (track == chosenTrack && m_selectedRow < 0) m_selectedRow = list->count() - 1;
  };
  for (int32_t p = 0; p < midi->GetPartCount(); ++p) {
    CMidiPart* part = midi->GetPart(p);
    if (!part || part->GetTrackCount() == 0) continue;
    // The overview shows a whole part: its row stands for the part.
    if (type == kOverviewType) {
      // The part's row carries its track 0, so in this type chosenTrack stands for a part and not
      // for a single track.
      addRow(part->GetDisplayName(false), part->GetTrack(0));
      continue;
    }
    for (int32_t t = 0; t < part->GetTrackCount(); ++t) {
      CMidiTrack* track = part->GetTrack(t);
      // Later parts repeat the first part's master; the piano roll plays
      // no master unless it is the only track of a format-0 file.
      if (track->IsMaster() && (p > 0 || (type == kPianoRollType && midi->GetFileFormat() != 0)))
        continue;
      addRow(track->GetDisplayName(false), track);
    }
  }
  // If the wanted track has no row, the first row is taken; an empty list leaves -1 and so a null
  // track.
  if (m_selectedRow < 0 && list->count() > 0) m_selectedRow = 0;
  list->setCurrentRow(m_selectedRow);
  // Read back from the row, so the field cannot name a track the list does not offer.
  chosenTrack =
      m_selectedRow >= 0
          ? static_cast<CMidiTrack*>(list->item(m_selectedRow)->data(Qt::UserRole).value<void*>())
          : nullptr;
  // The karaoke view shows the whole song: there is no track to choose.
  list->setEnabled(type != kKaraokeType);
}

// The row is dropped first, so ReadControls takes only the new type and no track from the rows of
// the old one.
void CMidiNewView::OnTypeChange() {
  auto* list = GetDlgItemAs<QListWidget>(kViewTrackList);
  if (list) list->setCurrentRow(-1);
  ReadControls();
  chosenTrack = DefaultViewTrackOf(m_document.GetMidi(), type);
  FillList();
}

void CMidiNewView::OnOK() {
  ReadControls();
  CDialog::OnOK();
}

// A view can take a part, a track, both or neither, which the two casts find out. The part may end
// up null when there is no model; the track is set only if one is given. OnMidiUpdate comes last
// because it needs both in place.
void BindMidiView(CMidiView& view, CMidiPart* part, CMidiTrack* track) {
  if (auto* partView = dynamic_cast<CMidiPerPartView*>(&view)) {
    CMidiPart* shown = part ? part : track ? track->GetPart() : nullptr;
    if (!shown && view.GetMidi()) shown = view.GetMidi()->GetPart(0);
    partView->SetPart(shown);
  }
  if (auto* trackView = dynamic_cast<CMidiPerTrackView*>(&view); trackView && track)
    trackView->SetTrack(track);
  view.OnMidiUpdate(nullptr, 0, nullptr);
}
