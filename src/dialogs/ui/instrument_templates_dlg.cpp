/*
 * Shows a template table as a four-column list and edits one cell at a time by laying a dialog
 * control over it. The form holds the table, the selected row and the edit in progress; the list
 * is filled from it, and the delegate asks it for each cell's text. A click commits and closes the
 * open editor, then StartEdit opens one for the cell hit. TakeEditorValue has to run before
 * EndEdit, since EndEdit ends the form's edit and hides the controls without reading them.
 * FillList loses the current row, so its callers set it again.
 */
#include "dialogs/ui/instrument_templates_dlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>

#include "app/ui/color_dialog.h"
#include "app/ui/voice_colors_list.h"
#include "dialogs/scroll_list_cells.h"
#include "model/instrument_names.h"
#include "platform/message_box.h"
#include "platform/ui/color_ref.h"

namespace {

constexpr int kTemplatesListId = 1120;
constexpr int kTemplatesStripId = 1088;
constexpr int kTemplatesSchemeId = 1138;
constexpr int kTemplatesDrumSchemeId = 1143;
constexpr int kTemplatesAddId = 1025;
constexpr int kTemplatesDefaultId = 1026;
constexpr int kTemplatesResetId = 1027;
constexpr int kTemplatesSettingsId = 1035;
constexpr int kTemplatesKeepId = 1168;
// Column borders from the row's left edge, dialog units.
const std::vector<int> kTemplatesBorders = {85, 125, 203};

// The four cells of a template, between the column borders.
class CTemplateRowDelegate : public QStyledItemDelegate {
 public:
  CTemplateRowDelegate(const CInstrumentTemplatesForm& form, std::vector<int> borders,
                       QObject* parent)
      : QStyledItemDelegate(parent), m_form(form), m_borders(std::move(borders)) {}
  // Draws the whole row itself and ignores the item's own text, so a change in the form shows at
  // the next repaint.
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const int row = index.row();
    // The list may still have more rows than the form until FillList runs; such a row is left
    // unpainted.
    if (row >= m_form.GetRowCount()) return;
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    const QPalette& palette = option.palette;
    painter->save();
    painter->fillRect(option.rect, selected ? palette.highlight() : palette.button());
    // The drum colour wins over the selection colour, so a drum row keeps its ink when selected.
    painter->setPen(m_form.IsDrumRow(row) ? ColorRefToQColor(CInstrumentTemplatesForm::kDrumInk)
                    : selected            ? palette.highlightedText().color()
                                          : QColor(Qt::black));
    // QRect's right and bottom name the last pixel inside, while CRect's lie one past it: a row at
    // left 0, 200 wide, has right() 199 and needs 200 here.
    const CRect rowRect(option.rect.left(), option.rect.top(), option.rect.right() + 1,
                        option.rect.bottom() + 1);
    for (int column = 0; column < 4; ++column) {
      const CRect cell = ListCellRect(m_borders, column, rowRect);
      // Two pixels stay free at the left, right and top. A cell at left 100, 40 wide, gives text
      // from 102, 36 wide.
      const QRect area(cell.left + 2, cell.top + 2, cell.Width() - 4, cell.Height() - 2);
      // Without the clip a long name would run on into the next column.
      painter->setClipRect(area);
      painter->drawText(area, Qt::AlignLeft | Qt::AlignTop,
                        QString::fromStdString(m_form.CellText(row, column)));
    }
    // The focus frame spans the whole row and would otherwise be cut to the last cell.
    painter->setClipping(false);
    if (option.state & QStyle::State_HasFocus) {
      painter->setPen(QPen(palette.color(QPalette::Text), 1, Qt::DotLine));
      painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
    painter->restore();
  }

 private:
  const CInstrumentTemplatesForm& m_form;
  std::vector<int> m_borders;
};

// Double clicks in the strip open the colour dialog of the row beside.
class CTemplateStrip : public CVoiceColorsStatic {
 public:
  CTemplateStrip(CVoiceColorsListBox& list, CInstrumentTemplatesDialog& dialog, QWidget* parent)
      : CVoiceColorsStatic(list, parent), m_list(list), m_dialog(dialog) {}

 protected:
  // Goes through global coordinates to the list's viewport and uses only the height there, so the
  // row found follows the list's scrolling. Gives -1 below the last row.
  int RowAt(QPoint point) const {
    const QPoint inList = m_list.viewport()->mapFromGlobal(mapToGlobal(point));
    const QModelIndex index = m_list.indexAt(QPoint(1, inList.y()));
    return index.isValid() ? index.row() : -1;
  }
  void mousePressEvent(QMouseEvent* event) override {
    m_list.setFocus();
    const int row = RowAt(event->position().toPoint());
    if (row >= 0) m_list.setCurrentRow(row);
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    const int row = RowAt(event->position().toPoint());
    if (row >= 0) m_dialog.EditRowColour(row);
  }

 private:
  CVoiceColorsListBox& m_list;
  CInstrumentTemplatesDialog& m_dialog;
};

}  // namespace

CInstrumentTemplatesDialog::CInstrumentTemplatesDialog(const CInstrumentTemplates& table,
                                                       QWidget* parent)
    : CDialog(kTemplateId, parent), m_form(table) {}

CInstrumentTemplatesDialog::CInstrumentTemplatesDialog(const CInstrumentTemplates& table,
                                                       std::filesystem::path userFile,
                                                       std::filesystem::path factoryFile,
                                                       QWidget* parent)
    : CDialog(kTemplateId, parent), m_form(table, std::move(userFile), std::move(factoryFile)) {}

bool CInstrumentTemplatesDialog::OnInitDialog() {
  m_list = ReplaceDlgItem(kTemplatesListId, new CVoiceColorsListBox(this));
  std::vector<int> borders;
  // Dialog units depend on the dialog's font, so the pixel widths can only be worked out here.
  for (int units : kTemplatesBorders)
    borders.push_back(MapDialogRect(CRect(0, 0, units, 0)).width());
  m_list->setItemDelegate(new CTemplateRowDelegate(m_form, borders, m_list));
  // ColumnAt and PlaceEditor read the borders back from this property, which keeps them in step
  // with what the delegate draws.
  m_list->setProperty("borders", QVariant::fromValue(QList<int>(borders.begin(), borders.end())));
  QPalette shown = m_list->palette();
  // Gives the empty space below the last row the same background as the unselected rows.
  shown.setColor(QPalette::Base, shown.color(QPalette::Button));
  m_list->setPalette(shown);
  m_strip = ReplaceDlgItem(kTemplatesStripId, new CTemplateStrip(*m_list, *this, this));
  m_list->SetSwatch(m_strip);
  connect(m_list, &CVoiceColorsListBox::clickedInParent, this,
          [this](QPoint point) { OnListClick(point); });
  connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
    // Clearing the list reports row -1; skipping it keeps selectedRow intact while FillList
    // rebuilds the items.
    if (row >= 0) m_form.selectedRow = row;
    m_strip->update();
  });
  if (auto* edit = GetDlgItemAs<QLineEdit>(1153))
    edit->setMaxLength(CInstrumentTemplatesForm::kAbbreviationChars);
  if (auto* box = GetDlgItemAs<QComboBox>(kTemplatesSchemeId)) {
    box->addItems({"GM", "MT32", "RolandGS", "YamahaXG", "Numeric", "Custom"});
    box->setCurrentIndex(m_form.GetInstrumentScheme());
    // The activated signal comes only from the user's choice, not from setCurrentIndex. An open
    // edit is committed before the scheme changes, while its combo box still lists the old names.
    connect(box, &QComboBox::activated, this, [this](int index) {
      TakeEditorValue();
      m_form.SetInstrumentScheme(index);
      EndEdit();
      FillEditorLists();
    });
  }
  if (auto* box = GetDlgItemAs<QComboBox>(kTemplatesDrumSchemeId)) {
    box->addItems({"None", "GM", "RolandGS", "YamahaXG", "Numeric", "Custom"});
    box->setCurrentIndex(m_form.GetDrumEntry());
    connect(box, &QComboBox::activated, this, [this](int index) {
      TakeEditorValue();
      m_form.SetDrumEntry(index);
      EndEdit();
      FillEditorLists();
    });
  }
  if (auto* box = GetDlgItemAs<QComboBox>(1142))
    for (int t = CInstrumentTemplatesForm::kMaxTransposition;
         t >= -CInstrumentTemplatesForm::kMaxTransposition; --t)
      box->addItem(QString::number(t));
  FillList();
  FillEditorLists();
  m_list->setCurrentRow(m_form.selectedRow);
  EnableDlgItem(kTemplatesAddId, m_form.CanAdd());
  // The zero timer puts Add off until the event loop runs, after this method has returned and the
  // list is filled.
  if (m_addOnOpen) QTimer::singleShot(0, this, [this] { OnCommand(kTemplatesAddId); });
  return true;
}

// Rebuilds the items in the form's row order, so an item's index is its form row. The first
// visible row is noted beforehand and scrolled back to the top if it still exists.
void CInstrumentTemplatesDialog::FillList() {
  const int top = m_list->indexAt(QPoint(1, 1)).row();
  m_list->clear();
  for (int row = 0; row < m_form.GetRowCount(); ++row)
    m_list->AddVoice(m_form.GetTable().GetTemplate(row).Name(), m_form.GetRowColour(row));
  if (top > 0 && top < m_list->count())
    m_list->scrollToItem(m_list->item(top), QAbstractItemView::PositionAtTop);
  m_strip->update();
}

// Refills the instrument and drum name boxes after a scheme change. Entry p is added at index p,
// so the index is the program or key number itself.
void CInstrumentTemplatesDialog::FillEditorLists() {
  if (auto* box = GetDlgItemAs<QComboBox>(1137)) {
    box->clear();
    for (int p = 0; p < nv::name_scheme::kNameCount; ++p)
      box->addItem(QString::fromStdString(GetInstrumentName(p, m_form.GetInstrumentScheme())));
  }
  if (auto* box = GetDlgItemAs<QComboBox>(1144)) {
    box->clear();
    for (int p = 0; p < nv::name_scheme::kNameCount; ++p)
      box->addItem(QString::fromStdString(GetDrumName(p, m_form.GetTable().GetDrumScheme())));
  }
  FillList();
  m_list->setCurrentRow(m_form.selectedRow);
}

int CInstrumentTemplatesDialog::ColumnAt(int x) const {
  const QList<int> borders = m_list->property("borders").value<QList<int>>();
  return ListColumnAt(std::vector<int>(borders.begin(), borders.end()), x);
}

// The old editor is committed and closed first, because that refills and enables the list on which
// the click is then looked up. A click below the last row therefore just ends the edit.
void CInstrumentTemplatesDialog::OnListClick(QPoint point) {
  TakeEditorValue();
  EndEdit();
  const QPoint inList = m_list->viewport()->mapFrom(this, point);
  const QModelIndex index = m_list->indexAt(inList);
  if (!index.isValid()) return;
  m_list->setCurrentRow(index.row());
  StartEdit(index.row(), ColumnAt(inList.x()));
}

void CInstrumentTemplatesDialog::StartEdit(int row, int column) {
  // The editor value doubles as the id of the control to use; kNoEditor means the form opens no
  // edit for this cell.
  const CInstrumentTemplatesForm::Editor editor = m_form.BeginEdit(row, column);
  if (editor == CInstrumentTemplatesForm::kNoEditor) return;
  if (editor == CInstrumentTemplatesForm::kTextEditor) {
    auto* edit = GetDlgItemAs<QLineEdit>(editor);
    // The limit goes in before the text, since QLineEdit cuts a text to the limit in force when it
    // is set.
    edit->setMaxLength(static_cast<int>(m_form.GetTextLimit()));
    edit->setText(QString::fromStdString(m_form.editText));
  } else if (auto* box = GetDlgItemAs<QComboBox>(editor)) {
    box->setCurrentIndex(m_form.editIndex);
  }
  EnableDlgItem(kTemplatesAddId, false);
  PlaceEditor(editor, row, column);
}

void CInstrumentTemplatesDialog::PlaceEditor(int editorId, int row, int column) {
  QWidget* editor = GetDlgItem(editorId);
  const QList<int> borders = m_list->property("borders").value<QList<int>>();
  const QRect item = m_list->visualItemRect(m_list->item(row));
  // The item's rectangle is in viewport coordinates, so the cell is worked out there and only its
  // corner is mapped to the dialog.
  const CRect cell =
      ListCellRect(std::vector<int>(borders.begin(), borders.end()), column,
                   CRect(item.left(), item.top(), item.right() + 1, item.bottom() + 1));
  const CRect place = ListEditorRect(cell);
  const QPoint origin = m_list->viewport()->mapTo(this, QPoint(place.left, place.top));
  // A control taller than its row keeps its own height: a 16 pixel cell and a 22 pixel hint give
  // 22.
  editor->setGeometry(
      QRect(origin, QSize(place.Width(), std::max(place.Height(), editor->sizeHint().height()))));
  editor->show();
  editor->raise();
  editor->setFocus();
  if (auto* edit = dynamic_cast<QLineEdit*>(editor)) edit->selectAll();
  // The list stays disabled until EndEdit, so that it takes no input of its own beneath the
  // editor.
  m_list->setEnabled(false);
}

// Copies the control's value into the form field for its kind and commits it. Does nothing without
// an open editor, so callers need not check first.
void CInstrumentTemplatesDialog::TakeEditorValue() {
  const CInstrumentTemplatesForm::Editor editor = m_form.GetEditor();
  if (editor == CInstrumentTemplatesForm::kNoEditor) return;
  if (editor == CInstrumentTemplatesForm::kTextEditor) {
    m_form.editText = GetDlgItemText(editor);
  } else if (auto* box = GetDlgItemAs<QComboBox>(editor)) {
    m_form.editIndex = box->currentIndex();
  }
  m_form.CommitEdit();
}

void CInstrumentTemplatesDialog::EndEdit() {
  m_form.EndEdit();
  // Hides all four editors, whichever was open.
  for (int id : {1153, 1137, 1144, 1142}) ShowDlgItem(id, false);
  // Kept aside because FillList clears the list's current row.
  const int row = m_form.selectedRow;
  FillList();
  m_list->setEnabled(true);
  m_list->setCurrentRow(row);
  EnableDlgItem(kTemplatesAddId, m_form.CanAdd());
  m_strip->update();
}

void CInstrumentTemplatesDialog::EditRowColour(int row) {
  CNVColorDlg colours(m_form.GetRowColour(row), this);
  if (colours.DoModal() != IDOK) return;
  // The form and the list row both get the colour, which saves a refill; a cancelled colour dialog
  // changes neither.
  m_form.SetRowColour(row, colours.GetColor());
  m_list->SetVoiceColor(row, colours.GetColor());
  m_strip->update();
}

void CInstrumentTemplatesDialog::OnCommand(int id) {
  switch (id) {
    case kTemplatesAddId: {
      const int row = m_form.Add();
      // A negative row means that the form added nothing.
      if (row < 0) return;
      m_form.EndEdit();
      // The new row must be in the list before StartEdit, as PlaceEditor asks for its item's
      // rectangle.
      FillList();
      m_list->setCurrentRow(row);
      StartEdit(row, CInstrumentTemplatesForm::kNameColumn);
      return;
    }
    case kTemplatesDefaultId:
    case kTemplatesResetId:
      // Neither button calls TakeEditorValue, so a value still in an open editor is dropped.
      if (id == kTemplatesDefaultId) {
        m_form.LoadDefault();
      } else {
        m_form.ResetDefault();
      }
      EndEdit();
      return;
    case kTemplatesSettingsId:
      if (m_runSettings) m_runSettings();
      TakeEditorValue();
      EndEdit();
      // The names are read again because the settings dialog may have changed them.
      FillEditorLists();
      return;
    default: break;
  }
  CDialog::OnCommand(id);
}

// With an editor open, OK commits just that cell and the dialog stays; a second OK accepts the
// table and closes.
void CInstrumentTemplatesDialog::OnOK() {
  if (m_form.GetEditor() != CInstrumentTemplatesForm::kNoEditor) {
    TakeEditorValue();
    EndEdit();
    return;
  }
  m_form.selectedRow = m_list->currentRow();
  m_form.Accept(IsDlgButtonChecked(kTemplatesKeepId) != 0);
  EndDialog(IDOK);
}

void CInstrumentTemplatesDialog::OnCancel() {
  // When the form's Cancel returns false, only the editor is closed and the dialog stays open.
  if (!m_form.Cancel()) {
    EndEdit();
    return;
  }
  EndDialog(IDCANCEL);
}
