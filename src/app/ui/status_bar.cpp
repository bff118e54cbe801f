/*
 * Creates a label for each entry of nv::kStatusPanes, under the same index in m_panes, and turns
 * left clicks on them into commands for m_sink or, for the zoom pane, into a menu. A press on a
 * label arrives through eventFilter, one on the bar itself through mousePressEvent; both end in
 * ClickPane, which IsPaneEnabled and m_check can stop. The look of the icon panes depends on
 * m_icons, so a change there has to be followed by UpdateIcons to reach the labels.
 */
#include "app/ui/status_bar.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "app/notevander4_app.h"
#include "app/ui/main_frame.h"
#include "platform/command_resources.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace {

// The commands of the text panes.
constexpr uint32_t kGoToCommand = 32876;
constexpr uint32_t kModifyPageStructures = 32818;
constexpr uint32_t kImageInformation = 32815;
constexpr uint32_t kZoomMenu = 130;
// Serves to find the popup that holds the zoom commands within the menu.
constexpr uint32_t kFirstZoomCommand = 40270;

// Icon p in state s (resource 40900 + 4p + s): the page view mode drawn as
// little pages, tinted by the state.
QPixmap StatusIcon(int pane, int state) {
  QPixmap pixmap(30, 20);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  const QColor back[] = {Qt::transparent, QColor(200, 220, 255), QColor(150, 180, 240),
                         Qt::transparent};
  // state indexes the four colours above, so it must be 0 to 3; the first and last leave the icon
  // without a background.
  painter.fillRect(pixmap.rect(), back[state]);
  painter.setPen(state == nv::CStatusIcons::kDisabled ? QColor(170, 170, 170) : QColor(40, 40, 40));
  painter.setBrush(Qt::white);
  switch (pane) {
    case 0:  // add a page
      painter.drawRect(9, 3, 10, 14);
      painter.drawLine(14, 6, 14, 14);
      painter.drawLine(10, 10, 18, 10);
      break;
    case 1:  // pages side by side, scrolled across
      painter.drawRect(4, 4, 9, 12);
      painter.drawRect(16, 4, 9, 12);
      break;
    case 2:  // pages one below another
      painter.drawRect(10, 1, 10, 8);
      painter.drawRect(10, 11, 10, 8);
      break;
    case 3:  // facing pages
      painter.drawRect(5, 3, 10, 14);
      painter.drawRect(15, 3, 10, 14);
      break;
    default:  // one long line
      painter.drawRect(1, 6, 27, 8);
      break;
  }
  return pixmap;
}

}  // namespace

CNVStatusBar::CNVStatusBar(CommandSink sink, QWidget* parent)
    : QStatusBar(parent), m_sink(std::move(sink)) {
  setSizeGripEnabled(true);
  setMinimumHeight(22);
  for (size_t i = 0; i < m_panes.size(); ++i) {
    auto* label = new QLabel(this);
    // Presses, enters and leaves go to the label itself, so the bar watches them through
    // eventFilter.
    label->installEventFilter(this);
    m_panes[i] = label;
    const uint32_t indicator = nv::kStatusPanes[i].indicator;
    if (i == kPaneMessage) {
      // The stretch lets the message pane take the spare width; the others are permanent widgets,
      // which a temporary message does not cover.
      addWidget(label, 1);
      continue;
    }
    const bool icon = static_cast<int>(i) >= nv::kFirstIconPane &&
                      static_cast<int>(i) < nv::kFirstIconPane + nv::kIconPaneCount;
    if (icon) {
      const auto& pane = nv::kIconPanes[i - nv::kFirstIconPane];
      label->setToolTip(QString::fromStdString(nv::LoadResString(pane.tooltip)));
      label->setFixedSize(30, 20);
    } else {
      // The sample text sizes the pane.
      label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      const QString sample = QString::fromStdString(nv::LoadResString(indicator));
      label->setMinimumWidth(label->fontMetrics().horizontalAdvance(sample) + 8);
    }
    addPermanentWidget(label);
  }
  // Both calls go through m_panes, so they must wait until the loop has filled it. Mask 0 stands
  // for no active view and disables the panes that need one.
  UpdateIcons();
  EnablePanesForKind(0);
}

void CNVStatusBar::SetPaneText(int pane, const std::string& text) {
  if (pane < 0 || pane >= static_cast<int>(m_panes.size())) return;
  m_panes[static_cast<size_t>(pane)]->setText(QString::fromStdString(text));
}

QString CNVStatusBar::GetPaneText(int pane) const {
  if (pane < 0 || pane >= static_cast<int>(m_panes.size())) return {};
  return m_panes[static_cast<size_t>(pane)]->text();
}

void CNVStatusBar::EnablePanesForKind(uint32_t kindMask) {
  for (size_t i = 0; i < m_panes.size(); ++i) {
    const uint32_t needed = nv::kStatusPanes[i].enabledKinds;
    // A pane for kinds 6 is enabled by mask 2 but not by 1; a pane with no kinds keeps its state.
    if (needed != 0) m_panes[i]->setEnabled((needed & kindMask) != 0);
  }
}

bool CNVStatusBar::IsPaneEnabled(int pane) const {
  if (pane < 0 || pane >= static_cast<int>(m_panes.size())) return false;
  const int icon = pane - nv::kFirstIconPane;
  // Icon panes are enabled in m_icons, so their labels' own enabled state is not asked.
  if (icon >= 0 && icon < nv::kIconPaneCount) return m_icons.IsEnabled(icon);
  return m_panes[static_cast<size_t>(pane)]->isEnabled();
}

void CNVStatusBar::SetIconsEnabled(const std::array<bool, nv::kIconPaneCount>& enabled) {
  m_icons.SetEnabled(enabled);
  UpdateIcons();
}

void CNVStatusBar::SetPagingMode(int mode) {
  m_icons.SetPagingMode(mode);
  m_icons.Update();
  UpdateIcons();
}

void CNVStatusBar::UpdateIcons() {
  for (int p = 0; p < nv::kIconPaneCount; ++p)
    m_panes[static_cast<size_t>(nv::kFirstIconPane + p)]->setPixmap(
        StatusIcon(p, m_icons.GetState(p)));
}

int CNVStatusBar::PaneAt(QPoint barPos) const {
  // A hidden label keeps its geometry, hence the visibility test.
  for (size_t i = 0; i < m_panes.size(); ++i)
    if (m_panes[i]->isVisible() && m_panes[i]->geometry().contains(barPos))
      return static_cast<int>(i);
  return -1;
}

void CNVStatusBar::ClickPane(int pane, QPoint globalPos) {
  if (!IsPaneEnabled(pane)) return;
  switch (pane) {
    case kPanePart:
    case kPanePage:
    case kPanePosition:
      // The score view opens Go To on the pane's choice and clears it.
      if (m_check && !m_check(kGoToCommand)) return;
      // The flag is set after the check, or a refused command would leave it behind, and before
      // m_sink, so that it is there when the command runs.
      if (CNotevander4App* app = CNotevander4App::Get())
        app->SetFlags(pane == kPanePart   ? CNotevander4App::GoToPart
                      : pane == kPanePage ? CNotevander4App::GoToPage
                                          : CNotevander4App::GoToBar);
      m_sink(kGoToCommand);
      return;
    // When m_check refuses the first command the second is tried, and Post checks that one too.
    case kPaneRecognizedPage:
      // Without a page setup to run, the page's image information.
      Post(!m_check || m_check(kModifyPageStructures) ? kModifyPageStructures : kImageInformation);
      return;
    case kPaneZoom: {
      const nv::TMenuTemplate* menu = nv::LoadMenuTemplate(kZoomMenu);
      const nv::TMenuItem* popup =
          menu ? menu->root.FindPopupContaining(kFirstZoomCommand) : nullptr;
      CMainFrame* frame = CMainFrame::Get();
      if (!popup || !frame) {
        AfxMessageBox(IDS_CANT_FIND_MENU, MB_ICONWARNING);
        return;
      }
      QMenu zoom(this);
      frame->FillMenu(zoom, *popup, false);
      // A null position, the default, opens the menu at the pane's centre. exec returns once the
      // menu is closed, so a local QMenu is enough.
      zoom.exec(globalPos.isNull() ? mapToGlobal(m_panes[kPaneZoom]->geometry().center())
                                   : globalPos);
      return;
    }
    default: break;
  }
  // Only panes that the switch did not handle get here; one outside the icon range does nothing.
  const int icon = pane - nv::kFirstIconPane;
  if (icon >= 0 && icon < nv::kIconPaneCount) Post(nv::kIconPanes[icon].command);
}

void CNVStatusBar::Post(uint32_t command) {
  if (!m_check || m_check(command)) m_sink(command);
}

void CNVStatusBar::ClearViewPanes() {
  for (int pane : {kPanePart, kPanePage, kPanePosition}) SetPaneText(pane, {});
}

void CNVStatusBar::mousePressEvent(QMouseEvent* event) {
  const int pane = PaneAt(event->position().toPoint());
  // Pane 0, the message, and -1, no pane, go on to the base class.
  if (event->button() == Qt::LeftButton && pane > 0) {
    ClickPane(pane, event->globalPosition().toPoint());
    return;
  }
  QStatusBar::mousePressEvent(event);
}

// Hover over the icon panes, and clicks on the labels.
bool CNVStatusBar::eventFilter(QObject* watched, QEvent* event) {
  for (size_t i = 0; i < m_panes.size(); ++i) {
    if (m_panes[i] != watched) continue;
    const int icon = static_cast<int>(i) - nv::kFirstIconPane;
    if (event->type() == QEvent::Enter && icon >= 0 && icon < nv::kIconPaneCount) {
      m_icons.SetHover(icon);
      UpdateIcons();
    } else if (event->type() == QEvent::Leave && icon >= 0 && icon < nv::kIconPaneCount) {
      // -1 means that no icon is hovered.
      m_icons.SetHover(-1);
      UpdateIcons();
    } else if (event->type() == QEvent::MouseButtonPress && i > 0) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) {
        ClickPane(static_cast<int>(i), mouse->globalPosition().toPoint());
        // The press is consumed here, so it cannot go on to the bar's mousePressEvent and run the
        // command twice.
        return true;
      }
    }
  }
  return QStatusBar::eventFilter(watched, event);
}
