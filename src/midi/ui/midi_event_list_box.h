#pragma once
// The table of the event list: one row per event of a track, drawn by the
// box itself (only the rows in sight), several rows selectable, and a single
// selected row turned into in-place editors made from the event's params.
// The editors beep on characters their param refuses, commit on Enter and
// reload on Escape; a committed time or duration ends the edit and reopens
// it on the row, which may have moved.
#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <functional>
#include <memory>
#include <vector>

#include "app/midi_event_rows.h"
#include "midi/model/midi_param.h"

class CMidiTrack;
class CMidiTrackEvent;

class CMidiEventListBox : public QAbstractScrollArea, public IMidiParamEditorFactory {
  Q_OBJECT

 public:
  static constexpr int kColumns = 10;
  static constexpr int kFirstEditorId = 20800;

  explicit CMidiEventListBox(QWidget* parent = nullptr);
  ~CMidiEventListBox() override;

  CMidiEventRows& Rows() { return m_rows; }
  const CMidiEventRows& Rows() const { return m_rows; }
  CMidiTrack* GetTrack() const { return m_rows.GetTrack(); }
  void SetTrack(CMidiTrack* track);
  int32_t GetValueMode() const { return m_rows.GetValueMode(); }
  void SetValueMode(int32_t mode) { m_rows.SetValueMode(mode); }
  uint16_t GetFilter() const { return m_rows.GetFilter(); }
  void SetFilter(uint16_t filter) { m_rows.SetFilter(filter); }

  // The left and right edges of the ten columns, in the box's coordinates.
  void SetColumnEdges(const std::vector<std::pair<int, int>>& edges);
  int GetRowHeight() const { return m_rowHeight; }
  // The width a column needs to show the text between its margins.
  int ColumnWidthFor(const std::string& text) const;

  // Rebuilds the rows; an edited row that is gone ends its edit unapplied.
  void Refill();
  // Each row selected as its event's selected flag says.
  void SyncSelection();
  // The first row at or after the tick goes on top (the last row past the end).
  void ScrollToTime(int32_t tick);
  int GetTopRow() const;
  void SetTopRow(int row);
  // The edited event, else the caret row's; null outside the rows.
  CMidiTrackEvent* GetCurrentEvent() const;
  int GetCaretRow() const { return m_caret; }
  std::vector<int> GetSelectedRows() const;
  std::vector<CMidiTrackEvent*> GetSelectedEvents() const;
  // A click on a row, as the mouse makes it (Ctrl toggles, Shift extends).
  void ClickRow(int row, Qt::KeyboardModifiers modifiers = {});

  void BeginEdit(int row);
  void EndEdit(bool apply);
  void FinishEdit(bool apply);
  bool IsEditing() const { return m_pEdited != nullptr; }
  // The editor of a column of the edited row; null without one.
  QWidget* GetEditor(int column) const;
  void PrepareCommand();
  void SelectAllRows();
  void MarkSelection();
  void NewEvent();
  void OnDoubleClick();
  bool SetRedraw(bool redraw);
  bool IsBusy() const { return m_busy; }
  void SetBusy(bool busy) { m_busy = busy; }
  void OnParamCommitted(CMidiParam* param);
  // Up, Down, Page Up, Page Down, Home and End move the caret row.
  void MoveCaret(int key);

  // What the view lets the box ask: the new-event dialog (false when
  // cancelled; the kind and subtype are the answers), the event dialog on
  // an event (true after OK), and the views told of a changed selection or
  // a scroll.
  std::function<bool(const TMidiNewEventMask& mask, uint32_t& kind, int32_t& subType)> askNewEvent;
  std::function<bool(CMidiTrackEvent& event)> editEventInDialog;
  std::function<void()> selectionChanged;
  std::function<void(int32_t tick)> scrolledToTime;

  // IMidiParamEditorFactory: the box's own editors.
  IMidiParamEditor* CreateEditor(const TMidiParamEditorLayout& layout, const CRect& rect,
                                 CWnd* parent, int controlId) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  int RowAt(int y) const;
  int VisibleRowCount() const;
  void UpdateScrollRange();
  void OnSelChange(int selectedBefore);
  void DestroyEditors();
  bool IsTrackEditable() const;
  void UpdateAllViews();
  QRect CellRect(int column, int rowTop, int columnCount) const;
  void PlaceEditors();

  CMidiEventRows m_rows;
  QFont m_rowFont;
  QColor m_separatorColor{16, 32, 16};
  QColor m_frameColor{16, 16, 32};
  QColor m_normalColor{220, 255, 255};
  QColor m_selectedColor{120, 155, 155};
  int m_rowHeight = 16;
  int m_margin = 6;
  bool m_redraw = true;
  std::vector<std::pair<int, int>> m_columnEdges;
  std::vector<uint8_t> m_selected;
  int m_caret = -1;
  int m_anchor = -1;
  std::vector<QWidget*> m_editors;
  std::vector<std::unique_ptr<CMidiParam>> m_params;
  CMidiParam* m_pCreating = nullptr;
  CMidiTrackEvent* m_pEdited = nullptr;
  bool m_busy = false;
};
