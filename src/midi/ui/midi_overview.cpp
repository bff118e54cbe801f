#include "midi/ui/midi_overview.h"

#include <QMouseEvent>

#include "app/app_shell.h"
#include "app/midi_event_rows.h"
#include "app/notevander4_app.h"
#include "midi/model/midi.h"
#include "midi/model/midi_hints.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_track.h"
#include "platform/codepage.h"

using namespace nv::midi_grid;

namespace {
constexpr int kOverviewMaxRowFontPoints = 100;
}  // namespace

CMidiOverView::CMidiOverView(CNotevander4Doc* document, QWidget* parent)
    : CMidiViewBase(document, std::make_unique<COverviewCells>(), parent) {
  SetScoreWriteBack(GetMidiScoreWriteBack());
  m_geometry.horizontalZoom = 0.25;
  m_geometry.verticalZoom = 0.25;
  m_contentsBackground = RGB(255, 255, 255);
  m_maxRowFontPoints = kOverviewMaxRowFontPoints;
}

COverviewCells& CMidiOverView::RowCells() const { return static_cast<COverviewCells&>(GetCells()); }

bool CMidiOverView::GetShowTrack0() const { return RowCells().GetShowTrack0(); }

void CMidiOverView::SetShowTrack0(bool show) {
  RowCells().SetShowTrack0(show);
  RebuildAll();
}

void CMidiOverView::SetPart(CMidiPart* part) {
  CMidiViewBase::SetPart(part);
  // The only track of a format-0 file is track 0.
  const CMidi* midi = GetMidi();
  if (midi && midi->GetFileFormat() == 0 && !GetShowTrack0()) SetShowTrack0(true);
}

void CMidiOverView::PickPositionInRect(const CRect& client) {
  if (CMidi* midi = GetMidi()) midi->UnmarkAll(true);
  CMidiViewBase::PickPositionInRect(client);
}

void CMidiOverView::DrawRow(CDC& dc, int32_t y1, int32_t y2, int32_t row) {
  const int32_t header = m_geometry.headerWidth;
  dc.MoveTo(0, y2);
  dc.LineTo(header, y2);
  const CMidiPart* part = GetPart();
  const CMidiTrack* track = part ? part->GetTrack(row) : nullptr;
  if (!track) return;
  const CRect box{3, y1 + 3, header - 3, y2 - 3};
  if (box.Width() <= 0 || box.Height() <= 0) return;
  std::string name = track->GetDisplayName(true);
  // Cut with an ellipsis at the end when the name is wider than the box.
  if (dc.GetTextExtent(name).cx > box.Width()) {
    // Whole characters go, so a name never ends in half of one.
    while (!name.empty() && dc.GetTextExtent(name + "...").cx > box.Width())
      name = std::string(nv::WithoutLastUtf8Char(name));
    name += "...";
  }
  const CSize extent = dc.GetTextExtent(name);
  dc.SetBkMode(TRANSPARENT);
  dc.TextOut(box.left, box.top + (box.Height() - extent.cy) / 2, name);
}

void CMidiOverView::UpdateHover(CPoint client) {
  if (IsDragging()) return;
  CMidiViewBase::UpdateHover(client);
  // Notes are moved or their ends dragged here, never their velocity.
  if (GetDragMode() == kTopEdge || GetDragMode() == kBottomEdge)
    SetHovered(GetHoveredRect(), kInside, EGridCursor::kSizeAll);
}

CMidiTrack* CMidiOverView::TrackAtHeader(CPoint client) const {
  if (client.x >= m_geometry.headerWidth || client.y <= m_geometry.rulerHeight || !GetPart())
    return nullptr;
  const int32_t row = GetCells().FindRowAtY(m_geometry.ClientPointToTicks(client).y);
  return row >= 0 ? GetPart()->GetTrack(row) : nullptr;
}

void CMidiOverView::mousePressEvent(QMouseEvent* event) {
  const CPoint client = ClientPoint(*event);
  if (event->button() == Qt::LeftButton && !IsTracking() && GetHoveredRect() &&
      GetDragMode() != 0 && GetValueMode() == kNotatedValues) {
    CMidiTrackEvent* hovered = GetHoveredRect()->GetEvent();
    const CMidiTrack* track = hovered ? hovered->GetTrack() : nullptr;
    const bool scored = track && track->GetStaff();
    if (track && track->IsEditable() && (!scored || m_pWriteBack)) {
      const int kind = GetDragMode() == kLeftEdge    ? nv::midi_drag::kStart
                       : GetDragMode() == kRightEdge ? nv::midi_drag::kDuration
                                                     : nv::midi_drag::kMove;
      BeginTimeDrag(*hovered, kind, client);
      return;
    }
  }
  if (TrackAtHeader(client) && GetRowBorderDrag() < 0 && GetColumnBorderDrag() < 0) return;
  CMidiViewBase::mousePressEvent(event);
}

void CMidiOverView::mouseMoveEvent(QMouseEvent* event) {
  if (!IsDragging()) {
    CMidiViewBase::mouseMoveEvent(event);
    return;
  }
  const CPoint client = ClientPoint(*event);
  TakeAutoScroll(client);
  TrackTimeDrag(client);
}

void CMidiOverView::OnAutoScrollTick(CPoint client) {
  if (!IsDragging()) return;
  TakeAutoScroll(client);
  TrackTimeDrag(client);
}

void CMidiOverView::mouseReleaseEvent(QMouseEvent* event) {
  const CPoint client = ClientPoint(*event);
  if (IsDragging()) {
    if (event->button() == Qt::LeftButton) FinishTimeDrag(m_pWriteBack);
    return;
  }
  if (event->button() == Qt::LeftButton && !IsTracking() && GetRowBorderDrag() < 0 &&
      GetColumnBorderDrag() < 0) {
    if (CMidiTrack* track = TrackAtHeader(client)) {
      if (CMidi* midi = GetMidi()) midi->UnmarkAll(true);
      track->MarkAll(true);
      NotifyViews(nv::midi_update::kSelectionChanged);
      return;
    }
  }
  CMidiViewBase::mouseReleaseEvent(event);
}

void CMidiOverView::mouseDoubleClickEvent(QMouseEvent* event) {
  const CPoint client = ClientPoint(*event);
  CMidiTrack* track = TrackAtHeader(client);
  CNotevander4Doc* document = GetMidiDocument();
  if (!track || !document || IsTracking()) return;
  track->UnmarkAll(true);
  NotifyViews(nv::midi_update::kSelectionChanged);
  CNotevander4App::CurrentShell().OpenMidiView(*document, 0, track->GetPart(), track);
}
