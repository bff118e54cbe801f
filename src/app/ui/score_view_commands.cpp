// The score view's menu commands: Edit, View, Playback and voices, the
// Scan View window, the context menu and the voice menu. Each runs one
// editor operation (or flips one option), lays the score out again where
// the change needs it and refreshes every view of the document.
#include "app/ui/score_view_commands.h"

#include <QMenu>
#include <QPainter>
#include <QWidgetAction>
#include <algorithm>
#include <array>
#include <iterator>

#include "app/notevander4_app.h"
#include "app/notevander4_doc.h"
#include "app/ui/child_frame.h"
#include "app/ui/main_frame.h"
#include "app/ui/scan_view_window.h"
#include "app/ui/score_print.h"
#include "app/ui/score_view.h"
#include "app/ui/status_bar.h"
#include "dialogs/ui/guitar_chord_dlg.h"
#include "dialogs/ui/per_system_commands.h"
#include "dialogs/ui/text_styles_dlg.h"
#include "editor/palette_set.h"
#include "editor/score_edit_context.h"
#include "imaging/ui/image_dialogs.h"
#include "model/score.h"
#include "model/score_clipboard.h"
#include "notation/edit_mode_bits.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "platform/command_resources.h"
#include "platform/string_table.h"
#include "platform/ui/color_ref.h"
#include "platform/ui/menu_item_widget.h"

namespace nv::score_menu {

// The properties mode shows the menu whatever tool is current; the insert and group-delete modes
// show it only while the current tool is 0. In other modes the answer is false, and OnContextClick
// then hands the click back as not taken.
bool ShowsContextMenu(uint32_t modeWord, int currentTool) {
  if (modeWord & edit_mode::kProperties) return true;
  return currentTool == 0 && (modeWord & (edit_mode::kInsert | edit_mode::kDeleteByGroup));
}

uint32_t TextBoxAcceleratorCommand(QKeyCombination keys) {
  // The same numbers as Copy, Cut, Paste and Paste Replace in the command list further down. A key
  // that the table binds to another command gives 0 here, just like a key it does not hold.
  constexpr uint32_t kTextBoxCommands[] = {57634, 57635, 57637, 57639};
  const TAcceleratorTable* table = LoadAcceleratorTable(128);
  if (!table) return 0;
  const QKeySequence pressed(keys);
  for (const TAccelerator& entry : table->keys) {
    if (std::find(std::begin(kTextBoxCommands), std::end(kTextBoxCommands), entry.command) ==
        std::end(kTextBoxCommands))
      continue;
    // The table keeps its keys as text. Turning them into a sequence compares the key and its
    // modifiers rather than the spelling, and the first matching entry wins.
    if (QKeySequence(QString::fromStdString(entry.keys)) == pressed) return entry.command;
  }
  return 0;
}

// The icons count from 1 while the modes count from 0, so horizontal (0) gives 1 and the long view
// (3) gives 4. Values out of range are pulled in first: -1 gives 1 and 7 gives 4.
int PagingIconOfViewMode(int viewMode) {
  return std::clamp(viewMode, 0, 3) + 1;
}

}  // namespace nv::score_menu

namespace {

using namespace nv::edit_mode;

// Edit menu.
constexpr uint32_t kSvcCut = 57635;
constexpr uint32_t kSvcCopy = 57634;
constexpr uint32_t kSvcPaste = 57637;
constexpr uint32_t kSvcPasteReplace = 57639;
constexpr uint32_t kSvcDelete = 57632;
constexpr uint32_t kSvcSelectAll = 57642;
constexpr uint32_t kSvcTextStyles = 33212;
constexpr uint32_t kSvcGuitarChordLibrary = 149;
// The per-system dialogs, over the editor's current system.
constexpr uint32_t kSvcSystemManager = 32819;
constexpr uint32_t kSvcSpacing = 35025;
constexpr uint32_t kSvcRelink = 32939;
constexpr uint32_t kSvcOssiaFirst = 33213;
constexpr uint32_t kSvcOssiaLast = 33215;
// The selection and score-wide commands the editor runs as they are.
constexpr uint32_t kSvcEditorCommands[] = {
    32776, 63547, 32901, 32936, 32837, 32900, 63502, 32892,  // the selection's stems and voices
    32853, 32947, 32888, 33174, 32789, 32828, 32829,         // score-wide
    63545, 63546,                                            // auto spacing and beaming
    32991, 33140, 33141, 33142, 33143, 32992, 33144, 33145, 33146, 33147};

// View menu.
constexpr uint32_t kSvcLongView = 902;
constexpr uint32_t kSvcFacing = 903;
constexpr uint32_t kSvcHorizontal = 904;
constexpr uint32_t kSvcVertical = 905;
// The view-mode commands by the mode they set (0 horizontal .. 3 long).
constexpr uint32_t kSvcViewModes[] = {kSvcHorizontal, kSvcVertical, kSvcFacing, kSvcLongView};
constexpr uint32_t kSvcShowActiveStaff = 32918;
constexpr uint32_t kSvcShowErrorMeasures = 32960;
constexpr uint32_t kSvcPartNamesFirst = 63539;
constexpr uint32_t kSvcPartNamesLast = 63542;
constexpr uint32_t kSvcLyricsShow = 63543;
constexpr uint32_t kSvcLyricsHide = 63544;
constexpr uint32_t kSvcImageInfo = 32815;
constexpr uint32_t kSvcAssociateImages = 32814;
constexpr uint32_t kSvcScanZoomFirst = 285;
constexpr uint32_t kSvcScanZoomLast = 287;
constexpr uint32_t kSvcScanShow = 288;
constexpr uint32_t kSvcAddEmptyPages = 906;

// Playback and voices.
constexpr uint32_t kSvcPlayAsWritten = 32770;
constexpr uint32_t kSvcVoiceColor = 32839;
// Five commands for voices 1 to 5, a voice being the command less 299. The voice menu offers the
// first four of them, as the count of items below says.
constexpr uint32_t kSvcVoiceFirst = 300;
constexpr uint32_t kSvcVoiceLast = 304;
constexpr int kSvcVoiceItems = 4;
// The three commands stand for modes 0, 1 and 2, found by subtracting 115. They fit in the two low
// bits that the mask below cuts out of the display flags.
constexpr uint32_t kSvcColouringFirst = 115;
constexpr uint32_t kSvcColouringLast = 117;
constexpr uint32_t kSvcVoiceVisibility = 33189;
constexpr uint32_t kSvcControllerStyleFirst = 32980;
constexpr uint32_t kSvcControllerStyleLast = 32983;
constexpr uint32_t kSvcVelocityGraph = 32988;
constexpr uint32_t kSvcTempoGraph = 32989;
constexpr uint32_t kSvcColouringMask = 3;
constexpr uint32_t kSvcVoiceText = 24696;

// Printing.
constexpr uint32_t kSvcPrint = 57607;
constexpr uint32_t kSvcPrintDirect = 57608;
constexpr uint32_t kSvcSaveAsPdf = 34106;
constexpr uint32_t kSvcPrintPreview = 34109;
constexpr uint32_t kSvcClosePreview = 33199;
constexpr uint32_t kSvcPageSetup = 32818;
// This command is also in the list the editor runs as they are, so it is handled in that branch
// and needs no case of its own; the name serves the layout check made after it.
constexpr uint32_t kSvcFormatScore = 32947;

// The range is half open: last points one past the final entry, and so it can also mean that
// nothing was found.
bool IsOneOf(uint32_t command, const uint32_t* first, const uint32_t* last) {
  return std::find(first, last, command) != last;
}

// May be null, so the callers test it and fall back to a default or leave the option unchanged.
IPropertiesOwner* Settings() {
  return GetProgramOptions();
}

// The mode shares its setting with other display flags, so only the two low bits count: flags of
// 0x0D give mode 1. Without settings the mode is 0.
uint32_t ColouringMode() {
  const IPropertiesOwner* settings = Settings();
  return settings ? settings->GetSettingDword(nv::opt::kScoreViewDisplayFlags) & kSvcColouringMask
                  : 0;
}

void RefreshPaletteCursor() {
  nv::ThePaletteSet().RefreshCursor(false, false, false);
}

// A command the image pane receives belongs to the score pane below it;
// null for a view that is not an image pane with a score pane.
CNotevander4View* ScorePaneBelow(CNotevander4View& view) {
  // A score pane gets null and handles its commands itself. The test against the view itself at
  // the end keeps a forwarded command from being sent back to the same view without end.
  if (!view.IsImagePane()) return nullptr;
  CEMFFrame* frame = CEMFFrame::Containing(&view);
  CNotevander4View* twin = frame ? frame->GetScoreView() : nullptr;
  return twin != &view ? twin : nullptr;
}

// One item of the voice menu: the check mark, "Voice n" and the voice's
// colour in a sunken square at the right end; highlighted under the
// pointer.
class CVoiceMenuItem : public CMenuItemWidget {
 public:
  CVoiceMenuItem(int voice, bool checked, QAction& action, QMenu& menu)
      : CMenuItemWidget(action, menu), m_voice(voice), m_checked(checked) {
    const int text = fontMetrics().horizontalAdvance(Text()) + 8;
    // The widget has a fixed size, so the width must hold all that paintEvent places. With text 40
    // wide it is 18 + 48 + 14 + 12 = 92; painting takes 2 off each side and leaves 88 - 18 - 14 -
    // 4 = 52 for the text. Change the two together.
    setFixedSize(kMark + text + kSquare + 12, std::max(22, fontMetrics().height() + 8));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    FillBackground(painter);
    const QPalette& colours = palette();
    const QRect inner = rect().adjusted(2, 2, -2, -2);
    const QColor ink = IsHighlighted() ? colours.highlightedText().color() : colours.text().color();
    if (m_checked) {
      // The check mark, as the menus draw theirs.
      const QPointF middle(inner.left() + kMark / 2.0, inner.center().y());
      // Smoothing is on for the slanted strokes of the check mark only. It is turned off again
      // before the square, whose one-pixel edges would otherwise blur.
      painter.setRenderHint(QPainter::Antialiasing, true);
      painter.setPen(QPen(ink, 2));
      painter.drawPolyline(
          QPolygonF({middle + QPointF(-5, 0), middle + QPointF(-1.5, 4), middle + QPointF(5, -4)}));
      painter.setRenderHint(QPainter::Antialiasing, false);
    }
    painter.setPen(ink);
    painter.drawText(QRect(inner.left() + kMark, inner.top(), inner.width() - kMark - kSquare - 4,
                           inner.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, Text());
    const QRect square(inner.right() - kSquare, inner.center().y() - kSquare / 2, kSquare, kSquare);
    // Filled before the edges are drawn, because the edge lines lie on the square's own outermost
    // pixels and the fill would cover them.
    painter.fillRect(square, Colour());
    // The sunken edge: dark above and left, light below and right.
    painter.setPen(colours.dark().color());
    painter.drawLine(square.topLeft(), square.topRight());
    painter.drawLine(square.topLeft(), square.bottomLeft());
    painter.setPen(colours.light().color());
    painter.drawLine(square.bottomLeft(), square.bottomRight());
    painter.drawLine(square.topRight(), square.bottomRight());
  }

 private:
  static constexpr int kMark = 18;
  static constexpr int kSquare = 14;
  QString Text() const {
    return QString::fromStdString(
        nv::FormatPrintf(nv::LoadResString(kSvcVoiceText).c_str(), m_voice));
  }
  QColor Colour() const {
    const IPropertiesOwner* settings = Settings();
    // The voice colours are consecutive option numbers starting at voice 1, so voice 3 reads the
    // first number plus 2. Without settings the value is 0, which is black.
    return ColorRefToQColor(settings ? settings->GetPrefDword(nv::opt::kColourVoice1 + m_voice - 1)
                                     : 0);
  }

  int m_voice;
  bool m_checked;
};

}  // namespace

// Returns true when the command belongs to this view, even if there was nothing to do, and false
// when it is unknown or there is no score or edit context. Ranges of commands are tried first and
// single commands in the switch after them. Some commands call this method again with another
// command, so a branch must leave the state consistent before it does so.
bool CNotevander4View::OnViewCommand(uint32_t command) {
  if (CNotevander4View* twin = ScorePaneBelow(*this)) return twin->OnViewCommand(command);
  CScore* score = GetScore();
  CScoreEditContext* context = GetEditContext();
  if (!score || !context) return false;
  nv::CPaletteSet& palettes = nv::ThePaletteSet();
  const auto refresh = [this] { m_document.UpdateAllViews(nullptr, kHintRefresh, nullptr); };
  // The layout comes first so that the views draw the new one. Both helpers refer to locals of
  // this call and must not be kept for later use.
  const auto relayoutAndRefresh = [score, &refresh] {
    score->RelayoutParts(nullptr);
    refresh();
  };
  CNotevander4App* app = CNotevander4App::Get();
  // Done ahead of every branch, so that the editor operations below already have the application's
  // clipboard when they run.
  if (app) context->SetClipboard(&app->GetScoreClipboard());

  if (IsOneOf(command, std::begin(kSvcEditorCommands), std::end(kSvcEditorCommands))) {
    // Read before the editor runs, since the command itself may change the answer; the check after
    // formatting needs the state from before.
    const bool recognised = IsLayoutRecognised();
    context->OnCommand(command);
    refresh();
    // Formatting may give up the recognised layout.
    if (command == kSvcFormatScore) CheckRecognisedLayout(recognised);
    return true;
  }
  if (command >= kSvcOssiaFirst && command <= kSvcOssiaLast) {
    // The ossia commands act at a point, not on the selection. It is the place OnContextClick
    // stored when the menu opened, converted from device units at the present zoom, so the zoom
    // must not change between the two.
    TScaledPoint anchor;
    anchor.SetFromDevice(CPoint(m_contextAnchor.x(), m_contextAnchor.y()), GetZoom());
    context->OnCommand(command, 0, &anchor);
    viewport()->update();
    refresh();
    return true;
  }
  if (command >= kSvcPartNamesFirst && command <= kSvcPartNamesLast) {
    // The offset from the first command is the stored value, so 63541 stores 2. The choice belongs
    // to the document and not to the program, hence the modified flag below.
    m_document.SetPrefInt(nv::opt::kPartNames, static_cast<int32_t>(command - kSvcPartNamesFirst));
    refresh();
    m_document.SetModifiedFlag();
    return true;
  }
  if (const auto* mode = std::find(std::begin(kSvcViewModes), std::end(kSvcViewModes), command);
      mode != std::end(kSvcViewModes)) {
    // The position in the table is the mode itself, so the order of its entries must follow the
    // mode numbers: Facing is found at index 2.
    const int viewMode = static_cast<int>(mode - std::begin(kSvcViewModes));
    CEMFFrame* frame = CEMFFrame::Containing(this);
    CZoomWnd* scanView = CZoomWnd::Find();
    // Leaving the long view undoes what entering it did, but only if entering it brought up the
    // Scan View window, that window is still visible and the frame still has one row. The command
    // then works as a toggle: it hides the window and splits the frame again. A window opened by
    // hand stays.
    if (viewMode != 3 && m_longViewShowsScan && scanView && scanView->isVisible() && frame &&
        frame->GetRowCount() == 1)
      OnViewCommand(kSvcScanShow);
    m_longViewShowsScan = false;
    score->SetViewMode(viewMode);
    if (CMainFrame* main = CMainFrame::Get(); main && main->GetStatusBar())
      main->GetStatusBar()->SetPagingMode(nv::score_menu::PagingIconOfViewMode(viewMode));
    // With two rows the page image has its own pane. Entering the long view swaps that pane for
    // the Scan View window, and the flag set here records that the view did so, for the test above
    // when the mode changes next.
    if (viewMode == 3 && frame && frame->GetRowCount() == 2 && scanView && !scanView->isVisible()) {
      OnViewCommand(kSvcScanShow);
      m_longViewShowsScan = true;
    }
    viewport()->update();
    refresh();
    return true;
  }
  if (command >= kSvcScanZoomFirst && command <= kSvcScanShow) {
    CZoomWnd* scanView = CZoomWnd::Find();
    if (!scanView) return true;
    CEMFFrame* frame = CEMFFrame::Containing(this);
    // The image is shown either in the window or in the upper pane. Hiding the window therefore
    // splits a one-row frame in half, and showing it further down deletes row 0 of a two-row
    // frame.
    if (command == kSvcScanShow && scanView->isVisible()) {
      scanView->hide();
      // The page image moves into the image pane.
      if (frame && frame->GetRowCount() == 1) frame->SplitRow(frame->height() / 2);
      return true;
    }
    // The zoom commands set scale 0, 1 or 2, so 286 sets 1, and then go on to show the window if
    // it is hidden. Only the show command can hide it.
    if (command != kSvcScanShow) scanView->SetScale(static_cast<int>(command - kSvcScanZoomFirst));
    if (!scanView->isVisible()) {
      if (frame && frame->GetRowCount() == 2) frame->DeleteRow(0);
      scanView->show();
    }
    return true;
  }
  if (command >= kSvcVoiceFirst && command <= kSvcVoiceLast) {
    // Command 300 selects voice 1 and 304 voice 5. The buttons are then set from the voice the
    // context reports, not from the command. The views are not refreshed here.
    context->SetCurrentVoice(static_cast<int>(command - (kSvcVoiceFirst - 1)));
    if (CMainFrame* main = CMainFrame::Get())
      main->SetVoiceButtons(context->GetCurrentVoice(), ColouringMode() != 0);
    return true;
  }
  if (command >= kSvcColouringFirst && command <= kSvcColouringLast) {
    if (IPropertiesOwner* settings = Settings()) {
      // The other display flags must survive, so the two low bits are cleared before the new mode
      // is added. With flags 0x0D and command 117 the result is 0x0C + 2 = 0x0E.
      const uint32_t flags = settings->GetSettingDword(nv::opt::kScoreViewDisplayFlags);
      settings->SetSettingDword(nv::opt::kScoreViewDisplayFlags,
                                (flags & ~kSvcColouringMask) + (command - kSvcColouringFirst));
    }
    if (CMainFrame* main = CMainFrame::Get())
      main->SetVoiceButtons(context->GetCurrentVoice(), ColouringMode() != 0);
    refresh();
    return true;
  }
  if (command >= kSvcControllerStyleFirst && command <= kSvcControllerStyleLast) {
    const int style = static_cast<int>(command - kSvcControllerStyleFirst);
    // The low four bits of the display byte hold the style and the high four the kind of graph, so
    // only the low part is compared. The style is the offset from the first command: 32982 means
    // 2.
    if (style != (context->GetControllerDisplay() & 0x0F)) context->SetControllerDisplay(style);
    refresh();
    return true;
  }
  switch (command) {
    case kSvcCut:
      context->CutSelection();
      refresh();
      return true;
    case kSvcCopy:
      // The selection's marks went: the pages are drawn again.
      context->CopySelection();
      refresh();
      return true;
    case kSvcPaste:
    case kSvcPasteReplace: {
      // The paste itself happens at the next click.
      if (app) app->GetScoreClipboard().SetShowDialog(true);
      const uint32_t bit = command == kSvcPaste ? kPasteInsert : kPasteReplace;
      // Choosing the same paste again while it is armed leaves it armed; choosing the other kind
      // arms that one instead.
      if (!(palettes.GetModeFlags() & bit)) {
        palettes.ArmPaste(bit);
        RefreshPaletteCursor();
      }
      refresh();
      return true;
    }
    case kSvcSelectAll:
      context->SelectAll(-1, -1, -1);
      refresh();
      return true;
    case kSvcDelete:
      context->DeleteSelection();
      relayoutAndRefresh();
      return true;
    case kSvcSystemManager:
    case kSvcSpacing:
    case kSvcRelink:
      // The dialogs update every view themselves; "Apply to New" makes its
      // document through the application.
      if (command == kSvcSystemManager)
        RunSystemManagerCommand(*context, this, CNotevander4App::Get(), m_systemManagerFromSummary);
      else if (command == kSvcSpacing)
        RunSpacingCommand(*context, this);
      else
        RunRelinkCommand(*context, this);
      viewport()->update();
      return true;
    case kSvcTextStyles: {
      RunScoreTextStylesCommand(*score, context->GetOperationManager(), this);
      score->RelayoutParts(nullptr);
      viewport()->update();
      return true;
    }
    case kSvcGuitarChordLibrary:
      // The scale and tonality form are the document's: its chords follow.
      RunGuitarChordLibraryBrowser(&m_document, this);
      relayoutAndRefresh();
      return true;
    case kSvcShowActiveStaff:
      if (IPropertiesOwner* settings = Settings())
        settings->SetPrefBool(nv::opt::kShowActiveStaff,
                              !settings->GetPrefBool(nv::opt::kShowActiveStaff));
      refresh();
      return true;
    case kSvcShowErrorMeasures:
      m_document.SetPrefBool(nv::opt::kDisplayRhythmicErrors,
                             !m_document.GetPrefBool(nv::opt::kDisplayRhythmicErrors));
      refresh();
      return true;
    case kSvcLyricsShow:
    case kSvcLyricsHide:
      // Hiding stores 1 and showing stores 0. The parts are laid out again here, where the switch
      // for error measures above needs only a refresh.
      m_document.SetPrefInt(nv::opt::kLyricAppearance, command == kSvcLyricsHide ? 1 : 0);
      relayoutAndRefresh();
      return true;
    case kSvcImageInfo: {
      std::string file;
      int page = 0;
      // Without image information for the current place no dialog opens, yet the command still
      // counts as handled.
      if (context->GetImageInfo(file, page)) nv::LoadImageFileDialogHelper(file, page, this);
      return true;
    }
    case kSvcPlayAsWritten:
      // Only the value 1 counts as on: 1 becomes 0, and anything else becomes 1. The timings, the
      // MIDI bars and the position are then brought up to date in turn before the views are drawn.
      m_document.SetPrefInt(nv::opt::kLockToTimeSignature,
                            m_document.GetPrefInt(nv::opt::kLockToTimeSignature) == 1 ? 0 : 1);
      score->RecomputeAllTimings();
      score->UpdateAllMidiBars();
      context->RefreshPosition();
      refresh();
      return true;
    case kSvcVoiceColor:
      // The colouring mode is armed before the menu opens and is not taken back here if the menu
      // closes without a choice.
      if (!(palettes.GetModeFlags() & kVoiceColouring)) {
        palettes.SetModeFlags(kModeMask, kVoiceColouring);
        RefreshPaletteCursor();
      }
      ShowVoiceMenu();
      return true;
    case kSvcVoiceVisibility:
      // Any colouring mode other than 0 goes to 0, and 0 goes to 1, so mode 2 is not restored by
      // switching twice. The nested call stores the mode, sets the voice buttons and refreshes.
      return OnViewCommand(ColouringMode() != 0 ? kSvcColouringFirst : kSvcColouringFirst + 1);
    case kSvcVelocityGraph:
    case kSvcTempoGraph: {
      const int kind = command == kSvcVelocityGraph ? CScoreEditContext::kVelocityGraph
                                                    : CScoreEditContext::kTempoGraph;
      const uint8_t display = context->GetControllerDisplay();
      // The kind is in the high four bits: 0x12 is kind 1 with style 2. Asking for the other graph
      // switches to it and, if it would be invisible, gives it the line view. Asking for the graph
      // already chosen toggles it instead.
      if ((display >> 4) != kind) {
        if (kind == CScoreEditContext::kVelocityGraph)
          context->ShowVelocityController();
        else
          context->ShowTempoController();
        if (context->IsControllerInvisible())
          context->SetControllerDisplay(CScoreEditContext::kLineView);
      } else {
        // Here the line view becomes invisible, and every other style, invisible included, becomes
        // the line view.
        context->SetControllerDisplay(context->IsControllerLineView()
                                          ? CScoreEditContext::kInvisible
                                          : CScoreEditContext::kLineView);
      }
      refresh();
      RefreshPaletteCursor();
      return true;
    }
    case kSvcPrint: PrintScore(); return true;
    case kSvcPrintDirect: nv::print::PrintScoreDirect(*score, this); return true;
    case kSvcSaveAsPdf: PrintToPdf(); return true;
    case kSvcPrintPreview: EnterPrintPreview(); return true;
    case kSvcClosePreview: ClosePrintPreview(); return true;
    case kSvcPageSetup: RunPageSetupInPreview(); return true;
    default: return false;
  }
}

// Has to agree with the ranges and numbers OnViewCommand uses. The result says whether the command
// is known here, not whether it is enabled; a known command without a score still returns true, as
// a rule with enabled set to false. Both output values may be changed even when the result is
// false.
bool CNotevander4View::OnUpdateViewCommand(uint32_t command, bool& enabled, bool& checked) {
  if (CNotevander4View* twin = ScorePaneBelow(*this))
    return twin->OnUpdateViewCommand(command, enabled, checked);
  // While the preview is on, its pages neither grow nor show as one line.
  if (IsPrintPreviewOn() && (command == kSvcLongView || command == kSvcAddEmptyPages)) {
    // Answered before the general tests, because the long view would otherwise be reported by its
    // usual rule further down.
    enabled = checked = false;
    return true;
  }
  CScore* score = GetScore();
  CScoreEditContext* context = GetEditContext();
  checked = false;
  // The starting value for the branches below, which mostly narrow it with further conditions. It
  // also guards them: a later test that follows it in the same condition may use the score and
  // context freely.
  enabled = score && context;
  const uint32_t mode = nv::ThePaletteSet().GetModeFlags();
  if (IsOneOf(command, std::begin(kSvcEditorCommands), std::end(kSvcEditorCommands))) {
    // Starts as true, so a command the editor gives no answer for stays enabled as long as there
    // is a score.
    bool editorEnabled = true;
    if (context && context->OnUpdateCommand(command, editorEnabled))
      enabled = enabled && editorEnabled;
    return true;
  }
  if (command >= kSvcOssiaFirst && command <= kSvcOssiaLast) {
    bool editorEnabled = true;
    // Only the last of the three commands needs the current staff to be an ossia; the other two
    // ask for no more than a score.
    if (context && command == kSvcOssiaLast) editorEnabled = context->IsCurrentStaffOssia();
    enabled = enabled && editorEnabled;
    return true;
  }
  if (command >= kSvcPartNamesFirst && command <= kSvcPartNamesLast) {
    checked = m_document.GetPrefInt(nv::opt::kPartNames) ==
              static_cast<int32_t>(command - kSvcPartNamesFirst);
    return true;
  }
  if (const auto* viewMode = std::find(std::begin(kSvcViewModes), std::end(kSvcViewModes), command);
      viewMode != std::end(kSvcViewModes)) {
    checked = score && score->GetViewMode() == viewMode - std::begin(kSvcViewModes);
    return true;
  }
  if (command >= kSvcScanZoomFirst && command <= kSvcScanShow) {
    CZoomWnd* scanView = CZoomWnd::Find();
    // Replaces the score test: these commands depend only on whether the Scan View window exists.
    enabled = scanView != nullptr;
    if (!scanView) return true;
    if (command == kSvcScanShow)
      checked = scanView->isVisible();
    else
      checked =
          scanView->GetState().IsScaleChecked(static_cast<int>(command - kSvcScanZoomFirst)) != 0;
    return true;
  }
  if (command >= kSvcVoiceFirst && command <= kSvcVoiceLast) {
    checked =
        context && context->GetCurrentVoice() == static_cast<int>(command - (kSvcVoiceFirst - 1));
    return true;
  }
  if (command >= kSvcColouringFirst && command <= kSvcColouringLast) {
    // At most one of the three is checked. A stored value of 3 matches none of them.
    checked = ColouringMode() == command - kSvcColouringFirst;
    return true;
  }
  if (command >= kSvcControllerStyleFirst && command <= kSvcControllerStyleLast) {
    checked =
        context && (context->GetControllerDisplay() & 0x0F) == command - kSvcControllerStyleFirst;
    return true;
  }
  switch (command) {
    case kSvcCut:
    case kSvcCopy:
    case kSvcPaste:
    case kSvcPasteReplace:
    case kSvcDelete:
    case kSvcSelectAll:
    case kSvcTextStyles:
    case kSvcGuitarChordLibrary:
    case kSvcSystemManager:
    case kSvcSpacing:
    case kSvcRelink:
    case kSvcAssociateImages: return true;
    case kSvcShowErrorMeasures:
      checked = m_document.GetPrefBool(nv::opt::kDisplayRhythmicErrors);
      return true;
    case kSvcShowActiveStaff:
      checked = Settings() && Settings()->GetPrefBool(nv::opt::kShowActiveStaff);
      return true;
    case kSvcLyricsShow:
    case kSvcLyricsHide:
      checked =
          m_document.GetPrefInt(nv::opt::kLyricAppearance) == (command == kSvcLyricsHide ? 1 : 0);
      return true;
    // The order matters: enabled is true only with a context, so the call is never made through a
    // null pointer. The page setup case below guards the score in the same way.
    case kSvcImageInfo: enabled = enabled && context->CanShowImageInfo(); return true;
    case kSvcPlayAsWritten:
      checked = m_document.GetPrefInt(nv::opt::kLockToTimeSignature) == 1;
      return true;
    case kSvcVoiceColor:
      checked = (mode & kVoiceColouring) != 0;
      // Voice colours can be assigned only in colouring mode 1, the mode that the voice visibility
      // command switches on.
      enabled = enabled && ColouringMode() == 1;
      return true;
    case kSvcVoiceVisibility: return true;
    case kSvcVelocityGraph:
    case kSvcTempoGraph: {
      const int kind = command == kSvcVelocityGraph ? CScoreEditContext::kVelocityGraph
                                                    : CScoreEditContext::kTempoGraph;
      // Both halves of the display byte count: the graph must be of this kind and also visible.
      // One that is chosen but invisible shows no check mark.
      checked = context && (context->GetControllerDisplay() >> 4) == kind &&
                !context->IsControllerInvisible();
      return true;
    }
    case kSvcPrint:
    case kSvcPrintDirect:
    case kSvcSaveAsPdf:
    case kSvcClosePreview: return true;
    case kSvcPrintPreview: enabled = enabled && !IsPrintPreviewOn(); return true;
    case kSvcPageSetup: enabled = enabled && score->GetPartCount() > 0; return true;
    default: return false;
  }
}

// False leaves the click to the caller. Once the mode allows a menu the click is taken, even if
// the menu cannot be loaded or there is no main window.
bool CNotevander4View::OnContextClick(QPoint logical, QPoint global) {
  const nv::CPaletteSet& palettes = nv::ThePaletteSet();
  if (!nv::score_menu::ShowsContextMenu(palettes.GetModeFlags(), palettes.GetCurrentTool()))
    return false;
  // Stored before the menu runs, because the ossia commands chosen from it read this point.
  m_contextAnchor = logical;
  const nv::TMenuTemplate* resource = nv::LoadMenuTemplate(nv::score_menu::kContextMenu);
  CMainFrame* main = CMainFrame::Get();
  if (!resource || resource->root.items.empty() || !main) return true;
  QMenu menu(this);
  // The items go to the main window, which gives them to this view first
  // and sets their states before the menu shows.
  main->FillMenu(menu, resource->root.items.front(), false);
  menu.exec(global);
  return true;
}

// Opens the list of voices under the voice colour button. A choice goes through OnViewCommand, so
// it has the same effect as the voice command itself.
void CNotevander4View::ShowVoiceMenu() {
  CScoreEditContext* context = GetEditContext();
  if (!context) return;
  QMenu menu(this);
  for (int voice = 1; voice <= kSvcVoiceItems; ++voice) {
    // The menu is the action's parent and the action owns the widget set on it, so all of them go
    // when the local menu is destroyed.
    auto* action = new QWidgetAction(&menu);
    action->setText(QString::number(voice));
    action->setData(voice);
    action->setDefaultWidget(
        new CVoiceMenuItem(voice, context->GetCurrentVoice() == voice, *action, menu));
    // Voice 1 gives 300 and voice 4 gives 303, the reverse of the sum in OnViewCommand. The number
    // is captured by value, since it changes with each pass of the loop.
    const uint32_t command = kSvcVoiceFirst + static_cast<uint32_t>(voice) - 1;
    connect(action, &QAction::triggered, this, [this, command] { OnViewCommand(command); });
    menu.addAction(action);
  }
  QPoint at(0, 0);
  if (CMainFrame* main = CMainFrame::Get()) {
    const CRect button = main->GetVoiceColorButtonRect();
    // An empty rectangle means there is no button to hang the menu from; the menu then opens at
    // the screen's origin.
    if (button.right > button.left) at = QPoint(button.left, button.bottom);
  }
  // Waits until the menu closes, which keeps the local menu and its actions alive while a choice
  // is carried out.
  menu.exec(at);
}
