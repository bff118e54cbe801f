/*
 * Shows a piano roll with a controllers lane under it and carries changes in one pane over to the
 * other. A pane reports through its pane link; the frame looks up the opposite pane and pushes the
 * track or part, value mode and geometry into it. m_synchronising is held during a push, so a
 * report that the push sets off returns at once instead of bouncing between the panes. With one
 * pane the lookup gives null and the reports do nothing.
 */
#include "midi/ui/midi_frame.h"

#include <QApplication>
#include <QTimer>

#include "midi/model/midi.h"
#include "midi/model/midi_track.h"
#include "midi/ui/midi_controllers_view.h"
#include "midi/ui/midi_piano_roll.h"

namespace {
// The piano roll's view template kind.
constexpr uint32_t kMidiFramePianoRollKind = 0x4;
}  // namespace

CMidiFrame::CMidiFrame(CNotevander4Doc& document, QWidget* parent) : CChildFrame(document, parent) {
  m_pSplitter = new QSplitter(Qt::Vertical, this);
  m_pSplitter->setChildrenCollapsible(false);
  m_pTop = new CMidiPianoRoll(&document, m_pSplitter);
  m_pTop->setMinimumSize(10, 10);
  m_pTop->SetPaneLink(this);
  m_pSplitter->addWidget(m_pTop);
  // Both rows share a resize in the ratio they have.
  m_pSplitter->setStretchFactor(0, 1);
  setWidget(m_pSplitter);
}

// The panes belong to the splitter, a child of this frame, and Qt deletes children after this body
// has run. Clearing the links first keeps a dying pane from calling into a frame that is already
// partly gone.
CMidiFrame::~CMidiFrame() {
  m_pTop->SetPaneLink(nullptr);
  if (m_pBottom) m_pBottom->SetPaneLink(nullptr);
}

void CMidiFrame::InitialUpdate(CMidiPart* part, CMidiTrack* track) {
  m_pTop->OnMidiInitialUpdate();
  if (!part && track) part = track->GetPart();
  if (part && part != m_pTop->GetPart()) m_pTop->SetPart(part);
  if (track) m_pTop->SetTrack(track);
  m_pTop->OnMidiUpdate(nullptr, 0, nullptr);
  SplitRow(m_pSplitter->height() * 8 / 10);
  m_pTop->FitToTrackKeys();
  // A frame just added to the window area gets its final size only when
  // the events are processed: the split and the fit are made again then.
  QTimer::singleShot(0, this, [this] {
    if (m_pBottom) {
      // Taking the handle off first makes the two sizes fill the rest exactly: 501 pixels give 400
      // and 101, with the rounding left to the lane.
      const int height = m_pSplitter->height() - m_pSplitter->handleWidth();
      m_pSplitter->setSizes({height * 8 / 10, height - height * 8 / 10});
    }
    m_pTop->FitToTrackKeys();
  });
}

uint32_t CMidiFrame::GetViewKind() const {
  return kMidiFramePianoRollKind;
}

bool CMidiFrame::OnCommand(uint32_t command) {
  // The lane pages through the tracks itself when it has the focus.
  auto* lane = dynamic_cast<CMidiControllersView*>(m_pBottom);
  QWidget* focus = QApplication::focusWidget();
  if (lane && focus && (focus == lane || lane->isAncestorOf(focus)) && lane->OnCommand(command))
    return true;
  return m_pTop->OnCommand(command);
}

bool CMidiFrame::OnUpdateCommand(uint32_t command, bool& enabled, bool& checked) {
  return m_pTop->OnUpdateCommand(command, enabled, checked);
}

bool CMidiFrame::SplitRow(int topHeight) {
  if (m_pBottom) return false;
  const int scrollX = m_pTop->GetScrollPosition().x;
  // The flag covers the time in which the lane exists but is not yet set up. Once it drops,
  // OnPaneShowChanged hands the lane the track, value mode and geometry, and the scrollX read
  // above is put back at the end.
  m_synchronising = true;
  auto* lane = new CMidiControllersView(m_pTop->GetMidiDocument(), m_pSplitter);
  lane->setMinimumSize(10, 10);
  m_pSplitter->addWidget(lane);
  m_pSplitter->setStretchFactor(1, 1);
  const int total = m_pSplitter->height();
  m_pSplitter->setSizes({topHeight, std::max(total - topHeight - m_pSplitter->handleWidth(), 10)});
  lane->SetValueMode(m_pTop->GetValueMode());
  lane->SetPaneLink(this);
  m_pBottom = lane;
  m_synchronising = false;
  OnPaneShowChanged(*m_pTop);
  m_pTop->ScrollTo(scrollX, m_pTop->GetScrollPosition().y);
  return true;
}

bool CMidiFrame::DeleteRow(int row) {
  (void)row;
  if (!m_pBottom) return false;
  m_pBottom->SetPaneLink(nullptr);
  delete m_pBottom;
  m_pBottom = nullptr;
  return true;
}

CMidiViewBase* CMidiFrame::GetOtherPane(const CMidiViewBase& view) const {
  if (&view == m_pTop) return m_pBottom;
  if (&view == m_pBottom) return m_pTop;
  return nullptr;
}

void CMidiFrame::OnPaneGeometryChanged(CMidiViewBase& from) {
  CMidiViewBase* other = GetOtherPane(from);
  if (m_synchronising || !other) return;
  m_synchronising = true;
  other->FollowPane(from);
  m_synchronising = false;
}

void CMidiFrame::SyncValueMode(CMidiViewBase& from) {
  CMidiViewBase* other = GetOtherPane(from);
  if (m_synchronising || !other) return;
  m_synchronising = true;
  other->SetValueMode(from.GetValueMode());
  other->OnMidiUpdate(&from, 0, nullptr);
  m_synchronising = false;
}

void CMidiFrame::OnPaneShowChanged(CMidiViewBase& from) {
  CMidiViewBase* other = GetOtherPane(from);
  if (m_synchronising || !other) return;
  m_synchronising = true;
  auto* fromTrack = dynamic_cast<CMidiPerTrackView*>(&from);
  auto* otherTrack = dynamic_cast<CMidiPerTrackView*>(other);
  if (fromTrack && otherTrack)
    otherTrack->SetTrack(fromTrack->GetTrack());
  else
    other->SetPart(from.GetPart());
  // SyncValueMode and OnPaneGeometryChanged return at once while the flag is set, so it has to
  // drop before they are called.
  m_synchronising = false;
  SyncValueMode(from);
  OnPaneGeometryChanged(from);
}
