#pragma once
// The note-entry palettes as floating tool boxes: rows of buttons whose
// faces show the tools, flyouts that open beside a button held down for
// half a second and give it the face of the member chosen, and the palette
// set's view of them (IPaletteWindows).
#include <QIcon>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <vector>

#include "editor/palette_set.h"

class CNVToolBox;
class QAction;
class QMenu;

// One button: a command with its face; it may own a flyout.
class CNVToolBoxBtn : public QWidget {
  Q_OBJECT

 public:
  CNVToolBoxBtn(CNVToolBox& box, int command, QSize size);
  int GetCommandId() const { return m_command; }
  void SetCommand(int command);
  bool IsChecked() const { return m_checked; }
  void SetChecked(bool checked);
  CNVToolBox* GetFlyout() const { return m_flyout; }
  // A hidden flyout of `perRow` members to a row (0: one row).
  CNVToolBox* CreateFlyout(int flyoutId, int perRow);
  // The button (or its flyout's member) of the command takes the face.
  void SyncTool(int command);
  void HideFlyout();
  void OpenFlyout();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void Release(bool hideUntouchedFlyout);

  CNVToolBox& m_box;
  int m_command;
  QIcon m_face;
  enum State { kNormal = 0, kHover = 1, kPressed = 3 } m_state = kNormal;
  bool m_checked = false;
  bool m_held = false;
  CNVToolBox* m_flyout = nullptr;
  QTimer m_holdTimer;
};

// A floating box of buttons laid out in rows.
class CNVToolBox : public QWidget {
  Q_OBJECT

 public:
  using PostCommand = std::function<void(int command)>;
  CNVToolBox(QWidget* frame, int id, int perRow, PostCommand post, CNVToolBoxBtn* parentButton);

  int GetId() const { return m_id; }
  CNVToolBoxBtn* AddButton(int command, QSize size);
  const std::vector<CNVToolBoxBtn*>& GetButtons() const { return m_buttons; }
  // Depth first, into each flyout after its button.
  CNVToolBoxBtn* FindControl(int command) const;
  void SyncTool(int command);
  void HideFlyouts();
  // In a flyout: the parent button takes the member's face and command;
  // the flyout hides unless it was moved since it opened.
  void AdoptButton(CNVToolBoxBtn& member, bool hide);
  void OpenBeside(const QRect& buttonOnScreen);
  void Post(int command) const {
    if (m_post) m_post(command);
  }
  const PostCommand& GetPost() const { return m_post; }
  // The owner's context menu over the box.
  std::function<void(CNVToolBox&, QPoint)> contextMenu;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void LayOut();

  int m_id;
  int m_perRow;
  PostCommand m_post;
  CNVToolBoxBtn* m_parentButton;
  std::vector<CNVToolBoxBtn*> m_buttons;
  QPoint m_openPlace;
};

// The seven palettes of the palette set.
class CPaletteBars : public QObject, public nv::IPaletteWindows {
  Q_OBJECT

 public:
  // `post` runs a command of a button; `fillMenu` fills the palettes' menu.
  CPaletteBars(QWidget* frame, CNVToolBox::PostCommand post, std::function<void(QMenu&)> fillMenu);
  ~CPaletteBars() override;

  CNVToolBox* GetPalette(int index) const;
  // The palette commands of the menus (palettes, show and hide all,
  // recycle, reset) and the tool commands; false for any other command.
  bool OnCommand(uint32_t command);
  bool UpdateCommand(QAction& action, uint32_t command) const;
  // The default places moved into the work area, then the stored ones.
  void LoadLayout();
  void SaveLayout();
  void ResetLayout();
  // The rehearsal buttons redraw their faces (numbers or letters).
  void UpdateRehearsalImages();
  // Palettes show only while a score is active; the layout comes back.
  void ShowForScore(bool score);

  // nv::IPaletteWindows
  bool IsVisible(int palette) const override;
  void SetVisible(int palette, bool visible) override;
  CPoint GetPlace(int palette) const override;
  void FloatAt(int palette, CPoint place) override;
  void SyncFaces(int palette, int tool) override;
  void ShowToolState(int tool, bool checked, bool enabled) override;
  bool RunToolDialog(int tool, nv::TToolParams& params) override;
  bool IsReplacementCancelled() const override;
  bool RecyclePalettes() const override;
  // The score views take the cursor of the tool and mode.
  void CursorChanged(const nv::TCursorChoice& choice) override;

 signals:
  void cursorChanged(const QCursor& cursor);

 private:
  void ShowContextMenu(CNVToolBox& box, QPoint at);
  std::array<CSize, nv::kPaletteCount> FrameSizes() const;

  std::vector<CNVToolBox*> m_palettes;
  std::function<void(QMenu&)> m_fillMenu;
  bool m_shown = false;
  bool m_menuOpen = false;
};
