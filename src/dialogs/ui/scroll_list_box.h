#pragma once
// The multi-column list of the per-system dialogs: rows of tab-separated
// texts drawn in columns at the dialog's tab stops, a colour and an enabled
// flag per column and per row, texts too wide cut with "...", a gap kept
// free at the end of every cell. Its scrolling, keys, selection changes and
// clicks are passed on to the dialog, which keeps the check boxes beside
// the list and the in-place editors aligned with the rows.
#include <QListWidget>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/scroll_list_cells.h"

class CDialog;

class CScrollListBox : public QListWidget {
 public:
  // System colour indexes the list draws with.
  enum { kWindowColour = 5, kFaceColour = 15 };

  explicit CScrollListBox(QWidget* parent = nullptr);

  // Tab stops in dialog units of the dialog; every column's style becomes
  // {window text, enabled}.
  void SetTabStops(const CDialog& dialog, const std::vector<int>& dialogUnits);
  const std::vector<int>& GetTabPixels() const { return m_tabs; }
  // Low 16 bits; with kListNoRepaint nothing is repainted.
  void SetStyleFlags(int value);
  int GetStyleFlags() const { return m_styleFlags; }
  void SetBackgroundColour(int systemColourIndex);
  int GetBackgroundColour() const { return m_background; }
  // The previous gap; -1 (and nothing changed) for a negative one.
  int SetColumnGap(int pixels);
  int GetColumnGap() const { return m_gap; }
  // -1 for a column past the last.
  int SetColumnEnabled(int column, bool enabled);
  // -1 for a row that does not exist.
  int SetRowEnabled(int row, bool enabled);
  int SetRowColour(int row, COLORREF colour);
  int IsRowEnabled(int row) const;
  int AddString(const std::string& text);
  int InsertString(int row, const std::string& text);
  int DeleteString(int row);
  void ResetContent() { clear(); }
  // Keeps the row's colour and the selection; the row is enabled after.
  int ReplaceRowText(int row, const std::string& text);
  std::string GetRowText(int row) const;
  int GetTopIndex() const;
  void SetTopIndex(int row);
  int GetCurSel() const { return currentRow(); }
  void SetCurSel(int row);
  // The rectangle of a row, in the list's viewport.
  QRect RowRect(int row) const;

  // What the dialog is told: the list scrolled (by the bar, keys or a
  // selection change), and a left click (point in the dialog's client
  // coordinates).
  std::function<void()> onScroll;
  std::function<void(QPoint)> onClick;

  TListCellStyle ColumnStyle(int column) const;
  TListCellStyle RowStyle(int row) const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void Repaint() { viewport()->update(); }

  std::vector<int> m_tabs;
  std::vector<TListCellStyle> m_columns{TListCellStyle{}};
  int m_styleFlags = 0;
  int m_background = kWindowColour;
  int m_gap = 0;
};
