#pragma once
// The page layout editor: one page format's name, paper, orientation, size
// and margins (rules in dialogs/page_layout_form.h), with a preview of the
// page in which the margins are dragged. The caller hands in the layout,
// runs the dialog and, after OK, reads the edited layout with its name;
// Cancel leaves the caller's layout as it was.
#include <QWidget>
#include <optional>

#include "dialogs/page_layout_form.h"
#include "platform/ui/dialog.h"

// The page drawn white on its shadow, its margin lines across it. The
// margins are dragged here; the form keeps them on the page.
class CPagePreviewWnd : public QWidget {
 public:
  explicit CPagePreviewWnd(QWidget* parent = nullptr);
  // The form drawn and dragged; onDragged after every drag step.
  void Attach(CPageLayoutForm* form, std::function<void()> onDragged);
  void SetBackground(bool on) { m_background = on; }
  int GetDragState() const { return m_dragState; }
  nv::page_layout::TPreviewGeometry GetGeometry() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void ShowCursorFor(int dragState);

  CPageLayoutForm* m_form = nullptr;
  std::function<void()> m_onDragged;
  bool m_background = true;
  int m_dragState = 0;
  bool m_dragging = false;
};

class CPageTemplateSettings : public CDialog {
 public:
  static constexpr int kTemplateId = 131;

  explicit CPageTemplateSettings(const TPageFormat& layout, QWidget* parent = nullptr);

  // After OK: the edited layout with the name entered.
  const TPageFormat& GetLayout() const { return m_layout; }
  CPagePreviewWnd* GetPreview() const { return m_preview; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void FillControls();
  void ShowField(int field);
  void OnTyped(int field);
  void OnSpin(int field, int delta);
  void OnPaper();
  void OnOrientation();
  void RefreshPreview();

  TPageFormat m_layout;
  std::optional<CPageLayoutForm> m_form;
  CPagePreviewWnd* m_preview = nullptr;
  bool m_writingEdit = false;    // the dialog writes an edit itself
  bool m_selectingList = false;  // the dialog selects a list entry itself
};
