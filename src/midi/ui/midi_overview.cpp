/*
 * Shows one part as a grid with a row for each track, and lets the user mark, drag, copy and
 * delete across tracks. Mouse events are first checked for a running time drag, the zoom tool or a
 * row header, and what is left goes to CMidiViewBase. A press starts the drag, moves and scroll
 * ticks carry it on, and the left button's release finishes it. Commands come in pairs:
 * OnUpdateCommand tells what is available, and OnCommand checks its own conditions again before
 * acting. Changes to notes need the notated values to be on display.
 */
#include "midi/ui/midi_overview.h"

#include <QMouseEvent>

#include "app/app_shell.h"
#include "app/midi_event_rows.h"
#include "app/notevander4_app.h"
#include "history/operation_manager.h"
#include "midi/model/midi.h"
#include "midi/model/midi_clipboard.h"
#include "midi/model/midi_hints.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_track.h"
#include "midi/ui/midi_track_dialog.h"
#include "midi/viewmodels/midi_marked_snap.h"
#include "platform/codepage.h"

using namespace nv::midi_grid;

namespace {
constexpr int kOverviewMaxRowFontPoints = 100;
// The overview's commands.
constexpr uint32_t kOverviewShowTrack0 = 32940;
constexpr uint32_t kOverviewNextPage = 32808;
constexpr uint32_t kOverviewPreviousPage = 32807;
constexpr uint32_t kOverviewCopy = 57634;
constexpr uint32_t kOverviewCut = 57635;
constexpr uint32_t kOverviewDelete = 57632;
constexpr uint32_t kOverviewPaste = 57637;
constexpr uint32_t kOverviewPasteSpecial = 22457;
constexpr uint32_t kOverviewSelectAll = 57642;
constexpr uint32_t kOverviewDeleteTrack = 22460;
constexpr uint32_t kOverviewVelocityDuration = 22465;
}  // namespace

// The base class takes over the cells object made here. RowCells relies on its being a
// COverviewCells, so another cells type here would make that cast undefined.
CMidiOverView::CMidiOverView(CNotevander4Doc* document, QWidget* parent)
    : CMidiViewBase(document, std::make_unique<COverviewCells>(), parent) {
  SetScoreWriteBack(GetMidiScoreWriteBack());
  m_geometry.horizontalZoom = 0.25;
  m_geometry.verticalZoom = 0.25;
  m_contentsBackground = RGB(255, 255, 255);
  m_maxRowFontPoints = kOverviewMaxRowFontPoints;
}

COverviewCells& CMidiOverView::RowCells() const {
  return static_cast<COverviewCells&>(GetCells());
}

bool CMidiOverView::GetShowTrack0() const {
  return RowCells().GetShowTrack0();
}

// The switch lives in the cells, so everything built from them has to be made anew; that is why
// SetPart and OnCommand both go through this method.
void CMidiOverView::SetShowTrack0(bool show) {
  RowCells().SetShowTrack0(show);
  RebuildAll();
}

void CMidiOverView::SetPart(CMidiPart* part) {
  CMidiViewBase::SetPart(part);
  // The only track of a format-0 file is track 0.
  const CMidi* midi = GetMidi();
  // The switch is turned on here but not back off, and the check of its present state avoids a
  // second rebuild.
  if (midi && midi->GetFileFormat() == 0 && !GetShowTrack0()) SetShowTrack0(true);
}

// Marks are removed from the whole file and not only from this part, so none stay behind in a part
// that is out of sight.
void CMidiOverView::PickPositionInRect(const CRect& client) {
  if (CMidi* midi = GetMidi()) midi->UnmarkAll(true);
  CMidiViewBase::PickPositionInRect(client);
}

// The line under the row header is drawn even if the row has no track. The name gets a box set in
// by 3 pixels on each side and is centred vertically: for a row from 0 to 20 the box runs from 3
// to 17, and text 10 high starts at 5.
void CMidiOverView::DrawRow(CDC& dc, int32_t y1, int32_t y2, int32_t row) {
  const int32_t header = m_geometry.headerWidth;
  dc.MoveTo(0, y2);
  dc.LineTo(header, y2);
  const CMidiPart* part = GetPart();
  const CMidiTrack* track = part ? part->GetTrack(row) : nullptr;
  if (!track) return;
  // A header or row of 6 pixels or less leaves no room, and the name is skipped.
  const CRect box{3, y1 + 3, header - 3, y2 - 3};
  if (box.Width() <= 0 || box.Height() <= 0) return;
  std::string name = track->GetDisplayName(true);
  // Cut with an ellipsis at the end when the name is wider than the box.
  if (dc.GetTextExtent(name).cx > box.Width()) {
    // Whole characters go, so a name never ends in half of one.
    while (!name.empty() && dc.GetTextExtent(name + "...").cx > box.Width())
      name = std::string(nv::WithoutLastUtf8Char(name));
    // If not even one character fits beside the dots, the dots are drawn alone.
    name += "...";
  }
  const CSize extent = dc.GetTextExtent(name);
  dc.SetBkMode(TRANSPARENT);
  dc.TextOut(box.left, box.top + (box.Height() - extent.cy) / 2, name);
}

// The base class finds the note and the edge under the mouse first. During a drag nothing may
// change, since the drag goes on with the note it began with.
void CMidiOverView::UpdateHover(CPoint client) {
  if (IsDragging()) return;
  CMidiViewBase::UpdateHover(client);
  // Notes are moved or their ends dragged here, never their velocity.
  if (GetDragMode() == kTopEdge || GetDragMode() == kBottomEdge)
    SetHovered(GetHoveredRect(), kInside, EGridCursor::kSizeAll);
}

// Gives the track only for a point left of the header's edge and below the ruler, so the mouse
// handlers can use null to mean "not on a row header". Row numbers serve directly as track indexes
// in the part.
CMidiTrack* CMidiOverView::TrackAtHeader(CPoint client) const {
  if (client.x >= m_geometry.headerWidth || client.y <= m_geometry.rulerHeight || !GetPart())
    return nullptr;
  const int32_t row = GetCells().FindRowAtY(m_geometry.ClientPointToTicks(client).y);
  return row >= 0 ? GetPart()->GetTrack(row) : nullptr;
}

void CMidiOverView::mousePressEvent(QMouseEvent* event) {
  const CPoint client = ClientPoint(*event);
  if (IsZoomToolOn()) {
    CMidiViewBase::mousePressEvent(event);
    return;
  }
  // A drag needs a hovered note with a drag mode, and the notated values on display. If the press
  // fails any of these tests, it falls through to the header check and the base class.
  if (event->button() == Qt::LeftButton && !IsTracking() && !IsShuttleOn() && GetHoveredRect() &&
      GetDragMode() != 0 && GetValueMode() == kNotatedValues) {
    CMidiTrackEvent* hovered = GetHoveredRect()->GetEvent();
    const CMidiTrack* track = hovered ? hovered->GetTrack() : nullptr;
    const bool scored = track && track->GetStaff();
    // Notes of a track with a staff also belong to the score, so they may be dragged only if
    // m_pWriteBack is there to receive the change on release.
    if (track && track->IsEditable() && (!scored || m_pWriteBack)) {
      // The left edge moves the start and the right edge changes the length; anything else moves
      // the whole note, including the upper and lower edges that UpdateHover turned into the
      // inside.
      const int kind = GetDragMode() == kLeftEdge    ? nv::midi_drag::kStart
                       : GetDragMode() == kRightEdge ? nv::midi_drag::kDuration
                                                     : nv::midi_drag::kMove;
      BeginTimeDrag(*hovered, kind, client);
      return;
    }
  }
  // A press on a header is held back from the base class, so no tracking begins and the release
  // can mark the track. Presses that drag a row or column border still go through.
  if (TrackAtHeader(client) && GetRowBorderDrag() < 0 && GetColumnBorderDrag() < 0) return;
  CMidiViewBase::mousePressEvent(event);
}

void CMidiOverView::mouseMoveEvent(QMouseEvent* event) {
  if (!IsDragging()) {
    CMidiViewBase::mouseMoveEvent(event);
    return;
  }
  // While a note is dragged the base class does not see the move, so hovering and marking stay out
  // of it.
  const CPoint client = ClientPoint(*event);
  TakeAutoScroll(client);
  TrackTimeDrag(client);
}

// Repeats the two steps of a mouse move, so the drag keeps up with the scrolling while the mouse
// stands still.
void CMidiOverView::OnAutoScrollTick(CPoint client) {
  if (!IsDragging()) return;
  TakeAutoScroll(client);
  TrackTimeDrag(client);
}

void CMidiOverView::mouseReleaseEvent(QMouseEvent* event) {
  const CPoint client = ClientPoint(*event);
  if (IsDragging()) {
    // Only the left button ends the drag; releasing another button meanwhile is swallowed.
    if (event->button() == Qt::LeftButton) FinishTimeDrag(m_pWriteBack);
    return;
  }
  // A right click on a row header shows the track's properties.
  if (event->button() == Qt::RightButton && !IsTracking() && !IsZoomToolOn()) {
    CMidiTrack* track = TrackAtHeader(client);
    // Without a document the click falls through to the base class, as it does outside the
    // headers.
    if (CNotevander4Doc* document = GetMidiDocument(); track && document) {
      CMidiTrackDialog dialog(*document, track, this);
      dialog.DoModal();
      return;
    }
  }
  if (event->button() == Qt::LeftButton && !IsTracking() && GetRowBorderDrag() < 0 &&
      GetColumnBorderDrag() < 0) {
    if (CMidiTrack* track = TrackAtHeader(client)) {
      // Clearing the whole file first makes this track the only marked one.
      if (CMidi* midi = GetMidi()) midi->UnmarkAll(true);
      track->MarkAll(true);
      NotifyViews(nv::midi_update::kSelectionChanged);
      return;
    }
  }
  CMidiViewBase::mouseReleaseEvent(event);
}

// The first click of the pair has already marked the track on its release. Those marks are taken
// away again before the track opens in a view of its own.
void CMidiOverView::mouseDoubleClickEvent(QMouseEvent* event) {
  const CPoint client = ClientPoint(*event);
  CMidiTrack* track = TrackAtHeader(client);
  CNotevander4Doc* document = GetMidiDocument();
  if (!track) {
    CMidiViewBase::mouseDoubleClickEvent(event);
    return;
  }
  if (!document || IsTracking() || IsZoomToolOn()) return;
  track->UnmarkAll(true);
  NotifyViews(nv::midi_update::kSelectionChanged);
  CNotevander4App::CurrentShell().OpenMidiView(*document, 0, track->GetPart(), track);
}

// --- Commands

CMidiTrack* CMidiOverView::GetSingleMarkedTrack() const {
  const CMidiPart* part = GetPart();
  if (!part) return nullptr;
  CMidiTrack* found = nullptr;
  for (int32_t row = GetCells().GetFirstRow(); row < GetCells().GetRowEnd(); ++row) {
    CMidiTrack* track = part->GetTrack(row);
    if (!track || !track->IsMarked()) continue;
    if (found) return nullptr;
    found = track;
  }
  return found;
}

// The result tells whether the command is known here, while enabled and checked carry its state.
// Copying needs marks only; cutting, deleting and changing velocity or duration need notated
// values too.
bool CMidiOverView::OnUpdateCommand(uint32_t command, bool& enabled, bool& checked) const {
  const CMidi* midi = GetMidi();
  const CMidiPart* part = GetPart();
  const bool notated = GetValueMode() == kNotatedValues;
  const bool marks = part && part->HasMarks();
  const CMidiClipboard* clipboard = GetApplicationMidiClipboard();
  switch (command) {
    case kOverviewShowTrack0:
      checked = GetShowTrack0();
      enabled = midi && midi->GetFileFormat() != 0;
      return true;
    case kOverviewNextPage:
    case kOverviewPreviousPage:
    case kOverviewSelectAll: enabled = true; return true;
    case kOverviewCopy: enabled = marks; return true;
    case kOverviewCut:
    case kOverviewDelete:
    case kOverviewVelocityDuration: enabled = marks && notated; return true;
    case kOverviewPaste:
    case kOverviewPasteSpecial:
      enabled = notated && clipboard && !clipboard->IsEmpty();
      return true;
    case kOverviewDeleteTrack: {
      const CMidiTrack* track = GetSingleMarkedTrack();
      // A track found means there is a part, since GetSingleMarkedTrack returns null without one;
      // part needs no test of its own.
      enabled = track && part->CanDeleteTrack(track);
      return true;
    }
    default:
      return OnUpdateGridToolCommand(command, enabled, checked) ||
             UpdateMidiViewCommand(command, enabled, checked);
  }
}

bool CMidiOverView::OnCommand(uint32_t command) {
  CMidi* midi = GetMidi();
  CMidiPart* part = GetPart();
  const bool notated = GetValueMode() == kNotatedValues;
  // Without a position the pastes go to the start.
  const int32_t tick = midi ? std::max(midi->GetCurrentTime(), 0) : 0;
  switch (command) {
    case kOverviewShowTrack0:
      // In a format-0 file the switch cannot be turned off, because its only track would vanish
      // from the view.
      if (midi && midi->GetFileFormat() != 0) {
        SetShowTrack0(!GetShowTrack0());
        RecalcLayout();
      }
      return true;
    case kOverviewNextPage:
    case kOverviewPreviousPage:
      // Without a model, a current part or a neighbouring part the view stays where it is.
      if (CMidiPart* other = !midi || !part                 ? nullptr
                             : command == kOverviewNextPage ? midi->GetNextPart(part)
                                                            : midi->GetPreviousPart(part)) {
        SetPart(other);
        RebuildAll();
      }
      return true;
    case kOverviewCopy:
      if (CMidiClipboard* clipboard = GetClipboard(); clipboard && part && part->HasMarks()) {
        part->SaveMarkAll(true);
        clipboard->CopyPart(*part);
      }
      return true;
    case kOverviewCut:
      // The qualified names in these cases call the CMidiPerPartView versions directly, past any
      // override in a class between it and this one.
      if (notated) CMidiPerPartView::CutMarked();
      return true;
    case kOverviewDelete:
      if (notated) CMidiPerPartView::DeleteMarked();
      return true;
    case kOverviewPaste:
      if (notated) CMidiPerPartView::PasteAt(tick);
      return true;
    case kOverviewPasteSpecial:
      if (notated) {
        const CMidiClipboard* clipboard = GetClipboard();
        // Pasting aims at the track index the clipboard starts with; -1, also used when there is
        // no clipboard, sends it to the first row instead.
        const int32_t index = clipboard ? clipboard->GetFirstTrackIndex() : -1;
        CMidiPerPartView::PasteSpecialCommand(tick, index >= 0 ? index : GetCells().GetFirstRow());
      }
      return true;
    case kOverviewSelectAll:
      if (midi && part) {
        // Marks in other parts go as well, so "all" means all of this part and nothing beyond it.
        midi->UnmarkAll(true);
        part->MarkAll(true);
        NotifyViews(nv::midi_update::kSelectionChanged);
      }
      return true;
    case kOverviewDeleteTrack: {
      CMidiTrack* track = GetSingleMarkedTrack();
      // Deleting goes through the recorder of the model; without one the command does nothing. The
      // views then get a full refresh, since a row has gone.
      COperationManager* manager = midi ? midi->GetOperationRecorder() : nullptr;
      if (track && manager && part->CanDeleteTrack(track)) {
        track->Delete(*manager);
        NotifyViews(nv::midi_update::kRefreshAll);
      }
      return true;
    }
    case kOverviewVelocityDuration:
      if (notated) CMidiPerPartView::VelocityDurationCommand();
      return true;
    default: return OnGridViewCommand(command);
  }
}

// The base class handles the command before GetSnapTicks is read for the marked notes. They are
// touched only with notated values showing and a manager to record the change; otherwise just the
// base class acts.
void CMidiOverView::OnSnapCommand(int32_t command) {
  CMidiViewBase::OnSnapCommand(command);
  CMidiPart* part = GetPart();
  COperationManager* manager = GetDocumentManager();
  if (!part || !manager || GetValueMode() != kNotatedValues || !part->HasMarks()) return;
  AfterSnap(SnapMarkedPartNotes(*manager, *part, GetSnapTicks(), m_pWriteBack), m_pWriteBack);
}

// The view is made with the frame as its Qt parent, so the frame deletes it and m_pView must not
// be deleted by hand.
CMidiOverviewFrame::CMidiOverviewFrame(CNotevander4Doc& document, QWidget* parent)
    : CChildFrame(document, parent), m_pView(new CMidiOverView(&document, this)) {
  setWidget(m_pView);
  // Activating the frame shows the palettes of the MIDI views.
  SetViewKind(CNotevander4App::kMidiOverview);
}
