/*
 * Shows a floating playback window with transport buttons, volume, tempo, transposition and
 * position controls above a scrolling list of track rows. User input goes to m_model or, for
 * transport, as a command to the document; playback changes come back through NotifyMidiConsole
 * and UpdateConsolePosition, which update the affected parts. Refresh reloads the header and
 * rebuilds the rows, and the window height follows from them. One current console is kept in
 * g_console. CreateConsole must succeed before the window is shown, and Close ends it with
 * deferred deletion.
 */
#include "midi/ui/playback_console.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>

#include "app/notevander4_doc.h"
#include "app/ui/main_frame.h"
#include "midi/model/midi.h"
#include "midi/model/midi_hints.h"
#include "midi/playback/midi_port_manager.h"
#include "midi/playback/midi_score_player.h"
#include "midi/ui/console_kit.h"
#include "midi/ui/console_track_rows.h"
#include "midi/viewmodels/console_kit_rules.h"
#include "midi/viewmodels/console_rules.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/ui/color_ref.h"

namespace {

// Set by the constructor and cleared by Close or the destructor. Close clears it early, so for a
// while an old console can still exist while this is null or names a newer one.
CMidiConsole* g_console = nullptr;

enum : int {
  kIdVolumeFrame = 1116,
  kIdTranspositionFrame = 1120,
  kIdTempoFrame = 1123,
  kIdTransportFrame = 1126,
  kIdButtonsFrame = 1140,
  kIdHeaderFrame = 1139,
  kIdSeparator = 1133,
  kIdVolumeText = 1118,
  kIdTempoText = 1125,
  kIdPositionText = 1128,
  kIdTrackLabel = 1129,
  kIdVolumeBar = 20888,
  kIdTempoBar = 20889,
  kIdPositionBar = 21103,
  kIdTranspositionCombo = 21129,
  kIdPortCombo = 21131,
  kIdLeft = 20992,
  kIdRight = 20993,
  kIdDefaultTempo = 2109,
  kIdRewind = 20983,
  kIdStop = 20984,
  kIdPlay = 20985,
  kIdRecord = 20986,
  kIdClose = 20991,
  kIdDefault = 20994,
  kIdSetInstrument = 21032,
};

constexpr uint32_t kConsoleRewindCommand = 32871;
constexpr uint32_t kConsoleStopCommand = 32870;
constexpr uint32_t kConsolePlayCommand = 32869;
constexpr uint32_t kConsoleRecordCommand = 22442;
constexpr uint32_t kConsoleConvertCommand = 32890;
constexpr uint32_t kConsoleDefaultTempoCommand = 32889;
constexpr uint32_t kInstrumentSettingsCommand = 22468;

// The transport buttons' images: variant, normal, pressed, hover, disabled.
struct TTransportImages {
  int button;
  int variant;
  uint32_t normal, pressed, hover, disabled;
};
// OnInitDialog picks these rows by position, for example 3 to 5 for the play button, so inserting
// or reordering rows means changing those indexes too.
constexpr TTransportImages kConsoleTransportImages[] = {
    {kIdRewind, 0, 661, 660, 663, 0},   {kIdStop, 0, 666, 666, 0, 0},
    {kIdStop, 1, 665, 664, 667, 0},     {kIdPlay, 0, 653, 652, 655, 0},
    {kIdPlay, 1, 655, 652, 0, 0},       {kIdPlay, 2, 652, 652, 0, 0},
    {kIdRecord, 0, 657, 656, 659, 658}, {kIdRecord, 1, 656, 656, 0, 0},
};
// Left to right.
constexpr int kConsoleTransportOrder[] = {kIdRewind, kIdPlay, kIdStop, kIdRecord};

// These frames are hidden as widgets; paintEvent uses their geometry to draw the light panels on
// the dark background.
const int kConsoleLightFrames[] = {kIdVolumeFrame,    kIdTranspositionFrame, kIdTempoFrame,
                                   kIdTransportFrame, kIdButtonsFrame,       kIdHeaderFrame};

IPropertiesOwner* Settings() {
  return GetProgramOptions();
}

// The rows' scroll area: a line step is one row, a page five, whatever the
// area sets when it lays its bars out again.
// The view of the rows: it asks the panel for the controls of the rows
// that come into sight as it scrolls or grows.
class CConsoleRowsArea : public QScrollArea {
 public:
  CConsoleRowsArea(QWidget* parent, int rowPitch) : QScrollArea(parent), m_rowPitch(rowPitch) {
    QObject::connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
                     [this] { ShowRowsInView(); });
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The base class lays out its bars again when the panel is resized, which can replace the page
    // step, so the steps are applied after it has run.
    const bool result = QScrollArea::eventFilter(watched, event);
    ApplySteps();
    return result;
  }
  void ShowRowsInView() {
    // Before the panel is set, widget() is null and the call does nothing.
    if (auto* panel = dynamic_cast<CTrPlDlg*>(widget())) {
      const int top = verticalScrollBar()->value();
      // The area's own height: its viewport is laid out only once shown.
      panel->ShowRows(top, top + height());
    }
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QScrollArea::resizeEvent(event);
    ApplySteps();
    ShowRowsInView();
  }

 private:
  void ApplySteps() {
    verticalScrollBar()->setSingleStep(m_rowPitch);
    verticalScrollBar()->setPageStep(5 * m_rowPitch);
    horizontalScrollBar()->setSingleStep(10);
    horizontalScrollBar()->setPageStep(100);
  }
  int m_rowPitch;
};

}  // namespace

CMidiConsole::CMidiConsole(CMidi* midi, QWidget* parent)
    : CDialog(kTemplateId, parent), m_model(midi, CMidiPortManager::GetInstance()) {
  g_console = this;
  // Without a system frame there is no title bar or border to drag, so the mouse handlers below do
  // the moving and sizing. Mouse tracking lets the cursor change before a button is pressed.
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
  setMouseTracking(true);
}

CMidiConsole::~CMidiConsole() {
  // A newer console may have registered itself after Close cleared the pointer; the test keeps
  // this late destructor from removing it.
  if (g_console == this) g_console = nullptr;
}

CMidiConsole* CMidiConsole::GetInstance() {
  return g_console;
}

bool CMidiConsole::CreateConsole() {
  if (!Create()) return false;
  return OnInitDialog();
}

// The slots of m_buttons follow kConsoleTransportOrder, so slot 1 is the play button. Callers must
// expect null, since a button that could not be attached has no entry.
CMCButton* CMidiConsole::GetTransportButton(int templateId) const {
  for (int i = 0; i < 4; ++i)
    if (kConsoleTransportOrder[i] == templateId) return m_buttons[i];
  return nullptr;
}

bool CMidiConsole::OnInitDialog() {
  const QColor face = palette().color(QPalette::Button);
  m_background = QColorToColorRef(face);
  m_textColour = ShiftColor(QColorToColorRef(palette().color(QPalette::ButtonText)), 75);
  m_dark = ShiftColor(m_background, -60);
  if (IPropertiesOwner* settings = Settings())
    move(settings->GetSettingInt(nv::opt::kConsoleLevel1280),
         settings->GetSettingInt(nv::opt::kConsoleLevel1281));

  auto makeBar = [this](CMCScrollBar* bar, int id) {
    auto* holder = GetDlgItemAs<QScrollBar>(id);
    // If the template bar cannot be taken over, the new bar is deleted and null is returned, which
    // is why uses of the three bar members are guarded.
    if (!bar->CreateFromTemplate(holder)) {
      delete bar;
      return static_cast<CMCScrollBar*>(nullptr);
    }
    bar->SetImages(761, 763, 3, 0, bar->width() - 3, bar->height(), 762, 764);
    bar->SetBackgroundColor(m_background);
    return bar;
  };
  m_pVolume = makeBar(new CMCScrollBar(this), kIdVolumeBar);
  m_pTempo = makeBar(new CMCScrollBar(this), kIdTempoBar);
  // The cast is valid because makeBar returns the same object it was given, here a CLScroll, or
  // null.
  m_pPosition = static_cast<CLScroll*>(makeBar(new CLScroll(this), kIdPositionBar));
  if (m_pVolume)
    m_pVolume->SetNotify([this](int code, int position) {
      bool handled = false;
      const int percent = StepBarValue(static_cast<int>(std::lround(m_volume)), code, position, 1,
                                       10, 0, 100, &handled);
      // Codes that StepBarValue does not handle leave the volume as it was.
      if (handled) SetPortVolume(percent);
    });
  if (m_pTempo)
    m_pTempo->SetNotify([this](int code, int position) {
      bool handled = false;
      const int bpm = StepBarValue(static_cast<int>(std::lround(m_tempo)), code, position, 1, 10,
                                   kConsoleTempoMin, kConsoleTempoMax, &handled);
      if (handled) SetTempo(bpm);
    });
  if (m_pPosition)
    m_pPosition->SetNotify([this](int code, int position) { OnPositionScroll(code, position); });

  // A score document plays its own tempo marks: Default Tempo instead of the bar.
  const bool hasScore = GetMidi() && GetMidi()->GetScore();
  if (hasScore && m_pTempo) {
    m_pTempo->hide();
    if (QWidget* text = GetDlgItem(kIdTempoText); text && GetDlgItem(kIdDefaultTempo)) {
      const QRect button = GetDlgItem(kIdDefaultTempo)->geometry();
      // The tempo text moves next to the Default Tempo button, 6 pixels from its right edge, since
      // the bar it belonged to is hidden.
      text->move(button.right() + 6, text->y());
    }
  } else {
    ShowDlgItem(kIdDefaultTempo, false);
  }

  QRect unionRect;
  for (int i = 0; i < 4; ++i) {
    auto* button = new CMCButton(this);
    if (!button->AttachToTemplate(kConsoleTransportOrder[i], *this)) {
      delete button;
      continue;
    }
    button->SetMaskMode(false);
    unionRect = unionRect.united(button->geometry());
    m_buttons[i] = button;
  }
  // The variants of each button in one call each.
  auto setButton = [this](int id, std::initializer_list<TTransportImages> rows) {
    CMCButton* button = GetTransportButton(id);
    if (!button) return;
    // Variants without a row keep image number 0 in these arrays, so a button with fewer than
    // three variants needs no special case.
    uint32_t normal[3] = {}, pressed[3] = {}, hover[3] = {}, disabled[3] = {};
    for (const TTransportImages& row : rows) {
      normal[row.variant] = row.normal;
      pressed[row.variant] = row.pressed;
      hover[row.variant] = row.hover;
      disabled[row.variant] = row.disabled;
    }
    button->SetImages(normal[0], pressed[0], normal[1], pressed[1], normal[2], pressed[2]);
    button->SetHoverImages(hover[0], hover[1], hover[2]);
    // Disabled images are set when variant 0 has one, which in the table is true of the record
    // button alone.
    if (disabled[0]) button->SetDisabledImages(disabled[0], disabled[1], disabled[2]);
  };
  setButton(kIdRewind, {kConsoleTransportImages[0]});
  setButton(kIdStop, {kConsoleTransportImages[1], kConsoleTransportImages[2]});
  setButton(kIdPlay,
            {kConsoleTransportImages[3], kConsoleTransportImages[4], kConsoleTransportImages[5]});
  setButton(kIdRecord, {kConsoleTransportImages[6], kConsoleTransportImages[7]});
  int total = 0;
  for (CMCButton* button : m_buttons)
    if (button) total += button->GetImageExtent().width();
  // Centres the row of images on the area the template buttons covered. With a centre at 200 and
  // four images 40 wide, the total is 160 and the buttons start at 120, 160, 200 and 240.
  int x = unionRect.center().x() - total / 2;
  for (CMCButton* button : m_buttons) {
    if (!button) continue;
    const QSize size = button->GetImageExtent();
    button->setGeometry(x, unionRect.top(), size.width(), size.height());
    x += size.width();
    button->show();
  }

  auto makeCombo = [this](int id) -> CMCComboBox* {
    auto* holder = GetDlgItemAs<QComboBox>(id);
    auto* combo = new CMCComboBox(this);
    if (!combo->CreateFromTemplate(holder)) {
      delete combo;
      return nullptr;
    }
    // The combo box takes two thirds of the template's height around the same centre line: a
    // holder 21 high gives a box 14 high, starting 7 above the centre.
    const QRect place = holder->geometry();
    const int height = place.height() * 2 / 3;
    combo->setGeometry(place.left(), place.center().y() - height / 2, place.width(), height);
    combo->SetItemHeight(0, height);
    combo->SetFaceColor(m_background);
    return combo;
  };
  m_pTransposition = makeCombo(kIdTranspositionCombo);
  // The holder is filled before makeCombo takes it over. Refresh refills the transposition list
  // but not this one, so the ports must be in place here.
  if (auto* holder = GetDlgItemAs<QComboBox>(kIdPortCombo)) {
    if (CMidiPortManager* ports = CMidiPortManager::GetInstance()) {
      for (const TPortItem& item :
           MakePortItems(*ports, ports->GetOutputMask(), PortLabel::kLetter, true))
        holder->addItem(QString::fromStdString(item.label), item.port);
      holder->setCurrentIndex(0);
    }
  }
  m_pPort = makeCombo(kIdPortCombo);
  if (m_pTransposition)
    m_pTransposition->SetNotify([this] {
      // The item data carries the transposition itself; the index is merely its place in the list.
      const int value =
          static_cast<int>(m_pTransposition->GetItemData(m_pTransposition->GetCurSel()));
      m_model.SetTransposition(value);
    });
  if (m_pPort) m_pPort->SetNotify([this] { UpdatePortVolume(); });

  m_margin = GetDlgItem(kIdVolumeFrame) ? GetDlgItem(kIdVolumeFrame)->y() : 8;
  for (int id : {kIdSeparator, kIdVolumeFrame, kIdTranspositionFrame, kIdTempoFrame,
                 kIdTransportFrame, kIdHeaderFrame, kIdButtonsFrame})
    ShowDlgItem(id, false);
  for (int id = 1116; id <= 1138; ++id) {
    if (auto* label = GetDlgItemAs<QLabel>(id)) {
      QPalette palette = label->palette();
      palette.setColor(QPalette::WindowText, ColorRefToQColor(m_textColour));
      label->setPalette(palette);
    }
  }
  // The separator's position marks the end of the header. It has to be known before Refresh, which
  // uses it to place the rows and to limit the window's height.
  m_headerHeight = GetDlgItem(kIdSeparator) ? GetDlgItem(kIdSeparator)->y() : height();
  // The width stays the template's; the height follows the rows.
  setMinimumHeight(0);
  setMaximumHeight(QWIDGETSIZE_MAX);
  setFixedWidth(width());
  // The first Refresh fills the header and creates the rows, so the controls and colours above
  // have to be ready by now.
  Refresh();
  m_settled = true;
  return true;
}

void CMidiConsole::AttachMidi(CMidi* midi) {
  if (midi) midi->UpdateInstrumentList();
  m_model.SetMidi(midi);
  // Before the first panel exists there is nothing to rebuild; OnInitDialog does the first Refresh
  // itself.
  if (m_pPanel) Refresh();
}

// Returns the port number stored with the selected item, or -1 without a list or a selection.
int CMidiConsole::SelectedPort() const {
  if (!m_pPort || m_pPort->GetCurSel() < 0) return -1;
  return static_cast<int>(m_pPort->GetItemData(m_pPort->GetCurSel()));
}

void CMidiConsole::Refresh() {
  // While this is false, moveEvent does not save the position, so moves made by the layout below
  // are not stored as the user's choice.
  m_settled = false;
  UpdateTransportState();
  if (m_pTransposition) {
    m_pTransposition->ResetContent();
    for (const TTranspositionItem& item : MakeTranspositionItems())
      m_pTransposition->SetItemData(m_pTransposition->AddString(item.label), item.value);
    m_pTransposition->SelectIndex(
        TranspositionItemIndex(GetMidi() ? GetMidi()->GetTransposition() : 0));
  }
  if (m_pPosition) {
    // Negative limits from the model are raised to 0 before they reach the bar.
    m_pPosition->SetRange(std::max(m_model.GetRangeStart(), 0), std::max(m_model.GetRangeEnd(), 0));
    const int position = m_model.GetPosition();
    m_pPosition->SetPos(position, false);
    SetDlgItemText(kIdPositionText, m_model.FormatPosition(position));
  }
  if (m_pTempo) m_pTempo->SetRange(kConsoleTempoMin, kConsoleTempoMax, false);
  // Follows the setting of the range, so that the tempo is shown against the right limits.
  ResetTempoDisplay();
  if (m_pVolume) m_pVolume->SetRange(0, 100, false);
  CheckDlgButton(kIdLeft, 1);
  CheckDlgButton(kIdRight, 1);
  UpdatePortVolume();
  // Clamped before the panel is built and again afterwards, because CreateTrackPanel changes the
  // window's height and could push it past the screen edge.
  ClampToWorkArea();
  CreateTrackPanel();
  ClampToWorkArea();
  m_settled = true;
}

QRect CMidiConsole::WorkArea() const {
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// Fits the window into the screen's free area. QRect's right and bottom name the last pixel
// inside, so 1 is added: a window at 100 that is 300 wide has right() 399, and the rectangle
// passed on ends at 400.
void CMidiConsole::ClampToWorkArea() {
  const QRect area = WorkArea();
  const QRect window = geometry();
  const CRect clamped =
      ClampConsoleRect(CRect{window.left(), window.top(), window.right() + 1, window.bottom() + 1},
                       CRect{area.left(), area.top(), area.right() + 1, area.bottom() + 1},
                       CSize{width(), m_headerHeight});
  setGeometry(clamped.left, clamped.top, clamped.Width(), clamped.Height());
}

void CMidiConsole::CreateTrackPanel() {
  // The scroll area owns the panel set into it, so this deletes both, and both pointers are
  // cleared at once because other methods test them.
  delete m_pPanelArea;
  m_pPanelArea = nullptr;
  m_pPanel = nullptr;
  const QWidget* label = GetDlgItem(kIdTrackLabel);
  const int top = (label ? label->geometry().bottom() + 1 : m_headerHeight) +
                  MapDialogSize(CSize{0, 3}).height();
  // Header controls scrolled along with the rows go back first.
  ScrollHeader(-m_headerScroll);
  m_pPanel = new CTrPlDlg(GetMidi());
  m_pPanel->SetTextColor(m_textColour);
  m_pPanel->setFont(font());
  m_pPanel->CreatePanel();
  m_pPanel->SetKeyHandler([this](int key) {
    if (key == Qt::Key_Escape) {
      // Close defers the deletion, so the panel that is calling this handler still exists when it
      // returns.
      Close();
      return true;
    }
    if (key == Qt::Key_Space) return RunDocumentCommand(kConsolePlayCommand);
    return false;
  });
  m_pPanelArea = new CConsoleRowsArea(this, m_pPanel->GetRowPitch());
  m_pPanelArea->setFrameShape(QFrame::NoFrame);
  // The bar reports an absolute value while ScrollHeader takes a difference: going from 30 to 50
  // passes 20, after which m_headerScroll is 50.
  QObject::connect(m_pPanelArea->horizontalScrollBar(), &QScrollBar::valueChanged, this,
                   [this](int value) { ScrollHeader(value - m_headerScroll); });
  m_pPanelArea->setWidget(m_pPanel);
  // As high as the rows, within the screen's work area; as wide as the
  // rows, which scroll sideways when the vertical bar leaves them too
  // little room.
  const int rowsHeight = m_pPanel->height();
  const int room = WorkArea().height() - top - 2 * m_margin;
  const bool upDown = rowsHeight > room;
  m_pPanelArea->setVerticalScrollBarPolicy(upDown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  const int panelWidth = width() - 2 * m_margin;
  const int viewWidth =
      panelWidth - (upDown ? m_pPanelArea->verticalScrollBar()->sizeHint().width() : 0);
  // The panel fills the visible width but does not go below its minimum; when the minimum is
  // larger, the horizontal bar is needed.
  m_pPanel->setFixedWidth(std::max(viewWidth, m_pPanel->minimumWidth()));
  const int across =
      m_pPanel->width() > viewWidth ? m_pPanelArea->horizontalScrollBar()->sizeHint().height() : 0;
  // With 1000 pixels of rows, room for 400 and a horizontal bar of 16, the panel is 384 high. If
  // the room shrinks to 200, a quarter of the rows, 250, is used instead of 184.
  const int panelHeight = std::min(rowsHeight, std::max(room - across, rowsHeight / 4));
  m_pPanelArea->setHorizontalScrollBarPolicy(across ? Qt::ScrollBarAlwaysOn
                                                    : Qt::ScrollBarAlwaysOff);
  m_pPanelArea->setGeometry(m_margin, top, panelWidth, panelHeight + across);
  m_pPanelArea->show();
  setMinimumHeight(m_headerHeight);
  resize(width(), top + panelHeight + across + m_margin);
  // Asks for the first rows directly, since a bar that stays at 0 sends no valueChanged signal.
  static_cast<CConsoleRowsArea*>(m_pPanelArea)->ShowRowsInView();
  // Slot 1 is the play button in kConsoleTransportOrder.
  if (m_buttons[1]) m_buttons[1]->setFocus();
}

void CMidiConsole::ScrollHeader(int dx) {
  if (dx == 0) return;
  // The column headings and the header panels follow the rows sideways.
  for (QObject* child : children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    // The hidden frames are moved too, so the light panels that paintEvent draws from their
    // geometry shift with the controls.
    if (widget && widget != m_pPanelArea && !widget->isWindow())
      widget->move(widget->x() - dx, widget->y());
  }
  m_headerScroll += dx;
  update();
}

void CMidiConsole::RefreshRows(int first, int last) {
  if (m_pPanel) m_pPanel->RefreshStrips(nullptr, first, last);
}

// Without a model the buttons keep their present images. The rows are shown as armed for recording
// only while playback is not running.
void CMidiConsole::UpdateTransportState() {
  if (!GetMidi()) return;
  const TTransportVariants v = TransportVariantsOf(*GetMidi());
  if (CMCButton* stop = GetTransportButton(kIdStop)) stop->SetVariant(v.stop);
  if (CMCButton* play = GetTransportButton(kIdPlay)) play->SetVariant(v.play);
  if (CMCButton* record = GetTransportButton(kIdRecord)) record->SetVariant(v.record);
  if (m_pPanel) m_pPanel->SetRecordArmed(v.armed && !v.playing);
}

void CMidiConsole::UpdatePortVolume() {
  // m_volume keeps the fraction returned by the model; rounding applies to the bar and the text.
  m_volume = m_model.UpdatePortVolume(SelectedPort());
  const int rounded = static_cast<int>(std::lround(m_volume));
  if (m_pVolume) m_pVolume->SetPos(rounded);
  SetDlgItemText(kIdVolumeText, std::to_string(rounded) + "%");
}

void CMidiConsole::SetPortVolume(int percent) {
  m_model.SetPortVolume(SelectedPort(), percent);
  // Reads the volume back from the model instead of assuming that the requested percentage was
  // taken over unchanged.
  UpdatePortVolume();
}

void CMidiConsole::ShowTempo() {
  // Halves round up, so 119.5 shows as 120; the text is padded to three places, which gives 90 a
  // leading space.
  const int rounded = static_cast<int>(std::floor(m_tempo + 0.5));
  char text[16];
  std::snprintf(text, sizeof text, "%3d", rounded);
  SetDlgItemText(kIdTempoText, text);
  if (m_pTempo) m_pTempo->SetPos(rounded);
}

// Stores the tempo as given and passes the nearest whole number to the model. ResetTempoDisplay
// goes the other way and takes the model's tempo without writing to it.
void CMidiConsole::SetTempo(double bpm) {
  m_tempo = bpm;
  if (GetMidi()) m_model.SetTempo(static_cast<int>(std::lround(bpm)));
  ShowTempo();
}

void CMidiConsole::ResetTempoDisplay() {
  m_tempo = m_model.GetModelTempo();
  ShowTempo();
}

void CMidiConsole::OnPositionScroll(int code, int position) {
  if (!GetMidi() || !m_pPosition) return;
  // While the thumb is dragged, the model is informed and the text follows the pointer, but the
  // bar's position is not set here. Other codes go on below, where the model answers with the
  // resulting tick.
  if (code == nv::kScrollThumbTrack) {
    m_model.OnPositionScroll(code, position, m_pPosition->GetPos(), position);
    SetDlgItemText(kIdPositionText, m_model.FormatPosition(position));
    return;
  }
  const int tick =
      m_model.OnPositionScroll(code, position, m_pPosition->GetPos(), m_pPosition->GetTrackPos());
  // A negative tick means there is no new position, so the bar and the text stay as they are.
  if (tick < 0) return;
  m_pPosition->SetPos(tick);
  SetDlgItemText(kIdPositionText, m_model.FormatPosition(tick));
}

void CMidiConsole::UpdatePosition() {
  if (!GetMidi() || !m_pPosition) return;
  const int tick = m_model.OnPositionReport();
  if (tick < 0) return;
  m_pPosition->SetPos(tick);
  SetDlgItemText(kIdPositionText, m_model.FormatPosition(tick));
}

void CMidiConsole::OnDefault() {
  // The window position is stored even when there is no model to reset.
  StorePosition();
  if (!GetMidi()) return;
  m_model.OnDefault();
  ResetTempoDisplay();
  RefreshRows(0, kConsoleColumns - 1);
}

void CMidiConsole::OnConsoleUpdate(int code) {
  const TConsoleReaction reaction = ConsoleReactionTo(code);
  // A rebuild reloads the header and the rows, so the smaller updates below would be repeated
  // work.
  if (reaction.rebuild) {
    Refresh();
    return;
  }
  if (reaction.transport) UpdateTransportState();
  if (reaction.position) UpdatePosition();
  if (reaction.tempo) ResetTempoDisplay();
  for (const TConsoleReaction::TColumns& columns : reaction.refresh)
    if (columns.first <= columns.last) RefreshRows(columns.first, columns.last);
}

// Returns false when there is no model, when its document is not a CNotevander4Doc, or when the
// document does not accept the command.
bool CMidiConsole::RunDocumentCommand(uint32_t command) {
  auto* document = GetMidi() ? dynamic_cast<CNotevander4Doc*>(GetMidi()->GetDocument()) : nullptr;
  return document && document->OnPlayCommand(command);
}

void CMidiConsole::OnCommand(int id) {
  switch (id) {
    case kIdClose: Close(); return;
    case kIdDefault: OnDefault(); return;
    case kIdRewind: RunDocumentCommand(kConsoleRewindCommand); return;
    case kIdStop: RunDocumentCommand(kConsoleStopCommand); return;
    case kIdPlay: RunDocumentCommand(kConsolePlayCommand); return;
    case kIdRecord: RunDocumentCommand(kConsoleRecordCommand); return;
    case kIdDefaultTempo: RunDocumentCommand(kConsoleDefaultTempoCommand); return;
    case kIdSetInstrument:
      // The main window's "Instrument Settings..." runs the port manager's
      // dialog.
      if (auto* frame = dynamic_cast<CMainFrame*>(parentWidget()))
        frame->OnCommand(kInstrumentSettingsCommand);
      return;
    default: CDialog::OnCommand(id);
  }
}

// Cancelling takes the same path as the close button, so the position is saved and the conversion
// is offered here too.
void CMidiConsole::OnCancel() {
  Close();
}

void CMidiConsole::StorePosition() {
  if (IPropertiesOwner* settings = Settings()) {
    settings->SetSettingInt(nv::opt::kConsoleLevel1280, x());
    settings->SetSettingInt(nv::opt::kConsoleLevel1281, y());
  }
}

void CMidiConsole::Close() {
  StorePosition();
  hide();
  // Gone for the shell before the conversion below opens its new document.
  if (g_console == this) g_console = nullptr;
  // A document opened from a MIDI file is offered the conversion to a score.
  auto* document = GetMidi() ? dynamic_cast<CNotevander4Doc*>(GetMidi()->GetDocument()) : nullptr;
  if (document && !document->GetScore()) document->OnPlayCommand(kConsoleConvertCommand);
  // Close can be called from a button or key handler inside this window, so the object is deleted
  // later, once control has returned to the event loop.
  deleteLater();
}

void CMidiConsole::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ColorRefToQColor(m_dark));
  for (int id : kConsoleLightFrames)
    if (QWidget* frame = GetDlgItem(id))
      painter.fillRect(frame->geometry(), ColorRefToQColor(m_background));
}

void CMidiConsole::moveEvent(QMoveEvent* event) {
  // Moves made during setup and Refresh are ignored; see m_settled there.
  if (m_settled) StorePosition();
  CDialog::moveEvent(event);
}

void CMidiConsole::resizeEvent(QResizeEvent* event) {
  if (m_pPanelArea) {
    // Keeps the height from going negative: at window height 100, margin 8 and an area starting at
    // 120, the bottom is raised from 92 to 120 and the area gets height 0.
    const int bottom = std::max(height() - m_margin, m_pPanelArea->y());
    m_pPanelArea->resize(m_pPanelArea->width(), bottom - m_pPanelArea->y());
  }
  CDialog::resizeEvent(event);
}

ConsoleHit CMidiConsole::HitTest(const QPoint& point) const {
  return ConsoleHitTest(CPoint{point.x(), point.y()}, CSize{width(), height()}, kSizingBorder);
}

void CMidiConsole::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  m_drag = HitTest(event->position().toPoint());
  m_draggingWindow = true;
  // Global coordinates are used because the window moves under the pointer, which would distort
  // local ones. With the starting geometry kept, later moves are measured from the start and
  // rounding or clamping does not add up.
  m_dragPoint = event->globalPosition().toPoint();
  m_dragStart = geometry();
}

void CMidiConsole::mouseMoveEvent(QMouseEvent* event) {
  if (!m_draggingWindow) {
    setCursor(HitTest(event->position().toPoint()) == ConsoleHit::kCaption ? Qt::ArrowCursor
                                                                           : Qt::SizeVerCursor);
    return;
  }
  const QPoint moved = event->globalPosition().toPoint() - m_dragPoint;
  if (m_drag == ConsoleHit::kCaption) {
    move(m_dragStart.topLeft() + moved);
    return;
  }
  // Outside the caption the drag changes the height alone, so just the vertical distance is passed
  // on, with the header height as the lower limit.
  const CRect sized = SizeConsoleRect(CRect{m_dragStart.left(), m_dragStart.top(),
                                            m_dragStart.right() + 1, m_dragStart.bottom() + 1},
                                      m_drag, moved.y(), m_headerHeight);
  setGeometry(sized.left, sized.top, sized.Width(), sized.Height());
}

void CMidiConsole::mouseReleaseEvent(QMouseEvent*) {
  m_draggingWindow = false;
}

void CMidiConsole::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    Close();
    return;
  }
  CDialog::keyPressEvent(event);
}

// Shows the console for a model, reusing the current one and switching its model if needed. The
// parent matters just when a console is created.
void ShowMidiConsole(CMidi* midi, QWidget* parent) {
  CMidiConsole* console = CMidiConsole::GetInstance();
  if (!console) {
    console = new CMidiConsole(midi, parent);
    if (!console->CreateConsole()) {
      // The destructor also clears g_console, so a failed attempt does not block the next one.
      delete console;
      return;
    }
  } else if (console->GetMidi() != midi) {
    console->AttachMidi(midi);
  }
  console->show();
  console->raise();
}

// Returns 1 if the current console shows this model and took the update, otherwise 0, so changes
// in other models do not disturb the display.
int NotifyMidiConsole(CMidi* midi, int code) {
  CMidiConsole* console = CMidiConsole::GetInstance();
  if (!console || console->GetMidi() != midi) return 0;
  console->OnConsoleUpdate(code);
  return 1;
}

void UpdateConsolePosition(CMidi* midi) {
  CMidiConsole* console = CMidiConsole::GetInstance();
  if (console && console->GetMidi() == midi) console->UpdatePosition();
}
