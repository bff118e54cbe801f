#pragma once
// The floating "Scan View window": the scanned page image behind the part
// of the score under the mouse, at 100, 50 or 25 %. One window serves every
// score view; it is made once, hidden, and keeps its place and scale in the
// settings when it goes.
#include <QImage>
#include <QWidget>
#include <string>

#include "app/scan_view_state.h"

class CZoomWnd : public QWidget {
  Q_OBJECT

 public:
  // The program's one window, made on first use (owned by the main window
  // when there is one).
  static CZoomWnd& Get();
  // Null while none was made.
  static CZoomWnd* Find();

  explicit CZoomWnd(QWidget* owner = nullptr);
  ~CZoomWnd() override;

  nv::CScanViewState& GetState() { return m_state; }
  const nv::CScanViewState& GetState() const { return m_state; }
  // The page image to show: the file's page `pageIndex`. No path clears it.
  // True when a new image was loaded.
  bool SetImage(const std::string& path, int pageIndex);
  bool HasImage() const { return !m_image.isNull(); }
  // The image point to bring to the middle; false when the window is
  // hidden or the refresh was to be skipped.
  bool Refresh(const QPoint* position);
  void SetScale(int entry);

 signals:
  // The user closed the window while score views use it: the first of them
  // hides it with its Show/Hide command, which also gives the page image
  // its pane in that view's window again. Delivered queued.
  void closeRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // Closing only hides, through the first score view when there is one:
  // the window lives with the program.
  void closeEvent(QCloseEvent* event) override;

 private:
  nv::CScanViewState m_state;
  std::string m_path;
  int m_pageIndex = -1;
  QImage m_image;
  QPoint m_position;
};
