/*
 * Shows and edits one track as a piano roll, with a playable keyboard on the left, notes in the
 * grid and program changes as triangles on the ruler. SetTrack hands the track to the cells,
 * rebuilds them and fits the zoom to its keys. A mouse press picks one gesture, and
 * m_keyboardPlaying or m_timeDrag carries it through moves, auto-scroll and release. Edits go
 * through an operation manager; a new note on a track with a staff is first made outside the
 * history and then recorded through the score write-back.
 */
#include "midi/ui/midi_piano_roll.h"

#include <QMouseEvent>
#include <QPixmap>
#include <QSignalBlocker>
#include <algorithm>

#include "app/midi_event_rows.h"
#include "app/ui/child_frame.h"
#include "history/operation_manager.h"
#include "midi/model/midi.h"
#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_clipboard.h"
#include "midi/model/midi_event_names.h"
#include "midi/model/midi_hints.h"
#include "midi/model/midi_instrument.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_track.h"
#include "midi/playback/midi_playback.h"
#include "midi/playback/midi_port_manager.h"
#include "midi/playback/midi_recorder.h"
#include "midi/playback/midi_score_player.h"
#include "midi/viewmodels/midi_grid_rows.h"
#include "midi/viewmodels/midi_marked_snap.h"
#include "model/staff.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"

using namespace nv::midi_grid;

namespace {

// The commands of the piano roll.
constexpr uint32_t kRollNextPage = 32808;
constexpr uint32_t kRollPreviousPage = 32807;
constexpr uint32_t kRollCopy = 57634;
constexpr uint32_t kRollCut = 57635;
constexpr uint32_t kRollDelete = 57632;
constexpr uint32_t kRollPaste = 57637;
constexpr uint32_t kRollSelectAll = 57642;
constexpr uint32_t kRollProgramChange = 22464;
constexpr uint32_t kRollPasteSpecial = 22457;
constexpr uint32_t kRollDeleteTrack = 22460;
constexpr uint32_t kRollVelocityDuration = 22465;
constexpr int32_t kRollInsertEventName = 44181;
constexpr uint32_t kRollRecord = 22442;
constexpr uint32_t kRollDrumKit = 32883;
constexpr int kRollChannels = 16;
constexpr int kRollSwatch = 12;

// The program-change triangles hang from the ruler's middle, this share of
// the ruler tall.
constexpr double kRollTriangleShare = 0.55;
// Keys shown when the track has no notes.
constexpr int32_t kRollEmptyLowKey = 48;
constexpr int32_t kRollEmptyHighKey = 72;

}  // namespace

CMidiPianoRoll::CMidiPianoRoll(CNotevander4Doc* document, QWidget* parent)
    : CMidiViewBase(document, std::make_unique<CPianoRollCells>(), parent) {
  SetUpTrackPane(0.1, 0.02);
  SetScoreWriteBack(GetMidiScoreWriteBack());
  m_pRecordCombo = new QComboBox(this);
  m_pRecordCombo->setGeometry(0, 0, m_geometry.headerWidth, m_geometry.rulerHeight);
  connect(m_pRecordCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
    // Qt reports index -1 when nothing is selected; that counts as the first entry.
    SetRecordVoice(std::max(index, 0));
    // A recording into this window's track takes the new voice at once.
    CNotevander4Doc* document = GetMidiDocument();
    CMidi* midi = GetMidi();
    auto* player = midi ? dynamic_cast<CMidiPlayer*>(midi->FindPlayer()) : nullptr;
    CMidiRecorder* recorder = player ? player->GetRecorder() : nullptr;
    // Only a window armed as the first or second record target passes its voice to the recorder;
    // in any other window the choice just stays in m_recordChannel.
    if (recorder && document && m_pTrack &&
        (document->GetArmedRecordingView() == this || document->GetSecondArmedView() == this))
      recorder->SetTrackVoice(m_pTrack, m_recordChannel);
  });
  // FillRecordCombo blocks the combo's signals, so filling it here does not run the handler
  // connected above.
  FillRecordCombo();
}

// Keeps the voice even when the combo has no such entry. Called from the combo's own handler, it
// finds the index already equal and stops; called from elsewhere, it moves the combo with its
// signals blocked, so the handler does not run.
void CMidiPianoRoll::SetRecordVoice(int32_t voice) {
  m_recordChannel = voice;
  if (m_pRecordCombo && m_pRecordCombo->currentIndex() != voice &&
      voice < m_pRecordCombo->count()) {
    const QSignalBlocker quiet(m_pRecordCombo);
    m_pRecordCombo->setCurrentIndex(voice);
  }
}

void CMidiPianoRoll::RecalcLayout() {
  CMidiViewBase::RecalcLayout();
  if (m_pRecordCombo)
    m_pRecordCombo->setGeometry(0, 0, m_geometry.headerWidth, m_geometry.rulerHeight);
}

void CMidiPianoRoll::FillRecordCombo() {
  if (!m_pRecordCombo) return;
  const QSignalBlocker quiet(m_pRecordCombo);
  m_pRecordCombo->clear();
  // A track with a staff offers the score's voices in their option colours, any other track (or
  // none) the 16 MIDI channels.
  const bool voices = m_pTrack && m_pTrack->GetStaff();
  const int count = voices ? CStaff::kVoiceCount : kRollChannels;
  const IPropertiesOwner* options = GetProgramOptions();
  for (int i = 0; i < count; ++i) {
    const uint32_t colour = voices
                                ? (options ? options->GetPrefDword(nv::opt::kColourVoice1 + i) : 0)
                                : GetMidiChannelColor(i);
    QPixmap swatch(kRollSwatch, kRollSwatch);
    swatch.fill(QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
    m_pRecordCombo->addItem(QIcon(swatch), QString::number(i + 1));
  }
  // The list may have become shorter than the kept index, so the index is folded into it: in a
  // list of 4, index 6 becomes 2, shown as 3.
  m_recordChannel %= count;
  m_pRecordCombo->setCurrentIndex(m_recordChannel);
}

CMidiPianoRoll::~CMidiPianoRoll() {
  // The document must not record into a window that is gone.
  if (CNotevander4Doc* document = GetMidiDocument()) document->ForgetRecordTarget(this);
  // If a key is still held while the window goes, no mouse release will follow to stop its sound.
  if (m_keyboardPlaying)
    if (CMidiPlayback* playback = CMidiPlayback::GetInstance()) playback->StopPreview();
}

CPianoRollCells& CMidiPianoRoll::RollCells() const {
  // The constructor gives the base a CPianoRollCells, which is what makes the static cast valid.
  return static_cast<CPianoRollCells&>(GetCells());
}

void CMidiPianoRoll::SetPart(CMidiPart* part) {
  // The old track is dropped from the view and from the cells before the base changes the part, so
  // nothing works with a track of the former part meanwhile. If the new part has no default track,
  // SetTrack sees null on both sides and returns at once.
  m_pTrack = nullptr;
  RollCells().SetTrack(nullptr);
  CMidiViewBase::SetPart(part);
  SetTrack(DefaultTrackOf(part));
}

void CMidiPianoRoll::SetTrack(CMidiTrack* track) {
  if (track == m_pTrack) return;
  m_pTrack = nullptr;
  RollCells().SetTrack(nullptr);
  // The base method is called by name because this class's own SetPart would pick the default
  // track and come back into SetTrack.
  if (track && track->GetPart() != GetPart()) CMidiViewBase::SetPart(track->GetPart());
  m_pTrack = track;
  RollCells().SetTrack(track);
  FillRecordCombo();
  UpdateTitle();
  RebuildAll();
  if (IMidiPaneLink* link = GetPaneLink()) link->OnPaneShowChanged(*this);
  FitToTrackKeys();
}

void CMidiPianoRoll::UpdateTitle() {
  SetFrameTitleSuffix(this, m_pTrack ? m_pTrack->GetDisplayName(false) : std::string());
}

std::string CMidiPianoRoll::GetToolTipText(const CMidiRect& rect) const {
  return rect.GetEvent() ? rect.GetEvent()->GetText() : std::string();
}

// Tries the next track, then the previous one, and leaves the decision to the base only when the
// MIDI has neither.
void CMidiPianoRoll::LeaveShownTrackOrPart() {
  CMidi* midi = GetMidi();
  CMidiTrack* other = nullptr;
  if (midi && m_pTrack) {
    other = midi->GetNextTrack(m_pTrack);
    if (!other) other = midi->GetPreviousTrack(m_pTrack);
  }
  if (!other) {
    CMidiViewBase::LeaveShownTrackOrPart();
    return;
  }
  SetTrack(other);
}

void CMidiPianoRoll::FitToTrackKeys() {
  if (!m_pTrack) return;
  m_pTrack->UpdateKeyRange();
  int32_t low = m_pTrack->GetLowestKey();
  int32_t high = m_pTrack->GetHighestKey();
  // A negative bound means there is no key range to fit, so a fixed span of two octaves is shown.
  if (low < 0 || high < 0) {
    low = kRollEmptyLowKey;
    high = kRollEmptyHighKey;
  }
  // One row makes the count inclusive and one more is the margin: keys 60 to 72 are 13 rows and
  // give 14. In a grid 420 pixels high each row then becomes 30 pixels.
  const int32_t rows = std::min(high - low + 2, kKeyCount);
  const int32_t height = viewport()->height() - m_geometry.rulerHeight;
  const double zoom =
      height > 0 ? static_cast<double>(height) / (rows * kKeyRowUnits) : m_geometry.verticalZoom;
  const CRect contents = GetContentsRect();
  ZoomAt(m_geometry.horizontalZoom, zoom, (contents.left + contents.right) / 2,
         (contents.top + contents.bottom) / 2);
  // KeyOfRow serves both ways; here it takes a key and gives its row. The view starts half a row
  // above the highest key, which goes negative for the topmost row and is therefore held at 0
  // below.
  const int32_t top = (KeyOfRow(high) * kKeyRowUnits) - kKeyRowUnits / 2;
  // The zoom is read back from m_geometry and not taken from the local value, so the scroll
  // position fits whatever ZoomAt has set.
  ScrollTo(GetScrollPosition().x, std::max(0, static_cast<int32_t>(top * m_geometry.verticalZoom)));
  viewport()->update();
}

// --- Painting

void CMidiPianoRoll::DrawRows(CDC& dc) {
  if (!m_pTrack) return;
  const double unit = kKeyRowUnits * m_geometry.verticalZoom;
  const int32_t top = m_geometry.scroll.y;
  const int32_t bottom = top + viewport()->height() - m_geometry.rulerHeight;
  for (int32_t row = 0; row < kKeyCount; ++row) {
    // Both edges come from the row number instead of being added up, so rounding does not build up
    // and neighbours share an edge. At 7.5 pixels a row, row 0 covers 0 to 7 and row 1 covers 7 to
    // 15.
    const int32_t y1 = static_cast<int32_t>(row * unit);
    const int32_t y2 = static_cast<int32_t>((row + 1) * unit);
    // Rows run downwards, so the first one below the window ends the loop.
    if (y1 > bottom) break;
    if (y2 >= top) DrawRow(dc, y1, y2, row);
  }
}

void CMidiPianoRoll::DrawRow(CDC& dc, int32_t y1, int32_t y2, int32_t row) {
  const int32_t key = KeyOfRow(row);
  const int32_t header = m_geometry.headerWidth;
  CPen black(PS_SOLID, 2, RGB(0, 0, 0));
  CPen* old = dc.SelectObject(&black);
  CRect keyRect{0, y1, header, y2};
  if (IsBlackKey(key)) {
    keyRect.right = header * 3 / 4;
    const int32_t middle = (y1 + y2) / 2;
    // The line is drawn across the whole header and the black key then painted over its first
    // three quarters. What remains on the right is the border where the two white keys meet.
    dc.MoveTo(0, middle);
    dc.LineTo(header, middle);
    dc.FillSolidRect(keyRect, RGB(0, 0, 0));
  } else {
    // A white key gets an edge here only towards another white key or at the end of the keyboard;
    // next to a black key the border lies in the middle of the black row. Keys 64 and 65 are both
    // white, so each draws the line they share.
    if (key == 0 || !IsBlackKey(key - 1)) {
      dc.MoveTo(0, y2);
      dc.LineTo(header, y2);
    }
    if (key == 127 || !IsBlackKey(key + 1)) {
      dc.MoveTo(0, y1);
      dc.LineTo(header, y1);
    }
  }
  // The local pen must not stay selected when it goes out of scope. The keyboard's right edge is
  // drawn with the pen that was there before.
  dc.SelectObject(old);
  dc.MoveTo(header, y1);
  dc.LineTo(header, y2);
  const int32_t pitchClass = key % 12;
  // Only pitch classes 0 and 1 get a caption, C and the black key above it: 60 and 61 pass, 62
  // does not.
  if (pitchClass > 1) return;
  CRect text{keyRect.left + 3, keyRect.top + 3, keyRect.right - 3 - 5, keyRect.bottom - 3 - 2};
  const std::string caption = FormatPitchName(key);
  const CSize extent = dc.GetTextExtent(caption);
  // A caption that does not fit is left out altogether, so small zooms show bare keys.
  if (extent.cx > text.Width() || text.Height() <= 0) return;
  dc.SetBkMode(TRANSPARENT);
  const COLORREF oldColor = dc.SetTextColor(IsBlackKey(key) ? RGB(255, 255, 255) : RGB(0, 0, 0));
  dc.TextOut(text.right - extent.cx, text.top + (text.Height() - extent.cy) / 2, caption);
  dc.SetTextColor(oldColor);
}

void CMidiPianoRoll::DrawFrame(CDC& dc) {
  CMidiViewBase::DrawFrame(dc);
  const double sx = m_geometry.horizontalZoom;
  // Scales one key row of cell units to 0.55 of the ruler: with a ruler 40 pixels high, a
  // triangle's row is 22 pixels, whatever the vertical zoom. UpdateHover computes the same scale
  // and must be changed together with this.
  const double sy = m_geometry.rulerHeight * kRollTriangleShare / kKeyRowUnits;
  const int32_t totalWidth =
      static_cast<int32_t>(GetCells().GetTotalLength(GetMidi()) * sx) - m_geometry.scroll.x;
  dc.SaveDC();
  // Keeps the triangles off the record combo on the left and off the area past the end of the
  // music.
  dc.IntersectClipRect(m_geometry.headerWidth, 0, m_geometry.headerWidth + totalWidth + 1,
                       m_geometry.rulerHeight);
  dc.SetViewportOrg(m_geometry.headerWidth - m_geometry.scroll.x, m_geometry.rulerHeight / 2);
  const int32_t right = m_geometry.scroll.x + viewport()->width();
  for (const auto& cell : RollCells().GetProgramChangeCells()) {
    // Leaving the loop here relies on the cells being ordered by time.
    if (cell->left * sx > right) break;
    cell->Draw(dc, sx, sy);
  }
  // Undoes the clipping and the shifted origin together.
  dc.RestoreDC(-1);
}

// --- Pointer

bool CMidiPianoRoll::CanEdit() const {
  // A score-linked track is edited only when the score can follow.
  return m_pTrack && m_pTrack->IsEditable() && GetValueMode() == kNotatedValues && !IsShuttleOn() &&
         (!m_pTrack->GetStaff() || m_pWriteBack);
}

// A held keyboard key counts as tracking too, although no time drag runs then.
bool CMidiPianoRoll::IsTracking() const {
  return m_keyboardPlaying || CMidiViewBase::IsTracking();
}

int32_t CMidiPianoRoll::KeyAtLogicalY(int32_t y) const {
  // The clamp keeps a pointer dragged beyond the keyboard on the outermost key.
  return std::clamp(KeyOfRow(y / kKeyRowUnits), 0, kKeyCount - 1);
}

// Gives -1 outside the keyboard. In a black key's row, the right quarter of the header belongs to
// the white neighbours, as DrawRow paints it. With a header 80 wide, x = 70 in the row of key 61
// gives 62 in the upper half and 60 in the lower.
int32_t CMidiPianoRoll::KeyAtHeaderPoint(CPoint client) const {
  if (client.x >= m_geometry.headerWidth || client.y < m_geometry.rulerHeight) return -1;
  const int32_t y = m_geometry.ClientPointToTicks(client).y;
  const int32_t row = y / kKeyRowUnits;
  int32_t key = KeyOfRow(row);
  if (key < 0) return -1;
  if (client.x > m_geometry.headerWidth * 3 / 4 && IsBlackKey(key)) {
    const bool lowerHalf = y % kKeyRowUnits >= kKeyRowUnits / 2;
    key = std::clamp(lowerHalf ? key - 1 : key + 1, 0, kKeyCount - 1);
  }
  return key;
}

void CMidiPianoRoll::PlayKey(int32_t key) {
  // Moving within one key does not strike it again, and -1 from outside the keyboard is ignored.
  // Press and release reset m_lastPlayedKey to -1, so the same key can sound on the next click.
  if (key < 0 || key == m_lastPlayedKey) return;
  m_lastPlayedKey = key;
  if (CMidiPlayback* playback = CMidiPlayback::GetInstance())
    playback->PlayPreviewNote(key, 2, m_pTrack ? m_pTrack->GetMainInstrument() : nullptr, true);
}

void CMidiPianoRoll::UpdateHover(CPoint client) {
  if (IsDragging()) return;
  CMidiViewBase::UpdateHover(client);
  // What the base found under the pointer comes first; the triangles are tried only on the ruler,
  // right of the header.
  if (GetHoveredRect() || GetValueMode() != kNotatedValues || IsZoomToolOn()) return;
  if (client.y >= m_geometry.rulerHeight || client.x <= m_geometry.headerWidth) return;
  const double sx = m_geometry.horizontalZoom;
  const double sy = m_geometry.rulerHeight * kRollTriangleShare / kKeyRowUnits;
  // Repeats the origin DrawFrame sets for the triangles, the other way round: with a header of 60
  // and a scroll of 200, client x 100 becomes 240. If the two differ, the pointer misses what is
  // painted.
  const CPoint scaled{client.x - m_geometry.headerWidth + m_geometry.scroll.x,
                      client.y - m_geometry.rulerHeight / 2};
  for (const auto& cell : RollCells().GetProgramChangeCells()) {
    if (CMidiRect* triangle = cell->FindRectAt(scaled, sx, sy)) {
      const bool editable = triangle->GetEvent() && triangle->GetEvent()->GetTrack() &&
                            triangle->GetEvent()->GetTrack()->IsEditable();
      // A triangle on a track that cannot be edited is still hovered, but with mode 0 and the
      // arrow cursor.
      SetHovered(triangle, editable ? kInside : 0,
                 editable ? EGridCursor::kSizeAll : EGridCursor::kArrow);
      return;
    }
  }
}

void CMidiPianoRoll::mousePressEvent(QMouseEvent* event) {
  const CPoint client = ClientPoint(*event);
  // A second button pressed during a drag is ignored, so only one gesture uses m_timeDrag at a
  // time.
  if (IsDragging()) return;
  if (IsZoomToolOn()) {
    CMidiViewBase::mousePressEvent(event);
    return;
  }
  if (event->button() == Qt::LeftButton) {
    // A row or column border being dragged keeps the press, even over the keyboard.
    if (GetRowBorderDrag() < 0 && GetColumnBorderDrag() < 0 && client.x < m_geometry.headerWidth &&
        client.y > m_geometry.rulerHeight) {
      m_keyboardPlaying = true;
      m_lastPlayedKey = -1;
      PlayKey(KeyAtHeaderPoint(client));
      return;
    }
    if (GetHoveredRect() && GetDragMode() != 0 && CanEdit()) {
      BeginNoteDrag(client);
      return;
    }
  } else if (event->button() == Qt::RightButton) {
    // The right button draws a new note only on an empty spot of the grid; over a note the press
    // goes on to the base.
    if (!GetHoveredRect() && CanEdit() && GetContentsRect().PtInRect(client)) {
      BeginNewNote(client);
      return;
    }
  }
  CMidiViewBase::mousePressEvent(event);
}

void CMidiPianoRoll::mouseMoveEvent(QMouseEvent* event) {
  const CPoint client = ClientPoint(*event);
  if (m_keyboardPlaying) {
    PlayKey(KeyAtHeaderPoint(client));
    return;
  }
  if (IsDragging()) {
    if (m_timeDrag.kind == nv::midi_drag::kAddNote)
      MoveNewNote(client);
    else
      MoveNoteDrag(client);
    return;
  }
  CMidiViewBase::mouseMoveEvent(event);
}

void CMidiPianoRoll::mouseReleaseEvent(QMouseEvent* event) {
  if (m_keyboardPlaying && event->button() == Qt::LeftButton) {
    m_keyboardPlaying = false;
    m_lastPlayedKey = -1;
    if (CMidiPlayback* playback = CMidiPlayback::GetInstance()) playback->StopPreview();
    return;
  }
  if (IsDragging()) {
    const bool adding = m_timeDrag.kind == nv::midi_drag::kAddNote;
    // A new note ends with the right button and any other drag with the left, each with the button
    // that began it. The release of another button is swallowed and the drag goes on.
    if (adding && event->button() == Qt::RightButton) {
      EndNewNote();
    } else if (!adding && event->button() == Qt::LeftButton) {
      // The changes of a velocity drag were made by DragVelocity while the pointer moved; the
      // other kinds are completed by FinishTimeDrag.
      if (m_timeDrag.kind == nv::midi_drag::kVelocity)
        AbortTimeDrag();
      else
        FinishTimeDrag(m_pWriteBack);
      NotifyViews(nv::midi_update::kRefreshAll);
    }
    return;
  }
  CMidiViewBase::mouseReleaseEvent(event);
}

void CMidiPianoRoll::OnAutoScrollTick(CPoint client) {
  // The pointer may stand still while the contents scroll below it, so the drag step is repeated
  // for its client point.
  if (!IsDragging()) return;
  if (m_timeDrag.kind == nv::midi_drag::kAddNote)
    MoveNewNote(client);
  else
    MoveNoteDrag(client);
}

// Turns the part of the note that was gripped into a kind of drag. It relies on a hovered rect
// being there, which mousePressEvent checks before the call.
void CMidiPianoRoll::BeginNoteDrag(CPoint client) {
  CMidiTrackEvent* event = GetHoveredRect()->GetEvent();
  if (!event) return;
  int32_t kind = 0;
  if (dynamic_cast<CMidiNote*>(event)) {
    switch (GetDragMode()) {
      case kLeftEdge: kind = nv::midi_drag::kStart; break;
      case kTopEdge:
      case kBottomEdge: kind = nv::midi_drag::kVelocity; break;
      case kRightEdge: kind = nv::midi_drag::kDuration; break;
      case kInside: kind = nv::midi_drag::kMove; break;
      default: return;
    }
  } else {
    if (GetDragMode() != kInside) return;
    // A program change that the score made stays where the score has it.
    if (event->HasScoreTwin() && GetMidi() && GetMidi()->GetScore()) {
      // In place of a drag, the event becomes the only marked one and the position moves to its
      // tick.
      GetMidi()->UnmarkAll(true);
      event->Mark();
      SetCurrentPosition(event->GetAbsoluteTick());
      NotifyViews(nv::midi_update::kSelectionChanged);
      return;
    }
    // A program change has no length or key to drag, so moving it means dragging its start.
    kind = nv::midi_drag::kStart;
  }
  m_velocityPoint = client;
  BeginTimeDrag(*event, kind, client);
}

void CMidiPianoRoll::MoveNoteDrag(CPoint client) {
  TakeAutoScroll(client);
  if (m_timeDrag.kind == nv::midi_drag::kVelocity) {
    DragVelocity(client);
    return;
  }
  // The pitch comes before the time because DragPitch may end the drag; after its false there is
  // nothing left to track.
  if (m_timeDrag.kind == nv::midi_drag::kMove && !DragPitch(client)) return;
  TrackTimeDrag(client);
}

void CMidiPianoRoll::DragVelocity(CPoint client) {
  CMidiNote* head = m_timeDrag.head;
  COperationManager* manager = head ? DragEditManager(*head) : nullptr;
  if (!head || !manager) return;
  // Client y grows downwards, so moving up gives a negative delta. At a zoom of 0.5, 10 pixels up
  // are -20: velocity 64 becomes 84 from the top edge and 44 from the bottom edge.
  const int32_t delta =
      static_cast<int32_t>((client.y - m_velocityPoint.y) / m_geometry.verticalZoom);
  const int32_t old = head->GetVelocityInMode(GetValueMode());
  // Upwards the top edge raises the velocity and the bottom edge lowers it.
  const int32_t wanted = GetDragMode() == kTopEdge ? old - delta : old + delta;
  const int32_t velocity = std::clamp(wanted, 0, 127);
  // The reference point follows the pointer only while the value is in range. Beyond 0 or 127 it
  // stays behind, so the velocity does not turn until the pointer has come back past that point.
  if (velocity == wanted) m_velocityPoint = client;
  if (velocity == old || !head->ChangeNoteInMidi(*manager, head->GetKey(), velocity)) return;
  // A score-linked note keeps the change until the score is written back;
  // regenerating its measure now would take it back from the score.
  if (CMidiMeasure* measure = HasUnrecordedDragEdits() ? nullptr : head->GetMeasure()) {
    measure->MarkChanged(false);
    if (CMidiTrack* track = measure->GetTrack()) track->FlushChanges(true);
  }
  NotifyViews(nv::midi_update::kRefreshAll);
}

// Returns true while the time drag may go on, even when the pitch did not change or could not be
// changed; false means that the drag has been ended here.
bool CMidiPianoRoll::DragPitch(CPoint client) {
  CMidiNote* head = m_timeDrag.head;
  COperationManager* manager = head ? DragEditManager(*head) : nullptr;
  if (!head || !manager) return true;
  const CPoint logical = m_geometry.ClientPointToTicks(client);
  const int32_t key = KeyAtLogicalY(std::max(logical.y, 0));
  if (key == head->GetKey() || !head->ChangeNoteInMidi(*manager, key, head->GetVelocity()))
    return true;
  if (CMidiMeasure* measure = HasUnrecordedDragEdits() ? nullptr : head->GetMeasure()) {
    measure->MarkChanged(false);
    if (CMidiTrack* track = measure->GetTrack()) track->FlushChanges(true);
  }
  // Each new key is heard as a preview half as long as the note, with the note's own instrument.
  if (CMidiPlayback* playback = CMidiPlayback::GetInstance())
    playback->PlayPreviewNote(key, head->GetTotalDuration() / 2, head->GetInstrument(), false);
  NotifyViews(nv::midi_update::kRefreshAll);
  if (GetCells().GetRegistry().Find(head)) return true;
  // The note is no longer shown: what was done stays one step.
  AbortTimeDrag();
  NotifyViews(nv::midi_update::kRefreshAll);
  return false;
}

void CMidiPianoRoll::BeginNewNote(CPoint client) {
  const CPoint logical = m_geometry.ClientPointToTicks(client);
  m_timeDrag = {};
  m_timeDrag.kind = nv::midi_drag::kAddNote;
  // Both ends start on the same snapped tick, so a click without movement has no length and
  // EndNewNote adds nothing.
  m_timeDrag.reference = m_timeDrag.current = SnapTime(std::max(logical.x, 0), 0);
  m_newNoteKey = KeyAtLogicalY(std::max(logical.y, 0));
  StartAutoScroll();
}

void CMidiPianoRoll::MoveNewNote(CPoint client) {
  TakeAutoScroll(client);
  const CPoint logical = m_geometry.ClientPointToTicks(client);
  m_newNoteKey = KeyAtLogicalY(std::max(logical.y, 0));
  m_timeDrag.current = std::max(SnapTime(logical.x, m_timeDrag.reference), 0);
  // The feedback is in ticks and key units, not pixels, and KeyOfRow again turns the key into its
  // row.
  const int32_t top = KeyOfRow(m_newNoteKey) * kKeyRowUnits;
  CRect feedback{m_timeDrag.reference, top, m_timeDrag.current, top + kKeyRowUnits};
  // Dragging to the left puts the right side before the left one: 960 to 480 becomes 480 to 960.
  feedback.NormalizeRect();
  SetDragFeedback(feedback);
}

void CMidiPianoRoll::EndNewNote() {
  StopAutoScroll();
  // The ends are taken before m_timeDrag is cleared, and sorted because the note may have been
  // drawn in either direction.
  const int32_t start = std::min(m_timeDrag.reference, m_timeDrag.current);
  const int32_t end = std::max(m_timeDrag.reference, m_timeDrag.current);
  m_timeDrag = {};
  SetDragFeedback({});
  COperationManager* manager = GetDocumentManager();
  CMidi* midi = GetMidi();
  if (start == end || !manager || !midi || !m_pTrack) return;
  // The score write-back of a new note needs the measures it lands in,
  // which only the chain knows after the insertion.
  if (m_pTrack->GetStaff() && !m_pWriteBack) return;
  midi->UnmarkAll(true);
  // From here on, each way out must either End or Cancel this step.
  manager->Begin(nv::midi_drag::kAddNote);
  // A score-linked track gets the note outside the history: the step
  // records the score's rewrite, from which the notes are made again.
  const bool scored = m_pTrack->GetStaff() != nullptr;
  // The second manager uses the MIDI's own id counter, so objects made outside the history draw on
  // the same ids as recorded ones.
  COperationManager unrecorded(midi->GetDocument(), nullptr, midi->GetObjectIdCounter());
  COperationManager& edits = scored ? unrecorded : *manager;
  if (scored) unrecorded.Begin(0);
  // This call gets the manager and so may add measures. It is made for the note's end first, so
  // that the measures up to there are in place before the one at the start is looked up.
  m_pTrack->GetMeasureAt(edits, end, true);
  CMidiMeasure* measure = m_pTrack->FindMeasureAt(start, false);
  CMidiInstrument* instrument = m_pTrack->GetInstrumentAt(start);
  // With no instrument in force at the start, one is made on the first output port, or on port 0
  // without a port manager.
  if (!instrument) {
    const CMidiPortManager* ports = CMidiPortManager::GetInstance();
    instrument = InsertMidiInstrument(edits, midi, 0, ports ? ports->GetFirstOutputIndex() : 0, 0,
                                      false, true);
    if (instrument) instrument->SetTransposition(0);
  }
  // The note is placed relative to its measure: a start at 2400 in a measure that begins at 1920
  // is passed as 480.
  CMidiNote* note = measure
                        ? InsertMidiNote(edits, measure, instrument, start - measure->GetStart(),
                                         end - start, m_newNoteKey, nv::midi_drag::kNewNoteVelocity)
                        : nullptr;
  if (scored) unrecorded.End();
  if (!note) {
    manager->Cancel();
    NotifyViews(nv::midi_update::kRefreshAll);
    return;
  }
  // A note that crosses bar lines is a chain of tied pieces, and each piece needs the voice. The
  // index can reach 15 on a track without a staff, so it is folded to four voices: 6 gives 2.
  for (CMidiNote* piece = note->GetTieHead(); piece; piece = piece->GetTieNext())
    piece->SetVoice(m_recordChannel % 4);
  if (scored) {
    const bool written =
        m_pWriteBack->ResyncScoreFromMidiMeasures(*manager, CollectTieChainMeasures(*note));
    // The cells are rebuilt before the result is looked at, because the notes they show may have
    // been made again either way.
    RebuildAll();
    if (!written) {
      manager->Cancel();
      TellUnwrittenNotes(m_pWriteBack);
      NotifyViews(nv::midi_update::kRefreshAll);
      return;
    }
  }
  manager->End();
  // On a track with a staff the notes have been made again from the score, so this pointer may no
  // longer be the note that is shown.
  if (!m_pTrack->GetStaff()) note->Mark();
  NotifyViews(nv::midi_update::kRefreshAll);
}

// --- Commands

bool CMidiPianoRoll::OnCommand(uint32_t command) {
  CMidi* midi = GetMidi();
  const bool notated = GetValueMode() == kNotatedValues;
  // A known command returns true even when it could do nothing; only an unknown one is offered to
  // OnGridViewCommand. Those that change marked or pasted notes do nothing unless the notated
  // values are shown, while copying works in any mode.
  switch (command) {
    case kRollNextPage:
    case kRollPreviousPage: {
      CMidiTrack* other = nullptr;
      if (midi && m_pTrack)
        other = command == kRollNextPage ? midi->GetNextTrack(m_pTrack)
                                         : midi->GetPreviousTrack(m_pTrack);
      if (other) SetTrack(other);
      return true;
    }
    case kRollCopy: CopyTrack(); return true;
    case kRollCut:
      if (notated) CMidiPerTrackView::CutMarked();
      return true;
    case kRollDelete:
      if (notated) CMidiPerTrackView::DeleteMarked();
      return true;
    case kRollPaste:
      if (notated) CMidiPerTrackView::PasteAt(midi ? std::max(midi->GetCurrentTime(), 0) : 0);
      return true;
    case kRollSelectAll:
      if (midi && m_pTrack) {
        midi->UnmarkAll(true);
        m_pTrack->MarkAll(true);
        NotifyViews(nv::midi_update::kSelectionChanged);
      }
      return true;
    case kRollProgramChange:
      // The program change at the position, new or already there, is set
      // up in its event dialog at once.
      if (CMidiTrackEvent* change = InsertProgramChangeAtCurrentTime()) EditEvent(*change);
      return true;
    case kRollPasteSpecial:
      if (notated)
        CMidiPerTrackView::PasteSpecialCommand(midi ? std::max(midi->GetCurrentTime(), 0) : 0);
      return true;
    case kRollVelocityDuration:
      if (notated) CMidiPerTrackView::VelocityDurationCommand();
      return true;
    case kRollDeleteTrack: DeleteShownTrack(); return true;
    case kRollRecord:
    case kRollDrumKit: {
      CNotevander4Doc* document = GetMidiDocument();
      if (!document) return true;
      const bool first = document->GetArmedRecordingView() == this;
      const bool armed = first || document->GetSecondArmedView() == this;
      const bool drumKit = document->IsDrumKitArmed();
      // Both commands toggle. Record arms this window if it is not armed or is armed for the drum
      // kit, and disarms it otherwise. The drum kit command disarms only the first armed view that
      // is already in that mode; else it arms this window, provided it shows a track.
      if (command == kRollRecord)
        document->SetRecordTarget(!armed || drumKit ? this : nullptr, false);
      else if (first && drumKit)
        document->SetRecordTarget(nullptr, false);
      else if (m_pTrack)
        document->SetRecordTarget(this, true);
      return true;
    }
    default: return OnGridViewCommand(command);
  }
}

void CMidiPianoRoll::OnSnapCommand(int32_t command) {
  // The base takes the command first, so GetSnapTicks below is read after it. Without marked notes
  // in the shown track nothing more happens.
  CMidiViewBase::OnSnapCommand(command);
  COperationManager* manager = GetDocumentManager();
  if (!m_pTrack || !manager || GetValueMode() != kNotatedValues || !m_pTrack->HasMarks()) return;
  AfterSnap(SnapMarkedTrackNotes(*manager, *m_pTrack, GetSnapTicks(), m_pWriteBack), m_pWriteBack);
}

void CMidiPianoRoll::DeleteShownTrack() {
  CMidi* midi = GetMidi();
  COperationManager* manager = midi ? midi->GetOperationRecorder() : nullptr;
  CMidiTrack* track = m_pTrack;
  if (!track || !manager || !track->GetPart() || !track->GetPart()->CanDeleteTrack(track)) return;
  // The window of the track goes with it; nothing of it may be drawn again.
  CChildFrame* frame = FrameOfView(this);
  // With m_pTrack cleared before the deletion, the refresh below finds no track, and DrawRows
  // returns at once instead of using a deleted one.
  m_pTrack = nullptr;
  track->Delete(*manager);
  NotifyViews(nv::midi_update::kRefreshAll);
  // deleteLater waits for the event loop, as this method and the command that called it are still
  // running in the window.
  if (frame) frame->deleteLater();
}

bool CMidiPianoRoll::OnUpdateCommand(uint32_t command, bool& enabled, bool& checked) const {
  const CNotevander4Doc* document = GetMidiDocument();
  const bool notated = GetValueMode() == kNotatedValues;
  // The marks of the shown track alone decide; marks in other tracks do not enable copying or
  // cutting here.
  const bool marks = m_pTrack && m_pTrack->HasMarks();
  const CMidi* midi = GetMidi();
  const CMidiClipboard* clipboard = GetApplicationMidiClipboard();
  // In this switch only the two recording commands turn it on again.
  checked = false;
  switch (command) {
    case kRollNextPage: enabled = midi && m_pTrack && midi->GetNextTrack(m_pTrack); return true;
    case kRollPreviousPage:
      enabled = midi && m_pTrack && midi->GetPreviousTrack(m_pTrack);
      return true;
    case kRollCopy: enabled = marks; return true;
    case kRollCut:
    case kRollDelete:
    case kRollVelocityDuration: enabled = marks && notated; return true;
    case kRollPaste:
    case kRollPasteSpecial: enabled = notated && clipboard && !clipboard->IsEmpty(); return true;
    case kRollSelectAll:
    case kRollProgramChange: enabled = true; return true;
    case kRollDeleteTrack:
      enabled = m_pTrack && m_pTrack->GetPart() && m_pTrack->GetPart()->CanDeleteTrack(m_pTrack);
      return true;
    case kRollRecord:
      enabled = document && document->OwnsMidi() && document->IsRecordingAvailable();
      checked =
          document && m_pTrack && !document->IsDrumKitArmed() &&
          (document->GetArmedRecordingView() == this || document->GetSecondArmedView() == this);
      return true;
    case kRollDrumKit:
      enabled = document && document->OwnsMidi() && !document->OwnsScore() &&
                CMidiPlayback::GetInstance() != nullptr;
      // Only the first armed view counts, matching the test with which OnCommand disarms the drum
      // kit.
      checked = document && m_pTrack && document->IsDrumKitArmed() &&
                document->GetArmedRecordingView() == this;
      return true;
    default:
      return OnUpdateGridToolCommand(command, enabled, checked) ||
             UpdateMidiViewCommand(command, enabled, checked);
  }
}

// Returns the program change at the current position, whether found or new, and null when none can
// be made. A found one is returned even for a track with a staff; only making a new one is ruled
// out there.
CMidiTrackEvent* CMidiPianoRoll::InsertProgramChangeAtCurrentTime() {
  CMidi* midi = GetMidi();
  COperationManager* manager = GetDocumentManager();
  if (!midi || !manager || !m_pTrack || GetValueMode() != kNotatedValues) return nullptr;
  // Without a position (-1) the program change goes to the start, as the
  // paste commands do, rather than before the first bar.
  const int32_t tick = std::max(midi->GetCurrentTime(), 0);
  if (CMidiMeasure* measure = m_pTrack->FindMeasureAt(tick, false))
    for (CMidiTrackEvent* event : measure->GetEvents())
      if (event->GetStatus() == nv::midi_status::kProgramChange && event->GetAbsoluteTick() == tick)
        return event;
  // The score's voices carry the instruments of a score-linked track.
  if (m_pTrack->GetStaff()) return nullptr;
  manager->Begin(kRollInsertEventName);
  // The measure is fetched after Begin and with the manager, so one added for it belongs to the
  // same step and goes again with Cancel.
  CMidiMeasure* measure = m_pTrack->GetMeasureAt(*manager, tick, false);
  const CMidiPortManager* ports = CMidiPortManager::GetInstance();
  // Tracks with a staff have returned by now, so the combo lists channels and m_recordChannel can
  // be used as the channel.
  CMidiInstrument* instrument = InsertMidiInstrument(
      *manager, midi, 0, ports ? ports->GetFirstOutputIndex() : 0, m_recordChannel, false, true);
  CMidiProgramChange* change =
      measure && instrument
          ? InsertMidiProgramChange(*manager, measure, instrument, tick - measure->GetStart(), true)
          : nullptr;
  if (!change) {
    // Takes back the new instrument as well, when only the program change could not be made.
    manager->Cancel();
    return nullptr;
  }
  manager->End();
  NotifyViews(nv::midi_update::kRefreshAll);
  return change;
}
