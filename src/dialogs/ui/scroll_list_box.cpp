/*
 * Shows tab-separated texts as columns in a QListWidget, with colour and enabled state per row and
 * per column. Row state lives in item data roles and column state in m_columns; the delegate reads
 * both back through the list each time it paints, so the setters only store a value and repaint.
 * SetTabStops fixes the number of columns and resets their styles, so it must run before
 * SetColumnEnabled. Scrolling, keys and changes of the current row are reported through onScroll,
 * left clicks through onClick.
 */
#include "dialogs/ui/scroll_list_box.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include "platform/ui/color_ref.h"
#include "platform/ui/dialog.h"

namespace {

// InsertString writes both roles and RowStyle reads them. Data missing under the enabled role
// would read as false, that is, as a disabled row.
constexpr int kListRowColourRole = Qt::UserRole + 40;
constexpr int kListRowEnabledRole = Qt::UserRole + 41;

QColor ListSystemColour(const QPalette& palette, int index) {
  return index == CScrollListBox::kFaceColour ? palette.color(QPalette::Button)
                                              : palette.color(QPalette::Base);
}

// Draws a row cell by cell.
class CScrollListDelegate : public QStyledItemDelegate {
 public:
  // The list is also the QObject parent and deletes the delegate, since setItemDelegate takes no
  // ownership.
  explicit CScrollListDelegate(CScrollListBox& list) : QStyledItemDelegate(&list), m_list(list) {}

  // One line of the list's font, the same for all rows, as setUniformItemSizes requires.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return {option.rect.width(), m_list.fontMetrics().height()};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const int row = index.row();
    const TListCellStyle rowStyle = m_list.RowStyle(row);
    const int flags = m_list.GetStyleFlags();
    const bool selected = IsListRowDrawnSelected(
        flags, m_list.isEnabled(), (option.state & QStyle::State_Selected) != 0, rowStyle);
    const QPalette& palette = m_list.palette();
    const QColor fill = selected ? palette.color(QPalette::Highlight)
                                 : ListSystemColour(palette, m_list.GetBackgroundColour());
    const QRect item = option.rect;
    // QRect::right() is the last pixel inside, while a CRect ends one past it: left 0 and width
    // 100 give right() 99 and a CRect right of 100.
    const CRect rowRect(item.left(), item.top(), item.right() + 1, item.bottom() + 1);
    const std::vector<int>& tabs = m_list.GetTabPixels();
    const std::string text = index.data(Qt::DisplayRole).toString().toStdString();
    const QFontMetrics metrics = m_list.fontMetrics();
    const auto extent = [&metrics](std::string_view piece) {
      return metrics.horizontalAdvance(
          QString::fromUtf8(piece.data(), static_cast<int>(piece.size())));
    };
    const int gap = m_list.GetColumnGap();
    painter->save();
    size_t start = 0;
    // n tab stops make n + 1 columns. Columns beyond the text are still painted, with an empty
    // piece, so that the fill covers them; text after the last column's tab is not drawn.
    for (int column = 0; column <= static_cast<int>(tabs.size()); ++column) {
      // start holds npos once the text is used up. With "Flute\t2", column 0 ends at 5 and start
      // becomes 6; column 1 finds no tab, takes "2" and sets npos; column 2 stays empty.
      const size_t end = start == std::string::npos ? std::string::npos : text.find('\t', start);
      const std::string piece =
          start == std::string::npos
              ? std::string()
              : text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      start = end == std::string::npos ? std::string::npos : end + 1;
      const CRect cell = ListCellRect(tabs, column, rowRect);
      const QRect area(cell.left, cell.top, cell.Width(), cell.Height());
      painter->fillRect(area, fill);
      const TListInk ink =
          ListCellInk(flags, m_list.isEnabled(), rowStyle, m_list.ColumnStyle(column), selected);
      painter->setPen(
          ink.kind == TListInk::kGrayText        ? palette.color(QPalette::Disabled, QPalette::Text)
          : ink.kind == TListInk::kHighlightText ? palette.color(QPalette::HighlightedText)
                                                 : ColorRefToQColor(ink.colour));
      // The gap is taken off the width, so the shortened text stops short of the next column.
      const std::string shown =
          (flags & kListCutWithEllipsis) ? CutListText(piece, cell.Width() - gap, extent) : piece;
      painter->drawText(area.adjusted(0, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                        QString::fromStdString(shown));
      // Painted after the previous column's text, so it wipes whatever reached into the gap: with
      // a gap of 4 and a cell starting at 60, pixels 56 to 59 are cleared.
      if (gap > 0 && column > 0) {
        const int left = std::max(cell.left - gap, 0);
        painter->fillRect(QRect(left, cell.top, cell.left - left, cell.Height()), fill);
      }
    }
    // Drawn last, or the cell fills would cover it. drawRect's outline reaches one pixel beyond
    // the rectangle's size, hence the -1 on the right and bottom.
    if (option.state & QStyle::State_HasFocus) {
      painter->setPen(QPen(palette.color(QPalette::Text), 1, Qt::DotLine));
      painter->drawRect(item.adjusted(0, 0, -1, -1));
    }
    painter->restore();
  }

 private:
  CScrollListBox& m_list;
};

}  // namespace

CScrollListBox::CScrollListBox(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new CScrollListDelegate(*this));
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // onScroll is tested when the signal comes, so it may be set after construction or left empty.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (onScroll) onScroll();
  });
  connect(this, &QListWidget::currentRowChanged, this, [this] {
    if (onScroll) onScroll();
  });
}

// Replaces all tab stops, converted from dialog units to pixels. Two stops make three columns, and
// earlier column styles are lost.
void CScrollListBox::SetTabStops(const CDialog& dialog, const std::vector<int>& dialogUnits) {
  m_tabs.clear();
  for (int units : dialogUnits)
    m_tabs.push_back(dialog.MapDialogRect(CRect(0, 0, units, 0)).width());
  m_columns.assign(m_tabs.size() + 1, TListCellStyle{});
  Repaint();
}

void CScrollListBox::SetStyleFlags(int value) {
  // Only the low 16 bits are kept; the no-repaint bit is tested in the value passed, so it governs
  // this call alone.
  m_styleFlags = value & 0xFFFF;
  if (!(value & kListNoRepaint)) Repaint();
}

void CScrollListBox::SetBackgroundColour(int systemColourIndex) {
  m_background = systemColourIndex;
  QPalette shown = palette();
  shown.setColor(QPalette::Base, ListSystemColour(palette(), systemColourIndex));
  setPalette(shown);
  Repaint();
}

// Returns the former gap, so a caller can put it back; a negative gap is refused with -1 and
// changes nothing.
int CScrollListBox::SetColumnGap(int pixels) {
  if (pixels < 0) return -1;
  const int previous = m_gap;
  m_gap = pixels;
  Repaint();
  return previous;
}

int CScrollListBox::SetColumnEnabled(int column, bool enabled) {
  if (column < 0 || column >= static_cast<int>(m_columns.size())) return -1;
  m_columns[static_cast<size_t>(column)].enabled = enabled;
  Repaint();
  return column;
}

// item() gives null for a row outside the list, which becomes -1 here and in the other row
// setters.
int CScrollListBox::SetRowEnabled(int row, bool enabled) {
  QListWidgetItem* entry = item(row);
  if (!entry) return -1;
  entry->setData(kListRowEnabledRole, enabled);
  Repaint();
  return row;
}

int CScrollListBox::SetRowColour(int row, COLORREF colour) {
  QListWidgetItem* entry = item(row);
  if (!entry) return -1;
  entry->setData(kListRowColourRole, static_cast<uint>(colour));
  Repaint();
  return row;
}

// Has three answers, 1, 0 and -1 for no such row, so a plain truth test would take a missing row
// for an enabled one.
int CScrollListBox::IsRowEnabled(int row) const {
  const QListWidgetItem* entry = item(row);
  return entry ? (entry->data(kListRowEnabledRole).toBool() ? 1 : 0) : -1;
}

// A column without an entry gets the default style, so paint can ask without checking.
TListCellStyle CScrollListBox::ColumnStyle(int column) const {
  return column >= 0 && column < static_cast<int>(m_columns.size())
             ? m_columns[static_cast<size_t>(column)]
             : TListCellStyle{};
}

TListCellStyle CScrollListBox::RowStyle(int row) const {
  const QListWidgetItem* entry = item(row);
  if (!entry) return {};
  return {static_cast<COLORREF>(entry->data(kListRowColourRole).toUInt()),
          entry->data(kListRowEnabledRole).toBool()};
}

int CScrollListBox::AddString(const std::string& text) {
  return InsertString(count(), text);
}

// A row outside 0 to count() appends, and the return value is the row really used. The roles are
// set before insertItem, so the row never enters the list without its state; the list then owns
// the item.
int CScrollListBox::InsertString(int row, const std::string& text) {
  if (row < 0 || row > count()) row = count();
  auto* entry = new QListWidgetItem(QString::fromStdString(text));
  entry->setData(kListRowColourRole, 0u);
  entry->setData(kListRowEnabledRole, true);
  insertItem(row, entry);
  return row;
}

int CScrollListBox::DeleteString(int row) {
  QListWidgetItem* entry = item(row);
  if (!entry) return -1;
  // takeItem hands the item back to the caller, who must delete it. The result is the number of
  // rows left, so 0 after the last one is a success.
  delete takeItem(row);
  return count();
}

// Changes the text in place, putting the scroll position and current row back. The row becomes
// enabled again but keeps its colour.
int CScrollListBox::ReplaceRowText(int row, const std::string& text) {
  QListWidgetItem* entry = item(row);
  if (!entry) return -1;
  const int top = GetTopIndex();
  const int selected = currentRow();
  entry->setText(QString::fromStdString(text));
  entry->setData(kListRowEnabledRole, true);
  SetTopIndex(top);
  if (selected >= 0) SetCurSel(selected);
  return row;
}

std::string CScrollListBox::GetRowText(int row) const {
  const QListWidgetItem* entry = item(row);
  return entry ? entry->text().toStdString() : std::string();
}

int CScrollListBox::GetTopIndex() const {
  const QModelIndex top = indexAt(QPoint(1, 1));
  // With no row under that point the answer is 0 if the list has rows and -1 if it is empty.
  return top.isValid() ? top.row() : (count() > 0 ? 0 : -1);
}

void CScrollListBox::SetTopIndex(int row) {
  if (QListWidgetItem* entry = item(row)) scrollToItem(entry, QAbstractItemView::PositionAtTop);
}

// A row outside the list means no selection: both the selection and the current row are cleared.
void CScrollListBox::SetCurSel(int row) {
  if (row < 0 || row >= count()) {
    clearSelection();
    setCurrentRow(-1);
    return;
  }
  setCurrentRow(row);
}

QRect CScrollListBox::RowRect(int row) const {
  const QListWidgetItem* entry = item(row);
  return entry ? visualItemRect(entry) : QRect();
}

// The base class moves the row first, so onScroll sees the new state. One key may also report
// through the signals connected in the constructor, so the callback must bear repeated calls.
void CScrollListBox::keyPressEvent(QKeyEvent* event) {
  QListWidget::keyPressEvent(event);
  if (onScroll) onScroll();
}

void CScrollListBox::mousePressEvent(QMouseEvent* event) {
  QListWidget::mousePressEvent(event);
  // The base class has already handled the press. The point is converted from the viewport to the
  // parent's coordinates, so a list without a parent reports no click.
  if (event->button() == Qt::LeftButton && onClick && parentWidget())
    onClick(viewport()->mapTo(parentWidget(), event->position().toPoint()));
}
