/*
 * Shows one lane of a track, as velocity sticks or as a step line, and turns mouse strokes into
 * edits of the model. The lane cells hold the track and the lane, and setters here change them
 * first and rebuild afterwards. A stroke opens an operation on press, draws the piece between the
 * last two pointer positions on each move, and closes the operation on release. Velocity strokes
 * on a track with a staff go through a second, private operation manager, and the release then
 * writes the touched measures back into the score, or cancels the operation if that fails.
 */
#include "midi/ui/midi_controllers_view.h"

#include <QMouseEvent>
#include <algorithm>

#include "app/midi_event_rows.h"
#include "app/ui/child_frame.h"
#include "history/operation_manager.h"
#include "midi/model/midi.h"
#include "midi/model/midi_hints.h"
#include "midi/model/midi_instrument.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_track.h"
#include "midi/ui/midi_frame.h"
#include "midi/ui/midi_piano_roll.h"
#include "midi/viewmodels/midi_grid_rows.h"
#include "midi/viewmodels/midi_lane_edits.h"
#include "midi/viewmodels/midi_note_drag.h"
#include "model/staff.h"
#include "platform/string_ids.h"

using namespace nv::midi_grid;

namespace {

constexpr COLORREF kLaneStickColor = RGB(0, 170, 0);
constexpr COLORREF kLaneStepColor = RGB(255, 128, 0);
constexpr int kLaneLabelFontPixels = 18;
constexpr int kLaneLabelMargin = 30;
constexpr uint32_t kLaneNextPage = 32808;
constexpr uint32_t kLanePreviousPage = 32807;

}  // namespace

// The base class receives the lane cells here, and LaneCells() relies on that type for its
// unchecked cast.
CMidiControllersView::CMidiControllersView(CNotevander4Doc* document, QWidget* parent)
    : CMidiViewBase(document, std::make_unique<CControllerLaneCells>(), parent) {
  SetUpTrackPane(1.0, 0.01);
  m_contentsBackground = RGB(255, 255, 255);
  m_pCombo = new QComboBox(this);
  m_pCombo->addItem(QString::fromStdString(nv::midi_lane::ItemText(nv::midi_lane::kVelocityItem)),
                    nv::midi_lane::kVelocityItem);
  m_pCombo->addItem(QString::fromStdString(nv::midi_lane::ItemText(nv::midi_lane::kTempoItem)),
                    nv::midi_lane::kTempoItem);
  // Each entry carries its item number as data, so the lane is found by that number and not by the
  // row. Controller 0 is not offered.
  for (int32_t controller = 1; controller < 128; ++controller)
    m_pCombo->addItem(QString::fromStdString(nv::midi_lane::ItemText(controller)), controller);
  m_pCombo->setGeometry(0, 0, m_geometry.headerWidth, m_geometry.rulerHeight);
  // Connected after the box is filled, since adding the first entry already changes the current
  // index and would call SetLane during construction.
  connect(m_pCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0) SetLane(nv::midi_lane::LaneOfItem(m_pCombo->itemData(index).toInt()));
  });
}

CControllerLaneCells& CMidiControllersView::LaneCells() const {
  return static_cast<CControllerLaneCells&>(GetCells());
}

void CMidiControllersView::SetLane(int32_t lane) {
  if (lane == LaneCells().GetLane()) return;
  // The lane is stored before the combo moves. Moving the combo calls SetLane again through its
  // signal, and that inner call ends at the test above because the lane already matches.
  LaneCells().SetLane(lane);
  const int index = m_pCombo->findData(nv::midi_lane::ItemOfLane(lane));
  if (index >= 0 && index != m_pCombo->currentIndex()) m_pCombo->setCurrentIndex(index);
  RebuildAll();
}

void CMidiControllersView::SetPart(CMidiPart* part) {
  // The old track is let go first, so that the base class never works on the new part with a track
  // of the old one. If the new part has no default track, SetTrack finds null already set and
  // returns at once.
  LaneCells().SetTrack(nullptr);
  CMidiViewBase::SetPart(part);
  SetTrack(DefaultTrackOf(part));
}

void CMidiControllersView::SetTrack(CMidiTrack* track) {
  if (track == GetTrack()) return;
  LaneCells().SetTrack(nullptr);
  // Calls the base version on purpose: the override in this class would choose the part's default
  // track and call SetTrack again.
  if (track && track->GetPart() != GetPart()) CMidiViewBase::SetPart(track->GetPart());
  LaneCells().SetTrack(track);
  UpdateTitle();
  RebuildAll();
  // Told last, when the cells and the title already show the new track.
  if (IMidiPaneLink* link = GetPaneLink()) link->OnPaneShowChanged(*this);
}

bool CMidiControllersView::OnCommand(uint32_t command) {
  if (command != kLaneNextPage && command != kLanePreviousPage) return false;
  CMidi* midi = GetMidi();
  CMidiTrack* track = GetTrack();
  CMidiTrack* other = nullptr;
  if (midi && track)
    other = command == kLaneNextPage ? midi->GetNextTrack(track) : midi->GetPreviousTrack(track);
  if (other) {
    SetTrack(other);
    NotifyViews(nv::midi_update::kRefreshAll);
  }
  // Both page commands count as handled even when there is no further track to go to.
  return true;
}

void CMidiControllersView::UpdateTitle() {
  const CMidiTrack* track = GetTrack();
  SetFrameTitleSuffix(this, track ? track->GetDisplayName(false) : std::string());
}

void CMidiControllersView::RecalcLayout() {
  // The lane always fills the window's height.
  const int32_t height = viewport()->height() - m_geometry.rulerHeight;
  // One lane unit gets height / kLaneUnits pixels. The zoom is set before the base layout, and a
  // window no taller than the ruler keeps the previous zoom.
  if (height > 0) SetVerticalZoom(static_cast<double>(height) / kLaneUnits);
  CMidiViewBase::RecalcLayout();
}

void CMidiControllersView::resizeEvent(QResizeEvent* event) {
  CMidiViewBase::resizeEvent(event);
  RecalcLayout();
}

// --- Painting

void CMidiControllersView::DrawFrame(CDC& dc) {
  // The code below takes row 0 without asking, so an empty grid has to stop here.
  if (GetCells().GetCells().empty()) return;
  CMidiViewBase::DrawFrame(dc);
  const double sx = m_geometry.horizontalZoom;
  const double sy = m_geometry.verticalZoom;
  // The clip and the shifted origin below last until RestoreDC(-1), which brings back this most
  // recently saved state.
  dc.SaveDC();
  dc.IntersectClipRect(m_geometry.headerWidth, m_geometry.rulerHeight, viewport()->width(),
                       viewport()->height());
  // From here on coordinates are scaled content positions, and the origin accounts for the header,
  // the ruler and the scrolling.
  dc.SetViewportOrg(m_geometry.headerWidth - m_geometry.scroll.x,
                    m_geometry.rulerHeight - m_geometry.scroll.y);
  const bool sticks = GetLane() == nv::midi_lane::kVelocity;
  CPen pen(PS_SOLID, 3, sticks ? kLaneStickColor : kLaneStepColor);
  CPen* old = dc.SelectObject(&pen);
  const int32_t right = m_geometry.scroll.x + viewport()->width();
  const auto& cells = GetCells().GetCells()[0];
  for (size_t bar = 0; bar < cells.size(); ++bar) {
    const CMidiMeasureRect& cell = *cells[bar];
    const CRect r = cell.GetScaledRect(sx, sy);
    // Bars run from left to right, so the first one beyond the edge ends the drawing.
    if (r.left > right) break;
    const auto& rects = cell.GetRects();
    if (sticks) {
      for (const auto& stick : rects) {
        // The note's time is one tick right of the stick's left edge; DrawVelocityRamp adds the
        // same 1 when it looks for notes.
        const int32_t x = r.left + static_cast<int32_t>((stick->left + 1) * sx);
        dc.MoveTo(x, static_cast<int32_t>(stick->top * sy));
        dc.LineTo(x, static_cast<int32_t>(stick->bottom * sy));
      }
      continue;
    }
    const auto& carried = LaneCells().GetCarriedLevels();
    // The level the line has when it leaves this bar: the carried one if there is an entry for the
    // bar, else the one the cells report.
    const int32_t endLevel = bar < carried.size() ? carried[bar] : LaneCells().GetLevelBefore(bar);
    if (rects.empty()) {
      const int32_t y = static_cast<int32_t>(endLevel * sy);
      dc.MoveTo(r.left, y);
      dc.LineTo(r.right, y);
      continue;
    }
    // Each step runs level to its right end and then jumps to the next step's level. At zoom 1,
    // steps at 40 and 70 with an end level of 90 jump from 40 to 70 and from 70 to 90, and the
    // line continues at 90 to the bar's right edge.
    for (size_t i = 0; i < rects.size(); ++i) {
      const CMidiRect& step = *rects[i];
      const int32_t x1 = r.left + static_cast<int32_t>(step.left * sx);
      const int32_t x2 = r.left + static_cast<int32_t>(step.right * sx);
      const int32_t y = static_cast<int32_t>(step.top * sy);
      const int32_t nextY =
          static_cast<int32_t>((i + 1 < rects.size() ? rects[i + 1]->top : endLevel) * sy);
      dc.MoveTo(x1, y);
      dc.LineTo(x2, y);
      dc.LineTo(x2, nextY);
      if (i + 1 == rects.size()) dc.LineTo(r.right, nextY);
    }
  }
  // The local pen must not be selected any more when it is destroyed at the end of the function.
  dc.SelectObject(old);
  dc.RestoreDC(-1);
}

void CMidiControllersView::DrawRow(CDC& dc, int32_t y1, int32_t y2, int32_t row) {
  (void)row;
  const int32_t header = m_geometry.headerWidth;
  dc.MoveTo(0, y2);
  dc.LineTo(header, y2);
  const bool tempo = GetLane() == nv::midi_lane::kTempo;
  // The tempo scale begins at its lowest tempo, the other lanes at 0, so every position below is
  // measured from this minimum.
  const int32_t minimum = tempo ? kLaneMinBpm : 0;
  const int32_t range = tempo ? kLaneMaxBpm - kLaneMinBpm : kLaneUnits;
  const int32_t height = y2 - y1;
  if (height <= 0) return;
  const int32_t step = LaneLabelStep(range, height);
  // Rounds the minimum up to a multiple of the step, so that labels are round numbers: a minimum
  // of 30 with a step of 20 gives 49 / 20 * 20 = 40.
  const int32_t first = (minimum + step - 1) / step * step;
  CFont font;
  LOGFONTA face = dc.CurrentLogFont();
  // A negative height asks for the character height without the internal leading.
  face.lfHeight = -kLaneLabelFontPixels;
  font.CreateFontIndirect(&face);
  // Selected before the labels are measured, since the widest label decides whether the smaller
  // font is needed. The font replaced here is the one put back at the end, whichever of the two
  // was used.
  CFont* oldFont = dc.SelectObject(&font);
  // A label wider than its box would run into its tick line: the whole
  // scale takes the smaller font the widest label needs to stay a few
  // pixels clear of the line, so that its labels keep one size.
  constexpr int32_t kClearOfLine = 3;
  // Comes to 30 - 5 - 3 = 22 pixels. A widest label of 30 pixels then gets a font height of 18 *
  // 22 / 30 = 13.
  const int32_t box = kLaneLabelMargin - 5 - kClearOfLine;
  int32_t widest = 0;
  for (int32_t value = first; value < minimum + range; value += step)
    widest = std::max(widest, static_cast<int32_t>(dc.GetTextExtent(std::to_string(value)).cx));
  CFont smaller;
  if (widest > box) {
    LOGFONTA narrow = face;
    narrow.lfHeight = -std::max(1, kLaneLabelFontPixels * box / widest);
    smaller.CreateFontIndirect(&narrow);
    dc.SelectObject(&smaller);
  }
  dc.SetBkMode(TRANSPARENT);
  for (int32_t value = first; value < minimum + range; value += step) {
    // Values grow upwards from y2: with a range of 100 over 200 pixels, a value 25 above the
    // minimum lies 50 pixels above y2.
    const int32_t y =
        y2 - static_cast<int32_t>(static_cast<double>(value - minimum) / range * height);
    dc.MoveTo(0, y);
    dc.LineTo(header - kLaneLabelMargin, y);
    const std::string text = std::to_string(value);
    // In a row lower than the text, the upper limit below is raised to y1, because std::clamp
    // requires limits in order; the label then starts at the top of the row.
    const CSize extent = dc.GetTextExtent(text);
    // Centred on its line, but inside the lane: the label of the lowest
    // value would otherwise hang half below it.
    const int32_t top = std::clamp(y - static_cast<int32_t>(extent.cy) / 2, y1,
                                   std::max(y1, y2 - static_cast<int32_t>(extent.cy)));
    dc.TextOut(header - 5 - extent.cx, top, text);
  }
  dc.SelectObject(oldFont);
}

// --- Pointer

void CMidiControllersView::UpdateHover(CPoint client) {
  // The base class finds the borders and the cursor first, and the result is then narrowed. Row
  // borders above 0 and column border 0 get the arrow, and so does a size-all cursor. With the
  // zoom tool on, the base result stands.
  CMidiViewBase::UpdateHover(client);
  if (IsZoomToolOn()) return;
  // Only the ruler height and the bar widths are dragged here.
  if (GetRowBorderDrag() > 0 || GetColumnBorderDrag() == 0)
    SetHovered(nullptr, 0, nv::midi_grid::EGridCursor::kArrow);
  else
    SetHovered(nullptr, 0,
               GetHoverCursor() == EGridCursor::kSizeAll ? EGridCursor::kArrow : GetHoverCursor());
}

bool CMidiControllersView::CanDraw() const {
  const CMidiTrack* track = GetTrack();
  // Drawing needs an editable track shown with its notated values. A track with a staff also needs
  // the score write-back, as its velocities could not reach the score otherwise.
  return track && track->IsEditable() && GetValueMode() == kNotatedValues &&
         (!track->GetStaff() || GetMidiScoreWriteBack());
}

void CMidiControllersView::mousePressEvent(QMouseEvent* event) {
  const CPoint client = ClientPoint(*event);
  COperationManager* manager = GetDocumentManager();
  // Whatever is not a drawing stroke, such as another button, the zoom tool, a border under the
  // pointer or a click outside the contents, goes to the base class.
  if (event->button() != Qt::LeftButton || !manager || !CanDraw() || IsZoomToolOn() ||
      GetRowBorderDrag() >= 0 || GetColumnBorderDrag() >= 0 ||
      !GetContentsRect().PtInRect(client)) {
    CMidiViewBase::mousePressEvent(event);
    return;
  }
  const CPoint logical = m_geometry.ClientPointToTicks(client);
  m_drawing = true;
  m_lastLogical = logical;
  const int32_t lane = GetLane();
  if (lane == nv::midi_lane::kVelocity) {
    // This operation on the document's manager stays open until the release, also when the
    // velocities themselves go through the private manager.
    manager->Begin(nv::midi_drag::kVelocity);
    m_writeBackMeasures.clear();
    if (GetTrack()->GetStaff()) {
      CMidi* midi = GetMidi();
      m_pUnrecorded =
          std::make_unique<COperationManager>(midi ? midi->GetDocument() : nullptr, nullptr,
                                              midi ? midi->GetObjectIdCounter() : nullptr);
      m_pUnrecorded->Begin(0);
    }
    // A ramp of a single point, so a plain click changes only the sticks exactly at that tick.
    DrawVelocityRamp(logical, logical);
    return;
  }
  manager->Begin(lane == nv::midi_lane::kTempo ? IDS_EDIT_TEMPO : IDS_CHANGE_CONTROLLER_VALUE);
  // Kept for tempo strokes to the left, which hold this level however the pointer moves
  // vertically.
  m_startLevel = logical.y;
  SetValueAt(*manager, logical);
  NotifyViews(nv::midi_update::kRefreshAll);
}

void CMidiControllersView::mouseMoveEvent(QMouseEvent* event) {
  if (!m_drawing) {
    CMidiViewBase::mouseMoveEvent(event);
    return;
  }
  const CPoint client = ClientPoint(*event);
  const CPoint logical = m_geometry.ClientPointToTicks(client);
  if (GetLane() == nv::midi_lane::kVelocity)
    DrawVelocityRamp(m_lastLogical, logical);
  else
    DrawValueLine(m_lastLogical, logical);
  // Moved on after drawing, so the next move continues from here and the pieces join up.
  m_lastLogical = logical;
}

void CMidiControllersView::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_drawing) {
    CMidiViewBase::mouseReleaseEvent(event);
    return;
  }
  // Cleared before any view is notified or rebuilt, so that IsTracking no longer reports this
  // stroke.
  m_drawing = false;
  COperationManager* manager = GetDocumentManager();
  if (m_pUnrecorded) {
    // The private operation is closed and dropped before the write-back, which records into the
    // document's manager instead.
    m_pUnrecorded->End();
    m_pUnrecorded.reset();
    IMidiScoreWriteBack* writeBack = GetMidiScoreWriteBack();
    // With no velocity changed there is nothing to write back, and the operation simply ends
    // below.
    if (manager && writeBack && !m_writeBackMeasures.empty()) {
      const bool written = writeBack->ResyncScoreFromMidiMeasures(*manager, m_writeBackMeasures);
      RebuildAll();
      if (!written) {
        // A refused write-back cancels the open operation instead of ending it, tells the user,
        // and returns so that End is not reached.
        manager->Cancel();
        m_writeBackMeasures.clear();
        TellUnwrittenNotes(writeBack);
        NotifyViews(nv::midi_update::kRefreshAll);
        return;
      }
    }
    m_writeBackMeasures.clear();
  }
  if (manager) manager->End();
  NotifyViews(nv::midi_update::kRefreshAll);
}

std::vector<CMidiInstrument*> CMidiControllersView::ControllerInstruments() const {
  CMidiTrack* track = GetTrack();
  CMidi* midi = GetMidi();
  if (!track) return {};
  CStaff* staff = track->GetStaff();
  CMidiInstrumentList* list = midi ? midi->GetInstrumentList() : nullptr;
  const CMidiPianoRoll* roll = nullptr;
  // Climbs the parent widgets until a MIDI frame has a piano roll as its other pane. If none is
  // found, the roll stays null and the track's main instrument is used.
  for (QWidget* w = parentWidget(); w && !roll; w = w->parentWidget())
    if (auto* frame = qobject_cast<CMidiFrame*>(w))
      roll = dynamic_cast<const CMidiPianoRoll*>(frame->GetOtherPane(*this));
  if (!staff || !roll || !list) return {track->GetMainInstrument()};
  // A score-linked track plays each voice on its own instrument: the
  // piano roll's record voice names the one drawn on, else all take it.
  if (CMidiInstrument* voice =
          list->GetStaffVoiceInstrument(staff, roll->GetRecordVoice() % CStaff::kVoiceCount))
    return {voice};
  // Reached when the record voice has no instrument of its own. Voices without one are left out,
  // so the list can be empty.
  std::vector<CMidiInstrument*> voices;
  for (int32_t voice = 0; voice < CStaff::kVoiceCount; ++voice)
    if (CMidiInstrument* instrument = list->GetStaffVoiceInstrument(staff, voice))
      voices.push_back(instrument);
  return voices;
}

// Sets the first value of a stroke; later points go through DrawValueLine.
void CMidiControllersView::SetValueAt(COperationManager& manager, CPoint logical) {
  if (GetLane() == nv::midi_lane::kTempo)
    nv::midi_lane::SetTempoAt(manager, LaneCells(), logical);
  else
    nv::midi_lane::SetControllerAt(manager, LaneCells(), logical, ControllerInstruments());
}

void CMidiControllersView::DrawValueLine(CPoint from, CPoint to) {
  COperationManager* manager = GetDocumentManager();
  // A purely vertical move covers no time and changes nothing.
  if (!manager || from.x == to.x) return;
  CControllerLaneCells& cells = LaneCells();
  if (GetLane() == nv::midi_lane::kTempo) {
    // A stroke to the right adds no tempo event, it only removes those it passes. If the removal
    // reports false, the method ends without refreshing the views.
    if (to.x > from.x) {
      // Rightwards the tempo set where the drag began holds on: the
      // changes passed over go, the one at the last point stays.
      if (!nv::midi_lane::DeleteLaneEventsBetween(*manager, cells, from, to, false)) return;
    } else {
      // Leftwards the line stays at the starting level, with one change
      // at its leftmost point.
      from.y = to.y = m_startLevel;
      nv::midi_lane::DeleteLaneEventsBetween(*manager, cells, to, from, true);
      nv::midi_lane::SetTempoAt(*manager, cells, to);
    }
  } else {
    // The value set at the last point stays when moving right, so that a
    // stroke leaves a value at every point it passed.
    const bool rightwards = to.x > from.x;
    // The removal takes its two points in time order, so they are sorted whichever way the pointer
    // moved.
    const CPoint left = rightwards ? from : to;
    const CPoint right = rightwards ? to : from;
    nv::midi_lane::DeleteLaneEventsBetween(*manager, cells, left, right, !rightwards);
    nv::midi_lane::SetControllerAt(*manager, cells, right, ControllerInstruments());
  }
  // The instrument list is brought up to date before the views are told to refresh.
  if (CMidi* midi = GetMidi()) midi->UpdateInstrumentList();
  NotifyViews(nv::midi_update::kRefreshAll);
}

void CMidiControllersView::DrawVelocityRamp(CPoint from, CPoint to) {
  COperationManager* manager = m_pUnrecorded ? m_pUnrecorded.get() : GetDocumentManager();
  if (!manager || GetCells().GetCells().empty()) return;
  // Sorts the points by time, each keeping its own level, so the slope below is the same for
  // strokes in either direction.
  if (to.x < from.x) std::swap(from, to);
  // The pointer may leave the lane during a stroke, so both levels are held to 0 to 127 before the
  // line is worked out.
  from.y = std::clamp(from.y, 0, 127);
  to.y = std::clamp(to.y, 0, 127);
  bool changed = false;
  // Every cell the line crosses, so that a fast stroke leaves no bar out.
  for (const auto& cell : GetCells().GetCells()[0]) {
    if (cell->right < from.x || cell->left > to.x) continue;
    for (const auto& stick : cell->GetRects()) {
      auto* note = dynamic_cast<CMidiNote*>(stick->GetEvent());
      if (!note) continue;
      const int32_t t = cell->left + stick->left + 1;
      if (t < from.x || t > to.x) continue;
      // Straight line in whole numbers: from (100, 20) to (200, 70), a note at 140 gets 20 + 50 *
      // 40 / 100 = 40. Two points at the same time take the last level, which also avoids dividing
      // by zero.
      const int32_t y =
          to.x == from.x ? to.y : from.y + (to.y - from.y) * (t - from.x) / (to.x - from.x);
      // Levels count downwards from the top of the lane, so level 40 means velocity 87 and level 0
      // means 127.
      const int32_t velocity = std::clamp(127 - y, 0, 127);
      // Notes that already have this velocity are passed over, so they add no change and no
      // measure to write back.
      if (note->GetVelocityInMode(GetValueMode()) == velocity) continue;
      if (note->ChangeNoteInMidi(*manager, note->GetKey(), velocity)) {
        // The stick is moved directly, so the stroke shows without rebuilding the cells on every
        // move.
        stick->top = y;
        changed = true;
        // Gathers the measures of the note's whole tie chain, since the score is resynced by
        // measure on release.
        if (m_pUnrecorded) CollectTieChainMeasures(*note, m_writeBackMeasures);
      }
    }
  }
  // Repaints this lane only; the other views are notified when the button is released.
  if (changed) viewport()->update();
}
