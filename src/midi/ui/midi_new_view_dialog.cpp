#include "midi/ui/midi_new_view_dialog.h"

#include <QComboBox>
#include <QListWidget>
#include <QSignalBlocker>

#include "app/midi_view.h"
#include "app/notevander4_doc.h"
#include "midi/model/midi.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_track.h"

namespace {
enum : int { kViewTypeCombo = 20889, kViewTrackList = 20890 };
constexpr const char* kMidiViewTypeNames[] = {"Piano roll", "Event list", "Over view",
                                              "Karaoke view"};

// The piano roll and the karaoke view do not show a master track.
CMidiTrack* DefaultViewTrackOf(const CMidi* midi, int32_t type) {
  if (!midi) return nullptr;
  CMidiTrack* track = midi->GetNextTrack(nullptr);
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
    connect(types, &QComboBox::currentIndexChanged, this, [this] { OnTypeChange(); });
  }
  ReadControls();
  chosenTrack = DefaultViewTrackOf(m_document.GetMidi(), type);
  FillList();
  return true;
}

void CMidiNewView::ReadControls() {
  const auto* types = GetDlgItemAs<QComboBox>(kViewTypeCombo);
  type = types ? std::max(0, types->currentIndex()) : 0;
  const auto* list = GetDlgItemAs<QListWidget>(kViewTrackList);
  m_selectedRow = list ? list->currentRow() : -1;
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
  for (CMidiTrack* track = midi->GetNextTrack(nullptr); track; track = midi->GetNextTrack(track)) {
    auto* item = new QListWidgetItem(QString::fromStdString(track->GetDisplayName(false)));
    item->setData(Qt::UserRole, QVariant::fromValue<void*>(track));
    list->addItem(item);
    if (track == chosenTrack) list->setCurrentItem(item);
  }
}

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
