/*
 * Shows the names of CCustomNamesForm as list rows and lets one name be edited in a line editor
 * laid over its row. The form holds the data: changes go into m_form first and the list is redrawn
 * from it, and nothing is applied until OK is pressed outside editing. m_editing is the state the
 * handlers share; BeginEditing sets it and disables the list, EndEditing clears it and enables the
 * list again. Keys reach the dialog through an event filter, and clicks made during editing arrive
 * at the dialog itself because the list is disabled.
 */
#include "dialogs/ui/custom_names_dlg.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTabBar>
#include <algorithm>

#include "platform/string_table.h"

namespace {

constexpr uint32_t kInstrumentsTabString = 57359;
constexpr uint32_t kDrumsTabString = 57375;
constexpr int kNumberColumn = 4;  // characters before the name

// "  n  name": the number right-aligned before the name.
QString CustomNameRow(const std::string& row) {
  // The form's row is the number, a tab and the name, so "7", tab, "Piano" becomes "  7  Piano".
  // The number is padded to three characters and followed by two spaces, five in all, which is the
  // kNumberColumn + 1 that BeginEditing measures. Change both together.
  const QString line = QString::fromStdString(row);
  return line.section('\t', 0, 0).rightJustified(kNumberColumn - 1) + "  " + line.section('\t', 1);
}

}  // namespace

bool CCustomNamesDlg::OnInitDialog() {
  m_list = GetDlgItemAs<QListWidget>(kNameList);
  m_editor = GetDlgItemAs<QLineEdit>(kNameEditor);
  if (!m_list || !m_editor) return true;
  if (QWidget* frame = GetDlgItem(kTabs)) {
    m_tabs = new QTabBar(frame);
    m_tabs->setGeometry(frame->rect());
    m_tabs->addTab(QString::fromStdString(nv::LoadResString(kInstrumentsTabString)));
    m_tabs->addTab(QString::fromStdString(nv::LoadResString(kDrumsTabString)));
    m_tabs->show();
    // Connected after the tabs are added, because adding the first tab makes it current and would
    // already run this handler.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int tab) {
      m_form.SetTab(tab == 1 ? CCustomNamesForm::kDrums : CCustomNamesForm::kInstruments);
      Refill();
    });
  }
  // The number and the name in two columns.
  m_list->setStyleSheet("QListWidget { font-family: monospace; }");
  // The list is watched for Enter and the editor for Up and Down; see eventFilter.
  m_list->installEventFilter(this);
  m_editor->installEventFilter(this);
  // The editor overlaps the list, so it must be above it in the stacking order to be seen.
  m_editor->raise();
  connect(m_list, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
  connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    if (m_editing) EndEditing(true);
    m_list->setCurrentItem(item);
    BeginEditing();
  });
  Refill();
  UpdateButtons();
  return true;
}

int CCustomNamesDlg::SelectedRow() const {
  return m_list ? m_list->currentRow() : -1;
}

// The rows of the current tab, the selection and the top row kept; the
// scheme box offers the tab's schemes.
void CCustomNamesDlg::Refill() {
  if (!m_list) return;
  // Clearing the list loses the current row and the scroll position, so both are read beforehand.
  // The scroll value is put back last, since choosing a row may itself scroll the list.
  const int row = m_list->currentRow();
  const int top = m_list->verticalScrollBar()->value();
  m_list->clear();
  for (const std::string& text : m_form.Rows()) m_list->addItem(CustomNameRow(text));
  m_list->setCurrentRow(row);
  m_list->verticalScrollBar()->setValue(top);
  if (auto* box = GetDlgItemAs<QComboBox>(kSchemeBox)) {
    // A box that has not been filled yet reports -1, which becomes 0 so that the first scheme
    // starts out chosen.
    const int entry = std::max(box->currentIndex(), 0);
    box->clear();
    for (const std::string& name : m_form.SchemeNames()) box->addItem(QString::fromStdString(name));
    box->setCurrentIndex(entry);
  }
}

void CCustomNamesDlg::UpdateButtons() {
  const bool rowChosen = SelectedRow() >= 0;
  EnableDlgItem(kEdit, !m_editing && rowChosen);
  EnableDlgItem(kClear, !m_editing && rowChosen);
  // The tab bar is a child of the kTabs frame and is disabled with it, so the tab cannot change
  // under an open editor and send its text to a name of the other set.
  for (int id : {kClearAll, kTakeNamesFrom, kSchemeBox, kTabs}) EnableDlgItem(id, !m_editing);
}

void CCustomNamesDlg::BeginEditing() {
  const int row = SelectedRow();
  if (!m_list || !m_editor || row < 0) return;
  // The item's rectangle is relative to the list's viewport and is mapped to the dialog to place
  // the editor. The editor keeps its own height and is centred on the row: 22 pixels over a row of
  // 16 starts 3 pixels above it.
  const QRect item = m_list->visualItemRect(m_list->item(row));
  const QPoint topLeft = m_list->viewport()->mapTo(this, item.topLeft());
  const int height = m_editor->height();
  // Over the name, the number left in sight.
  const int numberWidth = m_list->fontMetrics().horizontalAdvance(QString(kNumberColumn + 1, ' '));
  m_editor->setGeometry(topLeft.x() + numberWidth, topLeft.y() + (item.height() - height) / 2,
                        m_list->viewport()->width() - numberWidth, height);
  m_list->setEnabled(false);
  m_editor->setText(QString::fromStdString(m_form.GetName(row)));
  m_editor->selectAll();
  m_editor->show();
  m_editor->setFocus();
  m_editing = true;
  UpdateButtons();
}

void CCustomNamesDlg::EndEditing(bool commit) {
  m_editing = false;
  const int row = SelectedRow();
  if (commit && row >= 0 && m_list && m_editor) {
    // The row's text is read back from the form, so the list shows what the form stored. The item
    // is changed in place, not recreated, and mousePressEvent relies on this because it holds an
    // item pointer across the call.
    m_form.SetName(row, m_editor->text().toStdString());
    m_list->item(row)->setText(CustomNameRow(m_form.Rows()[static_cast<size_t>(row)]));
    m_list->setCurrentRow(row);
  }
  if (m_editor) m_editor->hide();
  if (m_list) {
    // Enabled before it is focused, as a disabled widget cannot take the focus.
    m_list->setEnabled(true);
    m_list->setFocus();
  }
  UpdateButtons();
}

bool CCustomNamesDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (watched == m_list && !m_editing && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      BeginEditing();
      return true;
    }
    // The arrows commit the name and move the editor to the neighbouring row. At either end, such
    // as Up on row 0, editing just goes on; the key is consumed in both cases.
    if (watched == m_editor && m_editing && (key == Qt::Key_Up || key == Qt::Key_Down)) {
      const int row = SelectedRow() + (key == Qt::Key_Up ? -1 : 1);
      if (row >= 0 && row < CCustomNamesForm::kNameCount) {
        EndEditing(true);
        m_list->setCurrentRow(row);
        BeginEditing();
      }
      return true;
    }
  }
  return CDialog::eventFilter(watched, event);
}

void CCustomNamesDlg::mousePressEvent(QMouseEvent* event) {
  if (!m_editing || !m_list) return CDialog::mousePressEvent(event);
  // The row under the click is looked up before EndEditing. Points outside the viewport count as
  // no row, so such a click commits without opening another editor.
  const QPoint inList = m_list->viewport()->mapFrom(this, event->position().toPoint());
  QListWidgetItem* item =
      m_list->viewport()->rect().contains(inList) ? m_list->itemAt(inList) : nullptr;
  EndEditing(true);
  if (item) {
    m_list->setCurrentItem(item);
    BeginEditing();
  }
}

void CCustomNamesDlg::OnCommand(int id) {
  switch (id) {
    case kEdit: BeginEditing(); return;
    case kClear:
      if (SelectedRow() < 0) return;
      m_form.Clear(SelectedRow());
      Refill();
      return;
    case kClearAll:
      m_form.ClearAll();
      Refill();
      return;
    case kTakeNamesFrom:
      if (const auto* box = GetDlgItemAs<QComboBox>(kSchemeBox))
        m_form.TakeNamesFrom(box->currentIndex());
      Refill();
      return;
    default: CDialog::OnCommand(id);
  }
}

// While a name is edited, OK (and Enter) commits it and Cancel (and
// Escape) drops it; the dialog stays open.
void CCustomNamesDlg::OnOK() {
  if (m_editing) return EndEditing(true);
  // Reached when no name is being edited; Cancel skips this step and so leaves the form's changes
  // unapplied.
  m_form.Apply();
  CDialog::OnOK();
}

void CCustomNamesDlg::OnCancel() {
  if (m_editing) return EndEditing(false);
  CDialog::OnCancel();
}
