/*
 * Lets the user add, change, delete, save and import text styles through a main dialog, a name
 * question and a library chooser. The main dialog keeps no styles of its own: it asks the form
 * what is allowed, hands it each change, and then refreshes the list or the example from it. List
 * rows are sorted, so each item carries the index of its style, and code must go by that index and
 * not by the row. The style library is opened anew for each save or load and lives only as long as
 * that command.
 */
#include "dialogs/ui/text_styles_dlg.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <algorithm>
#include <cstdlib>

#include "dialogs/edit_text_styles.h"
#include "platform/codepage.h"
#include "platform/draw/dc.h"
#include "platform/draw/font_faces.h"
#include "platform/message_box.h"
#include "platform/string_table.h"

namespace {

constexpr uint32_t kStyleCannotBeDeleted = 34000;
constexpr uint32_t kStyleTextsToDefault = 34001;
constexpr uint32_t kStyleExistsCaption = 63061;
constexpr uint32_t kStyleExistsInLibrary = 63062;
constexpr uint32_t kStyleAddedToLibrary = 63063;
constexpr COLORREF kExampleBackground = 0xFFFFFF;

// A message of the string table with the style's name for its "%s".
std::string StyleMessage(uint32_t id, const std::string& name) {
  // The name replaces each "%s"; a message without one comes back unchanged.
  return QString::fromStdString(nv::LoadResString(id))
      .replace("%s", QString::fromStdString(name))
      .toStdString();
}

// The system's font dialog, then its colour dialog for the text colour.
bool ChooseStyleFont(QWidget* parent, LOGFONTA& font, COLORREF& colour) {
  bool chosen = false;
  const QFont picked = QFontDialog::getFont(&chosen, nv::FontForChooser(font), parent, QString(),
                                            QFontDialog::ScalableFonts);
  if (!chosen) return false;
  const QColor colourPicked = QColorDialog::getColor(
      QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)), parent);
  // Cancelling the colour drops the chosen font too. Both arguments are written only below this
  // point, so after a false result the caller's values are untouched.
  if (!colourPicked.isValid()) return false;
  font.SetFaceName(nv::ChosenFace(picked, font.FaceName()));
  font.lfHeight = nv::ChosenPixelHeight(picked);
  // Only two weights can result: a style stored with 600 leaves here with 700 or 400.
  font.lfWeight = picked.bold() ? 700 : 400;
  font.lfItalic = picked.italic() ? 1 : 0;
  font.lfUnderline = picked.underline() ? 1 : 0;
  font.lfStrikeOut = picked.strikeOut() ? 1 : 0;
  colour = RGB(colourPicked.red(), colourPicked.green(), colourPicked.blue());
  return true;
}

}  // namespace

// ---- Style name

bool CTextStylesNewDlg::OnInitDialog() {
  SetDlgItemText(kNameEdit, m_name);
  if (QWidget* edit = GetDlgItem(kNameEdit)) edit->setFocus();
  return true;
}

void CTextStylesNewDlg::OnOK() {
  m_name = GetDlgItemText(kNameEdit);
  CDialog::OnOK();
}

// ---- Text Style Library

CTextStylesLibDialog::CTextStylesLibDialog(CETextStyleMgr& library, QWidget* parent)
    : CDialog(kTemplateId, parent), m_choice(library), m_library(library) {}

bool CTextStylesLibDialog::OnInitDialog() {
  // Filled again only by OnOK, so after Cancel the selection is empty.
  m_selected.clear();
  if (auto* list = GetDlgItemAs<QListWidget>(kStyleList))
    list->setSelectionMode(QAbstractItemView::MultiSelection);
  FillList();
  return true;
}

// Items carry their library index: names alike in all but case, or one
// the beginning of another, stay apart.
void CTextStylesLibDialog::FillList() {
  auto* list = GetDlgItemAs<QListWidget>(kStyleList);
  if (!list) return;
  list->clear();
  // Indexes are sorted here, not the styles, so the library keeps its own order. Names that differ
  // only in case stay in the order Items gave them, as the sort is stable.
  std::vector<int> items = m_choice.Items();
  // Sorted as the list box sorts: without regard to case.
  std::stable_sort(items.begin(), items.end(), [this](int a, int b) {
    return QString::fromStdString(CTextStylesForm::ListName(m_library.GetAt(a).Name()))
               .compare(
                   QString::fromStdString(CTextStylesForm::ListName(m_library.GetAt(b).Name())),
                   Qt::CaseInsensitive) < 0;
  });
  for (int index : items) {
    auto* item = new QListWidgetItem(
        QString::fromStdString(CTextStylesForm::ListName(m_library.GetAt(index).Name())));
    item->setData(Qt::UserRole, index);
    list->addItem(item);
  }
}

// The indexes come in the order Qt returns the selected items and are not sorted here, so callers
// must not count on library order.
std::vector<int> CTextStylesLibDialog::SelectedIndexes() const {
  std::vector<int> indexes;
  if (const auto* list = GetDlgItemAs<QListWidget>(kStyleList))
    for (const QListWidgetItem* item : list->selectedItems())
      indexes.push_back(item->data(Qt::UserRole).toInt());
  return indexes;
}

void CTextStylesLibDialog::OnCommand(int id) {
  if (id != kRemove) return CDialog::OnCommand(id);
  m_choice.Remove(SelectedIndexes());
  // The list is rebuilt from what the choice still offers, and its new items start unselected.
  FillList();
}

void CTextStylesLibDialog::OnOK() {
  m_selected = m_choice.Selected(SelectedIndexes());
  CDialog::OnOK();
}

void CTextStylesLibDialog::OnCancel() {
  // Removals reach the choice as soon as the button is pressed, so it has to be told when the
  // dialog is cancelled.
  m_choice.Cancel();
  CDialog::OnCancel();
}

// ---- Text style

CTextStylesDlg::CTextStylesDlg(CTextStylesForm& form, std::string sample, QWidget* parent,
                               std::filesystem::path library)
    : CDialog(kTemplateId, parent),
      m_form(form),
      m_sample(std::move(sample)),
      m_libraryPath(std::move(library)) {
  // These defaults open real dialogs over this one until the setters replace them. An empty
  // function set in their place acts as a cancel.
  m_chooseFont = [this](LOGFONTA& font, COLORREF& colour) {
    return ChooseStyleFont(this, font, colour);
  };
  m_askName = [this](std::string& name) {
    CTextStylesNewDlg dialog(this);
    if (dialog.DoModal() != IDOK) return false;
    name = dialog.m_name;
    return true;
  };
}

bool CTextStylesDlg::OnInitDialog() {
  m_list = GetDlgItemAs<QListWidget>(kStyleList);
  // The label covers the area, and the image has the area's size, so the example is shown
  // unscaled. If the area is missing the image stays null, and DrawExample then only sets the
  // buttons.
  if (QWidget* area = GetDlgItem(kExample)) {
    m_exampleView = new QLabel(area);
    m_exampleView->setGeometry(area->rect());
    m_exampleView->show();
    m_example = QImage(area->size(), QImage::Format_RGB32);
  }
  FillList();
  if (m_list)
    connect(m_list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
      // Qt passes null when no item is current; the form then keeps its style.
      if (!item) return;
      m_form.SetCurrent(item->data(Qt::UserRole).toInt());
      DrawExample();
    });
  // With the style fixed by the caller, the list and Add are turned off here and Delete in
  // DrawExample; Modify stays available.
  if (!m_form.CanChooseStyle()) {
    EnableDlgItem(kStyleList, false);
    EnableDlgItem(kAddStyle, false);
  }
  DrawExample();
  return true;
}

void CTextStylesDlg::FillList() {
  if (!m_list) return;
  // Clearing and filling would otherwise signal a new current item, and the handler would change
  // the form's current style. SelectCurrent then puts the list back on the style the form holds.
  const QSignalBlocker quiet(m_list);
  m_list->clear();
  for (int working : m_form.ListOrder()) {
    auto* item = new QListWidgetItem(QString::fromStdString(
        CTextStylesForm::ListName(m_form.GetWorking().GetAt(working).Name())));
    item->setData(Qt::UserRole, working);
    m_list->addItem(item);
  }
  SelectCurrent();
}

void CTextStylesDlg::SelectCurrent() {
  if (!m_list) return;
  const QSignalBlocker quiet(m_list);
  // The row is found by the stored index: if the form's current style is 3 and its item stands in
  // row 0, row 0 is selected. Signals are blocked, so callers must redraw the example themselves.
  for (int row = 0; row < m_list->count(); ++row)
    if (m_list->item(row)->data(Qt::UserRole).toInt() == m_form.GetCurrent())
      m_list->setCurrentRow(row);
}

void CTextStylesDlg::DrawExample() {
  // The buttons are set before the early return below, so they follow the current style even when
  // there is no example to draw.
  EnableDlgItem(kDeleteStyle, m_form.CanDeleteOrSave() && m_form.CanChooseStyle());
  EnableDlgItem(kSaveStyle, m_form.CanDeleteOrSave());
  const int current = m_form.GetCurrent();
  if (m_example.isNull() || current < 0 || current >= m_form.GetWorking().GetSize()) return;
  const tagETextStyle& style = m_form.GetWorking().GetAt(current);
  {
    CDC dc(&m_example);
    dc.FillSolidRect(CRect(0, 0, m_example.width(), m_example.height()), kExampleBackground);
    // Declared after dc, the font is destroyed before it, so the previous font must be selected
    // back before the block ends.
    CFont font;
    font.CreateFontIndirect(&style.font);
    CFont* previous = dc.SelectObject(&font);
    dc.SetTextColor(style.color);
    dc.SetBkMode(TRANSPARENT);
    // Without a sample text the style shows its own name.
    dc.TextOut(0, 0, m_sample.empty() ? style.Name() : m_sample);
    dc.SelectObject(previous);
  }
  if (m_exampleView) m_exampleView->setPixmap(QPixmap::fromImage(m_example));
}

void CTextStylesDlg::OnCommand(int id) {
  switch (id) {
    case kAddStyle: OnAddStyle(); return;
    case kModifyStyle: OnModifyStyle(); return;
    case kDeleteStyle: OnDeleteStyle(); return;
    case kSaveStyle: OnSaveStyle(); return;
    case kLoadStyles: OnLoadStyles(); return;
    default: CDialog::OnCommand(id);
  }
}

void CTextStylesDlg::OnAddStyle() {
  if (!m_form.CanChooseStyle()) return;
  const tagETextStyle& current = m_form.GetWorking().GetAt(m_form.GetCurrent());
  // The chooser works on copies, so cancelling it leaves the current style as it was.
  LOGFONTA font = current.font;
  COLORREF colour = current.color;
  if (!m_chooseFont || !m_chooseFont(font, colour)) return;
  std::string name;
  // Asks again until the form accepts the name as new. Cancelling the question leaves before
  // AddStyle, and the font chosen above is dropped with it.
  do {
    if (!m_askName || !m_askName(name)) return;
  } while (!m_form.IsNewName(name));
  m_form.AddStyle(name, font, colour);
  FillList();
  DrawExample();
}

void CTextStylesDlg::OnModifyStyle() {
  const tagETextStyle& current = m_form.GetWorking().GetAt(m_form.GetCurrent());
  LOGFONTA font = current.font;
  COLORREF colour = current.color;
  if (!m_chooseFont || !m_chooseFont(font, colour)) return;
  // Only font and colour are passed on, not a name, so the list needs no refill.
  m_form.ModifyStyle(font, colour);
  DrawExample();
}

void CTextStylesDlg::OnDeleteStyle() {
  const std::string name = m_form.GetWorking().GetAt(m_form.GetCurrent()).Name();
  if (!m_form.CanDeleteOrSave()) {
    AfxMessageBox(StyleMessage(kStyleCannotBeDeleted, name), MB_OK | MB_ICONWARNING);
    return;
  }
  // This message only informs: it has no Cancel button, and the deletion follows it.
  AfxMessageBox(StyleMessage(kStyleTextsToDefault, name), MB_OK | MB_ICONWARNING);
  m_form.DeleteStyle(m_form.GetCurrent());
  FillList();
  DrawExample();
}

void CTextStylesDlg::OnSaveStyle() {
  if (!m_form.CanDeleteOrSave()) return;
  const tagETextStyle& style = m_form.GetWorking().GetAt(m_form.GetCurrent());
  CETextStyleLib library(m_libraryPath);  // saved when it goes
  const int found = library.FindByName(style.Name());
  if (found < 0) {
    library.Add(style);
  } else {
    // An entry of the same name is replaced only after Yes. Any other answer leaves the entry
    // alone and also skips the closing message.
    if (AfxMessageBox(StyleMessage(kStyleExistsInLibrary, style.Name()), MB_YESNO | MB_ICONQUESTION,
                      nv::LoadResString(kStyleExistsCaption)) != IDYES)
      return;
    library.SetAt(found, style);
  }
  AfxMessageBox(StyleMessage(kStyleAddedToLibrary, style.Name()), MB_OK);
}

void CTextStylesDlg::OnLoadStyles() {
  CETextStyleLib library(m_libraryPath);  // saved when it goes, with the removals
  // Declared after the library, the dialog is destroyed first; it holds a reference to the
  // library, so this order matters.
  CTextStylesLibDialog dialog(library, this);
  if (dialog.DoModal() != IDOK) return;
  // Read before FillList clears the rows. With row 2 current and one imported name sorted ahead of
  // it, row 2 then holds the style that was in row 1, and that one becomes current.
  const int row = m_list ? m_list->currentRow() : -1;
  m_form.ImportStyles(dialog.GetSelected());
  FillList();
  // The same list position; names sorted before it move another style there.
  if (m_form.CanChooseStyle() && m_list && row >= 0 && row < m_list->count())
    m_form.SetCurrent(m_list->item(row)->data(Qt::UserRole).toInt());
  // FillList selected the form's earlier style, so the selection has to follow the change made
  // just above.
  SelectCurrent();
  DrawExample();
}

bool RunTextStylesDialog(CTextStylesForm& form, const std::string& sample, QWidget* parent) {
  CTextStylesDlg dialog(form, sample, parent);
  return dialog.DoModal() == IDOK;
}

int RunScoreTextStylesCommand(CScore& score, COperationManager& manager, QWidget* parent) {
  // EditTextStyles calls the lambda back with the form and the sample text; the lambda's true
  // result means OK.
  return EditTextStyles(score, manager, 0, false,
                        [parent](CTextStylesForm& form, const std::string& sample) {
                          return RunTextStylesDialog(form, sample, parent);
                        });
}
