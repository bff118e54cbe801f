#pragma once
// CMidiViewBase: the row-and-bar grid window the piano roll, the track
// overview and the controllers lane share. It shows one MIDI part with a
// ruler of bar numbers along the top and row captions down the left; it
// owns zoom, scrolling, painting, hovering with tooltips, the rubber band
// that picks a time position, the dragging of the strip borders, the play
// line and the reactions to the MIDI update codes. The cells (what the
// rows are and which rectangles they hold) come from a CMidiGridCells.
#include <QTimer>
#include <memory>
#include <string>

#include "app/ui/midi_view_windows.h"
#include "history/operation_manager.h"
#include "midi/viewmodels/midi_grid_cells.h"
#include "midi/viewmodels/midi_grid_geometry.h"
#include "midi/viewmodels/midi_note_drag.h"
#include "platform/draw/dc.h"

// What a grid view asks of the window that holds it beside another pane:
// the other pane follows its zoom, scroll, part and track.
class IMidiPaneLink {
 public:
  virtual ~IMidiPaneLink() = default;
  virtual void OnPaneGeometryChanged(class CMidiViewBase& from) = 0;
  virtual void OnPaneShowChanged(class CMidiViewBase& from) = 0;
};

class CMidiViewBase : public CMidiScrView, public CMidiPerPartView {
  Q_OBJECT

 public:
  CMidiViewBase(CNotevander4Doc* document, std::unique_ptr<CMidiGridCells> cells,
                QWidget* parent = nullptr);
  ~CMidiViewBase() override;

  CMidiPart* GetPart() const override { return m_cells->GetPart(); }
  void SetPart(CMidiPart* part) override;
  void SetValueMode(int32_t mode) override;
  CMidiGridCells& GetCells() const { return *m_cells; }
  const nv::midi_grid::TMidiGridGeometry& GetGeometry() const { return m_geometry; }
  void SetPaneLink(IMidiPaneLink* link) { m_pPaneLink = link; }
  IMidiPaneLink* GetPaneLink() const { return m_pPaneLink; }

  // --- Zoom and strips
  double GetHorizontalZoom() const { return m_geometry.horizontalZoom; }
  double GetVerticalZoom() const { return m_geometry.verticalZoom; }
  void SetHorizontalZoom(double zoom);
  bool SetVerticalZoom(double zoom);
  void SetZoom(double horizontal, double vertical);
  // Zooms and brings the logical point under client (x, y) to the middle
  // of the contents.
  void ZoomAt(double horizontal, double vertical, int x, int y);
  void ZoomIn() override;
  void ZoomOut() override;
  void SetRulerHeight(int32_t height);
  void SetHeaderWidth(int32_t width);
  // Takes header, horizontal zoom and scroll from the other pane without
  // telling it back.
  void FollowPane(const CMidiViewBase& other);
  virtual void RecalcLayout();
  void FitRowsToHeight(int32_t row, int32_t height);

  // --- The zoom tool, the application's mode that the score window shares.
  static bool IsZoomToolOn();
  // The zoom tool's command (375); false for any other.
  static bool OnZoomToolCommand(uint32_t command);
  static bool OnUpdateZoomToolCommand(uint32_t command, bool& enabled, bool& checked);
  // Shuttle play, the application's switch: a left drag in the bars
  // plays linearly from the pointer and follows it. Edits wait meanwhile.
  static constexpr uint32_t kShuttleCommand = 32924;
  static bool IsShuttleOn();
  // The zoom tool's and the shuttle's checks; false for other commands.
  static bool OnUpdateGridToolCommand(uint32_t command, bool& enabled, bool& checked);
  // The commands every grid view takes: the zoom tool's, then those of
  // all MIDI views (the views' rebuilt after a change of tool).
  bool OnGridViewCommand(uint32_t command);
  // A zoom-tool click at a client point: in (or out) by the tool's step
  // about it; in the ruler only horizontally, in the header only
  // vertically, the other direction staying centred.
  void ZoomToolClick(CPoint client, bool zoomIn);
  // A zoom-tool band (client pixels): its span fills the contents.
  void ZoomToBand(const CRect& client);

  // --- Positions
  // The bar of the first row's cell that spans the client x; null past
  // the part's last bar.
  CMidiSystem* FindSystemAtX(int32_t clientX) const;
  // Asks for the bar's tempo, time and key signature and applies them as
  // one step; false when cancelled or nothing could be applied.
  bool EditBarSettings(CMidiSystem& bar);
  // The file's settings (tempo, time base, first bar's time and key,
  // naming), with the track of the view's row when it shows one.
  void EditPartFileSettings();
  // The event's values in the event dialog; false when cancelled.
  bool EditEvent(CMidiTrackEvent& event);
  void SetCurrentPosition(int32_t tick);
  virtual void PickPositionInRect(const CRect& client);
  int32_t GetPlayPosition() const { return m_playPosition; }
  void SetPlayCursor(int32_t tick, bool forward, int mode);

  // --- Hovering (state after the last pointer move)
  CMidiRect* GetHoveredRect() const { return m_pHovered; }
  int GetDragMode() const { return m_dragMode; }
  nv::midi_grid::EGridCursor GetHoverCursor() const { return m_cursor; }
  int32_t GetRowBorderDrag() const { return m_rowBorder; }
  int32_t GetColumnBorderDrag() const { return m_columnBorder; }
  const std::string& GetToolTip() const { return m_toolTip; }
  virtual bool IsTracking() const {
    return m_borderDragActive || m_rubberBand || m_zoomClick || m_shuttleDrag ||
           m_timeDrag.kind != 0;
  }

  // The client rectangle of the contents (right of the header, below the
  // ruler).
  CRect GetContentsRect() const;
  void RebuildAll() override;

 protected:
  // The dialogs of the paste special and velocity/duration commands.
  bool AskPaste(CMidiPart& part, TMidiPasteChoice& choice) override;
  bool AskVelocityDuration(int32_t& velocityPercent, int32_t& durationPercent) override;
  // --- What subclasses add.
  virtual std::string GetToolTipText(const CMidiRect& rect) const;
  virtual void UpdateTitle();
  virtual void DrawFrame(CDC& dc);
  virtual void DrawRuler(CDC& dc);
  virtual void DrawBarNumber(CDC& dc, int32_t x1, int32_t x2, int32_t number);
  virtual void DrawRows(CDC& dc);
  virtual void DrawRow(CDC& dc, int32_t y1, int32_t y2, int32_t row) {
    (void)dc, (void)y1, (void)y2, (void)row;
  }
  virtual void DrawGrid(CDC& dc);
  virtual void DrawMarkedRanges(CDC& dc);
  virtual void DrawCells(CDC& dc);
  // The client point of a mouse event.
  static CPoint ClientPoint(const QMouseEvent& event);
  // The hover test after the pointer moved (client point).
  virtual void UpdateHover(CPoint client);
  // The logical rectangle of a drag's feedback, drawn over the picture
  // until the next one (an empty one removes it).
  void SetDragFeedback(const CRect& logical);
  // The step auto-scroll takes now for a pointer outside the contents.
  CPoint TakeAutoScroll(CPoint client);
  void StartAutoScroll();
  void StopAutoScroll();
  // A tick of auto-scroll with the pointer outside the contents (client point).
  virtual void OnAutoScrollTick(CPoint client) { (void)client; }
  CPoint LastPointer() const { return m_lastPoint; }
  void SetHovered(CMidiRect* rect, int dragMode, nv::midi_grid::EGridCursor cursor);

  // The drags of the piano roll and the overview that move an event or
  // one end of a note (kind: a nv::midi_drag name; the new-note and
  // velocity drags of the piano roll keep their state here too).
  struct TTimeDrag {
    CMidiTrackEvent* event = nullptr;  // the chain head for a note
    CMidiNote* head = nullptr;
    int32_t kind = 0;
    int32_t reference = 0;  // the dragged edge's tick when the drag began
    int32_t current = 0;    // ... and now
    int32_t start = 0;      // the event's span when the drag began
    int32_t end = 0;
    CPoint grab;  // pointer minus the event's client top-left corner
  };
  bool IsDragging() const { return m_timeDrag.kind != 0; }
  // Opens the step named by the kind; false without a document.
  bool BeginTimeDrag(CMidiTrackEvent& event, int32_t kind, CPoint client);
  // The dragged edge follows the pointer on the snap grid; a start never
  // reaches the end, nor an end the start. The outline shows the result.
  void TrackTimeDrag(CPoint client);
  // Applies the drag, closes its step (cancels it when a score-linked
  // edit could not be written back) and rebuilds every view.
  void FinishTimeDrag(IMidiScoreWriteBack* writeBack);
  // The manager a drag changes notes with before it ends: the document's,
  // or for a score-linked track one outside the history, whose changes the
  // score write-back at the end makes into the step.
  COperationManager* DragEditManager(const CMidiTrackEvent& event);
  bool HasUnrecordedDragEdits() const { return m_pDragEdits != nullptr; }
  // Says which notes a refused score write-back could not notate.
  static void TellUnwrittenNotes(const IMidiScoreWriteBack* writeBack);
  // After the snap menu's step: a refusal of the score is told, and every
  // view shows the notes as they now are.
  void AfterSnap(bool snapped, const IMidiScoreWriteBack* writeBack);
  // Ends the drag keeping what was done so far as the step.
  void AbortTimeDrag();
  COperationManager* GetDocumentManager() const;
  TTimeDrag m_timeDrag;
  std::unique_ptr<COperationManager> m_pDragEdits;
  void ApplyCursor();
  // The track views (piano roll, lane): their zooms, a 100-pixel header,
  // and a vertical bar always, so that the two panes of the frame have
  // equally wide contents and their bars stand over each other.
  void SetUpTrackPane(double verticalZoom, double minimumVerticalZoom);
  // The track a track view shows for a part: track 0 of a format-0 file,
  // else the first after the master; null when there is none.
  CMidiTrack* DefaultTrackOf(const CMidiPart* part) const;
  // Notifies every MIDI view of the document with a code, this one too.
  void NotifyViews(int code);
  // The others hear of it from this view, which repaints itself.
  void NotifyOtherViews(int code);

  // --- CMidiView hooks
  void Redraw() override { viewport()->update(); }
  void RebuildTitle() override { UpdateTitle(); }
  void ShowPlayHighlight(const CPlayHighlight& highlight) override;
  void ShowPlayTime(const CPlayTimeHint& time) override;
  void RemovePlayLine() override;
  void ScrollToTick(int32_t tick, int32_t partIndex) override;
  void LeaveShownTrackOrPart() override;

  // --- Qt
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // In the corner box the file settings; on an editable event (a program
  // change in the ruler) the event dialog; elsewhere in the ruler the
  // settings of the bar there (tempo, time, key).
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void OnScrolled() override;

  nv::midi_grid::TMidiGridGeometry m_geometry;
  nv::midi_grid::TZoomLimits m_horizontalLimits{0.01, 400.0};
  nv::midi_grid::TZoomLimits m_verticalLimits{0.1, 100.0};
  COLORREF m_contentsBackground = RGB(224, 224, 208);
  int32_t m_maxRowFontPoints = 20;

 private:
  void SyncScrollToGeometry();
  void EndBorderDrag(CPoint end);
  // The pointer's time in the main window's position pane.
  void ShowPointerTime(CPoint client) const;
  void StartShuttle(CPoint client);
  void EndShuttle();

  std::unique_ptr<CMidiGridCells> m_cells;
  IMidiPaneLink* m_pPaneLink = nullptr;
  int32_t m_totalLength = 0;
  CMidiRect* m_pHovered = nullptr;
  int m_dragMode = 0;
  nv::midi_grid::EGridCursor m_cursor = nv::midi_grid::EGridCursor::kArrow;
  int32_t m_rowBorder = -1;
  int32_t m_columnBorder = -1;
  bool m_borderDragActive = false;
  bool m_rubberBand = false;
  // A zoom-tool press outside the contents, which zooms on release.
  bool m_zoomClick = false;
  bool m_shuttleDrag = false;
  CPoint m_dragStart;
  CPoint m_lastPoint;
  CRect m_feedback;      // logical; empty when none
  CRect m_bandFeedback;  // client; the rubber band or border line
  std::string m_toolTip;
  int32_t m_playPosition = -1;
  QTimer m_autoScroll;
};
