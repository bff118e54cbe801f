/*
 * Draws a MIDI part as a ruler, a row header and a scrolled grid of cells, and turns mouse input
 * into zooming, position changes, border drags and event edits. m_cells supplies the layout in
 * ticks and row units, and m_geometry converts it to client pixels with its own copy of the scroll
 * position, which has to be refreshed whenever the scroll bars change. A mouse press chooses a
 * drag state, moves update it and the release applies it. Time drags run from BeginTimeDrag
 * through TrackTimeDrag to FinishTimeDrag or AbortTimeDrag, which close the undo step that the
 * first one opened. Changes to the horizontal geometry are reported to the pane link.
 */
#include "midi/ui/midi_grid_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "app/midi_event_rows.h"
#include "app/ui/child_frame.h"
#include "app/ui/main_frame.h"
#include "app/ui/status_bar.h"
#include "app/ui/tool_cursors.h"
#include "editor/edit_mode_keys.h"
#include "editor/palette_set.h"
#include "history/operation_manager.h"
#include "midi/model/midi.h"
#include "midi/model/midi_event_names.h"
#include "midi/model/midi_hints.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_player.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_track_event.h"
#include "midi/ui/midi_event_dialog.h"
#include "midi/ui/midi_paste_dialog.h"
#include "midi/ui/midi_system_dialog.h"
#include "midi/ui/midi_velocity_duration_dialog.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

using namespace nv::midi_grid;

namespace {

constexpr COLORREF kGridPlayLineColor = RGB(0, 160, 128);
constexpr COLORREF kGridBeatColor = RGB(128, 128, 224);
constexpr COLORREF kGridBarColor = RGB(160, 0, 0);
constexpr COLORREF kGridCurrentColor = RGB(255, 0, 0);
constexpr COLORREF kGridMarkedRangeColor = RGB(180, 180, 180);
constexpr COLORREF kGridFeedbackColor = RGB(128, 128, 128);
constexpr int kGridMaxRulerFontPoints = 20;
// The play line's scroll modes.
constexpr int kGridPageMode = 1;
constexpr int kGridMarginMode = 2;
constexpr int kGridZoomCursor = 20603;
constexpr uint32_t kFileSettingsCommand = 22418;
// Shared by every grid view of every document, like the zoom tool.
bool g_shuttleOn = false;

QColor ToQColor(COLORREF color) {
  return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

QCursor ToQtCursor(EGridCursor cursor) {
  switch (cursor) {
    case EGridCursor::kZoom: return ToolCursor({kGridZoomCursor});
    case EGridCursor::kSizeWE: return Qt::SizeHorCursor;
    case EGridCursor::kSizeNS: return Qt::SizeVerCursor;
    case EGridCursor::kSizeNWSE: return Qt::SizeFDiagCursor;
    case EGridCursor::kSizeNESW: return Qt::SizeBDiagCursor;
    case EGridCursor::kSizeAll: return Qt::SizeAllCursor;
    case EGridCursor::kArrow: break;
  }
  return Qt::ArrowCursor;
}

}  // namespace

CMidiViewBase::CMidiViewBase(CNotevander4Doc* document, std::unique_ptr<CMidiGridCells> cells,
                             QWidget* parent)
    : CMidiScrView(document, parent), m_cells(std::move(cells)) {
  // Without tracking, Qt sends move events only while a button is down, and the hover highlight,
  // the cursor and the time in the status bar would stand still.
  viewport()->setMouseTracking(true);
  // The Part's timer period 0 would spin; a short period keeps the drag
  // scrolling smoothly without taking the whole thread.
  m_autoScroll.setInterval(10);
  connect(&m_autoScroll, &QTimer::timeout, this, [this] {
    // The pointer is read from the system because a mouse held still outside the window sends no
    // events. The tick acts just while the pointer is outside the contents and there is still
    // something to scroll to.
    const QPoint pos = viewport()->mapFromGlobal(QCursor::pos());
    const CPoint client{pos.x(), pos.y()};
    const CRect contents = GetContentsRect();
    if (contents.PtInRect(client)) return;
    const CPoint step = GetAutoScroll(client, contents, GetScrollPosition(),
                                      {GetScrollLimit(0), GetScrollLimit(1)});
    if (step.x == 0 && step.y == 0) return;
    OnAutoScrollTick(client);
  });
}

CMidiViewBase::~CMidiViewBase() = default;

// The hovered rectangle belongs to the cells, so the pointer is dropped before they change part.
// LeaveShownTrackOrPart calls RebuildAll after this to lay out and repaint.
void CMidiViewBase::SetPart(CMidiPart* part) {
  m_pHovered = nullptr;
  m_cells->SetPart(part);
  UpdateTitle();
  if (m_pPaneLink) m_pPaneLink->OnPaneShowChanged(*this);
}

// The mode is held twice, in the base view and in the cells. Both have to change together, or the
// picture and the hit tests would follow different values.
void CMidiViewBase::SetValueMode(int32_t mode) {
  CMidiScrView::SetValueMode(mode);
  m_cells->SetValueMode(mode);
}

void CMidiViewBase::UpdateTitle() {
  const CMidiPart* part = GetPart();
  SetFrameTitleSuffix(this, part ? part->GetDisplayName(false) : std::string());
}

std::string CMidiViewBase::GetToolTipText(const CMidiRect& rect) const {
  return rect.GetEvent() ? rect.GetEvent()->GetText() : std::string();
}

// --- Zoom, strips and layout

void CMidiViewBase::SetHorizontalZoom(double zoom) {
  m_geometry.horizontalZoom = m_horizontalLimits.Clamp(zoom);
  RecalcLayout();
  if (m_pPaneLink) m_pPaneLink->OnPaneGeometryChanged(*this);
}

// Stores the clamped zoom and nothing more, unlike SetHorizontalZoom, which also lays out and
// tells the linked pane. The caller has to run RecalcLayout afterwards, as SetZoom and ZoomAt do.
// False means that the clamped value equals the present one, for instance when zooming on at a
// limit.
bool CMidiViewBase::SetVerticalZoom(double zoom) {
  zoom = m_verticalLimits.Clamp(zoom);
  if (zoom == m_geometry.verticalZoom) return false;
  m_geometry.verticalZoom = zoom;
  return true;
}

void CMidiViewBase::SetZoom(double horizontal, double vertical) {
  SetHorizontalZoom(horizontal);
  SetVerticalZoom(vertical);
  RecalcLayout();
  viewport()->update();
}

void CMidiViewBase::ZoomAt(double horizontal, double vertical, int x, int y) {
  // The point is turned into ticks and row units while the old zoom is still in force; after the
  // setters the same pixel would name another place.
  const CPoint logical = m_geometry.ClientPointToTicks({x, y});
  SetHorizontalZoom(horizontal);
  SetVerticalZoom(vertical);
  RecalcLayout();
  const QSize client = viewport()->size();
  const int32_t centreX = (m_geometry.headerWidth + client.width()) / 2;
  const int32_t centreY = (m_geometry.rulerHeight + client.height()) / 2;
  // Puts the chosen point in the middle of the contents. With a header of 100 and a client width
  // of 900 the centre is 500; tick 2000 at zoom 0.5 lies at 1000, so the scroll becomes 1000 + 100
  // - 500 = 600. Near the start the result is negative and is held at 0.
  const int32_t scrollX = static_cast<int32_t>(logical.x * m_geometry.horizontalZoom) +
                          m_geometry.headerWidth - centreX;
  const int32_t scrollY =
      static_cast<int32_t>(logical.y * m_geometry.verticalZoom) + m_geometry.rulerHeight - centreY;
  ScrollTo(std::max(scrollX, 0), std::max(scrollY, 0));
  // SetHorizontalZoom has already reported the new zoom, but before ScrollTo moved the view. This
  // second report carries the final scroll position.
  if (m_pPaneLink) m_pPaneLink->OnPaneGeometryChanged(*this);
  viewport()->update();
}

void CMidiViewBase::ZoomIn() {
  const QSize client = viewport()->size();
  ZoomAt(m_geometry.horizontalZoom * 2, m_geometry.verticalZoom * 2, client.width() / 2,
         client.height() / 2);
}

void CMidiViewBase::ZoomOut() {
  const QSize client = viewport()->size();
  ZoomAt(m_geometry.horizontalZoom / 2, m_geometry.verticalZoom / 2, client.width() / 2,
         client.height() / 2);
}

bool CMidiViewBase::IsZoomToolOn() {
  return (nv::ThePaletteSet().GetModeFlags() & nv::edit_mode::kZoom) != 0;
}

bool CMidiViewBase::OnZoomToolCommand(uint32_t command) {
  if (command != CEditModeKeys::kZoomMode) return false;
  CEditModeKeys(nv::ThePaletteSet(), TheSavedEditMode()).OnCommand(command);
  return true;
}

bool CMidiViewBase::OnUpdateZoomToolCommand(uint32_t command, bool& enabled, bool& checked) {
  if (command != CEditModeKeys::kZoomMode) return false;
  enabled = true;
  checked = IsZoomToolOn();
  return true;
}

bool CMidiViewBase::IsShuttleOn() {
  return g_shuttleOn;
}

bool CMidiViewBase::OnUpdateGridToolCommand(uint32_t command, bool& enabled, bool& checked) {
  if (command != kShuttleCommand) return OnUpdateZoomToolCommand(command, enabled, checked);
  enabled = true;
  checked = g_shuttleOn;
  return true;
}

bool CMidiViewBase::OnGridViewCommand(uint32_t command) {
  if (command == kFileSettingsCommand) {
    EditPartFileSettings();
    return true;
  }
  if (command == kShuttleCommand) {
    g_shuttleOn = !g_shuttleOn;
    if (!g_shuttleOn) RemovePlayLine();
    return true;
  }
  // The zoom mode lives in the shared palette set rather than in this view, so all views are
  // notified after it changes. A command that is not the zoom tool's goes on to OnMidiViewCommand.
  if (!OnZoomToolCommand(command)) return OnMidiViewCommand(command);
  NotifyViews(nv::midi_update::kRefreshAll);
  return true;
}

// A click in a strip zooms along that strip alone: in the ruler the vertical zoom stays, in the
// header the horizontal one. The direction that stays is centred on the middle of the contents,
// since the pointer names no place there. A click in the corner changes neither zoom.
void CMidiViewBase::ZoomToolClick(CPoint client, bool zoomIn) {
  const double step = zoomIn ? kZoomToolStep : 1.0 / kZoomToolStep;
  const CRect contents = GetContentsRect();
  const bool inRuler = client.y < m_geometry.rulerHeight;
  const bool inHeader = client.x < m_geometry.headerWidth;
  const int x = inHeader ? (contents.left + contents.right) / 2 : client.x;
  const int y = inRuler ? (contents.top + contents.bottom) / 2 : client.y;
  ZoomAt(m_geometry.horizontalZoom * (inHeader ? 1.0 : step),
         m_geometry.verticalZoom * (inRuler ? 1.0 : step), x, y);
}

void CMidiViewBase::ZoomToBand(const CRect& client) {
  CRect band = client;
  band.NormalizeRect();
  const CPoint from = m_geometry.ClientPointToTicks({band.left, band.top});
  const CPoint to = m_geometry.ClientPointToTicks({band.right, band.bottom});
  const CRect contents = GetContentsRect();
  // A band that covers less than one tick or row unit would divide by zero below, so it is
  // ignored. Otherwise the band is made to fill the contents: 800 pixels for 1600 ticks ask for a
  // zoom of 0.5, which the setters still clamp.
  if (to.x <= from.x || to.y <= from.y) return;
  ZoomAt(static_cast<double>(contents.Width()) / (to.x - from.x),
         static_cast<double>(contents.Height()) / (to.y - from.y), (band.left + band.right) / 2,
         (band.top + band.bottom) / 2);
}

void CMidiViewBase::SetRulerHeight(int32_t height) {
  m_geometry.rulerHeight = std::max(height, kMinStrip);
  RecalcLayout();
}

void CMidiViewBase::SetHeaderWidth(int32_t width) {
  m_geometry.headerWidth = std::max(width, kMinStrip);
  RecalcLayout();
  // The linked pane is told because the header width is shared; the ruler height, set above,
  // belongs to this view alone and is not reported.
  if (m_pPaneLink) m_pPaneLink->OnPaneGeometryChanged(*this);
}

// Takes over the horizontal geometry and keeps this view's own vertical zoom and scroll. The
// fields are written directly because SetHeaderWidth and SetHorizontalZoom would report back to
// the pane link. The layout is redone before ScrollTo so that the scroll range already fits the
// new zoom.
void CMidiViewBase::FollowPane(const CMidiViewBase& other) {
  m_geometry.headerWidth = other.m_geometry.headerWidth;
  m_geometry.horizontalZoom = m_horizontalLimits.Clamp(other.m_geometry.horizontalZoom);
  RecalcLayout();
  ScrollTo(other.GetScrollPosition().x, GetScrollPosition().y);
  viewport()->update();
}

// Has to run after every change of zoom, strip size or contents, since painting and scrolling rely
// on m_totalLength and the scroll sizes set here. The last two sizes are one tick in pixels,
// rounded up, and half of the first row: a row of 12 units at zoom 1.5 gives 9. The second has a
// floor of 1 for very small zooms.
void CMidiViewBase::RecalcLayout() {
  m_totalLength = m_cells->GetTotalLength(GetMidi());
  const int32_t totalHeight = m_cells->GetTotalHeight();
  const int32_t firstHeight = m_cells->GetRowHeight(std::max(m_cells->GetFirstRow(), 0));
  // The strips are part of the client area here, so the scrolled size
  // adds them: the last bar and row can still reach the window's edge.
  SetScrollSizes(
      static_cast<int32_t>(m_totalLength * m_geometry.horizontalZoom) + m_geometry.headerWidth,
      static_cast<int32_t>(totalHeight * m_geometry.verticalZoom) + m_geometry.rulerHeight,
      static_cast<int32_t>(std::ceil(m_geometry.horizontalZoom)),
      std::max(1, static_cast<int32_t>(std::ceil(firstHeight * m_geometry.verticalZoom / 2))));
  SyncScrollToGeometry();
}

void CMidiViewBase::FitRowsToHeight(int32_t row, int32_t height) {
  // The free function is named with its namespace because this member of the same name would hide
  // it.
  SetZoom(m_geometry.horizontalZoom,
          nv::midi_grid::FitRowsToHeight(m_geometry.verticalZoom, m_cells->GetRowHeight(row), row,
                                         m_cells->GetFirstRow(), height));
}

// m_geometry converts with its own copy of the scroll position. Skipping this after a scroll, a
// resize or new scroll sizes would leave drawing and hit tests shifted against the scroll bars.
void CMidiViewBase::SyncScrollToGeometry() {
  m_geometry.scroll = GetScrollPosition();
}

void CMidiViewBase::OnScrolled() {
  SyncScrollToGeometry();
  viewport()->update();
}

void CMidiViewBase::resizeEvent(QResizeEvent* event) {
  CMidiScrView::resizeEvent(event);
  SyncScrollToGeometry();
}

CRect CMidiViewBase::GetContentsRect() const {
  const QSize client = viewport()->size();
  return {m_geometry.headerWidth, m_geometry.rulerHeight, client.width(), client.height()};
}

void CMidiViewBase::RebuildAll() {
  RecalcLayout();
  // BuildMeasureRects makes the rectangles anew, so m_pHovered would not survive it. The event is
  // remembered instead, and its new rectangle is looked up and highlighted again; if the event has
  // none now, nothing is hovered.
  const CMidiTrackEvent* hoveredEvent = m_pHovered ? m_pHovered->GetEvent() : nullptr;
  m_pHovered = nullptr;
  m_cells->BuildMeasureRects();
  if (hoveredEvent) {
    m_pHovered = m_cells->GetRegistry().Find(hoveredEvent);
    if (m_pHovered) m_pHovered->AddHighlight(true);
  }
  viewport()->update();
}

// --- Positions

void CMidiViewBase::SetUpTrackPane(double verticalZoom, double minimumVerticalZoom) {
  // A quarter of a pixel for each tick: a bar of 1920 ticks is 480 pixels wide.
  m_geometry.horizontalZoom = 0.25;
  m_geometry.verticalZoom = verticalZoom;
  m_geometry.headerWidth = 100;
  m_verticalLimits.low = minimumVerticalZoom;
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

// A format 0 file keeps everything in a single track, so track 0 is the one to show. For other
// formats it is the track at index 1, and null when the part has just one track.
CMidiTrack* CMidiViewBase::DefaultTrackOf(const CMidiPart* part) const {
  if (!part || part->GetTrackCount() == 0) return nullptr;
  const CMidi* midi = GetMidi();
  if (midi && midi->GetFileFormat() == 0) return part->GetTrack(0);
  return part->GetTrackCount() >= 2 ? part->GetTrack(1) : nullptr;
}

void CMidiViewBase::NotifyViews(int code) {
  if (CNotevander4Doc* document = GetMidiDocument())
    document->NotifyMidiViews(nullptr, code, nullptr);
}

// Names this view as the sender and repaints it directly, while NotifyViews names no sender.
void CMidiViewBase::NotifyOtherViews(int code) {
  if (CNotevander4Doc* document = GetMidiDocument()) document->NotifyMidiViews(this, code, nullptr);
  viewport()->update();
}

void CMidiViewBase::SetCurrentPosition(int32_t tick) {
  CMidi* midi = GetMidi();
  if (!midi) return;
  midi->SetCurrentTime(SnapTime(tick, 0));
  NotifyOtherViews(nv::midi_update::kPlayCursor);
}

// Marks each event whose rectangle touches the band and moves the current position to the earliest
// of them. Nothing is unmarked here, so marks made before stay. Without a hit the left edge of the
// band counts: 300 scaled pixels at zoom 0.25 give tick 1200, which is then snapped.
void CMidiViewBase::PickPositionInRect(const CRect& client) {
  CMidi* midi = GetMidi();
  if (!midi || !GetPart()) return;
  CRect scaled = client;
  scaled.NormalizeRect();
  const CPoint topLeft = m_geometry.ClientToScaled({scaled.left, scaled.top});
  const CPoint bottomRight = m_geometry.ClientToScaled({scaled.right, scaled.bottom});
  int32_t best = -1;
  for (const CMidiCellList& list : m_cells->GetCells())
    for (const auto& cell : list)
      for (const auto& rect : cell->GetRects()) {
        CMidiTrackEvent* event = rect->GetEvent();
        if (!event) continue;
        const CRect b = rect->GetBounds();
        const int32_t l = static_cast<int32_t>(b.left * m_geometry.horizontalZoom);
        const int32_t r = static_cast<int32_t>(b.right * m_geometry.horizontalZoom);
        const int32_t t = static_cast<int32_t>(b.top * m_geometry.verticalZoom);
        const int32_t d = static_cast<int32_t>(b.bottom * m_geometry.verticalZoom);
        // Comparing with strict signs counts a shared edge as a touch, so a band without any size
        // still finds the event under it.
        if (r < topLeft.x || l > bottomRight.x || d < topLeft.y || t > bottomRight.y) continue;
        event->Mark();
        const int32_t time =
            GetValueMode() == kNotatedValues ? event->GetAbsoluteTick() : event->GetAbsoluteTime();
        if (best < 0 || time < best) best = time;
      }
  if (best < 0) best = static_cast<int32_t>(topLeft.x / m_geometry.horizontalZoom);
  midi->SetCurrentTime(SnapTime(best, 0));
  NotifyOtherViews(nv::midi_update::kPlayCursor);
}

// Scrolls just when the line has left the contents and the mode is not 0; a negative tick hides
// the line, because paintEvent skips it.
void CMidiViewBase::SetPlayCursor(int32_t tick, bool forward, int mode) {
  if (tick >= 0 && mode != 0) {
    const int32_t x = m_geometry.TickPointToClient(tick, 0).x;
    const int32_t right = viewport()->width();
    if (x < m_geometry.headerWidth || x >= right) {
      const int32_t visible = right - m_geometry.headerWidth;
      const int32_t margin = right / 10;
      const int32_t pixel = static_cast<int32_t>(tick * m_geometry.horizontalZoom);
      int32_t scrollX = 0;
      // Page mode puts the line at the left edge when playing forward and at the right edge when
      // going back. Margin mode leaves a tenth of the width ahead or behind. With width 1000 and
      // header 100, a line at pixel 5000 going forward scrolls to 5000 in page mode and to 5000 -
      // 800 = 4200 in margin mode, where it stands at client x 900.
      if (mode == kGridPageMode)
        scrollX = forward ? pixel : pixel - visible;
      else
        scrollX = forward ? pixel - (visible - margin) : pixel - margin;
      ScrollTo(std::max(scrollX, 0), GetScrollPosition().y);
      if (m_pPaneLink) m_pPaneLink->OnPaneGeometryChanged(*this);
    }
  }
  m_playPosition = tick;
  viewport()->update();
}

void CMidiViewBase::ShowPlayHighlight(const CPlayHighlight& highlight) {
  CMidiTrackEvent* event = highlight.GetEvent();
  if (!event) return;
  // In notated display the rectangle is looked up by the original event instead of the one the
  // hint carries. An event without a rectangle in this view is passed over.
  if (GetValueMode() == kNotatedValues) event = event->GetOriginalEvent();
  if (CMidiRect* rect = m_cells->GetRegistry().Find(event)) {
    rect->AddHighlight(highlight.IsOn());
    viewport()->update();
  }
}

void CMidiViewBase::ShowPlayTime(const CPlayTimeHint& time) {
  if (!time.IsRunning() || !GetPart()) return;
  const auto& positions = time.GetPartPositions();
  const int32_t index = GetPart()->GetPartIndex();
  // Each part can have a position of its own during playback. The common tick stands in when the
  // list has no entry for this part.
  const int32_t tick = index >= 0 && index < static_cast<int32_t>(positions.size())
                           ? positions[index]
                           : time.GetTick();
  SetPlayCursor(tick, time.IsForward(), time.IsLinear() ? kGridMarginMode : kGridPageMode);
}

void CMidiViewBase::RemovePlayLine() {
  m_playPosition = -1;
  viewport()->update();
}

void CMidiViewBase::ScrollToTick(int32_t tick, int32_t partIndex) {
  // The request names one part by its index, and views showing another part ignore it. Scrolling
  // by the tick's pixels brings it to the left edge of the contents, right beside the header.
  if (tick < 0 || !GetPart() || partIndex != GetPart()->GetPartIndex()) return;
  ScrollTo(static_cast<int32_t>(tick * m_geometry.horizontalZoom), GetScrollPosition().y);
  if (m_pPaneLink) m_pPaneLink->OnPaneGeometryChanged(*this);
}

// Moves on when what the view shows goes away: to the next part, else to the one before. For the
// last of three parts, index 2, there is no part 3, so part 1 is taken.
void CMidiViewBase::LeaveShownTrackOrPart() {
  CMidi* midi = GetMidi();
  CMidiPart* part = GetPart();
  CMidiPart* other = nullptr;
  if (midi && part) {
    const int32_t index = midi->GetPartIndex(part);
    other = midi->GetPart(index + 1);
    if (!other && index > 0) other = midi->GetPart(index - 1);
  }
  if (!other) {
    // With no part left, the hover and the cells are emptied before the frame is closed, so that a
    // paint in between finds no rectangles of the old part. The walk up the parents closes the
    // nearest child frame.
    m_pHovered = nullptr;
    m_cells->SetPart(nullptr);
    m_cells->BuildMeasureRects();
    for (QWidget* w = this; w; w = w->parentWidget())
      if (auto* frame = qobject_cast<CChildFrame*>(w)) {
        frame->close();
        return;
      }
    return;
  }
  SetPart(other);
  RebuildAll();
}

// --- Painting

void CMidiViewBase::paintEvent(QPaintEvent*) {
  // The widget's backing store already buffers the picture, so drawing
  // straight into it shows no flicker.
  QPainter painter(viewport());
  CDC dc(&painter);
  DrawFrame(dc);
  const int32_t totalWidth = static_cast<int32_t>(m_totalLength * m_geometry.horizontalZoom);
  const int32_t totalHeight =
      static_cast<int32_t>(m_cells->GetTotalHeight() * m_geometry.verticalZoom);
  // The line runs through the ruler and the rows but is kept off the header and inside the part's
  // scaled width. A position below 0 means that there is no line.
  if (m_playPosition >= 0) {
    const int32_t x = m_geometry.TickPointToClient(m_playPosition, 0).x;
    if (x > m_geometry.headerWidth &&
        x <= m_geometry.headerWidth + totalWidth - m_geometry.scroll.x) {
      painter.setPen(QPen(ToQColor(kGridPlayLineColor), 1));
      painter.drawLine(x, 0, x,
                       std::min(m_geometry.rulerHeight + totalHeight, viewport()->height()));
    }
  }
  painter.setPen(QPen(ToQColor(kGridFeedbackColor), 1));
  painter.setBrush(Qt::NoBrush);
  // The drag outline is held in ticks and row units and converted at each paint, so it stays on
  // its place in the music when the view scrolls. A rectangle without width or height is still
  // drawn if the other side has an extent.
  if (!m_feedback.IsRectEmpty() || m_feedback.Width() > 0 || m_feedback.Height() > 0) {
    CRect r = m_geometry.TickRectToClient(m_feedback);
    r.NormalizeRect();
    painter.setClipRect(m_geometry.headerWidth, m_geometry.rulerHeight, viewport()->width(),
                        viewport()->height());
    painter.drawRect(r.left, r.top, r.Width(), r.Height());
    painter.setClipping(false);
  }
  // The band is in client pixels. One extent is enough to draw it, because a border drag sets a
  // rectangle without width or height that shows as a line.
  if (m_bandFeedback.Width() != 0 || m_bandFeedback.Height() != 0) {
    CRect r = m_bandFeedback;
    r.NormalizeRect();
    painter.drawRect(r.left, r.top, r.Width(), r.Height());
  }
}

// Each area gets its own clip and origin: the ruler scrolls sideways, the rows scroll up and down,
// the contents do both. The methods called in between can therefore draw in scaled coordinates
// that start at the first tick and row, without subtracting the scroll position or minding the
// other areas.
void CMidiViewBase::DrawFrame(CDC& dc) {
  const QSize client = viewport()->size();
  const int32_t header = m_geometry.headerWidth;
  const int32_t ruler = m_geometry.rulerHeight;
  const int32_t totalWidth = static_cast<int32_t>(m_totalLength * m_geometry.horizontalZoom);
  const int32_t totalHeight =
      static_cast<int32_t>(m_cells->GetTotalHeight() * m_geometry.verticalZoom);
  const int32_t visibleHeight = totalHeight - m_geometry.scroll.y;

  dc.FillSolidRect({0, 0, client.width(), client.height()}, RGB(255, 255, 255));
  dc.FillSolidRect(
      {header, ruler, client.width(), std::min(client.height(), ruler + visibleHeight)},
      m_contentsBackground);

  CPen frame(PS_SOLID, 2, RGB(0, 0, 0));
  CPen* oldPen = dc.SelectObject(&frame);
  CBrush* oldBrush = dc.SelectObject(static_cast<CBrush*>(nullptr));
  dc.Rectangle(0, 0, std::max(header + totalWidth, client.width()) + 1, ruler);
  dc.Rectangle(0, 0, header, ruler + visibleHeight + 1);

  dc.SaveDC();
  dc.IntersectClipRect(header, 0, client.width(), ruler);
  dc.SetViewportOrg(header - m_geometry.scroll.x, 0);
  DrawRuler(dc);
  dc.RestoreDC(-1);

  dc.SaveDC();
  dc.IntersectClipRect(0, ruler, header, client.height());
  dc.SetViewportOrg(0, ruler - m_geometry.scroll.y);
  DrawRows(dc);
  dc.RestoreDC(-1);

  // Drawn after both strips so that the frame of the corner lies over whatever reaches its edges.
  dc.SelectObject(&frame);
  dc.Rectangle(0, 0, header, ruler);

  dc.SaveDC();
  dc.IntersectClipRect(header, ruler, client.width(), client.height());
  dc.SetViewportOrg(header - m_geometry.scroll.x, ruler - m_geometry.scroll.y);
  // Order matters here: the marked ranges are filled areas and would cover the grid lines and the
  // events if they came later.
  DrawMarkedRanges(dc);
  DrawGrid(dc);
  DrawCells(dc);
  dc.RestoreDC(-1);
  // frame is a local pen, so the earlier one has to be selected again before it is destroyed.
  dc.SelectObject(oldPen);
  if (oldBrush) dc.SelectObject(oldBrush);
}

void CMidiViewBase::DrawRuler(CDC& dc) {
  const CMidiCellList* bars = m_cells->GetBarCells();
  if (!bars || bars->empty()) return;
  const double sx = m_geometry.horizontalZoom;
  const int32_t left = m_geometry.scroll.x;
  const int32_t right = left + viewport()->width() - m_geometry.headerWidth;
  int32_t number = 0;
  int32_t lastWidth = 0;
  int32_t x2 = 0;
  for (const auto& cell : *bars) {
    // Bars left of the view are counted though not drawn, otherwise the numbers would change while
    // scrolling.
    ++number;
    const int32_t x1 = static_cast<int32_t>(cell->left * sx);
    x2 = static_cast<int32_t>(cell->right * sx);
    lastWidth = x2 - x1;
    if (x1 > right) return;
    if (x2 >= left) DrawBarNumber(dc, x1, x2, number);
  }
  // Past the part's end the ruler goes on with empty bars of the last width.
  while (lastWidth > 0 && x2 <= right) {
    // With a last bar 200 pixels wide ending at 1000 and a right edge at 1500, further bars start
    // at 1000, 1200 and 1400. The test for a positive width in the loop keeps a bar without width
    // from repeating forever.
    ++number;
    DrawBarNumber(dc, x2, x2 + lastWidth, number);
    x2 += lastWidth;
  }
}

void CMidiViewBase::DrawBarNumber(CDC& dc, int32_t x1, int32_t x2, int32_t number) {
  const int32_t ruler = m_geometry.rulerHeight;
  CPen black(PS_SOLID, 1, RGB(0, 0, 0));
  CPen* old = dc.SelectObject(&black);
  dc.MoveTo(x2, 0);
  dc.LineTo(x2, ruler - 1);
  dc.SelectObject(old);
  const CRect box{x1 + 1, 1, x2 - 1, ruler - 1};
  if (box.Width() <= 1) return;
  const std::string text = std::to_string(number);
  const CSize extent = dc.GetTextExtent(text);
  // When zoomed out so far that the number does not fit, it is left out and the bar line above
  // remains.
  if (extent.cx > box.Width()) return;
  dc.SetBkMode(TRANSPARENT);
  dc.TextOut(box.left + (box.Width() - extent.cx) / 2, box.top + (box.Height() - extent.cy) / 2,
             text);
}

void CMidiViewBase::DrawRows(CDC& dc) {
  const auto& cells = m_cells->GetCells();
  const double sy = m_geometry.verticalZoom;
  const int32_t top = m_geometry.scroll.y;
  const int32_t bottom = top + viewport()->height() - m_geometry.rulerHeight;
  for (int32_t row = std::max(m_cells->GetFirstRow(), 0); row < static_cast<int32_t>(cells.size());
       ++row) {
    if (cells[row].empty()) continue;
    const int32_t y1 = static_cast<int32_t>(cells[row].front()->top * sy);
    const int32_t y2 = static_cast<int32_t>(cells[row].front()->bottom * sy);
    // Rows are stacked from top to bottom and the first cell gives the extent of the whole row, so
    // the first row below the view ends the search.
    if (y1 > bottom) break;
    if (y2 >= top) DrawRow(dc, y1, y2, row);
  }
}

void CMidiViewBase::DrawGrid(CDC& dc) {
  const double sx = m_geometry.horizontalZoom;
  const double sy = m_geometry.verticalZoom;
  const int32_t left = m_geometry.scroll.x;
  const int32_t right = left + viewport()->width() - m_geometry.headerWidth;
  const int32_t bottom = m_geometry.scroll.y + viewport()->height() - m_geometry.rulerHeight;
  const int32_t totalWidth = static_cast<int32_t>(m_totalLength * sx);
  const int32_t totalHeight = static_cast<int32_t>(m_cells->GetTotalHeight() * sy);
  const int32_t lineEnd = std::max(totalWidth, right);

  CPen frame(PS_SOLID, 2, RGB(0, 0, 0));
  CPen* oldPen = dc.SelectObject(&frame);
  // The height is summed as a floating-point number and cut to pixels just for drawing. Adding up
  // truncated heights would let the lines drift away from the cells at uneven zooms.
  double y = 0;
  for (int32_t row = std::max(m_cells->GetFirstRow(), 0); row < m_cells->GetRowEnd(); ++row) {
    y += m_cells->GetRowHeight(row) * sy;
    if (y > bottom) break;
    if (y >= m_geometry.scroll.y) {
      dc.MoveTo(-1, static_cast<int32_t>(y));
      dc.LineTo(lineEnd, static_cast<int32_t>(y));
    }
  }

  CPen beat(PS_SOLID, 1, kGridBeatColor);
  CPen barLine(PS_SOLID, 1, kGridBarColor);
  // Draws the beat lines inside a bar and the bar line at its end. A bar of 1920 ticks with beats
  // of 480 gets beat lines at 480, 960 and 1440 and the bar line at 1920. A beat length of 0, used
  // when the bar has no system, draws no beats and keeps the loop from running on the spot.
  auto drawBar = [&](int32_t start, int32_t length, int32_t beatLength) {
    dc.SelectObject(&beat);
    if (beatLength > 0)
      for (int32_t t = beatLength; t < length; t += beatLength) {
        const int32_t x = static_cast<int32_t>((start + t) * sx);
        dc.MoveTo(x, 0);
        dc.LineTo(x, totalHeight);
      }
    dc.SelectObject(&barLine);
    const int32_t x = static_cast<int32_t>((start + length) * sx);
    dc.MoveTo(x, 0);
    dc.LineTo(x, totalHeight);
  };
  const CMidiCellList* bars = m_cells->GetBarCells();
  int32_t end = 0, lastLength = 0, lastBeat = 0;
  if (bars)
    for (const auto& cell : *bars) {
      if (cell->left * sx > right) break;
      const CMidiSystem* system = cell->GetMeasure() ? cell->GetMeasure()->GetSystem() : nullptr;
      lastBeat = system ? system->GetBeatLength() : 0;
      lastLength = cell->Width();
      end = cell->right;
      if (cell->right * sx >= left) drawBar(cell->left, lastLength, lastBeat);
    }
  // Carries the grid past the part's end with the length and beat of the last bar reached,
  // matching the empty bars of DrawRuler. If the loop above stopped at the right edge, end lies
  // beyond it already or the remaining bars look like the last one drawn.
  while (lastLength > 0 && end * sx <= right) {
    drawBar(end, lastLength, lastBeat);
    end += lastLength;
  }

  if (const CMidi* midi = GetMidi(); midi && midi->GetCurrentTime() >= 0) {
    CPen current(PS_SOLID, 1, kGridCurrentColor);
    dc.SelectObject(&current);
    const int32_t x = static_cast<int32_t>(midi->GetCurrentTime() * sx);
    dc.MoveTo(x, 0);
    dc.LineTo(x, totalHeight);
  }
  dc.SelectObject(oldPen);
}

void CMidiViewBase::DrawMarkedRanges(CDC& dc) {
  const double sx = m_geometry.horizontalZoom;
  const double sy = m_geometry.verticalZoom;
  for (const CMidiCellList& list : m_cells->GetCells())
    for (const auto& cell : list) {
      const CMidiMeasure* measure = cell->GetMeasure();
      if (!measure || !measure->IsMarked()) continue;
      // A negative start stands for the beginning of the bar and a negative end for its full
      // width. In a bar of 1920 ticks, start 480 with end -1 fills from 480 to 1920.
      const int32_t start = measure->GetRangeStart() < 0 ? 0 : measure->GetRangeStart();
      const int32_t end = measure->GetRangeEnd() < 0 ? cell->Width() : measure->GetRangeEnd();
      dc.FillSolidRect(
          {static_cast<int32_t>((cell->left + start) * sx), static_cast<int32_t>(cell->top * sy),
           static_cast<int32_t>((cell->left + end) * sx), static_cast<int32_t>(cell->bottom * sy)},
          kGridMarkedRangeColor);
    }
}

void CMidiViewBase::DrawCells(CDC& dc) {
  const double sx = m_geometry.horizontalZoom;
  const double sy = m_geometry.verticalZoom;
  const int32_t left = m_geometry.scroll.x;
  const int32_t right = left + viewport()->width() - m_geometry.headerWidth;
  const int32_t top = m_geometry.scroll.y;
  const int32_t bottom = top + viewport()->height() - m_geometry.rulerHeight;
  for (const CMidiCellList& list : m_cells->GetCells())
    for (const auto& cell : list) {
      const CRect r = cell->GetScaledRect(sx, sy);
      // The cells of a row run from left to right, so the first one past the right edge ends this
      // row; the outer loop goes on with the next.
      if (r.left > right) break;
      if (r.right < left || r.bottom < top || r.top > bottom) continue;
      cell->Draw(dc, sx, sy);
    }
}

// --- Pointer

void CMidiViewBase::SetHovered(CMidiRect* rect, int dragMode, EGridCursor cursor) {
  // The highlight, the tool tip and the repaint depend on the rectangle and are redone when it
  // changes. The drag mode and cursor depend on the spot inside it and are stored at each call.
  // The old rectangle is used here once more, so m_pHovered has to be cleared wherever rectangles
  // are rebuilt.
  if (rect != m_pHovered) {
    if (m_pHovered) m_pHovered->AddHighlight(false);
    m_pHovered = rect;
    if (m_pHovered) m_pHovered->AddHighlight(true);
    m_toolTip = m_pHovered ? GetToolTipText(*m_pHovered) : std::string();
    viewport()->update();
  }
  m_dragMode = dragMode;
  m_cursor = cursor;
}

void CMidiViewBase::ApplyCursor() {
  viewport()->setCursor(ToQtCursor(m_cursor));
}

CPoint CMidiViewBase::ClientPoint(const QMouseEvent& event) {
  const QPoint point = event.position().toPoint();
  return {point.x(), point.y()};
}

// Finds what a press at this point would take hold of. The checks for borders come after the one
// for events and override its cursor. m_rowBorder and m_columnBorder hold -1 for none, 0 for the
// edge of the strip and n for the end of the n-th row or bar; mousePressEvent and EndBorderDrag
// read them, which is why they are left alone during a border drag.
void CMidiViewBase::UpdateHover(CPoint client) {
  if (m_borderDragActive) return;
  m_rowBorder = m_columnBorder = -1;
  if (IsZoomToolOn()) {
    SetHovered(nullptr, 0, EGridCursor::kZoom);
    return;
  }
  const CPoint scaled = m_geometry.ClientToScaled(client);
  const double sx = m_geometry.horizontalZoom;
  const double sy = m_geometry.verticalZoom;
  CMidiRect* found = nullptr;
  int dragMode = 0;
  EGridCursor cursor = EGridCursor::kArrow;
  const int32_t header = m_geometry.headerWidth;
  const int32_t ruler = m_geometry.rulerHeight;
  if (client.x > header && client.y > ruler) {
    found = m_cells->FindRectAt(scaled, sx, sy);
    // Edges can be grabbed in notated display and on editable tracks. Elsewhere the event is still
    // highlighted, but the drag mode stays 0 and the cursor an arrow.
    if (found && GetValueMode() == kNotatedValues && found->GetEvent() &&
        found->GetEvent()->GetTrack() && found->GetEvent()->GetTrack()->IsEditable()) {
      const CMidiMeasureRect* owner = found->GetOwner();
      const CRect cell = owner ? owner->GetScaledRect(sx, sy) : CRect{};
      // HitEdges gets the pointer relative to the measure cell that owns the rectangle, hence the
      // subtraction of the cell's scaled corner.
      dragMode =
          found->HitEdges({scaled.x - cell.left, scaled.y - cell.top}, sx, sy, kHitTolerance);
      // A side edge wins over the top and bottom of a short note.
      if (dragMode != kInside && (dragMode & (kLeftEdge | kRightEdge)))
        dragMode &= kLeftEdge | kRightEdge;
      cursor = CursorForEdges(dragMode);
    }
  }
  // The strips' borders.
  if (std::abs(client.y - ruler) <= kHitTolerance) {
    cursor = EGridCursor::kSizeNS;
    m_rowBorder = 0;
  }
  if (client.x < header && client.y > ruler) {
    const auto& cells = m_cells->GetCells();
    for (int32_t row = std::max(m_cells->GetFirstRow(), 0);
         row < static_cast<int32_t>(cells.size()); ++row) {
      if (cells[row].empty()) continue;
      const int32_t y = m_geometry.TickPointToClient(0, cells[row].front()->bottom).y;
      if (std::abs(client.y - y) <= kHitTolerance) {
        cursor = EGridCursor::kSizeNS;
        // Counted from the first shown row, starting at 1, because 0 stands for the ruler's edge.
        // With first row 2, the lower edge of row 4 gives 3, and EndBorderDrag gets back to row 4
        // with 2 + 3 - 1.
        m_rowBorder = row - std::max(m_cells->GetFirstRow(), 0) + 1;
        break;
      }
    }
  }
  if (std::abs(client.x - header) <= kHitTolerance) {
    cursor = EGridCursor::kSizeWE;
    m_columnBorder = 0;
  }
  if (client.y < ruler && client.x > header) {
    if (const CMidiCellList* bars = m_cells->GetBarCells()) {
      int32_t number = 0;
      for (const auto& cell : *bars) {
        ++number;
        const int32_t x = m_geometry.TickPointToClient(cell->right, 0).x;
        if (std::abs(client.x - x) <= kHitTolerance) {
          cursor = EGridCursor::kSizeWE;
          m_columnBorder = number;
          break;
        }
      }
    }
  }
  SetHovered(found, dragMode, cursor);
}

void CMidiViewBase::SetDragFeedback(const CRect& logical) {
  m_feedback = logical;
  viewport()->update();
}

// Scrolls when the pointer has left the contents and returns the step, so that a caller holding an
// anchor in client pixels can move it along. Sideways steps alone go to the linked pane, as the
// vertical scroll is not shared.
CPoint CMidiViewBase::TakeAutoScroll(CPoint client) {
  const CPoint step = GetAutoScroll(client, GetContentsRect(), GetScrollPosition(),
                                    {GetScrollLimit(0), GetScrollLimit(1)});
  if (step.x != 0 || step.y != 0) {
    const CPoint scroll = GetScrollPosition();
    ScrollTo(scroll.x + step.x, scroll.y + step.y);
    if (step.x != 0 && m_pPaneLink) m_pPaneLink->OnPaneGeometryChanged(*this);
  }
  return step;
}

void CMidiViewBase::StartAutoScroll() {
  m_autoScroll.start();
}
void CMidiViewBase::StopAutoScroll() {
  m_autoScroll.stop();
}

void CMidiViewBase::ShowPointerTime(CPoint client) const {
  const CMidiPart* part = GetPart();
  CMainFrame* frame = CMainFrame::Get();
  CNVStatusBar* bar = frame ? frame->GetStatusBar() : nullptr;
  if (!part || !bar) return;
  const int32_t tick = m_geometry.ClientPointToTicks(client).x;
  bar->SetPaneText(CNVStatusBar::kPanePosition, part->FormatTime(std::max(tick, 0)));
}

void CMidiViewBase::StartShuttle(CPoint client) {
  CMidi* midi = GetMidi();
  if (!midi) return;
  // Playback that is running in another way is stopped and started again as linear, since moving
  // and ending the shuttle both act on linear playback alone.
  if (!midi->IsPlayingLinear()) {
    midi->Stop();
    midi->PlayLinear();
  }
  if (IMidiPlayer* player = midi->FindPlayer())
    player->SetPosition(std::max(m_geometry.ClientPointToTicks(client).x, 0));
  m_shuttleDrag = true;
}

void CMidiViewBase::EndShuttle() {
  // Cleared before the checks below, so the drag is over even when there is no player left or
  // playback has ended by itself.
  m_shuttleDrag = false;
  CMidi* midi = GetMidi();
  IMidiPlayer* player = midi ? midi->FindPlayer() : nullptr;
  if (!player || !midi->IsPlayingLinear()) return;
  // Stopping goes back to the range start: the player stays where the
  // shuttle took it instead.
  const int32_t reached = player->GetPosition();
  midi->Stop();
  if (reached >= 0) player->SetPosition(reached);
}

void CMidiViewBase::mouseMoveEvent(QMouseEvent* event) {
  const CPoint client = ClientPoint(*event);
  ShowPointerTime(client);
  if (m_shuttleDrag) {
    TakeAutoScroll(client);
    CMidi* midi = GetMidi();
    if (IMidiPlayer* player = midi ? midi->FindPlayer() : nullptr;
        player && midi->IsPlayingLinear())
      player->GoToTime(std::max(m_geometry.ClientPointToTicks(client).x, 0));
  } else if (m_borderDragActive || m_rubberBand) {
    const CPoint step = TakeAutoScroll(client);
    // The anchor is in client pixels, so it moves against the scrolling to stay on the same place
    // in the music. When the view scrolls 20 pixels to the right, an anchor at 300 becomes 280.
    m_dragStart.x -= step.x;
    m_dragStart.y -= step.y;
    if (m_rubberBand) {
      m_bandFeedback = {m_dragStart.x, m_dragStart.y, client.x, client.y};
    } else if (m_rowBorder >= 0) {
      // A rectangle without height over the full width is the guide line of a row border, and the
      // one without width below is that of a column border.
      m_bandFeedback = {0, client.y, viewport()->width(), client.y};
    } else {
      m_bandFeedback = {client.x, 0, client.x, viewport()->height()};
    }
    viewport()->update();
  } else {
    UpdateHover(client);
    ApplyCursor();
    if (!m_toolTip.empty())
      QToolTip::showText(event->globalPosition().toPoint(), QString::fromStdString(m_toolTip),
                         viewport());
    else
      QToolTip::hideText();
  }
  m_lastPoint = client;
  CMidiScrView::mouseMoveEvent(event);
}

// Settles what the drag will be. With the zoom tool on, it is a band or a zoom click. Otherwise a
// border found by the last hover goes first, then the shuttle, then a selection band in notated
// display. When none applies, the release acts as a plain click that sets the position.
void CMidiViewBase::mousePressEvent(QMouseEvent* event) {
  const CPoint client = ClientPoint(*event);
  m_dragStart = m_lastPoint = client;
  if (IsZoomToolOn()) {
    // The left button draws the band to zoom to (or clicks), the right
    // one clicks out.
    if (event->button() == Qt::LeftButton && GetContentsRect().PtInRect(client))
      m_rubberBand = true;
    else if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
      m_zoomClick = true;
    if (m_rubberBand) StartAutoScroll();
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  if (m_rowBorder >= 0 || m_columnBorder >= 0) {
    m_borderDragActive = true;
  } else if (IsShuttleOn() && client.x >= m_geometry.headerWidth) {
    StartShuttle(client);
  } else if (GetContentsRect().PtInRect(client) && GetValueMode() == kNotatedValues) {
    m_rubberBand = true;
  }
  if (IsTracking()) StartAutoScroll();
}

void CMidiViewBase::EndBorderDrag(CPoint end) {
  const int32_t dx = end.x - m_dragStart.x;
  const int32_t dy = end.y - m_dragStart.y;
  double horizontal = m_geometry.horizontalZoom;
  double vertical = m_geometry.verticalZoom;
  // The strips are resized directly by the distance dragged. Zoom stays as it is in these two
  // cases, and SetZoom at the end then serves to lay out and repaint.
  if (m_rowBorder == 0) {
    SetRulerHeight(m_geometry.rulerHeight + dy);
  } else if (m_rowBorder > 0) {
    const int32_t row = std::max(m_cells->GetFirstRow(), 0) + m_rowBorder - 1;
    // The drag distance is in pixels and the row height in row units, so it is divided by the zoom
    // first. There is one vertical zoom for the view, so pulling one border resizes the other rows
    // with it.
    const int32_t height = m_cells->GetRowHeight(row) + static_cast<int32_t>(dy / vertical);
    vertical = nv::midi_grid::FitRowsToHeight(vertical, m_cells->GetRowHeight(row), row,
                                              std::max(m_cells->GetFirstRow(), 0), height);
  } else if (m_columnBorder == 0) {
    SetHeaderWidth(m_geometry.headerWidth + dx);
  } else if (m_columnBorder > 0) {
    const CMidiCellList* bars = m_cells->GetBarCells();
    if (bars && m_columnBorder <= static_cast<int32_t>(bars->size())) {
      const CMidiMeasureRect& cell = *(*bars)[m_columnBorder - 1];
      const int32_t pixel = static_cast<int32_t>(cell.right * horizontal);
      // Chooses the zoom that brings the bar's end to where it was dropped. An end at tick 3840
      // lies at pixel 960 with zoom 0.25; dragged 96 pixels to the right it needs 1056 / 3840 =
      // 0.275. The bars before it stretch alike.
      if (cell.right > 0) horizontal = static_cast<double>(pixel + dx) / cell.right;
    }
  }
  SetZoom(horizontal, vertical);
}

void CMidiViewBase::mouseReleaseEvent(QMouseEvent* event) {
  const CPoint client = ClientPoint(*event);
  if (IsZoomToolOn() && (m_rubberBand || m_zoomClick)) {
    StopAutoScroll();
    // A band has to exceed the click distance both ways. A thin stroke, which would ask for an
    // extreme zoom in one direction, is taken as a click instead.
    const bool band = m_rubberBand && std::abs(client.x - m_dragStart.x) > kZoomToolClickPixels &&
                      std::abs(client.y - m_dragStart.y) > kZoomToolClickPixels;
    m_rubberBand = m_zoomClick = false;
    m_bandFeedback = {};
    if (band)
      ZoomToBand({m_dragStart.x, m_dragStart.y, client.x, client.y});
    else
      ZoomToolClick(client, event->button() == Qt::LeftButton);
    viewport()->update();
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  StopAutoScroll();
  if (m_shuttleDrag) {
    EndShuttle();
  } else if (m_borderDragActive) {
    EndBorderDrag(client);
  } else if (m_rubberBand) {
    // A click in the contents without any movement comes here as a band of no size: it marks the
    // event under the pointer, or moves the position to that point when there is none.
    PickPositionInRect({m_dragStart.x, m_dragStart.y, client.x, client.y});
    NotifyViews(nv::midi_update::kSelectionChanged);
  } else {
    // Reached when the press started no drag. The position moves to the pointer, held at 0 or
    // later, and the marks are removed.
    const CPoint logical = m_geometry.ClientPointToTicks(client);
    SetCurrentPosition(std::max(logical.x, 0));
    if (CMidi* midi = GetMidi()) midi->UnmarkAll(true);
    NotifyViews(nv::midi_update::kSelectionChanged);
  }
  m_borderDragActive = m_rubberBand = false;
  m_bandFeedback = {};
  viewport()->update();
}

void CMidiViewBase::mouseDoubleClickEvent(QMouseEvent* event) {
  const CPoint client = ClientPoint(*event);
  if (event->button() != Qt::LeftButton || IsZoomToolOn() || IsTracking()) return;
  const bool inRuler = client.y < m_geometry.rulerHeight;
  if (inRuler && client.x < m_geometry.headerWidth) {
    EditPartFileSettings();
    return;
  }
  // What lies under the pointer now: an event in the contents, or a
  // program change drawn in the ruler.
  UpdateHover(client);
  if (CMidiTrackEvent* hovered = m_pHovered ? m_pHovered->GetEvent() : nullptr;
      hovered && GetValueMode() == kNotatedValues && hovered->GetTrack() &&
      hovered->GetTrack()->IsEditable()) {
    EditEvent(*hovered);
    return;
  }
  // What is left now is the ruler beside the header, where the bar under the pointer opens its
  // settings.
  if (!inRuler || client.x < m_geometry.headerWidth) return;
  if (CMidiSystem* bar = FindSystemAtX(client.x)) EditBarSettings(*bar);
}

void CMidiViewBase::EditPartFileSettings() {
  CMidiPart* part = GetPart();
  if (!part) return;
  // The track of the view's row, when it shows one.
  const CMidiSystem* first = part->GetFirstSystem();
  const CMidiMeasure* row = first ? m_cells->GetRowMeasure(*first, -1) : nullptr;
  EditFileSettings(part, row ? row->GetTrack() : nullptr);
}

bool CMidiViewBase::AskPaste(CMidiPart& part, TMidiPasteChoice& choice) {
  return AskMidiPasteChoice(this, part, choice);
}

bool CMidiViewBase::AskVelocityDuration(int32_t& velocityPercent, int32_t& durationPercent) {
  return AskMidiVelocityDuration(this, velocityPercent, durationPercent);
}

bool CMidiViewBase::EditEvent(CMidiTrackEvent& event) {
  CMidiEventDialog dialog(event, this);
  if (dialog.DoModal() != IDOK) return false;
  NotifyViews(nv::midi_update::kRefreshAll);
  return true;
}

CMidiSystem* CMidiViewBase::FindSystemAtX(int32_t clientX) const {
  const CMidiCellList* bars = m_cells->GetBarCells();
  if (!bars) return nullptr;
  const int32_t tick = m_geometry.ClientPointToTicks({clientX, 0}).x;
  for (const auto& cell : *bars)
    if (tick >= cell->left && tick < cell->right)
      return cell->GetMeasure() ? cell->GetMeasure()->GetSystem() : nullptr;
  return nullptr;
}

bool CMidiViewBase::EditBarSettings(CMidiSystem& bar) {
  CMidiPart* part = bar.GetPart();
  COperationManager* manager = GetDocumentManager();
  if (!part || !manager) return false;
  CMidiSystemDialog dialog(bar, this);
  if (dialog.DoModal() != IDOK) return false;
  // Opened after the last early return, so a cancelled dialog leaves no empty step. All changes up
  // to End go into this one step.
  manager->Begin(IDS_CHANGE_KEY_SIGNATURE);
  // The time signature is touched just when it differs, while the key is applied at each OK. The
  // tempo follows if the value converts.
  if (bar.GetNumerator() != dialog.GetNumerator() ||
      bar.GetDenominator() != dialog.GetDenominator())
    bar.ChangeTimeSignatureAndKeep(*manager, dialog.GetNumerator(), dialog.GetDenominator());
  // The key goes to the row's own track when the view shows one, else to
  // every track of the bar.
  if (CMidiMeasure* row = m_cells->GetRowMeasure(bar, -1))
    row->ChangeKeySignature(*manager, dialog.GetSharps(), dialog.IsMinor());
  else
    bar.ChangeKeySignatureAll(*manager, dialog.GetSharps(), dialog.IsMinor());
  if (CMidiTempo converted(0); converted.SetBpm(dialog.GetTempo()))
    bar.ChangeTempo(*manager, converted.GetMicroseconds());
  part->ReassignInstruments(*manager);
  manager->End();
  part->RelayoutScorePart();
  NotifyViews(nv::midi_update::kRefreshAll);
  return true;
}

// --- Time drags

COperationManager* CMidiViewBase::GetDocumentManager() const {
  CNotevander4Doc* document = GetMidiDocument();
  return document ? document->GetOperationManager() : nullptr;
}

// Prepares a drag and opens an undo step that stays open after the return. Once this has given
// true, FinishTimeDrag or AbortTimeDrag has to follow to close it; false means that nothing was
// begun.
bool CMidiViewBase::BeginTimeDrag(CMidiTrackEvent& dragged, int32_t kind, CPoint client) {
  COperationManager* manager = GetDocumentManager();
  if (!manager) return false;
  auto* note = dynamic_cast<CMidiNote*>(&dragged);
  // A tied note is dragged as a whole, so any of its parts leads to the head, and the end is taken
  // from the total duration. For other events head is null and the end equals the start.
  if (note) note = note->GetTieHead();
  CMidiTrackEvent& event = note ? *note : dragged;
  const bool notated = GetValueMode() == kNotatedValues;
  m_timeDrag = {};
  m_timeDrag.event = &event;
  m_timeDrag.head = note;
  m_timeDrag.kind = kind;
  m_timeDrag.start = notated ? event.GetAbsoluteTick() : event.GetAbsoluteTime();
  m_timeDrag.end = m_timeDrag.start + (note ? note->GetTotalDuration(notated) : 0);
  // The reference is the edge being dragged and is passed to SnapTime with each move. For a note
  // from 960 to 1440 it is 1440 when changing the duration and 960 otherwise.
  m_timeDrag.reference = m_timeDrag.current =
      kind == nv::midi_drag::kDuration ? m_timeDrag.end : m_timeDrag.start;
  const CMidiRect* rect = m_cells->GetRegistry().Find(&event);
  const CRect bounds = rect ? rect->GetBounds() : CRect{};
  const CPoint topLeft = m_geometry.TickPointToClient(bounds.left, bounds.top);
  // Remembers where inside the rectangle the pointer took hold, so that a move does not make the
  // event jump with its left edge to the pointer.
  m_timeDrag.grab = {client.x - topLeft.x, client.y - topLeft.y};
  manager->Begin(kind);
  m_toolTip.clear();
  StartAutoScroll();
  return true;
}

// Works out the new time and shows it as an outline. The event itself is left unchanged here;
// drag.current is what FinishTimeDrag applies later.
void CMidiViewBase::TrackTimeDrag(CPoint client) {
  TTimeDrag& drag = m_timeDrag;
  if (!drag.event) return;
  const CPoint logical = m_geometry.ClientPointToTicks(client);
  const CMidiRect* rect = m_cells->GetRegistry().Find(drag.event);
  CRect outline = rect ? rect->GetBounds() : CRect{drag.start, 0, drag.end, 0};
  const int32_t length = drag.end - drag.start;
  switch (drag.kind) {
    case nv::midi_drag::kStart: {
      const int32_t tick = std::max(SnapTime(logical.x, drag.reference), 0);
      // A note's start has to stay before its end. With the end at 1440, tick 1440 is refused and
      // the last accepted value stays. An event without length may go anywhere from 0 on, and its
      // outline is one tick wide so that it can be seen.
      if (!drag.head || tick < drag.end) drag.current = tick;
      outline.left = drag.current;
      outline.right = drag.head ? drag.end : drag.current + 1;
      break;
    }
    case nv::midi_drag::kDuration: {
      const int32_t tick = std::max(SnapTime(logical.x, drag.reference), 0);
      // The end has to stay behind the start, so a duration of zero or less is not taken over and
      // the outline stops at the last valid length.
      if (tick > drag.start) drag.current = tick;
      outline.left = drag.start;
      outline.right = drag.current;
      break;
    }
    case nv::midi_drag::kMove: {
      // The grip is in pixels and the time in ticks: 30 pixels at zoom 0.25 are 120 ticks, so a
      // pointer at tick 1080 places the start at 960 before snapping. The length stays the same.
      const int32_t grabTicks = static_cast<int32_t>(drag.grab.x / m_geometry.horizontalZoom);
      drag.current = std::max(SnapTime(logical.x - grabTicks, drag.reference), 0);
      outline.left = drag.current;
      outline.right = drag.current + length;
      break;
    }
    default: return;
  }
  SetDragFeedback(outline);
}

void CMidiViewBase::FinishTimeDrag(IMidiScoreWriteBack* writeBack) {
  StopAutoScroll();
  // The drag is copied and cleared first, so the updates and messages below find no drag in
  // progress.
  TTimeDrag drag = m_timeDrag;
  m_timeDrag = {};
  SetDragFeedback({});
  COperationManager* manager = GetDocumentManager();
  if (CMidi* midi = GetMidi()) midi->UnmarkAll(true);
  // A score-linked event is made anew by the write-back: only its track
  // outlives the call.
  const CMidiTrack* track = drag.event ? drag.event->GetTrack() : nullptr;
  const bool scored = track && track->GetStaff();
  // The existence of the separate manager shows that notes were edited during the drag. It is
  // recorded here because the manager is ended and released before ApplyNoteDrag runs.
  const bool notesChanged = m_pDragEdits != nullptr;
  if (m_pDragEdits) m_pDragEdits->End();
  m_pDragEdits.reset();
  bool changed = false;
  if (manager && drag.event)
    changed = ApplyNoteDrag(*manager, *drag.event, drag.kind, drag.current, GetValueMode(),
                            writeBack, notesChanged);
  if (manager) {
    // A score-linked edit that changed nothing may still have been made in
    // the notes when the score refused it: the step goes.
    if (scored && !changed)
      manager->Cancel();
    else
      manager->End();
  }
  if (scored && !changed) TellUnwrittenNotes(writeBack);
  // A drag that changed nothing counts as a click on the event: it is marked and the position
  // moves to it. Scored tracks are left out because their event may be gone after the write-back.
  // The marks were removed above, so this one stands alone.
  if (!changed && drag.event && !scored) {
    drag.event->Mark();
    SetCurrentPosition(GetValueMode() == kNotatedValues ? drag.event->GetAbsoluteTick()
                                                        : drag.event->GetAbsoluteTime());
  }
  // The rectangles of events the write-back made anew go at once.
  if (scored) RebuildAll();
  NotifyViews(nv::midi_update::kRefreshAll);
}

// Lists each refused note as its pitch name with the bar number in parentheses, separated by
// commas. No write-back or an empty list shows no message.
void CMidiViewBase::TellUnwrittenNotes(const IMidiScoreWriteBack* writeBack) {
  const std::vector<TUnwrittenMidiNote> notes =
      writeBack ? writeBack->GetUnwrittenNotes() : std::vector<TUnwrittenMidiNote>{};
  if (notes.empty()) return;
  std::string list;
  for (const TUnwrittenMidiNote& note : notes) {
    if (!list.empty()) list += ", ";
    list += FormatPitchName(note.key) + " (" + std::to_string(note.bar) + ")";
  }
  AfxMessageBox(nv::FormatPercentArgs(nv::LoadResString(IDS_NOTES_NOT_NOTATED), {list}),
                MB_OK | MB_ICONEXCLAMATION);
}

// When the snap was refused, the rectangles are rebuilt before the message box opens, since a
// repaint behind it would otherwise use the old ones. The views are refreshed in both cases.
void CMidiViewBase::AfterSnap(bool snapped, const IMidiScoreWriteBack* writeBack) {
  if (!snapped) {
    RebuildAll();
    TellUnwrittenNotes(writeBack);
  }
  NotifyViews(nv::midi_update::kRefreshAll);
}

// Chooses the manager that records edits made while dragging. A track without a staff uses the
// document's manager and so the step opened by BeginTimeDrag. A scored track gets a separate
// manager, made at the first edit and kept until the drag ends, so that the notes can first change
// freely and then go to the score in one write-back.
COperationManager* CMidiViewBase::DragEditManager(const CMidiTrackEvent& event) {
  const CMidiTrack* track = event.GetTrack();
  CMidi* midi = GetMidi();
  if (!track || !track->GetStaff() || !midi) return GetDocumentManager();
  if (!m_pDragEdits) {
    m_pDragEdits = std::make_unique<COperationManager>(midi->GetDocument(), nullptr,
                                                       midi->GetObjectIdCounter());
    m_pDragEdits->Begin(0);
  }
  return m_pDragEdits.get();
}

void CMidiViewBase::AbortTimeDrag() {
  StopAutoScroll();
  CMidiTrackEvent* event = m_timeDrag.event;
  m_timeDrag = {};
  SetDragFeedback({});
  COperationManager* manager = GetDocumentManager();
  if (m_pDragEdits) {
    // What the drag changed in a score-linked track is written back.
    m_pDragEdits->End();
    m_pDragEdits.reset();
    IMidiScoreWriteBack* writeBack = GetMidiScoreWriteBack();
    // Kind 0 and time 0 stand in for a drag target, as there is none; the last argument tells
    // ApplyNoteDrag that the notes have already changed.
    if (manager && event && writeBack &&
        !ApplyNoteDrag(*manager, *event, 0, 0, GetValueMode(), writeBack, true)) {
      manager->Cancel();
      RebuildAll();
      TellUnwrittenNotes(writeBack);
      // Cancel has closed the step already, so the End below must not be reached.
      return;
    }
    RebuildAll();
  }
  if (manager) manager->End();
}
