/*
 * Lets the user group staves by bracket, brace and common barline, with one list row per staff and
 * the groups drawn as bands across the rows. The buttons change the bracket list for the selected
 * rows, and then the optional corrections run and the view is repainted. The row painter reads the
 * list directly, so the items hold only a name and a staff index. Closing with OK runs a last
 * check of the groups, which can keep the dialog open.
 */
#include "dialogs/ui/bracket_dlg.h"

#include <QAbstractButton>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace {

using Field = TStaffBracketList::Field;

// Where a field's band stands in a row, and its fill.
struct TBracketBand {
  Field field;
  int insetX, insetY;  // shrunk by, left and right, top and bottom
  QColor fill;
};

// One staff row: its number, its name, and the three groups as bands that
// run on from row to row.
class CBracketRowDelegate : public QStyledItemDelegate {
 public:
  CBracketRowDelegate(const TStaffBracketList& list, QObject* parent)
      : QStyledItemDelegate(parent), m_list(list) {}

  // Every row has the same height, which the uniform item sizes set on the view rely on.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return {option.rect.width(), CBracketDlg::kRowHeight};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const int staff = index.data(Qt::UserRole).toInt();
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    const QPalette& palette = option.palette;
    const QRect item = option.rect;
    painter->save();
    painter->fillRect(item, selected ? palette.highlight() : palette.base());
    const QColor text = selected ? palette.highlightedText().color() : palette.text().color();
    const QColor highlight = palette.highlight().color();
    // The brace is inset further and painted second, so it lies inside the bracket and both stay
    // visible.
    const TBracketBand bands[] = {{TStaffBracketList::kBracketField, 8, 2, QColor(255, 255, 0)},
                                  {TStaffBracketList::kBraceField, 12, 5, QColor(0, 255, 0)}};
    for (const TBracketBand& band : bands) {
      // The right side gives up 6 more pixels to leave room for the barline strip. In a row
      // spanning x 0 to 199 the bracket ends at 185 and the strip covers 190 to 192.
      QRect area = item.adjusted(band.insetX, band.insetY, -band.insetX - 6, -band.insetY);
      // A selected row fills its bands with the highlight colour, so there only the outlines show
      // the groups.
      DrawField(*painter, m_list.FieldValue(staff, band.field), area, item,
                selected ? highlight : band.fill, text);
    }
    const QRect strip(item.right() - 6 - 3, item.top() + 2, 3, item.height() - 4);
    DrawField(*painter, m_list.FieldValue(staff, TStaffBracketList::kBarlineField), strip, item,
              selected ? highlight : QColor(Qt::white), text);
    // Set again because DrawField leaves the pen alone when a staff has no group. The text comes
    // last so that the bands do not cover it.
    painter->setPen(text);
    const int baseline = item.top() + 6 + painter->fontMetrics().ascent();
    const QString number = QString::number(staff + 1);
    // The number is right-aligned to end 32 pixels in, so one and two digits line up before the
    // name at 40.
    painter->drawText(item.left() + 32 - painter->fontMetrics().horizontalAdvance(number), baseline,
                      number);
    painter->drawText(item.left() + 40, baseline, index.data(Qt::DisplayRole).toString());
    painter->restore();
  }

 private:
  // A field's value as a piece of a band: the middle of a group, its top,
  // its bottom, or a whole group of one.
  static void DrawField(QPainter& painter, uint32_t value, const QRect& area, const QRect& item,
                        const QColor& fill, const QColor& line) {
    QRect band;
    // A side where the group goes on reaches the row's edge, so neighbouring rows join; a side
    // where it ends stops at the inset. QRect::bottom() is top + height - 1, hence the + 1: in a
    // row of 20 with inset 2, a first staff fills 2 to 19 and a last one 0 to 17.
    switch (value) {
      case TStaffBracketList::kInside:
        band = QRect(area.left(), item.top(), area.width(), item.height());
        break;
      case TStaffBracketList::kFirst:
        band = QRect(area.left(), area.top(), area.width(), item.bottom() - area.top() + 1);
        break;
      case TStaffBracketList::kLast:
        band = QRect(area.left(), item.top(), area.width(), area.bottom() - item.top() + 1);
        break;
      case TStaffBracketList::kAlone: band = area; break;
      default: return;
    }
    painter.fillRect(band, fill);
    painter.setPen(line);
    // The sides are drawn for every piece, but a cross line only where the group starts or ends,
    // so no line cuts through a group.
    painter.drawLine(band.topLeft(), band.bottomLeft());
    painter.drawLine(band.topRight(), band.bottomRight());
    if (value == TStaffBracketList::kFirst || value == TStaffBracketList::kAlone)
      painter.drawLine(band.topLeft(), band.topRight());
    if (value == TStaffBracketList::kLast || value == TStaffBracketList::kAlone)
      painter.drawLine(band.bottomLeft(), band.bottomRight());
  }

  // Read at each paint, so a viewport update is enough to show a change. The list must outlive the
  // painting.
  const TStaffBracketList& m_list;
};

}  // namespace

CBracketDlg::CBracketDlg(TBracketTable& table, QWidget* parent)
    : CDialog(kTemplateId, parent), m_list(table) {}

bool CBracketDlg::OnInitDialog() {
  m_view = GetDlgItemAs<QListWidget>(kList);
  if (!m_view) return true;
  m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_view->setUniformItemSizes(true);
  // The view does not take ownership of a delegate, so the parent argument is what frees it.
  m_view->setItemDelegate(new CBracketRowDelegate(m_list, m_view));
  for (int staff = 0; staff < m_list.GetCount(); ++staff) {
    // Constructing the item with the view appends it, so row and staff index agree; GetSelection
    // and OnOK depend on that.
    auto* item = new QListWidgetItem(QString::fromStdString(m_list.StaffName(staff)), m_view);
    item->setData(Qt::UserRole, staff);
  }
  CheckDlgButton(kCorrection, 1);
  connect(m_view, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
  if (auto* box = GetDlgItemAs<QAbstractButton>(kBreakBarlines))
    connect(box, &QAbstractButton::clicked, this, [this](bool checked) {
      // Ticking applies the break at once, while unticking leaves the barlines as they are and
      // only frees their buttons.
      if (checked) {
        m_list.BreakBarlinesByBrackets();
        m_view->viewport()->update();
      }
      UpdateButtons();
    });
  if (auto* box = GetDlgItemAs<QAbstractButton>(kCorrection))
    connect(box, &QAbstractButton::clicked, this, [this](bool checked) {
      // Switching the correction off undoes nothing; it only stops the check after later edits.
      if (!checked) return;
      m_list.CheckGroups(true);
      m_view->viewport()->update();
    });
  UpdateButtons();
  return true;
}

std::vector<int> CBracketDlg::GetSelection() const {
  std::vector<int> selected;
  if (!m_view) return selected;
  for (const QModelIndex& index : m_view->selectionModel()->selectedRows())
    selected.push_back(index.row());
  // Qt promises no order for the selected rows, so they are put in ascending staff order.
  std::sort(selected.begin(), selected.end());
  return selected;
}

void CBracketDlg::UpdateButtons() {
  const bool any = !GetSelection().empty();
  const bool breaking = IsDlgButtonChecked(kBreakBarlines) == 1;
  for (int id : {kBracketSet, kBraceSet, kBracketClear, kBraceClear, kClearSelected})
    EnableDlgItem(id, any);
  // While barlines follow the brackets, AfterChange works them out after each edit, so setting
  // them by hand is disabled. Clearing them all needs no selection.
  EnableDlgItem(kBarlineSet, any && !breaking);
  EnableDlgItem(kBarlineClearAll, !breaking);
}

void CBracketDlg::OnCommand(int id) {
  const std::vector<int> selected = GetSelection();
  switch (id) {
    case kBracketSet: m_list.SetSelection(selected, TStaffBracketList::kBracketField); break;
    case kBraceSet: m_list.SetSelection(selected, TStaffBracketList::kBraceField); break;
    case kBarlineSet: m_list.SetSelection(selected, TStaffBracketList::kBarlineField); break;
    case kBracketClear: m_list.ClearSelection(selected, TStaffBracketList::kBracketField); break;
    case kBraceClear: m_list.ClearSelection(selected, TStaffBracketList::kBraceField); break;
    case kClearSelected: m_list.ClearSelectionAll(selected); break;
    case kBarlineClearAll:
      m_list.ClearAllBarlines();
      m_view->viewport()->update();
      // Leaves before AfterChange, so neither the group check nor the barline rules run after this
      // command.
      return;
    default: return CDialog::OnCommand(id);
  }
  AfterChange(id);
}

void CBracketDlg::AfterChange(int id) {
  // The groups are checked first because the barline break depends on the brackets. Barlines are
  // normalised only when they were just set and the break is off.
  if (IsDlgButtonChecked(kCorrection) == 1) m_list.CheckGroups(true);
  if (IsDlgButtonChecked(kBreakBarlines) == 1)
    m_list.BreakBarlinesByBrackets();
  else if (id == kBarlineSet)
    m_list.NormaliseBarlines();
  m_view->viewport()->update();
}

void CBracketDlg::OnOK() {
  // Asked without correction, whatever the check box says; a negative answer means no fault,
  // otherwise it is the staff index.
  const int fault = m_list.CheckGroups(false);
  if (fault < 0) return CDialog::OnOK();
  if (m_view) {
    // The old selection goes first, so that the faulty staff alone is marked when the user returns
    // to the list.
    m_view->clearSelection();
    if (QListWidgetItem* item = m_view->item(fault)) {
      item->setSelected(true);
      m_view->scrollToItem(item);
    }
  }
  const std::string message =
      nv::FormatPercentArgs(nv::LoadResString(IDS_BRACKET_ERROR_AT_PART),
                            {std::to_string(fault + 1), m_list.StaffName(fault)});
  // Retry leaves the dialog open with that staff selected, while Cancel closes it as cancelled.
  if (AfxMessageBox(message, MB_ICONERROR | MB_RETRYCANCEL) == IDCANCEL) EndDialog(IDCANCEL);
}
