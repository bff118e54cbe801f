/*
 * Edits a copy of a part's page setup together with a library of page layouts. Choices flow one
 * way: the layout kind decides which papers and orientations are offered, and these filter the
 * library into the list box and the four page lists. m_filling holds back the change handlers
 * while code refills the boxes. Adding, editing and removing change the library in memory; OK and
 * Apply first collect the choices into m_setup, then write the library file. The caller reads the
 * results through the getters after the dialog has ended.
 */
#include "dialogs/ui/page_setup_dlg.h"

#include <QComboBox>
#include <QListWidget>
#include <algorithm>

#include "dialogs/ui/page_template_dlg.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace {

constexpr int kKindList = 2038, kPaperList = 2036, kOrientationList = 2055;
constexpr int kFrontList = 2069, kCentreList = 2049, kLeftList = 2070, kRightList = 2073;
constexpr int kFrontLabel = 2067, kCentreLabel = 2068, kLeftLabel = 2071, kRightLabel = 2072;
constexpr int kLibraryGroup = 2065, kPagesGroup = 2066, kLibraryList = 2056;
constexpr int kAdd = 2060, kEdit = 2061, kRemove = 2062, kUnify = 2012;
constexpr int kAllParts = 1158, kMinimize = 1159, kApplyButton = 3;
// Equals the "nothing selected" answer of Selected, so a separator row is never taken for a layout
// kind when the choices are collected.
constexpr int kSeparator = -1;

std::string Res(uint32_t id) {
  return nv::LoadResString(id);
}

// Layout kinds in list order with their texts.
struct TKindItem {
  int32_t kind;
  uint32_t text;
};
// Offered only when the setup has recognized pages. The separator closes this group and parts it
// from the ordinary kinds that follow.
constexpr TKindItem kRecognitionKinds[] = {{TPageFormatList::kFromRecognition, 46000},
                                           {TPageFormatList::kCenterOnPage, 46032},
                                           {kSeparator, 46036}};
constexpr TKindItem kKinds[] = {{TPageFormatList::kLooseLeaf, 46001},
                                {TPageFormatList::kLooseLeafWithHeader, 46002},
                                {TPageFormatList::kFacing, 46003},
                                {TPageFormatList::kFacingWithHeader, 46004}};
// One paper in three roles: the value kept as item data, the string id of its list entry, and the
// string id of the library group's title.
struct TPaperItem {
  int32_t paper;
  uint32_t text;
  uint32_t libraryTitle;
};
constexpr TPaperItem kPapers[] = {{TPageFormat::kA4, 46007, 46022},
                                  {TPageFormat::kLetter, 46008, 46023},
                                  {TPageFormat::kLegal, 46009, 46024},
                                  {TPageFormat::kCustom, 46021, 46025}};
// The page lists: position format, list, label.
struct TPageList {
  int position;
  int list;
  int label;
};
// UpdateControls and FillLayoutLists pair this table by index with arrays of their own (shown and
// preselect), so a change of order here must be made there too.
constexpr TPageList kPageLists[] = {{TPageFormatList::kHeader, kFrontList, kFrontLabel},
                                    {TPageFormatList::kCentered, kCentreList, kCentreLabel},
                                    {TPageFormatList::kLeft, kLeftList, kLeftLabel},
                                    {TPageFormatList::kRight, kRightList, kRightLabel}};

// findData gives -1 for a value the list lacks, and setCurrentIndex(-1) then clears the selection;
// callers rely on that to notice a missing value.
void SelectData(QComboBox* combo, int value) {
  if (combo) combo->setCurrentIndex(combo->findData(value));
}

// Clears the selection in the same way when no entry has exactly this text.
void SelectText(QComboBox* combo, const QString& text) {
  if (combo) combo->setCurrentIndex(combo->findText(text));
}

}  // namespace

CDialogDocumentPageSetup::CDialogDocumentPageSetup(const TPageFormatList& setup, int parts,
                                                   std::filesystem::path library, QWidget* parent)
    : CDialog(kTemplateId, parent),
      m_setup(setup),
      m_parts(parts),
      m_libraryPath(std::move(library)) {}

QComboBox* CDialogDocumentPageSetup::Combo(int id) const {
  return GetDlgItemAs<QComboBox>(id);
}
QListWidget* CDialogDocumentPageSetup::List() const {
  return GetDlgItemAs<QListWidget>(kLibraryList);
}

// Reads the item's data, not its row, so callers compare with layout, paper and orientation values
// however the list is ordered.
int CDialogDocumentPageSetup::Selected(int comboId) const {
  const QComboBox* combo = Combo(comboId);
  return combo && combo->currentIndex() >= 0 ? combo->currentData().toInt() : -1;
}

// The steps depend on each other: the kind must be selected before papers are filled, and papers,
// orientation and library must be ready before the layout lists. Signals are connected last, so
// that filling the boxes starts no handler.
bool CDialogDocumentPageSetup::OnInitDialog() {
  setWindowTitle(QString::fromStdString(Res(IDS_PAGE_SETUP_CAPTION)));
  // The choice of all parts makes sense only with more than one part.
  ShowDlgItem(kAllParts, m_parts > 1);
  CheckDlgButton(kAllParts, m_allParts ? 1 : 0);
  CheckDlgButton(kMinimize, m_minimize ? 1 : 0);
  m_filling = true;
  QComboBox* kinds = Combo(kKindList);
  if (m_setup.GetRecognizedPageCount() > 0)
    for (const TKindItem& item : kRecognitionKinds)
      kinds->addItem(QString::fromStdString(Res(item.text)), item.kind);
  for (const TKindItem& item : kKinds)
    kinds->addItem(QString::fromStdString(Res(item.text)), item.kind);
  SelectData(kinds, m_setup.GetLayoutKind());
  // A kind that is not in the list, such as a recognition kind without recognized pages, opens as
  // loose leaf.
  if (kinds->currentIndex() < 0)
    kinds->setCurrentIndex(kinds->findData(TPageFormatList::kLooseLeaf));
  int32_t paper = m_setup.GetPaper();
  // A setup without a paper starts from the program's default; orientation is handled the same way
  // below.
  if (paper == TPageFormat::kPaperNotSet) paper = nv::ReadPageFormatOption(nv::kOptionDefaultPaper);
  int32_t orientation = m_setup.GetOrientation();
  if (orientation == TPageFormat::kOrientationNotSet)
    orientation = nv::ReadPageFormatOption(nv::kOptionDefaultOrientation);
  FillPaperAndOrientation();
  SelectPaperAndOrientation(paper, orientation);
  m_library = nv::LoadPageTemplates(m_libraryPath);
  UpdateControls();
  StorePaperIndex();
  FillLayoutLists();
  // Replaces the preselection made by FillLayoutLists with the formats the setup already has. A
  // format whose label is not listed leaves its box without a selection, and Collect then keeps
  // that format as it is.
  for (const TPageList& page : kPageLists)
    SelectText(Combo(page.list),
               QString::fromStdString(m_setup.GetPositionFormat(page.position).GetListLabel()));
  m_filling = false;
  connect(kinds, &QComboBox::currentIndexChanged, this, [this] { OnLayoutKindChanged(); });
  for (int id : {kPaperList, kOrientationList})
    connect(Combo(id), &QComboBox::currentIndexChanged, this, [this] {
      // Code that changes both boxes sets m_filling and refills once itself; without this test
      // each box would cause its own refill.
      if (m_filling) return;
      StorePaperIndex();
      FillLayoutLists();
    });
  connect(List(), &QListWidget::currentRowChanged, this, [this] { UpdateEditRemove(); });
  UpdateEditRemove();
  return true;
}

void CDialogDocumentPageSetup::SelectPaperAndOrientation(int32_t paper, int32_t orientation) {
  SelectData(Combo(kPaperList), paper);
  SelectData(Combo(kOrientationList), orientation);
}

// Clearing drops the old selection, so callers read paper and orientation beforehand and select
// them again afterwards.
void CDialogDocumentPageSetup::FillPaperAndOrientation() {
  const int kind = Selected(kKindList);
  QComboBox* papers = Combo(kPaperList);
  QComboBox* orientations = Combo(kOrientationList);
  papers->clear();
  orientations->clear();
  // Recognized pages bring their own size: the boxes stay empty, Selected gives -1 for both, and
  // the layout lists stay empty in turn.
  if (kind == TPageFormatList::kFromRecognition) return;
  for (const TPaperItem& item : kPapers) {
    // Custom paper is not offered for centring on the page, so a switch to that kind may lose the
    // earlier paper.
    if (item.paper == TPageFormat::kCustom && kind == TPageFormatList::kCenterOnPage) continue;
    papers->addItem(QString::fromStdString(Res(item.text)), item.paper);
  }
  orientations->addItem(QString::fromStdString(Res(46005)), TPageFormat::kPortrait);
  orientations->addItem(QString::fromStdString(Res(46006)), TPageFormat::kLandscape);
}

// Enables everything first and then takes away what the kind does not use, so nothing stays off
// from the kind before. It also enables Edit and Remove, so UpdateEditRemove has to run
// afterwards; FillLayoutLists does that at its end.
void CDialogDocumentPageSetup::UpdateControls() {
  const int kind = Selected(kKindList);
  for (int id : {kKindList, kPaperList, kOrientationList, kLibraryGroup, kPagesGroup, kLibraryList,
                 kAdd, kEdit, kRemove})
    EnableDlgItem(id, true);
  ShowDlgItem(kUnify, false);
  const bool front =
      kind == TPageFormatList::kLooseLeafWithHeader || kind == TPageFormatList::kFacingWithHeader;
  const bool centre =
      kind == TPageFormatList::kLooseLeaf || kind == TPageFormatList::kLooseLeafWithHeader;
  const bool sides = kind == TPageFormatList::kFacing || kind == TPageFormatList::kFacingWithHeader;
  // In the order of kPageLists: front, centre, left, right. Facing with header, for example, shows
  // all but the centre.
  const bool shown[] = {front, centre, sides, sides};
  // More than looks: Collect skips hidden lists, so this decides which positions of the setup can
  // change.
  for (size_t i = 0; i < std::size(kPageLists); ++i) {
    ShowDlgItem(kPageLists[i].list, shown[i]);
    ShowDlgItem(kPageLists[i].label, shown[i]);
  }
  // Neither kind uses saved layouts. Centring still needs a paper and an orientation, which only
  // the recognition kind switches off below.
  if (kind == TPageFormatList::kFromRecognition || kind == TPageFormatList::kCenterOnPage)
    for (int id : {kLibraryGroup, kPagesGroup, kLibraryList, kAdd, kEdit, kRemove})
      EnableDlgItem(id, false);
  if (kind == TPageFormatList::kFromRecognition)
    for (int id : {kPaperList, kOrientationList}) EnableDlgItem(id, false);
}

void CDialogDocumentPageSetup::FillLayoutLists() {
  // The earlier value is restored at the end, so a caller that is itself filling stays guarded
  // after this call.
  const bool wasFilling = m_filling;
  m_filling = true;
  QListWidget* list = List();
  list->clear();
  // Must be emptied and filled together with the list box, since a row in one is the place in the
  // other.
  m_listed.clear();
  for (const TPageList& page : kPageLists) Combo(page.list)->clear();
  const int kind = Selected(kKindList);
  const int paper = Selected(kPaperList);
  const int orientation = Selected(kOrientationList);
  if (kind != TPageFormatList::kFromRecognition && kind != TPageFormatList::kCenterOnPage &&
      paper >= 0 && orientation >= 0) {
    for (const TPaperItem& item : kPapers)
      if (item.paper == paper) SetDlgItemText(kLibraryGroup, Res(item.libraryTitle));
    for (size_t i = 0; i < m_library.layouts.size(); ++i) {
      const TPageFormat& layout = m_library.layouts[i];
      // Only layouts of exactly the chosen paper and orientation are listed.
      if (layout.paper != paper || layout.orientation != orientation) continue;
      const QString label = QString::fromStdString(layout.GetListLabel());
      list->addItem(label);
      // If library entries 0, 2 and 5 match, m_listed is {0, 2, 5} and row 1 of the list box means
      // layout 2.
      m_listed.push_back(i);
      for (const TPageList& page : kPageLists) Combo(page.list)->addItem(label);
    }
    // Front, centre, left and right take the first four layouts in turn.
    const int preselect[] = {0, 1, 2, 3};
    for (size_t i = 0; i < std::size(kPageLists); ++i) {
      QComboBox* combo = Combo(kPageLists[i].list);
      int row = preselect[i];
      // With two matching layouts the centre takes row 1, the left list falls back to row 0, and
      // the right list, wanting row 3, is left as the filling made it.
      if (kPageLists[i].position == TPageFormatList::kLeft && row >= combo->count()) row = 0;
      if (row < combo->count()) combo->setCurrentIndex(row);
    }
  }
  m_filling = wasFilling;
  // Clearing the list box dropped its current row, so the two buttons are judged again.
  UpdateEditRemove();
}

// Stores the row and not the paper value, so reordering kPapers would change the meaning of a
// stored number. Without program options nothing is kept.
void CDialogDocumentPageSetup::StorePaperIndex() const {
  if (IPropertiesOwner* options = GetProgramOptions())
    options->SetSettingInt(nv::opt::kPageSetupValue, Combo(kPaperList)->currentIndex());
}

// Needs a row and paper that CanEditOrRemoveLayout accepts, and a kind that uses saved layouts.
void CDialogDocumentPageSetup::UpdateEditRemove() {
  const int row = List()->currentRow();
  const bool editable = nv::CanEditOrRemoveLayout(row, Selected(kPaperList)) &&
                        Selected(kKindList) != TPageFormatList::kFromRecognition &&
                        Selected(kKindList) != TPageFormatList::kCenterOnPage;
  EnableDlgItem(kEdit, editable);
  EnableDlgItem(kRemove, editable);
}

void CDialogDocumentPageSetup::OnLayoutKindChanged() {
  if (m_filling) return;
  // Set before any box is touched, because the selections below would otherwise call this method
  // and the paper handler again.
  m_filling = true;
  QComboBox* kinds = Combo(kKindList);
  // A separator is no choice: the list jumps to row 0, which is the recognition kind, as the
  // separator exists only in that group.
  if (kinds->currentData().toInt() == kSeparator) kinds->setCurrentIndex(0);
  // Read now, since the refill empties both boxes.
  const int paper = Selected(kPaperList);
  const int orientation = Selected(kOrientationList);
  FillPaperAndOrientation();
  SelectPaperAndOrientation(paper, orientation);
  // The old paper may be missing from the new list. Coming from recognition it was -1, and custom
  // is gone when centring; both cases end on row 0, A4.
  if (Combo(kPaperList)->count() > 0 && Combo(kPaperList)->currentIndex() < 0)
    Combo(kPaperList)->setCurrentIndex(0);
  if (Combo(kOrientationList)->count() > 0 && Combo(kOrientationList)->currentIndex() < 0)
    Combo(kOrientationList)->setCurrentIndex(0);
  UpdateControls();
  FillLayoutLists();
  m_filling = false;
}

void CDialogDocumentPageSetup::OnCommand(int id) {
  switch (id) {
    case kAdd: OnAdd(); return;
    case kEdit: OnEdit(); return;
    case kRemove: OnRemove(); return;
    // Does the same work as OnOK but ends with kApply, so the caller can tell the two apart.
    case kApplyButton:
      Collect();
      SaveLibrary();
      m_allParts = IsDlgButtonChecked(kAllParts) == 1;
      m_minimize = IsDlgButtonChecked(kMinimize) == 1;
      EndDialog(kApply);
      return;
    default: CDialog::OnCommand(id);
  }
}

void CDialogDocumentPageSetup::OnAdd() {
  const int paper = Selected(kPaperList);
  const int orientation = Selected(kOrientationList);
  // A new layout takes its paper and orientation from the boxes, so without both there is nothing
  // to start from.
  if (paper < 0 || orientation < 0) return;
  // The count is one byte: a 256th layout would be lost when saved.
  if (m_library.layouts.size() >= nv::kMaxPageTemplates) {
    AfxMessageBox(IDS_TOO_MANY_LAYOUTS, MB_ICONWARNING);
    return;
  }
  TPageFormat layout;
  layout.SetDefaultValues();
  layout.SetPaper(paper, orientation);
  layout.name = Res(IDS_NEW_LAYOUT);
  CPageTemplateSettings editor(layout, this);
  // The editor works on its own layout and the library is touched only after OK, so Cancel adds
  // nothing.
  if (editor.DoModal() != IDOK) return;
  m_library.layouts.push_back(editor.GetLayout());
  ShowLayout(m_library.layouts.size() - 1);
}

void CDialogDocumentPageSetup::OnEdit() {
  const int row = List()->currentRow();
  if (row < 0 || static_cast<size_t>(row) >= m_listed.size()) return;
  // The row counts listed layouts only; the library index comes from m_listed.
  const size_t index = m_listed[static_cast<size_t>(row)];
  CPageTemplateSettings editor(m_library.layouts[index], this);
  if (editor.DoModal() != IDOK) return;
  m_library.layouts[index] = editor.GetLayout();
  ShowLayout(index);
}

// Used after adding and editing, where the layout may have come back with another paper or
// orientation than the boxes show.
void CDialogDocumentPageSetup::ShowLayout(size_t index) {
  // The lists follow the layout's paper and orientation, so that it shows.
  const TPageFormat& layout = m_library.layouts[index];
  // Holds back the handlers while two boxes change; the lists are then filled once below, and the
  // stored paper row stays as it was.
  m_filling = true;
  SelectPaperAndOrientation(layout.paper, layout.orientation);
  m_filling = false;
  FillLayoutLists();
  const auto listed = std::find(m_listed.begin(), m_listed.end(), index);
  // An index that the filter left out selects no row.
  if (listed != m_listed.end()) List()->setCurrentRow(static_cast<int>(listed - m_listed.begin()));
}

void CDialogDocumentPageSetup::OnRemove() {
  const int row = List()->currentRow();
  if (row < 0 || static_cast<size_t>(row) >= m_listed.size()) return;
  // A copy, not a reference: std::erase compares with it while it moves the elements of the same
  // vector.
  const TPageFormat chosen = m_library.layouts[m_listed[static_cast<size_t>(row)]];
  const std::string question =
      nv::FormatPrintf(Res(IDS_REMOVE_TEMPLATE).c_str(), chosen.GetListLabel().c_str());
  if (AfxMessageBox(question, MB_OKCANCEL | MB_ICONQUESTION, Res(IDS_PAGE_SETUP_CAPTION)) != IDOK)
    return;
  // Removes each layout equal to the chosen one, so identical duplicates go together.
  std::erase(m_library.layouts, chosen);
  // Also rebuilds m_listed, whose indices are stale now: after layout 2 is removed, the former 5
  // is 4.
  FillLayoutLists();
}

// Must run before the dialog ends, as it reads the controls. Whatever has no selection keeps its
// value in m_setup.
void CDialogDocumentPageSetup::Collect() {
  for (const TPageList& page : kPageLists) {
    const QComboBox* combo = Combo(page.list);
    // isHidden tells whether the list itself was hidden by UpdateControls, whatever the state of
    // the dialog around it.
    if (combo->isHidden() || combo->currentIndex() < 0) continue;
    // The boxes hold labels only, so the layout is looked up by its label; the first match in
    // library order is taken.
    for (const TPageFormat& layout : m_library.layouts)
      if (QString::fromStdString(layout.GetListLabel()) == combo->currentText()) {
        m_setup.SetPositionFormat(page.position, layout);
        break;
      }
  }
  if (const int kind = Selected(kKindList); kind >= 0) m_setup.SetLayoutKind(kind);
  if (const int paper = Selected(kPaperList); paper >= 0) m_setup.SetPaper(paper);
  if (const int orientation = Selected(kOrientationList); orientation >= 0)
    m_setup.SetOrientation(orientation);
}

// Reports a failure but returns nothing, so OK and Apply close the dialog whether or not the file
// was written.
void CDialogDocumentPageSetup::SaveLibrary() {
  const std::string path = m_libraryPath.string();
  // A file of another version, or a damaged one, may be someone's layouts:
  // it is replaced only when the user agrees.
  if (m_library.status == nv::TPageTemplates::kForeign &&
      AfxMessageBox(nv::FormatPercentArgs(Res(IDS_REPLACE_FOREIGN_LAYOUTS), {path}),
                    MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return;
  switch (nv::SavePageTemplates(m_libraryPath, m_library.layouts)) {
    // The file now holds this library, so a later save from this dialog would not ask about
    // replacing it.
    case nv::PageTemplatesSave::kSaved: m_library.status = nv::TPageTemplates::kLoaded; return;
    case nv::PageTemplatesSave::kTooMany:
      AfxMessageBox(IDS_TOO_MANY_LAYOUTS, MB_ICONWARNING);
      return;
    case nv::PageTemplatesSave::kWriteFailed:
      AfxMessageBox(nv::FormatPercentArgs(Res(IDS_LAYOUTS_NOT_SAVED), {path}), MB_ICONWARNING);
      return;
  }
}

void CDialogDocumentPageSetup::OnOK() {
  Collect();
  SaveLibrary();
  m_allParts = IsDlgButtonChecked(kAllParts) == 1;
  m_minimize = IsDlgButtonChecked(kMinimize) == 1;
  EndDialog(IDOK);
}
