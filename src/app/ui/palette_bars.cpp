/*
 * Builds the floating tool palettes with their flyouts and keeps them in step with the shared
 * palette set. A finished click first hands the button's face up to the flyout's parent button
 * through AdoptButton, then posts the command; OnCommand turns such commands into changes of the
 * palette set. Tool changes travel the other way, from SyncFaces down through boxes and buttons
 * into the flyouts. The m_shown flag guards the layout: it is captured from the boxes and applied
 * to them only while the palettes are up for a score.
 */
#include "app/ui/palette_bars.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOption>

#include "app/notevander4_app.h"
#include "app/profile_spec.h"
#include "app/resource_data.h"
#include "app/ui/palette_faces.h"
#include "app/ui/tool_cursors.h"
#include "editor/palette_contents.h"
#include "notation/palette_tools.h"
#include "options/option_ids.h"
#include "platform/command_resources.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace {

constexpr int kFlyoutDelayMs = 500;
constexpr uint32_t kDefaultLayoutResource = 299;

QString ResText(uint32_t id) {
  return QString::fromStdString(nv::LoadResString(id));
}

CRect PaletteWorkArea() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect r = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  // QRect::right() is the last pixel inside, while these edges lie one past it. A screen 1024 wide
  // starting at 0 has right() 1023 and gives 1024 here.
  return CRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
}

}  // namespace

// ---- buttons

CNVToolBoxBtn::CNVToolBoxBtn(CNVToolBox& box, int command, QSize size)
    : QWidget(&box), m_box(box), m_command(command) {
  // Has to come before SetCommand, which asks for a face drawn to size().
  setFixedSize(size);
  setMouseTracking(true);
  m_holdTimer.setSingleShot(true);
  m_holdTimer.setInterval(kFlyoutDelayMs);
  connect(&m_holdTimer, &QTimer::timeout, this, &CNVToolBoxBtn::OpenFlyout);
  SetCommand(command);
}

// Gives the button a new identity: command, picture and tips together. AdoptButton uses it to let
// a flyout's parent take over the chosen member, so m_command may differ from the one given at
// construction.
void CNVToolBoxBtn::SetCommand(int command) {
  m_command = command;
  if (command == nv::kFillerCommand) {
    m_face = QIcon();
    setToolTip(QString());
    setStatusTip(QString());
  } else {
    m_face = PaletteFace(command, size());
    const nv::TCommandText text = nv::LoadCommandText(static_cast<uint32_t>(command));
    setToolTip(QString::fromStdString(text.toolTip));
    setStatusTip(QString::fromStdString(text.name));
  }
  update();
}

void CNVToolBoxBtn::SetChecked(bool checked) {
  if (m_checked == checked) return;
  m_checked = checked;
  update();
}

CNVToolBox* CNVToolBoxBtn::CreateFlyout(int flyoutId, int perRow) {
  // The flyout is a child of the palette's own parent, not of this button, so it is a separate
  // window that must be hidden explicitly. It starts empty and the caller adds the members.
  m_flyout = new CNVToolBox(m_box.parentWidget(), flyoutId, perRow, m_box.GetPost(), this);
  m_flyout->hide();
  update();
  return m_flyout;
}

// A button with a flyout passes the command down and does not compare its own. The matching member
// then reports to its box, which puts that tool's face on this button. Passing false leaves an
// open flyout open.
void CNVToolBoxBtn::SyncTool(int command) {
  if (m_flyout) {
    m_flyout->SyncTool(command);
    return;
  }
  if (command == m_command) m_box.AdoptButton(*this, false);
}

void CNVToolBoxBtn::HideFlyout() {
  if (!m_flyout) return;
  m_flyout->HideFlyouts();
  m_flyout->hide();
}

void CNVToolBoxBtn::OpenFlyout() {
  if (!m_flyout) return;
  // Ends the press first, which also posts the command this button currently wears. With m_held
  // cleared, the mouse release that follows does nothing more.
  Release(false);
  m_flyout->OpenBeside(QRect(mapToGlobal(QPoint(0, 0)), size()));
}

void CNVToolBoxBtn::Release(bool hideUntouchedFlyout) {
  m_state = kNormal;
  // Without this, a short click would still open the flyout once the 500 ms had passed.
  m_holdTimer.stop();
  m_held = false;
  update();
  // The parent button takes the face before the command is posted, so it already wears the new
  // tool when the command is handled.
  m_box.AdoptButton(*this, hideUntouchedFlyout);
  m_box.Post(m_command);
}

void CNVToolBoxBtn::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect r = rect();
  painter.fillRect(r, palette().color(QPalette::Button));
  if (m_checked || m_state == kPressed) {
    painter.fillRect(r.adjusted(1, 1, -1, -1), palette().color(QPalette::Midlight).darker(112));
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(r.adjusted(0, 0, -1, -1));
  } else if (m_state == kHover && isEnabled()) {
    painter.setPen(palette().color(QPalette::Highlight));
    painter.drawRect(r.adjusted(0, 0, -1, -1));
  }
  const QIcon::Mode mode = !isEnabled()        ? QIcon::Disabled
                           : m_state == kHover ? QIcon::Active
                                               : QIcon::Normal;
  m_face.paint(&painter, r, Qt::AlignCenter, mode);
  if (m_flyout) DrawFlyoutMarker(painter, r);
}

void CNVToolBoxBtn::mousePressEvent(QMouseEvent* event) {
  // A filler never sets m_held, so its release is ignored too and it can't post a command.
  if (event->button() != Qt::LeftButton || m_command == nv::kFillerCommand) return;
  m_state = kPressed;
  m_held = true;
  if (m_flyout) m_holdTimer.start();
  update();
}

void CNVToolBoxBtn::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !m_held) return;
  Release(true);
}

void CNVToolBoxBtn::enterEvent(QEnterEvent* event) {
  if (m_command != nv::kFillerCommand && !m_held) m_state = kHover;
  update();
  QWidget::enterEvent(event);
}

void CNVToolBoxBtn::leaveEvent(QEvent* event) {
  // Leaving while held opens the flyout without waiting for the timer. A button with no flyout
  // keeps m_held, so letting go outside it still chooses its tool.
  if (m_flyout && m_held) {
    OpenFlyout();
  } else {
    m_state = kNormal;
    update();
  }
  QWidget::leaveEvent(event);
}

// ---- boxes

CNVToolBox::CNVToolBox(QWidget* frame, int id, int perRow, PostCommand post,
                       CNVToolBoxBtn* parentButton)
    : QWidget(frame, Qt::Tool | Qt::WindowCloseButtonHint),
      m_id(id),
      m_perRow(perRow),
      m_post(std::move(post)),
      m_parentButton(parentButton) {
  // The id of a box is also a command id, whose tool tip text serves as the window title.
  setWindowTitle(QString::fromStdString(nv::LoadCommandText(static_cast<uint32_t>(id)).toolTip));
  setObjectName(QString("Palette%1").arg(id));
  // Showing a palette must not take activation away from the window being worked in.
  setAttribute(Qt::WA_ShowWithoutActivating);
}

CNVToolBoxBtn* CNVToolBox::AddButton(int command, QSize size) {
  auto* button = new CNVToolBoxBtn(*this, command, size);
  m_buttons.push_back(button);
  // Laying out after every addition keeps the box's fixed size right, so callers need no closing
  // step.
  LayOut();
  return button;
}

void CNVToolBox::LayOut() {
  std::vector<CSize> sizes;
  for (const CNVToolBoxBtn* b : m_buttons) sizes.push_back({b->width(), b->height()});
  // Places are read by button index below, so the layout must hold one place for each size passed,
  // in the same order.
  const nv::TToolBoxLayout layout = nv::LayOutRows(sizes, m_perRow);
  for (size_t i = 0; i < m_buttons.size(); ++i)
    m_buttons[i]->move(layout.places[i].x, layout.places[i].y);
  setFixedSize(layout.size.cx, layout.size.cy);
}

CNVToolBoxBtn* CNVToolBox::FindControl(int command) const {
  for (CNVToolBoxBtn* b : m_buttons) {
    // A button is tested before its flyout is searched, so a parent wearing the command is
    // returned ahead of the member with the same command.
    if (b->GetCommandId() == command) return b;
    if (b->GetFlyout())
      if (CNVToolBoxBtn* found = b->GetFlyout()->FindControl(command)) return found;
  }
  return nullptr;
}

void CNVToolBox::SyncTool(int command) {
  for (CNVToolBoxBtn* b : m_buttons) b->SyncTool(command);
}

void CNVToolBox::HideFlyouts() {
  for (CNVToolBoxBtn* b : m_buttons) b->HideFlyout();
}

void CNVToolBox::AdoptButton(CNVToolBoxBtn& member, bool hide) {
  // The main palettes have no parent button; passing a face upward concerns flyouts alone.
  if (!m_parentButton) return;
  m_parentButton->SetCommand(member.GetCommandId());
  m_parentButton->SetChecked(member.IsChecked());
  // A flyout still where it opened closes after a choice. One the user has dragged, say from
  // 200,100 to 300,100, stays open as a palette of its own.
  if (hide && pos() == m_openPlace) this->hide();
}

void CNVToolBox::OpenBeside(const QRect& button) {
  const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight);
  // Starts right of the button and one title bar higher, so the flyout's contents begin about
  // level with the button. With a right edge of 99, a top of 300 and a caption of 24, the place is
  // 100,276.
  QPoint place(button.right() + 1, button.top() - caption);
  // Keep the flyout on the screen.
  const QRect work = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
  place.setX(std::min(place.x(), work.right() - width()));
  // The top limit is applied last, so a flyout taller than the work area keeps its title bar on
  // the screen.
  place.setY(std::max(work.top(), std::min(place.y(), work.bottom() - height())));
  move(place);
  show();
  raise();
  // Read back after showing, so an adjustment the window system has made by then doesn't count as
  // a move by the user.
  m_openPlace = pos();
}

void CNVToolBox::contextMenuEvent(QContextMenuEvent* event) {
  if (contextMenu) contextMenu(*this, event->globalPos());
}

// ---- the seven palettes

CPaletteBars::CPaletteBars(QWidget* frame, CNVToolBox::PostCommand post,
                           std::function<void(QMenu&)> fillMenu)
    : QObject(frame), m_fillMenu(std::move(fillMenu)) {
  // The order of these contents becomes the palette index used by GetPalette and the methods built
  // on it. The boxes are children of the frame, which deletes them, so the destructor has nothing
  // to free.
  for (const nv::TPaletteContents& contents : nv::PaletteContents()) {
    auto* box = new CNVToolBox(frame, contents.id, contents.perRow, post, nullptr);
    box->contextMenu = [this](CNVToolBox& b, QPoint at) { ShowContextMenu(b, at); };
    for (const nv::TPaletteButton& b : contents.buttons) {
      const QSize size(b.size.cx, b.size.cy);
      CNVToolBoxBtn* button = box->AddButton(b.tool, size);
      if (!b.flyout) continue;
      CNVToolBox* flyout = button->CreateFlyout(b.flyout->id, b.flyout->perRow);
      flyout->contextMenu = box->contextMenu;
      // Members get the parent button's size, so a face fits in both places.
      for (int member : b.flyout->members) flyout->AddButton(member, size);
    }
    box->hide();
    m_palettes.push_back(box);
  }
}

CPaletteBars::~CPaletteBars() = default;

CNVToolBox* CPaletteBars::GetPalette(int index) const {
  return index >= 0 && index < static_cast<int>(m_palettes.size())
             ? m_palettes[static_cast<size_t>(index)]
             : nullptr;
}

namespace {
constexpr uint32_t kShowAll = 32897, kHideAll = 32898, kRecycle = 99, kResetPalettes = 32877;
constexpr uint32_t kNudge = 32957;
}  // namespace

// Returns true when the command belongs here, even if hidden palettes mean nothing is done.
// Palette ids are tested first, then tools, then the single commands.
bool CPaletteBars::OnCommand(uint32_t command) {
  nv::CPaletteSet& set = nv::ThePaletteSet();
  const int id = static_cast<int>(command);
  if (id >= nv::kFirstPaletteId && id < nv::kFirstPaletteId + nv::kPaletteCount) {
    if (m_shown) set.ShowPalette(id - nv::kFirstPaletteId, 0);
    return true;
  }
  if (nv::CPaletteSet::IsTool(id)) {
    set.SelectTool(id);
    // Picking a tool also leaves nudge mode, since the mode bits are replaced by insert.
    set.SetModeFlags(nv::edit_mode::kModeMask, nv::edit_mode::kInsert);
    return true;
  }
  switch (command) {
    case kShowAll:
    case kHideAll:
      // Drops any replacement target left by the context menu, as showing or hiding everything
      // replaces no single palette.
      set.SetPaletteToReplace(0);
      if (m_shown) set.ShowAll(command == kShowAll);
      return true;
    case kRecycle:
      set.SetPaletteToReplace(0);
      if (CNotevander4App* app = CNotevander4App::Get())
        app->SetPrefBool(nv::opt::kRecyclePalettes, !app->GetPrefBool(nv::opt::kRecyclePalettes));
      return true;
    case kResetPalettes: ResetLayout(); return true;
    case kNudge:
      // Works as a toggle: with the nudge bit set the mode returns to insert, otherwise it becomes
      // nudge.
      set.SetModeFlags(nv::edit_mode::kModeMask, set.GetModeFlags() & nv::edit_mode::kNudge
                                                     ? nv::edit_mode::kInsert
                                                     : nv::edit_mode::kNudge);
      return true;
    default: return false;
  }
}

// Tool commands and kNudge, which OnCommand runs, return false here with the action untouched.
bool CPaletteBars::UpdateCommand(QAction& action, uint32_t command) const {
  const int id = static_cast<int>(command);
  if (id >= nv::kFirstPaletteId && id < nv::kFirstPaletteId + nv::kPaletteCount) {
    action.setEnabled(m_shown);
    action.setCheckable(true);
    action.setChecked(IsVisible(id - nv::kFirstPaletteId));
    return true;
  }
  switch (command) {
    case kShowAll:
    case kHideAll: action.setEnabled(m_shown); return true;
    case kRecycle:
      action.setCheckable(true);
      action.setChecked(RecyclePalettes());
      action.setEnabled(true);
      return true;
    case kResetPalettes: action.setEnabled(true); return true;
    default: return false;
  }
}

// The default places (raw data 299) moved into the work area.
nv::CPaletteSet::TLayout DefaultPaletteLayout() {
  CResourceData resource;
  std::vector<uint8_t> raw(sizeof(nv::CPaletteSet::TLayout));
  // Cuts the buffer to the count Load returned, at most one layout, so DefaultLayout can tell from
  // the length how much was read. A count of 0 leaves it empty.
  raw.resize(std::min(raw.size(), resource.Load(kDefaultLayoutResource, raw.data(), raw.size())));
  return nv::CPaletteSet::DefaultLayout(raw, PaletteWorkArea());
}

void CPaletteBars::LoadLayout() {
  // The defaults go in first, so whatever the profile read doesn't write keeps a usable place.
  nv::CPaletteSet::TLayout layout = DefaultPaletteLayout();
  GetProfileBinaryByString(IDS_PROFILE_PALETTES, layout.data(), sizeof layout);
  nv::ThePaletteSet().SetLayout(layout);
}

void CPaletteBars::SaveLayout() {
  nv::CPaletteSet& set = nv::ThePaletteSet();
  // While the palettes are hidden, the set still holds the layout taken by ShowForScore or loaded
  // earlier, and that is what gets written.
  if (m_shown) set.CaptureLayout();
  const nv::CPaletteSet::TLayout layout = set.GetLayout();
  WriteProfileBinaryByString(IDS_PROFILE_PALETTES, layout.data(), sizeof layout);
}

void CPaletteBars::ResetLayout() {
  nv::CPaletteSet& set = nv::ThePaletteSet();
  set.SetPaletteToReplace(0);
  set.SetLayout(DefaultPaletteLayout());
  // Hidden palettes are not moved now; they get the new layout from ShowForScore when they next
  // appear.
  if (m_shown) set.ApplyLayout(PaletteWorkArea(), FrameSizes());
}

void CPaletteBars::UpdateRehearsalImages() {
  CNVToolBox* text = GetPalette(6);
  if (!text) return;
  for (int tool = nv::kToolRehearsalMark0; tool <= nv::kToolRehearsalMark9; ++tool) {
    // Setting a button's own command again makes it ask PaletteFace for its picture anew.
    for (CNVToolBoxBtn* button : text->GetButtons())
      if (button->GetCommandId() == tool) button->SetCommand(tool);
    if (CNVToolBoxBtn* member = text->FindControl(tool)) member->SetCommand(tool);
  }
}

void CPaletteBars::ShowForScore(bool score) {
  // A repeated call must stop here, or a second hide would capture boxes that are already hidden.
  if (score == m_shown) return;
  nv::CPaletteSet& set = nv::ThePaletteSet();
  if (score) {
    m_shown = true;
    set.ApplyLayout(PaletteWorkArea(), FrameSizes());
  } else {
    // Has to come before the boxes are hidden, so the layout records which were visible.
    set.CaptureLayout();
    m_shown = false;
    for (CNVToolBox* box : m_palettes) {
      box->HideFlyouts();
      box->hide();
    }
  }
}

std::array<CSize, nv::kPaletteCount> CPaletteBars::FrameSizes() const {
  std::array<CSize, nv::kPaletteCount> sizes{};
  for (size_t i = 0; i < m_palettes.size() && i < sizes.size(); ++i) {
    // Frame sizes include the title bar and borders, which the boxes' fixed sizes leave out.
    // Entries without a palette stay 0 by 0.
    const QSize s = m_palettes[i]->frameGeometry().size();
    sizes[i] = {s.width(), s.height()};
  }
  return sizes;
}

bool CPaletteBars::IsVisible(int palette) const {
  const CNVToolBox* box = GetPalette(palette);
  return box && box->isVisible();
}

void CPaletteBars::SetVisible(int palette, bool visible) {
  CNVToolBox* box = GetPalette(palette);
  if (!box) return;
  // Flyouts are windows beside the palette, not inside it, so hiding the palette alone would leave
  // them on the screen.
  if (!visible) box->HideFlyouts();
  box->setVisible(visible);
}

CPoint CPaletteBars::GetPlace(int palette) const {
  const CNVToolBox* box = GetPalette(palette);
  // The frame's corner is also what move() takes in FloatAt, so a place read here can be given
  // back unchanged. An unknown palette yields 0,0.
  const QPoint p = box ? box->frameGeometry().topLeft() : QPoint();
  return {p.x(), p.y()};
}

void CPaletteBars::FloatAt(int palette, CPoint place) {
  if (CNVToolBox* box = GetPalette(palette)) box->move(place.x, place.y);
}

void CPaletteBars::CursorChanged(const nv::TCursorChoice& choice) {
  emit cursorChanged(ToolCursor(choice));
}

void CPaletteBars::SyncFaces(int palette, int tool) {
  if (CNVToolBox* box = GetPalette(palette)) box->SyncTool(tool);
}

void CPaletteBars::ShowToolState(int tool, bool checked, bool enabled) {
  CNVToolBox* box = GetPalette(nv::CPaletteSet::PaletteOfTool(tool));
  if (!box) return;
  // The button itself and a flyout's parent that wears the tool's face. The
  // enabled state is the tool's (what the command update of the buttons
  // would give), so that a tool enabled again is usable again.
  for (CNVToolBoxBtn* button : box->GetButtons()) {
    if (button->GetCommandId() == tool) {
      button->SetChecked(checked);
      button->setEnabled(enabled);
    }
  }
  if (CNVToolBoxBtn* member = box->FindControl(tool)) {
    member->SetChecked(checked);
    member->setEnabled(enabled);
  }
}

// Asks for the numbers of a tool that needs them; params changes only when the dialog is accepted.
// Tools other than the two named ones get the divisions and value fields.
bool CPaletteBars::RunToolDialog(int tool, nv::TToolParams& params) {
  QDialog dialog(qobject_cast<QWidget*>(parent()));
  // The resource text may hold several lines, of which the first is the title: "A\nB" gives "A".
  dialog.setWindowTitle(ResText(static_cast<uint32_t>(tool)).section('\n', 0, 0));
  auto* form = new QFormLayout(&dialog);
  const auto spin = [&](const QString& label, int value, int low, int high) {
    auto* box = new QSpinBox(&dialog);
    // The range must precede the value. A spin box starts with a maximum of 99, so a rest count of
    // 120 set first would be cut to 99. A value outside the range is pulled in: 0 becomes 1.
    box->setRange(low, high);
    box->setValue(value);
    form->addRow(label, box);
    return box;
  };
  QSpinBox* first = nullptr;
  QSpinBox* second = nullptr;
  if (tool == nv::kToolMultipleMeasureRest) {
    first = spin(ResText(IDS_TOOL_MEASURES), params.restCount, 1, 127);
  } else if (tool == nv::kToolCustomTimeSignature) {
    first = spin(ResText(IDS_TOOL_NUMERATOR), params.timeNumerator, 1, 64);
    second = spin(ResText(IDS_TOOL_DENOMINATOR), params.timeDenominator, 1, 64);
  } else {
    first = spin(ResText(IDS_TOOL_DIVISIONS), params.groupDivisions, 1, 64);
    second = spin(ResText(IDS_TOOL_VALUE), params.groupValue, 1, 64);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  form->addRow(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  if (dialog.exec() != QDialog::Accepted) return false;
  // The tests must match those that built the fields, because second stays null for the measure
  // rest.
  if (tool == nv::kToolMultipleMeasureRest) {
    params.restCount = first->value();
  } else if (tool == nv::kToolCustomTimeSignature) {
    params.timeNumerator = first->value();
    params.timeDenominator = second->value();
  } else {
    params.groupDivisions = first->value();
    params.groupValue = second->value();
  }
  return true;
}

bool CPaletteBars::IsReplacementCancelled() const {
  // Asks for the keys held at this moment, not those recorded with the last event. Both Shift and
  // Ctrl are needed to cancel, and the beep confirms it.
  const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
  if (!(held & Qt::ShiftModifier) || !(held & Qt::ControlModifier)) return false;
  QApplication::beep();
  return true;
}

bool CPaletteBars::RecyclePalettes() const {
  const CNotevander4App* app = CNotevander4App::Get();
  // Without an application object recycling counts as on.
  return !app || app->GetPrefBool(nv::opt::kRecyclePalettes);
}

void CPaletteBars::ShowContextMenu(CNVToolBox& box, QPoint at) {
  // exec() runs its own event loop, so another context menu event can arrive while the menu is
  // open. Each way out below has to clear the flag, or no menu would open again.
  if (m_menuOpen) return;
  m_menuOpen = true;
  const nv::TMenuTemplate* menu = nv::LoadMenuTemplate(129);
  const nv::TMenuItem* popup = menu ? menu->root.FindPopupContaining(16384) : nullptr;
  if (!popup) {
    m_menuOpen = false;
    AfxMessageBox(IDS_CANT_FIND_MENU, MB_ICONWARNING);
    return;
  }
  QMenu context;
  m_fillMenu(context);
  // Set before exec(), so the target is in place when a menu command runs. A box with id 16386 is
  // passed as it is; an id outside 16384 to 16390 gives 0, meaning no target.
  if (RecyclePalettes())
    nv::ThePaletteSet().SetPaletteToReplace(
        box.GetId() >= 16384 && box.GetId() <= 16390 ? box.GetId() : 0);
  context.exec(at);
  m_menuOpen = false;
}
