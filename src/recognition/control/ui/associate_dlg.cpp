/*
 * Pairs image pages with score pages in two lists whose rows run parallel to two page lists: tree
 * row i stands for m_scorePages entry i, and list row i for m_imagePages entry i. Loading files
 * appends to the image side, and pairing takes one page out of it and moves both selections on.
 * The preview is redrawn from the current image row. Score pages have to be in place before the
 * dialog opens, because the tree is filled once, during initialisation.
 */
#include "recognition/control/ui/associate_dlg.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>

#include "app/app_shell.h"
#include "app/file_filters.h"
#include "app/notevander4_app.h"
#include "imaging/ui/image_doc_ui.h"
#include "imaging/ui/preview_wnd.h"
#include "options/option_ids.h"
#include "options/properties_owner.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace {

constexpr int kScorePages = 1121, kImagePages = 1120, kPreviewPlace = 1119, kPreviewBox = 1040;
constexpr int kLoadImage = 1024, kAssociate = 1025;
constexpr int kVazColumnWidth = 80;

constexpr uint32_t kAssociateImageFilters = 67;  // the same list as Begin Recognition's

QString CellText(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

CAssociateDlg::CAssociateDlg(IPropertiesOwner& settings, QWidget* parent)
    : CDialog(kTemplateId, parent), m_settings(settings) {}

bool CAssociateDlg::OnInitDialog() {
  // With one of these three controls absent the setup ends here and m_preview stays null, which
  // RefreshPreview checks for. Associate checks both list pointers for the same reason.
  m_scoreView = GetDlgItemAs<QTreeWidget>(kScorePages);
  m_imageList = GetDlgItemAs<QListWidget>(kImagePages);
  QWidget* place = GetDlgItem(kPreviewPlace);
  if (!m_scoreView || !m_imageList || !place) return true;
  CheckDlgButton(kPreviewBox, m_settings.GetSettingBool(nv::opt::kAssociatePreview) ? 1 : 0);
  if (auto* box = GetDlgItemAs<QCheckBox>(kPreviewBox))
    connect(box, &QCheckBox::clicked, this, [this] { RefreshPreview(); });
  m_preview = new CPreviewWnd(this);
  m_preview->setGeometry(place->geometry());
  place->hide();
  m_preview->show();

  // The view has its template size here; it is not shown yet.
  const int imageWidth = std::max(kVazColumnWidth, m_scoreView->geometry().width() - 100);
  // The image column takes the view's width less 100, but never less than the first column: a view
  // 400 wide gives 300, one 150 wide gives 80 rather than 50.
  SetListViewColumns(kScorePages, {{nv::LoadResString(IDS_BAR_VAZ), kVazColumnWidth},
                                   {nv::LoadResString(IDS_ASSOCIATED_IMAGE), imageWidth}});
  for (int i = 0; i < m_scorePages.GetCount(); ++i) {
    const CImgItem& item = *m_scorePages.GetAt(i);
    auto* row = new QTreeWidgetItem(m_scoreView);
    row->setText(0, CellText(ScorePageTextOf(item, m_partCount)));
    row->setText(1, CellText(ImageTextOf(item)));
  }
  if (m_scoreView->topLevelItemCount() > 0)
    m_scoreView->setCurrentItem(m_scoreView->topLevelItem(0));
  // Connected last, so filling the dialog triggers no preview; from here a change of the current
  // image row redraws it.
  connect(m_imageList, &QListWidget::currentRowChanged, this, [this] { RefreshPreview(); });
  return true;
}

int CAssociateDlg::LoadImageFiles(const std::vector<std::string>& paths) {
  // Remembers where the new pages start. With 3 pages present and 2 added, first is 3, entries 3
  // and 4 get list rows, row 3 becomes current and 2 is returned.
  const int first = m_imagePages.GetCount();
  for (const std::string& path : paths)
    AddImageFilePages(m_imagePages, path, [](const std::string& pdf, const std::string& tiff) {
      return CImageDocUi().ConvertPdfToTiff(pdf, tiff);
    });
  for (int i = first; i < m_imagePages.GetCount(); ++i)
    m_imageList->addItem(CellText(ImageTextOf(*m_imagePages.GetAt(i))));
  const int added = m_imagePages.GetCount() - first;
  if (added > 0) m_imageList->setCurrentRow(first);
  RefreshPreview();
  return added;
}

void CAssociateDlg::OnLoadImage() {
  TOpenFileDialogRequest request;
  request.filters = LoadFileDialogFilters(kAssociateImageFilters);
  request.multipleSelection = true;
  request.title = nv::LoadResString(IDS_ADD_FILES_TO_ASSOCIATE);
  if (!CNotevander4App::CurrentShell().ShowOpenFileDialog(request) || request.paths.empty()) return;
  LoadImageFiles(request.paths);
}

void CAssociateDlg::Associate() {
  const int entry = m_imageList ? m_imageList->currentRow() : -1;
  QTreeWidgetItem* row = m_scoreView ? m_scoreView->currentItem() : nullptr;
  // Without both selections there is nothing to pair.
  if (entry < 0 || !row) return;
  const int rowIndex = m_scoreView->indexOfTopLevelItem(row);
  CImgItem* scorePage = m_scorePages.GetAt(rowIndex);
  // The page leaves m_imagePages before its row leaves the list box; both removals use the same
  // index, which keeps rows and pages aligned. The local pointer owns the page until the function
  // ends, so AssociateImage has to run before that.
  std::unique_ptr<CImgItem> imagePage = m_imagePages.TakeAt(entry);
  if (!scorePage || !imagePage) return;
  AssociateImage(*scorePage, *imagePage);
  row->setText(1, CellText(ImageTextOf(*scorePage)));
  delete m_imageList->takeItem(entry);
  // Selects the page that moved up into the freed row, or the new last row if the last was taken:
  // of 3 rows, taking row 2 selects row 1. The score selection also advances, so repeated presses
  // pair consecutive pages.
  if (m_imageList->count() > 0)
    m_imageList->setCurrentRow(std::min(entry, m_imageList->count() - 1));
  if (QTreeWidgetItem* next = m_scoreView->topLevelItem(rowIndex + 1))
    m_scoreView->setCurrentItem(next);
  // Called explicitly because the current row can keep its number while another page moves into
  // it, and then the row signal can't be relied on.
  RefreshPreview();
}

void CAssociateDlg::RefreshPreview() {
  if (!m_preview) return;
  const CImgItem* item = m_imageList ? m_imagePages.GetAt(m_imageList->currentRow()) : nullptr;
  if (item && item->pageCount > 0 && IsDlgButtonChecked(kPreviewBox))
    m_preview->ShowFilePage(item->fileName, item->page);
  else
    m_preview->Clear();
}

void CAssociateDlg::OnCommand(int id) {
  if (id == kLoadImage)
    OnLoadImage();
  else if (id == kAssociate)
    Associate();
  else
    CDialog::OnCommand(id);
}

void CAssociateDlg::OnOK() {
  // Image pages still unpaired are dropped here; the pairings already live in m_scorePages.
  m_imagePages.RemoveAll();
  m_settings.SetSettingBool(nv::opt::kAssociatePreview, IsDlgButtonChecked(kPreviewBox) != 0);
  CDialog::OnOK();
}

// The arrow from the image list, behind Associate, up to the score pages.
void CAssociateDlg::paintEvent(QPaintEvent* event) {
  CDialog::paintEvent(event);
  const QWidget* button = GetDlgItem(kAssociate);
  if (!button) return;
  const QRect r = button->geometry();
  // Right and bottom are computed from the size because QRect::right() and bottom() give one less.
  const int left = r.left(), top = r.top(), right = r.left() + r.width(),
            bottom = r.top() + r.height();
  const int centre = (left + right) / 2, middle = (top + bottom) / 2;
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawLine(right + 6, middle, centre, middle);
  painter.drawLine(centre, middle, centre, top - 20);
  // Draws the arrowhead row by row, widening downwards. With centre 140 and top 200, i = 2 draws
  // 140 to 141 at y 181, and i = 11 draws 136 to 145 at y 190.
  for (int i = 2; i <= 11; ++i)
    painter.drawLine(centre - i / 2 + 1, top - 21 + i, centre + i / 2, top - 21 + i);
}
