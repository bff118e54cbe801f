/*
 * Builds the main window's menus, bars, keys and palettes from the resources and ties them to
 * commands by number. A command goes through OnCommand, which offers it to the active view, its
 * frame and its document before the main window; UpdateCommandUI asks a similar chain for the
 * enabled and checked state, driven by a timer, by opening menus and by window changes. The
 * actions are kept by command in m_actions, where a menu item and a button may share a number.
 * Activating a document window switches menus, palettes, bar layout and status panes to its kind.
 * Opening, numbering, cascading and closing those windows is done here too.
 */
#include "app/ui/main_frame.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include "app/command_reach.h"
#include "app/frame_layout.h"
#include "app/notevander4_app.h"
#include "app/notevander4_doc.h"
#include "app/profile_spec.h"
#include "app/resource_ids.h"
#include "app/ui/about_box.h"
#include "app/ui/app_commands.h"
#include "app/ui/child_frame.h"
#include "app/ui/command_labels.h"
#include "app/ui/mini_console.h"
#include "app/ui/palette_bars.h"
#include "app/ui/score_view.h"
#include "app/ui/score_view_commands.h"
#include "app/ui/status_bar.h"
#include "app/ui/undo_redo_dialog.h"
#include "app/ui/voice_button_faces.h"
#include "app/undo_list.h"
#include "dialogs/ui/guitar_chord_dlg.h"
#include "dialogs/ui/instrument_settings_dlg.h"
#include "editor/palette_set.h"
#include "history/undo_history.h"
#include "imaging/image_commands.h"
#include "imaging/image_tools.h"
#include "midi/model/midi.h"
#include "midi/playback/midi_playback.h"
#include "midi/playback/midi_port_manager.h"
#include "midi/ui/midi_device_dialog.h"
#include "model/score.h"
#include "options/option_ids.h"
#include "options/property_dialog_hook.h"
#include "platform/command_resources.h"
#include "platform/profile_store.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "platform/ui/main_wnd.h"
#include "render/text_style_measure.h"

namespace {

QString Text(uint32_t id) {
  return QString::fromStdString(nv::LoadResString(id));
}

// The local files among dropped or pasted URLs.
QStringList LocalFiles(const QMimeData* data) {
  // Null data and data without URLs both give an empty list, which dragEnterEvent takes as nothing
  // to open.
  QStringList files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) files.push_back(url.toLocalFile());
  return files;
}

// Commands the frame itself handles.
constexpr uint32_t kFileOpen = 57601;
constexpr uint32_t kFileSave = 57603;
constexpr uint32_t kFileSaveAs = 57604;
constexpr uint32_t kAppExit = 57665;
constexpr uint32_t kWindowCascade = 57650;
// Marks the Window menu's entries of open windows, which are made anew
// whenever the menu opens.
constexpr char kWindowListEntry[] = "windowListEntry";
constexpr uint32_t kWindowTile = 57651;
constexpr uint32_t kMidiDevicesCommand = 22433;
constexpr uint32_t kPaletteMenu = nv::score_menu::kScoreMenu;
constexpr uint32_t kImageMenu = 130;
constexpr uint32_t kAboutCommand = 57664;
constexpr uint32_t kTaskWindowCommand = 32899;
constexpr uint32_t kResetToolsAndPalettes = 32928;
constexpr uint32_t kToggleStatusBar = 59393;
// The VAZ bar's voice buttons.
constexpr uint32_t kVoiceVisibility = 33189;
constexpr uint32_t kVoiceColor = 32839;
constexpr int kVoiceCount = 4;
// The colouring mode of the score views' display flags: 0 black voices.
constexpr uint32_t kColouringModeMask = 3;
// How often the bars' buttons follow their commands' state.
constexpr int kBarUpdateMs = 250;

// The mini console's transport buttons and the command of the active
// window's score document each one runs.
struct TConsoleButton {
  uint32_t button;
  uint32_t documentCommand;
};
constexpr uint32_t kConsolePlayPause = 1173;
constexpr uint32_t kConsoleRecord = 1174;
// OnConsoleCommand translates the first number into the second: button 1172 runs 32870 on the
// active score document. The buttons need their own numbers because UpdateConsoleCommand gives
// them rules that differ from those of the document's commands.
constexpr TConsoleButton kConsoleButtons[] = {
    {1171, 32871},  // jump to the beginning
    {1172, 32870},  // stop
    {kConsolePlayPause, 32869},
    {kConsoleRecord, 22442},  // start recording on the play command
};

const TConsoleButton* FindConsoleButton(uint32_t command) {
  for (const TConsoleButton& entry : kConsoleButtons)
    if (entry.button == command) return &entry;
  return nullptr;
}

// The narrow list buttons beside Undo and Redo on the main tool bar.
struct TUndoListButton {
  uint32_t button;
  uint32_t listCommand;
};
// The first number is the button the arrow stands beside, the second the command the arrow sends.
// AddUndoListButton uses the pair to build the arrow, ShowUndoRedoList to check that it was asked
// for Undo or Redo.
constexpr TUndoListButton kUndoListButtons[] = {
    {static_cast<uint32_t>(nv::kUndoCommandId), 34110},
    {static_cast<uint32_t>(nv::kRedoCommandId), 34111},
};

// The bars: their resource (tool bar template) or title, and the command
// that toggles them.
struct TBarInfo {
  nv::MainBar bar;
  // Names the tool bar template and also forms the bar's object name, such as "Bar500". Qt's
  // saveState and restoreState recognise a bar by that name, so a changed number makes stored
  // arrangements lose the bar.
  uint32_t barId;
  uint32_t title;
  // 0 for a bar that has no toggling command, as the print preview bar.
  uint32_t toggle;
};
constexpr TBarInfo kBarInfo[] = {
    {nv::kBarNavigator, 505, 64, 32912},
    {nv::kBarMain, 500, 65, 59392},
    {nv::kBarMiniConsole, 501, 110, 32935},
    {nv::kBarVaz, 502, 66, 32838},
    {nv::kBarTextAndControllers, 506, 95, 32930},
    {nv::kBarImage, 504, 67, 32799},
    {nv::kBarMidi, 503, 113, 32929},
    {nv::kBarPrintPreview, 507, 367, 0},
};

}  // namespace

// The order of the steps matters. The bars must exist before their voice faces are set and before
// m_defaultState is taken, and the layouts start only after that.
CMainFrame::CMainFrame() : m_layouts(*this) {
  setWindowTitle(Text(IDR_MAINFRAME));
  setObjectName("MainFrame");
  resize(1024, 768);
  m_mdiArea = new QMdiArea(this);
  m_mdiArea->setViewMode(QMdiArea::SubWindowView);
  m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(m_mdiArea);
  connect(m_mdiArea, &QMdiArea::subWindowActivated, this, &CMainFrame::OnSubWindowActivated);
  m_statusBar = new CNVStatusBar([this](uint32_t command) {
    // The command waits for the event loop, so it runs after the status bar's own mouse handling
    // has returned. With this as the timer's context, a command still waiting is dropped if the
    // window goes first.
    QTimer::singleShot(0, this, [this, command] { OnCommand(command); });
  });
  // A pane whose command nobody runs yet stays unpressable.
  m_statusBar->SetCommandCheck([this](uint32_t command) { return IsCommandEnabled(command); });
  setStatusBar(m_statusBar);
  BuildMenus();
  BuildBars();
  BuildAccelerators();
  BuildPalettes();
  if (const CNotevander4App* app = CNotevander4App::Get())
    SetVoiceButtons(
        1, (app->GetSettingDword(nv::opt::kScoreViewDisplayFlags) & kColouringModeMask) != 0);
  else
    SetVoiceButtons(1, false);
  // Taken before the layouts are initialised, so it records the bars as BuildBars placed them.
  // ResetToolsAndPalettes goes back to this state.
  m_defaultState = saveState();
  m_layouts.Initialise();
  ShowPalettesForKind(0);
  ResetToolsAndPalettes();
  InstallPreferencesDialog(*this);
  CMidiPortManager::SetSettingsDialog(RunInstrumentSettingsDialog);
  CGuitarChordChunk::SetLibraryDialog(RunGuitarChordLibraryDialog);
  auto* barUpdate = new QTimer(this);
  connect(barUpdate, &QTimer::timeout, this, &CMainFrame::UpdateBarCommands);
  barUpdate->start(kBarUpdateMs);
}

CMainFrame::~CMainFrame() {
  // The palette set outlives the window; its bars go with it.
  if (m_palettes) nv::ThePaletteSet().SetWindows(nullptr);
  nv::SetPropertyDialogRunner({});
  // The constructor filled these hooks; they are emptied so that no dialog is asked for through
  // them once the window is gone.
  CMidiPortManager::SetSettingsDialog({});
  CGuitarChordChunk::SetLibraryDialog({});
}

CMainFrame* CMainFrame::Get() {
  // Null when there is no main window yet, or when it is of another class.
  return qobject_cast<CMainFrame*>(AfxGetMainWnd());
}

// ---- menus, bars and keys

void CMainFrame::FillMenu(QMenu& menu, const nv::TMenuItem& popup, bool lasting) {
  for (const nv::TMenuItem& item : popup.items) {
    switch (item.kind) {
      case nv::TMenuItem::kSeparator: menu.addSeparator(); break;
      case nv::TMenuItem::kPopup:
        FillMenu(*menu.addMenu(QString::fromStdString(item.text)), item, lasting);
        break;
      case nv::TMenuItem::kCommand: {
        const QString text = QString::fromStdString(item.text);
        // The resource text holds label and key in one string: "Open\tCtrl+O" gives the label
        // "Open" and the shortcut "Ctrl+O".
        QAction* action = menu.addAction(text.section('\t', 0, 0));
        if (text.contains('\t')) action->setShortcut(QKeySequence(text.section('\t', 1)));
        // The key is there to be shown beside the item. The window's QShortcut objects from
        // BuildAccelerators do the work; if the menu action listened in the whole window too, Qt
        // would find the key ambiguous and run neither.
        action->setShortcutContext(Qt::WidgetShortcut);
        const uint32_t command = item.command;
        LabelMenuItem(*action, command);
        action->setData(command);
        action->setVisible(nv::IsCommandOffered(command));
        connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
        // m_actions keeps bare pointers, so only actions that live as long as the window may enter
        // it. The palettes' context menu is filled on request and passes false, or its deleted
        // actions would stay in the table.
        if (lasting) m_actions.emplace(command, action);
        break;
      }
    }
  }
  // States are worked out afresh each time the menu opens. Items without a command in their data,
  // such as separators, submenus, recent files and window entries, are passed over.
  connect(&menu, &QMenu::aboutToShow, this, [this, &menu] {
    for (QAction* action : menu.actions())
      if (action->data().isValid()) UpdateCommandUI(*action, action->data().toUInt());
  });
}

void CMainFrame::BuildMenus() {
  const nv::TMenuTemplate* menu = nv::LoadMenuTemplate(IDR_MAINFRAME);
  if (!menu) return;
  QAction* windowMenu = nullptr;
  for (const nv::TMenuItem& popup : menu->root.items) {
    if (popup.kind != nv::TMenuItem::kPopup) continue;
    QMenu* sub = menuBar()->addMenu(QString::fromStdString(popup.text));
    FillMenu(*sub, popup);
    m_mainMenus.push_back(sub->menuAction());
    if (popup.FindCommand(kFileOpen)) m_fileMenu = sub;
    if (popup.FindCommand(kWindowCascade)) {
      windowMenu = sub->menuAction();
      // Connected after FillMenu's own handler on the same signal, so the command items are
      // updated first and the window entries are added afterwards.
      connect(sub, &QMenu::aboutToShow, this, [this, sub] { FillWindowList(*sub); });
    }
  }
  // The Window menu has to be found first, as the image menus are inserted in front of it. The
  // score menus are then appended behind all of these.
  BuildImageMenus(windowMenu);
  BuildScoreMenus();
  if (!m_fileMenu) return;
  connect(m_fileMenu, &QMenu::aboutToShow, this, [this] { FillRecentFiles(m_fileMenu); });
  FillRecentFiles(m_fileMenu);
}

// The score window's menu bar stands beside the main window's, hidden
// until a score window is active; it then replaces the main one.
void CMainFrame::BuildScoreMenus() {
  const nv::TMenuTemplate* menu = nv::LoadMenuTemplate(nv::score_menu::kScoreMenu);
  if (!menu) return;
  for (const nv::TMenuItem& popup : menu->root.items) {
    if (popup.kind != nv::TMenuItem::kPopup) continue;
    auto* sub = new QMenu(QString::fromStdString(popup.text), this);
    FillMenu(*sub, popup);
    QAction* action = menuBar()->addMenu(sub);
    action->setVisible(false);
    m_scoreMenus.push_back(action);
    if (popup.FindCommand(kFileOpen))
      connect(sub, &QMenu::aboutToShow, this, [this, sub] { FillRecentFiles(sub); });
    if (popup.FindCommand(kWindowCascade))
      connect(sub, &QMenu::aboutToShow, this, [this, sub] { FillWindowList(*sub); });
  }
}

// The two sets exchange places, so exactly one of them is visible. The image menus belong to
// neither set and are switched by ShowImageMenus.
void CMainFrame::ShowScoreMenus(bool show) {
  for (QAction* action : m_mainMenus) action->setVisible(!show);
  for (QAction* action : m_scoreMenus) action->setVisible(show);
}

// The image window's menus (all but its zoom menu, which the main window
// has) stand before the Window menu and show while an image window is
// active.
void CMainFrame::BuildImageMenus(QAction* before) {
  const nv::TMenuTemplate* menu = nv::LoadMenuTemplate(kImageMenu);
  if (!menu) return;
  for (const nv::TMenuItem& popup : menu->root.items) {
    // The popup that holds the first zoom command is left out, since the main window's own zoom
    // menu serves image windows as well.
    if (popup.kind != nv::TMenuItem::kPopup || popup.FindCommand(nv::imagecmd::kZoomFirst))
      continue;
    auto* sub = new QMenu(QString::fromStdString(popup.text), this);
    FillMenu(*sub, popup);
    // Without a Window menu to stand before, the image menus go to the end of the menu bar.
    QAction* action = before ? menuBar()->insertMenu(before, sub) : menuBar()->addMenu(sub);
    action->setVisible(false);
    m_imageMenus.push_back(action);
  }
}

void CMainFrame::ShowImageMenus(bool show) {
  for (QAction* action : m_imageMenus) action->setVisible(show);
}

void CMainFrame::BuildBars() {
  for (const TBarInfo& info : kBarInfo) {
    auto* bar = new QToolBar(Text(info.title), this);
    bar->setObjectName(QString("Bar%1").arg(info.barId));
    // A bar without a template is still created and entered in m_bars, just without buttons, so
    // its toggle command and the layouts go on working.
    if (const nv::TToolBarTemplate* buttons = nv::LoadToolBarTemplate(info.barId)) {
      for (const nv::TToolBarButton& button : buttons->buttons) {
        // Command 0 in the template stands for a separator.
        if (button.command == 0) {
          bar->addSeparator();
          continue;
        }
        QAction* action = bar->addAction(QString());
        LabelToolButton(*action, button.command);
        const uint32_t command = button.command;
        action->setData(command);
        action->setVisible(nv::IsCommandOffered(command));
        connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
        m_actions.emplace(command, action);
        if (info.bar == nv::kBarMain) AddUndoListButton(*bar, command);
      }
    }
    if (info.bar == nv::kBarMiniConsole)
      AddTempoSlider(*bar, [this](uint32_t command) { OnCommand(command); });
    if (info.bar == nv::kBarImage) AddPenWidthCombo(*bar);
    addToolBar(info.bar == nv::kBarNavigator ? Qt::LeftToolBarArea : Qt::TopToolBarArea, bar);
    m_bars[info.bar] = bar;
  }
  // Gives the menu items and buttons made so far their first state. The palettes do not exist yet
  // at this point, which is why UpdateCommandUI tests m_palettes before asking it.
  for (QAction* action : findChildren<QAction*>())
    if (action->data().isValid()) UpdateCommandUI(*action, action->data().toUInt());
}

// Called for each button of the main bar as it is added, so that the arrow lands directly to the
// right of its button. For commands other than Undo and Redo it adds nothing.
void CMainFrame::AddUndoListButton(QToolBar& bar, uint32_t command) {
  for (const TUndoListButton& entry : kUndoListButtons) {
    if (entry.button != command) continue;
    auto* action = new QAction(&bar);
    LabelToolButton(*action, entry.listCommand);
    action->setData(entry.listCommand);
    const uint32_t listCommand = entry.listCommand;
    connect(action, &QAction::triggered, this, [this, listCommand] { OnCommand(listCommand); });
    auto* arrow = new QToolButton(&bar);
    arrow->setDefaultAction(action);
    // An arrow only: the button beside it carries the symbol.
    arrow->setArrowType(Qt::DownArrow);
    arrow->setToolButtonStyle(Qt::ToolButtonIconOnly);
    arrow->setAutoRaise(true);
    // About half as wide as a normal button is high: a height of 24 gives 24 / 2 + 2 = 14 pixels.
    arrow->setFixedWidth(arrow->sizeHint().height() / 2 + 2);
    bar.addWidget(arrow);
    // The bar's own action list holds only the wrapper around the tool button, which has no
    // command in its data. UpdateBarCommands therefore finds this action through m_actions.
    m_actions.emplace(listCommand, action);
  }
}

CDialogUndoRedo* CMainFrame::GetUndoRedoList() {
  // The list window is made on first use and then kept. As a child of the main window it is
  // deleted along with it.
  if (!m_undoList)
    m_undoList = new CDialogUndoRedo(
        [this](int command, int times) { RunUndoRedoChoice(command, times); }, this);
  return m_undoList;
}

QWidget* CMainFrame::BarButton(nv::MainBar bar, uint32_t command) const {
  QToolBar* toolBar = GetBar(bar);
  if (!toolBar) return nullptr;
  // One command can have several actions, for instance a menu item and a button. The parent tells
  // them apart: an action made by the bar's addAction has the bar as its parent, and only such an
  // action has a button there.
  for (auto [it, end] = m_actions.equal_range(command); it != end; ++it)
    if (it->second->parent() == toolBar) return toolBar->widgetForAction(it->second);
  return nullptr;
}

// Sets the faces of two buttons: the visibility button shows whether voices are coloured, the
// colour button the colour of voice `state`. A state outside 1 to 4 changes the first button
// alone.
void CMainFrame::SetVoiceButtons(int state, bool coloured) {
  for (auto [it, end] = m_actions.equal_range(kVoiceVisibility); it != end; ++it)
    if (it->second->parent() == m_bars[nv::kBarVaz])
      it->second->setIcon(VoiceVisibilityFace(coloured));
  if (state < 1 || state > kVoiceCount) return;
  const CNotevander4App* app = CNotevander4App::Get();
  // The voices' colour options follow each other, so state 3 reads kColourVoice1 + 2. Without an
  // application object the colour is 0.
  const uint32_t colour = app ? app->GetPrefDword(nv::opt::kColourVoice1 + state - 1) : 0;
  for (auto [it, end] = m_actions.equal_range(kVoiceColor); it != end; ++it)
    if (it->second->parent() == m_bars[nv::kBarVaz]) it->second->setIcon(VoiceColorFace(colour));
}

CRect CMainFrame::GetVoiceColorButtonRect() const {
  const QWidget* button = BarButton(nv::kBarVaz, kVoiceColor);
  // An empty rectangle tells the caller that there is no visible button to place something beside.
  // Otherwise the result is in screen coordinates, with right and bottom one past the button.
  if (!button || !button->isVisible()) return {};
  const QPoint topLeft = button->mapToGlobal(QPoint(0, 0));
  return CRect(topLeft.x(), topLeft.y(), topLeft.x() + button->width(),
               topLeft.y() + button->height());
}

// Takes the Undo or Redo command itself, not the number of its arrow button, and answers false for
// other commands or without a document.
bool CMainFrame::ShowUndoRedoList(uint32_t command, CNotevander4Doc* document) {
  if (!document) return false;
  const TUndoListButton* entry = nullptr;
  for (const TUndoListButton& candidate : kUndoListButtons)
    if (candidate.button == command) entry = &candidate;
  if (!entry) return false;
  CUndoHistory& history = document->GetUndoHistory();
  const int undo = static_cast<int>(command) == nv::kUndoCommandId;
  const int count = undo ? history.CountUndoSteps() : history.CountRedoSteps();
  // The list hangs under the Undo (Redo) button; without a visible bar,
  // under the top left of the window.
  QPoint topLeft = mapToGlobal(QPoint(0, 0));
  QSize size(0, 0);
  if (QWidget* button = BarButton(nv::kBarMain, command); button && button->isVisible()) {
    topLeft = button->mapToGlobal(QPoint(0, 0));
    size = button->size();
  }
  // The list reports back only a command and a number of steps, so the document it was opened for
  // is remembered here. RunUndoRedoChoice uses it once, and CloseWindowsOf forgets it when the
  // document's windows go.
  m_undoListDocument = document;
  GetUndoRedoList()->Open(
      static_cast<int>(command), history.GetNameList(static_cast<int>(command)),
      CRect(topLeft.x(), topLeft.y(), topLeft.x() + size.width(), topLeft.y() + size.height()),
      count);
  return true;
}

void CMainFrame::RunUndoRedoChoice(int command, int times) {
  CNotevander4Doc* document = m_undoListDocument;
  // Cleared before anything else happens, so a choice cannot be applied a second time. A count of
  // 0 or less ends the matter without a change.
  m_undoListDocument = nullptr;
  if (!document || times <= 0) return;
  // The history takes the position in the list, counted from 0: undoing three steps passes 2.
  nv::RunUndoListChoice(document->GetUndoHistory(), command, times - 1);
  if (CScore* score = document->GetScore()) {
    // The steps may have changed the score, so its layout is prepared and computed anew before the
    // views are told to redraw.
    PrepareScoreLayout(*score);
    score->RelayoutParts(nullptr);
    score->RelayoutParts(nullptr);
  }
  UpdateAllViews(*document, 0, nullptr);
}

// The combo of pen widths sits beside the line-width button. Its items
// show a bar of the width and the number; the width itself is the first
// character of the item's data text.
void CMainFrame::AddPenWidthCombo(QToolBar& bar) {
  m_penWidthCombo = new QComboBox(&bar);
  m_penWidthCombo->setObjectName("PenWidthCombo");
  const nv::TCommandText text = nv::LoadCommandText(nv::imagecmd::kPenWidthCombo);
  m_penWidthCombo->setToolTip(QString::fromStdString(text.toolTip));
  m_penWidthCombo->setStatusTip(QString::fromStdString(text.name));
  m_penWidthCombo->setIconSize(QSize(40, 12));
  for (const int32_t width : nv::kPenWidths) {
    QPixmap picture(40, 12);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    // The picture is 12 pixels high, so the bar is cut at 10 and centred: width 4 is drawn from y
    // = 4, and width 20 is drawn 10 thick from y = 1. The number beside it still gives the true
    // width.
    const int thickness = std::min(width, 10);
    painter.fillRect(2, (12 - thickness) / 2, 36, thickness, Qt::black);
    m_penWidthCombo->addItem(QIcon(picture), QString::number(width), QString(QChar(width)));
  }
  // No width is selected at first. Setting the index from code does not send the activated signal
  // used below, so this does not run the command.
  m_penWidthCombo->setCurrentIndex(-1);
  QAction* after = FindAction(nv::imagecmd::kLineWidthPopup);
  const QList<QAction*> actions = bar.actions();
  const qsizetype at = actions.indexOf(after);
  // A widget is inserted before an action, so the one after the line-width button is needed: with
  // the button at position 4 the combo goes before action 5. If the button is missing from the bar
  // or stands last, the combo is appended.
  if (at >= 0 && at + 1 < actions.size())
    bar.insertWidget(actions[at + 1], m_penWidthCombo);
  else
    bar.addWidget(m_penWidthCombo);
  connect(m_penWidthCombo, &QComboBox::activated, this,
          [this](int) { OnCommand(nv::imagecmd::kPenWidthCombo); });
}

QToolButton* CMainFrame::GetLineWidthButton() const {
  QAction* action = FindAction(nv::imagecmd::kLineWidthPopup);
  QToolBar* bar = m_bars[nv::kBarImage];
  // Null too when the action found for the command does not belong to the image bar, as the bar
  // then has no widget for it.
  return action && bar ? qobject_cast<QToolButton*>(bar->widgetForAction(action)) : nullptr;
}

void CMainFrame::BuildAccelerators() {
  const nv::TAcceleratorTable* table = nv::LoadAcceleratorTable(IDR_MAINFRAME);
  if (!table) return;
  for (const nv::TAccelerator& key : table->keys) {
    // A command that is not offered gets no key, just as its menu items and buttons are hidden.
    if (!nv::IsCommandOffered(key.command)) continue;
    auto* shortcut = new QShortcut(QKeySequence(QString::fromStdString(key.keys)), this);
    const uint32_t command = key.command;
    connect(shortcut, &QShortcut::activated, this, [this, command] { OnCommand(command); });
  }
}

void CMainFrame::BuildPalettes() {
  // The palettes get two callbacks: one sends their commands through OnCommand, the other fills
  // their context menu from the popup of the score menu that contains command 16384.
  m_palettes = new CPaletteBars(
      this, [this](int command) { OnCommand(static_cast<uint32_t>(command)); },
      [this](QMenu& menu) {
        const nv::TMenuTemplate* resource = nv::LoadMenuTemplate(kPaletteMenu);
        if (const nv::TMenuItem* popup =
                resource ? resource->root.FindPopupContaining(16384) : nullptr)
          FillMenu(menu, *popup, false);
        for (QAction* action : menu.actions())
          if (action->data().isValid()) UpdateCommandUI(*action, action->data().toUInt());
      });
  nv::ThePaletteSet().SetWindows(m_palettes);
  // The new cursor goes to each pane of all open score windows, not just the active one, so a tool
  // looks the same wherever the mouse moves.
  connect(m_palettes, &CPaletteBars::cursorChanged, this, [this](const QCursor& cursor) {
    for (QMdiSubWindow* window : m_mdiArea->subWindowList())
      if (auto* frame = qobject_cast<CEMFFrame*>(window))
        for (int row = 0; row < frame->GetRowCount(); ++row)
          if (CNotevander4View* view = frame->GetPane(row)) view->viewport()->setCursor(cursor);
  });
  m_palettes->LoadLayout();
}

void CMainFrame::UpdateRehearsalImages() {
  if (m_palettes) m_palettes->UpdateRehearsalImages();
}

// The recent files as "&1 path" .. "&4 path" above Exit.
void CMainFrame::FillRecentFiles(QMenu* fileMenu) {
  // One list of actions serves both the main File menu and that of the score windows, so filling
  // one menu empties the other. That does no harm, as each is filled again when it opens.
  qDeleteAll(m_recentActions);
  m_recentActions.clear();
  QAction* exitAction = nullptr;
  if (fileMenu)
    for (QAction* action : fileMenu->actions())
      if (action->data().isValid() && action->data().toUInt() == kAppExit) exitAction = action;
  // The entries are placed relative to Exit; a menu without it loses the old entries and gets no
  // new ones.
  if (!exitAction) return;
  CNotevander4App* app = CNotevander4App::Get();
  const std::vector<std::string> files = app ? app->GetRecentFiles() : std::vector<std::string>();
  for (size_t i = 0; i < files.size(); ++i) {
    const QString label = QString("&%1 %2").arg(i + 1).arg(QString::fromStdString(files[i]));
    auto* action = new QAction(label, fileMenu);
    // The position in the recent list is kept, not the path. It fits the label because the entries
    // are rebuilt each time the menu opens.
    connect(action, &QAction::triggered, this, [i] {
      if (CNotevander4App* current = CNotevander4App::Get()) current->OpenRecentFile(i);
    });
    fileMenu->insertAction(exitAction, action);
    m_recentActions.push_back(action);
  }
  if (!m_recentActions.isEmpty()) {
    auto* separator = new QAction(fileMenu);
    separator->setSeparator(true);
    fileMenu->insertAction(exitAction, separator);
    // The separator is kept among the entries so that the next filling removes it too; otherwise
    // the menu would gain one at each opening.
    m_recentActions.push_back(separator);
  }
}

// The Window menu ends with the open document windows, numbered in the
// order they were opened, the active one checked; choosing one brings it
// to the front.
void CMainFrame::FillWindowList(QMenu& menu) {
  // actions() returns a copy of the list, so entries can be deleted while walking it. The property
  // keeps the menu's permanent items from being taken.
  for (QAction* action : menu.actions())
    if (action->property(kWindowListEntry).toBool()) delete action;
  const QList<QMdiSubWindow*> windows = m_mdiArea->subWindowList(QMdiArea::CreationOrder);
  if (windows.isEmpty()) return;
  auto* separator = menu.addSeparator();
  separator->setProperty(kWindowListEntry, true);
  int number = 0;
  for (QMdiSubWindow* window : windows) {
    const QString label = QString("&%1 %2").arg(++number).arg(window->windowTitle());
    QAction* entry = menu.addAction(label);
    entry->setProperty(kWindowListEntry, true);
    // Only the active window carries a mark; the others show no empty box.
    const bool active = window == m_mdiArea->activeSubWindow();
    entry->setCheckable(active);
    entry->setChecked(active);
    // The window may be closed while its entry still exists; the guarded pointer then turns null
    // and the choice does nothing.
    const QPointer<QMdiSubWindow> target(window);
    connect(entry, &QAction::triggered, this, [this, target] {
      if (target) m_mdiArea->setActiveSubWindow(target);
    });
  }
}

QAction* CMainFrame::FindAction(uint32_t command) const {
  auto it = m_actions.find(command);
  return it == m_actions.end() ? nullptr : it->second;
}

QToolBar* CMainFrame::GetBar(nv::MainBar bar) const {
  // Any number outside the range gives null, so callers such as ToggleBar need to test only the
  // result.
  return bar >= 0 && bar < nv::kMainBarCount ? m_bars[bar] : nullptr;
}

// ---- commands

bool CMainFrame::OnCommand(uint32_t command) {
  // The first target that accepts the command ends the search, so a view can take over a number
  // the main window also knows. False means that none of them did.
  if (CNotevander4View* view = GetActiveScoreView(); view && view->OnCommand(command)) return true;
  if (CChildFrame* frame = GetActiveFrame(); frame && frame->OnCommand(command)) return true;
  if (CChildFrame* frame = GetActiveFrame())
    if (auto* document = dynamic_cast<CNotevander4Doc*>(&frame->GetDocument());
        document && document->OnPlayCommand(command))
      return true;
  return OnFrameCommand(command);
}

CNotevander4Doc* CMainFrame::GetActiveScoreDocument() const {
  CChildFrame* frame = GetActiveFrame();
  // The document's type decides, not the window's, so any kind of window on a CNotevander4Doc
  // counts.
  return frame ? dynamic_cast<CNotevander4Doc*>(&frame->GetDocument()) : nullptr;
}

bool CMainFrame::OnConsoleCommand(uint32_t command) {
  const TConsoleButton* entry = FindConsoleButton(command);
  if (!entry) return false;
  // With no score document active the press has no effect, but it still counts as handled and goes
  // no further.
  if (CNotevander4Doc* document = GetActiveScoreDocument())
    document->OnPlayCommand(entry->documentCommand);
  return true;
}

bool CMainFrame::UpdateConsoleCommand(QAction& action, uint32_t command) const {
  if (!FindConsoleButton(command)) return false;
  const CNotevander4Doc* document = GetActiveScoreDocument();
  const QToolBar* console = m_bars[nv::kBarMiniConsole];
  const bool consoleEnabled = console && console->isEnabled();
  // The record button depends on the document alone; the other buttons need the console bar to be
  // enabled as well, which ShowPalettesForKind decides by the kind of window.
  if (command == kConsoleRecord)
    action.setEnabled(document && document->IsRecordingAvailable());
  else
    action.setEnabled(document && consoleEnabled);
  const CMidi* midi = document ? document->GetMidi() : nullptr;
  bool checked = false;
  // Play stays pressed only while music sounds: a paused playback shows it released. The record
  // button is also pressed while a record target is set, before recording itself runs.
  if (midi && command == kConsolePlayPause) checked = midi->IsPlaying() && !midi->IsPaused();
  if (midi && command == kConsoleRecord) checked = midi->IsRecording() || midi->HasRecordTarget();
  // A click flips a checkable action by itself, so the mark set here, from the playback's true
  // state, also corrects what the click left behind.
  action.setCheckable(command == kConsolePlayPause || command == kConsoleRecord);
  action.setChecked(checked);
  return true;
}

bool CMainFrame::OnFrameCommand(uint32_t command) {
  if (m_palettes && m_palettes->OnCommand(command)) return true;
  if (OnConsoleCommand(command)) return true;
  if (RunShellWindowCommand(*this, command) || RunAppCommand(*this, command)) return true;
  // Palettes, console, shell and application have had their turn by now, so a bar's toggle number
  // works only if none of them claims it.
  for (const TBarInfo& info : kBarInfo) {
    if (info.toggle == command) {
      ToggleBar(info.bar);
      return true;
    }
  }
  // May be null. The file commands then do nothing but are still reported as handled.
  CNotevander4App* app = CNotevander4App::Get();
  switch (command) {
    case kToggleStatusBar: m_statusBar->setVisible(!m_statusBar->isVisible()); return true;
    case kResetToolsAndPalettes:
      ResetToolsAndPalettes();
      if (m_palettes) m_palettes->ResetLayout();
      return true;
    case kWindowCascade: CascadeWindows(); return true;
    case kWindowTile: m_mdiArea->tileSubWindows(); return true;
    // Goes through closeEvent, so the user is asked about unsaved work here as with the window's
    // close button.
    case kAppExit: close(); return true;
    case kFileOpen:
      if (app) app->OnFileOpen();
      return true;
    case kFileSave:
      if (app) app->OnFileSave();
      return true;
    case kFileSaveAs:
      if (app) app->OnFileSaveAs();
      return true;
    case kMidiDevicesCommand:
      if (CMidiPortManager* ports = CMidiPortManager::GetInstance()) {
        // The devices change only while nothing plays.
        if (CMidiPlayback* playback = CMidiPlayback::GetInstance()) playback->Stop();
        EditMidiDevices(*ports, nv::CProfileStore::Application(),
                        app && app->GetSettingBool(nv::opt::kMidiEcho), this);
      }
      return true;
    default: return false;
  }
}

// Sets the action's state and reports how far the command got. The first target that knows the
// command decides; if none does, the action is disabled and the result tells whether the command
// is not offered, waits for a window of another kind, or is simply unhandled.
nv::CommandReach CMainFrame::UpdateCommandUI(QAction& action, uint32_t command) {
  if (m_palettes && m_palettes->UpdateCommand(action, command)) return nv::CommandReach::kHandled;
  if (UpdateAppCommand(action, command)) return nv::CommandReach::kHandled;
  if (UpdateConsoleCommand(action, command)) return nv::CommandReach::kHandled;
  for (const TBarInfo& info : kBarInfo) {
    if (info.toggle == command) {
      action.setCheckable(true);
      action.setChecked(m_bars[info.bar] && m_bars[info.bar]->isVisible());
      action.setEnabled(true);
      return nv::CommandReach::kHandled;
    }
  }
  if (CNotevander4View* view = GetActiveScoreView()) {
    bool enabled = false;
    if (bool checked = false; view->OnUpdateViewCommand(command, enabled, checked)) {
      action.setEnabled(enabled);
      // An action becomes checkable the first time it is checked and stays so afterwards. A plain
      // command that is never checked thus keeps a menu item without an empty box.
      action.setCheckable(checked || action.isCheckable());
      action.setChecked(checked);
      return nv::CommandReach::kHandled;
    }
    if (view->OnUpdateCommand(command, enabled)) {
      action.setEnabled(enabled);
      return nv::CommandReach::kHandled;
    }
  }
  if (CChildFrame* frame = GetActiveFrame()) {
    bool enabled = false, checked = false;
    if (frame->OnUpdateCommand(command, enabled, checked)) {
      action.setEnabled(enabled);
      action.setCheckable(checked || action.isCheckable());
      action.setChecked(checked);
      return nv::CommandReach::kHandled;
    }
  }
  if (CChildFrame* frame = GetActiveFrame()) {
    bool enabled = false;
    bool checked = false;
    const auto* document = dynamic_cast<const CNotevander4Doc*>(&frame->GetDocument());
    if (document && document->UpdatePlayCommand(command, enabled, checked)) {
      action.setEnabled(enabled);
      action.setCheckable(checked || action.isCheckable());
      action.setChecked(checked);
      return nv::CommandReach::kHandled;
    }
  }
  // Reached when the view and the frame did not answer for the zoom commands. A score view sets
  // the state itself; without one the command is disabled.
  if (command >= nv::kZoomCommandFirst && command <= nv::kZoomCommandLast) {
    CNotevander4View* view = GetActiveScoreView();
    if (view)
      view->UpdateZoomAction(action, command);
    else
      action.setEnabled(false);
    return nv::CommandReach::kHandled;
  }
  switch (command) {
    case kToggleStatusBar:
      action.setCheckable(true);
      action.setChecked(m_statusBar->isVisible());
      return nv::CommandReach::kHandled;
    case kFileSave:
    case kFileSaveAs:
      action.setEnabled(GetActiveFrame() != nullptr);
      return nv::CommandReach::kHandled;
    case kWindowCascade:
    case kWindowTile:
      action.setEnabled(!m_mdiArea->subWindowList().isEmpty());
      return nv::CommandReach::kHandled;
    case kResetToolsAndPalettes:
    case kAboutCommand:
    case kTaskWindowCommand:
    case kAppExit:
    case kFileOpen: action.setEnabled(true); return nv::CommandReach::kHandled;
    default: break;
  }
  // Nobody claimed the command, so it cannot be run now. What follows only finds out why.
  action.setEnabled(false);
  if (!nv::IsCommandOffered(command)) {
    action.setVisible(false);
    return nv::CommandReach::kNotOffered;
  }
  // A command of the windows of other kinds waits for one of them, one of
  // the score documents for a score or MIDI window.
  if (!GetActiveScoreDocument() && CNotevander4Doc::IsPlayCommand(command))
    return nv::CommandReach::kOtherWindows;
  // A set of bits, one for each window kind the command works in. If the command has kinds 6 and
  // the active window has kind 1, 6 & 1 is 0 and the command waits for another window; 0 names no
  // kind at all and falls through to unhandled.
  const uint32_t kinds = nv::WindowKindsOfCommand(command);
  if (kinds != 0 && (kinds & GetActiveViewKind()) == 0) return nv::CommandReach::kOtherWindows;
  return nv::CommandReach::kUnhandled;
}

bool CMainFrame::IsCommandEnabled(uint32_t command) {
  // The state is written to a throwaway action. A new QAction is enabled, so a branch that leaves
  // the enabled state alone, such as the one for the status bar toggle, counts as enabled.
  QAction probe;
  UpdateCommandUI(probe, command);
  return probe.isEnabled();
}

// Runs every kBarUpdateMs from the constructor's timer. Hidden bars are skipped to save work,
// apart from the list buttons handled at the end.
void CMainFrame::UpdateBarCommands() {
  for (QToolBar* bar : m_bars) {
    if (!bar || !bar->isVisible()) continue;
    for (QAction* action : bar->actions())
      if (action->data().isValid()) UpdateCommandUI(*action, action->data().toUInt());
  }
  // The list buttons beside Undo and Redo sit in the bar as widgets.
  for (const TUndoListButton& entry : kUndoListButtons)
    if (QAction* action = FindAction(entry.listCommand))
      UpdateCommandUI(*action, entry.listCommand);
}

void CMainFrame::UpdateMiniConsole() {
  // Brings the console's buttons up to date at once, without waiting for the next timer tick, and
  // even when the bar is hidden.
  if (QToolBar* console = m_bars[nv::kBarMiniConsole])
    for (QAction* action : console->actions())
      if (action->data().isValid()) UpdateCommandUI(*action, action->data().toUInt());
}

void CMainFrame::ToggleBar(nv::MainBar bar) {
  if (QToolBar* toolBar = GetBar(bar)) toolBar->setVisible(!toolBar->isVisible());
}

// ---- bar arrangements

std::string CMainFrame::SaveBarState() {
  const QByteArray state = saveState();
  // The state is binary and may contain zero bytes, so the length is passed along; ApplyBarState
  // does the same on the way back.
  return std::string(state.constData(), static_cast<size_t>(state.size()));
}

void CMainFrame::ApplyBarState(const std::string& state) {
  restoreState(QByteArray(state.data(), static_cast<qsizetype>(state.size())));
}

void CMainFrame::BuildDefaultArrangement(int kind) {
  // The status bar has a number among the bars but is not a tool bar, so it is shown or hidden
  // through its own pointer.
  for (int bar = 0; bar < nv::kMainBarCount; ++bar) {
    const bool shown = nv::IsBarShownByDefault(static_cast<nv::MainBar>(bar), kind);
    if (bar == nv::kBarStatus)
      m_statusBar->setVisible(shown);
    else if (m_bars[static_cast<size_t>(bar)])
      m_bars[static_cast<size_t>(bar)]->setVisible(shown);
  }
  // The mini console's controls work for scores and MIDI only.
  if (m_bars[nv::kBarMiniConsole])
    m_bars[nv::kBarMiniConsole]->setEnabled(kind == nv::kLayoutScore || kind == nv::kLayoutMidi);
}

void CMainFrame::ShowPalettesForKind(uint32_t documentKind) {
  ShowImageMenus(documentKind == CNotevander4App::kImageView);
  ShowScoreMenus(documentKind == CNotevander4App::kScoreView);
  if (m_palettes) m_palettes->ShowForScore(documentKind == CNotevander4App::kScoreView);
  const int kind = nv::LayoutKindOfDocumentKind(documentKind);
  // A negative layout kind means that this kind of document has no layout of its own, and the bars
  // stay as they were.
  if (kind >= 0) m_layouts.SwitchLayout(kind, false);
  // Done after the layout switch, because BuildDefaultArrangement also sets the console's enabled
  // state and the document kind should have the last word.
  if (m_bars[nv::kBarMiniConsole])
    m_bars[nv::kBarMiniConsole]->setEnabled(documentKind == 1 || documentKind == 0x1E);
}

void CMainFrame::ResetToolsAndPalettes() {
  // The bars return to their first positions before the layouts are reset, so the reset starts
  // from the arrangement the constructor recorded.
  restoreState(m_defaultState);
  m_layouts.ResetAll();
}

void CMainFrame::OnNoDocumentLeft() {
  // Called after each window is destroyed and again by CloseWindowsOf, so it has to do nothing
  // while a window is left and must bear being run more than once.
  if (!m_mdiArea->subWindowList().isEmpty()) return;
  m_layouts.OnNoDocumentLeft();
  ShowImageMenus(false);
  ShowScoreMenus(false);
  if (m_palettes) m_palettes->ShowForScore(false);
  m_statusBar->EnablePanesForKind(0);
  m_statusBar->SetIconsEnabled({false, false, false, false, false});
  m_statusBar->ClearViewPanes();
  m_statusBar->SetPaneText(CNVStatusBar::kPaneZoom, {});
}

// ---- document windows

CEMFFrame* CMainFrame::OpenScoreWindow(CNotevander4Doc& document) {
  auto* frame = new CEMFFrame(document);
  // The window is added and shown first, so the view already stands in its frame within the area
  // when OnInitialUpdate runs.
  AddDocumentWindow(frame);
  if (CNotevander4View* view = frame->GetScoreView()) {
    view->OnInitialUpdate();
    view->setFocus();
  }
  return frame;
}

QRect CMainFrame::ChildRect(int index) const {
  const QSize area = m_mdiArea->viewport()->size();
  const int step = style()->pixelMetric(QStyle::PM_TitleBarHeight);
  const CRect rect = nv::CascadedChildRect(index, area.width(), area.height(), step);
  return QRect(rect.left, rect.top, rect.Width(), rect.Height());
}

// The windows keep their stacking order; the one in front stays in front.
void CMainFrame::CascadeWindows() {
  // The area lists the lowest window first, so raising each in turn ends with the front one on top
  // again. Hidden and minimised windows use up no position: of three windows with the second
  // minimised, the others get 0 and 1.
  int index = 0;
  for (QMdiSubWindow* window : m_mdiArea->subWindowList(QMdiArea::StackingOrder)) {
    if (!window->isVisible() || window->isMinimized()) continue;
    // A maximised window has to be restored first, or the geometry set next would not show as a
    // cascade.
    if (window->isMaximized()) window->showNormal();
    window->setGeometry(ChildRect(index++));
    window->raise();
  }
}

void CMainFrame::AddDocumentWindow(CChildFrame* frame) {
  // Must be read before the new frame is added, as it decides whether that frame opens maximised.
  QMdiSubWindow* previous = m_mdiArea->activeSubWindow();
  // The first window opens maximised; the area shows its windows so from
  // then on until the user restores them.
  const bool maximise = previous == nullptr || previous->isMaximized();
  m_mdiArea->addSubWindow(frame);
  // The check waits for the event loop, since the window may still be in the area's list while it
  // is being destroyed.
  connect(frame, &QObject::destroyed, this,
          [this] { QTimer::singleShot(0, this, [this] { OnNoDocumentLeft(); }); });
  NumberWindowsOf(frame->GetDocument());
  if (maximise) {
    frame->showMaximized();
  } else {
    // The new window is already in the list, so one is taken off: the third window gets cascade
    // position 2.
    const int others = static_cast<int>(m_mdiArea->subWindowList().size()) - 1;
    frame->setGeometry(ChildRect(others));
    frame->show();
  }
  m_mdiArea->setActiveSubWindow(frame);
  // The area signals activation only when the active window changes. The direct call makes sure
  // that the bars and panes suit the new frame even if it had become active already.
  OnSubWindowActivated(frame);
}

QList<CChildFrame*> CMainFrame::FramesOf(const CDocument& document) const {
  QList<CChildFrame*> frames;
  // Creation order makes window numbers follow the order of opening, and makes ActivateWindowOf
  // pick the oldest window.
  for (QMdiSubWindow* window : m_mdiArea->subWindowList(QMdiArea::CreationOrder))
    if (auto* frame = qobject_cast<CChildFrame*>(window);
        frame && &frame->GetDocument() == &document)
      frames.push_back(frame);
  return frames;
}

// One window of a document has no number; several are numbered from 1.
void CMainFrame::NumberWindowsOf(CDocument& document) {
  const QList<CChildFrame*> frames = FramesOf(document);
  for (qsizetype i = 0; i < frames.size(); ++i) {
    // When one of two windows closes, the remaining one goes back from 1 or 2 to 0, and its
    // caption loses the number.
    frames[i]->SetWindowNumber(frames.size() > 1 ? static_cast<int>(i) + 1 : 0);
    frames[i]->OnUpdateFrameTitle();
  }
}

void CMainFrame::CloseWindowsOf(CDocument& document) {
  // An open undo list for this document must not call back later with a document that is gone.
  if (m_undoListDocument == &document) {
    m_undoListDocument = nullptr;
    if (m_undoList) m_undoList->hide();
  }
  // FramesOf returns its own list, so frames can be removed while walking it. They are deleted
  // without a close event, so nobody is asked to save here.
  for (CChildFrame* frame : FramesOf(document)) {
    m_mdiArea->removeSubWindow(frame);
    delete frame;
  }
  OnNoDocumentLeft();
}

void CMainFrame::ActivateWindowOf(CDocument& document) {
  const QList<CChildFrame*> frames = FramesOf(document);
  if (!frames.isEmpty()) m_mdiArea->setActiveSubWindow(frames.front());
}

// True lets the window close by itself, false refuses the close event. The last window gets false
// in either case: the user cancelled, or the whole document is about to be closed instead.
bool CMainFrame::CanCloseFrame(CChildFrame& frame) {
  CDocument& document = frame.GetDocument();
  const QList<CChildFrame*> frames = FramesOf(document);
  if (frames.size() > 1) {
    // The closing frame is still in the area's list, so the numbering waits until the event loop
    // runs again.
    QTimer::singleShot(0, this, [this, &document] { NumberWindowsOf(document); });
    return true;
  }
  // The last window of the document: the document goes with it, after the
  // user had the chance to save it.
  if (auto* score = dynamic_cast<CNotevander4Doc*>(&document); score && !score->SaveModified())
    return false;
  // Deferred so that the document is not closed while its frame is still in the middle of handling
  // the close event.
  QTimer::singleShot(0, this, [&document] {
    if (CNotevander4App* app = CNotevander4App::Get()) app->CloseDocument(&document);
  });
  return false;
}

CChildFrame* CMainFrame::GetActiveFrame() const {
  QMdiSubWindow* window = m_mdiArea->activeSubWindow();
  // Qt reports no active window in the area while another top-level window, such as a dialog, is
  // active. The current window then stands in, so commands still reach the document the user
  // worked on.
  if (!window && !m_mdiArea->subWindowList().isEmpty()) window = m_mdiArea->currentSubWindow();
  return qobject_cast<CChildFrame*>(window);
}

CNotevander4View* CMainFrame::GetActiveScoreView() const {
  auto* frame = qobject_cast<CEMFFrame*>(GetActiveFrame());
  return frame ? frame->GetScoreView() : nullptr;
}

uint32_t CMainFrame::GetActiveViewKind() const {
  // A kind set on the frame comes first. Without one, a score window counts as kScoreView and
  // anything else as 0.
  if (CChildFrame* frame = GetActiveFrame(); frame && frame->GetViewKind() != 0)
    return frame->GetViewKind();
  return qobject_cast<CEMFFrame*>(GetActiveFrame()) ? uint32_t{CNotevander4App::kScoreView} : 0u;
}

void CMainFrame::UpdateAllViews(CDocument& document, int hint, void* hintObject) {
  document.UpdateAllViews(nullptr, hint, hintObject);
}

void CMainFrame::OnSubWindowActivated(QMdiSubWindow* window) {
  const uint32_t kind = GetActiveViewKind();
  // The signal comes with null when the area loses its active window, for instance to another
  // top-level window. Menus, bars and panes then stay as they are; OnNoDocumentLeft tidies up when
  // the last window is gone.
  if (!window) return;
  ShowPalettesForKind(nv::PaletteKindOfView(kind));
  m_statusBar->EnablePanesForKind(kind);
  // What the panes said belongs to the window that was active before.
  m_statusBar->ClearViewPanes();
  // The icon panes light up in score windows only, and there only where the pane's command can be
  // run.
  std::array<bool, nv::kIconPaneCount> icons{};
  for (size_t i = 0; i < icons.size(); ++i)
    icons[i] = kind == CNotevander4App::kScoreView && IsCommandEnabled(nv::kIconPanes[i].command);
  m_statusBar->SetIconsEnabled(icons);
  for (QAction* action : findChildren<QAction*>())
    if (action->data().isValid()) UpdateCommandUI(*action, action->data().toUInt());
  // Comes after the panes were cleared, so that they end up with the text of the view now active.
  if (CNotevander4View* view = GetActiveScoreView()) view->WriteStatusPanes();
  if (CChildFrame* frame = GetActiveFrame()) frame->OnActivated();
}

// ---- the window

bool CMainFrame::RestoreFrameRect() {
  CRect stored;
  if (!GetProfileRectByString(IDS_PROFILE_WINDOW_RECT, stored)) return false;
  const QScreen* screen = QGuiApplication::primaryScreen();
  // The stored right and bottom lie one past the edge, while a QRect built from two points
  // includes both: a stored left of 100 and right of 1124 become 100 to 1123, 1024 pixels wide.
  QRect rect(QPoint(stored.left, stored.top), QPoint(stored.right - 1, stored.bottom - 1));
  // The part outside the primary screen is cut off. If nothing is left, the result is false and
  // the geometry is not changed.
  if (screen) rect = rect.intersected(screen->availableGeometry());
  if (rect.isEmpty()) return false;
  setGeometry(rect);
  return true;
}

void CMainFrame::BringToFront() {
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  CNotevander4App* app = CNotevander4App::Get();
  if (app && !app->SaveAllModified()) {
    // The user cancelled, so the window stays open and neither layout nor position is stored.
    event->ignore();
    return;
  }
  m_layouts.SaveLayout();
  if (m_palettes) m_palettes->SaveLayout();
  // The rectangle of a maximised or minimised window is not written, so the last one stored from a
  // normal window is kept for RestoreFrameRect.
  if (!isMaximized() && !isMinimized()) {
    const QRect g = geometry();
    WriteProfileRectByString(IDS_PROFILE_WINDOW_RECT,
                             CRect(g.left(), g.top(), g.right() + 1, g.bottom() + 1));
  }
  QMainWindow::closeEvent(event);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  // Without an accepted enter event Qt sends no drop, so drags that hold no local file are turned
  // away here.
  if (!LocalFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
  const QStringList files = LocalFiles(event->mimeData());
  event->acceptProposedAction();
  CNotevander4App* app = CNotevander4App::Get();
  if (!app) return;
  activateWindow();
  // Several files are opened one after the other, in the order of the dropped URLs.
  for (const QString& file : files) app->OpenDocumentFile(file.toStdString());
}
