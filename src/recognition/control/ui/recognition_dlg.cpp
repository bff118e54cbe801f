/*
 * Runs the page list dialog on top of the option controls. m_pages holds the real state; the list
 * box is rebuilt from it after changes, and user selections are copied back into it. Button states
 * are then derived from m_pages, so handlers that alter it refresh the list first and the buttons
 * after. Two tabs share one area, showing either the preview or the inherited options. OK turns
 * the pages into the caller's job before the options are stored.
 */
#include "recognition/control/ui/recognition_dlg.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QTabBar>
#include <QUrl>
#include <filesystem>

#include "app/app_shell.h"
#include "app/file_filters.h"
#include "app/notevander4_app.h"
#include "dialogs/ui/part_name_dlg.h"
#include "imaging/image_file.h"
#include "imaging/ui/image_doc_ui.h"
#include "imaging/ui/preview_wnd.h"
#include "options/option_ids.h"
#include "options/properties_owner.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace {

constexpr int kPageList = 1120, kTabStrip = 1167, kPanel = 1088;
constexpr int kAddFiles = 1024, kRemove = 1025, kMoveUp = 1026, kMoveDown = 1027, kSaveAs = 1028,
              kGroup = 1029;
constexpr int kFirstInstrumentName = 22001;
constexpr size_t kMaxDroppedPath = 260;

// The files Add Files offers, and the two TIFF kinds Save As writes.
constexpr uint32_t kImageFileFilters = 67, kTiffSaveFilters = 68;

bool ShiftAndCtrlHeld() {
  const Qt::KeyboardModifiers held = QApplication::queryKeyboardModifiers();
  return (held & Qt::ShiftModifier) && (held & Qt::ControlModifier);
}

void AddToRecentFiles(const std::string& path) {
  if (CNotevander4App* app = CNotevander4App::Get()) app->AddToRecentFileList(path);
}

}  // namespace

CRecognitionDlg::CRecognitionDlg(IPropertiesOwner& settings, CRecogList& job, std::string startPath,
                                 QWidget* parent)
    : CRecogOpt(kTemplateId, settings, parent), m_job(job), m_startPath(std::move(startPath)) {
  setAcceptDrops(true);
}

bool CRecognitionDlg::OnInitDialog() {
  // The base class fills and loads the option controls first; the tab handling below only shows or
  // hides them.
  CRecogOpt::OnInitDialog();
  m_list = GetDlgItemAs<QListWidget>(kPageList);
  m_panel = GetDlgItemAs<QLabel>(kPanel);
  QWidget* tabPlace = GetDlgItem(kTabStrip);
  if (!m_list || !m_panel || !tabPlace) return true;
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
  connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { ShowSelectedPage(); });

  m_tabs = new QTabBar(this);
  m_tabs->setGeometry(tabPlace->geometry());
  tabPlace->hide();
  m_tabs->addTab(QString::fromStdString(nv::LoadResString(IDS_TAB_PREVIEW)));
  m_tabs->addTab(QString::fromStdString(nv::LoadResString(IDS_TAB_OPTIONS)));
  m_tabs->show();
  // Makes the new tab bar answer to the control id of the hidden placeholder.
  RegisterControl(kTabStrip, m_tabs);

  m_preview = new CPreviewWnd(this);
  m_preview->setGeometry(m_panel->geometry());
  m_panel->setAlignment(Qt::AlignCenter);
  m_panel->clear();

  UpdateButtons();
  m_tabs->setCurrentIndex(kOptionsTab);
  // Called by hand since the signal is connected only afterwards; this sets the initial visibility
  // once, whether or not the index changed.
  OnTabChanged(kOptionsTab);
  connect(m_tabs, &QTabBar::currentChanged, this, [this](int tab) { OnTabChanged(tab); });
  if (!m_startPath.empty()) {
    // Waits until the list exists, because InsertFile redraws it.
    InsertFile(m_startPath);
    RefreshList();
    UpdateButtons();
  }
  return true;
}

int CRecognitionDlg::InsertFile(const std::string& path) {
  std::string message;
  const int added = m_pages.InsertFile(
      path,
      [](const std::string& pdf, const std::string& tiff) {
        return CImageDocUi().ConvertPdfToTiff(pdf, tiff);
      },
      &message);
  // A box appears only when nothing was added and a reason was given. Buttons are left to the
  // caller, so several files can be inserted with one update at the end.
  if (added == 0 && !message.empty()) AfxMessageBox(message, MB_OK | MB_ICONWARNING, path);
  RefreshList();
  return added;
}

void CRecognitionDlg::RefreshList() {
  if (!m_list) return;
  // Clearing and reselecting rows can emit the selection signal. Without this flag
  // OnSelectionChanged would copy a half-built list into m_pages and reach for rows that don't
  // exist yet.
  m_refreshing = true;
  m_list->clear();
  for (int i = 0; i < m_pages.GetCount(); ++i) {
    m_list->addItem(QString::fromStdString(m_pages.GetText(i)));
    m_list->item(i)->setSelected(m_pages.IsSelected(i));
  }
  m_refreshing = false;
}

void CRecognitionDlg::OnSelectionChanged() {
  if (m_refreshing) return;
  for (int i = 0; i < m_pages.GetCount(); ++i) m_pages.Select(i, m_list->item(i)->isSelected());
  // Hides the text panel but keeps its text, so OnTabChanged shows it again on return to the
  // preview tab.
  if (m_panel) m_panel->hide();
  ShowSelectedPage();
  UpdateButtons();
}

void CRecognitionDlg::ShowSelectedPage() {
  if (!m_preview || !m_tabs || m_tabs->currentIndex() != kPreviewTab) return;
  const std::vector<int> selection = m_pages.GetSelection();
  // Just one selected page that is not a group can be previewed; none, several or a group clear
  // the view.
  if (selection.size() == 1 && !m_pages.IsGroup(selection.front())) {
    const CRecogItem* item = m_pages.GetItem(selection.front());
    m_preview->ShowFilePage(item->GetFileName(), item->GetPageNumber());
  } else {
    m_preview->Clear();
  }
}

void CRecognitionDlg::UpdateButtons() {
  const TPageListButtons buttons = m_pages.Buttons();
  EnableDlgItem(kRemove, buttons.remove);
  EnableDlgItem(kMoveUp, buttons.moveUp);
  EnableDlgItem(kMoveDown, buttons.moveDown);
  EnableDlgItem(kSaveAs, buttons.saveAs);
  EnableDlgItem(kGroup, buttons.group);
  // OK is governed by the page list as well, alongside the editing buttons.
  EnableDlgItem(IDOK, buttons.begin);
  UpdateOptionDependencies();
}

void CRecognitionDlg::OnTabChanged(int tab) {
  const bool preview = tab == kPreviewTab;
  if (m_preview) m_preview->setVisible(preview);
  // The panel appears only on the preview tab and only once it has text; it starts out cleared.
  if (m_panel) m_panel->setVisible(preview && !m_panel->text().isEmpty());
  ShowOptionControls(!preview);
  if (preview) ShowSelectedPage();
}

void CRecognitionDlg::OnCommand(int id) {
  // The two moves share the refresh after the switch, while the other commands return because they
  // do their own or belong to the base class.
  switch (id) {
    case kAddFiles: OnAddFiles(); return;
    case kRemove: OnRemove(); return;
    case kMoveUp: m_pages.MoveSelectedUp(); break;
    case kMoveDown: m_pages.MoveSelectedDown(); break;
    case kSaveAs: OnSaveAs(); return;
    case kGroup: OnGroupToScorePart(); return;
    default: CRecogOpt::OnCommand(id); return;
  }
  RefreshList();
  UpdateButtons();
}

void CRecognitionDlg::OnAddFiles() {
  IAppShell& shell = CNotevander4App::CurrentShell();
  IPropertiesOwner& settings = Settings();
  TOpenFileDialogRequest request;
  request.filters = LoadFileDialogFilters(kImageFileFilters);
  // The setting holds the 1-based filter index plus one (0: never chosen).
  request.filterIndex = std::max(1, settings.GetSettingInt(nv::opt::kRecogAddFilesChoice) - 1);
  request.startFolder = settings.GetSettingString(nv::opt::kLastRecognitionFolder);
  // The shell checks for Shift and Ctrl held, and beeps.
  if (shell.WantsFolderBrowser()) {
    const std::string folder = shell.BrowseForFolder(nv::LoadResString(IDS_SELECT_FOLDER));
    if (!folder.empty()) request.startFolder = folder;
  }
  if (!shell.ShowOpenFileDialog(request) || request.paths.empty()) return;
  // Stored one higher than the index: choosing filter 2 stores 3, and the next opening computes 3
  // - 1 = 2. A stored 0 gives max(1, -1) = 1, the first filter.
  settings.SetSettingInt(nv::opt::kRecogAddFilesChoice, request.chosenFilterIndex + 1);
  for (const std::string& path : request.paths)
    if (InsertFile(path) > 0) AddToRecentFiles(path);
  // Keeps the folder of the first chosen file, even if that file added no pages. Cancelling the
  // file dialog returns earlier and leaves both settings as they were.
  settings.SetSettingString(nv::opt::kLastRecognitionFolder,
                            std::filesystem::path(request.paths.front()).parent_path().string());
  UpdateButtons();
}

void CRecognitionDlg::OnRemove() {
  // With both keys held nothing is removed; the press only advances the text on the panel.
  if (ShiftAndCtrlHeld()) {
    // The instrument names, one more at each press.
    QApplication::beep();
    if (m_panel) {
      m_panel->setText(
          QString::fromStdString(nv::LoadResString(kFirstInstrumentName + m_pressCount++)));
      m_panel->raise();
      m_panel->show();
    }
    return;
  }
  m_pages.RemoveSelected();
  RefreshList();
  // RefreshList suppresses the selection handler, so the preview must be brought up to date
  // separately.
  ShowSelectedPage();
  UpdateButtons();
}

void CRecognitionDlg::OnGroupToScorePart() {
  // Grouping is checked against the current selection before the name dialog opens; leaving that
  // dialog without OK changes nothing.
  if (!m_pages.Buttons().group) return;
  CPartNameDlg dialog(this);
  dialog.m_name = m_pages.ProposedPartName();
  if (dialog.DoModal() != IDOK) return;
  m_pages.GroupSelected(dialog.m_name);
  RefreshList();
  UpdateButtons();
}

void CRecognitionDlg::OnSaveAs() {
  IAppShell& shell = CNotevander4App::CurrentShell();
  TSaveFileDialogRequest request;
  request.filters = LoadFileDialogFilters(kTiffSaveFilters);
  // Preselects the second filter. Only a chosen index of 1 gives the uncompressed type; any other
  // value saves as G4.
  request.filterIndex = 2;
  request.defaultExtension = "TIF";
  if (!shell.ShowSaveFileDialog(request) || request.path.empty()) return;
  const int saveType =
      request.chosenFilterIndex == 1 ? nv::kSaveTiffUncompressedAlt : nv::kSaveTiffG4Alt;
  std::string message;
  if (!m_pages.SaveAs(request.path, saveType, &message)) {
    AfxMessageBox(message, MB_OK | MB_ICONWARNING);
  } else if (m_pages.GetCount() > 0) {
    // The recent-file entry is the name held by the first page after saving, not the path from the
    // request.
    AddToRecentFiles(m_pages.GetItem(0)->GetFileName());
  }
  RefreshList();
  UpdateButtons();
}

void CRecognitionDlg::OnOK() {
  // A mixed list cannot be started: the dialog stays.
  if (!m_pages.BuildJob(m_job)) return;
  CRecogOpt::OnOK();
}

void CRecognitionDlg::OnCancel() {
  // Discards the pages without touching m_job; the base call still stores the options.
  m_pages.Clear();
  CRecogOpt::OnCancel();
}

void CRecognitionDlg::dragEnterEvent(QDragEnterEvent* event) {
  // Qt delivers a drop only to a widget that accepted the drag, so drags without URLs end here.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CRecognitionDlg::dropEvent(QDropEvent* event) {
  for (const QUrl& url : event->mimeData()->urls()) {
    const std::string path = url.toLocalFile().toStdString();
    // URLs that are not local files give an empty path and are skipped. The limit counts UTF-8
    // bytes, not characters: 260 passes, 261 does not.
    if (!path.empty() && path.size() <= kMaxDroppedPath) InsertFile(path);
  }
  UpdateButtons();
  event->acceptProposedAction();
}
