#include "app/ui/score_view.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>
#include <iterator>

#include "app/notevander4_app.h"
#include "app/notevander4_doc.h"
#include "app/progress_context.h"
#include "app/status_panes.h"
#include "app/ui/associate_images_command.h"
#include "app/ui/child_frame.h"
#include "app/ui/main_frame.h"
#include "app/ui/ruler_strip.h"
#include "app/ui/scan_view_window.h"
#include "app/ui/score_print.h"
#include "app/ui/score_view_commands.h"
#include "app/ui/status_bar.h"
#include "app/ui/tool_cursors.h"
#include "dialogs/ui/edit_dialogs.h"
#include "dialogs/ui/text_styles_dlg.h"
#include "dialogs/ui/transpose_sheet.h"
#include "editor/edit_mode_keys.h"
#include "editor/layout_handles.h"
#include "editor/note_rest_editing.h"
#include "editor/palette_set.h"
#include "editor/score_edit_context.h"
#include "editor/score_edit_view.h"
#include "history/operation_manager.h"
#include "history/step_reach.h"
#include "history/undo_history.h"
#include "midi/model/midi.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_player.h"
#include "midi/playback/midi_playback.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/staff.h"
#include "model/system.h"
#include "notation/edit_mode_bits.h"
#include "notation/item_pools.h"
#include "notation/note_chunk.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "platform/checked_message_box.h"
#include "platform/draw/dc.h"
#include "platform/message_box.h"
#include "platform/scroll_codes.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "platform/ui/color_ref.h"
#include "platform/virtual_keys.h"
#include "render/page_breaking.h"
#include "render/staff_line_layout.h"
#include "render/text_style_measure.h"

namespace {

// The grey around the pages.
const QColor kBackground(204, 204, 204);

constexpr uint32_t kUndoCommand = nv::kUndoCommandId;
constexpr uint32_t kRedoCommand = nv::kRedoCommandId;
// The narrow buttons beside Undo and Redo that drop the lists down.
constexpr uint32_t kUndoListCommand = 34110;
constexpr uint32_t kRedoListCommand = 34111;
constexpr uint32_t kDocumentPreferences = 35024;
constexpr uint32_t kFileSave = 57603;
constexpr uint32_t kFileSaveAs = 57604;
constexpr uint32_t kTranspose = 32851;
constexpr uint32_t kScanViewShowHide = 288;

// The application's title, the caption of its message boxes.
constexpr uint32_t kAppTitleString = 57344;

// The editor's commands the view passes on.
constexpr uint32_t kEditorPreviousPage = 32807;
constexpr uint32_t kEditorNextPage = 32808;
constexpr uint32_t kEditorGoTo = 32876;
constexpr uint32_t kEditorAddEmptyPages = 906;
// The line, staff, part and bracketing commands.
constexpr uint32_t kEditorStructureCommands[] = {32830, 32827, 32833, 32917,
                                                 32919, 32921, 32831, 32945};

bool IsEditorStructureCommand(uint32_t command) {
  return std::find(std::begin(kEditorStructureCommands), std::end(kEditorStructureCommands),
                   command) != std::end(kEditorStructureCommands);
}

// The editor's overlay drawn with a painter over the page images; the
// editor speaks in device pixels of the scrolled area.
class CPainterOverlayCanvas : public IOverlayCanvas {
 public:
  CPainterOverlayCanvas(QPainter& painter, CPoint scroll) : m_painter(painter), m_scroll(scroll) {}
  void FrameRect(const CRect& rect, uint32_t colour, bool dotted) override {
    m_painter.setPen(QPen(ColorRefToQColor(colour), 1, dotted ? Qt::DotLine : Qt::SolidLine));
    m_painter.setBrush(Qt::NoBrush);
    m_painter.drawRect(Shifted(rect).adjusted(0, 0, -1, -1));
  }
  void Ellipse(const CRect& rect, uint32_t colour) override {
    m_painter.setPen(ColorRefToQColor(colour));
    m_painter.setBrush(Qt::NoBrush);
    m_painter.drawEllipse(Shifted(rect));
  }
  void Line(CPoint from, CPoint to, uint32_t colour) override {
    m_painter.setPen(ColorRefToQColor(colour));
    m_painter.drawLine(from.x - m_scroll.x, from.y - m_scroll.y, to.x - m_scroll.x,
                       to.y - m_scroll.y);
  }

 private:
  QRect Shifted(const CRect& rect) const {
    return QRect(rect.left - m_scroll.x, rect.top - m_scroll.y, rect.right - rect.left,
                 rect.bottom - rect.top);
  }
  QPainter& m_painter;
  CPoint m_scroll;
};

// A step undone or redone gives the score back its objects; what derives
// from them (text sizes, the layout, the times and the MIDI made from
// them) is made again: for the bars the step changed and their neighbours,
// whose voices, ties and grace notes reach across the barlines, or for the
// whole score when the step reaches further (null bars) or names a bar
// that is gone.
void SettleAfterStep(CScore& score, const std::vector<TStepBar>* bars) {
  std::vector<CSystem*> settled;
  std::vector<CPart*> parts;
  for (const TStepBar& ref : bars ? *bars : std::vector<TStepBar>{}) {
    CPart* part = score.FindPartById(ref.part);
    CSystem* bar = part ? part->FindSystemById(ref.bar) : nullptr;
    if (!bar) {
      bars = nullptr;
      break;
    }
    if (std::find(parts.begin(), parts.end(), part) == parts.end()) parts.push_back(part);
    for (CSystem* each : {bar->GetPrevSystem(), bar, bar->GetNextSystem()})
      if (each && std::find(settled.begin(), settled.end(), each) == settled.end())
        settled.push_back(each);
  }
  if (!bars) {
    PrepareScoreLayout(score);
    score.RelayoutParts(nullptr);
    score.RelayoutParts(nullptr);
    score.RecomputeAllTimings();
    return;
  }
  PrepareBarsLayout(score, settled);
  for (CPart* part : parts) {
    score.RelayoutParts(part);
    score.RelayoutParts(part);
  }
  for (CSystem* bar : settled) bar->RecomputeTiming();
}

}  // namespace

// What the editor asks of the view, and of the program around it: its
// messages, its long work under the progress window, and the sound of a
// note just written.
class CScoreViewEditSeam : public IScoreEditView, public IEditHost, public INotePreview {
 public:
  explicit CScoreViewEditSeam(CNotevander4View& view) : m_view(view) {}
  CRect GetVisibleRect() const override {
    const CPoint scroll = m_view.GetScrollPosition();
    const QSize size = m_view.viewport()->size();
    return {scroll.x, scroll.y, scroll.x + size.width(), scroll.y + size.height()};
  }
  void ScrollTo(CPoint point) override { m_view.ScrollToPoint(point.x, point.y, 2); }
  bool IsShiftHeld() const override { return m_view.m_shiftHeld; }
  bool IsCapsLockOn() const override { return m_view.m_capsLockOn; }
  bool IsImagePane() const override { return m_view.IsImagePane(); }
  bool HasTwin() const override { return m_view.GetPaneRowCount() == 2; }
  bool IsPreviewActive() const override { return m_view.IsPrintPreviewOn(); }
  void RepaintOverlay() override { m_view.viewport()->update(); }
  void Refresh() override { m_view.viewport()->update(); }
  void UpdateAllViews() override {
    m_view.GetDocument().UpdateAllViews(nullptr, kHintRefresh, nullptr);
  }
  // Another window on the document, as Window > New Window opens it.
  void StartTimer(int timer, int milliseconds) override {
    m_view.m_editTimers[timer].start(milliseconds, &m_view);
  }
  void StopTimer(int timer) override {
    if (auto it = m_view.m_editTimers.find(timer); it != m_view.m_editTimers.end())
      it->second.stop();
  }
  // The editor speaks in device points; the zoom takes document points.
  void ZoomToBand(CPoint start, CPoint end) override {
    m_view.ZoomToSelection(Document(start), Document(end), 0);
  }
  // The layout point stays at the same place in the window.
  void ZoomAbout(CPoint layoutPoint, double factor) override {
    const CPoint scroll = m_view.GetScrollPosition();
    const double before = std::max(0.01, m_view.GetZoom());
    const double inWindowX = layoutPoint.x * before * 0.01 - scroll.x;
    const double inWindowY = layoutPoint.y * before * 0.01 - scroll.y;
    m_view.SetZoom(before * factor);
    const double after = std::max(0.01, m_view.GetZoom());
    m_view.ScrollToPoint(static_cast<int>(std::lround(layoutPoint.x * after * 0.01 - inWindowX)),
                         static_cast<int>(std::lround(layoutPoint.y * after * 0.01 - inWindowY)),
                         2);
  }
  void ShowMessage(uint32_t stringId) override { AfxMessageBox(stringId, MB_OK); }
  bool AskYesNo(uint32_t stringId) override { return AfxMessageBox(stringId, MB_YESNO) == IDYES; }
  // The document is busy meanwhile: the views neither paint the score the
  // worker changes nor take input.
  int RunWithProgress(const std::function<int(IProgress&)>& work) override {
    CNotevander4Doc& document = m_view.GetDocument();
    document.SetBusy(true);
    CProgressContext progress([&work](CProgressContext& context, void*) { return work(context); },
                              nullptr);
    const int result = progress.Run();
    document.SetBusy(false);
    return result;
  }
  // Through the note's MIDI twin: its key, length and instrument.
  bool PlayPreviewNote(const CNoteChunk& note) override {
    auto* midiNote = dynamic_cast<CMidiNote*>(note.GetMidiPartner());
    CMidiPlayback* playback = CMidiPlayback::GetInstance();
    if (!midiNote || !playback) return false;
    playback->PlayPreviewNote(midiNote->GetKey(), midiNote->GetTotalDuration(),
                              midiNote->GetInstrument(), false);
    return true;
  }
  CScoreEditContext* OpenNewWindow() override {
    CMainFrame* main = CMainFrame::Get();
    CEMFFrame* frame = main ? main->OpenScoreWindow(m_view.GetDocument()) : nullptr;
    CNotevander4View* view = frame ? frame->GetScoreView() : nullptr;
    return view ? view->GetEditContext() : nullptr;
  }

 private:
  CPoint Document(CPoint device) const {
    const double zoom = std::max(0.01, m_view.GetZoom());
    return {static_cast<int32_t>(device.x * 100.0 / zoom),
            static_cast<int32_t>(device.y * 100.0 / zoom)};
  }
  CNotevander4View& m_view;
};

CNotevander4View::CNotevander4View(CNotevander4Doc& document, QWidget* parent)
    : CScrollZoomView(parent), m_document(document) {
  SetStrips(kRulerStrip, kRulerStrip);
  m_topRuler = new CRulerStrip(*this, false);
  m_leftRuler = new CRulerStrip(*this, true);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  m_document.AddView(this);
  // The cursor of the tool and mode chosen on the palettes.
  viewport()->setCursor(ToolCursor(nv::ThePaletteSet().GetCursor()));
  // One scan view window serves every score view; it starts hidden. When
  // the user closes it, the view it serves first hides it as its own
  // Show/Hide command does.
  CZoomWnd& scanView = CZoomWnd::Get();
  connect(
      &scanView, &CZoomWnd::closeRequested, this,
      [this] {
        const CZoomWnd* window = CZoomWnd::Find();
        if (window && window->isVisible() && window->GetState().GetClient(0) == this)
          OnViewCommand(kScanViewShowHide);
      },
      Qt::QueuedConnection);
  m_afterOpenTimer.start(kAfterOpenMs, this);
}

CNotevander4View::~CNotevander4View() {
  m_editContext.reset();
  m_document.RemoveView(this);
  if (CZoomWnd* scanView = CZoomWnd::Find();
      scanView && scanView->GetState().RemoveClient(this) == 0)
    scanView->SetImage({}, -1);
}

CScore* CNotevander4View::GetScore() const {
  return m_document.GetScore();
}

void CNotevander4View::OnInitialUpdate(double zoom) {
  CZoomWnd::Get().GetState().AddClient(this);
  // The editor exists before the first mouse event reaches it.
  if (CScoreEditContext* context = GetEditContext())
    m_seenChanges = context->GetScore().GetChangeCounter();
  m_minuteTimer.start(kMinuteMs, this);
  if (zoom > 0) {
    SetZoom(zoom);
    Refresh();
  } else {
    // The first arrangement, so that the 100 % command has pages to centre.
    Refresh();
    OnZoom(nv::kZoomCommandFirst + 9);
    // Page units without a percentage (neither inches nor centimetres)
    // have no 100 %: the view starts at zoom 1.
    if (m_zoom <= 0) {
      SetZoom(1.0);
      Refresh();
    }
  }
  // A score recognised from page images shows them above it, once the
  // window stands at its size.
  if (GetPaneRowCount() <= 1 && HasPageImages())
    QTimer::singleShot(0, this, [this] {
      CEMFFrame* frame = CEMFFrame::Containing(this);
      if (!frame || frame->GetRowCount() != 1) return;
      frame->SplitRow(frame->height() / 2);
      m_document.UpdateAllViews(nullptr, kHintPageImagesChanged, nullptr);
    });
}

bool CNotevander4View::HasPageImages() const {
  const CScore* score = GetScore();
  if (!score) return false;
  const std::vector<CPart*>& parts = score->GetParts();
  return std::any_of(parts.begin(), parts.end(),
                     [](const CPart* part) { return part->HasPageImages(); });
}

CNotevander4View* CNotevander4View::GetTwinView() {
  const CEMFFrame* frame = CEMFFrame::Containing(this);
  if (!frame || frame->GetRowCount() != 2) return this;
  return frame->GetPane(frame->GetPane(0) == this ? 1 : 0);
}

// The panes of a split window show the same place at the same zoom: the
// page image above the score.
void CNotevander4View::MirrorToTwin() {
  CNotevander4View* twin = GetTwinView();
  if (twin == this || !twin || m_mirroring || twin->m_mirroring) return;
  m_mirroring = true;
  if (twin->m_zoom != m_zoom) {
    twin->SetZoom(m_zoom);
    twin->OnZoomChanged();
  }
  const CPoint scroll = GetScrollPosition();
  twin->ScrollTo(scroll.x, scroll.y);
  m_mirroring = false;
}

void CNotevander4View::OnUpdate(IDocumentView*, int hint, void* hintObject) {
  if (!GetScore()) return;
  switch (hint) {
    case kHintRefresh: Refresh(); break;
    case kHintPlayHighlight:
      if (IsImagePane() || !hintObject) break;
      ShowPlayedNote(*static_cast<const TNoteHighlight*>(hintObject));
      break;
    case kHintPageImagesChanged:
      if (m_editContext) m_editContext->RefillPageImageCache();
      viewport()->update();
      break;
    default: break;
  }
}

// A note that starts sounding is scrolled into view; it and the notes tied
// to it (one sound) are marked, which the page draws in the highlight
// colour, until the note stops.
void CNotevander4View::ShowPlayedNote(const TNoteHighlight& played) {
  CScoreEditContext* context = GetEditContext();
  if (!context || !played.note) return;
  // A note entered since the last layout has no display item yet.
  if (!played.note->GetFirstDisplayItem()) layout::ResetLayoutLines(*GetScore());
  if (played.on)
    if (TDisplayListItem* item = played.note->GetFirstDisplayItem())
      context->MakeItemCurrentInView(item, false, false);
  for (CNoteChunk* note : played.note->GetTieChain())
    if (TDisplayListItem* item = note->GetFirstDisplayItem())
      context->HighlightItem(item, played.on);
  viewport()->update();
}

// The pages are arranged again and rendered afresh; the scroll area is the
// arrangement plus a quarter of the window each way.
void CNotevander4View::Refresh() {
  CScore* score = GetScore();
  if (!score) return;
  m_arrangement.Arrange(nv::CollectPageSizes(*score));
  // The editor draws and hit-tests at the view's zoom, whichever way the
  // zoom was set.
  if (m_editContext && m_zoom > 0 && m_editContext->GetZoom() != m_zoom)
    m_editContext->SetZoom(m_zoom);
  const double zoom = m_zoom > 0 ? m_zoom : 1.0;
  const CSize total = m_arrangement.GetTotalSize();
  const QSize client = VisibleSize();
  const auto w = static_cast<int32_t>(std::floor(total.cx * zoom * 0.01));
  const auto h = static_cast<int32_t>(std::floor(total.cy * zoom * 0.01));
  const auto line = static_cast<int32_t>(std::max(1.0, zoom * 36));
  SetScrollSizes(w + client.width() / 4, h + client.height() / 4, line, line);
  WriteStatusPanes();
  UpdateRulers();
  viewport()->update();
}

void CNotevander4View::OnZoomChanged() {
  if (m_editContext) m_editContext->SetZoom(m_zoom);
  Refresh();
  MirrorToTwin();
}

CScoreEditContext* CNotevander4View::GetEditContext() {
  CScore* score = GetScore();
  if (!score) return nullptr;
  if (!m_editContext || &m_editContext->GetScore() != score) {
    if (!m_editSeam) m_editSeam = std::make_unique<CScoreViewEditSeam>(*this);
    m_editContext = std::make_unique<CScoreEditContext>(*score, *m_document.GetOperationManager(),
                                                        m_editSeam.get());
    m_editContext->SetHost(m_editSeam.get());
    m_editContext->SetNotePreview(m_editSeam.get());
    m_editContext->SetZoom(m_zoom > 0 ? m_zoom : 1.0);
    // The paste modes are the program's, armed from any window or palette:
    // every editor pastes from the one score clipboard from the start.
    if (CNotevander4App* app = CNotevander4App::Get())
      m_editContext->SetClipboard(&app->GetScoreClipboard());
    if (!m_editDialogs) m_editDialogs = std::make_unique<CEditDialogs>(this, GetProgramOptions());
    m_editContext->SetDialogs(m_editDialogs.get());
    m_editContext->SetMeasureSymbolDialogs(m_editDialogs.get());
    m_editContext->SetPageSettingsDialogs(m_editDialogs.get());
    m_editContext->SetScoreDialogs(m_editDialogs.get());
    m_editContext->SetTextStyleDialog([this](CTextStylesForm& form, const std::string& sample) {
      return RunTextStylesDialog(form, sample, this);
    });
  }
  return m_editContext.get();
}

void CNotevander4View::OnScrolled() {
  viewport()->update();
  WriteStatusPanes();
  MirrorToTwin();
}

int CNotevander4View::GetRulerPageIndex() const {
  if (m_editContext && m_editContext->EnsurePositionCurrent())
    return m_editContext->GetCurrentPageIndex();
  return GetCurrentPageIndex();
}

void CNotevander4View::UpdateRulers() {
  if (IsImagePane() || !m_editContext) return;
  std::vector<TRulerGuide> vertical, horizontal;
  m_editContext->CollectGuides(vertical, horizontal);
  const auto place = [](CRulerStrip* strip, const std::vector<TRulerGuide>& guides) {
    TViewRuler& ruler = strip->GetRuler();
    // A marker in the user's hand stays where it is dragged.
    if (ruler.GetDraggedMarker() != 0) return;
    ruler.ClearMarkers();
    for (const TRulerGuide& guide : guides)
      ruler.AddMarker(guide.position, guide.code, guide.first, guide.second);
    strip->update();
  };
  place(m_topRuler, horizontal);
  place(m_leftRuler, vertical);
}

const TViewRuler& CNotevander4View::GetRuler(bool vertical) const {
  return (vertical ? m_leftRuler : m_topRuler)->GetRuler();
}

void CNotevander4View::ApplyRulerMarker(int32_t code, int32_t position) {
  CScoreEditContext* context = GetEditContext();
  if (!context) return;
  const bool recognised = IsLayoutRecognised();
  context->MoveRulerHandle(code, position);
  m_document.UpdateAllViews(nullptr, kHintRefresh, nullptr);
  CheckRecognisedLayout(recognised);
}

int CNotevander4View::GetCurrentPageIndex() const {
  if (m_zoom <= 0) return m_arrangement.GetPages().empty() ? -1 : 0;
  return m_arrangement.PageIndexAt(VisibleCentre().y);
}

CPoint CNotevander4View::GetPageOrigin() const {
  const int index = GetCurrentPageIndex();
  if (index < 0) return {};
  const CRect& rect = m_arrangement.GetPages()[static_cast<size_t>(index)].rect;
  return {rect.left, rect.top};
}

void CNotevander4View::ScrollToPage(int index) {
  if (index < 0 || index >= static_cast<int>(m_arrangement.GetPages().size())) return;
  const CRect device =
      nv::ScaleToDevice(m_arrangement.GetPages()[static_cast<size_t>(index)].rect, m_zoom);
  ScrollToPoint(device.left, device.top, 2);
}

QRect CNotevander4View::PageRectInViewport(int index) const {
  if (index < 0 || index >= static_cast<int>(m_arrangement.GetPages().size())) return {};
  const CRect device =
      nv::ScaleToDevice(m_arrangement.GetPages()[static_cast<size_t>(index)].rect, m_zoom);
  const CPoint scroll = GetScrollPosition();
  return QRect(device.left - scroll.x, device.top - scroll.y, device.right - device.left,
               device.bottom - device.top);
}

bool CNotevander4View::IsDocumentBusy() const {
  return m_document.IsBusy();
}

// The visible area is drawn into one back buffer and copied at once: the
// editor draws the pages (the image pane their page images), then the
// overlays and the open text box go over them.
void CNotevander4View::paintEvent(QPaintEvent*) {
  QPainter window(viewport());
  QImage buffer(viewport()->size(), QImage::Format_RGB32);
  buffer.fill(kBackground);
  CScoreEditContext* context = GetEditContext();
  if (context) {
    QPainter painter(&buffer);
    if (IsDocumentBusy()) {
      // Drawn at the top left whatever the scroll position; the timer looks
      // again until the document is free.
      painter.setPen(Qt::black);
      painter.drawText(QRect(QPoint(0, 0), buffer.size()), Qt::AlignLeft | Qt::AlignTop,
                       QString::fromStdString(nv::LoadResString(IDS_PLEASE_WAIT)));
      if (!m_busyTimer.isActive()) m_busyTimer.start(kBusyRepaintMs, this);
    } else {
      const CPoint scroll = GetScrollPosition();
      const CRect visible(scroll.x, scroll.y, scroll.x + buffer.width(),
                          scroll.y + buffer.height());
      painter.setRenderHint(QPainter::Antialiasing, true);
      painter.setRenderHint(QPainter::TextAntialiasing, true);
      {
        CDC dc(&painter);
        dc.SetViewportOrg(-scroll.x, -scroll.y);
        if (IsImagePane())
          context->DrawPageImages(dc, visible);
        else
          context->Draw(dc, visible);
      }
      painter.setRenderHint(QPainter::Antialiasing, false);
      // The touched item, the insert guide and the rubber band.
      if (!IsImagePane()) {
        CPainterOverlayCanvas canvas(painter, scroll);
        context->PaintOverlay(canvas);
        // The open text box over everything, in the editor's device points.
        if (context->HasTextBox()) {
          painter.save();
          painter.translate(-scroll.x, -scroll.y);
          CDC dc(&painter);
          context->DrawTextBox(dc);
          painter.restore();
        }
      }
    }
  }
  window.drawImage(0, 0, buffer);
}

void CNotevander4View::timerEvent(QTimerEvent* event) {
  if (event->timerId() == m_minuteTimer.timerId()) {
    m_document.OnViewTimer(CNotevander4Doc::kAutosaveTimerId);
    return;
  }
  if (event->timerId() == m_afterOpenTimer.timerId()) {
    OnAfterOpenTimer();
    return;
  }
  for (auto& [id, timer] : m_editTimers)
    if (event->timerId() == timer.timerId()) {
      if (m_editContext) {
        m_editContext->OnTimer(id);
        AfterEditorEvent(false);
      } else {
        timer.stop();
      }
      return;
    }
  if (event->timerId() != m_busyTimer.timerId()) {
    CScrollZoomView::timerEvent(event);
    return;
  }
  if (IsDocumentBusy()) return;
  m_busyTimer.stop();
  viewport()->update();
}

int CNotevander4View::PageIndexAtLogical(QPoint logical) const {
  if (m_zoom <= 0 || m_arrangement.GetPages().empty()) return GetCurrentPageIndex();
  return m_arrangement.PageIndexAt(static_cast<int32_t>(std::trunc(logical.y() * 100.0 / m_zoom)));
}

std::string CNotevander4View::PositionStatusText(QPoint logical) const {
  const int index = PageIndexAtLogical(logical);
  if (index < 0 || m_zoom <= 0) return {};
  const CRect& page = m_arrangement.GetPages()[static_cast<size_t>(index)].rect;
  const auto x = static_cast<int32_t>(std::trunc(logical.x() * 100.0 / m_zoom)) - page.left;
  const auto y = static_cast<int32_t>(std::trunc(logical.y() * 100.0 / m_zoom)) - page.top;
  const CNotevander4App* app = CNotevander4App::Get();
  return nv::FormatPositionStatus(x, y, app ? app->GetPrefInt(nv::opt::kPageUnits) : 0);
}

CPoint CNotevander4View::EditorPoint(const QMouseEvent& event) const {
  const CPoint scroll = GetScrollPosition();
  const QPoint at = event.position().toPoint();
  return {at.x() + scroll.x, at.y() + scroll.y};
}

uint32_t CNotevander4View::EditorKeys(const QMouseEvent& event) {
  uint32_t keys = 0;
  if (event.buttons() & Qt::LeftButton) keys |= CScoreEditContext::kMouseLeft;
  if (event.buttons() & Qt::RightButton) keys |= CScoreEditContext::kMouseRight;
  if (event.modifiers() & Qt::ShiftModifier) keys |= CScoreEditContext::kMouseShift;
  if (event.modifiers() & Qt::ControlModifier) keys |= CScoreEditContext::kMouseControl;
  return keys;
}

// An edit changed the score: the rendered pages are stale in every view.
// Otherwise the overlay alone is drawn again when the editor asks.
void CNotevander4View::AfterEditorEvent(bool changed) {
  CScore* score = GetScore();
  if (!score) return;
  if (score->GetChangeCounter() != m_seenChanges) {
    m_seenChanges = score->GetChangeCounter();
    m_document.UpdateAllViews(nullptr, kHintRefresh, nullptr);
    return;
  }
  if (!changed) return;
  // The current line may have moved, and the rulers mark its guides.
  UpdateRulers();
  viewport()->update();
}

void CNotevander4View::mousePressEvent(QMouseEvent* event) {
  CScrollZoomView::mousePressEvent(event);
  m_shiftHeld = event->modifiers() & Qt::ShiftModifier;
  m_layoutRecognisedAtPress = IsLayoutRecognised();
  m_handAnchor = event->position().toPoint();
  CScoreEditContext* context = GetEditContext();
  if (!context || IsDocumentBusy() ||
      !CScoreEditContext::TakesMouse(context->GetModeWord(), IsImagePane()))
    return;
  setFocus(Qt::MouseFocusReason);
  if (event->button() == Qt::LeftButton) {
    // A click in the open box moves its caret; elsewhere it closes the box
    // and goes on as a click.
    if (HasOpenTextBox() && context->TextBoxMouseDown(EditorPoint(*event))) {
      AfterEditorEvent(true);
      return;
    }
    const bool pickingTool = event->modifiers() & Qt::ControlModifier;
    const uint32_t modeBefore = nv::ThePaletteSet().GetModeFlags();
    context->OnLButtonDown(EditorPoint(*event), EditorKeys(*event));
    AfterEditorEvent(true);
    // A Ctrl-click may have chosen the clicked object's tool; a paste ends
    // the paste mode.
    if (pickingTool || nv::ThePaletteSet().GetModeFlags() != modeBefore) AfterModeChange();
  } else if (event->button() == Qt::RightButton &&
             CScoreEditContext::TakesRightClick(context->GetModeWord(),
                                                context->GetCurrentTool())) {
    context->OnRButtonDown(EditorPoint(*event), EditorKeys(*event));
    AfterEditorEvent(true);
  }
}

// The window keeps the mouse from the press on, so the release comes here
// wherever the pointer went: the drag ends and its steps close.
void CNotevander4View::mouseReleaseEvent(QMouseEvent* event) {
  CScrollZoomView::mouseReleaseEvent(event);
  if (!m_editContext) return;
  if (event->button() == Qt::LeftButton)
    m_editContext->OnLButtonUp();
  else if (event->button() == Qt::RightButton)
    m_editContext->OnRButtonUp();
  else
    return;
  AfterEditorEvent(true);
  // The hover follows the pointer where the button went up.
  if (!IsImagePane()) {
    m_editContext->OnMouseMove(EditorPoint(*event), EditorKeys(*event));
    viewport()->update();
  }
  CheckRecognisedLayout(m_layoutRecognisedAtPress);
}

void CNotevander4View::contextMenuEvent(QContextMenuEvent* event) {
  CScoreEditContext* context = GetEditContext();
  if (!context || IsDocumentBusy() || IsImagePane()) {
    CScrollZoomView::contextMenuEvent(event);
    return;
  }
  const CPoint scroll = GetScrollPosition();
  const QPoint logical = event->pos() + QPoint(scroll.x, scroll.y);
  if (OnContextClick(logical, event->globalPos()))
    event->accept();
  else
    CScrollZoomView::contextMenuEvent(event);
}

void CNotevander4View::leaveEvent(QEvent* event) {
  CScrollZoomView::leaveEvent(event);
  if (!m_editContext || IsImagePane() || m_editContext->GetDragState() != 0) return;
  m_editContext->OnMouseLeave();
  viewport()->update();
}

// The panes follow the page under the pointer: its part and page, and the
// position on it.
void CNotevander4View::mouseMoveEvent(QMouseEvent* event) {
  CScrollZoomView::mouseMoveEvent(event);
  m_shiftHeld = event->modifiers() & Qt::ShiftModifier;
  if (DragWithHand(*event)) return;
  // A drag in the open box selects its text.
  if (HasOpenTextBox() && (event->buttons() & Qt::LeftButton)) {
    m_editContext->TextBoxMouseMove(EditorPoint(*event), true);
    return;
  }
  if (m_editContext && !IsDocumentBusy() &&
      CScoreEditContext::TakesMouse(m_editContext->GetModeWord(), IsImagePane())) {
    const bool changed = m_editContext->OnMouseMove(EditorPoint(*event), EditorKeys(*event));
    FollowInScanView(EditorPoint(*event));
    AfterEditorEvent(changed);
  }
  if (IsImagePane()) return;
  const CPoint scroll = GetScrollPosition();
  const QPoint logical = event->position().toPoint() + QPoint(scroll.x, scroll.y);
  CMainFrame* frame = CMainFrame::Get();
  CNVStatusBar* bar = frame ? frame->GetStatusBar() : nullptr;
  if (!bar || frame->GetActiveScoreView() != this) return;
  WritePagePanes(*bar, PageIndexAtLogical(logical));
  bar->SetPaneText(CNVStatusBar::kPanePosition, PositionStatusText(logical));
}

// In Hand mode the page follows the pointer while the button is down (in
// either pane; the other one follows).
bool CNotevander4View::DragWithHand(const QMouseEvent& event) {
  if (!(event.buttons() & Qt::LeftButton) || !m_editContext || IsDocumentBusy() ||
      !(m_editContext->GetModeWord() & nv::edit_mode::kHand))
    return false;
  const QPoint at = event.position().toPoint();
  if (at != m_handAnchor) {
    const CPoint scroll = GetScrollPosition();
    ScrollTo(std::clamp(scroll.x + m_handAnchor.x() - at.x(), 0, GetScrollLimit(0)),
             std::clamp(scroll.y + m_handAnchor.y() - at.y(), 0, GetScrollLimit(1)));
    m_handAnchor = at;
  }
  return true;
}

void CNotevander4View::FollowInScanView(CPoint device) {
  CZoomWnd* window = CZoomWnd::Find();
  if (!window || !window->isVisible() || !m_editContext ||
      !(window->GetState().GetFlags() & nv::CScanViewState::kFollowMouse))
    return;
  window->GetState().MoveToFront(this);
  int index = -1;
  const CPoint at = m_editContext->MapPointToPageImage(device, index);
  std::string file;
  int32_t filePage = 0;
  const CPart* part = m_editContext->GetCurrentPart();
  if (index < 0 || !part || !part->GetPageImageInfo(static_cast<size_t>(index), file, filePage)) {
    m_scanImageIndex = -1;
    window->SetImage({}, -1);
    return;
  }
  window->SetImage(file, filePage);
  const QPoint point(at.x, at.y);
  window->Refresh(&point);
  // Another page: the window is drawn anew as a whole.
  if (index != m_scanImageIndex) {
    m_scanImageIndex = index;
    window->update();
  }
}

void CNotevander4View::focusInEvent(QFocusEvent* event) {
  CScrollZoomView::focusInEvent(event);
  WriteStatusPanes();
}

void CNotevander4View::WritePagePanes(CNVStatusBar& bar, int index) const {
  const CScore* score = GetScore();
  if (index < 0 || !score) return;
  const nv::TArrangedPage& page = m_arrangement.GetPages()[static_cast<size_t>(index)];
  bar.SetPaneText(CNVStatusBar::kPanePart,
                  nv::FormatPrintf(nv::LoadResString(IDS_STATUS_PART).c_str(), page.part + 1,
                                   score->GetPartCount()));
  bar.SetPaneText(CNVStatusBar::kPanePage,
                  nv::FormatPrintf(nv::LoadResString(IDS_STATUS_PAGE).c_str(), page.page + 1,
                                   m_arrangement.PageCountOfPart(page.part)));
}

// Part and page of the page in the middle of the window, and the zoom.
void CNotevander4View::WriteStatusPanes() {
  CMainFrame* frame = CMainFrame::Get();
  CNVStatusBar* bar = frame ? frame->GetStatusBar() : nullptr;
  if (!bar || IsImagePane() || frame->GetActiveScoreView() != this) return;
  WritePagePanes(*bar, GetCurrentPageIndex());
  bar->SetPaneText(CNVStatusBar::kPaneZoom, nv::FormatZoomStatus(GetZoomPercent()));
}

bool CNotevander4View::OnCommand(uint32_t command) {
  // The clipboard commands act on the open text box rather than the score.
  if (m_editContext && m_editContext->OnTextBoxCommand(command)) {
    viewport()->update();
    return true;
  }
  if (OnModeCommand(command)) return true;
  if (OnViewCommand(command)) return true;
  CUndoHistory& history = m_document.GetUndoHistory();
  switch (command) {
    case kUndoCommand:
    case kRedoCommand: {
      // What the step reaches is read before it runs.
      const COperation* step =
          command == kUndoCommand ? history.GetNextUndoStep() : history.GetNextRedoStep();
      std::vector<TStepBar> bars;
      const bool withinBars = step && CollectStepBars(*step, bars);
      const bool done = command == kUndoCommand ? history.Undo() : history.Redo();
      if (done) {
        if (CScore* score = GetScore()) SettleAfterStep(*score, withinBars ? &bars : nullptr);
        m_document.UpdateAllViews(nullptr, kHintRefresh, nullptr);
      }
      return true;
    }
    case kFileSave:
    case kFileSaveAs:
      // The typing in an open box belongs in the file.
      if (m_editContext && m_editContext->HasTextBox()) {
        m_editContext->CloseTextBox(true);
        AfterEditorEvent(true);
      }
      if (command == kFileSave)
        m_document.OnFileSave();
      else
        m_document.OnFileSaveAs();
      return true;
    case kAssociateImagesCommand: RunAssociateImagesCommand(*this); return true;
    case kTranspose: Transpose(); return true;
    case kDocumentPreferences:
      // The dialog's command buttons (text styles) come back to this view.
      m_document.ShowPrefDialog([this](int32_t sent) { OnCommand(static_cast<uint32_t>(sent)); });
      // The options may have moved the bar numbers and the layout.
      if (CScoreEditContext* context = GetEditContext()) context->RefreshPosition();
      if (CScore* score = GetScore()) score->RenumberAllBars();
      m_document.UpdateAllViews(nullptr, kHintRefresh, nullptr);
      return true;
    case kUndoListCommand:
    case kRedoListCommand:
      if (CMainFrame* frame = CMainFrame::Get())
        frame->ShowUndoRedoList(command == kUndoListCommand ? kUndoCommand : kRedoCommand,
                                &m_document);
      return true;
    case kEditorGoTo: {
      // The status bar's pane asked for a choice; it holds for this opening.
      uint32_t preset = 0;
      if (CNotevander4App* app = CNotevander4App::Get()) {
        preset = app->GetFlags() & CNotevander4App::GoToChoiceMask;
        app->ClearFlags(CNotevander4App::GoToChoiceMask);
      }
      if (CScoreEditContext* context = GetEditContext()) context->OnCommand(command, preset);
      return true;
    }
    case kEditorPreviousPage:
    case kEditorNextPage:
    case kEditorAddEmptyPages:
      if (CScoreEditContext* context = GetEditContext()) context->OnCommand(command);
      return true;
    default:
      if (IsEditorStructureCommand(command)) {
        if (CScoreEditContext* context = GetEditContext()) {
          context->OnCommand(command);
          m_document.UpdateAllViews(nullptr, kHintRefresh, nullptr);
        }
        return true;
      }
      return OnZoom(command);
  }
}

// The Transpose sheet on the current part and staff line, on the selected
// area when the editor holds a selection. Whatever the outcome the
// selection goes.
void CNotevander4View::Transpose() {
  CScore* score = GetScore();
  CScoreEditContext* context = GetEditContext();
  COperationManager* manager = m_document.GetOperationManager();
  IPropertiesOwner* settings = GetProgramOptions();
  if (!score || score->GetPartCount() == 0 || !manager || !settings) return;
  TTransposeTarget target;
  target.part = context ? context->GetCurrentPart() : nullptr;
  if (!target.part) target.part = PartInView();
  if (const CStaffLineLayout* line = context ? context->GetCurrentStaffLine() : nullptr) {
    target.lineMeasure = line->GetFirstMeasure();
    if (line->GetStaff()) target.currentStaff = line->GetStaff()->GetIndex();
  }
  if (TListTriple* selection = context ? context->GetSelection() : nullptr;
      selection && !selection->IsEmpty()) {
    if (selection->GetMeasures().empty()) selection->CollectMeasures();
    // The selected area is transposed in whole bars: the selection grows to
    // every measure of the bars it reaches, on its staff or on all staves
    // when it reaches several.
    const int first = selection->GetFirstBarIndex();
    const int last = selection->GetLastBarIndex();
    const std::vector<CMeasure*>& measures = selection->GetMeasures();
    const auto staffOf = [](const CMeasure* measure) {
      return measure->GetStaff() ? measure->GetStaff()->GetIndex() : -1;
    };
    const int staff =
        !measures.empty() && std::all_of(measures.begin(), measures.end(),
                                         [&](const CMeasure* m) {
                                           return staffOf(m) == staffOf(measures.front());
                                         })
            ? staffOf(measures.front())
            : -1;
    if (first <= last)
      if (TListTriple* bars = context->SelectForTranspose(first, last, staff))
        target.selection = bars->GetMeasures();
  }
  CTransposeSheet sheet(this);
  const TTransposeOutcome outcome = RunTransposeCommand(*manager, *settings, target, sheet);
  // Reported once the step is closed.
  if (outcome.failed)
    AfxMessageBox(IDS_TRANSPOSE_FAILED, MB_ICONWARNING);
  else if (outcome.notesLeft > 0)
    AfxMessageBox(nv::transpose::NotesLeftMessage(outcome.notesLeft), MB_ICONWARNING);
  // Cancelled or not, the part is laid out anew and every view follows.
  if (context) context->EndSelectionTracking(true);
  target.part->Relayout();
  if (context) context->RefreshPosition();
  m_document.UpdateAllViews(nullptr, kHintRefresh, nullptr);
}

CPart* CNotevander4View::PartInView() const {
  CScore* score = GetScore();
  if (!score || score->GetPartCount() == 0) return nullptr;
  const int page = GetCurrentPageIndex();
  const int partIndex = page < 0 ? 0 : m_arrangement.GetPages()[static_cast<size_t>(page)].part;
  return score
      ->GetParts()[static_cast<size_t>(std::clamp(partIndex, 0, score->GetPartCount() - 1))];
}

bool CNotevander4View::OnUpdateCommand(uint32_t command, bool& enabled) {
  {
    bool checked = false;
    // Lyrics set to be neither shown nor printed.
    const bool lyricsHidden = m_document.GetPrefInt(nv::opt::kLyricAppearance) == 1;
    if (CEditModeKeys(nv::ThePaletteSet(), TheSavedEditMode())
            .OnUpdateCommand(command, lyricsHidden, enabled, checked))
      return true;
  }
  // The menu commands' states come next, as their commands do in OnCommand.
  if (bool checked = false; OnUpdateViewCommand(command, enabled, checked)) return true;
  const CUndoHistory& history = m_document.GetUndoHistory();
  switch (command) {
    case kUndoCommand:
    case kUndoListCommand: enabled = history.CanUndo(); return true;
    case kRedoCommand:
    case kRedoListCommand: enabled = history.CanRedo(); return true;
    case kDocumentPreferences: enabled = true; return true;
    case kTranspose: enabled = GetScore() && GetScore()->GetPartCount() > 0; return true;
    case kEditorPreviousPage:
    case kEditorNextPage:
    case kEditorGoTo:
    case kEditorAddEmptyPages: break;
    default:
      if (!IsEditorStructureCommand(command)) return false;
  }
  // The editor's commands, enabled as the editor decides.
  CScoreEditContext* context = GetEditContext();
  enabled = context && context->OnUpdateCommand(command, enabled) && enabled;
  return true;
}

// ---------------------------------------------------------------- modes and keys

void CNotevander4View::AfterModeChange() {
  viewport()->setCursor(ToolCursor(nv::ThePaletteSet().RefreshCursor(false, false, false)));
  // Some modes show no guides.
  UpdateRulers();
  viewport()->update();
}

bool CNotevander4View::OnModeCommand(uint32_t command) {
  nv::CPaletteSet& palettes = nv::ThePaletteSet();
  const bool hiddenBefore = palettes.GetModeFlags() & nv::edit_mode::kHiddenSymbols;
  if (!CEditModeKeys(palettes, TheSavedEditMode()).OnCommand(command)) return false;
  if (nv::CPaletteSet::IsTool(static_cast<int>(command))) {
    setFocus(Qt::OtherFocusReason);
    // A new tool ends the typing: the open box is written back.
    if (m_editContext && m_editContext->HasTextBox()) {
      m_editContext->CloseTextBox(true);
      AfterEditorEvent(true);
    }
  }
  if (command == CEditModeKeys::kHiddenSymbols) {
    // The first time on, the hint says what the mode does, until the user
    // asks not to see it again.
    IPropertiesOwner* options = GetProgramOptions();
    if (!hiddenBefore && options && options->GetPrefBool(nv::opt::kNotifyHiddenSymbols)) {
      int ticked = 0;
      CheckedMessageBox(kAppTitleString, IDS_HIDDEN_SYMBOLS_HINT, IDS_DONT_SHOW_DIALOG_AGAIN,
                        MB_ICONINFORMATION, &ticked);
      options->SetPrefBool(nv::opt::kNotifyHiddenSymbols, ticked == 0);
    }
    if (CScore* score = GetScore()) score->RelayoutParts(nullptr);
    m_document.UpdateAllViews(nullptr, kHintRefresh, nullptr);
  }
  AfterModeChange();
  return true;
}

bool CNotevander4View::OnEditKey(const QKeyEvent& event) {
  CScoreEditContext* context = GetEditContext();
  if (!context) return false;
  CEditModeKeys keys(nv::ThePaletteSet(), TheSavedEditMode());
  const bool ctrl = event.modifiers() & Qt::ControlModifier;
  const bool shift = event.modifiers() & Qt::ShiftModifier;
  switch (event.key()) {
    case Qt::Key_Shift:
      if (!context->IsPreviewActive() && !context->IsOverController() && keys.BeginShiftNudge())
        AfterModeChange();
      return true;
    case Qt::Key_CapsLock: m_document.UpdateAllViews(nullptr, kHintRefresh, nullptr); return true;
    case Qt::Key_PageUp: OnCommand(kEditorPreviousPage); return true;
    case Qt::Key_PageDown: OnCommand(kEditorNextPage); return true;
    case Qt::Key_Home:
    case Qt::Key_End:
      if (ctrl) return false;
      ScrollVert(event.key() == Qt::Key_Home ? nv::kScrollTop : nv::kScrollBottom, 0);
      return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
      // While the document plays, the arrows step the playback by bars.
      CMidi* midi = m_document.GetMidi();
      IMidiPlayer* player = midi ? midi->FindPlayer() : nullptr;
      if (player && player->IsPlaying() && !player->IsRecording())
        player->StepMeasures(event.key() == Qt::Key_Left ? -1 : 1);
      else
        ScrollHorz(event.key() == Qt::Key_Left ? nv::kScrollLineUp : nv::kScrollLineDown, 0);
      return true;
    }
    case Qt::Key_F2:
    case Qt::Key_F3:
    case Qt::Key_F4:
    case Qt::Key_F5:
    case Qt::Key_F6:
    case Qt::Key_F7:
    case Qt::Key_F8:
    case Qt::Key_F9: {
      // A hidden palette bar shows; a shown one stays.
      const int palette =
          nv::keys::PaletteOfFunctionKey(event.key() - Qt::Key_F1 + 1) - nv::kFirstPaletteId;
      nv::CPaletteSet& palettes = nv::ThePaletteSet();
      if (!palettes.IsPaletteShown(palette)) palettes.ShowPalette(palette, 0);
      return true;
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
      if (ctrl) {
        context->NudgeSelection(0, event.key() == Qt::Key_Up ? 1 : -1);
        m_document.UpdateAllViews(nullptr, kHintRefresh, nullptr);
      } else {
        ScrollVert(event.key() == Qt::Key_Up ? nv::kScrollLineUp : nv::kScrollLineDown, 0);
      }
      return true;
    default: break;
  }
  // Letters and digits, the keypad's digits among them.
  const QString text = event.text().toUpper();
  char key = text.size() == 1 && text[0].unicode() < 128 ? static_cast<char>(text[0].unicode()) : 0;
  if (event.key() >= Qt::Key_0 && event.key() <= Qt::Key_9) key = static_cast<char>(event.key());
  if (event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z) key = static_cast<char>(event.key());
  if (!key) return false;
  if (shift && !ctrl) {
    if (!keys.ShiftDigit(key)) return false;
    AfterModeChange();
    return true;
  }
  const uint32_t command = nv::keys::CommandOfKey(key, ctrl);
  if (!command) return false;
  // Posted, as a menu command would arrive.
  QMetaObject::invokeMethod(
      this, [this, command] { OnCommand(command); }, Qt::QueuedConnection);
  return true;
}

bool CNotevander4View::HasOpenTextBox() const {
  return m_editContext && m_editContext->HasTextBox() && !IsImagePane();
}

// While the box is open the main window's accelerators do not see the
// keys: the box takes them all in keyPressEvent.
bool CNotevander4View::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride && HasOpenTextBox()) {
    event->accept();
    return true;
  }
  return CScrollZoomView::event(event);
}

// The clipboard keys of the key table act on the box; every other key goes
// to the box as a key and then as the characters it types.
void CNotevander4View::TextBoxKey(const QKeyEvent& event) {
  if (const uint32_t command = nv::score_menu::TextBoxAcceleratorCommand(event.keyCombination())) {
    m_editContext->OnTextBoxCommand(command);
  } else {
    const bool keypad = event.modifiers() & Qt::KeypadModifier;
    const int key = nv::VirtualKeyFromQtKey(event.key(), keypad);
    if (key) m_editContext->OnKeyDown(key, event.modifiers() & Qt::ShiftModifier);
    // Control characters (Backspace, Return, Ctrl with a letter) were keys
    // only; Tab ends a syllable.
    if (m_editContext->HasTextBox())
      for (const char32_t character : event.text().toUcs4())
        if (character >= 0x20 || character == '\t') m_editContext->OnChar(character);
  }
  AfterEditorEvent(true);
}

void CNotevander4View::NoteLockKeys(const QKeyEvent& event) {
  // The Shift key's own events need not carry its modifier yet, or still.
  m_shiftHeld = event.key() == Qt::Key_Shift ? event.type() == QEvent::KeyPress
                                             : bool(event.modifiers() & Qt::ShiftModifier);
  if (event.key() == Qt::Key_CapsLock) {
    if (event.type() == QEvent::KeyPress && !event.isAutoRepeat()) m_capsLockOn = !m_capsLockOn;
    return;
  }
  // Under X11 every key event carries the lock state as it stands, which
  // corrects a Caps Lock switched while another window had the keyboard.
  constexpr quint32 kX11LockMask = 0x2;
  if (QGuiApplication::platformName() == QLatin1String("xcb"))
    m_capsLockOn = event.nativeModifiers() & kX11LockMask;
}

void CNotevander4View::keyPressEvent(QKeyEvent* event) {
  NoteLockKeys(*event);
  if (HasOpenTextBox() && !IsDocumentBusy()) {
    TextBoxKey(*event);
    event->accept();
    return;
  }
  if (!IsDocumentBusy() && !IsImagePane() && OnEditKey(*event)) {
    event->accept();
    return;
  }
  CScrollZoomView::keyPressEvent(event);
}

void CNotevander4View::keyReleaseEvent(QKeyEvent* event) {
  NoteLockKeys(*event);
  if (event->key() == Qt::Key_Shift &&
      CEditModeKeys(nv::ThePaletteSet(), TheSavedEditMode()).EndShiftNudge()) {
    AfterModeChange();
    event->accept();
    return;
  }
  CScrollZoomView::keyReleaseEvent(event);
}
