#pragma once
// The main window's status bar: the message pane, the part, page, position,
// recognised-page and zoom panes that the views write, and five icon panes
// for the page view modes. Clicking a pane posts its command to the main
// window; the zoom pane opens the zoom menu.
#include <QStatusBar>
#include <array>
#include <functional>
#include <string>

#include "app/status_panes.h"

class QLabel;

class CNVStatusBar : public QStatusBar {
  Q_OBJECT

 public:
  // Pane indexes.
  enum Pane : int {
    kPaneMessage = 0,
    kPanePart = 1,
    kPanePage = 2,
    kPanePosition = 3,
    kPaneRecognizedPage = 4,
    kPaneZoom = 10,
  };
  // Posts a command to the main window.
  using CommandSink = std::function<void(uint32_t command)>;

  CNVStatusBar(CommandSink sink, QWidget* parent = nullptr);
  // Whether a command would run now; a click on a pane whose command would
  // not is ignored. Without a check every command is posted.
  void SetCommandCheck(std::function<bool(uint32_t command)> check) { m_check = std::move(check); }

  void SetPaneText(int pane, const std::string& text);
  QString GetPaneText(int pane) const;
  // Panes that need an active view of a kind are enabled by the kind mask
  // of the active view (0 none).
  void EnablePanesForKind(uint32_t kindMask);
  bool IsPaneEnabled(int pane) const;
  // Empties the part, page and position panes: a view writes them afresh.
  void ClearViewPanes();

  // The icon panes.
  void SetIconsEnabled(const std::array<bool, nv::kIconPaneCount>& enabled);
  void SetPagingMode(int mode);
  const nv::CStatusIcons& GetIcons() const { return m_icons; }
  // A click on a pane, as the mouse would do it.
  void ClickPane(int pane, QPoint globalPos = QPoint());

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UpdateIcons();
  int PaneAt(QPoint barPos) const;
  void Post(uint32_t command);

  CommandSink m_sink;
  std::function<bool(uint32_t)> m_check;
  std::array<QLabel*, nv::kStatusPanes.size()> m_panes{};
  nv::CStatusIcons m_icons;
};
