/*
 * Draws a score's structure as columns of boxes, one column per level, and lets the user edit it
 * by mouse, buttons and menus. CScrStrucCtrl paints the boxes and turns points into cells, but
 * hands mouse events to CScrStrucDlg, which passes them to the CScrStrucEditor that both share.
 * Buttons and menu choices meet in OnCommand, which calls the editor and then refreshes scroll
 * bar, tree and buttons. The tree control exists from OnInitDialog on, so the other methods test
 * for it. OnOK asks the editor to apply the result and closes the dialog when that finds no
 * problem.
 */
#include "dialogs/ui/score_structure_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>

#include "options/option_ids.h"
#include "options/properties_owner.h"
#include "platform/checked_message_box.h"
#include "platform/command_resources.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"

namespace {

using Model = CScrStrucLevelModel;

constexpr int kStructureScrollBar = 1168, kStructureTree = 1119, kFirstColumnTitle = 1088;
constexpr int kStructureAdd = 1024, kStructureRemove = 1025, kStructureDuplicate = 1026,
              kStructureReset = 1027, kStructureArrange = 1028, kStructureMerge = 1029,
              kStructureJoin = 1030, kStructureShowVoices = 1040;
constexpr int kStructureProperties = 260;
constexpr uint32_t kStructureMenu = 132;
constexpr uint32_t kApplicationTitle = 128;
constexpr int kInfoName = 1152, kInfoDescription = 1153;

const QColor kBoxColour(240, 255, 240);
const QColor kSelectedBoxColour(240, 240, 255);
const QColor kSelectionBlue(0, 0, 255);

// The lowest byte is red, then green, then blue: 0x0000FF gives pure red and 0xFF0000 pure blue.
QColor FromColorRef(uint32_t colour) {
  return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                static_cast<int>((colour >> 16) & 0xFF));
}

// Stores the command number in each action's data, from where the callers read it back after exec.
// Entries that are neither separators nor commands, such as nested popups, are left out.
void FillStructureMenu(QMenu& menu, const nv::TMenuItem& popup) {
  for (const nv::TMenuItem& item : popup.items) {
    if (item.kind == nv::TMenuItem::kSeparator) {
      menu.addSeparator();
    } else if (item.kind == nv::TMenuItem::kCommand) {
      QAction* action = menu.addAction(QString::fromStdString(item.text));
      action->setData(static_cast<int>(item.command));
    }
  }
}

// The popup of menu 132 at the position (0 the item menu, 1 Insert).
const nv::TMenuItem* StructurePopup(size_t index) {
  const nv::TMenuTemplate* menu = nv::LoadMenuTemplate(kStructureMenu);
  // A template that fails to load or has too few popups gives null, and the callers then open no
  // menu.
  return menu && index < menu->root.items.size() ? &menu->root.items[index] : nullptr;
}

TScrStrucKeys KeysOf(Qt::KeyboardModifiers modifiers) {
  return {(modifiers & Qt::ShiftModifier) != 0, (modifiers & Qt::ControlModifier) != 0};
}

}  // namespace

// ---- The tree

CScrStrucCtrl::CScrStrucCtrl(CScrStrucDlg& dialog, CScrStrucEditor& editor, QWidget* parent)
    : QWidget(parent), m_dialog(dialog), m_editor(editor) {
  // Qt no longer clears the background for this widget, so paintEvent has to fill the whole
  // rectangle itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, moves arrive while a button is held down, which is all that dragging needs.
  setMouseTracking(false);
}

void CScrStrucCtrl::SetScroll(int scroll) {
  if (scroll == m_scroll) return;
  m_scroll = scroll;
  update();
}

TScrStrucCell CScrStrucCtrl::CellAt(const QPoint& point) const {
  return CScrStrucEditor::HitTest(point.x(), point.y(), m_columnWidth, m_scroll,
                                  m_editor.GetModel().GetVisibleLevelCount());
}

// Covers node.RowSpan() rows from node.row, less a one-pixel margin, in widget coordinates. With
// columns 100 wide, a node at level 2, row 3, spanning 2 rows starts from x 200 and runs from 3 to
// 5 row heights, then moves up by the scroll.
QRect CScrStrucCtrl::BoxOf(int level, const TScrStrucNode& node) const {
  const int left = level * m_columnWidth;
  const QRect box(QPoint(left, node.row * kRowHeight),
                  QPoint(left + m_columnWidth - CScrStrucEditor::kColumnGap,
                         (node.row + node.RowSpan()) * kRowHeight));
  return box.adjusted(1, 1, -1, -1).translated(0, -m_scroll);
}

void CScrStrucCtrl::paintEvent(QPaintEvent*) {
  // Qt paints into a back buffer: the boxes never flicker.
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Base));
  painter.setFont(font());
  const Model& model = m_editor.GetModel();
  const int visible = model.GetVisibleLevelCount();
  const QPen framePen(palette().color(QPalette::WindowText));
  for (int level = 0; level < visible; ++level) {
    for (const TScrStrucNode& node : model.GetLevel(level).nodes) {
      const QRect box = BoxOf(level, node);
      if (box.bottom() < 0 || box.top() > height()) continue;
      // Growing the box by a pixel undoes the margin of BoxOf, so the blue shows as a border
      // around the box drawn over it.
      if (node.IsSelected()) painter.fillRect(box.adjusted(-1, -1, 1, 1), kSelectionBlue);
      painter.setPen(framePen);
      painter.setBrush(node.IsSelected() ? kSelectedBoxColour : kBoxColour);
      // An outline drawn with a one-pixel pen comes out a pixel wider and higher than its
      // rectangle, hence the reduction.
      painter.drawRect(box.adjusted(0, 0, -1, -1));
      // The clip keeps long names inside their box; without the restore it would also cut off the
      // boxes painted next.
      painter.save();
      painter.setClipRect(box.adjusted(0, 0, -2, 0));
      painter.setPen(FromColorRef(node.colour));
      for (size_t line = 0; line < node.names.size(); ++line) {
        const QRect text(box.left() + 2, box.top() + 1 + static_cast<int>(line) * kRowHeight,
                         box.width() - 4, kRowHeight - 2);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromStdString(node.names[line]));
      }
      painter.restore();
    }
  }
  // The lines from each item to its parent on the left.
  for (int level = 1; level < visible; ++level) {
    // Runs after all boxes are painted, so the lines lie on top of them. An item whose parent is
    // not found gets no line. For a selected item the blue line goes first, two pixels wide, and
    // the thin frame line covers part of it.
    for (size_t i = 0; i < model.GetLevel(level).nodes.size(); ++i) {
      const TScrStrucNode& node = model.GetLevel(level).nodes[i];
      const TScrStrucNode* parent = model.GetNode(model.FindParent({level, static_cast<int>(i)}));
      if (!parent) continue;
      const QRect box = BoxOf(level, node), parentBox = BoxOf(level - 1, *parent);
      const QLine line(box.left(), box.center().y(), parentBox.right(), parentBox.center().y());
      if (node.IsSelected()) {
        painter.setPen(QPen(kSelectionBlue, 2));
        painter.drawLine(line);
      }
      painter.setPen(framePen);
      painter.drawLine(line);
    }
  }
}

void CScrStrucCtrl::mousePressEvent(QMouseEvent* event) {
  m_dialog.OnTreePress(event->position().toPoint(), event->modifiers(), event->button());
}

// A double click acts as a press.
void CScrStrucCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  // Qt sends this event in place of the second press, so a quick second click would otherwise be
  // lost.
  mousePressEvent(event);
}

void CScrStrucCtrl::mouseMoveEvent(QMouseEvent* event) {
  m_dialog.OnTreeMove(event->position().toPoint());
}

void CScrStrucCtrl::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton)
    m_dialog.OnTreeRelease(event->position().toPoint(), event->modifiers());
}

// ---- The dialog

CScrStrucDlg::CScrStrucDlg(CScrStrucLevelModel& initial, IPropertiesOwner* preferences,
                           QWidget* parent)
    : CDialog(kTemplateId, parent), m_editor(initial), m_preferences(preferences) {}

QScrollBar* CScrStrucDlg::GetScrollBar() const {
  return GetDlgItemAs<QScrollBar>(kStructureScrollBar);
}

bool CScrStrucDlg::OnInitDialog() {
  m_editor.Start();
  QWidget* place = GetDlgItem(kStructureTree);
  if (!place) return true;
  m_tree = ReplaceDlgItem(kStructureTree, new CScrStrucCtrl(*this, m_editor, this));
  m_tree->show();
  // The last column needs no gap after it, so one gap is added before dividing. If the tree were
  // 395 wide with four levels and gaps of 5, each column would take 100, gap included.
  const int columnWidth = (m_tree->width() + CScrStrucEditor::kColumnGap) / Model::kLevelCount;
  m_tree->SetColumnWidth(columnWidth);
  // Each title over its column's boxes.
  for (int level = 0; level < Model::kLevelCount; ++level) {
    if (QWidget* title = GetDlgItem(kFirstColumnTitle + level)) {
      QRect r = title->geometry();
      r.setLeft(place->geometry().left() + 1 + level * columnWidth);
      r.setWidth(std::max(1, columnWidth - CScrStrucEditor::kColumnGap - 1));
      title->setGeometry(r);
    }
  }
  if (QScrollBar* bar = GetScrollBar())
    connect(bar, &QScrollBar::actionTriggered, this,
            [this](int action) { OnScrollAction(action); });
  // Voices count as shown when every level is visible. The tick is set before clicked is connected
  // and does not run the command.
  CheckDlgButton(kStructureShowVoices,
                 m_editor.GetModel().GetVisibleLevelCount() == Model::kLevelCount ? 1 : 0);
  if (auto* voices = GetDlgItemAs<QCheckBox>(kStructureShowVoices))
    connect(voices, &QCheckBox::clicked, this, [this] { OnCommand(kStructureShowVoices); });
  UpdateScrollBar();
  UpdateButtons();
  OnCommand(kStructureArrange);
  return true;
}

void CScrStrucDlg::UpdateScrollBar() {
  QScrollBar* bar = GetScrollBar();
  if (!bar || !m_tree) return;
  const int page = m_tree->height();
  const int maximum = m_editor.ScrollMaximum();
  // The bar works in pixels. Content of 500 in a tree 300 high gives the range 0 to 201; content
  // that fits disables the bar and scrolls back to 0, so that a shrunken tree does not stay
  // shifted.
  if (page < maximum) {
    bar->setPageStep(page);
    bar->setSingleStep(CScrStrucEditor::kRowHeight);
    bar->setRange(0, maximum - page + 1);
    bar->setValue(m_tree->GetScroll());
    bar->setEnabled(true);
  } else {
    bar->setRange(0, 0);
    bar->setEnabled(false);
    m_tree->SetScroll(0);
  }
}

// Page up and page down jump to the top and the bottom.
void CScrStrucDlg::OnScrollAction(int action) {
  QScrollBar* bar = GetScrollBar();
  if (!bar || !m_tree) return;
  int position = bar->sliderPosition();
  switch (action) {
    case QAbstractSlider::SliderPageStepSub:
    case QAbstractSlider::SliderToMinimum: position = 0; break;
    case QAbstractSlider::SliderPageStepAdd:
    case QAbstractSlider::SliderToMaximum: position = bar->maximum(); break;
    default: break;
  }
  position = std::clamp(position, 0, bar->maximum());
  // Qt sends actionTriggered before it copies the slider position into the value, so the position
  // written here replaces the one the action proposed.
  bar->setSliderPosition(position);
  m_tree->SetScroll(position);
}

// Scrolls no further than needed: a row above the view goes to its top, one below to its bottom.
// If rows were 16 high, row 10 in a tree 100 high at scroll 0 would end at 176 and give scroll 76.
// True means the scroll changed; the scroll bar is left to the caller.
bool CScrStrucDlg::MakeRowVisible(int row) {
  if (!m_tree || row < 0) return false;
  const int top = row * CScrStrucEditor::kRowHeight, bottom = top + CScrStrucEditor::kRowHeight;
  int scroll = m_tree->GetScroll();
  if (top < scroll)
    scroll = top;
  else if (bottom > scroll + m_tree->height())
    scroll = bottom - m_tree->height();
  if (scroll == m_tree->GetScroll()) return false;
  m_tree->SetScroll(scroll);
  return true;
}

void CScrStrucDlg::UpdateButtons() {
  const CScrStrucEditor::TButtons buttons = m_editor.GetButtons();
  EnableDlgItem(kStructureAdd, buttons.add);
  EnableDlgItem(kStructureRemove, buttons.remove);
  EnableDlgItem(kStructureDuplicate, buttons.duplicate);
  EnableDlgItem(kStructureMerge, buttons.merge);
  EnableDlgItem(kStructureJoin, buttons.join);
}

void CScrStrucDlg::Refresh() {
  UpdateScrollBar();
  if (m_tree) m_tree->update();
  UpdateButtons();
}

void CScrStrucDlg::OnTreePress(const QPoint& point, Qt::KeyboardModifiers keys,
                               Qt::MouseButton button) {
  if (!m_tree || point.x() < 0 || point.x() >= m_tree->width()) return;
  const TScrStrucCell cell = m_tree->CellAt(point);
  if (button == Qt::RightButton) {
    // The press goes to the editor first and is painted at once, so tree and buttons are current
    // before the menu opens and waits.
    const bool onItem = m_editor.RightPress(cell);
    m_tree->repaint();
    UpdateButtons();
    if (onItem) ShowItemMenu(m_tree->mapToGlobal(point));
    return;
  }
  if (button != Qt::LeftButton) return;
  m_editor.Press(cell, KeysOf(keys));
  // The cursor marks a running drag; OnTreeMove takes it away on a refusal, OnTreeRelease at the
  // end.
  if (m_editor.IsDragging()) m_tree->setCursor(Qt::SizeAllCursor);
  m_tree->update();
}

void CScrStrucDlg::OnTreeMove(const QPoint& point) {
  // Moves beside the tree are ignored, but those above or below it still count, since Qt keeps
  // sending them while the button is held. This lets a drag scroll through MakeRowVisible; a
  // negative rowToShow asks for no scrolling.
  if (!m_tree || !m_editor.IsDragging() || point.x() < 0 || point.x() >= m_tree->width()) return;
  const CScrStrucEditor::TDragStep step = m_editor.Drag(m_tree->CellAt(point));
  if (step.refused) {
    QApplication::beep();
    m_tree->unsetCursor();
  }
  const bool scrolled = step.rowToShow >= 0 && MakeRowVisible(step.rowToShow);
  if (step.changed || scrolled) {
    UpdateScrollBar();
    m_tree->update();
  }
}

void CScrStrucDlg::OnTreeRelease(const QPoint& point, Qt::KeyboardModifiers keys) {
  if (!m_tree) return;
  const bool inside = point.x() >= 0 && point.x() < m_tree->width();
  // A release beside the tree still reaches the editor, with a default cell, so that it learns the
  // button is up.
  const bool notice =
      m_editor.Release(inside ? m_tree->CellAt(point) : TScrStrucCell{}, KeysOf(keys));
  m_tree->unsetCursor();
  m_tree->update();
  // Without preferences the notice appears each time, as there is nowhere to store the tick.
  if (notice &&
      (!m_preferences || m_preferences->GetPrefBool(nv::opt::kWarnMoveVoiceBetweenParts))) {
    int ticked = 0;
    CheckedMessageBox(kApplicationTitle, IDS_SCRSTRUC_VOICE_MIXING, IDS_DONT_DISPLAY_INFORMATION,
                      MB_OK | MB_ICONINFORMATION, &ticked);
    if (ticked && m_preferences)
      m_preferences->SetPrefBool(nv::opt::kWarnMoveVoiceBetweenParts, false);
  }
  UpdateButtons();
}

void CScrStrucDlg::ShowItemMenu(const QPoint& global) {
  const nv::TMenuItem* popup = StructurePopup(0);
  if (!popup) return;
  QMenu menu(this);
  FillStructureMenu(menu, *popup);
  if (QAction* chosen = menu.exec(global)) OnCommand(chosen->data().toInt());
}

void CScrStrucDlg::ShowInsertMenu() {
  const nv::TMenuItem* popup = StructurePopup(1);
  QWidget* add = GetDlgItem(kStructureAdd);
  if (!popup || !add) return;
  QMenu menu(this);
  FillStructureMenu(menu, *popup);
  // The menu opens at the lower left corner of the Add button. Dismissing it returns null and
  // changes nothing.
  if (QAction* chosen = menu.exec(add->mapToGlobal(QPoint(0, add->height()))))
    OnCommand(chosen->data().toInt());
}

void CScrStrucDlg::ShowProperties() {
  CScrStrucEditor::TProperties properties;
  if (!m_editor.GetProperties(properties)) return;
  CScrStrucInfoDlg info(this);
  info.m_name = properties.name;
  info.m_description = properties.description;
  info.m_nameEnabled = properties.nameEnabled;
  // Anything but OK leaves the item's name alone. After OK, m_name holds the text that
  // CScrStrucInfoDlg::OnOK read from the field.
  if (info.DoModal() != IDOK) return;
  m_editor.SetFirstSelectedName(info.m_name);
  if (m_tree) m_tree->update();
}

void CScrStrucDlg::OnCommand(int id) {
  const int insertBase = CScrStrucEditor::kInsertCommandBase;
  // The Insert menu has one command per level, numbered from the base, so the whole range is
  // caught here before the switch.
  if (id >= insertBase && id < insertBase + Model::kLevelCount) {
    if (m_editor.InsertFromMenu(id)) Refresh();
    return;
  }
  switch (id) {
    case kStructureAdd:
      // When the editor asks for the menu, the choice comes back through OnCommand and is
      // refreshed there, so this path needs no Refresh.
      if (m_editor.Add() == CScrStrucEditor::kShowInsertMenu)
        ShowInsertMenu();
      else
        Refresh();
      return;
    case kStructureRemove:
      if (m_editor.Remove()) Refresh();
      return;
    case kStructureDuplicate:
      if (m_editor.Duplicate()) Refresh();
      return;
    // Cases that break reach the Refresh at the end whatever the editor did; those that return
    // have already refreshed where needed.
    case kStructureReset: m_editor.Reset(); break;
    case kStructureArrange: m_editor.Arrange(); break;
    case kStructureMerge: m_editor.Merge(); break;
    case kStructureJoin: m_editor.Join(); break;
    case kStructureShowVoices:
      m_editor.ShowVoices(IsDlgButtonChecked(kStructureShowVoices) != 0);
      break;
    case kStructureProperties: ShowProperties(); return;
    default: CDialog::OnCommand(id); return;
  }
  Refresh();
}

// On a problem the dialog stays open. The first selected node is taken as the offender and
// scrolled into view, and the tree is repainted at once so that it shows behind the message.
void CScrStrucDlg::OnOK() {
  const int problem = m_editor.Apply();
  if (problem == Model::kValid) {
    EndDialog(IDOK);
    return;
  }
  const Model& model = m_editor.GetModel();
  const TScrStrucPos offender = model.FindFirstSelected();
  if (const TScrStrucNode* node = model.GetNode(offender); node && MakeRowVisible(node->row))
    UpdateScrollBar();
  if (m_tree) m_tree->repaint();
  UpdateButtons();
  AfxMessageBox(CScrStrucEditor::ProblemText(problem), MB_ICONWARNING);
}

// ---- Item Properties

CScrStrucInfoDlg::CScrStrucInfoDlg(QWidget* parent) : CDialog(kTemplateId, parent) {}

bool CScrStrucInfoDlg::OnInitDialog() {
  SetDlgItemText(kInfoName, m_name);
  if (auto* description = GetDlgItemAs<QPlainTextEdit>(kInfoDescription)) {
    // Carriage returns go, so "a\r\nb" becomes "a\nb" with a plain line feed as the break.
    description->setPlainText(QString::fromStdString(m_description).remove('\r'));
    description->setReadOnly(true);
  }
  EnableDlgItem(kInfoName, m_nameEnabled);
  return true;
}

void CScrStrucInfoDlg::OnOK() {
  // The text is read before the base class handles OK, because ShowProperties takes m_name once
  // DoModal has returned.
  m_name = GetDlgItemText(kInfoName);
  CDialog::OnOK();
}
